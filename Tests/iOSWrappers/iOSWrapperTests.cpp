// The handheld and iOS wrapper classes in the embedded runtime (Tests/iOSWrappers/*.cs): every
// internal call bound, the value records laid out as the engine's, and what the managed overloads
// and conversions pass down, read back from the keyboard and the service calls.

#include "Classes/AppController.h"
#include "Classes/Services/AdBindings.h"
#include "Classes/UI/Views.h"
#include "Platform/Services/LocalAds.h"
#include "Platform/Shell/ShellNotifications.h"
#include "Runtime/Math/Vector2.h"
#include "Classes/ShellGlue.h"
#include "Classes/UI/Keyboard.h"
#include "Classes/UI/KeyboardBindings.h"
#include "Platform/Services/LocalNotifications.h"
#include "Runtime/ExportGenerated/InternalCall.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/Misc/PlayerServices.h"
#include "Runtime/ExportGenerated/iOSServiceBindings.h"
#include "Runtime/Input/LocationInput.h"
#include "Runtime/Input/TouchInput.h"
#include "Runtime/Mono/MainThreadReleases.h"
#include "Runtime/Mono/ScriptModules.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Tests/Common/MonoTestHost.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
// What reached the shell's player services since the last take: movie requests as
// "path r g b a controlMode scalingMode", "start indicator <style>", "stop indicator".
std::vector<std::string> gServiceCalls;
// Holds the last request separately from gServiceCalls: WrapperHost_TakeServiceCalls empties the
// list but leaves this string, which is reset when WrapperHost_TakeMovieRequest reads it.
std::string gMovieRequest;

// Stands in for the movie player and returns true as if playback had started. The color bytes go
// through std::to_string, which widens them to int, so 255 is written as "255" and not as a
// character.
bool RecordMovieRequest(const char* path, const uint8_t color[4], int controlMode, int scalingMode)
{
    gMovieRequest = std::string(path) + " " + std::to_string(color[0]) + " " + std::to_string(color[1]) + " " + std::to_string(color[2]) + " " +
                    std::to_string(color[3]) + " " + std::to_string(controlMode) + " " + std::to_string(scalingMode);
    gServiceCalls.push_back(gMovieRequest);
    return true;
}

// Puts the three recorders in place. It is called from the two take functions and nowhere else, so
// a managed test has to take once before the action it wants to observe; before that first take
// nothing reaches gServiceCalls.
void InstallRecordingServices()
{
    // Starting from the current table keeps the entries that are not replaced here; a fresh
    // PlayerServices would drop them.
    PlayerServices services = GetPlayerServices();
    services.playFullScreenMovie = &RecordMovieRequest;
    services.startActivityIndicator = [](int style) { gServiceCalls.push_back("start indicator " + std::to_string(style)); };
    services.stopActivityIndicator = [] { gServiceCalls.push_back("stop indicator"); };
    SetPlayerServices(services);
}

// Hands over the recorded calls in the order they were made and leaves the list empty, so each
// take covers what happened since the one before.
ScriptingArrayPtr WrapperHost_TakeServiceCalls()
{
    InstallRecordingServices();
    std::vector<std::string> calls;
    // The swap with an empty local vector both fetches and clears the list.
    calls.swap(gServiceCalls);
    return StringVectorToManagedArray(calls);
}

// "<text> type <n> autocorrect|none single|multiline plain|secure default|alert [<placeholder>]", or "closed".
ScriptingStringPtr WrapperHost_DescribeKeyboard()
{
    KeyboardDelegate* keyboard = KeyboardDelegate::InstanceIfCreated();
    // A delegate that was never created, one that is inactive and one without an input view are
    // all reported alike, and the checks must precede the dereference of inputView below.
    if (keyboard == nullptr || !keyboard->isActive() || keyboard->inputView == nullptr)
        return CreateManagedString("closed");
    const KeyboardTextInput& input = *keyboard->inputView;
    // For the text "hi", type 4, autocorrection 0, one line, not secure, appearance 0 and
    // placeholder "name" this gives "hi type 4 autocorrect single plain default [name]". An
    // autocorrection value other than 0 reads as "none", and an appearance other than 1 as
    // "default".
    const std::string text = input.text + " type " + std::to_string(input.keyboardType) + (input.autocorrectionType == 0 ? " autocorrect" : " none") +
                             (keyboard->multiline ? " multiline" : " single") + (input.secure ? " secure" : " plain") +
                             (input.keyboardAppearance == 1 ? " alert" : " default") + " [" + input.placeholder + "]";
    return CreateManagedStringFromStdString(text);
}

