// The handheld and iOS wrapper classes in the embedded runtime (Tests/iOSWrappers/*.cs): every
// internal call bound, the value records laid out as the engine's, and what the managed overloads
// and conversions pass down, read back from the keyboard and the service calls.

#include "Classes/AppController.h"
#include "Classes/ShellGlue.h"
#include "Classes/UI/Keyboard.h"
#include "Classes/UI/KeyboardBindings.h"
#include "Platform/Services/LocalNotifications.h"
#include "Runtime/ExportGenerated/InternalCall.h"
#include "Runtime/Graphics/ScreenManager.h"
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

namespace
{
ScriptingArrayPtr WrapperHost_TakeServiceCalls()
{
    return StringVectorToManagedArray(TakeiOSServiceCalls());
}

// "<text> type <n> autocorrect|none single|multiline plain|secure default|alert [<placeholder>]", or "closed".
ScriptingStringPtr WrapperHost_DescribeKeyboard()
{
    KeyboardDelegate* keyboard = KeyboardDelegate::InstanceIfCreated();
    if (keyboard == nullptr || !keyboard->isActive() || keyboard->inputView == nullptr)
        return CreateManagedString("closed");
    const KeyboardTextInput& input = *keyboard->inputView;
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
    SetStandInAdError(code, ManagedStringToString(description), ManagedStringToString(reason));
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

ScriptingStringPtr WrapperHost_TakeScheduledFireDates()
{
    std::string dates;
    for (const LocalNotificationRecord& notification : GetScheduledLocalNotifications())
    {
        char text[32];
        std::snprintf(text, sizeof(text), "%.9g", notification.fireDate);
        dates += (dates.empty() ? "" : " ") + std::string(text);
    }
    CancelAllLocalNotifications();
    return CreateManagedStringFromStdString(dates);
}

void WrapperHost_UseScreen(ManagedBoolArgument present)
{
    if (IsManagedTrue(present) && GetScreenManagerPtr() == nullptr)
        CreateScreenManager();
    else if (!IsManagedTrue(present) && GetScreenManagerPtr() != nullptr)
        ReleaseScreenManager();
}

int WrapperHost_RequestedOrientation()
{
    return GetScreenManagerPtr() != nullptr ? GetScreenManager().GetRequestedOrientation() : -1;
}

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
    AppController controller;
    PumpNotificationService(controller);
}

#define ILVAR_HOST_CALL(NAME, FUNCTION) {"IlvarTests.WrapperHost::" NAME, InternalCallEntry(&FUNCTION)}
const InternalCall kHostCalls[] = {
    ILVAR_HOST_CALL("TakeServiceCalls", WrapperHost_TakeServiceCalls),
    ILVAR_HOST_CALL("DescribeKeyboard", WrapperHost_DescribeKeyboard),
    ILVAR_HOST_CALL("CloseKeyboard", WrapperHost_CloseKeyboard),
    ILVAR_HOST_CALL("SetAdError", WrapperHost_SetAdError),
    ILVAR_HOST_CALL("LocationRequest", WrapperHost_LocationRequest),
    ILVAR_HOST_CALL("RunMainThreadReleases", WrapperHost_RunMainThreadReleases),
    ILVAR_HOST_CALL("TakeScheduledFireDates", WrapperHost_TakeScheduledFireDates),
    ILVAR_HOST_CALL("UseScreen", WrapperHost_UseScreen),
    ILVAR_HOST_CALL("RequestedOrientation", WrapperHost_RequestedOrientation),
    {"IlvarTests.NotificationHost::Reset", InternalCallEntry(&NotificationHost_Reset)},
    {"IlvarTests.NotificationHost::ReceivePush", InternalCallEntry(&NotificationHost_ReceivePush)},
    {"IlvarTests.NotificationHost::Pump", InternalCallEntry(&NotificationHost_Pump)},
};
#undef ILVAR_HOST_CALL

// Dates are checked away from UTC: a conversion that takes a UTC date as local shifts by the offset.
const bool kZoneSet = (setenv("TZ", "America/New_York", 1) == 0 && (tzset(), true));

// An unwritable store: the schedule and the token live in memory only.
const bool kStoreInMemory = (SetLocalNotificationStoreFile("/dev/null/none"), true);

const bool kHostInstalled = (MonoTestHost::InstallEnvironment("IlvarIOSWrapperTests.dll", {GetTouchScreenKeyboardBindings(),
                                                                                             GetiPhoneKeyboardBindings(), InternalCallTable(kHostCalls)}),
                             true);

TEST(iOSWrappers, EveryInternalCallOfTheThirteenClassesIsRegistered)
{
    std::set<std::string> registered;
    for (InternalCallTable table : GetAllInternalCallTables())
    {
        for (const InternalCall& call : table)
            registered.insert(call.name);
    }
    for (InternalCallTable table : {GetTouchScreenKeyboardBindings(), GetiPhoneKeyboardBindings()})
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
    EXPECT_EQ(sizeof(Touch), 32u);
    EXPECT_EQ(sizeof(AccelerationEvent), 16u);
    const std::pair<const char*, size_t> touchFields[] = {
        {"m_FingerId", offsetof(Touch, fingerId)},   {"m_Position", offsetof(Touch, positionX)}, {"m_PositionDelta", offsetof(Touch, deltaX)},
        {"m_TimeDelta", offsetof(Touch, timeDelta)}, {"m_TapCount", offsetof(Touch, tapCount)},  {"m_Phase", offsetof(Touch, phase)},
    };
    for (const auto& [field, offset] : touchFields)
        EXPECT_EQ(MonoTestHost::ManagedFieldOffset("iPhoneTouch", field), long(offset)) << field;
    EXPECT_EQ(MonoTestHost::ManagedFieldOffset("iPhoneAccelerationEvent", "m_Acceleration"), long(offsetof(AccelerationEvent, x)));
    EXPECT_EQ(MonoTestHost::ManagedFieldOffset("iPhoneAccelerationEvent", "m_TimeDelta"), long(offsetof(AccelerationEvent, timeDelta)));
}

TEST(iOSWrappers, Notifications)
{
    MonoTestHost::RunManagedTests("NotificationTests");
    NotificationHost_Reset();
}

TEST(iOSWrappers, ManagedAdditions)
{
    MonoTestHost::RunManagedTests("iOSWrapperTests");
    KeyboardDelegate::Release();
}
} // namespace
