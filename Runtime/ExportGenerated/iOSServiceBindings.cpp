#include "Runtime/ExportGenerated/iOSServiceBindings.h"

#include "Platform/DeviceQueries/DeviceQueries.h"
#include "Platform/Folders/NoBackupFlag.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/Input/LocationInput.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Mono/MainThreadReleases.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoRuntime.h"
#include "Runtime/Mono/ScriptingObjectLink.h"
#include "Runtime/Mono/ScriptingUtility.h"

#include <cstdio>
#include <mutex>
#include <thread>

namespace
{
std::mutex gCallMutex;
std::vector<std::string> gCalls;
const std::thread::id gMainThread = std::this_thread::get_id();

std::string Number(double value)
{
    char text[32];
    std::snprintf(text, sizeof(text), "%.9g", value);
    return text;
}

void Record(const std::string& call)
{
    std::lock_guard<std::mutex> lock(gCallMutex);
    gCalls.push_back(call);
}

std::string ColorText(const ColorRGBAf& color)
{
    return Number(color.r) + " " + Number(color.g) + " " + Number(color.b) + " " + Number(color.a);
}

struct AdError
{
    bool set = false;
    int code = 0;
    std::string description;
    std::string reason;
};
AdError gNextAdError;

// The stand-in's ad view or interstitial.
struct AdRecord
{
    const char* className;
    int requiredSizes = 1;
    int currentSize = 1;
    bool autoSize = false;
    Vector2f position;
    int autoPosition = 0;
    bool visible = false;
    AdError error;
};

// The managed objects' first field holds their native record.
template <typename Record>
Record** Field(ScriptingObjectPtr self)
{
    return reinterpret_cast<Record**>(reinterpret_cast<char*>(self) + kManagedObjectHeaderSize);
}

template <typename Record>
Record* Native(ScriptingObjectPtr self)
{
    return self != nullptr ? *Field<Record>(self) : nullptr;
}

std::string ReleaseText(const char* className)
{
    return std::string(className) + "::Release(" + (std::this_thread::get_id() == gMainThread ? "main" : "other") + ")";
}

void ReleaseAd(void* record)
{
    AdRecord* ad = static_cast<AdRecord*>(record);
    Record(ReleaseText(ad->className));
    delete ad;
}

// Finalizers run on the collector's thread: the record goes on the main thread.
template <typename Record, MainThreadReleaseFunction* Release>
void DestroyRecord(ScriptingObjectPtr self)
{
    if (self == nullptr)
        return;
    Record* record = *Field<Record>(self);
    *Field<Record>(self) = nullptr;
    if (record != nullptr)
        QueueMainThreadRelease(Release, record);
}

ScriptingObjectPtr ErrorObject(const AdError& error)
{
    if (!error.set)
        return nullptr;
    // Made by class name, its fields set by name, as the ad service reports errors.
    ScriptingObjectPtr object = CreateManagedObject(GetMonoManager().GetEngineClass("ADError"));
    SetManagedInt32FieldByName(object, "m_Code", error.code);
    SetManagedStringFieldByName(object, "m_Description", error.description);
    SetManagedStringFieldByName(object, "m_Reason", error.reason);
    return object;
}

// ---- Handheld ----

void PlayMovie(const char* call, ScriptingStringPtr path, const ColorRGBAf* color, int controlMode, int scalingMode)
{
    Record(std::string(call) + "(" + ManagedStringToString(path) + ", " + (color != nullptr ? ColorText(*color) : std::string("none")) + ", " +
           std::to_string(controlMode) + ", " + std::to_string(scalingMode) + ")");
}

void Handheld_CUSTOM_INTERNAL_CALL_PlayFullScreenMovie(ScriptingStringPtr path, const ColorRGBAf* color, int controlMode, int scalingMode)
{
    PlayMovie("Handheld::PlayFullScreenMovie", path, color, controlMode, scalingMode);
}

void Handheld_CUSTOM_Vibrate() { Vibrate(); }

bool g32BitDisplayBuffer = true;
int gActivityIndicatorStyle = -1;

ManagedBoolResult Handheld_Get_Custom_PropUse32BitDisplayBuffer() { return ToManagedBool(g32BitDisplayBuffer); }
void Handheld_Set_Custom_PropUse32BitDisplayBuffer(ManagedBoolArgument value) { g32BitDisplayBuffer = IsManagedTrue(value); }
void Handheld_CUSTOM_SetActivityIndicatorStyleImpl(int style) { gActivityIndicatorStyle = style; }
int Handheld_CUSTOM_GetActivityIndicatorStyle() { return gActivityIndicatorStyle; }
void Handheld_CUSTOM_StartActivityIndicator() { Record("Handheld::StartActivityIndicator(" + std::to_string(gActivityIndicatorStyle) + ")"); }
void Handheld_CUSTOM_StopActivityIndicator() { Record("Handheld::StopActivityIndicator()"); }
void Handheld_CUSTOM_ClearShaderCache() { Record("Handheld::ClearShaderCache()"); }

// ---- iPhone ----

int iPhone_Get_Custom_PropGeneration() { return GetDeviceGeneration(); }
void iPhone_CUSTOM_SetNoBackupFlag(ScriptingStringPtr path) { SetNoBackupFlag(ManagedStringToString(path)); }
void iPhone_CUSTOM_ResetNoBackupFlag(ScriptingStringPtr path) { ClearNoBackupFlag(ManagedStringToString(path)); }

// ---- iPhoneSettings ----

// The current orientation, and what scripts ask for: the shell turns to it on a later frame.
int iPhoneSettings_Get_Custom_PropScreenOrientation()
{
    return GetScreenManagerPtr() != nullptr ? GetScreenManager().GetScreenOrientation() : 0;
}
void iPhoneSettings_Set_Custom_PropScreenOrientation(int orientation)
{
    if (GetScreenManagerPtr() != nullptr)
        GetScreenManager().SetRequestedOrientation(orientation);
}
ManagedBoolResult iPhoneSettings_Get_Custom_PropVerticalOrientation() { return ToManagedBool(iPhoneSettings_Get_Custom_PropScreenOrientation() == 1); }
// Portrait for true, landscape left for false.
void iPhoneSettings_Set_Custom_PropVerticalOrientation(ManagedBoolArgument vertical)
{
    iPhoneSettings_Set_Custom_PropScreenOrientation(IsManagedTrue(vertical) ? 1 : 3);
}
ManagedBoolResult iPhoneSettings_Get_Custom_PropScreenCanDarken() { return ToManagedBool(GetScreenCanDarken()); }
void iPhoneSettings_Set_Custom_PropScreenCanDarken(ManagedBoolArgument value) { SetScreenCanDarken(IsManagedTrue(value)); }
ScriptingStringPtr iPhoneSettings_Get_Custom_PropUniqueIdentifier() { return CreateManagedString(GetDeviceIdentifier()); }
ScriptingStringPtr iPhoneSettings_Get_Custom_PropName() { return CreateManagedString(GetDeviceName()); }
ScriptingStringPtr iPhoneSettings_Get_Custom_PropModel() { return CreateManagedString(GetHardwareModel()); }
ScriptingStringPtr iPhoneSettings_Get_Custom_PropSystemName() { return CreateManagedString(GetSystemName()); }
ScriptingStringPtr iPhoneSettings_Get_Custom_PropSystemVersion() { return CreateManagedString(GetSystemVersion()); }
int iPhoneSettings_Get_Custom_PropInternetReachability() { return GetInternetReachability(); }
int iPhoneSettings_Get_Custom_PropGeneration() { return GetDeviceGeneration(); }
int iPhoneSettings_Get_Custom_PropLocationServiceStatus() { return GetLocationServiceStatus(); }
ManagedBoolResult iPhoneSettings_Get_Custom_PropLocationServiceEnabledByUser() { return ToManagedBool(IsLocationServiceEnabledByUser()); }
void iPhoneSettings_CUSTOM_StartLocationServiceUpdates(float desiredAccuracy, float updateDistance)
{
    SetDesiredLocationAccuracy(desiredAccuracy, updateDistance);
    StartLocationService();
}
void iPhoneSettings_CUSTOM_StopLocationServiceUpdates() { StopLocationService(); }

// ---- iPhoneUtils ----

void iPhoneUtils_CUSTOM_INTERNAL_CALL_PlayMovie(ScriptingStringPtr path, const ColorRGBAf* color, int controlMode, int scalingMode)
{
    PlayMovie("iPhoneUtils::PlayMovie", path, color, controlMode, scalingMode);
}
void iPhoneUtils_CUSTOM_INTERNAL_CALL_PlayMovieURL(ScriptingStringPtr url, const ColorRGBAf* color, int controlMode, int scalingMode)
{
    PlayMovie("iPhoneUtils::PlayMovieURL", url, color, controlMode, scalingMode);
}
void iPhoneUtils_CUSTOM_Vibrate() { Vibrate(); }

// ---- ADBannerView, ADInterstitialAd ----

AdRecord* MakeAd(ScriptingObjectPtr self, const char* className)
{
    if (self == nullptr)
        ThrowNullReferenceForMissingObject();
    AdRecord* ad = new AdRecord();
    ad->className = className;
    if (gNextAdError.set)
    {
        ad->error = gNextAdError;
        gNextAdError = AdError();
    }
    *Field<AdRecord>(self) = ad;
    return ad;
}

void ADBannerView_CUSTOM_InitWrapper(ScriptingObjectPtr self) { MakeAd(self, "ADBannerView"); }
void ADBannerView_CUSTOM_Show(ScriptingObjectPtr self)
{
    if (AdRecord* ad = Native<AdRecord>(self))
        ad->visible = true;
}
void ADBannerView_CUSTOM_Hide(ScriptingObjectPtr self)
{
    if (AdRecord* ad = Native<AdRecord>(self))
        ad->visible = false;
}
int ADBannerView_Get_Custom_PropRequiredSizeIdentifiers(ScriptingObjectPtr self)
{
    AdRecord* ad = Native<AdRecord>(self);
    return ad != nullptr ? ad->requiredSizes : 0;
}
void ADBannerView_Set_Custom_PropRequiredSizeIdentifiers(ScriptingObjectPtr self, int sizes)
{
    if (AdRecord* ad = Native<AdRecord>(self))
        ad->requiredSizes = sizes;
}
int ADBannerView_Get_Custom_PropCurrentSizeIdentifier(ScriptingObjectPtr self)
{
    AdRecord* ad = Native<AdRecord>(self);
    return ad != nullptr ? ad->currentSize : 0;
}
void ADBannerView_Set_Custom_PropCurrentSizeIdentifier(ScriptingObjectPtr self, int size)
{
    if (AdRecord* ad = Native<AdRecord>(self))
        ad->currentSize = size;
}
ManagedBoolResult ADBannerView_Get_Custom_PropAutoSize(ScriptingObjectPtr self)
{
    AdRecord* ad = Native<AdRecord>(self);
    return ToManagedBool(ad != nullptr && ad->autoSize);
}
void ADBannerView_Set_Custom_PropAutoSize(ScriptingObjectPtr self, ManagedBoolArgument value)
{
    if (AdRecord* ad = Native<AdRecord>(self))
        ad->autoSize = IsManagedTrue(value);
}
void ADBannerView_CUSTOM_INTERNAL_get_position(ScriptingObjectPtr self, Vector2f* value)
{
    AdRecord* ad = Native<AdRecord>(self);
    *value = ad != nullptr ? ad->position : Vector2f();
}
void ADBannerView_CUSTOM_INTERNAL_set_position(ScriptingObjectPtr self, const Vector2f* value)
{
    if (AdRecord* ad = Native<AdRecord>(self))
        ad->position = *value;
}
int ADBannerView_Get_Custom_PropAutoPosition(ScriptingObjectPtr self)
{
    AdRecord* ad = Native<AdRecord>(self);
    return ad != nullptr ? ad->autoPosition : 0;
}
void ADBannerView_Set_Custom_PropAutoPosition(ScriptingObjectPtr self, int position)
{
    if (AdRecord* ad = Native<AdRecord>(self))
        ad->autoPosition = position;
}
// The standard banner sizes in points: 320 x 50 portrait, 480 x 32 landscape.
void ADBannerView_CUSTOM_INTERNAL_CALL_GetSizeFromSizeIdentifier(int identifier, Vector2f* value)
{
    *value = identifier == 2 ? Vector2f(480.0f, 32.0f) : Vector2f(320.0f, 50.0f);
}
ManagedBoolResult ADBannerView_Get_Custom_PropVisible(ScriptingObjectPtr self)
{
    AdRecord* ad = Native<AdRecord>(self);
    return ToManagedBool(ad != nullptr && ad->visible);
}
// The stand-in has no ad inventory: nothing loads.
ManagedBoolResult AdNotLoaded(ScriptingObjectPtr) { return ToManagedBool(false); }
void ADBannerView_CUSTOM_CancelAction(ScriptingObjectPtr) {}
ScriptingObjectPtr AdError_Get(ScriptingObjectPtr self)
{
    AdRecord* ad = Native<AdRecord>(self);
    return ad != nullptr ? ErrorObject(ad->error) : nullptr;
}

void ADInterstitialAd_CUSTOM_InitWrapper(ScriptingObjectPtr self) { MakeAd(self, "ADInterstitialAd"); }
ManagedBoolResult ADInterstitialAd_CUSTOM_Present(ScriptingObjectPtr) { return ToManagedBool(false); }

#define ENTRY(cls, name, function) {"IlvarEngine." cls "::" name, InternalCallEntry(&function)}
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

