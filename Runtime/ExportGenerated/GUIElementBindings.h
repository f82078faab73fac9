#pragma once
// Internal calls of the screen-space GUI elements (GUIElement, GUITexture, GUIText), the GUI layer
// that hit-tests them, and fonts (characters, names, the dynamic texture). Main thread.

#include "Runtime/ExportGenerated/InternalCall.h"

InternalCallTable GetGUIElementBindings();
// A rebuilt dynamic font texture calls the font's script object (install: true) or nothing.
void InstallFontTextureRebuiltHook(bool install);
