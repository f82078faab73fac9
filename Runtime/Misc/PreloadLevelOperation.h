#pragma once
// One level load, the first scene included, as an operation of the preload manager. On the loading
// thread it reads the assets the level's PreloadData lists, the level's shared-assets file and then
// the level's own objects with one fresh block of instance IDs; on the main thread it replaces or
// extends the running scene, installs the scene's managers and completes every read object in the
// load completion order.

#include "Runtime/Misc/PreloadManager.h"
#include "Runtime/Serialize/CompleteLoadQueue.h"

#include <string>
#include <vector>

class PreloadLevelOperation : public PreloadManagerOperation
{
public:
    enum LoadMode
    {
        kLoadLevel = 0,
        kLoadAdditiveLevel = 1,
        kLoadMainData = 2,
        kLoadAssetBundle = 3,
        // A second additive entry; the same steps as kLoadAdditiveLevel.
        kLoadAdditiveLevelSecond = 5,
    };

    // Makes the operation and queues it. The caller holds the creator's reference and releases it.
    static PreloadLevelOperation* Create(const std::string& levelPath, const std::string& sharedAssetsPath, int buildIndex,
                                         int loadMode, bool mustCompleteNextFrame);
    // An asset bundle load (mode 3): the loading thread reads the objects, the main thread
    // integrates them within its per-frame budget. Queued; the caller holds the creator's reference.
    static PreloadLevelOperation* CreateAssetBundleLoad(const std::vector<SInt32>& preloadIDs);
    // An asset bundle load with nothing to read: done at once and never queued.
    static PreloadLevelOperation* CreateDone();

    // Stored and reported only: nothing in the load waits for it.
    bool GetAllowSceneActivation() const override { return m_AllowSceneActivation; }
    void SetAllowSceneActivation(bool allow) override { m_AllowSceneActivation = allow; }

    void Perform() override;
    void IntegrateMainThread() override;
    bool HasIntegrateMainThread() override { return !m_LevelPath.empty(); }
    bool MustCompleteNextFrame() override { return m_MustCompleteNextFrame; }

    int GetLoadMode() const { return m_LoadMode; }
    int GetBuildIndex() const { return m_BuildIndex; }

private:
    PreloadLevelOperation() = default;

    bool m_AllowSceneActivation = true;
    std::vector<SInt32> m_PreloadIDs;
    int m_BuildIndex = -1;
    std::string m_LevelPath;
    std::string m_SharedAssetsPath;
    int m_LoadMode = kLoadLevel;
    bool m_MustCompleteNextFrame = false;
    CompleteLoadQueue m_Queue;
};

// The main-thread parts, in the order of a load.
// First scene: the level managers made before it are replaced, then as a single load.
void IntegrateMainDataScene(CompleteLoadQueue& queue);
// Single load, after the player destroyed the previous scene: register, install the managers,
// complete the objects, then the player's post-load steps.
void IntegrateSingleLevel(const std::string& levelPath, CompleteLoadQueue& queue);
// Closes the level file (unless streamed) and completes every queued object (mode 3).
void CompleteLevelFileLoad(const std::string& levelPath, CompleteLoadQueue& queue);
