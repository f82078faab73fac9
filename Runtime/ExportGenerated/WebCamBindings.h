#pragma once
// Internal calls of WebCamTexture: creation with the requested device, size and frame rate,
// playback of the capture, the host's camera list and the pixels of the latest frame. Main thread.

#include "Runtime/ExportGenerated/InternalCall.h"
#include "Runtime/Mono/ScriptingTypes.h"

#include <cstdint>

InternalCallTable GetWebCamBindings();

// A managed WebCamDevice in the runtime's amd64 layout: the name, then the flags.
struct ManagedWebCamDevice
{
    ScriptingStringPtr name;
    int32_t flags;
};
static_assert(sizeof(ManagedWebCamDevice) == 16, "WebCamDevice layout");
