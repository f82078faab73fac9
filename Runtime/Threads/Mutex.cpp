#include "Runtime/Threads/Mutex.h"

// Mutex calls report nothing: a failing lock on a valid recursive mutex cannot happen short of
// memory corruption, and the callers have no way to go on differently.

#if defined(ILVAR_TSAN_BUILD)

Mutex::Mutex()
{
    pthread_mutexattr_t attributes;
    pthread_mutexattr_init(&attributes);
    pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutex_init(&m_Mutex, &attributes);
    pthread_mutexattr_destroy(&attributes);
}

Mutex::~Mutex()
{
    pthread_mutex_destroy(&m_Mutex);
}

void Mutex::Lock()
{
    pthread_mutex_lock(&m_Mutex);
}

void Mutex::Unlock()
{
    pthread_mutex_unlock(&m_Mutex);
}

bool Mutex::TryLock()
{
    return pthread_mutex_trylock(&m_Mutex) == 0;
}

#else

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace
{
// A thread's tag: the address of a thread-local byte, distinct for every live thread and never 0.
thread_local char t_ThreadTag;

uintptr_t CurrentThreadTag()
{
    return reinterpret_cast<uintptr_t>(&t_ThreadTag);
}

// Rounds of polling before a thread that finds the mutex held goes to sleep: most holds last a
// few hundred instructions.
constexpr int kSpinRounds = 100;

void FutexWait(std::atomic<int>& word, int expected)
{
    syscall(SYS_futex, reinterpret_cast<int*>(&word), FUTEX_WAIT_PRIVATE, expected, nullptr, nullptr, 0);
}

void FutexWakeOne(std::atomic<int>& word)
{
    syscall(SYS_futex, reinterpret_cast<int*>(&word), FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0);
}
} // namespace

static_assert(sizeof(std::atomic<int>) == sizeof(int), "the futex word is the state itself");

Mutex::Mutex() = default;

Mutex::~Mutex() = default;

void Mutex::Lock()
{
    const uintptr_t self = CurrentThreadTag();
    if (m_Owner.load(std::memory_order_relaxed) == self)
    {
        ++m_Count;
        return;
    }
    int state = 0;
    if (!m_State.compare_exchange_strong(state, 1, std::memory_order_acquire, std::memory_order_relaxed))
        LockContended(state);
    m_Owner.store(self, std::memory_order_relaxed);
    m_Count = 1;
}

void Mutex::LockContended(int state)
{
    for (int round = 0; round < kSpinRounds; ++round)
    {
        if (state == 0 && m_State.compare_exchange_weak(state, 1, std::memory_order_acquire, std::memory_order_relaxed))
            return;
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
#endif
        state = m_State.load(std::memory_order_relaxed);
    }
    // From here on the state says 2 while this thread wants it, so the holder's unlock wakes a
    // sleeper.
    if (state != 2)
        state = m_State.exchange(2, std::memory_order_acquire);
    while (state != 0)
    {
        FutexWait(m_State, 2);
        state = m_State.exchange(2, std::memory_order_acquire);
    }
}

void Mutex::Unlock()
{
    // Only the holder unlocks, as with the platform's recursive mutex, which refuses any other
    // thread (and an unlock of a free mutex).
    if (m_Owner.load(std::memory_order_relaxed) != CurrentThreadTag())
        return;
    if (--m_Count != 0)
        return;
    m_Owner.store(0, std::memory_order_relaxed);
    if (m_State.exchange(0, std::memory_order_release) == 2)
        FutexWakeOne(m_State);
}

bool Mutex::TryLock()
{
    const uintptr_t self = CurrentThreadTag();
    if (m_Owner.load(std::memory_order_relaxed) == self)
    {
        ++m_Count;
        return true;
    }
    int state = 0;
    if (!m_State.compare_exchange_strong(state, 1, std::memory_order_acquire, std::memory_order_relaxed))
        return false;
    m_Owner.store(self, std::memory_order_relaxed);
    m_Count = 1;
    return true;
}

#endif

bool Mutex::IsLocked()
{
    if (!TryLock())
        return true;
    Unlock();
    return false;
}
