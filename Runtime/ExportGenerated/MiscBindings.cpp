/*
 * Pairs managed method names with native functions in three static tables and hands each table out
 * through its own getter. The profiler functions keep no state: getters answer with false, null or
 * zero, property setters go through one shared error message, and the frame and sample calls do
 * nothing. The layer and cursor functions do real work by converting managed arguments to native
 * ones and forwarding them to the engine.
 */
#include "Runtime/ExportGenerated/MiscBindings.h"

#include "Runtime/BaseClasses/TagManager.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Misc/Cursor.h"
#include "Runtime/Mono/ScriptingObjectLink.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
namespace MiscBindings
{
// ---- Profiler ----

void ProfilerNotSupported()
{
    // One message serves the three property setters, so the text does not say which of them was
    // called.
    ErrorString("Profiler is not supported in this build");
}

ManagedBoolResult Profiler_Get_Custom_PropSupported()
{
    return ToManagedBool(false);
}

ScriptingStringPtr Profiler_Get_Custom_PropLogFile()
{
    // The script sees a null string here, not an empty one.
    return nullptr;
}

void Profiler_Set_Custom_PropLogFile(ScriptingStringPtr)
{
    ProfilerNotSupported();
}

ManagedBoolResult Profiler_Get_Custom_PropEnableBinaryLog()
{
    return ToManagedBool(false);
}

void Profiler_Set_Custom_PropEnableBinaryLog(ManagedBoolArgument)
{
    ProfilerNotSupported();
}

ManagedBoolResult Profiler_Get_Custom_PropEnabled()
{
    return ToManagedBool(false);
}

void Profiler_Set_Custom_PropEnabled(ManagedBoolArgument)
{
    ProfilerNotSupported();
}

// Unlike the property setters, this call and the three sample calls below return without logging,
// so code that brackets its work with samples does not fill the log.
void Profiler_CUSTOM_AddFramesFromFile(ScriptingStringPtr)
{
}

void Profiler_CUSTOM_BeginSample(ScriptingStringPtr, ScriptingObjectPtr)
{
}

void Profiler_CUSTOM_BeginSampleOnly(ScriptingStringPtr)
{
}

void Profiler_CUSTOM_EndSample()
{
}

unsigned int Profiler_Get_Custom_PropUsedHeapSize()
{
    return 0;
}

int Profiler_CUSTOM_GetRuntimeMemorySize(ScriptingObjectPtr)
{
    return 0;
}

unsigned int Profiler_CUSTOM_GetMonoHeapSize()
{
    return 0;
}

unsigned int Profiler_CUSTOM_GetMonoUsedSize()
{
    return 0;
}

// ---- LayerMask ----

ScriptingStringPtr LayerMask_CUSTOM_LayerToName(int layer)
{
    // Negative numbers are out of bounds too.
    return CreateManagedStringFromStdString(LayerToString(UInt32(layer)));
}

int LayerMask_CUSTOM_NameToLayer(ScriptingStringPtr layerName)
{
    // The lookup result goes back unchanged, so whatever StringToLayer returns for an unknown name
    // is what the script receives.
    return StringToLayer(ManagedStringToString(layerName));
}

// ---- Cursor ----

void Cursor_CUSTOM_INTERNAL_CALL_SetCursor(ScriptingObjectPtr texture, const Vector2f* hotspot, int cursorMode)
{
    // Both hotspot components are read through the pointer, so it must not be null.
    SetCursor(ScriptingObjectToObject<Texture>(texture), hotspot->x, hotspot->y, cursorMode);
}

// Adjacent string literals join at compile time: "get_enabled" becomes
// "IlvarEngine.Profiler::get_enabled". The function is a template argument, so it must be named
// directly and cannot be a runtime pointer.
#define ILVAR_PROFILER_CALL(NAME, FUNCTION) {"IlvarEngine.Profiler::" NAME, InternalCallEntry<&FUNCTION>()}

const InternalCall kProfilerBindings[] = {
    ILVAR_PROFILER_CALL("get_supported", Profiler_Get_Custom_PropSupported),
    ILVAR_PROFILER_CALL("get_logFile", Profiler_Get_Custom_PropLogFile),
    ILVAR_PROFILER_CALL("set_logFile", Profiler_Set_Custom_PropLogFile),
    ILVAR_PROFILER_CALL("get_enableBinaryLog", Profiler_Get_Custom_PropEnableBinaryLog),
    ILVAR_PROFILER_CALL("set_enableBinaryLog", Profiler_Set_Custom_PropEnableBinaryLog),
    ILVAR_PROFILER_CALL("get_enabled", Profiler_Get_Custom_PropEnabled),
    ILVAR_PROFILER_CALL("set_enabled", Profiler_Set_Custom_PropEnabled),
    ILVAR_PROFILER_CALL("AddFramesFromFile", Profiler_CUSTOM_AddFramesFromFile),
    ILVAR_PROFILER_CALL("BeginSample", Profiler_CUSTOM_BeginSample),
    ILVAR_PROFILER_CALL("BeginSampleOnly", Profiler_CUSTOM_BeginSampleOnly),
    ILVAR_PROFILER_CALL("EndSample", Profiler_CUSTOM_EndSample),
    ILVAR_PROFILER_CALL("get_usedHeapSize", Profiler_Get_Custom_PropUsedHeapSize),
    ILVAR_PROFILER_CALL("GetRuntimeMemorySize", Profiler_CUSTOM_GetRuntimeMemorySize),
    ILVAR_PROFILER_CALL("GetMonoHeapSize", Profiler_CUSTOM_GetMonoHeapSize),
    ILVAR_PROFILER_CALL("GetMonoUsedSize", Profiler_CUSTOM_GetMonoUsedSize),
};

#undef ILVAR_PROFILER_CALL

const InternalCall kLayerMaskBindings[] = {
    {"IlvarEngine.LayerMask::LayerToName", InternalCallEntry<&LayerMask_CUSTOM_LayerToName>()},
    {"IlvarEngine.LayerMask::NameToLayer", InternalCallEntry<&LayerMask_CUSTOM_NameToLayer>()},
};

const InternalCall kCursorBindings[] = {
    {"IlvarEngine.Cursor::INTERNAL_CALL_SetCursor", InternalCallEntry<&Cursor_CUSTOM_INTERNAL_CALL_SetCursor>()},
};
} // namespace MiscBindings
} // namespace

// The array is passed without a count, so adding a row to a table needs no change in its getter.
InternalCallTable GetProfilerBindings()
{
    return InternalCallTable(MiscBindings::kProfilerBindings);
}

InternalCallTable GetLayerMaskBindings()
{
    return InternalCallTable(MiscBindings::kLayerMaskBindings);
}

InternalCallTable GetCursorBindings()
{
    return InternalCallTable(MiscBindings::kCursorBindings);
}
