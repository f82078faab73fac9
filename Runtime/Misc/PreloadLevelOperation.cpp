/*
 * Carries one load across two threads. The factory functions fill an operation and queue it;
 * Perform then reads the listed assets, the shared-assets file and the chosen level objects on the
 * loading thread, leaving the level's objects in m_Queue. For an operation with a level path,
 * IntegrateMainThread later empties that queue into the running scene and marks the operation
 * done. Without a level path there is no main-thread step, so Perform marks it done itself. The
 * free functions below are the steps that register, install and complete the queued objects.
 */
#include "Runtime/Misc/PreloadLevelOperation.h"

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Misc/DelayedCallManager.h"
#include "Runtime/Misc/LevelLoading.h"
#include "Runtime/Misc/PlayerStartup.h"
#include "Runtime/Misc/PreloadData.h"
#include "Runtime/Misc/QualitySettings.h"
#include "Runtime/Misc/PreloadManager.h"
#include "Runtime/Serialize/LoadProgress.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Runtime/Serialize/SerializedFile.h"

namespace
{
// Progress of the loading-thread part; the rest up to 1 belongs to the main-thread part.
const float kPerformProgress = 0.9f;

// Decides by class which objects of a level file are read. Global managers are refused in every
// mode. LightmapSettings is tested ahead of the level managers, so an additive load takes it
// whatever the next test would say.
bool IsSelectedLevelObject(int classID, int loadMode)
{
    if (Object::IsDerivedFrom(classID, ClassID(GlobalGameManager)))
        return false;
    if (classID == ClassID(LightmapSettings))
        return true;
    if (Object::IsDerivedFrom(classID, ClassID(LevelGameManager)))
        return loadMode != PreloadLevelOperation::kLoadAdditiveLevel;
    return true;
}

void ReapplyQualityLevel()
{
    if (QualitySettings* quality = GetQualitySettingsIfLoaded())
        quality->ApplySettings(-1, false);
}
} // namespace

PreloadLevelOperation* PreloadLevelOperation::Create(const std::string& levelPath, const std::string& sharedAssetsPath,
                                                     int buildIndex, int loadMode, bool mustCompleteNextFrame)
{
    PreloadLevelOperation* operation = new PreloadLevelOperation();
    operation->m_LevelPath = levelPath;
    operation->m_SharedAssetsPath = sharedAssetsPath;
    operation->m_BuildIndex = buildIndex;
    operation->m_LoadMode = loadMode;
    operation->m_MustCompleteNextFrame = mustCompleteNextFrame;
    // Queued last: from here on the loading thread may pick the operation up, so every field must
    // already be set. The queue takes its own reference beside the creator's.
    GetPreloadManager().AddToQueue(operation);
    return operation;
}

PreloadLevelOperation* PreloadLevelOperation::CreateAssetBundleLoad(const std::vector<SInt32>& preloadIDs)
{
    PreloadLevelOperation* operation = new PreloadLevelOperation();
    operation->m_LoadMode = kLoadAssetBundle;
    // The level path stays empty, which makes HasIntegrateMainThread false and lets Perform finish
    // the load.
    operation->m_PreloadIDs = preloadIDs;
    GetPreloadManager().AddToQueue(operation);
    return operation;
}

PreloadLevelOperation* PreloadLevelOperation::CreateDone()
{
    PreloadLevelOperation* operation = new PreloadLevelOperation();
    operation->m_LoadMode = kLoadAssetBundle;
    // No thread will run this operation, so its final state is set here; otherwise a caller
    // waiting for it would wait forever.
    operation->SetProgress(1.0f);
    operation->SetDone();
    return operation;
}

