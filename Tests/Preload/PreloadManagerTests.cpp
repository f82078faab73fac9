#include "Runtime/Misc/PreloadManager.h"
#include "Runtime/Serialize/LoadProgress.h"
#include "Tests/Serialize/PersistentManagerFixture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <ctime>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace
{
// What the operations of one test did, in order, from both threads.
class Journal
{
public:
    void Add(const std::string& entry)
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        m_Entries.push_back(entry);
    }
    std::vector<std::string> Entries()
    {
        std::lock_guard<std::mutex> lock(m_Mutex);
        return m_Entries;
    }
    // The entries that start with prefix, without it.
    std::vector<std::string> With(const std::string& prefix)
    {
        std::vector<std::string> found;
        for (const std::string& entry : Entries())
        {
            if (entry.compare(0, prefix.size(), prefix) == 0)
                found.push_back(entry.substr(prefix.size()));
        }
        return found;
    }

    std::atomic<int> performing{0};
    std::atomic<int> mostPerformingAtOnce{0};

private:
    std::mutex m_Mutex;
    std::vector<std::string> m_Entries;
};

std::string CurrentThreadName()
{
    char name[16] = {};
    pthread_getname_np(pthread_self(), name, sizeof(name));
    return name;
}

// An operation of the tests' own kind: Perform runs an optional body on the loading thread and
// records where it ran; the integration, when it has one, marks it done on the main thread.
class TestOperation : public PreloadManagerOperation
{
public:
    struct Options
    {
        int priority = 0;
        bool integrate = true;
        bool mustComplete = false;
    };

    TestOperation(Journal& journal, std::string name, Options options) : m_Journal(journal), m_Name(std::move(name)), m_Options(options)
    {
        SetPriority(options.priority);
    }

    void Perform() override
    {
        const int now = ++m_Journal.performing;
        int most = m_Journal.mostPerformingAtOnce.load();
        while (now > most && !m_Journal.mostPerformingAtOnce.compare_exchange_weak(most, now))
        {
        }
        m_Journal.Add("perform " + m_Name);
        m_Journal.Add("thread " + CurrentThreadName() + (Thread::CurrentThreadIsMainThread() ? " main" : ""));
        if (body)
            body();
        SetProgress(0.5f);
        if (!m_Options.integrate)
        {
            SetProgress(1.0f);
            SetDone();
        }
        --m_Journal.performing;
        performed = true;
    }
    void IntegrateMainThread() override
    {
        m_Journal.Add("integrate " + m_Name + (Thread::CurrentThreadIsMainThread() ? "" : " off main"));
        SetProgress(1.0f);
        SetDone();
    }
    bool HasIntegrateMainThread() override { return m_Options.integrate; }
    bool MustCompleteNextFrame() override { return m_Options.mustComplete; }

    // Set before queuing; runs on the loading thread.
    std::function<void()> body;
    std::atomic<bool> performed{false};

protected:
    ~TestOperation() override { m_Journal.Add("deleted " + m_Name); }

private:
    Journal& m_Journal;
    std::string m_Name;
    Options m_Options;
};

// Coroutine links that write to the journal: the user data is the operation's name.
struct CoroutineRecord
{
    Journal* journal;
    std::string name;
    Object* owner = nullptr;
};
void RecordCallback(Object* owner, void* data)
{
    CoroutineRecord& record = *static_cast<CoroutineRecord*>(data);
    record.owner = owner;
    record.journal->Add("callback " + record.name);
}
void RecordCleanup(void* data)
{
    CoroutineRecord& record = *static_cast<CoroutineRecord*>(data);
    record.journal->Add("cleanup " + record.name);
}

class PreloadManagerTest : public PersistentManagerTest
{
protected:
    void SetUp() override
    {
        PersistentManagerTest::SetUp();
        m_Preload = &GetPreloadManager();
    }
    void TearDown() override
    {
        CleanupPreloadManager();
        for (TestOperation* operation : m_Operations)
            operation->Release();
        PersistentManagerTest::TearDown();
    }

