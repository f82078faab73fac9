/*
 * Implements the native functions behind the managed Application class and lists them in constant
 * tables that pair a managed name with an entry point. A call converts its managed arguments,
 * hands the work to an engine service and converts the result back. The input manager, build
 * settings and player settings are fetched as pointers that may be null, and the calls then do
 * nothing or fall back to a neutral value. Log entries travel the other way: SetLogCallbackDefined
 * installs ForwardLogEntryToScripts, which invokes a managed method for an entry. The only state
 * kept here is the reported platform value and a per-thread flag that stops the log hook from
 * re-entering itself.
 */
#include "Runtime/ExportGenerated/ApplicationBindings.h"

#include "Platform/DeviceQueries/DeviceQueries.h"
#include "Platform/DeviceQueries/PlatformInfo.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/ExportGenerated/AsyncOperationBindings.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Misc/BuildSettings.h"
#include "Runtime/Misc/Screenshot.h"
#include "Runtime/Misc/LevelLoading.h"
#include "Runtime/Misc/PlayerLoop.h"
#include "Runtime/Misc/PlayerServices.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Misc/PreloadManager.h"
#include "Runtime/Misc/UserAuthorizationManager.h"
#include "Runtime/Mono/CommonScriptingClasses.h"
#include "Runtime/Mono/MonoRuntime.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Mono/ScriptingObjectLink.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Serialize/EngineVersion.h"
#include "Runtime/Utilities/ApplicationPaths.h"
#include "Runtime/Utilities/Format.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/Word.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

namespace
{
namespace ApplicationBindings
{
// The platform value of this player (the iPhone player).
const int kPlatformValue = 8;
// Both get_platform and GetPlatformValue read this variable, so a test override changes what
// scripts and native callers see together. It is a plain int with no synchronization.
int gPlatformValue = kPlatformValue;
// The mode of the intentional fatal error: error, fatal, report as a bug.
const uint32_t kFatalErrorMode = kError | kFatal | kReportBug;

// True while this thread is inside ForwardLogEntryToScripts. It is per thread, so one thread
// forwarding an entry does not suppress the entries that another thread logs meanwhile.
thread_local bool tForwardingLogEntry = false;

} // namespace ApplicationBindings
} // namespace

// Stores the value without checking it, and the override stays until the next call. A test has to
// put 8 back itself.
void SetPlatformValueForTests(int value)
{
    ApplicationBindings::gPlatformValue = value;
}

int GetPlatformValue()
{
    return ApplicationBindings::gPlatformValue;
}

