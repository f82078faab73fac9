/*
 * Generates procedural textures on one worker thread and hands the pictures back to the main loop.
 * A material without linked data waits in the pending list until the worker links it; a rebuild
 * then becomes a job that goes from the queue to the current job to the results, where Update
 * uploads and destroys it. Input changes without a rebuild wait as deferred jobs. Each of these
 * lists has a mutex and an atomic count stored under it, so that others can test for work without
 * locking. Jobs hold bare material pointers, so a material must be unregistered before it dies.
 */
#include "Runtime/Substance/SubstanceSystem.h"

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Substance/ProceduralMaterial.h"
#include "Runtime/Substance/ProceduralTexture.h"
#include "Runtime/Substance/SubstanceArchive.h"
#include "Runtime/Utilities/LogAssert.h"

#include <algorithm>
#include <cstring>

namespace
{
// The kit's callbacks are static and reach the system through this pointer, so they test it for
// null.
SubstanceSystem* gSubstanceSystem = nullptr;

// At most this many jobs per wake-up, finished jobs per frame, materials per linking pass.
constexpr int kJobsPerWake = 40;
// Limits the uploads one Update makes; the remaining results wait for the next call.
constexpr int kResultsPerFrame = 40;
constexpr size_t kMaterialsPerLink = 20;

template<class T>
void RemoveValue(std::vector<T>& v, const T& value)
{
    v.erase(std::remove(v.begin(), v.end(), value), v.end());
}

// The caller must hold the mutex of the list and keep it while using the job found, since another
// thread may take the job out and destroy it.
SubstanceJob* FindJob(std::list<SubstanceJob*>& jobs, const ProceduralMaterial* material)
{
    for (SubstanceJob* job : jobs)
        if (job->material == material)
            return job;
    return nullptr;
}
} // namespace

// Levels 0 to 2 give 128, 256 and 512 MiB, level 3 gives 0, and a level outside the table gives 1,
// which SetMemoryBudget replaces with 128 MiB for an active material.
uint32_t GetSubstanceBudgetBytes(int level)
{
    switch (level)
    {
    case 0: return 134217728u;
    case 1: return 268435456u;
    case 2: return 536870912u;
    case 3: return 0u;
    default: return 1u;
    }
}

prockit::Context* GetSubstanceKitContext() { return gSubstanceSystem != nullptr ? gSubstanceSystem->GetContext() : nullptr; }

SubstanceSystem* GetSubstanceSystem() { return gSubstanceSystem; }

void CreateSubstanceSystem()
{
    if (gSubstanceSystem == nullptr)
        gSubstanceSystem = new SubstanceSystem();
}

void DestroySubstanceSystem()
{
    // The pointer is cleared only after the destructor has joined the worker, so a computation
    // still running can reach the system in its callbacks.
    delete gSubstanceSystem;
    gSubstanceSystem = nullptr;
}

void UpdateSubstanceSystemForFrame()
{
    if (gSubstanceSystem != nullptr)
        gSubstanceSystem->Update(0);
}

// Remembers the usage found and puts it back at the end of the scope, so nested scopes unwind to
// the outer value.
ProcessorUsageScope::ProcessorUsageScope(int usage)
{
    SubstanceSystem* system = GetSubstanceSystem();
    m_Previous = system != nullptr ? system->GetProcessorUsage() : 1;
    if (system != nullptr)
        system->SetProcessorUsage(usage);
}

ProcessorUsageScope::~ProcessorUsageScope()
{
    if (SubstanceSystem* system = GetSubstanceSystem())
        system->SetProcessorUsage(m_Previous);
}

SubstanceSystem::SubstanceSystem()
{
    // The semaphore is made by its constructor (its failure logs "open").
    prockit::substanceContextInit(&m_Context, this, prockit::kContextVersion, 0);
    // The callbacks are set before the thread starts, so the first computation already allocates
    // through OnMalloc and reports its outputs.
    if (m_Context != nullptr)
    {
        prockit::substanceContextSetCallback(m_Context, prockit::kSlotMalloc, reinterpret_cast<void*>(&SubstanceSystem::OnMalloc));
        prockit::substanceContextSetCallback(m_Context, prockit::kSlotFree, reinterpret_cast<void*>(&SubstanceSystem::OnFree));
        prockit::substanceContextSetCallback(m_Context, prockit::kSlotInputImageLock, reinterpret_cast<void*>(&SubstanceSystem::OnInputImageLock));
        prockit::substanceContextSetCallback(m_Context, prockit::kSlotInputImageUnlock, reinterpret_cast<void*>(&SubstanceSystem::OnInputImageUnlock));
        prockit::substanceContextSetCallback(m_Context, prockit::kSlotOutOfMemory, reinterpret_cast<void*>(&SubstanceSystem::OnOutOfMemory));
        prockit::substanceContextSetCallback(m_Context, prockit::kSlotOutputCompleted, reinterpret_cast<void*>(&SubstanceSystem::OnOutputCompleted));
    }
    m_Thread.SetName("IlvarSubstanceThread");
    m_Thread.Run(&SubstanceSystem::ThreadMain, this, 0, -1);
    // Comes after Run because it also sets the priority of the thread.
    SetProcessorUsage(1);
}

