/*
 * Tests the thread wrapper: its lifecycle hooks, quit requests, main thread record, priorities,
 * sleep arithmetic and error messages. Most entries either return at once or poll for a quit
 * request, so a test decides when a thread ends by calling WaitForExit with true. The hooks and
 * the scheduling calls are plain functions without a context argument, so they reach their test's
 * data through global pointers. Those pointers are set before the functions are installed and
 * cleared after they are removed.
 */
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Threads/Thread.h"
#include "Tests/Common/ConsoleCapture.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <vector>

namespace
{
// What the hooks and the entry saw, in order, with the thread each ran on.
struct Trace
{
    // Guards both lists. Add appends to them under one lock, so the same index in each belongs to
    // the same event.
    Mutex mutex;
    std::vector<std::string> events;
    std::vector<Thread::ThreadID> threads;
    void Add(const char* event)
    {
        Mutex::AutoLock lock(mutex);
        events.push_back(event);
        threads.push_back(Thread::GetCurrentThreadID());
    }
};
Trace* gTrace = nullptr;

// The two texts tell a hook run on the new thread from one run by mistake on the main thread.
void OnStart() { gTrace->Add(Thread::CurrentThreadIsMainThread() ? "start on main" : "start"); }
void OnExit() { gTrace->Add("exit"); }

int32_t RecordingEntry(void* data)
{
    gTrace->Add(static_cast<const char*>(data));
    return 7;
}

// Returns once its owner asks it to quit.
int32_t WaitForQuit(void* data)
{
    // The thread's own object is passed as its data, so that object must stay alive until the
    // entry returns.
    const Thread& self = *static_cast<const Thread*>(data);
    while (!self.IsQuitSignaled())
        Thread::Sleep(0.001);
    return 0;
}

int32_t ReturnAtOnce(void*) { return 0; }
} // namespace

TEST(Thread, RunsTheEntryBetweenTheLifecycleHooksOnItsOwnThread)
{
    ConsoleCapture console;
    Trace trace;
    gTrace = &trace;
    SetThreadLifecycleHooks(OnStart, OnExit);
    {
        Thread thread;
        thread.SetName("Recorder");
        // An array rather than a literal, because the entry takes a non-const pointer. It outlives
        // the thread, which is waited for in the same scope.
        char userData[] = "entry";
        thread.Run(RecordingEntry, userData);
        // False waits without asking the entry to quit, which is why IsQuitSignaled is still false
        // below.
        thread.WaitForExit(false);
        EXPECT_FALSE(thread.IsRunning());
        EXPECT_FALSE(thread.IsQuitSignaled());
    }
    // The thread is gone by now, so no hook can run after gTrace is cleared.
    SetThreadLifecycleHooks(nullptr, nullptr);
    gTrace = nullptr;

    ASSERT_EQ(trace.events, (std::vector<std::string>{"start", "entry", "exit"}));
    // Thread IDs are compared with pthread_equal because pthread_t is an opaque type. Both hooks
    // and the entry shared one thread, and it was not the test's own.
    EXPECT_TRUE(pthread_equal(trace.threads[0], trace.threads[1]) && pthread_equal(trace.threads[1], trace.threads[2]));
    EXPECT_FALSE(Thread::EqualsCurrentThreadID(trace.threads[0]));
    EXPECT_TRUE(Thread::CurrentThreadIsMainThread());
    EXPECT_TRUE(Thread::EqualsCurrentThreadID(Thread::GetMainThreadID()));
    EXPECT_EQ(console.Text(), "");
}

TEST(Thread, WaitForExitWithQuitStopsAPollingEntry)
{
    ConsoleCapture console;
    Thread thread;
    thread.Run(WaitForQuit, &thread);
    EXPECT_TRUE(thread.IsRunning());
    thread.WaitForExit(true);
    EXPECT_FALSE(thread.IsRunning());
    // The request stays set after the thread has ended; only the next Run clears it.
    EXPECT_TRUE(thread.IsQuitSignaled());

    // Running again clears the quit request.
    thread.Run(WaitForQuit, &thread);
    EXPECT_FALSE(thread.IsQuitSignaled());
    thread.WaitForExit(true);
    EXPECT_EQ(console.Text(), "");
}

namespace
{
// The flags start as the opposite of what the test expects, so an entry that never ran fails it.
struct MainThreadHandOver
{
    bool mainBefore = true;
    bool mainAfter = false;
    Thread::ThreadID id{};
};

int32_t TakeOverMainThread(void* data)
{
    MainThreadHandOver& record = *static_cast<MainThreadHandOver*>(data);
    record.mainBefore = Thread::CurrentThreadIsMainThread();
    Thread::SetMainThread();
    record.mainAfter = Thread::CurrentThreadIsMainThread();
    record.id = Thread::GetCurrentThreadID();
    return 0;
}
} // namespace

