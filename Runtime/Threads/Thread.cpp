/*
 * Runs an entry function on a pthread and tracks it with two separate facts: whether the body is
 * still running, which the new thread clears itself, and whether a platform thread remains to be
 * joined, which only the owner changes. Run sets up the record before creating the thread, and
 * WaitForExit or the destructor joins it. Priorities, sleeping, main-thread identity and the
 * processor count sit beside this, with the scheduling calls replaceable through a table of
 * function pointers.
 */
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/Format.h"
#include "Runtime/Utilities/LogAssert.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstring>
#include <ctime>
#include <sched.h>
#include <unistd.h>

namespace
{
std::atomic<ThreadLifecycleHook> gOnThreadStart{nullptr};
std::atomic<ThreadLifecycleHook> gOnThreadExit{nullptr};

// Static initialisers run on the process's first thread: take it as the main thread until
// start-up records one explicitly.
struct MainThreadAtStart
{
    MainThreadAtStart() { Thread::SetMainThread(); }
} gMainThreadAtStart;

// A null entry falls through to the platform call. The table is not synchronised, so replace it
// only while no other thread is starting threads or changing priorities.
ThreadSchedulingCalls gSchedulingCalls;

int GetSchedParam(pthread_t thread, int* policy, sched_param* param)
{
    return gSchedulingCalls.getSchedParam != nullptr ? gSchedulingCalls.getSchedParam(thread, policy, param)
                                                     : pthread_getschedparam(thread, policy, param);
}

int SetSchedParam(pthread_t thread, int policy, const sched_param* param)
{
    return gSchedulingCalls.setSchedParam != nullptr ? gSchedulingCalls.setSchedParam(thread, policy, param)
                                                     : pthread_setschedparam(thread, policy, param);
}

int PriorityMin(int policy)
{
    return gSchedulingCalls.priorityMin != nullptr ? gSchedulingCalls.priorityMin(policy) : sched_get_priority_min(policy);
}

int PriorityMax(int policy)
{
    return gSchedulingCalls.priorityMax != nullptr ? gSchedulingCalls.priorityMax(policy) : sched_get_priority_max(policy);
}

// The platform cuts thread names at 15 characters plus the terminator.
void SetPlatformThreadName(pthread_t thread, const std::string& name)
{
    if (name.empty())
        return;
    char shortName[16];
    // strncpy writes no terminator when the name has 15 characters or more, so the last byte is
    // set by hand.
    strncpy(shortName, name.c_str(), sizeof(shortName) - 1);
    shortName[sizeof(shortName) - 1] = '\0';
    pthread_setname_np(thread, shortName);
}
} // namespace

void SetThreadSchedulingCalls(const ThreadSchedulingCalls* calls)
{
    gSchedulingCalls = calls != nullptr ? *calls : ThreadSchedulingCalls();
}

void SetThreadLifecycleHooks(ThreadLifecycleHook onThreadStart, ThreadLifecycleHook onThreadExit)
{
    // Each hook is loaded at the moment it runs: a thread already past its start when this is
    // called skips the new start hook but still runs the new exit hook.
    gOnThreadStart.store(onThreadStart, std::memory_order_release);
    gOnThreadExit.store(onThreadExit, std::memory_order_release);
}

Thread::Thread() = default;

Thread::~Thread()
{
    // A thread that finished but was never joined counts as not cleaned up too. The join below
    // blocks until the entry function returns, so the entry function has to honour the quit
    // request.
    if (IsRunning() || m_HasThread)
    {
        ErrorString(Format("***Thread '%s' was not cleaned up!***", m_Name.c_str()));
        if (m_HasThread)
        {
            SignalQuit();
            pthread_join(m_Thread, nullptr);
        }
    }
}