// The worker is joined before anything is freed, so the lists can be emptied without their locks
// and the context is released when nobody computes with it.
SubstanceSystem::~SubstanceSystem()
{
    if (m_Thread.IsRunning())
    {
        // The quit flag goes up before the semaphore is signalled. In the other order the worker
        // could wake, see no request and go back to sleep, and the join would never end.
        m_Thread.SignalQuit();
        m_Semaphore.Signal();
        m_Thread.WaitForExit(true);
    }
    for (SubstanceJob* job : m_DeferredJobs)
        DestroyJob(job);
    for (SubstanceJob* job : m_Queue)
        DestroyJob(job);
    for (SubstanceJob* job : m_Results)
        DestroyJob(job);
    m_DeferredJobs.clear();
    m_Queue.clear();
    m_Results.clear();
    m_OutputTable.clear();
    if (m_Context != nullptr)
        prockit::substanceContextRelease(m_Context);
}

// Joins the worker but leaves the lists alone, so queued jobs stay where they are and can be
// counted. The destructor then finds no running thread and skips its own join.
void SubstanceSystem::StopWorkerForTests()
{
    if (!m_Thread.IsRunning())
        return;
    m_Thread.SignalQuit();
    m_Semaphore.Signal();
    m_Thread.WaitForExit(true);
}

// The job owns the pixels in its outputs, whether they came from the kit or from the disk cache.
// The caller must see to it that no list keeps the pointer.
void SubstanceSystem::DestroyJob(SubstanceJob* job)
{
    for (auto& entry : job->outputs)
        ILVAR_FREE(kMemSubstance, entry.second.pixels);
    delete job;
}

// Usage 2 and 3 run the worker at normal priority, others at low. The share of processors follows
// later, when SetMemoryBudget next reads the value.
void SubstanceSystem::SetProcessorUsage(int usage)
{
    m_ProcessorUsage.store(usage, std::memory_order_relaxed);
    m_Thread.SetPriority(usage == 2 || usage == 3 ? kNormalPriority : kLowPriority);
}

int32_t SubstanceSystem::ThreadMain(void* data)
{
    SubstanceSystem& system = *static_cast<SubstanceSystem*>(data);
    while (!system.m_Thread.IsQuitSignaled())
    {
        system.m_Semaphore.WaitForSignal();
        // Every signal posted while the worker was busy collapses into this one wake-up.
        while (system.m_Semaphore.TryWait())
        {
        }
        if (system.m_Thread.IsQuitSignaled())
            break;
        // ProcessNextJob returns early when nothing is queued, so spare rounds cost little. Work
        // beyond the 40 waits for the next signal, which Update posts while the system is not
        // idle. Quitting is tested before the batch and not inside it, so a join may have to wait
        // for several jobs.
        for (int i = 0; i < kJobsPerWake; ++i)
            system.ProcessNextJob();
    }
    return 0;
}

void SubstanceSystem::SignalWorker()
{
    m_WakeCount.fetch_add(1, std::memory_order_relaxed);
    m_Semaphore.Signal();
}

ProceduralMaterial* SubstanceSystem::GetCurrentMaterial() const
{
    SubstanceJob* job = m_CurrentJob.load(std::memory_order_acquire);
    return job != nullptr ? job->material : nullptr;
}