TEST(Thread, TheMainThreadIsTheLastOneThatRecordedItself)
{
    MainThreadHandOver record;
    Thread thread;
    thread.Run(TakeOverMainThread, &record);
    thread.WaitForExit(false);
    EXPECT_FALSE(record.mainBefore);
    EXPECT_TRUE(record.mainAfter);
    // Another thread recorded itself since: this one is the main thread no more.
    EXPECT_FALSE(Thread::CurrentThreadIsMainThread());
    EXPECT_TRUE(pthread_equal(Thread::GetMainThreadID(), record.id));

    // The record is shared by the whole process. Without taking it back, later tests that expect
    // to run on the main thread would fail.
    Thread::SetMainThread();
    EXPECT_TRUE(Thread::CurrentThreadIsMainThread());
    EXPECT_TRUE(Thread::EqualsCurrentThreadID(Thread::GetMainThreadID()));
}

TEST(Thread, ThreadThatNeverRanWaitsAndDiesQuietly)
{
    ConsoleCapture console;
    {
        Thread thread;
        thread.SetName("Idle");
        // With no thread to stop, the wait returns and leaves no quit request behind.
        thread.WaitForExit(true);
        EXPECT_FALSE(thread.IsQuitSignaled());
        EXPECT_EQ(thread.GetPriority(), kNormalPriority);
    }
    EXPECT_EQ(console.Text(), "");
}

TEST(Thread, DestroyingARunningThreadReportsItByNameAndStopsIt)
{
    ConsoleCapture console;
    {
        Thread thread;
        thread.SetName("Forgotten");
        // The thread goes out of scope while its entry still polls that very object, so the
        // destructor has to request the quit and wait before the object is gone.
        thread.Run(WaitForQuit, &thread);
    }
    EXPECT_NE(console.Text().find("***Thread 'Forgotten' was not cleaned up!***\n"), std::string::npos) << console.Text();
}

namespace
{
// Scheduling as a real-time policy would give it: priorities 1 to 99, the thread started at 7.
// Records every priority applied; the calls come from the owner's thread only.
struct FakeScheduling
{
    std::vector<int> applied;
    // The error codes are returned by the fake calls, as the pthread functions do, and not put in
    // errno.
    int getError = 0;
    int setError = 0;
};
FakeScheduling* gScheduling = nullptr;
constexpr int kFakePolicy = SCHED_RR;

int FakeGetSchedParam(pthread_t, int* policy, sched_param* param)
{
    *policy = kFakePolicy;
    // The outputs are filled even when an error is returned, so a caller that ignored the error
    // would go on to apply a priority and be noticed.
    param->sched_priority = 7;
    return gScheduling->getError;
}
int FakeSetSchedParam(pthread_t, int policy, const sched_param* param)
{
    // A policy other than the one reported is recorded as -1000, which matches no expected
    // priority.
    gScheduling->applied.push_back(policy == kFakePolicy ? param->sched_priority : -1000);
    return gScheduling->setError;
}
int FakePriorityMin(int) { return 1; }
int FakePriorityMax(int) { return 99; }

class ThreadScheduling : public ::testing::Test
{
protected:
    void SetUp() override
    {
        gScheduling = &m_Scheduling;
        ThreadSchedulingCalls calls;
        calls.getSchedParam = FakeGetSchedParam;
        calls.setSchedParam = FakeSetSchedParam;
        calls.priorityMin = FakePriorityMin;
        calls.priorityMax = FakePriorityMax;
        SetThreadSchedulingCalls(&calls);
    }
    void TearDown() override
    {
        // The fakes are taken out first, since they use gScheduling without a null check.
        SetThreadSchedulingCalls(nullptr);
        gScheduling = nullptr;
    }
    FakeScheduling m_Scheduling;
};
} // namespace

TEST_F(ThreadScheduling, EachPriorityKindAppliesItsSchedulingPriority)
{
    ConsoleCapture console;
    Thread thread;
    // Set before Run: applied as the thread starts.
    thread.SetPriority(kHighPriority);
    // The polling entry keeps the thread alive, so the priorities below are applied to a running
    // thread.
    thread.Run(WaitForQuit, &thread);
    EXPECT_EQ(thread.GetPriority(), kHighPriority);
    // Checked right after Run with no waiting: the priority has been applied by the time Run
    // returns.
    ASSERT_EQ(m_Scheduling.applied, std::vector<int>{99});

    // Low: the minimum; below normal: halfway from the minimum to the start priority, rounded
    // down; normal: the start priority; high: the maximum; an unknown kind: the minimum.
    const struct
    {
        int kind;
        int priority;
    } cases[] = {{kLowPriority, 1}, {kBelowNormalPriority, 4}, {kNormalPriority, 7}, {kHighPriority, 99}, {3, 1}};
    // Each case has to differ from the kind before it, starting from high, because setting the
    // same kind again applies nothing. Below normal works out as 1 + (7 - 1) / 2 = 4.
    for (const auto& c : cases)
    {
        m_Scheduling.applied.clear();
        thread.SetPriority(c.kind);
        EXPECT_EQ(thread.GetPriority(), c.kind);
        EXPECT_EQ(m_Scheduling.applied, std::vector<int>{c.priority}) << "kind " << c.kind;
    }
    // The kind it already has changes nothing.
    m_Scheduling.applied.clear();
    thread.SetPriority(3);
    EXPECT_TRUE(m_Scheduling.applied.empty());
    thread.WaitForExit(true);
    EXPECT_EQ(console.Text(), "");

    // Normal before Run is the platform's own start: nothing applied.
    Thread plain;
    plain.Run(WaitForQuit, &plain);
    plain.WaitForExit(true);
    EXPECT_TRUE(m_Scheduling.applied.empty());
}

