#include "Runtime/Threads/SemaphoreMutex.h"

void SemaphoreMutex::Lock()
{
    if (m_Count.fetch_add(1, std::memory_order_acq_rel) + 1 == 1)
        return;
    m_Semaphore.WaitForSignal();
}

void SemaphoreMutex::Unlock()
{
    // Each waiter counted itself before waiting, so every signal is taken by exactly one of them.
    if (m_Count.fetch_sub(1, std::memory_order_acq_rel) - 1 != 0)
        m_Semaphore.Signal();
}
