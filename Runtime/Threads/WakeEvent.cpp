/*
 * A mutex-guarded counter stands for the notifications, and waiters compare it with their ticket.
 */
#include "Runtime/Threads/WakeEvent.h"

#include <chrono>

uint64_t WakeEvent::Ticket()
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    return m_Generation;
}

void WakeEvent::WaitSince(uint64_t ticket, double maxSeconds)
{
    std::unique_lock<std::mutex> lock(m_Mutex);
    // Tested before blocking too: ticket 4 at generation 5 returns at once.
    m_Changed.wait_for(lock, std::chrono::duration<double>(maxSeconds), [&] { return m_Generation != ticket; });
}

void WakeEvent::Notify()
{
    {
        // Without the lock, a waiter between its test and its sleep could miss the wake-up.
        std::lock_guard<std::mutex> lock(m_Mutex);
        ++m_Generation;
    }
    m_Changed.notify_all();
}
