#pragma once
// Internal calls of the camera: projection and viewport settings, the conversions between world,
// screen and viewport points, the main, current and listed cameras, rendering on demand and the
// render targets. Main thread.

#include "Runtime/ExportGenerated/InternalCall.h"

InternalCallTable GetCameraBindings();

// The scripting host's image filter hooks: a behaviour's "OnRenderImage" joins and leaves its
// camera's filter list (Camera::AddImageFilter and RemoveImageFilter). False removes them.
void InstallCameraImageFilterHooks(bool install);