void PreloadLevelOperation::Perform()
{
    PersistentManager& persistentManager = GetPersistentManager();
    const ProceduralLoadHooks& procedural = GetProceduralLoadHooks();
    if (!m_LevelPath.empty() && procedural.beginLevel != nullptr)
        procedural.beginLevel();

    if (!m_SharedAssetsPath.empty())
    {
        const SInt32 preloadDataID = persistentManager.GetInstanceID(m_SharedAssetsPath, 1);
        // The NoLock lookup leaves the locking to its caller. An object already in memory is
        // reused, and only a missing one with a nonzero ID is read.
        LockObjectCreation();
        Object* object = Object::IDToPointerNoLock(preloadDataID);
        UnlockObjectCreation();
        if (object == nullptr && preloadDataID != 0)
            object = persistentManager.LoadObjectOnLoadingThread(preloadDataID);
        // A null object or one of another class fails the cast, and the load goes on without a
        // preload list.
        if (PreloadData* preloadData = dynamic_cast<PreloadData*>(object))
        {
            for (const PPtr<Object>& asset : preloadData->m_Assets)
                m_PreloadIDs.push_back(asset.GetInstanceID());
        }
    }

    std::vector<SInt32> selected;
    if (!m_LevelPath.empty())
    {
        persistentManager.Lock();
        if (SerializedFile* file = persistentManager.GetSerializedFile(m_LevelPath))
        {
            std::vector<SInt32> localIDs;
            file->GetAllLocalIDs(localIDs);
            for (SInt32 localID : localIDs)
            {
                if (IsSelectedLevelObject(file->GetClassID(localID), m_LoadMode))
                    selected.push_back(localID);
            }
        }
        persistentManager.Unlock();
    }

    // The counter advances per object; the operation's progress follows after each batch.
    float progress = 0.0f;
    LoadProgress counter;
    counter.progress = &progress;
    counter.scale = kPerformProgress;
    // With 20 listed assets and 80 selected level objects the total is 100.
    counter.total = float(m_PreloadIDs.size() + selected.size());
    if (!m_PreloadIDs.empty())
        persistentManager.LoadObjectsThreaded(m_PreloadIDs.data(), int(m_PreloadIDs.size()), &counter);
    SetProgress(progress);

    if (!m_LevelPath.empty())
    {
        persistentManager.LoadFileCompletelyThreaded(m_SharedAssetsPath, nullptr, nullptr, -1, false, &counter);
        SetProgress(progress);
        persistentManager.WaitForThreadedIntegration();

        persistentManager.Lock();
        // One slot per selected object, in the same order. The load fills in the instance IDs, and
        // the reference pass below starts from them.
        std::vector<SInt32> instanceIDs(selected.size(), 0);
        if (!selected.empty())
            persistentManager.LoadFileCompletelyThreaded(m_LevelPath, selected.data(), instanceIDs.data(), int(selected.size()),
                                                         true, &counter);
        // Assets the level reaches in other files are read here too: the procedural materials
        // among them are generated before the level counts as loaded, like the level's own.
        persistentManager.LoadReferencedObjectsThreaded(m_LevelPath, instanceIDs.data(), int(instanceIDs.size()));
        // Still under the lock taken before the level was read, so other users of that lock never
        // see its objects half handed over.
        persistentManager.MoveThreadedObjectsToQueue(m_Queue);
        persistentManager.Unlock();
        // The level counts as loaded once its procedural materials are generated.
        if (procedural.waitForLevel != nullptr)
        {
            // Waits after Unlock, so a long generation does not hold up others that need the
            // persistent manager.
            procedural.waitForLevel(&counter);
            SetProgress(progress);
        }
        SetProgress(kPerformProgress);
        // Not done yet: the loading thread now blocks until IntegrateMainThread has run, and that
        // sets the done state.
        return;
    }

    // The main thread integrates these objects in per-frame slices; reporting done before this
    // wait ends would expose objects that are not ready.
    persistentManager.WaitForThreadedIntegration();
    SetProgress(1.0f);
    SetDone();
}

// Runs while the loading thread waits on the manager's semaphore, so the members Perform filled
// are used here without a lock.
void PreloadLevelOperation::IntegrateMainThread()
{
    // Textures the loading thread read for this level upload before its objects complete.
    Texture2D::IntegratePendingUploads();
    switch (m_LoadMode)
    {
        case kLoadLevel:
            LoadLevelKeepingMarkedObjects(m_BuildIndex, m_LevelPath, m_Queue);
            break;
        case kLoadAdditiveLevel:
        case kLoadAdditiveLevelSecond:
            IntegrateAdditiveLevel(m_LevelPath, m_Queue);
            break;
        case kLoadMainData:
            IntegrateMainDataScene(m_Queue);
            break;
        default:
            break;
    }
    // Clearing alone keeps the capacity. The operation can outlive the load while its creator
    // holds a reference, so the memory is handed back now.
    m_PreloadIDs.clear();
    m_PreloadIDs.shrink_to_fit();
    m_Queue.Clear();
    SetProgress(1.0f);
    SetDone();
}

void IntegrateMainDataScene(CompleteLoadQueue& queue)
{
    // Must precede CollectManagers, or the managers just installed from the scene would be the
    // ones destroyed.
    DestroyLevelManagers();
    queue.RegisterAll();
    CollectManagers(queue);
    CompleteLevelFileLoad("mainData", queue);
    if (Object* physics = GetManagerSlot(ManagerContext::kPhysicsManager))
        physics->CompleteLoad(0);
    // Runs once every object is complete, so the delayed calls meet a fully loaded scene.
    if (DelayedCallManager* delayedCalls = GetDelayedCallManagerPtr())
        delayedCalls->Update(DelayedCallManager::kAfterLoadingCompleted);
    ReapplyQualityLevel();
}

void IntegrateSingleLevel(const std::string& levelPath, CompleteLoadQueue& queue)
{
    queue.RegisterAll();
    // Installed before the objects complete, so that completion code asking for a manager finds
    // the new scene's.
    CollectManagers(queue);
    CompleteLevelFileLoad(levelPath, queue);
    FinishLevelLoad();
}

void CompleteLevelFileLoad(const std::string& levelPath, CompleteLoadQueue& queue)
{
    PersistentManager& persistentManager = GetPersistentManager();
    // The objects are already in the queue, so the file can be closed before they complete.
    if (!persistentManager.IsLoadedFromMemoryOrCache(levelPath))
        persistentManager.UnloadFile(levelPath);
    queue.SortAndRunAll(3);
}
