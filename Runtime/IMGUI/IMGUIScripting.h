#pragma once
// The immediate-mode GUI joined to the engine: the GUI manager's life and frame steps as player
// services, the GUI state around every OnGUI (the script components' hooks), behaviours and window
// functions reached through the scripting runtime, and the touch-to-mouse events queued on the
// manager. Main thread only.

#include "Runtime/IMGUI/GUIState.h"

#include "Runtime/Mono/ScriptingTypes.h"

struct GUIContent;
struct PlayerServices;

// A script component's own GUI state.
struct ObjectGUIState
{
    ControlIDList controlIDs;
};

// Fills the GUI entries of services and installs the script components' GUI hooks and the
// window calls; before the engine starts.
void InstallIMGUIServices(PlayerServices& services);

// Converts a managed GUIContent (text, image, tooltip) into the shared native content record and
// returns it; an image that is not a texture counts as none. Overwritten by the next conversion.
GUIContent& GUIContentToNative(ScriptingObjectPtr content);