void SubstanceSystem::ProcessNextJob()
{
    // Linking comes first because it can queue a rebuild, which this same call may then take.
    LinkPendingMaterials();
    SubstanceJob* job = nullptr;
    {
        Mutex::AutoLock queueLock(m_QueueLock);
        if (m_Queue.empty())
            return;
        // Taken while the queue's lock is still held, so the job leaves the queue and becomes the
        // current one in a single step. IsProcessing looks at the queue first and then at the
        // current job, and would otherwise miss it in between.
        Mutex::AutoLock currentLock(m_CurrentJobLock);
        job = m_Queue.front();
        m_Queue.pop_front();
        m_QueueCount.store(m_Queue.size(), std::memory_order_release);
        m_CurrentJob.store(job, std::memory_order_release);
    }
    ProceduralMaterial* material = job->material;
    // The input lock is held from the stored changes through the push (StartComputation gives it
    // back before the kit computes), so a change made meanwhile keeps its modified flag.
    Mutex& inputLock = ProceduralMaterial::GetInputLock();
    inputLock.Lock();
    for (const auto& change : job->inputs)
        material->SetInputValue(change.first, change.second);
    // OnOutputCompleted finds textures by UID in this table. An entry left from the previous job
    // could send a picture to a texture of another material.
    m_OutputTable.clear();
    const bool handBack = material->StartComputation(job->outputs, &inputLock);
    // A material marked by QueueRebuildAndTrim or by linking goes back to its idle memory budget
    // once its computation is over. There is room for one mark, so a newer one replaces it.
    if (handBack && m_ResetMaterial.load(std::memory_order_acquire) == material)
    {
        SetMemoryBudget(material, false, false);
        m_ResetMaterial.store(nullptr, std::memory_order_release);
    }
    // There is nothing to upload. The job stops being current under the lock before it is
    // destroyed, so a thread that holds this lock does not meet a deleted job.
    if (!handBack)
    {
        Mutex::AutoLock currentLock(m_CurrentJobLock);
        m_CurrentJob.store(nullptr, std::memory_order_release);
        DestroyJob(job);
        return;
    }
    // The job stops being the current one before the main thread can take it from the results
    // (and destroy it): both change under the results' lock, so a look at the current job and
    // then at the results finds it in one of them, and the results count it (IsIdle reads the
    // counts without the locks) before it stops being current.
    Mutex::AutoLock resultLock(m_ResultLock);
    m_ResultCount.store(m_Results.size() + 1, std::memory_order_release);
    {
        Mutex::AutoLock currentLock(m_CurrentJobLock);
        m_CurrentJob.store(nullptr, std::memory_order_release);
    }
    m_Results.push_back(job);
}

void SubstanceSystem::LinkPendingMaterials()
{
    if (m_PendingCount.load(std::memory_order_acquire) == 0)
        return;
    // Held for the whole pass. UnregisterMaterial takes the same lock, so a material cannot be
    // removed while it is being linked.
    Mutex::AutoLock linkingLock(m_LinkingLock);
    std::vector<ProceduralMaterial*> batch;
    {
        Mutex::AutoLock pendingLock(m_PendingLock);
        // Linking works on a copy, so other threads can add materials to the pending list
        // meanwhile.
        batch = m_Pending;
    }
    // With 45 materials pending, three passes take 20, 20 and 5; each call of ProcessNextJob
    // starts one pass.
    if (batch.size() > kMaterialsPerLink)
        batch.resize(kMaterialsPerLink);
    if (batch.empty())
        return;
    PackSubstances(batch);
    for (ProceduralMaterial* material : batch)
    {
        if (!material->IsBroken())
        {
            // A linked material is built at once unless the world is running, its loading
            // behaviour is 0 and nobody has asked for it; such a material stays linked and waits
            // for a request.
            if ((material->GetFlags() & kProceduralGenerationRequested) != 0 || !IsWorldRunning() || material->GetLoadingBehavior() != 0)
            {
                QueueRebuild(material);
                m_ResetMaterial.store(material, std::memory_order_release);
            }
        }
        // Removed only after its rebuild was queued, so a waiting thread finds the material in the
        // pending list or in the queue. Broken materials leave the list too and are not linked
        // again.
        Mutex::AutoLock pendingLock(m_PendingLock);
        RemoveValue(m_Pending, material);
        m_PendingCount.store(m_Pending.size(), std::memory_order_release);
    }
}

// Makes sure that one job for the material is in the queue. A broken material is ignored, one
// without linked data goes to linking first, and one already queued is left as it is, because that
// job will compute the changes as well.
void SubstanceSystem::QueueRebuild(ProceduralMaterial* material)
{
    if (material->IsBroken())
        return;
    if (material->GetSubstanceData() == nullptr)
    {
        // Records the request, because LinkPendingMaterials does not build a material of behaviour
        // 0 in a running world without this flag.
        if (IsWorldRunning() && material->GetLoadingBehavior() == 0)
            material->AddFlags(kProceduralGenerationRequested);
        QueueLinking(material);
        return;
    }
    if (m_QueueCount.load(std::memory_order_acquire) != 0)
    {
        Mutex::AutoLock queueLock(m_QueueLock);
        if (FindJob(m_Queue, material) != nullptr)
            return;
    }
    if (m_DeferredCount.load(std::memory_order_acquire) != 0)
    {
        Mutex::AutoLock deferredLock(m_DeferredLock);
        // The deferred job itself moves to the queue, so the input changes it has collected are
        // computed by this rebuild. It enters the queue before it leaves the deferred list. The
        // queue's lock is taken inside the deferred lock here and in Update; code that nests them
        // the other way round could deadlock.
        if (SubstanceJob* job = FindJob(m_DeferredJobs, material))
        {
            {
                Mutex::AutoLock queueLock(m_QueueLock);
                m_Queue.push_back(job);
                m_QueueCount.store(m_Queue.size(), std::memory_order_release);
            }
            m_DeferredJobs.remove(job);
            m_DeferredCount.store(m_DeferredJobs.size(), std::memory_order_release);
            return;
        }
    }
    SubstanceJob* job = new SubstanceJob;
    job->material = material;
    Mutex::AutoLock queueLock(m_QueueLock);
    // Checked again under the lock: another thread may have queued the material meanwhile.
    if (FindJob(m_Queue, material) != nullptr)
    {
        delete job;
        return;
    }
    m_Queue.push_back(job);
    m_QueueCount.store(m_Queue.size(), std::memory_order_release);
}

