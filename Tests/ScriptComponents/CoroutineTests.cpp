// Coroutines of C# scripts through the frame loop: where each kind of yield resumes (a download
// from a loopback server among them), waiting on other coroutines, and stopping.

#include "Tests/ScriptComponents/ScriptComponentTestSupport.h"

#include "Platform/URLLoading/URLConnection.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Misc/AsyncOperation.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptingObjectLink.h"
#include "Runtime/Mono/Coroutine.h"
#include "Runtime/Mono/MainThreadReleases.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Tests/URLLoading/TestHTTPServer.h"

#include <chrono>
#include <thread>

using namespace scripttest;
using ::testing::ElementsAre;

namespace
{
// Runs C# test scripts frame by frame and compares what their coroutines wrote with an exact
// expected order. A test calls a script method that starts coroutines, advances frames, then reads
// the trace. Trace() entries start with a mark for the pass the step ran in, left blank when the
// step ran directly inside a call from the test, while TraceTexts() gives the text alone. The
// trace accumulates, so tests clear it between phases. Most tests share the script made by
// Routines(), and those that need another script make their own object.
const bool kInstalled = InstallEnvironment();

// An operation completed by hand. Setting done notifies nobody, so a test that wants the waiting
// coroutine resumed must also call InvokeCoroutineCallback.
class TestOperation : public AsyncOperation
{
public:
    bool IsDone() const override { return done; }
    float GetProgress() const override { return done ? 1.0f : 0.0f; }

    bool done = false;
};

// The managed AsyncOperation a script receives for the operation, holding a reference of its own
// (its finalizer releases it).
ScriptingObjectPtr ManagedOperation(AsyncOperation* operation)
{
    // This reference belongs to the managed object. The caller keeps its own and still has to call
    // Release at the end of the test.
    operation->Retain();
    ScriptingObjectPtr managed = CreateManagedObject(GetMonoManager().GetCommonClass(kCommonAsyncOperation));
    // Copies the pointer, not the operation, to the place right behind the object header. This
    // holds only while the native pointer is the first field of the managed class.
    memcpy(reinterpret_cast<char*>(managed) + kManagedObjectHeaderSize, &operation, sizeof(operation));
    return managed;
}

class Coroutines : public World
{
protected:
    // A running "Routines" script whose Start-free frame has passed.
    MonoBehaviour& Routines()
    {
        // The script is created on the first call and reused after that, so a test that calls this
        // in a loop gets the same behaviour with its earlier trace and must clear the trace
        // itself.
        if (m_Behaviour == nullptr)
        {
            m_GameObject = MakeGameObject("Routines");
            m_Behaviour = AddScript(*m_GameObject, "Routines");
            EXPECT_NE(m_Behaviour, nullptr);
            // The frame's own Update and LateUpdate entries are cleared next, so a test's expected
            // list starts with what the test itself causes.
            RunFrame();
            ClearTrace();
        }
        return *m_Behaviour;
    }

    GameObject* m_GameObject = nullptr;
    MonoBehaviour* m_Behaviour = nullptr;
};
} // namespace

TEST_F(Coroutines, YieldNullResumesInTheNextFrameAfterUpdateNeverInLateUpdate)
{
    MonoBehaviour& routines = Routines();
    ASSERT_TRUE(Call(routines, "ArmYieldNullInUpdate"));
    RunFrame();
    RunFrame();
    // The coroutine starts inside the first Update, so "before null" carries the update mark. The
    // pass after Update of that same frame does not resume it; the second frame's does, ahead of
    // LateUpdate.
    EXPECT_THAT(Trace(), ElementsAre("update Update", "update before null", "late LateUpdate", "update Update", "2u after null", "late LateUpdate"));
}

TEST_F(Coroutines, WaitForSecondsOfZeroOrLessIsTheNextFrame)
{
    for (const char* start : {"StartWaitZero", "StartWaitNegative"})
    {
        MonoBehaviour& routines = Routines();
        // In the second round the behaviour still has the entries of the first, which would break
        // the exact match below.
        ClearTrace();
        ASSERT_TRUE(Call(routines, start));
        RunFrame();
        // The first step ran inside the call, before any frame, hence its blank mark. One frame is
        // enough to end the wait.
        EXPECT_THAT(Trace(), ElementsAre(" before wait", "update Update", "2u after wait", "late LateUpdate")) << start;
    }
}

