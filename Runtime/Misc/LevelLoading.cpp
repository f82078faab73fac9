/*
 * Turns a level name or build index into file paths, queues the load, and carries out the
 * main-thread steps that replace or extend the scene. A single load marks the survivors, destroys
 * the rest, integrates the new level, broadcasts its index and reseeds the generators. An additive
 * load destroys no scene objects and appends the new lightmaps to the current ones. The loaded
 * index, the keep list and the generators live in gLevels without any locking. Objects are
 * remembered by instance ID across destruction, so one that has gone resolves to null instead of
 * dangling.
 */
#include "Runtime/Misc/LevelLoading.h"

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/Camera/LightmapSettings.h"
#include "Runtime/Camera/Renderer.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Misc/BuildSettings.h"
#include "Runtime/Misc/DelayedCallManager.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Misc/PlayerLoop.h"
#include "Runtime/Misc/PlayerServices.h"
#include "Runtime/Misc/PreloadLevelOperation.h"
#include "Runtime/Misc/QualitySettings.h"
#include "Runtime/Serialize/IDCollector.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Runtime/Shaders/GrabPasses.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/File.h"
#include "Runtime/Utilities/Format.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/PathNameUtility.h"

#include <algorithm>
#include <cstring>
#include <set>
#include <sys/stat.h>

namespace
{
// Objects carrying it are neither saved nor destroyed with the scene.
const int kDontSaveHideFlag = 4;
// Raising this needs a matching initializer in LevelState::random, seeded with its index plus 1,
// or the start-up state no longer agrees with ReseedLevelRandomGenerators.
const int kLevelRandomGeneratorCount = 5;

struct LevelState
{
    int loadedLevel = -1;
    // Instance IDs in the order they were marked until a dead one is removed. Duplicates can
    // occur, and the set filled by CollectKeptObjects folds them.
    std::vector<SInt32> keptOnLoad;
    // Seeded at start-up as after every single load.
    LevelRandomState random[kLevelRandomGeneratorCount] = {LevelRandomState(1), LevelRandomState(2), LevelRandomState(3), LevelRandomState(4),
                                                           LevelRandomState(5)};
};

LevelState gLevels;

std::string StreamedLevelPath(const std::string& levelName)
{
    return Format("BuildPlayer-%s", levelName.c_str());
}

// Drops the IDs whose objects are gone (the last entry moves into the freed place) and collects the
// live objects with everything they reference.
void CollectKeptObjects(std::set<SInt32>& collected)
{
    std::vector<SInt32>& kept = gLevels.keptOnLoad;
    size_t i = 0;
    while (i < kept.size())
    {
        Object* object = Object::IDToPointer(kept[i]);
        if (object == nullptr)
        {
            // The index does not advance, because the entry moved here has not been tested yet.
            // With {7, 8, 9} and 7 gone, the list becomes {9, 8} and 9 is looked up next. If the
            // dead entry is the last one, it is copied onto itself and popped.
            kept[i] = kept.back();
            kept.pop_back();
            continue;
        }
        CollectPPtrs(*object, collected);
        ++i;
    }
}

// A game object without a transform counts as a root too, so the first pass of DestroyCurrentScene
// takes it.
bool IsRootGameObject(GameObject& gameObject)
{
    Transform* transform = static_cast<Transform*>(gameObject.GetTransformComponent());
    return transform == nullptr || transform->GetParent() == nullptr;
}

void ReseedLevelRandomGenerators()
{
    for (int i = 0; i < kLevelRandomGeneratorCount; ++i)
        gLevels.random[i] = MakeLevelRandomState(UInt32(i + 1));
}

// Why no regular file is at the path.
const char* DescribeMissingFile(const std::string& path)
{
    struct stat status;
    // lstat looks at the link itself, so a dangling link is told apart from a path with nothing
    // there.
    if (lstat(path.c_str(), &status) != 0)
        return "is missing";
    // For a link, stat overwrites status with the target's data, so the folder test below judges
    // the target. For anything else the call is skipped and status stays as lstat filled it.
    if (S_ISLNK(status.st_mode) && stat(path.c_str(), &status) != 0)
        return "is a link to nothing";
    if (S_ISDIR(status.st_mode))
        return "is a folder, not a file";
    return "is not a regular file";
}
} // namespace

bool IsStreamedLevelAvailable(const std::string& levelName)
{
    PersistentManager* persistentManager = GetPersistentManagerPtr();
    return persistentManager != nullptr && persistentManager->IsFileLoaded(StreamedLevelPath(levelName));
}

