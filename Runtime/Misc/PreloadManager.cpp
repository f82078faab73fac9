#include "Runtime/Misc/PreloadManager.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Runtime/Threads/WakeEvent.h"

#include <mutex>

namespace
{
// Polling intervals, in seconds: the longest waits between looks. The loading thread polls an empty
// queue; the main thread waits between steps while it waits for the loading thread. Each wait ends
// early when the loading state changes (GetLoadingWake).
const double kIdlePollSeconds = 0.1;
const double kStopPollSeconds = 0.01;
const double kFinishPollSeconds = 0.02;
const double kLockPollSeconds = 0.004;

const size_t kLoadingThreadStackSize = 512 * 1024;
const int kLoadingThreadProcessor = 1;

std::atomic<PreloadManager*> gPreloadManager{nullptr};
std::atomic<bool> gFrameLocked{false};
std::mutex gPreloadManagerCreation;

// Installed by the scripting host (SetLoadingThreadScriptingHooks); read and written on the main
// thread only.
struct LoadingThreadScriptingHooks
{
    void* (*currentDomain)() = nullptr;
    void (*attach)(void* domain) = nullptr;
    void (*detach)() = nullptr;
};
LoadingThreadScriptingHooks gScriptingHooks;

// Textures the loading thread read queue their uploads for the main thread.
void ProcessPendingTextureUploads()
{
    Texture2D::IntegratePendingUploads();
}

ProceduralLoadHooks gProceduralLoadHooks;

// The procedural-material system's update while its current generation is unfinished. stopping is
// its "do not feed animated materials the time" flag.
void UpdateProceduralMaterials(bool stopping)
{
    if (gProceduralLoadHooks.update != nullptr)
        gProceduralLoadHooks.update(stopping);
}
} // namespace

void SetProceduralLoadHooks(const ProceduralLoadHooks& hooks) { gProceduralLoadHooks = hooks; }
const ProceduralLoadHooks& GetProceduralLoadHooks() { return gProceduralLoadHooks; }

PreloadManager::PreloadManager()
{
    m_Thread.SetName("IlvarPreload");
}

PreloadManager::~PreloadManager()
{
    Stop();
}

void PreloadManager::AddToQueue(PreloadManagerOperation* operation)
{
    if (operation == nullptr)
        return;
    Mutex::AutoLock lock(m_QueueMutex);
    operation->Retain();
    m_Queue.push_back(operation);
    GetLoadingWake().Notify();
}

PreloadManagerOperation* PreloadManager::FindTopPriorityOperation()
{
    size_t best = 0;
    for (size_t i = 1; i < m_Queue.size(); ++i)
    {
        // Strictly greater: among equal priorities the first queued wins.
        if (m_Queue[i]->GetPriority() > m_Queue[best]->GetPriority())
            best = i;
    }
    PreloadManagerOperation* operation = m_Queue[best];
    m_Queue.erase(m_Queue.begin() + std::ptrdiff_t(best));
    return operation;
}

int32_t PreloadManager::Run(void* data)
{
    PreloadManager& manager = *static_cast<PreloadManager*>(data);
    void (*const detach)() = manager.m_DetachFromScripting;
    if (manager.m_AttachToScripting != nullptr)
        manager.m_AttachToScripting(manager.m_ScriptingDomain);
    manager.m_ScriptingDomain = nullptr;
    WakeEvent& wake = GetLoadingWake();

    while (!manager.m_Thread.IsQuitSignaled())
    {
        const uint64_t ticket = wake.Ticket();
        manager.m_QueueMutex.Lock();
        // Frame-locked: queued work waits for the main thread's grant.
        const bool locked = gFrameLocked.load(std::memory_order_acquire);
        if (manager.m_Queue.empty() || (locked && manager.m_Grants.load(std::memory_order_acquire) == 0))
        {
            manager.m_QueueMutex.Unlock();
            wake.WaitSince(ticket, kIdlePollSeconds);
            continue;
        }
        if (locked)
            manager.m_Grants.fetch_sub(1, std::memory_order_acq_rel);
        PreloadManagerOperation* operation = manager.FindTopPriorityOperation();
        manager.m_CurrentOperation = operation;
        manager.m_QueueMutex.Unlock();

        // Held for the whole operation, the wait for its integration included: LockPreloading and
        // IsLoadingOrQueued see a running operation through it.
        manager.m_IntegrationMutex.Lock();
        operation->Perform();
        if (operation->HasIntegrateMainThread())
        {
            manager.m_IntegratingOperation.store(operation, std::memory_order_seq_cst);
            wake.Notify();
            manager.m_IntegrationSemaphore.WaitForSignal();
        }
        {
            Mutex::AutoLock lock(manager.m_QueueMutex);
            manager.m_FinishedOperations.push_back(operation);
            manager.m_CurrentOperation = nullptr;
        }
        manager.m_IntegrationMutex.Unlock();
        wake.Notify();
    }

    if (detach != nullptr)
        detach();
    manager.m_ThreadDone.store(true, std::memory_order_release);
    wake.Notify();
    return 0;
}