void SubstanceSystem::QueueRebuildAndTrim(ProceduralMaterial* material)
{
    // Marked before the job is queued; otherwise the worker could finish the job before it sees
    // the mark.
    m_ResetMaterial.store(material, std::memory_order_release);
    QueueRebuild(material);
}

// Does nothing for a material that is broken or already linked. Several calls leave a single entry
// in the pending list.
void SubstanceSystem::QueueLinking(ProceduralMaterial* material)
{
    if (material->IsBroken() || material->GetSubstanceData() != nullptr)
        return;
    SubstanceJob* deferred = nullptr;
    {
        Mutex::AutoLock deferredLock(m_DeferredLock);
        deferred = FindJob(m_DeferredJobs, material);
        if (deferred != nullptr)
        {
            m_DeferredJobs.remove(deferred);
            m_DeferredCount.store(m_DeferredJobs.size(), std::memory_order_release);
        }
    }
    if (deferred != nullptr)
    {
        // The changes are stored before the material is listed as pending below, so a linking pass
        // started by this call finds them in place.
        for (const auto& change : deferred->inputs)
            material->SetInputValue(change.first, change.second);
        DestroyJob(deferred);
    }
    Mutex::AutoLock pendingLock(m_PendingLock);
    if (std::find(m_Pending.begin(), m_Pending.end(), material) == m_Pending.end())
        m_Pending.push_back(material);
    m_PendingCount.store(m_Pending.size(), std::memory_order_release);
}

// Stores a change without asking for a rebuild. It goes straight into a material that is not
// linked yet or is still listed as pending, and otherwise into the job that already waits for the
// material. A later value for the same name replaces the earlier one: 0.2 and then 0.7 leave only
// 0.7 in the job.
void SubstanceSystem::QueueInput(ProceduralMaterial* material, const std::string& name, const SubstanceValueData& value)
{
    if (material->IsBroken())
        return;
    if (material->GetSubstanceData() == nullptr)
    {
        material->SetInputValue(name, value);
        return;
    }
    {
        Mutex::AutoLock queueLock(m_QueueLock);
        if (SubstanceJob* job = FindJob(m_Queue, material))
        {
            job->inputs[name] = value;
            return;
        }
    }
    {
        Mutex::AutoLock deferredLock(m_DeferredLock);
        if (SubstanceJob* job = FindJob(m_DeferredJobs, material))
        {
            job->inputs[name] = value;
            return;
        }
    }
    {
        Mutex::AutoLock pendingLock(m_PendingLock);
        if (std::find(m_Pending.begin(), m_Pending.end(), material) != m_Pending.end())
        {
            material->SetInputValue(name, value);
            return;
        }
    }
    // Reached also while the worker computes the material, since the current job is not searched.
    // The change then waits in the deferred list until that job is over.
    SubstanceJob* job = new SubstanceJob;
    job->material = material;
    job->inputs[name] = value;
    Mutex::AutoLock deferredLock(m_DeferredLock);
    m_DeferredJobs.push_back(job);
    m_DeferredCount.store(m_DeferredJobs.size(), std::memory_order_release);
}

