#pragma once
// A lock for sections of a few dozen instructions that never block or call out (an allocator's
// records): taking it is one atomic exchange and giving it back a plain store, where a mutex's
// release is a second atomic (a sleeping waiter must be seen). Waiters poll, then give up the
// processor; there is no sleeping and no recursion. Constant-initialised: usable from the first
// static initialiser on.

#include <atomic>
#include <sched.h>

class SpinLock
{
public:
    constexpr SpinLock() = default;
    SpinLock(const SpinLock&) = delete;
    SpinLock& operator=(const SpinLock&) = delete;

    void Lock()
    {
        if (!m_Held.exchange(true, std::memory_order_acquire))
            return;
        LockContended();
    }
    void Unlock() { m_Held.store(false, std::memory_order_release); }

    class AutoLock
    {
    public:
        explicit AutoLock(SpinLock& lock) : m_Lock(lock) { m_Lock.Lock(); }
        ~AutoLock() { m_Lock.Unlock(); }
        AutoLock(const AutoLock&) = delete;
        AutoLock& operator=(const AutoLock&) = delete;

    private:
        SpinLock& m_Lock;
    };

private:
    void LockContended()
    {
        int spins = 0;
        do
        {
            while (m_Held.load(std::memory_order_relaxed))
            {
                if (++spins < 64)
                {
#if defined(__x86_64__) || defined(__i386__)
                    __builtin_ia32_pause();
#endif
                }
                else
                    sched_yield();
            }
        } while (m_Held.exchange(true, std::memory_order_acquire));
    }

    std::atomic<bool> m_Held{false};
};
