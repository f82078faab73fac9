/*
 * Wraps one process-private POSIX semaphore and a flag saying whether it exists; the operations
 * check the flag before they touch the platform object. Failures go through one logging helper and
 * then return normally. The flag is a plain bool, so creating and destroying must not overlap
 * other calls on the same object.
 */
#include "Runtime/Threads/Semaphore.h"
#include "Runtime/Utilities/Format.h"
#include "Runtime/Utilities/LogAssert.h"

#include <cerrno>

namespace
{
void ReportSemaphoreFailure(const char* verb, int error)
{
    LogMessage(Format("Failed to %s a semaphore (errno:%d)\n", verb, error), 0, "", 0, kError, 0, 0);
}
} // namespace

Semaphore::Semaphore()
{
    Create();
}

Semaphore::~Semaphore()
{
    if (m_Created)
        Destroy();
}

void Semaphore::Create()
{
    if (m_Created)
    {
        ReportSemaphoreFailure("open", EBUSY);
        return;
    }
    if (sem_init(&m_Semaphore, 0, 0) != 0)
    {
        ReportSemaphoreFailure("open", errno);
        return;
    }
    m_Created = true;
}

void Semaphore::Destroy()
{
    if (!m_Created)
    {
        ReportSemaphoreFailure("close", EINVAL);
        return;
    }
    // Cleared before the platform call, so a destroy that fails still leaves the object marked as
    // gone and the destructor does not try again.
    m_Created = false;
    if (sem_destroy(&m_Semaphore) != 0)
        ReportSemaphoreFailure("close", errno);
}

void Semaphore::Signal()
{
    if (!m_Created)
    {
        ReportSemaphoreFailure("post to", EINVAL);
        return;
    }
    if (sem_post(&m_Semaphore) != 0)
        ReportSemaphoreFailure("post to", errno);
}

void Semaphore::WaitForSignal()
{
    if (!m_Created)
    {
        ReportSemaphoreFailure("wait on", EINVAL);
        return;
    }
    int result;
    do
        result = sem_wait(&m_Semaphore);
    while (result != 0 && errno == EINTR);
    if (result != 0)
        ReportSemaphoreFailure("wait on", errno);
}

bool Semaphore::TryWait()
{
    if (!m_Created)
    {
        ReportSemaphoreFailure("wait on", EINVAL);
        return false;
    }
    while (sem_trywait(&m_Semaphore) != 0)
    {
        // EAGAIN is the ordinary answer for a count of 0 and is not logged; EINTR goes round the
        // loop again.
        if (errno == EAGAIN)
            return false;
        if (errno != EINTR)
        {
            ReportSemaphoreFailure("wait on", errno);
            return false;
        }
    }
    return true;
}
