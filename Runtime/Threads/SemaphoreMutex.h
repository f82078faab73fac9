#pragma once
// A light lock: an atomic count and a semaphore. Taking it free costs one atomic add and no system
// call. Not recursive: the holder must not lock it again. Any thread.

#include "Runtime/Threads/Semaphore.h"

#include <atomic>

class SemaphoreMutex
{
public:
    SemaphoreMutex() = default;
    SemaphoreMutex(const SemaphoreMutex&) = delete;
    SemaphoreMutex& operator=(const SemaphoreMutex&) = delete;

    void Lock();
    void Unlock();
    // For tests that make the semaphore fail under the lock.
    Semaphore& GetSemaphore() { return m_Semaphore; }

private:
    // Holder plus waiters; 0 when free.
    std::atomic<int> m_Count{0};
    Semaphore m_Semaphore;
};