    ENTRY("ADBannerView", "InitWrapper", ADBannerView_CUSTOM_InitWrapper),
    ENTRY("ADBannerView", "Show", ADBannerView_CUSTOM_Show),
    ENTRY("ADBannerView", "Hide", ADBannerView_CUSTOM_Hide),
    ENTRY("ADBannerView", "get_requiredSizeIdentifiers", ADBannerView_Get_Custom_PropRequiredSizeIdentifiers),
    ENTRY("ADBannerView", "set_requiredSizeIdentifiers", ADBannerView_Set_Custom_PropRequiredSizeIdentifiers),
    ENTRY("ADBannerView", "get_currentSizeIdentifier", ADBannerView_Get_Custom_PropCurrentSizeIdentifier),
    ENTRY("ADBannerView", "set_currentSizeIdentifier", ADBannerView_Set_Custom_PropCurrentSizeIdentifier),
    ENTRY("ADBannerView", "get_autoSize", ADBannerView_Get_Custom_PropAutoSize),
    ENTRY("ADBannerView", "set_autoSize", ADBannerView_Set_Custom_PropAutoSize),
    ENTRY("ADBannerView", "INTERNAL_get_position", ADBannerView_CUSTOM_INTERNAL_get_position),
    ENTRY("ADBannerView", "INTERNAL_set_position", ADBannerView_CUSTOM_INTERNAL_set_position),
    ENTRY("ADBannerView", "get_autoPosition", ADBannerView_Get_Custom_PropAutoPosition),
    ENTRY("ADBannerView", "set_autoPosition", ADBannerView_Set_Custom_PropAutoPosition),
    ENTRY("ADBannerView", "INTERNAL_CALL_GetSizeFromSizeIdentifier", ADBannerView_CUSTOM_INTERNAL_CALL_GetSizeFromSizeIdentifier),
    ENTRY("ADBannerView", "get_visible", ADBannerView_Get_Custom_PropVisible),
    ENTRY("ADBannerView", "get_loaded", AdNotLoaded),
    ENTRY("ADBannerView", "get_actionInProgress", AdNotLoaded),
    ENTRY("ADBannerView", "CancelAction", ADBannerView_CUSTOM_CancelAction),
    ENTRY("ADBannerView", "get_error", AdError_Get),
    ENTRY("ADBannerView", "Destroy", (DestroyRecord<AdRecord, &ReleaseAd>)),