TEST_F(Coroutines, APositiveWaitDoesNotEndWhileTheTimeScaleIsZero)
{
    MonoBehaviour& routines = Routines();
    ASSERT_TRUE(Call(routines, "StartWaitOne"));
    Time().SetTimeScale(0.0f);
    // 100 frames of 0.05 make 5 seconds of unscaled time, of which none counts at scale 0. The 30
    // frames at scale 1 below add 1.5 seconds, and those do end the wait.
    RunFrames(100, 0.05);
    EXPECT_THAT(TraceTexts(), ::testing::Not(::testing::Contains("after wait")));
    Time().SetTimeScale(1.0f);
    RunFrames(30, 0.05);
    EXPECT_THAT(TraceTexts(), ::testing::Contains("after wait"));
}

TEST_F(Coroutines, FixedUpdateAndEndOfFrameWaitsResumeAtTheirPasses)
{
    MonoBehaviour& routines = Routines();
    ASSERT_TRUE(Call(routines, "StartWaitFixed"));
    ASSERT_TRUE(Call(routines, "StartWaitEndOfFrame"));
    // Drops whatever the first steps wrote inside the two starts, leaving only the resumptions.
    ClearTrace();
    RunFrame();
    RunFrame();
    // The fixed wait resumes ahead of Update and the end of frame wait after LateUpdate. The
    // coroutine that waits for the end of frame twice gets one resumption per frame, not both in
    // the same pass.
    EXPECT_THAT(Trace(), ElementsAre("1 after fixed", "update Update", "late LateUpdate", "32 end of frame", "update Update", "late LateUpdate",
                                     "32 end of frame again"));
}

TEST_F(Coroutines, ACoroutineThatNeverYieldsEndsInsideItsStart)
{
    MonoBehaviour& routines = Routines();
    ASSERT_TRUE(Call(routines, "StartNeverYields"));
    // No frame runs in this test, so both texts were written during the call itself.
    EXPECT_THAT(TraceTexts(), ElementsAre("ran through", "returned null"));
    EXPECT_TRUE(routines.GetCoroutines().IsEmpty());
}

TEST_F(Coroutines, WaitingOnAFinishedCoroutineContinuesAtOnce)
{
    MonoBehaviour& routines = Routines();
    ASSERT_TRUE(Call(routines, "StartShort"));
    // Lets the short coroutine finish, so that the next call waits on one that has already ended.
    RunFrame();
    ClearTrace();
    ASSERT_TRUE(Call(routines, "StartWaitDone"));
    // Both marks are blank and no frame follows the call: the waiter went on within its own first
    // step instead of losing a frame.
    EXPECT_THAT(Trace(), ElementsAre(" before done", " after done"));
}

TEST_F(Coroutines, ASecondWaiterGetsTheMessageAndEnds)
{
    MonoBehaviour& routines = Routines();
    LogRecorder log;
    ASSERT_TRUE(Call(routines, "StartTwoWaiters"));
    // Checked before any frame runs, because the second waiter is turned away as soon as it
    // yields.
    EXPECT_EQ(log.Count("Another coroutine is already waiting for this coroutine!\nCurrently only one coroutine can wait for another coroutine!"), 1);
    RunFrames(3);
    // The first waiter resumes within the step in which the awaited coroutine returned.
    EXPECT_THAT(Trace(), ElementsAre("update Update", "2u awaited done", "2u first resumed", "late LateUpdate", "update Update", "late LateUpdate",
                                     "update Update", "late LateUpdate"));
}

TEST_F(Coroutines, StoppingTheAwaitedCoroutineEndsItsWaiter)
{
    MonoBehaviour& routines = Routines();
    ASSERT_TRUE(Call(routines, "StopTheAwaited"));
    RunFrames(3);
    EXPECT_THAT(TraceTexts(), ::testing::Not(::testing::Contains("waiter resumed")));
    EXPECT_THAT(TraceTexts(), ::testing::Not(::testing::Contains("awaited done")));
    // An empty list shows that the waiter was removed too, and is not merely suspended with
    // nothing left to wake it.
    EXPECT_TRUE(routines.GetCoroutines().IsEmpty());
}

TEST_F(Coroutines, StopByNameLeavesEnumeratorStartedCoroutinesAlone)
{
    MonoBehaviour& routines = Routines();
    ASSERT_TRUE(Call(routines, "StartLoopers"));
    RunFrame();
    ASSERT_TRUE(Call(routines, "StopLoopersByName"));
    ClearTrace();
    RunFrames(2);
    // Over two frames the coroutine started by enumerator writes once per frame, and the one
    // started by name writes nothing.
    EXPECT_THAT(TraceTexts(), ElementsAre("Update", "by enumerator", "LateUpdate", "Update", "by enumerator", "LateUpdate"));
}

