/*
 * Answers the scripts' display calls through one global set of host callbacks, and sends the
 * host's screen list the other way, into managed code. Each query first fixes a default result and
 * then calls its hook if one is set, so a script reads zeros, not garbage, while no host is
 * attached. SetDisplayBindingHooks swaps the whole set at once; RecreateScriptDisplayList doesn't
 * use the hooks.
 */
#include "Runtime/ExportGenerated/DisplayBindings.h"

#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/ScriptingUtility.h"

#include <cstring>

namespace
{
namespace DisplayBindings
{
DisplayBindingHooks gHooks;

void Display_CUSTOM_GetSystemExtImpl(void* display, int* width, int* height)
{
    *width = 0;
    *height = 0;
    // The zeros above stand when the hook is missing or returns without writing.
    if (gHooks.getSystemSize != nullptr)
        gHooks.getSystemSize(display, width, height);
}

void Display_CUSTOM_GetRenderingExtImpl(void* display, int* width, int* height)
{
    *width = 0;
    *height = 0;
    if (gHooks.getRenderingSize != nullptr)
        gHooks.getRenderingSize(display, width, height);
}

// Only the buffer field of each value is written.
void Display_CUSTOM_GetRenderingBuffersImpl(void* display, ManagedRenderBuffer* color, ManagedRenderBuffer* depth)
{
    // The hook fills locals that start as null, so without a hook both values get null instead of
    // keeping the script's old pointers.
    void* colorBuffer = nullptr;
    void* depthBuffer = nullptr;
    if (gHooks.getRenderBuffers != nullptr)
        gHooks.getRenderBuffers(display, &colorBuffer, &depthBuffer);
    color->bufferPtr = colorBuffer;
    depth->bufferPtr = depthBuffer;
}

void Display_CUSTOM_SetRenderingResolutionImpl(void* display, int width, int height)
{
    if (gHooks.setRenderingResolution != nullptr)
        gHooks.setRenderingResolution(display, width, height);
}

const InternalCall kDisplayBindings[] = {
    {"IlvarEngine.Display::GetSystemExtImpl", InternalCallEntry<&Display_CUSTOM_GetSystemExtImpl>()},
    {"IlvarEngine.Display::GetRenderingExtImpl", InternalCallEntry<&Display_CUSTOM_GetRenderingExtImpl>()},
    {"IlvarEngine.Display::GetRenderingBuffersImpl", InternalCallEntry<&Display_CUSTOM_GetRenderingBuffersImpl>()},
    {"IlvarEngine.Display::SetRenderingResolutionImpl", InternalCallEntry<&Display_CUSTOM_SetRenderingResolutionImpl>()},
};
} // namespace DisplayBindings
} // namespace

InternalCallTable GetDisplayBindings()
{
    return InternalCallTable(DisplayBindings::kDisplayBindings);
}

void SetDisplayBindingHooks(const DisplayBindingHooks* hooks)
{
    // A default-constructed set holds null pointers only, so removing the hooks brings the zero
    // answers back.
    DisplayBindings::gHooks = hooks != nullptr ? *hooks : DisplayBindingHooks();
}

void RecreateScriptDisplayList(const std::vector<void*>& displays)
{
    MonoManager* manager = GetMonoManagerPtr();
    ScriptingClassPtr pointerClass = GetCorlibClass("System", "IntPtr");
    if (manager == nullptr || manager->GetEngineImage() == nullptr || pointerClass == nullptr)
        return;
    // An empty list still reaches the script, as a zero-length array; just the copy is skipped,
    // since data() may be null then. Two handles copy 2 * 8 = 16 bytes on a 64-bit build.
    ScriptingArrayPtr handles = CreateManagedArray(pointerClass, displays.size());
    if (!displays.empty())
        memcpy(GetScriptingArrayStart(handles, sizeof(void*)), displays.data(), displays.size() * sizeof(void*));
    ScriptingInvocation call("IlvarEngine", "Display", "RecreateDisplayList");
    call.AddArray(handles);
    if (call.Check())
    {
        ScriptingObjectPtr exception = nullptr;
        call.Invoke(&exception);
    }
}
