/*
 * Keeps the hook tables that the camera, audio, GUI and physics areas install, and forwards calls
 * from script components through them. A forwarder tests that a table is present and that its
 * entry is set, so a missing table or null entry means no call. The two behaviour lists need no
 * installation.
 */
#include "Runtime/Mono/ScriptComponentHooks.h"

#include "Runtime/BaseClasses/Behaviour.h"

namespace
{
// Borrowed pointers, not copies: an installed table must stay alive until another one, or null,
// replaces it.
const CameraImageFilterHooks* gCameraHooks = nullptr;
const AudioFilterHooks* gAudioHooks = nullptr;
const GUIStateHooks* gGUIHooks = nullptr;
CollisionToManagedFunction* gCollisionToManaged = nullptr;
} // namespace

List<Behaviour>& GetGUIBehaviours()
{
    // Built on the first call, so the list can already be used during static initialisation.
    static List<Behaviour> behaviours;
    return behaviours;
}

List<Behaviour>& GetRenderObjectBehaviours()
{
    static List<Behaviour> behaviours;
    return behaviours;
}

void SetCameraImageFilterHooks(const CameraImageFilterHooks* hooks)
{
    gCameraHooks = hooks;
}

void AddImageFilter(Object& camera, const ImageFilter& filter)
{
    if (gCameraHooks != nullptr && gCameraHooks->addImageFilter != nullptr)
        gCameraHooks->addImageFilter(camera, filter);
}

void RemoveImageFilter(Object& camera, const ImageFilter& filter)
{
    if (gCameraHooks != nullptr && gCameraHooks->removeImageFilter != nullptr)
        gCameraHooks->removeImageFilter(camera, filter);
}

void SetAudioFilterHooks(const AudioFilterHooks* hooks)
{
    gAudioHooks = hooks;
}

AudioCustomFilter* CreateAudioCustomFilter(MonoBehaviour& behaviour)
{
    return gAudioHooks != nullptr && gAudioHooks->create != nullptr ? gAudioHooks->create(behaviour) : nullptr;
}

void DestroyAudioCustomFilter(AudioCustomFilter* filter)
{
    if (filter != nullptr && gAudioHooks != nullptr && gAudioHooks->destroy != nullptr)
        gAudioHooks->destroy(filter);
}

void SetAudioCustomFilterBypass(AudioCustomFilter* filter, bool bypass)
{
    if (filter != nullptr && gAudioHooks != nullptr && gAudioHooks->setBypass != nullptr)
        gAudioHooks->setBypass(filter, bypass);
}

void SetGUIStateHooks(const GUIStateHooks* hooks)
{
    gGUIHooks = hooks;
}

// Hands out the table itself, so callers must test both the table and its entries for null.
const GUIStateHooks* GetGUIStateHooks()
{
    return gGUIHooks;
}

void SetCollisionToManagedFunction(CollisionToManagedFunction* function)
{
    gCollisionToManaged = function;
}

ScriptingObjectPtr ConvertCollisionToManaged(void* collision)
{
    return gCollisionToManaged != nullptr ? gCollisionToManaged(collision) : nullptr;
}