TEST_F(Coroutines, StopAllCoroutinesInsideAStepEndsEveryCoroutine)
{
    MonoBehaviour& routines = Routines();
    ASSERT_TRUE(Call(routines, "StartStopsAll"));
    RunFrames(3);
    // Both coroutine texts come before the first Update. The three frames then add only the
    // script's own calls, so neither the looping coroutine nor the one that stopped it resumes.
    EXPECT_THAT(TraceTexts(), ElementsAre("looping", "stopping", "Update", "LateUpdate", "Update", "LateUpdate", "Update", "LateUpdate"));
    EXPECT_TRUE(routines.GetCoroutines().IsEmpty());
}

TEST_F(Coroutines, DisablingKeepsCoroutinesRunningDeactivatingStopsThem)
{
    MonoBehaviour& routines = Routines();
    ASSERT_TRUE(Call(routines, "StartLoopers"));
    routines.SetEnabled(false);
    ClearTrace();
    RunFrame();
    // Update and LateUpdate are gone while the script is disabled, yet both loopers still step.
    EXPECT_THAT(TraceTexts(), ElementsAre("by name", "by enumerator"));
    m_GameObject->Deactivate();
    m_GameObject->Activate();
    // With the script enabled again its Update and LateUpdate must appear, so the missing looper
    // texts below mean stopped coroutines and not an idle script. Activating the object does not
    // bring them back.
    routines.SetEnabled(true);
    ClearTrace();
    RunFrame();
    EXPECT_THAT(TraceTexts(), ElementsAre("Update", "LateUpdate"));
}

TEST_F(Coroutines, StartsThatCannotRunAreRefused)
{
    MonoBehaviour& routines = Routines();
    LogRecorder log;
    ASSERT_TRUE(Call(routines, "StartMissing"));
    EXPECT_EQ(log.Count("Coroutine 'NoSuchRoutine' couldn't be started!"), 1);
    m_GameObject->Deactivate();
    // The call itself succeeds even though the start inside it is refused; the refusal shows only
    // in the log and in the absence of a step.
    ASSERT_TRUE(Call(routines, "StartYieldNull"));
    EXPECT_EQ(log.Count("Coroutine couldn't be started because the the game object 'Routines' is inactive!"), 1);
    EXPECT_THAT(TraceTexts(), ElementsAre("missing null"));
}

TEST_F(Coroutines, AStartCoroutineStepsFromThePendingStart)
{
    GameObject* gameObject = MakeGameObject("Starter");
    ASSERT_NE(AddScript(*gameObject, "CoroutineStart"), nullptr);
    RunFrames(2);
    // The first step carries the mark of the pass that runs pending starts, the second that of the
    // pass after Update, where a coroutine started by a call resumes as well.
    EXPECT_THAT(Trace(), ElementsAre("4 Start step 1", "2u Start step 2"));
}

TEST_F(Coroutines, FinalizerReleasesWaitForTheMainThread)
{
    MonoBehaviour& routines = Routines();
    ScriptingObjectPtr looping = routines.StartCoroutineByNameManaged("Looper", reinterpret_cast<ScriptingObjectPtr>(CreateManagedString("held")));
    ScriptingObjectPtr finished = routines.StartCoroutineByNameManaged("Short", nullptr);
    ASSERT_NE(looping, nullptr);
    ASSERT_NE(finished, nullptr);
    RunFrame();
    // The coroutine is finished, but its unreleased managed handle still keeps the native record
    // readable. Do not use this pointer once the queued releases have run.
    Coroutine* record = GetCoroutineFromManaged(finished);
    ASSERT_NE(record, nullptr);
    EXPECT_TRUE(record->finished);

    // As the collector's finalizer thread would.
    std::thread finalizer([&] {
        QueueManagedCoroutineRelease(looping);
        QueueManagedCoroutineRelease(finished);
    });
    // Joining first makes sure both releases are queued before they are counted.
    finalizer.join();
    EXPECT_EQ(GetQueuedMainThreadReleaseCount(), 2);
    EXPECT_FALSE(routines.GetCoroutines().IsEmpty());

    RunQueuedMainThreadReleases();
    EXPECT_EQ(GetQueuedMainThreadReleaseCount(), 0);
    // The running one lives on until its last holder lets go.
    ClearTrace();
    RunFrame();
    EXPECT_THAT(TraceTexts(), ::testing::Contains("held"));
    // The handle's share is already released, so stopping takes the looper out of the behaviour's
    // list for good.
    routines.StopAllCoroutines();
    EXPECT_TRUE(routines.GetCoroutines().IsEmpty());
}

