#pragma once
// The internal calls of the managed GUIStyle, GUIStyleState, RectOffset and GUISettings.

#include "Runtime/ExportGenerated/InternalCall.h"

InternalCallTable GetGUISettingsBindings();
InternalCallTable GetGUIStyleStateBindings();
InternalCallTable GetRectOffsetBindings();
InternalCallTable GetGUIStyleBindings();