    // The test keeps the creator's reference until tear-down.
    TestOperation* Make(const std::string& name, TestOperation::Options options = {})
    {
        m_Operations.push_back(new TestOperation(m_Journal, name, options));
        return m_Operations.back();
    }
    TestOperation* Queue(const std::string& name, TestOperation::Options options = {})
    {
        TestOperation* operation = Make(name, options);
        m_Preload->AddToQueue(operation);
        return operation;
    }
    // Frames until the condition holds; bounded so that a fault fails instead of hanging.
    bool RunFramesUntil(const std::function<bool()>& condition)
    {
        for (int frame = 0; frame < 20000; ++frame)
        {
            if (condition())
                return true;
            m_Preload->UpdatePerFrame();
            Thread::Sleep(0.0005);
        }
        return condition();
    }
    static bool WaitFor(const std::atomic<bool>& flag)
    {
        for (int step = 0; step < 20000 && !flag; ++step)
            Thread::Sleep(0.0005);
        return flag;
    }
    // One step starts the loading thread; the operation is held until that step has returned, so that
    // the main thread has not run its integration when this returns.
    bool StartUntilPerformed(TestOperation& operation)
    {
        operation.body = [this] { WaitFor(m_Release); };
        m_Preload->UpdatePreloading();
        m_Release = true;
        return WaitFor(operation.performed);
    }

    Journal m_Journal;
    std::atomic<bool> m_Release{false};
    PreloadManager* m_Preload = nullptr;
    std::vector<TestOperation*> m_Operations;
};
} // namespace

TEST_F(PreloadManagerTest, HighestPriorityRunsFirstAndEqualPrioritiesInQueueOrder)
{
    Queue("a", {.priority = 0});
    Queue("b", {.priority = 5});
    Queue("c", {.priority = 5});
    Queue("d", {.priority = 0});
    Queue("e", {.priority = -1});
    Queue("f", {.priority = 0, .integrate = false});

    m_Preload->FinishAllOperations();

    EXPECT_FALSE(m_Preload->IsLoadingOrQueued());
    EXPECT_EQ(m_Journal.With("perform "), (std::vector<std::string>{"b", "c", "a", "d", "f", "e"}));
    // One loading thread, one operation at a time; integrations on the main thread.
    EXPECT_EQ(m_Journal.mostPerformingAtOnce, 1);
    EXPECT_EQ(m_Journal.With("thread "), std::vector<std::string>(6, "IlvarPreload"));
    EXPECT_EQ(m_Journal.With("integrate "), (std::vector<std::string>{"b", "c", "a", "d", "e"}));
    for (TestOperation* operation : m_Operations)
    {
        EXPECT_TRUE(operation->IsDone());
        EXPECT_EQ(operation->GetProgress(), 1.0f);
    }
}

TEST_F(PreloadManagerTest, LoadingThreadStartsOnTheFirstStepAfterWorkIsQueuedAtBelowNormalPriority)
{
    // Set before anything was loaded: starting the thread replaces it.
    m_Preload->SetThreadPriority(kHighPriority);
    m_Preload->UpdatePerFrame();
    EXPECT_FALSE(m_Preload->IsThreadRunning());

    TestOperation* first = Queue("first");
    EXPECT_FALSE(m_Preload->IsThreadRunning());
    EXPECT_TRUE(m_Preload->IsLoadingOrQueued());
    m_Preload->UpdatePerFrame();
    EXPECT_TRUE(m_Preload->IsThreadRunning());
    EXPECT_EQ(m_Preload->GetThreadPriority(), kBelowNormalPriority);
    EXPECT_EQ(PreloadManager::GetIntegrationBudgetSeconds(m_Preload->GetThreadPriority()), 0.004f);

    ASSERT_TRUE(RunFramesUntil([&] { return first->IsDone(); }));
    // Idle, the thread stays until the manager stops.
    EXPECT_TRUE(m_Preload->IsThreadRunning());
    m_Preload->Stop();
    EXPECT_FALSE(m_Preload->IsThreadRunning());

    TestOperation* second = Queue("second");
    m_Preload->UpdatePreloading();
    EXPECT_TRUE(m_Preload->IsThreadRunning());
    ASSERT_TRUE(RunFramesUntil([&] { return second->IsDone(); }));
    EXPECT_EQ(m_Journal.With("thread "), std::vector<std::string>(2, "IlvarPreload"));
}

