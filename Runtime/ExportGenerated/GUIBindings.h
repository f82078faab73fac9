#pragma once
// Internal calls of the managed GUI, GUILayoutUtility, GUIUtility and GUIClip: thin forwarders to
// the GUI state, its controls, windows and clip stack, the built-in skin and the copy buffer. Main
// thread (they run inside OnGUI).

#include "Runtime/ExportGenerated/InternalCall.h"

#include <vector>

InternalCallTable GetGUIBindings();
InternalCallTable GetGUILayoutUtilityBindings();
InternalCallTable GetGUIUtilityBindings();
InternalCallTable GetGUIClipBindings();

// The built-in resource name of the skin GUIUtility.Internal_LoadSkin(0) answers.
extern const char kBuiltinGUISkinName[];

// The managed Graphics.DrawTexture record's call. Until the graphics drawing API draws it, the call
// records what it was given (screen and source rects, borders, colour, texture and material).
InternalCallTable GetGraphicsTextureRecordBindings();
struct RecordedTextureDraw
{
    float screenRect[4];
    float sourceRect[4];
    int borders[4];
    unsigned char color[4];
    int textureInstanceID;
    int materialInstanceID;
};
// The draws recorded since the last call, which empties the record.
std::vector<RecordedTextureDraw> TakeRecordedTextureDraws();

// Forgets the cached instance ID of the built-in skin (a test's resources file went away).
void ResetBuiltinGUISkinCache();
