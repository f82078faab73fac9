#pragma once
// Internal calls of the light: type, colour, intensity, range, spot angle, shadow settings,
// cookie, flare, render mode and culling mask, the quality level's pixel light count and the
// lights of one type that affect a layer. Main thread.

#include "Runtime/ExportGenerated/InternalCall.h"

InternalCallTable GetLightBindings();