void* Thread::ThreadBody(void* data)
{
    Thread* thread = static_cast<Thread*>(data);
    // Named from inside, before the entry function runs: a name the owner applied after creating
    // the thread could arrive after the body had already asked for it.
    SetPlatformThreadName(pthread_self(), thread->m_Name);
    if (ThreadLifecycleHook onStart = gOnThreadStart.load(std::memory_order_acquire))
        onStart();
    const int32_t result = thread->m_EntryPoint(thread->m_UserData);
    // The owner may destroy the record once it sees running cleared and has joined: nothing
    // below touches it.
    thread->m_Running.store(false, std::memory_order_seq_cst);
    // Runs after running was cleared, so an owner that sees the thread stopped may still be ahead
    // of this hook; only a join, or the unfinished count dropping, shows that it is over.
    if (ThreadLifecycleHook onExit = gOnThreadExit.load(std::memory_order_acquire))
        onExit();
    s_Unfinished.fetch_sub(1, std::memory_order_acq_rel);
    return reinterpret_cast<void*>(static_cast<intptr_t>(result));
}

void Thread::Run(EntryFunction entry, void* userData, size_t stackSize, int processor)
{
    if (IsRunning())
    {
        ErrorString(Format("Thread '%s' is already running", m_Name.c_str()));
        return;
    }
    // A previous run that ended without WaitForExit still holds its platform thread.
    if (m_HasThread)
    {
        pthread_join(m_Thread, nullptr);
        m_HasThread = false;
    }

    m_ShouldQuit.store(false, std::memory_order_relaxed);
    m_UserData = userData;
    m_EntryPoint = entry;
    // Set before the thread exists, because the body clears it: setting it after creation could
    // overwrite the clear of a body that had already finished.
    m_Running.store(true, std::memory_order_release);
    m_DefaultPriority = 0;

    // Counted by the creator, so the thread is included before its first instruction; the failure
    // path below takes the count back.
    s_Unfinished.fetch_add(1, std::memory_order_acq_rel);
    int error;
    if (stackSize != 0)
    {
        pthread_attr_t attributes;
        pthread_attr_init(&attributes);
        // A stack below the platform minimum would be refused and silently replaced by the default.
        pthread_attr_setstacksize(&attributes, std::max<size_t>(stackSize, PTHREAD_STACK_MIN));
        error = pthread_create(&m_Thread, &attributes, ThreadBody, this);
        pthread_attr_destroy(&attributes);
    }
    else
    {
        error = pthread_create(&m_Thread, nullptr, ThreadBody, this);
    }
    if (error != 0)
    {
        // Nothing runs: leaving running set would make every later wait and destruction complain.
        s_Unfinished.fetch_sub(1, std::memory_order_acq_rel);
        m_Running.store(false, std::memory_order_release);
        ErrorString(Format("Failed to create thread '%s' (error:%d)", m_Name.c_str(), error));
        return;
    }
    m_HasThread = true;

    int policy;
    sched_param param;
    // The priority the thread started with, kept so that normal priority can be restored later. It
    // stays 0 when the query fails.
    if (GetSchedParam(m_Thread, &policy, &param) == 0)
        m_DefaultPriority = param.sched_priority;

    m_Processor = processor;
    // A priority set before Run was only remembered, since there was no platform thread to apply
    // it to.
    if (m_Priority != kNormalPriority)
        ApplyPriority(m_Priority);
}

void Thread::WaitForExit(bool signalQuit)
{
    // Quitting is only a request; the join does the waiting. Without a thread to join this falls
    // through, so a second call is harmless.
    if (IsRunning() && signalQuit)
        SignalQuit();
    if (m_HasThread)
    {
        const int error = pthread_join(m_Thread, nullptr);
        if (error != 0)
            ErrorString(Format("Error joining threads: %d", error));
        m_HasThread = false;
    }
    if (IsRunning())
        ErrorString("Thread shouldn't be running anymore");
    m_Running.store(false, std::memory_order_release);
}

void Thread::SetPriority(int priority)
{
    if (IsRunning() && priority != m_Priority)
        ApplyPriority(priority);
    // Remembered even when nothing runs, so the next Run applies it.
    m_Priority = priority;
}

