#pragma once
// The native records behind the managed AnimationCurve (Runtime/Animation), RectOffset and GUIStyle,
// as script fields store them. The style records belong to the immediate-mode GUI (Runtime/IMGUI);
// script fields use only their data and serialized layout (the data is positional, so it is kept
// exactly). Each managed object holds the address of its record in its first field and makes it in
// its parameterless constructor.

#include "Runtime/Animation/AnimationCurve.h"
#include "Runtime/IMGUI/GUIStyle.h"