TEST(PreloadManagerBudget, IntegrationBudgetFollowsTheBackgroundLoadingPriority)
{
    const struct
    {
        int priority;
        float seconds;
    } cases[] = {{kLowPriority, 0.002f}, {kBelowNormalPriority, 0.004f}, {kNormalPriority, 0.010f}, {kHighPriority, 0.050f},
                 {3, 0.004f},            {-1, 0.004f},                   {5, 0.004f}};
    for (const auto& c : cases)
        EXPECT_EQ(PreloadManager::GetIntegrationBudgetSeconds(c.priority), c.seconds) << c.priority;

    PreloadManager manager;
    EXPECT_EQ(manager.GetThreadPriority(), kNormalPriority);
}

TEST_F(PreloadManagerTest, AnOrdinaryFrameDoesNotWaitButCompletesFinishedOperationsLater)
{
    std::atomic<bool> release{false};
    TestOperation* operation = Make("slow");
    operation->body = [&] { WaitFor(release); };
    SerializedTestAsset* owner = NewTestAsset("owner", 1);
    CoroutineRecord record{&m_Journal, "slow"};
    operation->SetCoroutineCallback(&RecordCallback, owner, &record, &RecordCleanup);
    m_Preload->AddToQueue(operation);

    m_Preload->UpdatePerFrame();
    EXPECT_FALSE(operation->IsDone());
    release = true;
    ASSERT_TRUE(RunFramesUntil([&] { return !m_Journal.With("cleanup ").empty(); }));

    EXPECT_TRUE(operation->IsDone());
    EXPECT_EQ(record.owner, owner);
    // Integrated, then completed; the creator's reference keeps it alive.
    EXPECT_EQ(m_Journal.With("integrate "), std::vector<std::string>{"slow"});
    EXPECT_EQ(m_Journal.With("callback "), std::vector<std::string>{"slow"});
    EXPECT_TRUE(m_Journal.With("deleted ").empty());
    EXPECT_FALSE(operation->HasCoroutineCallback());
}

TEST_F(PreloadManagerTest, MustCompleteOperationMakesTheFrameFinishEveryQueuedOperation)
{
    TestOperation* unrelated = Queue("unrelated", {.priority = 1});
    TestOperation* later = Make("queued meanwhile");
    // Work queued from the loading thread while the frame finishes the queue is finished too.
    unrelated->body = [&] { GetPreloadManager().AddToQueue(later); };
    TestOperation* urgent = Queue("urgent", {.mustComplete = true});

    m_Preload->UpdatePerFrame();

    EXPECT_TRUE(unrelated->IsDone());
    EXPECT_TRUE(urgent->IsDone());
    EXPECT_TRUE(later->IsDone());
    EXPECT_FALSE(m_Preload->IsLoadingOrQueued());
    EXPECT_EQ(m_Journal.With("perform "), (std::vector<std::string>{"unrelated", "urgent", "queued meanwhile"}));
}