namespace
{
namespace ApplicationBindings
{
// Turns a null managed string into an empty one, so the calls below accept null from scripts. Code
// after it can no longer tell null from an empty string.
std::string NameText(ScriptingStringPtr text)
{
    return text != nullptr ? ManagedStringToString(text) : std::string();
}

// ---- Quitting ----

// The frame loop reads the input manager's flag after each frame; before the input manager is
// loaded there is no player to quit.
void Application_CUSTOM_Quit()
{
    if (InputManager* input = GetInputManagerPtr())
        input->QuitApplication();
}

// Does nothing while the input manager is missing, like Quit.
void Application_CUSTOM_CancelQuit()
{
    if (InputManager* input = GetInputManagerPtr())
        input->CancelQuit();
}

// ---- Levels ----

int Application_Get_Custom_PropLoadedLevel()
{
    return GetLoadedLevel();
}

ScriptingStringPtr Application_Get_Custom_PropLoadedLevelName()
{
    return CreateManagedStringFromStdString(GetLoadedLevelName());
}

// Passes both the name and the index on; a null name arrives as an empty string. Which of the two
// selects the level is decided in LoadLevelAsync, not here.
ScriptingObjectPtr Application_CUSTOM_LoadLevelAsync(ScriptingStringPtr levelName, int index, ManagedBoolArgument additive,
                                                     ManagedBoolArgument mustCompleteNextFrame)
{
    AsyncOperation* operation = LoadLevelAsync(NameText(levelName), index, IsManagedTrue(additive), IsManagedTrue(mustCompleteNextFrame));
    // The managed object takes over the operation's reference, so nothing is released here. A null
    // operation gives scripts null, and if no managed object can be made the operation is released
    // and null is returned.
    return CreateManagedAsyncOperation(operation, kCommonAsyncOperation);
}

ManagedBoolResult Application_Get_Custom_PropIsLoadingLevel()
{
    return ToManagedBool(IsLoadingLevel());
}

int Application_Get_Custom_PropLevelCount()
{
    return GetLevelCount();
}

// Valid indices run from 0 to the level count less one. With 3 levels, 0 and 2 pass while -1 and 3
// fail; with no levels nothing passes. The progress and availability calls by index share this
// test, so they agree on which levels exist.
bool IsBuildLevelIndex(int index)
{
    return index >= 0 && index < GetLevelCount();
}

// Every level of this player is on the device.
float Application_CUSTOM_GetStreamProgressForLevel(int levelIndex)
{
    return IsBuildLevelIndex(levelIndex) ? 1.0f : 0.0f;
}

// The name is not looked at: unlike the call by index, which gives 0 for an index outside the
// build, this one reports full progress for any text.
float Application_CUSTOM_GetStreamProgressForLevelByName(ScriptingStringPtr)
{
    return 1.0f;
}

// A constant, not a measurement: no byte count is kept for levels that are already on the device.
int Application_Get_Custom_PropStreamedBytes()
{
    return 0;
}

ManagedBoolResult Application_CUSTOM_CanStreamedLevelBeLoaded(int levelIndex)
{
    return ToManagedBool(IsBuildLevelIndex(levelIndex));
}

// Looks in two places: first the build's own level list, then the streamed levels. A level found
// in either one counts as loadable.
ManagedBoolResult Application_CUSTOM_CanStreamedLevelBeLoadedByName(ScriptingStringPtr levelName)
{
    const std::string name = NameText(levelName);
    BuildSettings* buildSettings = GetBuildSettingsIfLoaded();
    // An index of -1 means the build has no level of that name. That case, and build settings that
    // are not loaded yet, both fall through to the streamed levels instead of answering false at
    // once.
    if (buildSettings != nullptr && buildSettings->GetLevelIndexByName(name) != -1)
        return ToManagedBool(true);
    return ToManagedBool(IsStreamedLevelAvailable(name));
}

// ---- The player ----

ManagedBoolResult Application_Get_Custom_PropIsPlaying()
{
    return ToManagedBool(IsWorldRunning());
}

// Fixed at false, as is the web player answer below, so script branches for those hosts are not
// taken. SetPlatformValueForTests does not change either of them; it only affects the platform
// value.
ManagedBoolResult Application_Get_Custom_PropIsEditor()
{
    return ToManagedBool(false);
}

ManagedBoolResult Application_Get_Custom_PropIsWebPlayer()
{
    return ToManagedBool(false);
}

int Application_Get_Custom_PropPlatform()
{
    return gPlatformValue;
}

void Application_CUSTOM_CaptureScreenshot(ScriptingStringPtr fileName, int superSize)
{
    RequestScreenshot(NameText(fileName), superSize);
}

ManagedBoolResult Application_Get_Custom_PropRunInBackground()
{
    return ToManagedBool(GetRunInBackground());
}

void Application_Set_Custom_PropRunInBackground(ManagedBoolArgument value)
{
    SetRunInBackground(IsManagedTrue(value));
}

// A target without a native object behind it is ignored silently; no managed exception is raised
// for it here.
void Application_CUSTOM_DontDestroyOnLoad(ScriptingObjectPtr target)
{
    if (Object* object = ManagedObjectToObject(target))
        DontDestroyOnLoad(object);
}

ScriptingStringPtr Application_Get_Custom_PropDataPath()
{
    return CreateManagedStringFromStdString(GetDataPath());
}

ScriptingStringPtr Application_Get_Custom_PropStreamingAssetsPath()
{
    return CreateManagedStringFromStdString(GetStreamingAssetsPath());
}

ScriptingStringPtr Application_Get_Custom_PropPersistentDataPath()
{
    return CreateManagedStringFromStdString(GetPersistentDataPath());
}

ScriptingStringPtr Application_Get_Custom_PropTemporaryCachePath()
{
    return CreateManagedStringFromStdString(GetTemporaryCachePath());
}

// Before the player settings are loaded scripts get an empty string, not null, so they can use the
// result without a null test. The absolute URL below follows the same rule.
ScriptingStringPtr Application_Get_Custom_PropSrcValue()
{
    PlayerSettings* settings = GetPlayerSettingsIfLoaded();
    return CreateManagedStringFromStdString(settings != nullptr ? settings->srcValue : std::string());
}

ScriptingStringPtr Application_Get_Custom_PropAbsoluteURL()
{
    PlayerSettings* settings = GetPlayerSettingsIfLoaded();
    return CreateManagedStringFromStdString(settings != nullptr ? settings->absoluteURL : std::string());
}

// No page hosts this player: the call is only logged.
void Application_CUSTOM_Internal_ExternalCall(ScriptingStringPtr script)
{
    LogString(Format("External Call: %s", NameText(script).c_str()));
}

// ---- Version and settings ----

ScriptingStringPtr Application_Get_Custom_PropIlvarVersion()
{
    return CreateManagedString(kIlvarReleaseString);
}

// Returns 0 while the build settings are not loaded. This is the version stored with the build,
// whereas get_ilvarVersion returns the string compiled into the engine.
int Application_CUSTOM_GetBuildIlvarVersion()
{
    BuildSettings* buildSettings = GetBuildSettingsIfLoaded();
    return buildSettings != nullptr ? int(buildSettings->GetNumericVersion()) : 0;
}

// Uses ParseNumericVersion on the script's text, with null parsed as an empty string.
int Application_CUSTOM_GetNumericIlvarVersion(ScriptingStringPtr version)
{
    return int(ParseNumericVersion(NameText(version)));
}

ManagedBoolResult Application_Get_Custom_PropWebSecurityEnabled()
{
    return ToManagedBool(false);
}

ScriptingStringPtr Application_Get_Custom_PropWebSecurityHostUrl()
{
    return CreateManagedString("");
}

void Application_CUSTOM_OpenURL(ScriptingStringPtr url)
{
    // The local copy owns the characters that c_str points to, so it has to live until CallService
    // returns. A service that needs the address later must copy it.
    const std::string text = NameText(url);
    CallService(GetPlayerServices().openURL, text.c_str());
}

// Crash testing. The signal's default action is restored first: the runtime's own handlers would
// try to report a managed crash instead of ending the process.
void Application_CUSTOM_CommitSuicide(int mode)
{
    // Mode 0 ends the process by a segmentation fault signal, mode 1 logs a fatal error and mode 2
    // aborts. Any other mode does nothing and returns to the script.
    switch (mode)
    {
        case 0:
            printf("Committing suicide -- Intentionally Dereferencing NULL pointer\n");
            // Standard output may be buffered, and a process killed by a signal does not flush it.
            // Without this the message could be lost.
            fflush(stdout);
            signal(SIGSEGV, SIG_DFL);
            // Raises the signal directly rather than reading a null address, which is undefined
            // behaviour that a compiler may remove or change.
            raise(SIGSEGV);
            // Reached only if raise returns, for example because the signal is blocked. _exit ends
            // the process without running exit handlers or static destructors.
            _exit(EXIT_FAILURE);
        case 1:
            // The log call gets the error, fatal and report flags together. If it returns, the
            // script simply continues after the call.
            LogMessage("Intentionally caused fatal error", 0, __FILE__, __LINE__, kFatalErrorMode, 0, 0);
            break;
        case 2:
            signal(SIGABRT, SIG_DFL);
            abort();
        default:
            break;
    }
}

int Application_Get_Custom_PropTargetFrameRate()
{
    return GetTargetFrameRate();
}

void Application_Set_Custom_PropTargetFrameRate(int rate)
{
    SetTargetFrameRate(rate);
}

int Application_Get_Custom_PropSystemLanguage()
{
    return GetSystemLanguageIndex();
}

// ---- The scripts' log handler ----

void Application_CUSTOM_SetLogCallbackDefined(ManagedBoolArgument defined, ManagedBoolArgument threaded)
{
    // Defined installs the native hook and not defined passes null in its place, so entries stop
    // being forwarded. The script's own handler is not passed here: the hook always calls the same
    // managed method, which has to find the handler itself.
    SetLogCallback(IsManagedTrue(defined) ? &ForwardLogEntryToScripts : nullptr, IsManagedTrue(threaded));
}

int Application_Get_Custom_PropBackgroundLoadingPriority()
{
    return GetPreloadManager().GetThreadPriority();
}

void Application_Set_Custom_PropBackgroundLoadingPriority(int priority)
{
    GetPreloadManager().SetThreadPriority(priority);
}

int Application_Get_Custom_PropInternetReachability()
{
    return GetInternetReachability();
}

// ---- Device authorization ----

ScriptingObjectPtr Application_CUSTOM_RequestUserAuthorization(int mode)
{
    // Ownership works as in LoadLevelAsync: the operation's reference passes to the managed
    // object, or is released if that object cannot be made.
    return CreateManagedAsyncOperation(GetUserAuthorizationManager().RequestUserAuthorization(mode), kCommonAsyncOperation);
}

ManagedBoolResult Application_CUSTOM_HasUserAuthorization(int mode)
{
    return ToManagedBool(GetUserAuthorizationManager().HasUserAuthorization(mode));
}

// Answers a pending request through the same manager that created it in RequestUserAuthorization.
// Both flags must go through IsManagedTrue, since managed booleans arrive in their own argument
// type.
void Application_CUSTOM_ReplyToUserAuthorizationRequest(ManagedBoolArgument reply, ManagedBoolArgument remember)
{
    GetUserAuthorizationManager().ReplyToUserAuthorizationRequest(IsManagedTrue(reply), IsManagedTrue(remember));
}

int Application_CUSTOM_GetUserAuthorizationRequestMode_Internal()
{
    return GetUserAuthorizationManager().GetUserAuthorizationRequestMode();
}

// Internal development builds only.
void Reproduction_CUSTOM_CaptureScreenshot()
{
    // The call is still registered below, so scripts reach this exception with its explanation
    // instead of failing to resolve the method.
    ThrowEngineException("This method only works with internal development builds.");
}

// Adjacent string literals are joined at compile time, so NAME has to be a literal: "Quit" becomes
// "IlvarEngine.Application::Quit". The function is a template argument of InternalCallEntry, which
// gives each function an entry of its own.
#define ILVAR_APPLICATION_CALL(NAME, FUNCTION) {"IlvarEngine.Application::" NAME, InternalCallEntry<&FUNCTION>()}

// Binding is by name, so each string must match the managed method exactly, with get_ and set_
// prefixes for properties. A function that is written above but not listed here cannot be called
// from scripts. The header states the number of entries and their order; keep both in step when
// adding one.
const InternalCall kApplicationBindings[] = {
    ILVAR_APPLICATION_CALL("Quit", Application_CUSTOM_Quit),
    ILVAR_APPLICATION_CALL("CancelQuit", Application_CUSTOM_CancelQuit),
    ILVAR_APPLICATION_CALL("get_loadedLevel", Application_Get_Custom_PropLoadedLevel),
    ILVAR_APPLICATION_CALL("get_loadedLevelName", Application_Get_Custom_PropLoadedLevelName),
    ILVAR_APPLICATION_CALL("LoadLevelAsync", Application_CUSTOM_LoadLevelAsync),
    ILVAR_APPLICATION_CALL("get_isLoadingLevel", Application_Get_Custom_PropIsLoadingLevel),
    ILVAR_APPLICATION_CALL("get_levelCount", Application_Get_Custom_PropLevelCount),
    ILVAR_APPLICATION_CALL("GetStreamProgressForLevel", Application_CUSTOM_GetStreamProgressForLevel),
    ILVAR_APPLICATION_CALL("GetStreamProgressForLevelByName", Application_CUSTOM_GetStreamProgressForLevelByName),
    ILVAR_APPLICATION_CALL("get_streamedBytes", Application_Get_Custom_PropStreamedBytes),
    ILVAR_APPLICATION_CALL("CanStreamedLevelBeLoaded", Application_CUSTOM_CanStreamedLevelBeLoaded),
    ILVAR_APPLICATION_CALL("CanStreamedLevelBeLoadedByName", Application_CUSTOM_CanStreamedLevelBeLoadedByName),
    ILVAR_APPLICATION_CALL("get_isPlaying", Application_Get_Custom_PropIsPlaying),
    ILVAR_APPLICATION_CALL("get_isEditor", Application_Get_Custom_PropIsEditor),
    ILVAR_APPLICATION_CALL("get_isWebPlayer", Application_Get_Custom_PropIsWebPlayer),
    ILVAR_APPLICATION_CALL("get_platform", Application_Get_Custom_PropPlatform),
    ILVAR_APPLICATION_CALL("CaptureScreenshot", Application_CUSTOM_CaptureScreenshot),
    ILVAR_APPLICATION_CALL("get_runInBackground", Application_Get_Custom_PropRunInBackground),
    ILVAR_APPLICATION_CALL("set_runInBackground", Application_Set_Custom_PropRunInBackground),
    ILVAR_APPLICATION_CALL("DontDestroyOnLoad", Application_CUSTOM_DontDestroyOnLoad),
    ILVAR_APPLICATION_CALL("get_dataPath", Application_Get_Custom_PropDataPath),
    ILVAR_APPLICATION_CALL("get_streamingAssetsPath", Application_Get_Custom_PropStreamingAssetsPath),
    ILVAR_APPLICATION_CALL("get_persistentDataPath", Application_Get_Custom_PropPersistentDataPath),
    ILVAR_APPLICATION_CALL("get_temporaryCachePath", Application_Get_Custom_PropTemporaryCachePath),
    ILVAR_APPLICATION_CALL("get_srcValue", Application_Get_Custom_PropSrcValue),
    ILVAR_APPLICATION_CALL("get_absoluteURL", Application_Get_Custom_PropAbsoluteURL),
    ILVAR_APPLICATION_CALL("Internal_ExternalCall", Application_CUSTOM_Internal_ExternalCall),
    ILVAR_APPLICATION_CALL("get_ilvarVersion", Application_Get_Custom_PropIlvarVersion),
    ILVAR_APPLICATION_CALL("GetBuildIlvarVersion", Application_CUSTOM_GetBuildIlvarVersion),
    ILVAR_APPLICATION_CALL("GetNumericIlvarVersion", Application_CUSTOM_GetNumericIlvarVersion),
    ILVAR_APPLICATION_CALL("get_webSecurityEnabled", Application_Get_Custom_PropWebSecurityEnabled),
    ILVAR_APPLICATION_CALL("get_webSecurityHostUrl", Application_Get_Custom_PropWebSecurityHostUrl),
    ILVAR_APPLICATION_CALL("OpenURL", Application_CUSTOM_OpenURL),
    ILVAR_APPLICATION_CALL("CommitSuicide", Application_CUSTOM_CommitSuicide),
    ILVAR_APPLICATION_CALL("get_targetFrameRate", Application_Get_Custom_PropTargetFrameRate),
    ILVAR_APPLICATION_CALL("set_targetFrameRate", Application_Set_Custom_PropTargetFrameRate),
    ILVAR_APPLICATION_CALL("get_systemLanguage", Application_Get_Custom_PropSystemLanguage),
    ILVAR_APPLICATION_CALL("SetLogCallbackDefined", Application_CUSTOM_SetLogCallbackDefined),
    ILVAR_APPLICATION_CALL("get_backgroundLoadingPriority", Application_Get_Custom_PropBackgroundLoadingPriority),
    ILVAR_APPLICATION_CALL("set_backgroundLoadingPriority", Application_Set_Custom_PropBackgroundLoadingPriority),
    ILVAR_APPLICATION_CALL("get_internetReachability", Application_Get_Custom_PropInternetReachability),
    ILVAR_APPLICATION_CALL("RequestUserAuthorization", Application_CUSTOM_RequestUserAuthorization),
    ILVAR_APPLICATION_CALL("HasUserAuthorization", Application_CUSTOM_HasUserAuthorization),
    ILVAR_APPLICATION_CALL("ReplyToUserAuthorizationRequest", Application_CUSTOM_ReplyToUserAuthorizationRequest),
    ILVAR_APPLICATION_CALL("GetUserAuthorizationRequestMode_Internal", Application_CUSTOM_GetUserAuthorizationRequestMode_Internal),
};

#undef ILVAR_APPLICATION_CALL

// Written out without the macro because the class is in another managed namespace.
const InternalCall kReproductionBindings[] = {
    {"IlvarEngineInternal.Reproduction::CaptureScreenshot", InternalCallEntry<&Reproduction_CUSTOM_CaptureScreenshot>()},
};
} // namespace ApplicationBindings
} // namespace