// The main loop's step: wakes the worker, hands over deferred changes, advances animation and
// uploads results. With freeAll set to 1 it skips the animation and drops the queued jobs at the
// end.
void SubstanceSystem::Update(int freeAll)
{
    if (!IsIdle())
        SignalWorker();

    // Changes without a rebuild request are kept: they reach the material now, except while the
    // worker computes it (kept until its job ends) and for fixed inputs (they relink; the worker
    // takes them with the next job).
    std::list<SubstanceJob*> deferred;
    {
        Mutex::AutoLock deferredLock(m_DeferredLock);
        ProceduralMaterial* current = GetCurrentMaterial();
        for (auto it = m_DeferredJobs.begin(); it != m_DeferredJobs.end();)
        {
            SubstanceJob* job = *it;
            if (job->material == current)
            {
                ++it;
                continue;
            }
            it = m_DeferredJobs.erase(it);
            const bool relinks = (job->material->GetFlags() & kProceduralFixedOutputSizeAndSeed) != 0 &&
                                 (job->inputs.count("$outputsize") != 0 || job->inputs.count("$randomseed") != 0);
            if (!relinks)
            {
                // Only collected here and applied after the deferred lock is released, so that
                // this lock and the input lock are not held together.
                deferred.push_back(job);
                continue;
            }
            // A fixed input relinks: the worker stores it with a job of its own.
            Mutex::AutoLock queueLock(m_QueueLock);
            if (SubstanceJob* queued = FindJob(m_Queue, job->material))
            {
                // insert does not overwrite: if the queued job already has a "$randomseed" of 7
                // and this one has 3, 7 stays.
                for (const auto& change : job->inputs)
                    queued->inputs.insert(change);
                DestroyJob(job);
            }
            else
                m_Queue.push_back(job);
            m_QueueCount.store(m_Queue.size(), std::memory_order_release);
        }
        m_DeferredCount.store(m_DeferredJobs.size(), std::memory_order_release);
    }
    for (SubstanceJob* job : deferred)
    {
        Mutex::AutoLock inputLock(ProceduralMaterial::GetInputLock());
        for (const auto& change : job->inputs)
            job->material->SetInputValue(change.first, change.second);
        DestroyJob(job);
    }

    // Animated materials stand still while a wait loop or a stop drives Update. The list is copied
    // so that the registry lock is free while the materials update.
    if (!m_Waiting.load(std::memory_order_acquire) && freeAll == 0)
    {
        const TimeManager* time = GetTimeManagerPtr();
        const float now = time != nullptr ? float(time->GetCurTime()) : 0.0f;
        std::vector<ProceduralMaterial*> animated;
        {
            Mutex::AutoLock registryLock(m_RegistryLock);
            animated = m_AnimatedMaterials;
        }
        for (ProceduralMaterial* material : animated)
            material->UpdateAnimation(now);
    }

    for (int i = 0; i < kResultsPerFrame; ++i)
    {
        SubstanceJob* job = nullptr;
        {
            // Held only to take one job out, so the worker can deliver further results during the
            // upload.
            Mutex::AutoLock resultLock(m_ResultLock);
            if (m_Results.empty())
                break;
            job = m_Results.front();
            m_Results.pop_front();
            m_ResultCount.store(m_Results.size(), std::memory_order_release);
        }
        // The textures take their data here, on the thread that calls Update; destroying the job
        // then frees the pixels it still holds.
        for (auto& entry : job->outputs)
            entry.first->UploadGeneratedData(entry.second);
        DestroyJob(job);
    }

    // Comes last, so finished pictures are still uploaded. Pending materials, deferred changes and
    // the current job are not touched.
    if (freeAll == 1)
        ClearQueue();
}

// Reads five values one after another without locks, so the answer is good enough to decide on a
// wake-up but does not prove that a given material is finished; IsProcessing takes the locks for
// that.
bool SubstanceSystem::IsIdle() const
{
    return m_PendingCount.load(std::memory_order_acquire) == 0 && m_DeferredCount.load(std::memory_order_acquire) == 0 &&
           m_QueueCount.load(std::memory_order_acquire) == 0 && m_ResultCount.load(std::memory_order_acquire) == 0 &&
           m_CurrentJob.load(std::memory_order_acquire) == nullptr;
}

// Only materials of the current load generation count, so leftovers of an earlier load do not hold
// up a level. The lists are checked in the order in which work moves through them, so a job that
// moves on between two checks is met again at the next one.
bool SubstanceSystem::IsGenerationDone()
{
    const int generation = GetLoadGeneration();
    {
        Mutex::AutoLock lock(m_PendingLock);
        for (ProceduralMaterial* m : m_Pending)
            if (m->GetGeneration() == generation)
                return false;
    }
    auto anyOf = [generation](std::list<SubstanceJob*>& jobs) {
        for (SubstanceJob* job : jobs)
            if (job->material->GetGeneration() == generation)
                return true;
        return false;
    };
    {
        Mutex::AutoLock lock(m_DeferredLock);
        if (anyOf(m_DeferredJobs))
            return false;
    }
    {
        Mutex::AutoLock lock(m_QueueLock);
        if (anyOf(m_Queue))
            return false;
    }
    {
        Mutex::AutoLock lock(m_CurrentJobLock);
        SubstanceJob* job = m_CurrentJob.load(std::memory_order_acquire);
        if (job != nullptr && job->material->GetGeneration() == generation)
            return false;
    }
    Mutex::AutoLock lock(m_ResultLock);
    return !anyOf(m_Results);
}