TEST_F(PreloadManagerTest, MustCompleteLevelReadIsIntegratedWithinTheFrame)
{
    WriteFile("level2", {{1, 2, 3, 4}, {}, {{1, {0, 4}}}});
    m_Manager->ReserveStartupInstanceIDs();
    LoadProgress progress;
    float shown = 0;
    progress.progress = &shown;
    TestOperation* level = Queue("level", {.mustComplete = true});
    level->body = [&] {
        m_Manager->LoadFileCompletelyThreaded("level2", nullptr, nullptr, -1, true, &progress);
        m_Manager->WaitForThreadedIntegration();
    };

    m_Preload->UpdatePerFrame();

    EXPECT_TRUE(level->IsDone());
    EXPECT_FALSE(m_Manager->HasObjectsToIntegrate());
    EXPECT_EQ(shown, 1.0f);
    for (SInt32 localID = 1; localID <= 4; ++localID)
    {
        SerializedTestAsset* asset = dynamic_cast<SerializedTestAsset*>(Object::IDToPointer(10002 + 2 * localID));
        ASSERT_NE(asset, nullptr) << localID;
        EXPECT_EQ(asset->m_Name, "level2:" + std::to_string(localID));
        EXPECT_EQ(asset->completeLoadModes, std::vector<int>{3});
    }
    EXPECT_EQ(static_cast<SerializedTestAsset*>(Object::IDToPointer(10004))->m_Reference.GetInstanceID(), 10010);
}

// A level read on the loading thread leaves its objects waiting before their integration is
// allowed; the main thread finishing the load waits for that instead of asking again and again.
TEST_F(PreloadManagerTest, FinishingALoadWaitsWithoutSpinningWhileItsObjectsAwaitIntegration)
{
    WriteFile("level2", {{1, 2, 3, 4}, {}, {{1, {0, 4}}}});
    m_Manager->ReserveStartupInstanceIDs();
    TestOperation* level = Queue("level");
    level->body = [&] {
        m_Manager->LoadFileCompletelyThreaded("level2", nullptr, nullptr, -1, true, nullptr);
        Thread::Sleep(0.3);
        m_Manager->WaitForThreadedIntegration();
    };

    timespec before{}, after{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &before);
    m_Preload->FinishAllOperations();
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &after);

    EXPECT_TRUE(level->IsDone());
    EXPECT_FALSE(m_Manager->HasObjectsToIntegrate());
    const double busySeconds = double(after.tv_sec - before.tv_sec) + double(after.tv_nsec - before.tv_nsec) * 1e-9;
    // Polling every few hundredths of a second costs next to nothing; spinning costs the whole wait.
    EXPECT_LT(busySeconds, 0.1);
}

TEST_F(PreloadManagerTest, StopCompletesTheOperationAwaitingIntegrationAndDropsTheRest)
{
    SerializedTestAsset* owner = NewTestAsset("owner", 1);
    CoroutineRecord records[] = {{&m_Journal, "running"}, {&m_Journal, "queued 1"}, {&m_Journal, "queued 2"}};
    TestOperation* running = Queue("running", {.priority = 1});
    TestOperation* queued1 = Queue("queued 1");
    TestOperation* queued2 = Queue("queued 2");
    running->SetCoroutineCallback(&RecordCallback, owner, &records[0], &RecordCleanup);
    queued1->SetCoroutineCallback(&RecordCallback, owner, &records[1], &RecordCleanup);
    queued2->SetCoroutineCallback(&RecordCallback, owner, &records[2], &RecordCleanup);

    // No step runs before Stop: the running operation waits for its integration.
    ASSERT_TRUE(StartUntilPerformed(*running));
    m_Preload->Stop();

    EXPECT_FALSE(m_Preload->IsThreadRunning());
    EXPECT_FALSE(m_Preload->IsLoadingOrQueued());
    EXPECT_TRUE(running->IsDone());
    EXPECT_FALSE(queued1->IsDone());
    EXPECT_FALSE(queued2->IsDone());
    EXPECT_EQ(m_Journal.With("perform "), std::vector<std::string>{"running"});
    EXPECT_EQ(m_Journal.With("integrate "), std::vector<std::string>{"running"});
    EXPECT_EQ(m_Journal.With("callback "), std::vector<std::string>{"running"});
    EXPECT_EQ(m_Journal.With("cleanup "), (std::vector<std::string>{"running", "queued 1", "queued 2"}));
    // The queue gave back its references: the creator's last release deletes each one.
    EXPECT_TRUE(m_Journal.With("deleted ").empty());
    queued1->Release();
    m_Operations.erase(m_Operations.begin() + 1);
    EXPECT_EQ(m_Journal.With("deleted "), std::vector<std::string>{"queued 1"});

    // Work queued after a stop starts the thread again.
    TestOperation* after = Queue("after stop");
    m_Preload->FinishAllOperations();
    EXPECT_TRUE(after->IsDone());
}

