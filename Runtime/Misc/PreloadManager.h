#pragma once
// The one queue of background work and the loading thread "IlvarPreload" that runs it, one operation
// at a time, highest priority first (ties: first queued). Each operation's Perform runs on the loading
// thread; its IntegrateMainThread, when it has one, on the main thread while the loading thread waits.
// Every frame the main thread integrates thread-read objects within a budget chosen by the background
// loading priority and completes finished operations (coroutine callback, queue reference dropped).
//
// Threads: AddToQueue from any thread; everything else on the main thread.
// Locks: the loading thread takes the queue mutex alone to pick an operation, then the integration
// mutex for the whole operation, and the queue mutex again inside it. The main thread holds the queue
// mutex only briefly and never while it waits for the loading thread.

#include "Runtime/Misc/AsyncOperation.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Threads/Semaphore.h"
#include "Runtime/Threads/Thread.h"

#include <atomic>
#include <vector>

class PreloadManagerOperation : public AsyncOperation
{
public:
    bool IsDone() const override { return m_Done.load(std::memory_order_acquire); }
    float GetProgress() const override { return m_Progress.load(std::memory_order_acquire); }
    int GetPriority() const override { return m_Priority.load(std::memory_order_relaxed); }
    // Any value; the scripting API keeps scripts to 0 and above.
    void SetPriority(int priority) override { m_Priority.store(priority, std::memory_order_relaxed); }

    // Loading thread.
    virtual void Perform() = 0;
    // Main thread, after Perform, when HasIntegrateMainThread; marks the operation done.
    virtual void IntegrateMainThread() = 0;
    // Any thread.
    virtual bool HasIntegrateMainThread() = 0;
    // True forces the frame to finish the whole queue. Asked on the main thread under the queue mutex,
    // also while the loading thread runs the operation.
    virtual bool MustCompleteNextFrame() { return false; }

    // A reader that sees the done flag sees this progress (or a later one).
    void SetProgress(float progress) { m_Progress.store(progress, std::memory_order_release); }
    void SetDone() { m_Done.store(true, std::memory_order_release); }

private:
    std::atomic<int> m_Priority{0};
    std::atomic<bool> m_Done{false};
    std::atomic<float> m_Progress{0.0f};
};

class PreloadManager
{
public:
    PreloadManager();
    // Stops the loading thread first.
    ~PreloadManager();
    PreloadManager(const PreloadManager&) = delete;
    PreloadManager& operator=(const PreloadManager&) = delete;

    // Any thread. The queue takes a reference.
    void AddToQueue(PreloadManagerOperation* operation);
    // One step of main-thread work: starts the loading thread when work waits (not while stopping),
    // runs the texture and procedural-material steps, integrates thread-read objects within the
    // budget, runs the integration the loading thread waits for, completes finished operations.
    void UpdatePreloading(bool stopping = false);
    // The frame loop's entry, once per frame.
    void UpdatePerFrame();
    // Blocks until nothing is queued or running, operations queued meanwhile included.
    void FinishAllOperations();
    bool IsLoadingOrQueued();
    // While held, no operation runs on the loading thread; waiting for it keeps integrating. Also
    // from an operation's IntegrateMainThread, whose operation holds the loading thread already.
    void LockPreloading();
    void UnlockPreloading();

    // The background loading priority: the loading thread's priority kind (0 low, 1 below normal,
    // 2 normal, 4 high). Starting the thread sets kind 1.
    int GetThreadPriority() const { return m_Thread.GetPriority(); }
    void SetThreadPriority(int priority) { m_Thread.SetPriority(priority); }
    // The main thread's time for integrating thread-read objects per step, in seconds: kind 0 gives
    // 2 ms, 1 gives 4 ms, 2 gives 10 ms, 4 gives 50 ms, any other value 4 ms.
    static float GetIntegrationBudgetSeconds(int priority);
    bool IsThreadRunning() const { return m_Thread.IsRunning(); }