// Deferred changes do not count, since nobody has asked for a rebuild. The order of the checks
// follows the way of a job and must stay: with the results looked at first, a job that finished
// right after that look would be found nowhere.
bool SubstanceSystem::IsProcessing(const ProceduralMaterial* material)
{
    {
        Mutex::AutoLock lock(m_PendingLock);
        if (std::find(m_Pending.begin(), m_Pending.end(), material) != m_Pending.end())
            return true;
    }
    {
        Mutex::AutoLock lock(m_QueueLock);
        if (FindJob(m_Queue, material) != nullptr)
            return true;
    }
    {
        Mutex::AutoLock lock(m_CurrentJobLock);
        if (GetCurrentMaterial() == material)
            return true;
    }
    Mutex::AutoLock lock(m_ResultLock);
    return FindJob(m_Results, material) != nullptr;
}

void SubstanceSystem::WaitForGeneration(LoadProgress* progress)
{
    m_Waiting.store(true, std::memory_order_release);
    size_t n = m_PendingCount.load(std::memory_order_acquire);
    if (progress != nullptr)
        progress->total += float(n);
    while (!IsGenerationDone())
    {
        // Update uploads textures, so it runs on the main thread only. Another thread that waits
        // here just sleeps and depends on the main thread to call Update and empty the lists.
        if (Thread::CurrentThreadIsMainThread())
            Update(0);
        if (progress != nullptr)
        {
            const size_t now = m_PendingCount.load(std::memory_order_acquire);
            // Progress is the drop in pending materials: from 5 to 3 it advances by 2. Both counts
            // become floats first, so a rise from 3 to 4 gives -1 instead of a huge unsigned
            // number.
            progress->Advance(float(n) - float(now));
            n = now;
        }
        Thread::Sleep(0.001);
    }
    m_Waiting.store(false, std::memory_order_release);
}

void SubstanceSystem::WaitForMaterial(const ProceduralMaterial* material)
{
    m_Waiting.store(true, std::memory_order_release);
    while (IsProcessing(material))
    {
        if (Thread::CurrentThreadIsMainThread())
            Update(0);
        Thread::Sleep(0.001);
    }
    m_Waiting.store(false, std::memory_order_release);
}

// Passes a processor selection and a memory limit to the material's kit handle. Active means the
// working level, which grows when memory runs out; otherwise the level in cacheSize applies.
// Materials linked together share one SubstanceData, so a raised level holds for all of them.
void SubstanceSystem::SetMemoryBudget(ProceduralMaterial* material, bool active, bool raise)
{
    SubstanceData* data = material->GetSubstanceData();
    if (data == nullptr || data->handle == nullptr)
        return;
    uint8_t record[prockit::kResourceRecordSize] = {};
    const int processors = GetAvailableProcessorCount();
    // At least 1, so that a single processor or an unknown count still selects one entry.
    const int half = std::max(1, processors > 0 ? processors / 2 : 0);
    const int usage = GetProcessorUsage();
    // With usage 2 on 8 processors, half is 4: entries 0 to 3 get 9 and entries 4 to 31 get 1.
    // Usage 1 gives 9 to the first entry only, and other values give 9 to all 32.
    for (int i = 0; i < 32; ++i)
        record[4 + i] = ((usage == 2 && i >= half) || (usage == 1 && i > 0)) ? 1 : 9;
    // Raised before the budget is looked up, so a step from level 0 to 1 sends 256 MiB and not 128
    // again.
    if (raise)
        ++data->workingLevel;
    uint32_t budget;
    if (active)
    {
        budget = GetSubstanceBudgetBytes(data->workingLevel);
        if (budget == 1)
            budget = 134217728u;
    }
    else
        budget = GetSubstanceBudgetBytes(data->cacheSize);
    std::memcpy(record + 68, &budget, 4);
    if (prockit::substanceHandleSwitchHard(data->handle, 0, record, nullptr, 0) != 0)
        ErrorStringObject("Failed to set substance memory budget", material->GetInstanceID());
    // Not started for a raise, because that call comes from the out-of-memory callback, in the
    // middle of a computation.
    if (!raise && prockit::substanceHandleStart(data->handle, 0) != 0)
        ErrorStringObject("Failed to update substance memory budget", material->GetInstanceID());
}

// Puts the previous material's handle back to its idle budget before the current one gets its
// working budget. When both share a handle the first step is left out, as the second call sets the
// same handle anyway.
void SubstanceSystem::ApplyJobMemoryBudget()
{
    ProceduralMaterial* current = GetCurrentMaterial();
    if (current == nullptr)
        return;
    Mutex::AutoLock lock(m_BudgetLock);
    if (m_BudgetMaterial != nullptr && m_BudgetMaterial->GetKitHandle() != current->GetKitHandle())
        SetMemoryBudget(m_BudgetMaterial, false, false);
    m_BudgetMaterial = current;
    SetMemoryBudget(current, true, false);
}