bool GetLevelPathAndSharedAssets(const std::string& levelName, int buildIndex, std::string& levelPath,
                                 std::string& sharedAssetsPath, int& outBuildIndex)
{
    // Cleared before any lookup, so every failing return leaves the outputs empty and -1.
    levelPath.clear();
    sharedAssetsPath.clear();
    outBuildIndex = -1;
    BuildSettings* buildSettings = GetBuildSettingsIfLoaded();
    int index = buildIndex;
    // The name is searched only for index -1. With any other index it serves just the error texts.
    if (index == -1)
    {
        if (IsStreamedLevelAvailable(levelName))
        {
            // A streamed level leaves outBuildIndex at -1, since it has no place in the build
            // list.
            levelPath = StreamedLevelPath(levelName);
            sharedAssetsPath = Format("BuildPlayer-%s.sharedAssets", levelName.c_str());
            return true;
        }
        index = buildSettings != nullptr ? buildSettings->GetLevelIndexByName(levelName) : -1;
    }
    // A failed name search passes -1 on to here. An empty path, also the result without build
    // settings, leads to the last error below.
    const std::string path = buildSettings != nullptr ? buildSettings->GetLevelPath(index) : std::string();
    if (!path.empty() && IsFileCreated(path))
    {
        levelPath = path;
        outBuildIndex = index;
        // Numbered by the resolved index, not by the name: level 3 uses "sharedassets3.assets".
        sharedAssetsPath = Format("sharedassets%d.assets", index);
        return true;
    }
    if (!path.empty())
    {
        // A level of the build whose file the Data folder no longer holds as a file.
        ErrorString(Format("Level '%s' (%d) couldn't be loaded because its file '%s' %s.", levelName.c_str(), index,
                           PathToAbsolutePath(path).c_str(), DescribeMissingFile(PathToAbsolutePath(path))));
        return false;
    }
    ErrorString(Format("Level '%s' (%d) couldn't be loaded because it has not been added to the build settings.\n"
                       "To add a level to the build settings list it among the build's levels.",
                       levelName.c_str(), index));
    return false;
}

AsyncOperation* LoadLevelAsync(const std::string& levelName, int buildIndex, bool additive, bool mustCompleteNextFrame)
{
    std::string levelPath;
    std::string sharedAssetsPath;
    int resolvedIndex = -1;
    if (!GetLevelPathAndSharedAssets(levelName, buildIndex, levelPath, sharedAssetsPath, resolvedIndex))
        return nullptr;
    const int mode = additive ? PreloadLevelOperation::kLoadAdditiveLevel : PreloadLevelOperation::kLoadLevel;
    return PreloadLevelOperation::Create(levelPath, sharedAssetsPath, resolvedIndex, mode, mustCompleteNextFrame);
}

bool LoadLevel(const std::string& levelName, int buildIndex, bool additive)
{
    AsyncOperation* operation = LoadLevelAsync(levelName, buildIndex, additive, true);
    if (operation == nullptr)
        return false;
    // Only success is reported, so the reference received from LoadLevelAsync is given up at once.
    operation->Release();
    return true;
}

void DontDestroyOnLoad(Object* object)
{
    gLevels.keptOnLoad.push_back(object != nullptr ? object->GetInstanceID() : 0);
}

const std::vector<SInt32>& GetObjectsKeptOnLoad()
{
    // This is the live list, not a copy: a later DontDestroyOnLoad or single load can invalidate
    // iterators into it.
    return gLevels.keptOnLoad;
}

void ClearObjectsKeptOnLoad()
{
    gLevels.keptOnLoad.clear();
}

void SetLoadedLevel(int buildIndex)
{
    gLevels.loadedLevel = buildIndex;
}

// Survivors are protected by lending them the hide flag that DestroyCurrentScene skips, and the
// flag is taken back once the teardown is over.
void DestroySceneKeepingMarkedObjects()
{
    const PlayerServices& services = GetPlayerServices();
    CallService(services.hideKeyboard);

    std::set<SInt32> collected;
    CollectKeptObjects(collected);
    std::vector<SInt32> marked;
    for (SInt32 instanceID : collected)
    {
        Object* object = Object::IDToPointer(instanceID);
        // Objects that already carry the flag are not recorded; otherwise the last loop would
        // strip a flag they had before the load.
        if (object == nullptr || (object->GetHideFlags() & kDontSaveHideFlag) != 0)
            continue;
        marked.push_back(instanceID);
        object->SetHideFlags(object->GetHideFlags() | kDontSaveHideFlag);
    }

    CallService(services.videoTexturesLevelChanged);
    // The scene that grabbed is going: its grab records are forgotten.
    ResetGrabTextures();
    DestroyCurrentScene();

    // Looked up again by ID because a marked object may still have gone: DestroyLevelManagers, for
    // one, does not test the flag.
    for (SInt32 instanceID : marked)
    {
        if (Object* object = Object::IDToPointer(instanceID))
            object->SetHideFlags(object->GetHideFlags() & ~kDontSaveHideFlag);
    }
}

