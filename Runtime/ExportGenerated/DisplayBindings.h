#pragma once
// Internal calls of Display (4), in managed declaration order, answered by the host's display
// manager through hooks, and the hand-over of the host's screens to the scripts' display list. A
// display handle is the host's screen; handle zero (the scripts' display before the host's first
// list) means the main screen. Main thread.

#include "Runtime/ExportGenerated/InternalCall.h"

#include <cstddef>
#include <cstdint>
#include <vector>

InternalCallTable GetDisplayBindings();

// What the host answers for a screen (sizes in pixels, buffers as the graphics device's surface
// handles). Without hooks every size and buffer is zero and nothing is set.
struct DisplayBindingHooks
{
    void (*getSystemSize)(void* display, int* width, int* height) = nullptr;
    void (*getRenderingSize)(void* display, int* width, int* height) = nullptr;
    void (*getRenderBuffers)(void* display, void** colorBuffer, void** depthBuffer) = nullptr;
    // The main screen changes the main surface's rendering resolution; another screen is asked to
    // render at it.
    void (*setRenderingResolution)(void* display, int width, int height) = nullptr;
};
// Copied; null removes them.
void SetDisplayBindingHooks(const DisplayBindingHooks* hooks);

// Display.RecreateDisplayList with the handles as IntPtrs, the first the main screen. Nothing before
// the engine API is loaded.
void RecreateScriptDisplayList(const std::vector<void*>& displays);

// The managed RenderBuffer value: the owning render texture's instance ID (0 for a screen) and the
// device's surface handle, in the runtime's amd64 layout.
struct ManagedRenderBuffer
{
    int32_t renderTextureInstanceID;
    void* bufferPtr;
};
static_assert(sizeof(ManagedRenderBuffer) == 16 && offsetof(ManagedRenderBuffer, bufferPtr) == 8, "RenderBuffer layout");