// Replaces the whole map and makes the job the owner of the pixels. It must come before the kit
// adds outputs of its own, because entries already there are not freed.
void SubstanceSystem::SetCurrentJobOutputs(const std::map<ProceduralTexture*, GeneratedTextureData>& outputs)
{
    if (SubstanceJob* job = m_CurrentJob.load(std::memory_order_acquire))
        job->outputs = outputs;
}

// Serves the kit and the disk cache. Alignment is at least 16 bytes, and a failure is logged and
// returned as null, so the caller must test the result.
void* SubstanceSystem::OnMalloc(size_t size, size_t alignment)
{
    void* p = MallocAlignedWithLabel(size, std::max<size_t>(alignment, 16), kMemSubstance, kAllocateOptionReturnNullIfOutOfMemory, "", __LINE__);
    if (p == nullptr)
        ErrorString("Could not allocate memory in OnMalloc (SubstanceSystem)");
    return p;
}

void SubstanceSystem::OnFree(void* pointer) { ILVAR_FREE(kMemSubstance, pointer); }

void SubstanceSystem::OnInputImageLock(prockit::Handle*, void*, uint32_t inputIndex, void*, prockit::ImageRequest* image)
{
    if (gSubstanceSystem == nullptr)
        return;
    // The kit passes only an input index; the material it belongs to is the one the worker
    // computes at the moment.
    if (ProceduralMaterial* material = gSubstanceSystem->GetCurrentMaterial())
        material->ApplyTextureInput(inputIndex, image);
}

void SubstanceSystem::OnInputImageUnlock(prockit::Handle*, void*, uint32_t, void*, prockit::ImageRequest*) {}

void SubstanceSystem::OnOutOfMemory(prockit::Handle*, int)
{
    if (gSubstanceSystem == nullptr)
        return;
    ProceduralMaterial* material = gSubstanceSystem->GetCurrentMaterial();
    // Each call goes up one level, so a start at 0 gives 256 MiB, then 512 MiB, then the budget of
    // level 3. From there nothing more is raised.
    if (material != nullptr && material->GetSubstanceData() != nullptr && material->GetSubstanceData()->workingLevel != 3)
        gSubstanceSystem->SetMemoryBudget(material, true, true);
}

// Called by the kit for each finished output. The index leads to the output's UID, the UID to a
// texture in the output table, and the picture is stored for that texture in the current job. An
// output whose UID is not in the table is ignored.
void SubstanceSystem::OnOutputCompleted(prockit::Handle* handle, uint32_t outputIndex)
{
    SubstanceSystem* system = gSubstanceSystem;
    if (system == nullptr)
        return;
    prockit::OutputDesc desc{};
    if (prockit::substanceHandleGetOutputDesc(handle, outputIndex, &desc) != 0)
        return;
    auto it = system->m_OutputTable.find(desc.uid);
    if (it == system->m_OutputTable.end())
        return;
    SubstanceJob* job = system->m_CurrentJob.load(std::memory_order_acquire);
    if (job == nullptr)
        return;
    GeneratedTextureData& entry = job->outputs[it->second];
    // The entry may already hold a picture, for example one from the disk cache; it is freed
    // first, since the new pointer would overwrite the only reference to it.
    if (entry.pixels != nullptr)
    {
        ILVAR_FREE(kMemSubstance, entry.pixels);
        entry = GeneratedTextureData{};
    }
    if (prockit::substanceHandleGetOutputs(handle, prockit::kOutputsByUID, desc.uid, 1, &entry) != 0)
    {
        // Emptied again after a failure, so no half-filled data stays; WriteOutputCache does not
        // store an entry without pixels.
        entry = GeneratedTextureData{};
        ErrorStringObject("Failed to retrieve substance texture data", job->material->GetInstanceID());
    }
}

void SubstanceSystem::RegisterMaterial(ProceduralMaterial* material)
{
    Mutex::AutoLock lock(m_RegistryLock);
    // A second registration changes nothing. The animated flag is read only at the first one.
    if (std::find(m_Materials.begin(), m_Materials.end(), material) != m_Materials.end())
        return;
    m_Materials.push_back(material);
    if ((material->GetFlags() & kProceduralAnimated) != 0)
        m_AnimatedMaterials.push_back(material);
}

