// The game's settings, progress, counters, delayed sounds and service manager in the embedded
// runtime: the managed groups (Tests/Game/*.cs) run IlvarGame.dll's classes over the local iCloud
// and analytics back ends, with a preferences file per case.

#include "Platform/Defaults/UserDefaults.h"
#include "Platform/DeviceQueries/DeviceQueries.h"
#include "Platform/Folders/HostFolders.h"
#include "Platform/Services/CloudEntryPoints.h"
#include "Platform/Services/CloudStore.h"
#include "Platform/Services/LocalAnalytics.h"
#include "Platform/Services/LocalGameCenter.h"
#include "Platform/Services/ServiceMessages.h"
#include "Runtime/ExportGenerated/ApplicationBindings.h"
#include "Runtime/ExportGenerated/InternalCall.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/Audio/AudioModule.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Misc/BehaviourManager.h"
#include "Runtime/Misc/DelayedCallManager.h"
#include "Runtime/Misc/PluginMessageQueue.h"
#include "Runtime/Misc/QualitySettings.h"
#include "Runtime/Mono/MainThreadReleases.h"
#include "Runtime/Mono/ScriptModules.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Tests/Common/MonoTestHost.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace
{
const int kIPhonePlayer = 8;

// The reachability flags the network answers with: 2 reachable through a local network.
unsigned gReachabilityFlags = 2;

bool TestReachability(unsigned& flags)
{
    flags = gReachabilityFlags;
    return true;
}

// A fresh data folder (preferences, iCloud store) on the device, the store available and empty,
// nothing queued or recorded. Returns the folder.
ScriptingStringPtr GameHost_NewCase()
{
    CloseCloudStore();
    char folder[] = "/tmp/ilvar-game-XXXXXX";
    const std::string root = mkdtemp(folder) != nullptr ? folder : "/tmp";
    SetHostFolderRoot(root);
    UserDefaults::ResetStandard();
    SetCloudStoreFolder(root + "/cloud");
    SetCloudApplicationName("game");
    SetCloudLocalDataFolder(std::string());
    SetCloudAvailable(true);
    SetCloudDocumentStoreAvailable(true);
    SetPlatformValueForTests(kIPhonePlayer);
    // The tests read the plugins' call logs and events.
    SetServiceCallRecording(true);
    FlushPluginMessages();
    TakeCloudCallLog();
    TakeLoggedAnalyticsEvents();
    ResetLocalGameCenter();
    SetHardwareModel(nullptr);
    SetSystemVersion(nullptr);
    gReachabilityFlags = 2;
    SetReachabilitySource(&TestReachability);
    // The listener's volume and pause, which the settings set, over the kit's no-sound output.
    if (GetManagerSlot(ManagerContext::kAudioManager) == nullptr)
    {
        AudioManager* audio = static_cast<AudioManager*>(Object::CreateByClassID(ClassID(AudioManager)));
        SetManagerSlot(ManagerContext::kAudioManager, audio);
        audio->CompleteLoad(0);
    }
    GetAudioManagerPtr()->SetVolume(1.0f);
    GetAudioManagerPtr()->SetPause(false);
    // The quality settings the start-up lowers on weak devices.
    if (GetManagerSlot(ManagerContext::kQualitySettings) == nullptr)
    {
        QualitySettings* quality = static_cast<QualitySettings*>(Object::CreateByClassID(ClassID(QualitySettings)));
        quality->Reset();
        SetManagerSlot(ManagerContext::kQualitySettings, quality);
    }
    return CreateManagedStringFromStdString(root);
}

void GameHost_SetHardwareModel(ScriptingStringPtr model)
{
    SetHardwareModel(ManagedStringToString(model).c_str());
}

void GameHost_SetSystemVersion(ScriptingStringPtr version)
{
    SetSystemVersion(ManagedStringToString(version).c_str());
}

// False: no network at all.
void GameHost_SetReachable(ManagedBoolArgument reachable)
{
    gReachabilityFlags = IsManagedTrue(reachable) ? 2u : 0u;
}

void GameHost_SetGameCenterAvailable(ManagedBoolArgument available)
{
    SetLocalGameCenterAvailable(IsManagedTrue(available));
}

void GameHost_SetGameCenterPlayer(ScriptingStringPtr playerId, ManagedBoolArgument signsIn)
{
    SetLocalGameCenterPlayer(ManagedStringToString(playerId), IsManagedTrue(signsIn));
}

ScriptingArrayPtr GameHost_TakeGameCenterCalls()
{
    return StringVectorToManagedArray(TakeGameCenterCallLog());
}

ScriptingArrayPtr GameHost_TakeCloudCalls()
{
    return StringVectorToManagedArray(TakeCloudCallLog());
}

void GameHost_PostMessage(ScriptingStringPtr objectName, ScriptingStringPtr methodName, ScriptingStringPtr text)
{
    SendMessageToManaged(ManagedStringToString(objectName).c_str(), ManagedStringToString(methodName).c_str(),
                         ManagedStringToString(text).c_str());
}

void GameHost_SetCloudAvailable(ManagedBoolArgument available)
{
    SetCloudAvailable(IsManagedTrue(available));
}

// Each as "<name> timed" or "<name> untimed".
ScriptingArrayPtr GameHost_TakeAnalyticsEvents()
{
    std::vector<std::string> texts;
    for (const LoggedAnalyticsEvent& event : TakeLoggedAnalyticsEvents())
        texts.push_back(event.name + (event.timed ? " timed" : " untimed"));
    return StringVectorToManagedArray(texts);
}

// The frame loop's script part: the plugin messages, pending Start calls, then the behaviours'
// Update.
void GameHost_RunFrame()
{
    FlushPluginMessages();
    GetDelayedCallManager().Update(DelayedCallManager::kRunDynamicFrameRate);
    GetBehaviourManager().Update();
    RunQueuedMainThreadReleases();
}

#define ILVAR_HOST_CALL(NAME, FUNCTION) {"IlvarTests.GameHost::" NAME, InternalCallEntry<&FUNCTION>()}

const InternalCall kHostCalls[] = {
    ILVAR_HOST_CALL("NewCase", GameHost_NewCase),
    ILVAR_HOST_CALL("SetCloudAvailable", GameHost_SetCloudAvailable),
    ILVAR_HOST_CALL("TakeAnalyticsEvents", GameHost_TakeAnalyticsEvents),
    ILVAR_HOST_CALL("RunFrame", GameHost_RunFrame),
    ILVAR_HOST_CALL("SetHardwareModel", GameHost_SetHardwareModel),
    ILVAR_HOST_CALL("SetSystemVersion", GameHost_SetSystemVersion),
    ILVAR_HOST_CALL("SetReachable", GameHost_SetReachable),
    ILVAR_HOST_CALL("SetGameCenterAvailable", GameHost_SetGameCenterAvailable),
    ILVAR_HOST_CALL("SetGameCenterPlayer", GameHost_SetGameCenterPlayer),
    ILVAR_HOST_CALL("TakeGameCenterCalls", GameHost_TakeGameCenterCalls),
    ILVAR_HOST_CALL("TakeCloudCalls", GameHost_TakeCloudCalls),
    ILVAR_HOST_CALL("PostMessage", GameHost_PostMessage),
};

#undef ILVAR_HOST_CALL

void RegisterTestClasses()
{
    RegisterBehaviourManagerCallbacks();
    RegisterClass_QualitySettings();
    RegisterAudioClasses();
}

const bool kHostInstalled =
    (SetServiceMessageSink(&SendMessageToManaged),
     MonoTestHost::InstallEnvironment("IlvarGameTests.dll", {InternalCallTable(kHostCalls)}, &RegisterTestClasses), true);

void RunGroup(const char* group)
{
    MonoTestHost::RunManagedTests(group);
    SetPlatformValueForTests(kIPhonePlayer);
    CloseCloudStore();
}

TEST(Game, PreferenceStores) { RunGroup("PrefStoreTests"); }
TEST(Game, ProgressRecords) { RunGroup("ProgressRecordTests"); }
TEST(Game, StartUp) { RunGroup("StartupTests"); }
TEST(Game, CloudMerges) { RunGroup("CloudMergeTests"); }
TEST(Game, WorldProgress) { RunGroup("WorldProgressTests"); }
TEST(Game, AchievementCounters) { RunGroup("CounterTests"); }
TEST(Game, DelayedSounds) { RunGroup("DelayedSoundTests"); }
TEST(Game, ServiceManager) { RunGroup("ServiceManagerTests"); }
} // namespace