void WrapperHost_CloseKeyboard()
{
    KeyboardDelegate::Release();
}

void WrapperHost_SetAdError(int code, ScriptingStringPtr description, ScriptingStringPtr reason)
{
    FailNextLocalAdLoad(code, ManagedStringToString(description), ManagedStringToString(reason));
}

// Two one-pixel PNG images; the banners join this view in place of the main GL view.
std::string gAdFolder;
// Has static storage because the ad code is given its address: WrapperHost_SetAdFolder passes it
// on, and ManagedAdditions replaces it with null at the end.
ShellView gAdHostView(ShellRect{0.0f, 0.0f, 320.0f, 480.0f});

// Creates the folder and its pictures on the first call and returns the same path on later ones.
// An empty gAdFolder means "not created yet", which is why ManagedAdditions clears the string
// after deleting the files.
ScriptingStringPtr WrapperHost_AdImages()
{
    if (gAdFolder.empty())
    {
        // The process id keeps test runs that overlap out of each other's folder: process 412 uses
        // "/tmp/ilvar-ads-412".
        gAdFolder = "/tmp/ilvar-ads-" + std::to_string(getpid());
        mkdir(gAdFolder.c_str(), 0755);
        // One red pixel, a whole PNG file: an ad whose picture cannot be read does not load.
        static const unsigned char kPixel[] = {
            0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48, 0x44, 0x52, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00,
            0x01, 0x08, 0x02, 0x00, 0x00, 0x00, 0x90, 0x77, 0x53, 0xde, 0x00, 0x00, 0x00, 0x0c, 0x49, 0x44, 0x41, 0x54, 0x78, 0x9c, 0x63, 0xf8,
            0xcf, 0xc0, 0x00, 0x00, 0x03, 0x01, 0x01, 0x00, 0xc9, 0xfe, 0x92, 0xef, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42,
            0x60, 0x82};
        // Both files hold the same bytes; they differ in name alone, and the name is what
        // WrapperHost_BannerPlace reports to show which picture a banner has.
        for (const char* name : {"/a.png", "/b.png"})
        {
            FILE* file = std::fopen((gAdFolder + name).c_str(), "wb");
            std::fwrite(kPixel, 1, sizeof(kPixel), file);
            std::fclose(file);
        }
    }
    return CreateManagedStringFromStdString(gAdFolder);
}

// Sets the host view along with the folder, so a managed test needs this one call to prepare both.
void WrapperHost_SetAdFolder(ScriptingStringPtr folder)
{
    SetLocalAdFolder(ManagedStringToString(folder));
    SetAdHostViewForTests(&gAdHostView);
}

void WrapperHost_PumpAds()
{
    PumpAds();
}

// Describes a banner in one line, or "none" when it has no view or its view has no parent. A
// banner of 320 by 50 at 0, 430 showing a.png gives "in the tree, shown, 0 430 320 50, a.png".
ScriptingStringPtr WrapperHost_BannerPlace(ScriptingObjectPtr banner)
{
    ShellView* view = GetBannerViewForTests(banner);
    if (view == nullptr || view->GetSuperview() == nullptr)
        return CreateManagedString("none");
    const std::string image = GetBannerImageForTests(banner);
    const ShellRect& bounds = view->GetBounds();
    char text[256];
    // The position comes from the banner's origin and the size from the view's bounds. Only the
    // file name is printed, since the folder changes with the process id; for a path without a
    // slash rfind gives npos, and npos + 1 wraps to 0, which keeps the whole string.
    std::snprintf(text, sizeof(text), "in the tree, %s, %g %g %g %g, %s", view->hidden ? "hidden" : "shown", double(GetBannerOriginForTests(banner).x),
                  double(GetBannerOriginForTests(banner).y), double(bounds.width), double(bounds.height), image.substr(image.rfind('/') + 1).c_str());
    return CreateManagedString(text);
}