TEST_F(Coroutines, AYieldedOperationResumesWhenItCompletes)
{
    GameObject* gameObject = MakeGameObject("Loader");
    MonoBehaviour* behaviour = AddScript(*gameObject, "WaitsOnOperations");
    ASSERT_NE(behaviour, nullptr);
    TestOperation* pending = new TestOperation();
    ScriptingObjectPtr managed = ManagedOperation(pending);
    behaviour->StartCoroutineByNameManaged("WaitOn", managed);
    // The first step runs inside the start and yields the operation there, so the callback is
    // attached by the time the start returns.
    EXPECT_TRUE(pending->HasCoroutineCallback());
    RunFrames(2);
    EXPECT_TRUE(Trace().empty());

    // A second yielder of the same pending operation resumes next frame instead.
    LogRecorder log;
    behaviour->StartCoroutineByNameManaged("WaitOn", managed);
    EXPECT_EQ(log.Count("This asynchronous operation is already being yielded from another coroutine."), 1);
    RunFrame();
    // Only the second coroutine resumes here. The first stays attached to the operation, which is
    // still pending.
    EXPECT_THAT(Trace(), ElementsAre("2u resumed"));
    ClearTrace();

    pending->done = true;
    pending->InvokeCoroutineCallback();
    // The callback steps the coroutine in place, without a frame, which is why the mark is blank.
    EXPECT_THAT(Trace(), ElementsAre(" resumed"));
    EXPECT_TRUE(behaviour->GetCoroutines().IsEmpty());
    pending->Release();
}

TEST_F(Coroutines, ADoneOperationResumesNextFrameAndStoppingDetachesAPendingOne)
{
    GameObject* gameObject = MakeGameObject("Loader");
    MonoBehaviour* behaviour = AddScript(*gameObject, "WaitsOnOperations");
    ASSERT_NE(behaviour, nullptr);
    TestOperation* done = new TestOperation();
    done->done = true;
    behaviour->StartCoroutineByNameManaged("WaitOn", ManagedOperation(done));
    // A completed operation will not call back, so nothing is attached and the coroutine is
    // resumed by the next frame instead.
    EXPECT_FALSE(done->HasCoroutineCallback());
    RunFrame();
    EXPECT_THAT(Trace(), ElementsAre("2u resumed"));

    TestOperation* pending = new TestOperation();
    behaviour->StartCoroutineByNameManaged("WaitOn", ManagedOperation(pending));
    EXPECT_TRUE(pending->HasCoroutineCallback());
    behaviour->StopAllCoroutines();
    // A callback left attached would let the operation call into a stopped coroutine when it
    // completes.
    EXPECT_FALSE(pending->HasCoroutineCallback());
    EXPECT_TRUE(behaviour->GetCoroutines().IsEmpty());
    done->Release();
    pending->Release();
}

TEST_F(Coroutines, DroppedCoroutineHandlesAreReleasedOnTheMainThreadAfterTheirFinalizers)
{
    MonoBehaviour& routines = Routines();
    ASSERT_TRUE(Call(routines, "StartManyAndDrop"));
    // Lets the started coroutines finish, so that only their dropped handles are left to release.
    RunFrame();
    EXPECT_TRUE(routines.GetCoroutines().IsEmpty());
    // Empties the queue of releases from earlier finalizers, so the count after the collection
    // starts from zero. Handles finalized before this point are not counted, so the check there
    // asks only for more than none.
    RunQueuedMainThreadReleases();
    CollectAndFinalize();
    // The finalizers ran on the collector's thread: their releases wait for the main thread.
    EXPECT_GT(GetQueuedMainThreadReleaseCount(), 0);
    RunQueuedMainThreadReleases();
    EXPECT_EQ(GetQueuedMainThreadReleaseCount(), 0);
}