void Thread::ApplyPriority(int priority)
{
    if (!m_HasThread)
        return;
    int policy;
    sched_param param;
    int error = GetSchedParam(m_Thread, &policy, &param);
    if (error != 0)
    {
        // A thread that already finished has no scheduling left to change.
        if (error != ESRCH || IsRunning())
            ErrorString("pthread_getschedparam(m_Thread, &policy, &param)");
        return;
    }
    const int minimum = PriorityMin(policy);
    const int maximum = PriorityMax(policy);
    switch (priority)
    {
    case kHighPriority: param.sched_priority = maximum; break;
    case kNormalPriority: param.sched_priority = m_DefaultPriority; break;
    // Halfway between the minimum and the starting priority, rounded down: minimum 1 and default
    // 50 give 1 + 49 / 2 = 25. Under Linux's ordinary time-sharing policy both limits are 0, so
    // the choices all come out the same.
    case kBelowNormalPriority: param.sched_priority = minimum + (m_DefaultPriority - minimum) / 2; break;
    default: param.sched_priority = minimum; break;
    }
    error = SetSchedParam(m_Thread, policy, &param);
    if (error != 0 && (error != ESRCH || IsRunning()))
        ErrorString("pthread_setschedparam(m_Thread, policy, &param)");
}

void Thread::SplitSleepDuration(double seconds, int64_t& wholeSeconds, int64_t& nanoseconds)
{
    wholeSeconds = 0;
    nanoseconds = 0;
    // Written as a negation so that NaN, like zero and negative values, gives no sleep.
    if (!(seconds > 0.0))
        return;
    // Beyond this the float rounding and the conversions below stop being meaningful; it is
    // still about 68 years.
    if (seconds >= static_cast<double>(INT32_MAX))
    {
        wholeSeconds = INT32_MAX;
        return;
    }
    // 2.5 splits into 2 and 500000 microseconds. Large values need the loops below: 16777217.5
    // rounds to 16777218 as a float, leaving -500000, which becomes 16777217 and 500000;
    // 16777217.0 rounds down to 16777216, leaving 1000000, which carries back to 16777217 and 0.
    const float whole = std::floor(static_cast<float>(seconds));
    int64_t microseconds = static_cast<int64_t>((seconds - static_cast<double>(whole)) * 1000000.0);
    wholeSeconds = static_cast<int64_t>(whole);
    // Single precision may round the whole part past the value in either direction.
    while (microseconds < 0)
    {
        microseconds += 1000000;
        --wholeSeconds;
    }
    while (microseconds >= 1000000)
    {
        microseconds -= 1000000;
        ++wholeSeconds;
    }
    if (wholeSeconds < 0)
    {
        wholeSeconds = 0;
        microseconds = 0;
    }
    nanoseconds = microseconds * 1000;
}

void Thread::Sleep(double seconds)
{
    int64_t wholeSeconds, nanoseconds;
    SplitSleepDuration(seconds, wholeSeconds, nanoseconds);
    timespec request{static_cast<time_t>(wholeSeconds), static_cast<long>(nanoseconds)};
    timespec remaining;
    // A signal ends nanosleep early with the unslept time in remaining; going on with that keeps
    // the total, where repeating the full request would lengthen it.
    while (nanosleep(&request, &remaining) != 0 && errno == EINTR)
        request = remaining;
}

Thread::ThreadID Thread::GetCurrentThreadID()
{
    return pthread_self();
}

bool Thread::EqualsCurrentThreadID(ThreadID thread)
{
    return pthread_equal(thread, pthread_self()) != 0;
}

void Thread::SetMainThread()
{
    // The ID goes first and the marker is released after it, so a thread that acquires this marker
    // also sees the matching ID.
    s_MainThread.store(pthread_self(), std::memory_order_relaxed);
    s_MainThreadMarker.store(&t_ThreadMarker, std::memory_order_release);
}

Thread::ThreadID Thread::GetMainThreadID()
{
    return s_MainThread.load(std::memory_order_relaxed);
}

int GetAvailableProcessorCount()
{
    cpu_set_t mask;
    CPU_ZERO(&mask);
    // Counts the processors the calling thread may run on, not those installed: a process pinned
    // to 4 of 16 gets 4. If the query fails, the online count is used, and the result is at least
    // 1.
    if (sched_getaffinity(0, sizeof(mask), &mask) == 0)
    {
        const int count = CPU_COUNT(&mask);
        if (count > 0)
            return count;
    }
    const long online = sysconf(_SC_NPROCESSORS_ONLN);
    return online > 0 ? static_cast<int>(online) : 1;
}