    // Frame-locked loading: while on, the loading thread runs operations only while the main thread
    // finishes the queue, and every frame's step finishes it whole (as an operation that must complete
    // next frame makes it do). An operation queued in one frame is neither started nor done before the
    // next frame's step, and done after it, however the loading thread is scheduled and however long
    // integrating takes: what scripts see of a load follows the frame count alone. Headless play on
    // the frame-stepped real-time clock turns it on. A process-wide setting that outlives the manager.
    // Main thread.
    static void SetFrameLocked(bool locked);
    static bool IsFrameLocked();

    // Lets the operation running on the loading thread finish (its integration runs here), joins the
    // thread, completes finished operations and drops the queued ones without running them.
    void Stop();

private:
    static int32_t Run(void* manager);
    // The caller holds the queue mutex and the queue is not empty; removes the operation it returns.
    PreloadManagerOperation* FindTopPriorityOperation();
    void ReleaseFinishedOperations();
    bool HasFinishedOperations();
    // FinishAllOperations under frame-locked loading: one operation at a time, each completed
    // (callbacks run) before the next starts.
    void FinishAllOperationsInOrder();

    Thread m_Thread;
    Semaphore m_IntegrationSemaphore;
    Mutex m_QueueMutex;
    Mutex m_IntegrationMutex;
    std::vector<PreloadManagerOperation*> m_Queue;
    std::vector<PreloadManagerOperation*> m_FinishedOperations;
    PreloadManagerOperation* m_CurrentOperation = nullptr;
    // Published by the loading thread while it waits on the integration semaphore.
    std::atomic<PreloadManagerOperation*> m_IntegratingOperation{nullptr};
    // Set by the loading thread once it has left its loop and detached: it needs the main thread
    // no more, and Stop may join it.
    std::atomic<bool> m_ThreadDone{false};
    // Frame-locked loading: operations the loading thread may still take (0 or 1). The main thread
    // grants one only while nothing runs and every finished operation was completed, so operations
    // and their completions alternate in queue order.
    std::atomic<int> m_Grants{0};
    // Main thread: an operation's IntegrateMainThread runs, and the preloading locks taken inside it.
    bool m_IntegratingOnMainThread = false;
    int m_LocksDuringIntegration = 0;
    // The scripting side of the thread, taken from the installed hooks when the thread starts, so a
    // thread detaches through the same hooks it attached with.
    void* m_ScriptingDomain = nullptr;
    void (*m_AttachToScripting)(void* domain) = nullptr;
    void (*m_DetachFromScripting)() = nullptr;
};

// The scripting runtime's side of the loading thread, installed by the scripting host when its
// runtime starts and removed (all null) when it stops; without them the thread never touches
// scripting. currentDomain runs on the main thread as the loading thread starts; attach gets that
// domain on the loading thread before its first operation; detach runs on the loading thread after
// its last. Main thread; a loading thread already running keeps the hooks it started with.
struct LoadProgress;
// The procedural materials' part in loading: the per-frame step (stopping: the preload manager
// is ending, queued work is dropped), and a level preload's start (raises the load generation)
// and end (waits, on the loading thread, until the level's materials are generated). Null
// entries do nothing. Installed once at start-up.
struct ProceduralLoadHooks
{
    void (*update)(bool stopping) = nullptr;
    void (*beginLevel)() = nullptr;
    void (*waitForLevel)(LoadProgress* progress) = nullptr;
};
void SetProceduralLoadHooks(const ProceduralLoadHooks& hooks);
const ProceduralLoadHooks& GetProceduralLoadHooks();

void SetLoadingThreadScriptingHooks(void* (*currentDomain)(), void (*attach)(void* domain), void (*detach)());

// Creates the manager on first use.
PreloadManager& GetPreloadManager();
// Stop, when a manager exists (player shut-down, assembly reload).
void StopPreloadManager();
// Stops and deletes the manager; the next GetPreloadManager creates a new one.
void CleanupPreloadManager();
