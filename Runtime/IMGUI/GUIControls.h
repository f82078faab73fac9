#pragma once
// The three most frequent controls, run natively so that a script pays one call per control: a push
// button and a toggle on the hot-control protocol, and a label with its tooltip. Main thread only.

#include "Runtime/Math/Rect.h"

struct GUIContent;
struct GUIState;
struct GUIStyle;

// The control ID hint of buttons and toggles.
const int kButtonHint = 2001146706;

// True once for a click: pressed inside, released inside.
bool DoButton(GUIState& state, const Rectf& rect, const GUIContent& content, const GUIStyle& style);
// The flipped value after a click, else value.
bool DoToggle(GUIState& state, const Rectf& rect, int controlID, bool value, const GUIContent& content, const GUIStyle& style);
void DoLabel(GUIState& state, const Rectf& rect, const GUIContent& content, const GUIStyle& style);

// The one content record the controls convert script content into (made on first use).
GUIContent& GetTempGUIContent();