float PreloadManager::GetIntegrationBudgetSeconds(int priority)
{
    float milliseconds;
    switch (priority)
    {
    case kLowPriority: milliseconds = 2.0f; break;
    case kBelowNormalPriority: milliseconds = 4.0f; break;
    case kNormalPriority: milliseconds = 10.0f; break;
    case kHighPriority: milliseconds = 50.0f; break;
    default: milliseconds = 4.0f; break;
    }
    return milliseconds / 1000.0f;
}

void PreloadManager::UpdatePreloading(bool stopping)
{
    // Never restarted from Stop: a thread that has just seen the quit request would otherwise be
    // replaced by a new one that no longer has it, and Stop would wait for that one forever.
    if (!stopping && !m_Thread.IsRunning())
    {
        bool hasWork;
        {
            Mutex::AutoLock lock(m_QueueMutex);
            hasWork = !m_Queue.empty();
        }
        if (hasWork)
        {
            m_ScriptingDomain = gScriptingHooks.currentDomain != nullptr ? gScriptingHooks.currentDomain() : nullptr;
            m_AttachToScripting = gScriptingHooks.attach;
            m_DetachFromScripting = gScriptingHooks.detach;
            m_Thread.SetPriority(kBelowNormalPriority);
            m_ThreadDone.store(false, std::memory_order_relaxed);
            m_Thread.Run(&PreloadManager::Run, this, kLoadingThreadStackSize, kLoadingThreadProcessor);
        }
    }

    ProcessPendingTextureUploads();
    UpdateProceduralMaterials(stopping);

    if (PersistentManager* persistentManager = GetPersistentManagerPtr())
        persistentManager->IntegrateThreadedObjects(GetIntegrationBudgetSeconds(GetThreadPriority()));

    PreloadManagerOperation* integrating = m_IntegratingOperation.load(std::memory_order_seq_cst);
    if (integrating != nullptr && integrating->HasIntegrateMainThread())
    {
        m_IntegratingOperation.store(nullptr, std::memory_order_seq_cst);
        m_IntegratingOnMainThread = true;
        integrating->IntegrateMainThread();
        m_IntegratingOnMainThread = false;
        // The semaphore's signal publishes the integration to the waiting loading thread.
        m_IntegrationSemaphore.Signal();
    }

    ReleaseFinishedOperations();
}

void PreloadManager::ReleaseFinishedOperations()
{
    std::vector<PreloadManagerOperation*> finished;
    {
        Mutex::AutoLock lock(m_QueueMutex);
        finished.swap(m_FinishedOperations);
    }
    // Outside the lock: callbacks may queue new work.
    for (PreloadManagerOperation* operation : finished)
    {
        operation->InvokeCoroutineCallback();
        operation->Release();
    }
}

void PreloadManager::UpdatePerFrame()
{
    bool mustComplete = false;
    {
        Mutex::AutoLock lock(m_QueueMutex);
        for (PreloadManagerOperation* operation : m_Queue)
            mustComplete = mustComplete || operation->MustCompleteNextFrame();
        if (m_CurrentOperation != nullptr)
            mustComplete = mustComplete || m_CurrentOperation->MustCompleteNextFrame();
    }
    if (IsFrameLocked())
    {
        FinishAllOperations();
        // The per-frame main-thread work a frame with nothing queued still does.
        UpdatePreloading(false);
    }
    else if (mustComplete)
        FinishAllOperations();
    else
        UpdatePreloading(false);
}

void PreloadManager::FinishAllOperations()
{
    if (IsFrameLocked())
    {
        FinishAllOperationsInOrder();
        return;
    }
    if (!IsLoadingOrQueued())
        return;
    WakeEvent& wake = GetLoadingWake();
    do
    {
        const uint64_t ticket = wake.Ticket();
        UpdatePreloading(false);
        PersistentManager* persistentManager = GetPersistentManagerPtr();
        if (persistentManager == nullptr || !persistentManager->CanIntegrateThreadedObjects())
            wake.WaitSince(ticket, kFinishPollSeconds);
    } while (IsLoadingOrQueued());
}

bool PreloadManager::HasFinishedOperations()
{
    Mutex::AutoLock lock(m_QueueMutex);
    return !m_FinishedOperations.empty();
}

