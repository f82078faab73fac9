#pragma once
// The procedural-material service: one kit context, a worker thread ("IlvarSubstanceThread") that
// links materials and computes their textures, and the queues between it and the main thread,
// which uploads finished textures at the start of every frame. One instance, made by the start-up
// of the SubstanceArchive class and destroyed by its clean-up.
//
// Threads: the main thread (Update, requests, registration, waits), the worker (ProcessNextJob and
// the kit callbacks) and the loading thread (the load generation, WaitForGeneration, requests).
// Lock order: the input lock of ProceduralMaterial, then queue → current job, deferred → queue,
// registry → linking → pending; the linking lock around a whole linking pass.

#include "Runtime/Serialize/LoadProgress.h"
#include "Runtime/Substance/SubstanceTypes.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Threads/Semaphore.h"
#include "Runtime/Threads/Thread.h"

#include <atomic>
#include <list>
#include <map>
#include <string>
#include <vector>

class ProceduralMaterial;
class ProceduralTexture;
class SubstanceArchive;


struct SubstanceJob
{
    ProceduralMaterial* material = nullptr;
    std::map<std::string, SubstanceValueData> inputs;
    std::map<ProceduralTexture*, GeneratedTextureData> outputs;
};

class SubstanceSystem
{
public:
    SubstanceSystem();
    ~SubstanceSystem();
    SubstanceSystem(const SubstanceSystem&) = delete;
    SubstanceSystem& operator=(const SubstanceSystem&) = delete;

    // First in every frame with 0; 1 also empties the job queue and feeds no animation time.
    void Update(int freeAll);
    void QueueLinking(ProceduralMaterial* material);
    void QueueRebuild(ProceduralMaterial* material);
    void QueueRebuildAndTrim(ProceduralMaterial* material);
    void QueueInput(ProceduralMaterial* material, const std::string& name, const SubstanceValueData& value);
    void RegisterMaterial(ProceduralMaterial* material);
    // Blocks while the worker computes a material sharing this one's kit data.
    void UnregisterMaterial(ProceduralMaterial* material);
    void UnregisterTexture(ProceduralTexture* texture);
    void UnregisterPackage(SubstanceArchive* archive);
    void ClearQueue();

    bool IsIdle() const;
    bool IsGenerationDone();
    bool IsProcessing(const ProceduralMaterial* material);
    void WaitForGeneration(LoadProgress* progress);
    void WaitForMaterial(const ProceduralMaterial* material);

    void SetProcessorUsage(int usage);
    int GetProcessorUsage() const { return m_ProcessorUsage.load(std::memory_order_relaxed); }
    void SetMemoryBudget(ProceduralMaterial* material, bool active, bool raise);
    // Worker: the current job's material gets the working budget, the previous one its cache size.
    void ApplyJobMemoryBudget();
    void SetCurrentJobOutputs(const std::map<ProceduralTexture*, GeneratedTextureData>& outputs);

    // The load generation: the preload raises it before reading a level.
    int GetLoadGeneration() const { return m_LoadGeneration.load(std::memory_order_acquire); }
    void IncrementLoadGeneration() { m_LoadGeneration.fetch_add(1, std::memory_order_acq_rel); }

    prockit::Context* GetContext() const { return m_Context; }
    // Output UID → texture of the job being computed (worker).
    std::map<uint32_t, ProceduralTexture*>& GetOutputTable() { return m_OutputTable; }
    ProceduralMaterial* GetCurrentMaterial() const;

    // Kit callbacks.
    static void* OnMalloc(size_t size, size_t alignment);
    static void OnFree(void* pointer);
    static void OnInputImageLock(prockit::Handle* handle, void* userData, uint32_t inputIndex, void* reserved, prockit::ImageRequest* image);
    static void OnInputImageUnlock(prockit::Handle* handle, void* userData, uint32_t inputIndex, void* reserved, prockit::ImageRequest* image);
    static void OnOutOfMemory(prockit::Handle* handle, int reserved);
    static void OnOutputCompleted(prockit::Handle* handle, uint32_t outputIndex);

    // For tests: the number of jobs in each list, and whether the worker was woken since the last
    // call (the count of wake-ups).
    size_t GetQueuedJobCount();
    size_t GetDeferredJobCount();
    size_t GetResultJobCount();
    int GetWakeCount() const { return m_WakeCount.load(std::memory_order_relaxed); }
    // Worker steps run on the caller's thread (tests that drive the system without its thread).
    void ProcessNextJob();
    // Stops the worker thread (tests then call ProcessNextJob themselves); Update still signals.
    void StopWorkerForTests();

private:
    static int32_t ThreadMain(void* system);
    void LinkPendingMaterials();
    void SignalWorker();
    static void DestroyJob(SubstanceJob* job);

    prockit::Context* m_Context = nullptr;
    std::map<uint32_t, ProceduralTexture*> m_OutputTable;
    std::atomic<int> m_LoadGeneration{0};
    std::list<SubstanceJob*> m_DeferredJobs;
    std::list<SubstanceJob*> m_Queue;
    std::list<SubstanceJob*> m_Results;
    std::vector<ProceduralMaterial*> m_Pending;
    // Emptiness, read without the locks (IsIdle, LinkPendingMaterials, QueueRebuild).
    std::atomic<size_t> m_DeferredCount{0}, m_QueueCount{0}, m_ResultCount{0}, m_PendingCount{0};
    Thread m_Thread;
    Mutex m_QueueLock, m_ResultLock, m_CurrentJobLock, m_PendingLock, m_DeferredLock, m_BudgetLock, m_LinkingLock, m_RegistryLock;
    std::atomic<SubstanceJob*> m_CurrentJob{nullptr};
    ProceduralMaterial* m_BudgetMaterial = nullptr;
    std::vector<ProceduralMaterial*> m_Materials;
    std::vector<ProceduralMaterial*> m_AnimatedMaterials;
    std::atomic<int> m_ProcessorUsage{1};
    std::atomic<ProceduralMaterial*> m_ResetMaterial{nullptr};
    std::atomic<bool> m_Waiting{false};
    Semaphore m_Semaphore;
    std::atomic<int> m_WakeCount{0};
};

SubstanceSystem* GetSubstanceSystem();
void CreateSubstanceSystem();
void DestroySubstanceSystem();

// RAII: sets a processor usage and restores the previous one.
class ProcessorUsageScope
{
public:
    explicit ProcessorUsageScope(int usage);
    ~ProcessorUsageScope();

private:
    int m_Previous;
};

// The per-frame service of the frame loop and the preload manager's step.
void UpdateSubstanceSystemForFrame();