TEST_F(PreloadManagerTest, LockPreloadingServesTheIntegrationTheLoadingThreadWaitsFor)
{
    TestOperation* running = Queue("running");
    ASSERT_TRUE(StartUntilPerformed(*running));

    m_Preload->LockPreloading();
    EXPECT_TRUE(running->IsDone());
    EXPECT_EQ(m_Journal.performing, 0);
    TestOperation* held = Queue("held");
    m_Preload->UpdatePreloading();
    EXPECT_TRUE(m_Preload->IsLoadingOrQueued());
    // Nothing runs on the loading thread while the main thread holds it.
    EXPECT_FALSE(held->performed);
    m_Preload->UnlockPreloading();

    ASSERT_TRUE(RunFramesUntil([&] { return held->IsDone(); }));
}

TEST_F(PreloadManagerTest, CoroutineCallbackRunsOnceAndOnlyWhileItsOwnerIsAlive)
{
    SerializedTestAsset* alive = NewTestAsset("alive", 1);
    SerializedTestAsset* destroyed = NewTestAsset("destroyed", 2);
    const struct
    {
        const char* name;
        Object* owner;
        bool discard;
        std::vector<std::string> expected;
    } cases[] = {
        {"alive", alive, false, {"callback alive", "cleanup alive"}},
        {"destroyed", destroyed, false, {"cleanup destroyed"}},
        {"discarded", alive, true, {"cleanup discarded"}},
    };
    std::vector<CoroutineRecord> records;
    records.reserve(3);
    std::vector<TestOperation*> operations;
    for (const auto& c : cases)
    {
        records.push_back({&m_Journal, c.name});
        operations.push_back(Make(c.name));
        operations.back()->SetCoroutineCallback(&RecordCallback, c.owner, &records.back(), &RecordCleanup);
    }
    DestroySingleObject(destroyed);

    for (size_t i = 0; i < operations.size(); ++i)
    {
        Journal journal;
        records[i].journal = &journal;
        if (cases[i].discard)
            operations[i]->DiscardCoroutineCallback();
        else
            operations[i]->InvokeCoroutineCallback();
        // Once only.
        operations[i]->InvokeCoroutineCallback();
        operations[i]->DiscardCoroutineCallback();
        EXPECT_EQ(journal.Entries(), cases[i].expected) << cases[i].name;
        EXPECT_FALSE(operations[i]->HasCoroutineCallback());
    }
    EXPECT_EQ(records[0].owner, alive);
}

namespace
{
// The scripting hooks of the next test, which write to its journal.
Journal* gHookJournal = nullptr;
int gHookDomain = 0;

void* RecordCurrentDomain()
{
    gHookJournal->Add(std::string("hook domain") + (Thread::CurrentThreadIsMainThread() ? " main" : " off main"));
    return &gHookDomain;
}
void RecordAttach(void* domain)
{
    gHookJournal->Add("hook attach " + CurrentThreadName() + (domain == &gHookDomain ? " to the captured domain" : " to another domain"));
}
void RecordDetach()
{
    gHookJournal->Add("hook detach " + CurrentThreadName());
}
} // namespace

