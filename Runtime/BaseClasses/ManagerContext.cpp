/*
 * Keeps the program's single manager table and the guarded way into it. InitializeManagerContext
 * turns the slot names into class IDs and leaves the object pointers alone, so managers may be
 * stored before or after it runs. GetManagerSlot and SetManagerSlot check the slot number first,
 * while GetManagerContext hands out the table itself, unchecked.
 */
#include "Runtime/BaseClasses/ManagerContext.h"

#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Utilities/Format.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
// Indexed by slot number, so the order must follow ManagerContext::Slot: entry 17,
// "SceneSettings", belongs to kSceneSettings.
const char* const kSlotClassNames[ManagerContext::kManagerCount] = {
    "PlayerSettings", "InputManager", "TagManager", "AudioManager", "ScriptMapper", "MonoManager",
    "RenderManager", "TimeManager", "AnimationManager", "DelayedCallManager", "PhysicsManager", "BuildSettings",
    "QualitySettings", "ResourceManager", "NetworkManager", "MasterServerInterface", "NavMeshLayers",
    "SceneSettings", "RenderSettings", "HaloManager", "LightmapSettings", "NavMeshSettings",
};

constexpr ManagerContext MakeEmptyContext()
{
    ManagerContext context{};
    for (int i = 0; i < ManagerContext::kManagerCount; ++i)
    {
        context.m_Managers[i] = nullptr;
        context.m_ManagerClassIDs[i] = -1;
    }
    return context;
}

// Constant-initialized: filled before any unit's static initializer could store a manager.
constinit ManagerContext gContext = MakeEmptyContext();

bool IsValidSlot(int slot)
{
    // The cast folds both bounds into one test: -1 becomes 4294967295 and fails just as 22 does.
    if (unsigned(slot) < unsigned(ManagerContext::kManagerCount))
        return true;
    ErrorString(Format("Manager slot %d is out of range [0...%d]", slot, ManagerContext::kManagerCount - 1));
    return false;
}
} // namespace

void InitializeManagerContext()
{
    for (int i = 0; i < ManagerContext::kManagerCount; ++i)
        gContext.m_ManagerClassIDs[i] = -1;
    for (int i = 0; i < ManagerContext::kManagerCount; ++i)
        gContext.m_ManagerClassIDs[i] = Object::StringToClassID(kSlotClassNames[i]);
}

ManagerContext& GetManagerContext()
{
    return gContext;
}

const char* GetManagerSlotClassName(int slot)
{
    // Out of range is an ordinary answer here: null with no error logged, unlike the slot
    // accessors.
    return unsigned(slot) < unsigned(ManagerContext::kManagerCount) ? kSlotClassNames[slot] : nullptr;
}

Object* GetManagerSlot(int slot)
{
    return IsValidSlot(slot) ? gContext.m_Managers[slot] : nullptr;
}

void SetManagerSlot(int slot, Object* manager)
{
    if (IsValidSlot(slot))
        gContext.m_Managers[slot] = manager;
}