void PreloadManager::FinishAllOperationsInOrder()
{
    WakeEvent& wake = GetLoadingWake();
    for (;;)
    {
        // Completions first: a callback may queue the next operation.
        ReleaseFinishedOperations();
        if (!IsLoadingOrQueued())
        {
            if (HasFinishedOperations())
                continue;
            return;
        }
        const uint64_t ticket = wake.Ticket();
        bool grant = false;
        {
            Mutex::AutoLock lock(m_QueueMutex);
            grant = m_CurrentOperation == nullptr && m_FinishedOperations.empty() && !m_Queue.empty() &&
                    m_Grants.load(std::memory_order_acquire) == 0;
        }
        if (grant)
        {
            m_Grants.store(1, std::memory_order_release);
            wake.Notify();
        }
        UpdatePreloading(false);
        PersistentManager* persistentManager = GetPersistentManagerPtr();
        if (persistentManager == nullptr || !persistentManager->CanIntegrateThreadedObjects())
            wake.WaitSince(ticket, kFinishPollSeconds);
    }
}

void PreloadManager::SetFrameLocked(bool locked)
{
    gFrameLocked.store(locked, std::memory_order_release);
    // A loading thread held back by the lock looks at the queue again.
    GetLoadingWake().Notify();
}

bool PreloadManager::IsFrameLocked()
{
    return gFrameLocked.load(std::memory_order_acquire);
}

bool PreloadManager::IsLoadingOrQueued()
{
    if (!m_IntegrationMutex.TryLock())
        return true;
    m_IntegrationMutex.Unlock();
    Mutex::AutoLock lock(m_QueueMutex);
    return m_CurrentOperation != nullptr || !m_Queue.empty();
}

void PreloadManager::LockPreloading()
{
    // Inside an operation's main-thread integration the loading thread waits for it: nothing can run
    // there meanwhile, and the lock it holds is never given up before the integration returns.
    if (m_IntegratingOnMainThread)
    {
        ++m_LocksDuringIntegration;
        return;
    }
    // The running operation may itself wait for the main thread: keep serving it.
    WakeEvent& wake = GetLoadingWake();
    for (;;)
    {
        const uint64_t ticket = wake.Ticket();
        if (m_IntegrationMutex.TryLock())
            break;
        UpdatePreloading(false);
        wake.WaitSince(ticket, kLockPollSeconds);
    }
}

void PreloadManager::UnlockPreloading()
{
    if (m_LocksDuringIntegration > 0)
    {
        --m_LocksDuringIntegration;
        return;
    }
    m_IntegrationMutex.Unlock();
}

void PreloadManager::Stop()
{
    m_Thread.SignalQuit();
    WakeEvent& wake = GetLoadingWake();
    wake.Notify();
    // The running operation may need the main thread to finish.
    while (m_Thread.IsRunning())
    {
        const uint64_t ticket = wake.Ticket();
        UpdatePreloading(true);
        if (m_ThreadDone.load(std::memory_order_acquire))
            break;
        wake.WaitSince(ticket, kStopPollSeconds);
    }
    m_Thread.WaitForExit(false);
    // A grant the stopped thread did not take is not left for the next one.
    m_Grants.store(0, std::memory_order_release);

    ReleaseFinishedOperations();

    std::vector<PreloadManagerOperation*> dropped;
    {
        Mutex::AutoLock lock(m_QueueMutex);
        dropped.swap(m_Queue);
        m_FinishedOperations.clear();
    }
    // Outside the lock: clean-ups and destructors may queue new work, which stays queued.
    for (PreloadManagerOperation* operation : dropped)
    {
        operation->DiscardCoroutineCallback();
        operation->Release();
    }
    m_ScriptingDomain = nullptr;
}

void SetLoadingThreadScriptingHooks(void* (*currentDomain)(), void (*attach)(void* domain), void (*detach)())
{
    gScriptingHooks.currentDomain = currentDomain;
    gScriptingHooks.attach = attach;
    gScriptingHooks.detach = detach;
}

PreloadManager& GetPreloadManager()
{
    PreloadManager* manager = gPreloadManager.load(std::memory_order_acquire);
    if (manager != nullptr)
        return *manager;
    std::lock_guard<std::mutex> lock(gPreloadManagerCreation);
    manager = gPreloadManager.load(std::memory_order_relaxed);
    if (manager == nullptr)
    {
        manager = new PreloadManager();
        gPreloadManager.store(manager, std::memory_order_release);
    }
    return *manager;
}

void StopPreloadManager()
{
    if (PreloadManager* manager = gPreloadManager.load(std::memory_order_acquire))
        manager->Stop();
}

void CleanupPreloadManager()
{
    PreloadManager* manager = gPreloadManager.load(std::memory_order_acquire);
    if (manager == nullptr)
        return;
    // Stopped before it is unpublished: the operation still running may queue more work through it.
    manager->Stop();
    gPreloadManager.store(nullptr, std::memory_order_release);
    delete manager;
}
