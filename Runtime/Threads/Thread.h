#pragma once
// Engine threads: an entry function on its own platform thread, with a name (for messages), a
// priority kind and a quit request. Also the record of which thread is the main thread.
//
// A Thread record is owned by one thread (its owner), which calls Run, SetPriority, WaitForExit and
// destroys it. The entry function may poll IsQuitSignaled when it is given its own record.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <pthread.h>
#include <sched.h>
#include <string>

// Per-thread set-up and clean-up of other services (the memory manager's per-thread allocator).
// Called on every thread started through Thread: onThreadStart before the entry function,
// onThreadExit after it. Both default to null (nothing is called). Install before threads start.
typedef void (*ThreadLifecycleHook)();
void SetThreadLifecycleHooks(ThreadLifecycleHook onThreadStart, ThreadLifecycleHook onThreadExit);

// The platform's scheduling calls that Run and SetPriority make, with the signatures of
// pthread_getschedparam, pthread_setschedparam, sched_get_priority_min and sched_get_priority_max.
// Replaceable so a test sees what each priority kind applies (an ordinary thread's policy gives
// every kind the same priority). Null entries keep the platform's call.
struct ThreadSchedulingCalls
{
    int (*getSchedParam)(pthread_t thread, int* policy, sched_param* param) = nullptr;
    int (*setSchedParam)(pthread_t thread, int policy, const sched_param* param) = nullptr;
    int (*priorityMin)(int policy) = nullptr;
    int (*priorityMax)(int policy) = nullptr;
};
// Copied; null restores the platform's calls. Install while no Thread is started or re-prioritised.
void SetThreadSchedulingCalls(const ThreadSchedulingCalls* calls);

// The processors this process may run on: its affinity mask's count (taskset, cgroup cpusets), at
// least 1; the online count when the mask cannot be read. Worker counts follow it.
int GetAvailableProcessorCount();

enum ThreadPriority
{
    kLowPriority = 0,
    kBelowNormalPriority = 1,
    kNormalPriority = 2,
    kHighPriority = 4,
};

class Thread
{
public:
    typedef int32_t (*EntryFunction)(void* userData);
    typedef pthread_t ThreadID;

    Thread();
    // A thread still running (or started and never waited for) is reported, asked to quit and
    // joined: its body must not outlive the record it writes to.
    ~Thread();
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;

    // stackSize in bytes, 0 for the platform default. processor is a hint (-1 for none); kept,
    // it has no effect on this platform. Refused while the thread still runs.
    void Run(EntryFunction entry, void* userData, size_t stackSize = 0, int processor = -1);
    // Joins the thread; with signalQuit the quit request is set first so a polling entry returns.
    void WaitForExit(bool signalQuit = true);
    void SignalQuit() { m_ShouldQuit.store(true, std::memory_order_release); }

    // Applied at once to a running thread and stored, so a kind set before Run applies when it starts.
    void SetPriority(int priority);
    int GetPriority() const { return m_Priority; }

    // 1 from Run until the entry function has returned.
    bool IsRunning() const { return m_Running.load(std::memory_order_acquire); }
    bool IsQuitSignaled() const { return m_ShouldQuit.load(std::memory_order_acquire); }
    int GetProcessor() const { return m_Processor; }

    // Copied; the platform thread takes it (cut to 15 characters) as it starts: set it before Run.
    void SetName(const char* name) { m_Name = name ? name : ""; }
    const char* GetName() const { return m_Name.c_str(); }

    // Sleeps the calling thread; negative and NaN durations sleep 0 seconds.
    static void Sleep(double seconds);
    // The split Sleep hands to the platform: whole seconds (the value rounded down in single
    // precision) and nanoseconds (the rest in whole microseconds, times 1000), normalised so
    // that 0 <= nanoseconds < 1e9.
    static void SplitSleepDuration(double seconds, int64_t& wholeSeconds, int64_t& nanoseconds);

    static ThreadID GetCurrentThreadID();
    static bool EqualsCurrentThreadID(ThreadID thread);

    // True on the thread recorded as the main thread: the thread that ran static initialization,
    // or the last caller of SetMainThread. Any thread may ask; inline, and a comparison of
    // addresses, because every call into managed code asks.
    static bool CurrentThreadIsMainThread() { return s_MainThreadMarker.load(std::memory_order_acquire) == &t_ThreadMarker; }
    // Records the calling thread as the main thread. Start-up only, before other threads exist.
    static void SetMainThread();
    static ThreadID GetMainThreadID();
    // Threads Run made whose body has not yet finished (its exit hook included), whether joined
    // or not. Any thread.
    static int GetUnfinishedCount() { return s_Unfinished.load(std::memory_order_acquire); }

private:
    // Written at start-up before other threads exist, read from any thread (logging asks from all).
    // Constant-initialized, so static initializers may record the main thread in any order. The
    // marker is the main thread's t_ThreadMarker, null until a thread is recorded: each living
    // thread's marker has an address of its own.
    inline static thread_local char t_ThreadMarker = 0;
    inline static std::atomic<const char*> s_MainThreadMarker{nullptr};
    inline static std::atomic<pthread_t> s_MainThread{};
    inline static std::atomic<int> s_Unfinished{0};

    static void* ThreadBody(void* data);
    void ApplyPriority(int priority);

    pthread_t m_Thread{};
    bool m_HasThread = false;
    // The scheduling priority the platform gave the thread when it started.
    int m_DefaultPriority = 0;
    int m_Processor = -1;
    void* m_UserData = nullptr;
    EntryFunction m_EntryPoint = nullptr;
    // Written by the thread body, read by the owner.
    std::atomic<bool> m_Running{false};
    // Written by the owner, read by the entry function.
    std::atomic<bool> m_ShouldQuit{false};
    int m_Priority = kNormalPriority;
    std::string m_Name;
};