TEST_F(Coroutines, AYieldedDownloadResumesAfterUpdateOfTheFrameItIsFoundDone)
{
    TestHTTPServer server(nlohmann::json{{"/data", {{"body_size", 3000}, {"chunk", 1000}, {"delay", 0.1}}}});
    ASSERT_TRUE(server.IsRunning());
    GameObject* gameObject = MakeGameObject("Fetcher");
    MonoBehaviour* behaviour = AddScript(*gameObject, "WaitsOnDownloads");
    ASSERT_NE(behaviour, nullptr);
    behaviour->StartCoroutineByNameManaged("Fetch", reinterpret_cast<ScriptingObjectPtr>(CreateManagedStringFromStdString(server.URL("/data"))));
    EXPECT_FALSE(behaviour->GetCoroutines().IsEmpty());

    // Bounds the loop: if the download does not finish within 20 seconds, the trace is still empty
    // and the expectation fails instead of the test hanging.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (Trace().empty() && std::chrono::steady_clock::now() < deadline)
    {
        // Pumping before the frame lets a download that completes here resume its coroutine in the
        // same frame's pass after Update.
        PumpURLConnections();
        RunFrame();
    }
    EXPECT_THAT(Trace(), ElementsAre("2u resumed True 3000"));
    EXPECT_TRUE(behaviour->GetCoroutines().IsEmpty());

    // Stopped while it waits: the finished download resumes nothing.
    ClearTrace();
    LogRecorder log;
    behaviour->StartCoroutineByNameManaged("Fetch", reinterpret_cast<ScriptingObjectPtr>(CreateManagedStringFromStdString(server.URL("/data"))));
    behaviour->StopAllCoroutines();
    // The download is allowed to run to its end after the stop, and the three frames then give a
    // wrong resumption the chance to show.
    EXPECT_TRUE(PumpURLConnectionsUntilIdle(20.0));
    RunFrames(3);
    EXPECT_TRUE(Trace().empty());
    EXPECT_EQ(log.Count("Coroutine continue failure"), 0);
}

// Each start runs the first step inside it, so the chain nests in the native stack: past what the
// stack holds the start is refused with one error (it ended the process), and the chain finishes.
TEST_F(Coroutines, CoroutinesNestedDeeperThanTheStackHoldsAreRefusedAndTheChainFinishes)
{
    MonoBehaviour& routines = Routines();
    LogRecorder log;
    ASSERT_TRUE(Call(routines, "StartNestedFarTooDeep"));
    EXPECT_EQ(log.Count("Coroutine couldn't be started: coroutines started in the first steps of the coroutines that start them are nested too deep."), 1);
    // The refused start does not undo the outer ones: those coroutines are still waiting when the
    // call returns, and the frames below finish them.
    EXPECT_FALSE(routines.GetCoroutines().IsEmpty());
    RunFrames(2);
    EXPECT_THAT(TraceTexts(), ::testing::Contains("nested done"));
    EXPECT_TRUE(routines.GetCoroutines().IsEmpty());
}

// The end of the first of a long chain of waiting coroutines resumes each in turn (a recursion
// overflowed the stack and ended the process).
TEST_F(Coroutines, ALongChainOfWaitingCoroutinesEndsInTheFrameItsFirstEnds)
{
    MonoBehaviour& routines = Routines();
    ASSERT_TRUE(Call(routines, "StartLongChain"));
    // A single frame has to end the whole chain; one link per frame would leave coroutines in the
    // list.
    RunFrame();
    EXPECT_THAT(TraceTexts(), ::testing::Contains("chain done"));
    EXPECT_TRUE(routines.GetCoroutines().IsEmpty());
}

// A NaN wait would never end: it is refused with one warning and the coroutine goes on in the next
// frame, as after a wait of 0. Huge and infinite waits wait; minus a huge time is the next frame.
TEST_F(Coroutines, WaitsAtTheirExtremes)
{
    const struct
    {
        const char* start;
        // Also the expected state of the list: a coroutine that resumed has ended and left it, one
        // that still waits is in it.
        bool resumes;
        int warnings;
    } cases[] = {
        {"StartWaitNaN", true, 1},
        {"StartWaitMinusHuge", true, 0},
        {"StartWaitInfinite", false, 0},
        {"StartWaitHuge", false, 0},
    };
    for (const auto& c : cases)
    {
        MonoBehaviour& routines = Routines();
        ClearTrace();
        LogRecorder log;
        ASSERT_TRUE(Call(routines, c.start));
        // Three frames of 1000 seconds each, so the waits expected to last must outlive 3000
        // seconds.
        RunFrames(3, 1000.0);
        if (c.resumes)
            EXPECT_THAT(Trace(), ::testing::Contains("2u after wait")) << c.start;
        else
            EXPECT_THAT(TraceTexts(), ::testing::Not(::testing::Contains("after wait"))) << c.start;
        EXPECT_EQ(log.Count("WaitForSeconds: NaN is not a finite value and is ignored."), c.warnings) << c.start;
        EXPECT_EQ(routines.GetCoroutines().IsEmpty(), c.resumes) << c.start;
        // The cases share one behaviour. An infinite wait left over from its round would keep the
        // list filled and let the next case, the huge wait, pass its check even if that wait had
        // ended.
        routines.StopAllCoroutines();
    }
}