void LoadLevelKeepingMarkedObjects(int buildIndex, const std::string& levelPath, CompleteLoadQueue& queue)
{
    DestroySceneKeepingMarkedObjects();

    // Set before integration, so GetLoadedLevel already gives the new index while the level's
    // objects come in.
    SetLoadedLevel(buildIndex);
    IntegrateSingleLevel(levelPath, queue);

    MessageData data;
    // Sent after integration, so it can reach the new objects as well as the survivors. The value
    // is -1 for a streamed level.
    data.SetInt(buildIndex);
    BroadcastToAllGameObjects(kOnLevelWasLoaded, data);
    // Reseeding after the broadcast discards whatever was drawn during integration or by message
    // handlers, so the sequences from here on are the same after each single load.
    ReseedLevelRandomGenerators();
    if (TimeManager* time = GetTimeManagerPtr())
        time->DidFinishLoadingLevel();
}

// The loaded level index, the keep list and the generators are left alone, so GetLoadedLevel still
// reports the last single load.
void IntegrateAdditiveLevel(const std::string& levelPath, CompleteLoadQueue& queue)
{
    queue.RegisterAll();
    CompleteLevelFileLoad(levelPath, queue);

    Object* loadedLightmaps = nullptr;
    // The break below leaves one bucket only; the null test in this condition ends the outer
    // search. An entry whose object no longer exists does not stop it.
    for (int bucket = 0; bucket < CompleteLoadQueue::kBucketCount && loadedLightmaps == nullptr; ++bucket)
    {
        for (const CompleteLoadQueue::Entry& entry : queue.GetBucket(bucket))
        {
            if (entry.classID != ClassID(LightmapSettings))
                continue;
            loadedLightmaps = Object::IDToPointer(entry.instanceID);
            if (loadedLightmaps != nullptr)
                break;
        }
    }
    if (loadedLightmaps == nullptr)
        return;
    // The added scene's lightmaps go after the current ones: its lightmapped renderers' indices move
    // by the current count (an index that would pass the last byte value of an index stays unlit).
    const LightmapSettings* current = GetLightmapSettingsPtr();
    // Read before the merge, so it counts only the lightmaps already in place. It is 0 when there
    // are no current settings or when the loaded ones are themselves current, and then no index
    // moves.
    const int offset = current != nullptr && current != loadedLightmaps ? current->GetLightmapCount() : 0;
    if (offset > 0)
    {
        for (int bucket = 0; bucket < CompleteLoadQueue::kBucketCount; ++bucket)
        {
            for (const CompleteLoadQueue::Entry& entry : queue.GetBucket(bucket))
            {
                Renderer* renderer = dynamic_cast<Renderer*>(Object::IDToPointer(entry.instanceID));
                // With 3 current lightmaps, index 1 becomes 4. The sum is capped at kMaxLightmaps,
                // and renderers that are not lightmapped keep their index.
                if (renderer != nullptr && renderer->IsLightmapped())
                    renderer->SetLightmapIndex(std::min(renderer->GetLightmapIndex() + offset, int(LightmapSettings::kMaxLightmaps)));
            }
        }
    }
    // The merge takes the loaded settings as its argument, so it has to run before they are
    // destroyed below.
    CallService(GetPlayerServices().mergeLightmapSettings, loadedLightmaps);
    // The current settings stay in force.
    DestroyObjectChecked(loadedLightmaps);
}

