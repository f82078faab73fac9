#pragma once
// Internal calls of the camera's on-demand rendering (render, render with a replacement shader,
// render without restoring the device, set up as current, clear, render into a cube map) and of the
// shader warm-up. Main thread.

#include "Runtime/ExportGenerated/InternalCall.h"

InternalCallTable GetCameraRenderBindings();

// The scripting host's image filter hooks: a behaviour's "OnRenderImage" joins and leaves its
// camera's filter list (Camera::AddImageFilter and RemoveImageFilter). Null removes them.
void InstallCameraImageFilterHooks(bool install);
