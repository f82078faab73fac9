#pragma once
// Internal calls of the camera: projection and viewport settings, the conversions between world,
// screen and viewport points, the main, current and listed cameras, rendering on demand and the
// render targets. Main thread.

#include "Runtime/ExportGenerated/InternalCall.h"

InternalCallTable GetCameraBindings();
