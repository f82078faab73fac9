#pragma once
// The player's rules of levels (scenes): how a level is named and found in the build, which objects
// survive a level change (DontDestroyOnLoad), how the current scene is torn down before a single
// load and what is reset afterwards, and the additive merge. The preload manager's level operation
// calls the integration steps here on the main thread. Main thread only.

#include "Runtime/Math/Rand.h"
#include "Runtime/Serialize/SerializeTypes.h"

#include <string>
#include <vector>

class AsyncOperation;
class CompleteLoadQueue;
class Object;

// Whether an asset bundle provides the level: the persistent manager has the file "BuildPlayer-"
// followed by the name loaded.
bool IsStreamedLevelAvailable(const std::string& levelName);
// By name (buildIndex -1: a streamed level first, then the first build level whose name matches,
// ASCII case ignored) or by build index. False, with the error logged, for a level that is not in
// the build; the out values are then empty and -1.
bool GetLevelPathAndSharedAssets(const std::string& levelName, int buildIndex, std::string& levelPath,
                                 std::string& sharedAssetsPath, int& outBuildIndex);

// Queues a level load, resolved by name or index; additive loads keep the scene. With
// mustCompleteNextFrame the next frame's preload update finishes it. Null (nothing queued) when the
// level cannot be resolved; otherwise the caller holds a reference and releases it.
AsyncOperation* LoadLevelAsync(const std::string& levelName, int buildIndex, bool additive, bool mustCompleteNextFrame);
// The same, finished by the next frame; false when nothing was queued.
bool LoadLevel(const std::string& levelName, int buildIndex, bool additive);

// Appends the object's instance ID (0 for null); it takes effect at the next single load.
void DontDestroyOnLoad(Object* object);
const std::vector<SInt32>& GetObjectsKeptOnLoad();
// The first-scene load's reset: the keep list emptied, the loaded level set.
void ClearObjectsKeptOnLoad();
void SetLoadedLevel(int buildIndex);

// The teardown of a single load: every scene object goes but those marked to survive (and what they
// reference).
void DestroySceneKeepingMarkedObjects();
// Load mode 0, called from the level operation's main-thread part.
void LoadLevelKeepingMarkedObjects(int buildIndex, const std::string& levelPath, CompleteLoadQueue& queue);
// Load modes 1 and 5.
void IntegrateAdditiveLevel(const std::string& levelPath, CompleteLoadQueue& queue);
// Destroys every scene game object that is neither an asset nor marked not to be saved, then the
// per-scene managers.
void DestroyCurrentScene();
// Destroys the per-scene managers of the manager table.
void DestroyLevelManagers();
// After a single load: unused assets, caches and device state, physics, delayed calls with mask 16,
// the quality level.
void FinishLevelLoad();

// -1 before the first scene; else the build index of the last single load.
int GetLoadedLevel();
// Empty when the index is outside the build.
std::string GetLoadedLevelName();
int GetLevelCount();
// The preload manager's loading thread runs, or an operation is queued or running.
bool IsLoadingLevel();

// The five generators, seeded at start-up and again by every single load (cloth with seed 1, the
// legacy particle components with 2 to 5): x = seed and each further word 1812433253 times the previous plus 1.
typedef Rand LevelRandomState;
LevelRandomState MakeLevelRandomState(UInt32 seed);
// Generator 0 to 4.
LevelRandomState& GetLevelRandomGenerator(int index);
// One xorshift-128 step; the draw is the new w.
UInt32 DrawLevelRandom(LevelRandomState& state);
// A draw's low 23 bits as a float times the float of bit pattern 0x34000001 (1.1920930e-7): a
// value in [0, 1].
float DrawLevelRandomUnit(LevelRandomState& state);
