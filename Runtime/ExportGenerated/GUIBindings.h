#pragma once
// Internal calls of the managed GUI, GUILayoutUtility, GUIUtility and GUIClip: thin forwarders to
// the GUI state, its controls, windows and clip stack, the built-in skin and the copy buffer. Main
// thread (they run inside OnGUI).

#include "Runtime/ExportGenerated/InternalCall.h"

InternalCallTable GetGUIBindings();
InternalCallTable GetGUILayoutUtilityBindings();
InternalCallTable GetGUIUtilityBindings();
InternalCallTable GetGUIClipBindings();

// The built-in resource name of the skin GUIUtility.Internal_LoadSkin(0) answers.
extern const char kBuiltinGUISkinName[];

// Forgets the built-in skin's look-up (a test's resources file changed).
void ResetBuiltinGUISkinCache();