// Imitates a device rotation in the order will rotate, new orientation, new window size, did
// rotate. The order matters to observers: the first notification is posted while the old size is
// still set, the second once the new one is.
void WrapperHost_Rotate(int orientation, int width, int height)
{
    PostShellNotification("kIlvarViewWillRotate", nullptr);
    GetScreenManager().SetScreenOrientation(orientation);
    GetScreenManager().SetWindowSize(width, height);
    PostShellNotification("kIlvarViewDidRotate", nullptr);
}

// Every nonzero pause state counts as paused.
ManagedBoolResult WrapperHost_PlayerPaused()
{
    return ToManagedBool(GetApplicationPauseState() != 0);
}

ManagedBoolResult WrapperHost_CloseInterstitial()
{
    return ToManagedBool(CloseInterstitialAd());
}

// Returns both counts as "<main> <other>"; "2 0" means two teardowns in the first count and none
// in the second.
ScriptingStringPtr WrapperHost_AdTeardowns()
{
    int main = 0;
    int other = 0;
    GetAdTeardownCounts(main, other);
    return CreateManagedStringFromStdString(std::to_string(main) + " " + std::to_string(other));
}

// "<accuracy> <distance>" in metres.
ScriptingStringPtr WrapperHost_LocationRequest()
{
    return CreateManagedStringFromStdString(std::to_string(GetDesiredLocationAccuracy()) + " " + std::to_string(GetLocationUpdateDistance()));
}

void WrapperHost_RunMainThreadReleases()
{
    RunQueuedMainThreadReleases();
}

// Lists the fire dates of the scheduled notifications, separated by spaces, then cancels them all,
// so the next take sees only what was scheduled after this one. With nothing scheduled the result
// is an empty string.
ScriptingStringPtr WrapperHost_TakeScheduledFireDates()
{
    std::string dates;
    for (const LocalNotificationRecord& notification : GetScheduledLocalNotifications())
    {
        char text[32];
        // Nine significant digits: 725846400.25 is written as "725846400", without its fraction,
        // and a ten-digit value such as 1700000000 switches to exponent form, "1.7e+09".
        std::snprintf(text, sizeof(text), "%.9g", notification.fireDate);
        // The conversion to std::string is required, as two char pointers cannot be added.
        dates += (dates.empty() ? "" : " ") + std::string(text);
    }
    CancelAllLocalNotifications();
    return CreateManagedStringFromStdString(dates);
}

// Creates a screen manager only if there is none and releases it only if there is one, so
// repeating a call with the same argument changes nothing.
void WrapperHost_UseScreen(ManagedBoolArgument present)
{
    if (IsManagedTrue(present) && GetScreenManagerPtr() == nullptr)
        CreateScreenManager();
    else if (!IsManagedTrue(present) && GetScreenManagerPtr() != nullptr)
        ReleaseScreenManager();
}

// Returns -1 when no screen manager exists, the state that UseScreen(false) leaves behind.
int WrapperHost_RequestedOrientation()
{
    return GetScreenManagerPtr() != nullptr ? GetScreenManager().GetRequestedOrientation() : -1;
}

// What the movie player was asked for: "path r g b a controlMode scalingMode".
ScriptingStringPtr WrapperHost_TakeMovieRequest()
{
    InstallRecordingServices();
    // The request was also added to the general list; clearing that list here keeps a movie
    // already taken from turning up in the next WrapperHost_TakeServiceCalls, but it discards
    // recorded indicator calls as well.
    gServiceCalls.clear();
    const std::string request = gMovieRequest;
    gMovieRequest.clear();
    return CreateManagedStringFromStdString(request);
}

// Clears what was received, the push registration result and the schedule, so that one
// notification test does not see the leftovers of another. It is bound for managed tests and also
// called directly by the Notifications test.
void NotificationHost_Reset()
{
    ClearReceivedLocalNotifications();
    ClearReceivedRemoteNotifications();
    ClearPushRegistrationResult();
    ResetLocalNotifications();
    CancelAllLocalNotifications();
}

