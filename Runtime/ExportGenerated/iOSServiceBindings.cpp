/*
 * Serves script calls about the device, the screen, location, movies and the activity indicator.
 * Most functions only convert arguments and results between managed and native form around one
 * engine call. Requests for the shell go through function pointers in the player services, each
 * tested first, so a shell that leaves one out ignores the request. Two choices, the display
 * buffer depth and the indicator style, are kept in the player settings once these are loaded and
 * in variables here until then. Handheld and iPhoneUtils share the same movie and vibration code.
 */
#include "Runtime/ExportGenerated/iOSServiceBindings.h"

#include "Platform/DeviceQueries/DeviceQueries.h"
#include "Platform/Folders/NoBackupFlag.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/Input/LocationInput.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Misc/PlayerServices.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoRuntime.h"
#include "Runtime/Mono/ScriptingUtility.h"


namespace
{
namespace iOSServiceBindings
{
// ---- Handheld ----

// Each channel: not a number or below 0 gives 0, above 1 gives 255, else channel x 255 + 0.5 truncated.
uint8_t ColorByte(float channel)
{
    // Written as a negated test because every comparison with a NaN is false: channel < 0.0f would
    // let it through to the cast below, whose result would be undefined.
    if (!(channel >= 0.0f))
        return 0;
    // Cut off before the cast, since 2.0 would give 510.5, more than a byte can hold.
    if (channel > 1.0f)
        return 255;
    // Adding a half makes the truncation round to nearest: 0.5 gives 127.5 + 0.5 = 128, and 1.0
    // gives 255.5, which truncates to 255.
    return uint8_t(channel * 255.0f + 0.5f);
}

// Common end of the three movie calls. The control and scaling modes pass through as the script
// gave them, with no range check here.
void PlayMovie(ScriptingStringPtr path, const ColorRGBAf* color, int controlMode, int scalingMode)
{
    // A null colour stands for opaque black.
    const ColorRGBAf background = color != nullptr ? *color : ColorRGBAf(0.0f, 0.0f, 0.0f, 1.0f);
    // Red, green, blue, alpha, in that order. These bytes and the path text below are locals, so
    // the pointers handed to the shell are good only during the call; a shell that plays the movie
    // later has to copy them.
    const uint8_t bytes[4] = {ColorByte(background.r), ColorByte(background.g), ColorByte(background.b), ColorByte(background.a)};
    const std::string text = ManagedStringToString(path);
    if (GetPlayerServices().playFullScreenMovie != nullptr)
        GetPlayerServices().playFullScreenMovie(text.c_str(), bytes, controlMode, scalingMode);
}

void Handheld_CUSTOM_INTERNAL_CALL_PlayFullScreenMovie(ScriptingStringPtr path, const ColorRGBAf* color, int controlMode, int scalingMode)
{
    PlayMovie(path, color, controlMode, scalingMode);
}

void Handheld_CUSTOM_Vibrate() { Vibrate(); }

// The player settings' choices; before the settings are loaded (no player), kept here.
bool g32BitDisplayBuffer = true;
// Used only while no settings are loaded. Once they are, the getter answers with the settings' own
// value, whatever was kept here.
int gActivityIndicatorStyle = -1;

// Both setters call this after storing their value, so a shell that reads the choice back from
// here sees the new one.
void PlayerSettingsChanged()
{
    if (GetPlayerServices().playerSettingsChanged != nullptr)
        GetPlayerServices().playerSettingsChanged();
}

// Looks in the same place the setter writes to. A false set before the settings load is read back
// as false until then; afterwards the loaded settings decide.
ManagedBoolResult Handheld_Get_Custom_PropUse32BitDisplayBuffer()
{
    PlayerSettings* settings = GetPlayerSettingsIfLoaded();
    return ToManagedBool(settings != nullptr ? settings->use32BitDisplayBuffer : g32BitDisplayBuffer);
}

void Handheld_Set_Custom_PropUse32BitDisplayBuffer(ManagedBoolArgument value)
{
    if (PlayerSettings* settings = GetPlayerSettingsIfLoaded())
        settings->use32BitDisplayBuffer = IsManagedTrue(value);
    else
        g32BitDisplayBuffer = IsManagedTrue(value);
    // Reached from both branches, and also when the new value equals the old one.
    PlayerSettingsChanged();
}

// Stores the style and reports the change, but does not show the indicator; StartActivityIndicator
// passes the style on when it is called.
void Handheld_CUSTOM_SetActivityIndicatorStyleImpl(int style)
{
    if (PlayerSettings* settings = GetPlayerSettingsIfLoaded())
        settings->iosShowActivityIndicatorOnLoading = style;
    else
        gActivityIndicatorStyle = style;
    PlayerSettingsChanged();
}

// Also used by StartActivityIndicator, so what a script reads and what the shell is given come
// from the same source.
int Handheld_CUSTOM_GetActivityIndicatorStyle()
{
    PlayerSettings* settings = GetPlayerSettingsIfLoaded();
    return settings != nullptr ? settings->iosShowActivityIndicatorOnLoading : gActivityIndicatorStyle;
}

// The style is read at the moment of the call, so a script sets it before starting the indicator.
void Handheld_CUSTOM_StartActivityIndicator()
{
    if (GetPlayerServices().startActivityIndicator != nullptr)
        GetPlayerServices().startActivityIndicator(Handheld_CUSTOM_GetActivityIndicatorStyle());
}

// Starts and stops are not counted here: after two starts, a single stop is passed to the shell
// just the same.
void Handheld_CUSTOM_StopActivityIndicator()
{
    if (GetPlayerServices().stopActivityIndicator != nullptr)
        GetPlayerServices().stopActivityIndicator();
}

// Compiled shaders are not kept between runs: nothing to clear.
void Handheld_CUSTOM_ClearShaderCache() {}

// ---- iPhone ----

int iPhone_Get_Custom_PropGeneration() { return GetDeviceGeneration(); }
// Marks the path through the engine's backup service; ResetNoBackupFlag is the reverse.
void iPhone_CUSTOM_SetNoBackupFlag(ScriptingStringPtr path) { SetNoBackupFlag(ManagedStringToString(path)); }
void iPhone_CUSTOM_ResetNoBackupFlag(ScriptingStringPtr path) { ClearNoBackupFlag(ManagedStringToString(path)); }

// ---- iPhoneSettings ----

// The current orientation, and what scripts ask for: the shell turns to it on a later frame.
int iPhoneSettings_Get_Custom_PropScreenOrientation()
{
    // Gives 0 while there is no screen manager, so a script can ask at any time.
    return GetScreenManagerPtr() != nullptr ? GetScreenManager().GetScreenOrientation() : 0;
}
// Only records a request, which is dropped when there is no screen manager. The getter above reads
// the current orientation, not the request, so the two can differ for a while.
void iPhoneSettings_Set_Custom_PropScreenOrientation(int orientation)
{
    if (GetScreenManagerPtr() != nullptr)
        GetScreenManager().SetRequestedOrientation(orientation);
}
// True for orientation 1 alone; any other value reads as false, and so does the 0 given without a
// screen manager.
ManagedBoolResult iPhoneSettings_Get_Custom_PropVerticalOrientation() { return ToManagedBool(iPhoneSettings_Get_Custom_PropScreenOrientation() == 1); }
// Portrait for true, landscape left for false.
void iPhoneSettings_Set_Custom_PropVerticalOrientation(ManagedBoolArgument vertical)
{
    // The 1 written here is the value the getter tests for, so true reads back as true once the
    // screen has turned.
    iPhoneSettings_Set_Custom_PropScreenOrientation(IsManagedTrue(vertical) ? 1 : 3);
}
ManagedBoolResult iPhoneSettings_Get_Custom_PropScreenCanDarken() { return ToManagedBool(GetScreenCanDarken()); }
void iPhoneSettings_Set_Custom_PropScreenCanDarken(ManagedBoolArgument value) { SetScreenCanDarken(IsManagedTrue(value)); }
// This and the four getters below each make a managed string from the text the device query
// returns.
ScriptingStringPtr iPhoneSettings_Get_Custom_PropUniqueIdentifier() { return CreateManagedString(GetDeviceIdentifier()); }
ScriptingStringPtr iPhoneSettings_Get_Custom_PropName() { return CreateManagedString(GetDeviceName()); }
ScriptingStringPtr iPhoneSettings_Get_Custom_PropModel() { return CreateManagedString(GetHardwareModel()); }
ScriptingStringPtr iPhoneSettings_Get_Custom_PropSystemName() { return CreateManagedString(GetSystemName()); }
ScriptingStringPtr iPhoneSettings_Get_Custom_PropSystemVersion() { return CreateManagedString(GetSystemVersion()); }
int iPhoneSettings_Get_Custom_PropInternetReachability() { return GetInternetReachability(); }
// The same query as iPhone's get_generation, so both classes report the same device.
int iPhoneSettings_Get_Custom_PropGeneration() { return GetDeviceGeneration(); }
int iPhoneSettings_Get_Custom_PropLocationServiceStatus() { return GetLocationServiceStatus(); }
ManagedBoolResult iPhoneSettings_Get_Custom_PropLocationServiceEnabledByUser() { return ToManagedBool(IsLocationServiceEnabledByUser()); }
void iPhoneSettings_CUSTOM_StartLocationServiceUpdates(float desiredAccuracy, float updateDistance)
{
    // Accuracy and distance are set before the start, so the service has them from its first
    // update.
    SetDesiredLocationAccuracy(desiredAccuracy, updateDistance);
    StartLocationService();
}
void iPhoneSettings_CUSTOM_StopLocationServiceUpdates() { StopLocationService(); }

// ---- iPhoneUtils ----

void iPhoneUtils_CUSTOM_INTERNAL_CALL_PlayMovie(ScriptingStringPtr path, const ColorRGBAf* color, int controlMode, int scalingMode)
{
    PlayMovie(path, color, controlMode, scalingMode);
}
// The address takes the same route as a file path. Nothing marks it as a URL from here on, so the
// shell has only the text to tell the two apart.
void iPhoneUtils_CUSTOM_INTERNAL_CALL_PlayMovieURL(ScriptingStringPtr url, const ColorRGBAf* color, int controlMode, int scalingMode)
{
    PlayMovie(url, color, controlMode, scalingMode);
}
// Same engine call as Handheld's Vibrate.
void iPhoneUtils_CUSTOM_Vibrate() { Vibrate(); }

// Builds the full name from class and member: "iPhone" and "get_generation" give
// "IlvarEngine.iPhone::get_generation". As the class is part of the name, iPhoneSettings can have
// a get_generation too.
#define ENTRY(cls, name, function) {"IlvarEngine." cls "::" name, InternalCallEntry<&function>()}
// Rows are grouped by class. Each name must match its managed declaration letter for letter, and
// each function's parameters must match as well.
const InternalCall kiOSServiceBindings[] = {
    ENTRY("Handheld", "INTERNAL_CALL_PlayFullScreenMovie", Handheld_CUSTOM_INTERNAL_CALL_PlayFullScreenMovie),
    ENTRY("Handheld", "Vibrate", Handheld_CUSTOM_Vibrate),
    ENTRY("Handheld", "get_use32BitDisplayBuffer", Handheld_Get_Custom_PropUse32BitDisplayBuffer),
    ENTRY("Handheld", "set_use32BitDisplayBuffer", Handheld_Set_Custom_PropUse32BitDisplayBuffer),
    ENTRY("Handheld", "SetActivityIndicatorStyleImpl", Handheld_CUSTOM_SetActivityIndicatorStyleImpl),
    ENTRY("Handheld", "GetActivityIndicatorStyle", Handheld_CUSTOM_GetActivityIndicatorStyle),
    ENTRY("Handheld", "StartActivityIndicator", Handheld_CUSTOM_StartActivityIndicator),
    ENTRY("Handheld", "StopActivityIndicator", Handheld_CUSTOM_StopActivityIndicator),
    ENTRY("Handheld", "ClearShaderCache", Handheld_CUSTOM_ClearShaderCache),

    ENTRY("iPhone", "get_generation", iPhone_Get_Custom_PropGeneration),
    ENTRY("iPhone", "SetNoBackupFlag", iPhone_CUSTOM_SetNoBackupFlag),
    ENTRY("iPhone", "ResetNoBackupFlag", iPhone_CUSTOM_ResetNoBackupFlag),

    ENTRY("iPhoneSettings", "get_screenOrientation", iPhoneSettings_Get_Custom_PropScreenOrientation),
    ENTRY("iPhoneSettings", "set_screenOrientation", iPhoneSettings_Set_Custom_PropScreenOrientation),
    ENTRY("iPhoneSettings", "get_verticalOrientation", iPhoneSettings_Get_Custom_PropVerticalOrientation),
    ENTRY("iPhoneSettings", "set_verticalOrientation", iPhoneSettings_Set_Custom_PropVerticalOrientation),
    ENTRY("iPhoneSettings", "get_screenCanDarken", iPhoneSettings_Get_Custom_PropScreenCanDarken),
    ENTRY("iPhoneSettings", "set_screenCanDarken", iPhoneSettings_Set_Custom_PropScreenCanDarken),
    ENTRY("iPhoneSettings", "get_uniqueIdentifier", iPhoneSettings_Get_Custom_PropUniqueIdentifier),
    ENTRY("iPhoneSettings", "get_name", iPhoneSettings_Get_Custom_PropName),
    ENTRY("iPhoneSettings", "get_model", iPhoneSettings_Get_Custom_PropModel),
    ENTRY("iPhoneSettings", "get_systemName", iPhoneSettings_Get_Custom_PropSystemName),
    ENTRY("iPhoneSettings", "get_systemVersion", iPhoneSettings_Get_Custom_PropSystemVersion),
    ENTRY("iPhoneSettings", "get_internetReachability", iPhoneSettings_Get_Custom_PropInternetReachability),
    ENTRY("iPhoneSettings", "get_generation", iPhoneSettings_Get_Custom_PropGeneration),
    ENTRY("iPhoneSettings", "get_locationServiceStatus", iPhoneSettings_Get_Custom_PropLocationServiceStatus),
    ENTRY("iPhoneSettings", "get_locationServiceEnabledByUser", iPhoneSettings_Get_Custom_PropLocationServiceEnabledByUser),
    ENTRY("iPhoneSettings", "StartLocationServiceUpdates", iPhoneSettings_CUSTOM_StartLocationServiceUpdates),
    ENTRY("iPhoneSettings", "StopLocationServiceUpdates", iPhoneSettings_CUSTOM_StopLocationServiceUpdates),

    ENTRY("iPhoneUtils", "INTERNAL_CALL_PlayMovie", iPhoneUtils_CUSTOM_INTERNAL_CALL_PlayMovie),
    ENTRY("iPhoneUtils", "INTERNAL_CALL_PlayMovieURL", iPhoneUtils_CUSTOM_INTERNAL_CALL_PlayMovieURL),
    ENTRY("iPhoneUtils", "Vibrate", iPhoneUtils_CUSTOM_Vibrate),
};
#undef ENTRY
} // namespace iOSServiceBindings
} // namespace

// The table is made over a static array, so the rows stay valid after the return.
InternalCallTable GetiOSServiceBindings()
{
    return InternalCallTable(iOSServiceBindings::kiOSServiceBindings);
}
