#pragma once
// Recursive mutex. Any thread; the thread that holds it may lock it again and must unlock it as
// often as it locked it.
//
// The engine takes its mutexes around every allocation, registration and queued load, almost
// always uncontended: taking and giving back a free one is one atomic exchange each and a few
// plain instructions, and only a thread that finds it held sleeps (on a futex). Thread-sanitizer
// builds use the platform's mutex, whose lock order the sanitizer checks.

#if defined(ILVAR_TSAN_BUILD)
#include <pthread.h>
#else
#include <atomic>
#include <cstdint>
#endif

class Mutex
{
public:
    Mutex();
    ~Mutex();
    Mutex(const Mutex&) = delete;
    Mutex& operator=(const Mutex&) = delete;

    void Lock();
    void Unlock();
    // True when the lock was taken (also when the calling thread already holds it).
    bool TryLock();
    // True when another thread holds the lock. The holder itself sees false, since its own
    // try-lock succeeds on a recursive mutex.
    bool IsLocked();

    class AutoLock
    {
    public:
        explicit AutoLock(Mutex& mutex) : m_Mutex(mutex) { m_Mutex.Lock(); }
        ~AutoLock() { m_Mutex.Unlock(); }
        AutoLock(const AutoLock&) = delete;
        AutoLock& operator=(const AutoLock&) = delete;

    private:
        Mutex& m_Mutex;
    };

private:
#if defined(ILVAR_TSAN_BUILD)
    pthread_mutex_t m_Mutex;
#else
    void LockContended(int state);

    // 0 free, 1 held, 2 held and a thread may be asleep on it.
    std::atomic<int> m_State{0};
    // The holding thread's tag (0 when free). Only the holder writes its own tag, so a thread that
    // reads its own tag here holds the mutex.
    std::atomic<uintptr_t> m_Owner{0};
    // Times the holder has locked it; touched by the holder only.
    int m_Count = 0;
#endif
};