void NotificationHost_ReceivePush(ScriptingStringPtr payload)
{
    OnRemoteNotificationPayloadReceived(ManagedStringToString(payload));
}

void NotificationHost_Pump()
{
    // Each pump gets a new controller, which is destroyed on return.
    AppController controller;
    PumpNotificationService(controller);
}

// Joins the class prefix to the name as adjacent literals, so "PumpAds" becomes
// "IlvarTests.WrapperHost::PumpAds". The prefix is fixed, hence the NotificationHost rows are
// written out in full.
#define ILVAR_HOST_CALL(NAME, FUNCTION) {"IlvarTests.WrapperHost::" NAME, InternalCallEntry<&FUNCTION>()}
const InternalCall kHostCalls[] = {
    ILVAR_HOST_CALL("TakeServiceCalls", WrapperHost_TakeServiceCalls),
    ILVAR_HOST_CALL("DescribeKeyboard", WrapperHost_DescribeKeyboard),
    ILVAR_HOST_CALL("CloseKeyboard", WrapperHost_CloseKeyboard),
    ILVAR_HOST_CALL("SetAdError", WrapperHost_SetAdError),
    ILVAR_HOST_CALL("SetAdFolder", WrapperHost_SetAdFolder),
    ILVAR_HOST_CALL("AdImages", WrapperHost_AdImages),
    ILVAR_HOST_CALL("PumpAds", WrapperHost_PumpAds),
    ILVAR_HOST_CALL("BannerPlace", WrapperHost_BannerPlace),
    ILVAR_HOST_CALL("Rotate", WrapperHost_Rotate),
    ILVAR_HOST_CALL("PlayerPaused", WrapperHost_PlayerPaused),
    ILVAR_HOST_CALL("CloseInterstitial", WrapperHost_CloseInterstitial),
    ILVAR_HOST_CALL("AdTeardowns", WrapperHost_AdTeardowns),
    ILVAR_HOST_CALL("LocationRequest", WrapperHost_LocationRequest),
    ILVAR_HOST_CALL("RunMainThreadReleases", WrapperHost_RunMainThreadReleases),
    ILVAR_HOST_CALL("TakeScheduledFireDates", WrapperHost_TakeScheduledFireDates),
    ILVAR_HOST_CALL("UseScreen", WrapperHost_UseScreen),
    ILVAR_HOST_CALL("TakeMovieRequest", WrapperHost_TakeMovieRequest),
    ILVAR_HOST_CALL("RequestedOrientation", WrapperHost_RequestedOrientation),
    {"IlvarTests.NotificationHost::Reset", InternalCallEntry<&NotificationHost_Reset>()},
    {"IlvarTests.NotificationHost::ReceivePush", InternalCallEntry<&NotificationHost_ReceivePush>()},
    {"IlvarTests.NotificationHost::Pump", InternalCallEntry<&NotificationHost_Pump>()},
};
#undef ILVAR_HOST_CALL

// Dates are checked away from UTC: a conversion that takes a UTC date as local shifts by the offset.
const bool kZoneSet = (setenv("TZ", "America/New_York", 1) == 0 && (tzset(), true));

// An unwritable store: the schedule and the token live in memory only.
const bool kStoreInMemory = (SetLocalNotificationStoreFile("/dev/null/none"), true);

// Runs during static initialization, before main starts the tests. Initializers within one source
// file run in order of declaration, so the time zone and the in-memory store are already set when
// the managed environment is installed; moving this line above them would lose that.
const bool kHostInstalled = (MonoTestHost::InstallEnvironment("IlvarIOSWrapperTests.dll", {GetTouchScreenKeyboardBindings(),
                                                                                             GetiPhoneKeyboardBindings(), GetAdBindings(), InternalCallTable(kHostCalls)}),
                             true);

