// The game's settings, progress, counters, delayed sounds and service manager in the embedded
// runtime: the managed groups (Tests/Game/*.cs) run IlvarGame.dll's classes over the local iCloud
// and analytics back ends, with a preferences file per case.

#include "Platform/Defaults/UserDefaults.h"
#include "Platform/Folders/HostFolders.h"
#include "Platform/Services/CloudEntryPoints.h"
#include "Platform/Services/CloudStore.h"
#include "Platform/Services/LocalAnalytics.h"
#include "Platform/Services/ServiceMessages.h"
#include "Runtime/ExportGenerated/ApplicationBindings.h"
#include "Runtime/ExportGenerated/InternalCall.h"
#include "Runtime/Misc/BehaviourManager.h"
#include "Runtime/Misc/PluginMessageQueue.h"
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
    FlushPluginMessages();
    TakeCloudCallLog();
    TakeLoggedAnalyticsEvents();
    return CreateManagedStringFromStdString(root);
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

// The frame loop's script part: the plugin messages, then the behaviours' Update.
void GameHost_RunFrame()
{
    FlushPluginMessages();
    GetBehaviourManager().Update();
    RunQueuedMainThreadReleases();
}

#define ILVAR_HOST_CALL(NAME, FUNCTION) {"IlvarTests.GameHost::" NAME, InternalCallEntry(&FUNCTION)}

const InternalCall kHostCalls[] = {
    ILVAR_HOST_CALL("NewCase", GameHost_NewCase),
    ILVAR_HOST_CALL("SetCloudAvailable", GameHost_SetCloudAvailable),
    ILVAR_HOST_CALL("TakeAnalyticsEvents", GameHost_TakeAnalyticsEvents),
    ILVAR_HOST_CALL("RunFrame", GameHost_RunFrame),
};

#undef ILVAR_HOST_CALL

void RegisterTestClasses()
{
    RegisterBehaviourManagerCallbacks();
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

TEST(Game, DelayedSounds) { RunGroup("DelayedSoundTests"); }
} // namespace
