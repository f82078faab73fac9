#pragma once
// The internal calls of the managed GUIStyle, GUIStyleState, RectOffset and GUISettings, and the
// hot and keyboard control of GUIUtility that text fields read.

#include "Runtime/ExportGenerated/InternalCall.h"

InternalCallTable GetGUISettingsBindings();
InternalCallTable GetGUIStyleStateBindings();
InternalCallTable GetRectOffsetBindings();
InternalCallTable GetGUIStyleBindings();
InternalCallTable GetGUIUtilityControlBindings();