TEST_F(PreloadManagerTest, LoadingThreadRunsItsOperationsBetweenTheScriptingHooksItStartedWith)
{
    gHookJournal = &m_Journal;
    SetLoadingThreadScriptingHooks(&RecordCurrentDomain, &RecordAttach, &RecordDetach);
    Queue("a");
    Queue("b");
    m_Preload->FinishAllOperations();
    // Removed while the thread runs: the thread still detaches when it stops.
    SetLoadingThreadScriptingHooks(nullptr, nullptr, nullptr);
    m_Preload->Stop();
    // Without hooks a new thread runs its operations and touches no scripting.
    Queue("c");
    m_Preload->FinishAllOperations();
    m_Preload->Stop();
    gHookJournal = nullptr;

    std::vector<std::string> order;
    for (const std::string& entry : m_Journal.Entries())
    {
        if (entry.compare(0, 5, "hook ") == 0 || entry.compare(0, 8, "perform ") == 0)
            order.push_back(entry);
    }
    EXPECT_EQ(order, (std::vector<std::string>{"hook domain main", "hook attach IlvarPreload to the captured domain", "perform a", "perform b",
                                               "hook detach IlvarPreload", "perform c"}));
}

namespace
{
// A completion that queues another operation, as a coroutine resumed by a finished load may.
struct ChainRecord
{
    Journal* journal;
    PreloadManagerOperation* next;
};
void QueueNextCallback(Object*, void* data)
{
    ChainRecord& record = *static_cast<ChainRecord*>(data);
    record.journal->Add("callback slow");
    GetPreloadManager().AddToQueue(record.next);
}
void NoCleanup(void*) {}
} // namespace

// Frame-locked loading, whatever the loading thread's timing: an operation queued in one frame is
// not started before the next frame's step and is done, its completion run, after that step alone;
// operations and completions alternate in queue order, and work a completion queues is finished in
// the same step.
TEST_F(PreloadManagerTest, FrameLockedLoadingCompletesWhatWasQueuedAtTheNextFrameInOrder)
{
    PreloadManager::SetFrameLocked(true);
    struct Unlock
    {
        ~Unlock() { PreloadManager::SetFrameLocked(false); }
    } unlock;
    // A first frame's load leaves the loading thread running and idle.
    TestOperation* first = Queue("first");
    m_Preload->UpdatePerFrame();
    ASSERT_TRUE(first->IsDone());
    ASSERT_TRUE(m_Preload->IsThreadRunning());

    TestOperation* slow = Make("slow");
    slow->body = [] { Thread::Sleep(0.03); };
    TestOperation* chained = Make("chained", {.integrate = false});
    SerializedTestAsset* owner = NewTestAsset("owner", 1);
    ChainRecord record{&m_Journal, chained};
    slow->SetCoroutineCallback(&QueueNextCallback, owner, &record, &NoCleanup);
    m_Preload->AddToQueue(slow);
    TestOperation* after = Queue("after");
    // Time enough for an unheld thread to have taken both.
    Thread::Sleep(0.05);
    EXPECT_FALSE(slow->performed);
    EXPECT_EQ(slow->GetProgress(), 0.0f);

    m_Preload->UpdatePerFrame();

    EXPECT_TRUE(slow->IsDone());
    EXPECT_TRUE(after->IsDone());
    EXPECT_TRUE(chained->IsDone());
    EXPECT_FALSE(m_Preload->IsLoadingOrQueued());
    const std::vector<std::string> entries = m_Journal.Entries();
    std::vector<std::string> order;
    for (const std::string& entry : entries)
    {
        if (entry.rfind("perform ", 0) == 0 || entry.rfind("integrate ", 0) == 0 || entry.rfind("callback ", 0) == 0)
            order.push_back(entry);
    }
    EXPECT_EQ(order, (std::vector<std::string>{"perform first", "integrate first", "perform slow", "integrate slow", "callback slow",
                                               "perform after", "integrate after", "perform chained"}));

    // Unlocked again, an ordinary frame does not wait for the loading thread.
    PreloadManager::SetFrameLocked(false);
    std::atomic<bool> release{false};
    TestOperation* unlocked = Make("unlocked");
    unlocked->body = [&] { WaitFor(release); };
    m_Preload->AddToQueue(unlocked);
    m_Preload->UpdatePerFrame();
    EXPECT_FALSE(unlocked->IsDone());
    release = true;
    EXPECT_TRUE(RunFramesUntil([&] { return unlocked->IsDone(); }));
}
