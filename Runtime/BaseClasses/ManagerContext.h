#pragma once
// The manager table: 22 slots, each the manager object (null when none) and the class ID the loaders
// expect in it (-1 until resolved). Slots 0-16 hold the global managers loaded from the main data
// file, 17-21 the managers of the loaded scene. Main thread only.

class Object;

struct ManagerContext
{
    enum Slot
    {
        kPlayerSettings = 0,
        kInputManager = 1,
        kTagManager = 2,
        kAudioManager = 3,
        kScriptMapper = 4,
        kMonoManager = 5,
        kRenderManager = 6,
        kTimeManager = 7,
        kAnimationManager = 8,
        kDelayedCallManager = 9,
        kPhysicsManager = 10,
        kBuildSettings = 11,
        kQualitySettings = 12,
        kResourceManager = 13,
        kNetworkManager = 14,
        kMasterServerInterface = 15,
        kNavMeshLayers = 16,
        kGlobalManagerCount = 17,
        kSceneSettings = 17,
        kRenderSettings = 18,
        kHaloManager = 19,
        kLightmapSettings = 20,
        kNavMeshSettings = 21,
        kManagerCount = 22,
    };

    Object* m_Managers[kManagerCount];
    int m_ManagerClassIDs[kManagerCount];
};

// After InitializeAllClasses: every slot's class ID from its class name (-1 when not registered).
void InitializeManagerContext();
ManagerContext& GetManagerContext();
// The class name the slot holds ("PlayerSettings" for slot 0); null outside 0..21.
const char* GetManagerSlotClassName(int slot);

// Slots outside 0..21 are refused with an error: reads give null, writes change nothing.
Object* GetManagerSlot(int slot);
inline Object* GetGameManager(int slot) { return GetManagerSlot(slot); }
inline Object* GetManagerSlotRaw(int slot) { return GetManagerSlot(slot); }
void SetManagerSlot(int slot, Object* manager);

// Whether the world runs its game logic: always in the player.
inline bool IsWorldRunning() { return true; }