// The array has static storage, so it stays valid for the whole run whatever the caller does with
// the table.
InternalCallTable GetApplicationBindings()
{
    return InternalCallTable(ApplicationBindings::kApplicationBindings);
}

InternalCallTable GetReproductionBindings()
{
    return InternalCallTable(ApplicationBindings::kReproductionBindings);
}

// Runs inside the logging path, so each condition that prevents the call leads to a quiet return;
// logging a complaint here would lead back into the hook.
void ForwardLogEntryToScripts(const std::string& message, const std::string& stackTrace, int logType)
{
    // The call's own failure is logged too: the hook must not enter itself again.
    if (ApplicationBindings::tForwardingLogEntry || !IsMonoRuntimeRunning() || !IsScriptingThreadAttached())
        return;
    // The manager can be missing while the runtime is already or still running, and the method may
    // not be found. Both cases end up as a null method and drop the entry.
    ScriptingManager* manager = GetScriptingManagerPtr();
    ScriptingMethodPtr method = manager != nullptr ? manager->GetCommonMethod(kCommonCallLogCallback) : nullptr;
    if (method == nullptr)
        return;
    // Set only after the last early return, so no path leaves it set by mistake. An entry logged
    // by this thread between here and the reset does not reach the scripts.
    ApplicationBindings::tForwardingLogEntry = true;
    ScriptingInvocation call(method);
    // Arguments are positional: text, stack trace, then type, in the order the managed method
    // declares them.
    call.AddString(message.c_str());
    call.AddString(stackTrace.c_str());
    call.AddInt(logType);
    // Receives an exception thrown by the script's handler, so that it is not raised into whatever
    // code was logging. The object is not examined here.
    ScriptingObjectPtr exception = nullptr;
    call.Invoke(&exception);
    ApplicationBindings::tForwardingLogEntry = false;
}