TEST_F(ThreadScheduling, FailedSchedulingCallsAreReported)
{
    ConsoleCapture console;
    Thread thread;
    thread.Run(WaitForQuit, &thread);
    // The set call still happens and is recorded, but reports failure; the log names the failed
    // call by its source text.
    m_Scheduling.setError = EPERM;
    thread.SetPriority(kHighPriority);
    EXPECT_NE(console.Text().find("pthread_setschedparam(m_Thread, policy, &param)"), std::string::npos) << console.Text();
    // When the current policy cannot be read, the set call must not be made at all, which the
    // empty list shows. The list is cleared first because the failed attempt above was recorded.
    m_Scheduling.getError = EINVAL;
    m_Scheduling.applied.clear();
    thread.SetPriority(kLowPriority);
    EXPECT_NE(console.Text().find("pthread_getschedparam(m_Thread, &policy, &param)"), std::string::npos) << console.Text();
    EXPECT_TRUE(m_Scheduling.applied.empty());
    EXPECT_EQ(thread.GetPriority(), kLowPriority) << "the kind is stored in every case";
    thread.WaitForExit(true);
}

TEST(Thread, RunWhileRunningIsRefusedAndAFinishedRunCanBeFollowedByAnother)
{
    ConsoleCapture console;
    Thread thread;
    thread.SetName("Busy");
    thread.Run(WaitForQuit, &thread);
    // The refused Run must leave the first entry in place; otherwise the quit request below would
    // have nothing polling for it.
    thread.Run(ReturnAtOnce, nullptr);
    EXPECT_NE(console.Text().find("Thread 'Busy' is already running\n"), std::string::npos) << console.Text();
    thread.WaitForExit(true);

    // A run that ended without being waited for is joined by the next Run.
    thread.Run(ReturnAtOnce, nullptr);
    // IsRunning turns false when the entry has ended, even though nobody has joined the thread
    // yet.
    while (thread.IsRunning())
        Thread::Sleep(0.001);
    thread.Run(ReturnAtOnce, nullptr);
    thread.WaitForExit(false);
    EXPECT_FALSE(thread.IsRunning());
}

TEST(Thread, SleepSplitsSecondsIntoWholeSecondsAndMicrosecondNanoseconds)
{
    struct Case
    {
        double seconds;
        int64_t wholeSeconds;
        int64_t nanoseconds;
    };
    // 1.5 microseconds keeps one whole microsecond, 1000 nanoseconds. As a float, 16777217.5 would
    // become 16777218 and leave a rest of -0.5, so the whole part has to be taken in double
    // precision or corrected. A negative time gives zero for both parts.
    const Case cases[] = {
        {0.2, 0, 200000000},
        {1.5, 1, 500000000},
        {0.0, 0, 0},
        {3.0, 3, 0},
        // The rest below a microsecond is dropped.
        {2.0000004, 2, 0},
        {0.0000015, 0, 1000},
        // Single precision rounds the whole part up here; the split stays normalised.
        {16777217.5, 16777217, 500000000},
        {-1.0, 0, 0},
    };
    for (const Case& c : cases)
    {
        // Both start at -1, which no case expects, so an output left unwritten is caught.
        int64_t whole = -1, nanos = -1;
        Thread::SplitSleepDuration(c.seconds, whole, nanos);
        EXPECT_EQ(whole, c.wholeSeconds) << c.seconds;
        EXPECT_EQ(nanos, c.nanoseconds) << c.seconds;
    }
}

TEST(Thread, ThreadThatCannotBeCreatedIsReportedAndDoesNotCountAsRunning)
{
    ConsoleCapture console;
    {
        // The inner scope runs the destructor before the console is read, so anything it logged is
        // included.
        Thread thread;
        thread.SetName("Huge");
        // No address space holds a stack this size.
        thread.Run(ReturnAtOnce, nullptr, size_t(1) << 60);
        EXPECT_FALSE(thread.IsRunning());
        // After a failed creation there is no thread to join, and the wait has to return all the
        // same.
        thread.WaitForExit(true);
    }
    const std::string text = console.Text();
    EXPECT_NE(text.find("Failed to create thread 'Huge' (error:"), std::string::npos) << text;
    // Neither message may appear: the failed thread counts as not running, so there is nothing
    // left over to report.
    EXPECT_EQ(text.find("was not cleaned up"), std::string::npos) << text;
    EXPECT_EQ(text.find("shouldn't be running"), std::string::npos) << text;
}
