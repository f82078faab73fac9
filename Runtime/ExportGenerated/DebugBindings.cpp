/*
 * Serves the script calls for logging and the developer console, and the raw writer behind printed
 * text. Log calls turn the managed string, level and context object into native log arguments,
 * while the writer sends its text straight to the console. Calls with no effect here still have
 * functions, so that scripts using them run on. Every row uses the any-thread entry, unlike the
 * collider tables, so a function added here must not count on the main thread.
 */
#include "Runtime/ExportGenerated/DebugBindings.h"

#include "Runtime/Math/Color.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Misc/BuildSettings.h"
#include "Runtime/Mono/MonoRuntime.h"
#include "Runtime/Mono/ScriptingObjectLink.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Utilities/LogAssert.h"

#include <string>

namespace
{
namespace DebugBindings
{
// Log levels of Internal_Log: 0 a plain log, 1 a warning, anything else an error; each may ignore
// the line number of the script frame.
uint32_t ScriptLogMode(int level)
{
    // The default case takes in every other number, so 2 and -1 are both logged as errors and no
    // message is lost to an unknown level.
    switch (level)
    {
        case 0: return kScriptingLog | kMayIgnoreLineNumber;
        case 1: return kScriptingWarning | kMayIgnoreLineNumber;
        default: return kScriptingError | kMayIgnoreLineNumber;
    }
}

void Debug_CUSTOM_Internal_Log(int level, ScriptingStringPtr message, ScriptingObjectPtr context)
{
    // A null message is logged as empty text rather than dropped. The named string also keeps the
    // characters alive until LogMessage returns.
    const std::string text = message != nullptr ? ManagedStringToString(message) : std::string();
    LogMessage(text.c_str(), 0, "", 0, ScriptLogMode(level), GetInstanceIDFromManagedObject(context), 0);
}

void Debug_CUSTOM_Internal_LogException(ScriptingObjectPtr exception, ScriptingObjectPtr context)
{
    // With no exception there is nothing to report, so the call returns without logging, unlike
    // Internal_Log with a null message.
    if (exception != nullptr)
        LogManagedException(exception, GetInstanceIDFromManagedObject(context), "");
}

// Lines are drawn in an editor's scene view only.
void Debug_CUSTOM_INTERNAL_CALL_DrawLine(const Vector3f*, const Vector3f*, const ColorRGBAf*, float, ManagedBoolArgument)
{
}

void Debug_CUSTOM_Break()
{
}

void Debug_CUSTOM_DebugBreak()
{
}

void Debug_CUSTOM_ClearDeveloperConsole()
{
}

ManagedBoolResult Debug_Get_Custom_PropDeveloperConsoleVisible()
{
    // The setter below ignores its argument, so this stays false even after a script sets the
    // property to true.
    return ToManagedBool(false);
}

void Debug_Set_Custom_PropDeveloperConsoleVisible(ManagedBoolArgument)
{
}

ManagedBoolResult Debug_Get_Custom_PropIsDebugBuild()
{
    // The settings may not be loaded yet; until they are, the answer is false.
    BuildSettings* buildSettings = GetBuildSettingsIfLoaded();
    return ToManagedBool(buildSettings != nullptr && buildSettings->isDebugBuild);
}

void Debug_CUSTOM_OpenConsoleFile()
{
    ErrorString("Opening Console File is not supported on this platform.");
}

// The text unchanged, with no level and no file or line: what a script prints, on a quiet terminal
// too.
void IlvarLogWriter_CUSTOM_WriteStringToIlvarLog(ScriptingStringPtr text)
{
    if (text == nullptr)
        return;
    const std::string utf8 = ManagedStringToString(text);
    // The text goes in as an argument, not as the format, so a script that prints "50%d" gets
    // exactly that.
    ConsoleErrorPrintf("%s", utf8.c_str());
}

// The empty functions need their rows too: the Mono runtime raises an exception when a script
// calls an internal method that has no registered function.
const InternalCall kDebugBindings[] = {
    {"IlvarEngine.Debug::INTERNAL_CALL_DrawLine", AnyThreadInternalCallEntry<&Debug_CUSTOM_INTERNAL_CALL_DrawLine>()},
    {"IlvarEngine.Debug::Break", AnyThreadInternalCallEntry<&Debug_CUSTOM_Break>()},
    {"IlvarEngine.Debug::DebugBreak", AnyThreadInternalCallEntry<&Debug_CUSTOM_DebugBreak>()},
    {"IlvarEngine.Debug::Internal_Log", AnyThreadInternalCallEntry<&Debug_CUSTOM_Internal_Log>()},
    {"IlvarEngine.Debug::Internal_LogException", AnyThreadInternalCallEntry<&Debug_CUSTOM_Internal_LogException>()},
    {"IlvarEngine.Debug::ClearDeveloperConsole", AnyThreadInternalCallEntry<&Debug_CUSTOM_ClearDeveloperConsole>()},
    {"IlvarEngine.Debug::get_developerConsoleVisible", AnyThreadInternalCallEntry<&Debug_Get_Custom_PropDeveloperConsoleVisible>()},
    {"IlvarEngine.Debug::set_developerConsoleVisible", AnyThreadInternalCallEntry<&Debug_Set_Custom_PropDeveloperConsoleVisible>()},
    {"IlvarEngine.Debug::get_isDebugBuild", AnyThreadInternalCallEntry<&Debug_Get_Custom_PropIsDebugBuild>()},
    {"IlvarEngine.Debug::OpenConsoleFile", AnyThreadInternalCallEntry<&Debug_CUSTOM_OpenConsoleFile>()},
};

const InternalCall kLogWriterBindings[] = {
    {"IlvarEngine.IlvarLogWriter::WriteStringToIlvarLog", AnyThreadInternalCallEntry<&IlvarLogWriter_CUSTOM_WriteStringToIlvarLog>()},
};
} // namespace DebugBindings
} // namespace

InternalCallTable GetDebugBindings()
{
    return InternalCallTable(DebugBindings::kDebugBindings);
}

InternalCallTable GetLogWriterBindings()
{
    return InternalCallTable(DebugBindings::kLogWriterBindings);
}
