#pragma once
// Counting semaphore, count 0 when created. Any thread. Failures of the platform calls are logged
// ("Failed to <verb> a semaphore (errno:N)") and the operation counts as done: callers go on.

#include <semaphore.h>

class Semaphore
{
public:
    // Creates the semaphore; the destructor destroys it when it still exists.
    Semaphore();
    ~Semaphore();
    Semaphore(const Semaphore&) = delete;
    Semaphore& operator=(const Semaphore&) = delete;

    // Creating a semaphore that exists is refused (errno EBUSY): threads may be waiting on it.
    void Create();
    // Using a semaphore that does not exist (destroyed, or its creation failed) is refused with
    // errno EINVAL.
    void Destroy();
    // Adds one to the count.
    void Signal();
    // Blocks until the count is above 0, then takes one. Interruptions by signals are waited out.
    void WaitForSignal();
    // Takes one from the count without blocking; false when the count is 0 (or the semaphore
    // does not exist, which is logged as for the other calls).
    bool TryWait();

private:
    sem_t m_Semaphore;
    bool m_Created = false;
};