// Compares the calls declared on the managed side with the native tables. The count catches a
// declaration that was added or removed, and the name lookup catches one without a binding: a
// tenth call in Handheld fails the count even when it is bound.
TEST(iOSWrappers, EveryInternalCallOfTheThirteenClassesIsRegistered)
{
    std::set<std::string> registered;
    for (InternalCallTable table : GetAllInternalCallTables())
    {
        for (const InternalCall& call : table)
            registered.insert(call.name);
    }
    // These three tables are passed to the test host separately, so they are added here too; the
    // set absorbs a name that occurs twice.
    for (InternalCallTable table : {GetTouchScreenKeyboardBindings(), GetiPhoneKeyboardBindings(), GetAdBindings()})
    {
        for (const InternalCall& call : table)
            registered.insert(call.name);
    }
    // Per class: its calls as the player registers them.
    const std::pair<const char*, size_t> classes[] = {
        {"Handheld", 9},          {"TouchScreenKeyboard", 12}, {"iPhone", 3},           {"iPhoneInput", 9},
        {"iPhoneSettings", 17},   {"iPhoneKeyboard", 11},      {"iPhoneUtils", 3},      {"ADBannerView", 20},
        {"ADInterstitialAd", 8},  {"LocalNotification", 25},   {"RemoteNotification", 6}, {"NotificationServices", 16},
    };
    for (const auto& [className, count] : classes)
    {
        const std::vector<std::string> declared = MonoTestHost::ManagedInternalCallNames(className);
        EXPECT_EQ(declared.size(), count) << className;
        for (const std::string& name : declared)
            EXPECT_TRUE(registered.count(name) == 1) << "not registered: " << name;
    }
}

TEST(iOSWrappers, TouchAndAccelerationRecordsAreLaidOutAsTheEngines)
{
    EXPECT_EQ(MonoTestHost::ManagedValueSize("iPhoneTouch"), long(sizeof(Touch)));
    EXPECT_EQ(MonoTestHost::ManagedValueSize("iPhoneAccelerationEvent"), long(sizeof(AccelerationEvent)));
    // Fixed sizes are needed as well, because the comparisons above would still pass if the
    // managed and native records changed together.
    EXPECT_EQ(sizeof(Touch), 32u);
    EXPECT_EQ(sizeof(AccelerationEvent), 16u);
    const std::pair<const char*, size_t> touchFields[] = {
        {"m_FingerId", offsetof(Touch, fingerId)},   {"m_Position", offsetof(Touch, positionX)}, {"m_PositionDelta", offsetof(Touch, deltaX)},
        {"m_TimeDelta", offsetof(Touch, timeDelta)}, {"m_TapCount", offsetof(Touch, tapCount)},  {"m_Phase", offsetof(Touch, phase)},
    };
    // The managed vector fields are compared with the offset of their first native coordinate,
    // such as m_Position with positionX.
    for (const auto& [field, offset] : touchFields)
        EXPECT_EQ(MonoTestHost::ManagedFieldOffset("iPhoneTouch", field), long(offset)) << field;
    EXPECT_EQ(MonoTestHost::ManagedFieldOffset("iPhoneAccelerationEvent", "m_Acceleration"), long(offsetof(AccelerationEvent, x)));
    EXPECT_EQ(MonoTestHost::ManagedFieldOffset("iPhoneAccelerationEvent", "m_TimeDelta"), long(offsetof(AccelerationEvent, timeDelta)));
}

TEST(iOSWrappers, Notifications)
{
    MonoTestHost::RunManagedTests("NotificationTests");
    // Reset again from native code, so no schedule or received notification outlives the managed
    // run.
    NotificationHost_Reset();
}

// Runs the managed tests, then undoes the process-wide state that the host calls may have set:
// keyboard, recording services, ad host view and picture files.
TEST(iOSWrappers, ManagedAdditions)
{
    MonoTestHost::RunManagedTests("iOSWrapperTests");
    KeyboardDelegate::Release();
    SetPlayerServices(PlayerServices());
    SetAdHostViewForTests(nullptr);
    if (!gAdFolder.empty())
    {
        // The pictures go first, since rmdir removes only an empty folder.
        std::remove((gAdFolder + "/a.png").c_str());
        std::remove((gAdFolder + "/b.png").c_str());
        rmdir(gAdFolder.c_str());
        gAdFolder.clear();
    }
}
} // namespace