    ENTRY("ADInterstitialAd", "InitWrapper", ADInterstitialAd_CUSTOM_InitWrapper),
    ENTRY("ADInterstitialAd", "get_loaded", AdNotLoaded),
    ENTRY("ADInterstitialAd", "get_actionInProgress", AdNotLoaded),
    ENTRY("ADInterstitialAd", "CancelAction", ADBannerView_CUSTOM_CancelAction),
    ENTRY("ADInterstitialAd", "Present", ADInterstitialAd_CUSTOM_Present),
    ENTRY("ADInterstitialAd", "get_visible", AdNotLoaded),
    ENTRY("ADInterstitialAd", "get_error", AdError_Get),
    ENTRY("ADInterstitialAd", "Destroy", (DestroyRecord<AdRecord, &ReleaseAd>)),
};
#undef ENTRY
} // namespace

InternalCallTable GetiOSServiceBindings()
{
    return InternalCallTable(kiOSServiceBindings);
}

std::vector<std::string> TakeiOSServiceCalls()
{
    std::lock_guard<std::mutex> lock(gCallMutex);
    std::vector<std::string> calls;
    calls.swap(gCalls);
    return calls;
}

void SetStandInAdError(int code, const std::string& description, const std::string& reason)
{
    gNextAdError.set = true;
    gNextAdError.code = code;
    gNextAdError.description = description;
    gNextAdError.reason = reason;
}