// Removes every trace of the material and returns when the worker no longer uses it. The caller
// must not hold the input lock: the worker needs it to get through its job, and the wait below
// would not end.
void SubstanceSystem::UnregisterMaterial(ProceduralMaterial* material)
{
    {
        Mutex::AutoLock registryLock(m_RegistryLock);
        RemoveValue(m_AnimatedMaterials, material);
    }
    {
        Mutex::AutoLock registryLock(m_RegistryLock);
        // Waits for a linking pass that is under way. Such a pass may still queue a rebuild, which
        // is why the queue is cleaned after this block and not before it.
        Mutex::AutoLock linkingLock(m_LinkingLock);
        Mutex::AutoLock pendingLock(m_PendingLock);
        RemoveValue(m_Pending, material);
        m_PendingCount.store(m_Pending.size(), std::memory_order_release);
    }
    {
        Mutex::AutoLock queueLock(m_QueueLock);
        for (auto it = m_Queue.begin(); it != m_Queue.end();)
        {
            if ((*it)->material == material)
            {
                DestroyJob(*it);
                it = m_Queue.erase(it);
            }
            else
                ++it;
        }
        m_QueueCount.store(m_Queue.size(), std::memory_order_release);
    }
    {
        Mutex::AutoLock deferredLock(m_DeferredLock);
        for (auto it = m_DeferredJobs.begin(); it != m_DeferredJobs.end();)
        {
            if ((*it)->material == material)
            {
                DestroyJob(*it);
                it = m_DeferredJobs.erase(it);
            }
            else
                ++it;
        }
        m_DeferredCount.store(m_DeferredJobs.size(), std::memory_order_release);
    }
    for (;;)
    {
        {
            Mutex::AutoLock currentLock(m_CurrentJobLock);
            ProceduralMaterial* current = GetCurrentMaterial();
            // A different material with the same SubstanceData also blocks, because its
            // computation runs on the data and kit handle they share.
            const bool shares = current != nullptr &&
                                (current == material || (material->GetSubstanceData() != nullptr && current->GetSubstanceData() == material->GetSubstanceData()));
            if (!shares)
                break;
        }
        // The lock is released between looks, since the worker needs it to finish the job.
        Thread::Sleep(0.001);
    }
    {
        // Cleaned after the wait, because the job that was running has by now been added to the
        // results.
        Mutex::AutoLock resultLock(m_ResultLock);
        for (auto it = m_Results.begin(); it != m_Results.end();)
        {
            if ((*it)->material == material)
            {
                DestroyJob(*it);
                it = m_Results.erase(it);
            }
            else
                ++it;
        }
        m_ResultCount.store(m_Results.size(), std::memory_order_release);
    }
    {
        Mutex::AutoLock registryLock(m_RegistryLock);
        RemoveValue(m_Materials, material);
    }
    Mutex::AutoLock budgetLock(m_BudgetLock);
    // ApplyJobMemoryBudget would otherwise follow a dead pointer at the next job. The reset mark
    // below is only compared, but a new material at the same address could be taken for the old
    // one.
    if (m_BudgetMaterial == material)
        m_BudgetMaterial = nullptr;
    if (m_ResetMaterial.load(std::memory_order_acquire) == material)
        m_ResetMaterial.store(nullptr, std::memory_order_release);
}

void SubstanceSystem::UnregisterTexture(ProceduralTexture* texture)
{
    // The whole material is taken out, because the outputs of its jobs are keyed by bare texture
    // pointers.
    if (ProceduralMaterial* material = texture->GetMaterial())
        UnregisterMaterial(material);
}

void SubstanceSystem::UnregisterPackage(SubstanceArchive* archive)
{
    std::vector<ProceduralMaterial*> materials;
    {
        Mutex::AutoLock registryLock(m_RegistryLock);
        // Collected first and unregistered afterwards: UnregisterMaterial takes the registry lock
        // itself and changes this very list.
        for (ProceduralMaterial* m : m_Materials)
            if (m->GetPackage() == archive)
                materials.push_back(m);
    }
    for (ProceduralMaterial* m : materials)
        UnregisterMaterial(m);
    // Also waits for a current material of this package that was not in the registry, so the
    // worker is no longer busy with the package on return.
    for (;;)
    {
        {
            Mutex::AutoLock currentLock(m_CurrentJobLock);
            ProceduralMaterial* current = GetCurrentMaterial();
            if (current == nullptr || current->GetPackage() != archive)
                break;
        }
        Thread::Sleep(0.001);
    }
}

// Input changes stored in the dropped jobs go with them. A job the worker has already taken is not
// affected.
void SubstanceSystem::ClearQueue()
{
    Mutex::AutoLock queueLock(m_QueueLock);
    for (SubstanceJob* job : m_Queue)
        DestroyJob(job);
    m_Queue.clear();
    m_QueueCount.store(0, std::memory_order_release);
}

size_t SubstanceSystem::GetQueuedJobCount()
{
    Mutex::AutoLock lock(m_QueueLock);
    return m_Queue.size();
}

size_t SubstanceSystem::GetDeferredJobCount()
{
    Mutex::AutoLock lock(m_DeferredLock);
    return m_DeferredJobs.size();
}

size_t SubstanceSystem::GetResultJobCount()
{
    Mutex::AutoLock lock(m_ResultLock);
    return m_Results.size();
}
