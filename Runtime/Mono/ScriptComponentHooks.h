#pragma once
// What script components need of the areas that render, mix audio, run the immediate-mode GUI and
// simulate physics, before those areas exist: the behaviour lists those areas walk, and hook tables
// they install when they start. Without an installed table a hook does nothing (no image filter is
// registered, no audio unit is made, no GUI state is saved, collisions reach scripts as null).
// Main thread only, except the audio unit's bypass switch, which the mixer thread reads.

#include "Runtime/Misc/LinkedList.h"
#include "Runtime/Mono/ScriptingTypes.h"

class Behaviour;
class MonoBehaviour;
class Object;
class RenderTexture;

// The behaviours whose script has OnGUI: the GUI manager calls MonoBehaviour::DoGUI for each.
List<Behaviour>& GetGUIBehaviours();
// The behaviours whose script has OnRenderObject: the render manager calls
// MonoBehaviour::CallOnRenderObject for each.
List<Behaviour>& GetRenderObjectBehaviours();

// A behaviour's image effect as a camera keeps it. The camera runs callback(behaviour, source,
// destination) while rendering; removal matches behaviour and callback.
struct ImageFilter
{
    typedef void Callback(Object* behaviour, RenderTexture* source, RenderTexture* destination);

    Object* behaviour;
    Callback* callback;
    bool transformsToLDR;
    bool opaque;
};

struct CameraImageFilterHooks
{
    void (*addImageFilter)(Object& camera, const ImageFilter& filter);
    void (*removeImageFilter)(Object& camera, const ImageFilter& filter);
};
void SetCameraImageFilterHooks(const CameraImageFilterHooks* hooks);
void AddImageFilter(Object& camera, const ImageFilter& filter);
void RemoveImageFilter(Object& camera, const ImageFilter& filter);

// The audio unit that calls a behaviour's OnAudioFilterRead on the mixer thread.
struct AudioCustomFilter;
struct AudioFilterHooks
{
    AudioCustomFilter* (*create)(MonoBehaviour& behaviour);
    void (*destroy)(AudioCustomFilter* filter);
    // Bypass on while the behaviour is out of its update lists.
    void (*setBypass)(AudioCustomFilter* filter, bool bypass);
};
void SetAudioFilterHooks(const AudioFilterHooks* hooks);
// Null without hooks.
AudioCustomFilter* CreateAudioCustomFilter(MonoBehaviour& behaviour);
void DestroyAudioCustomFilter(AudioCustomFilter* filter);
void SetAudioCustomFilterBypass(AudioCustomFilter* filter, bool bypass);

// The immediate-mode GUI state around a behaviour's OnGUI.
struct ObjectGUIState;
struct GUIStateHooks
{
    // A behaviour's own GUI state (its control IDs), made on its first GUI call.
    ObjectGUIState* (*createObjectState)();
    void (*deleteObjectState)(ObjectGUIState* state);
    // Before the managed BeginGUI: opens the clip stack over the current event and starts the
    // behaviour's call in the GUI state.
    void (*beginOnGUI)(ObjectGUIState* state);
    // After the managed EndGUI (or EndGUIFromException): ends the call and closes the clip stack;
    // after an exception the clip stack is emptied without a balance report.
    void (*endOnGUI)(bool afterException);
    // The current event's type; 12 is a used event.
    int (*currentEventType)();
};
void SetGUIStateHooks(const GUIStateHooks* hooks);
const GUIStateHooks* GetGUIStateHooks();

// A native collision record as scripts receive it (a new managed Collision).
typedef ScriptingObjectPtr CollisionToManagedFunction(void* collision);
void SetCollisionToManagedFunction(CollisionToManagedFunction* function);
// Null without a function.
ScriptingObjectPtr ConvertCollisionToManaged(void* collision);