void DestroyCurrentScene()
{
    CallService(GetPlayerServices().flushRendererSceneCulling);

    std::vector<Object*> gameObjects;
    Object::FindAllDerivedObjects(ClassID(GameObject), &gameObjects, true);
    // IDs, not pointers: destroying a root also destroys children listed here, and their pointers
    // would dangle.
    std::vector<SInt32> scene;
    for (Object* object : gameObjects)
    {
        if (!object->IsPersistent() && (object->GetHideFlags() & kDontSaveHideFlag) == 0)
            scene.push_back(object->GetInstanceID());
    }
    // Roots first: each takes its hierarchy with it.
    for (SInt32 instanceID : scene)
    {
        GameObject* gameObject = static_cast<GameObject*>(Object::IDToPointer(instanceID));
        if (gameObject != nullptr && IsRootGameObject(*gameObject))
            DestroyObjectChecked(gameObject);
    }
    // Catches what the roots did not take along, such as an unflagged child under a parent that
    // carries the flag. Objects destroyed by the first pass resolve to null and are skipped.
    for (SInt32 instanceID : scene)
    {
        if (Object* gameObject = Object::IDToPointer(instanceID))
            DestroyObjectChecked(gameObject);
    }

    // The managers go after the game objects, so they are still there while the objects are being
    // destroyed.
    DestroyLevelManagers();

    if (GameManager* physics = static_cast<GameManager*>(GetManagerSlot(ManagerContext::kPhysicsManager)))
        physics->AfterWorldDestroyed();
}

void DestroyLevelManagers()
{
    // The IDs are gathered first, so destroying a manager cannot disturb the walk over the slots.
    std::vector<SInt32> levelManagers;
    for (int slot = 0; slot < ManagerContext::kManagerCount; ++slot)
    {
        Object* manager = GetManagerSlot(slot);
        if (manager != nullptr && Object::IsDerivedFrom(manager->GetClassID(), ClassID(LevelGameManager)))
            levelManagers.push_back(manager->GetInstanceID());
    }
    for (SInt32 instanceID : levelManagers)
        DestroyObjectChecked(Object::IDToPointer(instanceID));
}

void FinishLevelLoad()
{
    const PlayerServices& services = GetPlayerServices();
    CallService(services.unloadUnusedAssets);
    CallService(services.destroyTextMeshes);
    CallService(services.releaseRenderTextures);
    InvalidateGraphicsDeviceState();
    CallService(services.collectScriptingGarbage);
    // A time step of zero runs the particle updates without advancing their time; the renderers
    // are updated after them.
    CallService(services.beginParticleSystems, 0.0f);
    CallService(services.endParticleSystems);
    CallService(services.updateLegacyParticles, 0.0f);
    CallService(services.updateAllRenderers);
    if (Object* physics = GetManagerSlot(ManagerContext::kPhysicsManager))
        physics->CompleteLoad(0);
    if (DelayedCallManager* delayedCalls = GetDelayedCallManagerPtr())
        delayedCalls->Update(DelayedCallManager::kAfterLoadingCompleted);
    if (QualitySettings* quality = GetQualitySettingsIfLoaded())
        quality->ApplySettings(-1, false);
}

int GetLoadedLevel()
{
    return gLevels.loadedLevel;
}

std::string GetLoadedLevelName()
{
    BuildSettings* buildSettings = GetBuildSettingsIfLoaded();
    return buildSettings != nullptr ? buildSettings->GetLevelName(gLevels.loadedLevel) : std::string();
}

int GetLevelCount()
{
    BuildSettings* buildSettings = GetBuildSettingsIfLoaded();
    return buildSettings != nullptr ? int(buildSettings->levels.size()) : 0;
}

bool IsLoadingLevel()
{
    return GetPreloadManager().IsLoadingOrQueued();
}

LevelRandomState MakeLevelRandomState(UInt32 seed)
{
    return LevelRandomState(seed);
}

LevelRandomState& GetLevelRandomGenerator(int index)
{
    // An index outside 0 to 4 falls back to generator 0, so the reference is always valid.
    return gLevels.random[index >= 0 && index < kLevelRandomGeneratorCount ? index : 0];
}

UInt32 DrawLevelRandom(LevelRandomState& state)
{
    // Taken from the old x before the words shift down. With x = 1 and w = 0, t is 0x801 and the
    // new w is 0x801 ^ 0x8 = 0x809. A state of four zero words would yield only zeros.
    const UInt32 t = state.x ^ (state.x << 11);
    state.x = state.y;
    state.y = state.z;
    state.z = state.w;
    state.w = state.w ^ (state.w >> 19) ^ t ^ (t >> 8);
    return state.w;
}

float DrawLevelRandomUnit(LevelRandomState& state)
{
    // One step above 2^-23. The largest draw, 0x007FFFFF, therefore rounds to exactly 1, where
    // 2^-23 itself would stop just below it.
    constexpr UInt32 kScaleBits = 0x34000001u;
    float scale;
    std::memcpy(&scale, &kScaleBits, sizeof(scale));
    // 23 bits fit a float's mantissa, so the conversion is exact and only the multiplication
    // rounds.
    return float(DrawLevelRandom(state) & 0x007FFFFFu) * scale;
}
