// The plugin bindings module in the embedded runtime, over the local iCloud and analytics back ends:
// the managed groups (Tests/PluginBindings/*.cs) call the bindings, which reach the exported entry
// points through DllImport("__Internal"); answers come back through the real message queue.

#include "Platform/Defaults/UserDefaults.h"
#include "Platform/Folders/HostFolders.h"
#include "Platform/Services/CloudEntryPoints.h"
#include "Platform/Services/CloudStore.h"
#include "Platform/Services/LocalAnalytics.h"
#include "Platform/Services/LocalGameCenter.h"
#include "Platform/Services/LocalGameKit.h"
#include "Platform/Services/LocalGeneralPlugin.h"
#include "Platform/Services/LocalNotifications.h"
#include "Platform/Services/LocalSocial.h"
#include "Platform/Services/LocalStore.h"
#include "Platform/Services/OAuthSigning.h"
#include "Platform/Services/ServiceMessages.h"
#include "Platform/Services/ServiceSettings.h"
#include "Platform/URLLoading/URLConnection.h"
#include "Runtime/ExportGenerated/ApplicationBindings.h"
#include "Runtime/ExportGenerated/InternalCall.h"
#include "Runtime/Misc/BehaviourManager.h"
#include "Runtime/Misc/PluginMessageQueue.h"
#include "Runtime/Mono/MainThreadReleases.h"
#include "Runtime/Mono/ScriptModules.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Graphics/Image.h"
#include "Runtime/Graphics/ImageDecoding.h"
#include "Runtime/Graphics/TextureFormat.h"
#include "Tests/Common/MonoTestHost.h"
#include "Tests/URLLoading/TestHTTPServer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <dlfcn.h>
#include <fstream>
#include <memory>
#include <mutex>
#include <spawn.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <vector>

extern char** environ;

namespace
{
const int kIPhonePlayer = 8;
// Any other platform: the bindings' off-device branches.
const int kOtherPlatform = 1;

std::mutex gPausesMutex;
std::vector<std::string> gPauses;

void RecordPause(bool paused)
{
    std::lock_guard<std::mutex> lock(gPausesMutex);
    gPauses.push_back(paused ? "pause" : "resume");
}

std::unique_ptr<TestHTTPServer>& Server()
{
    static std::unique_ptr<TestHTTPServer> server;
    return server;
}

size_t QueuedMessageCount()
{
    PluginMessageQueue& queue = GetPluginMessageQueue();
    Mutex::AutoLock lock(queue.mutex);
    return queue.messages.size();
}

// A fresh data folder (preferences, documents, iCloud store) on the device, with the store available
// and empty, and nothing queued or recorded. Returns the folder.
ScriptingStringPtr PluginHost_NewCase()
{
    CloseCloudStore();
    char folder[] = "/tmp/ilvar-plugin-bindings-XXXXXX";
    const std::string root = mkdtemp(folder) != nullptr ? folder : "/tmp";
    SetHostFolderRoot(root);
    UserDefaults::ResetStandard();
    SetCloudStoreFolder(root + "/cloud");
    SetCloudApplicationName("bindings");
    SetCloudLocalDataFolder(std::string());
    SetCloudAvailable(true);
    SetCloudDocumentStoreAvailable(true);
    SetPlatformValueForTests(kIPhonePlayer);
    // The tests read the plugins' call logs and events.
    SetServiceCallRecording(true);
    FlushPluginMessages();
    TakeCloudCallLog();
    ResetLocalAnalytics();
    SetAnalyticsLogFile(root + "/Analytics.log");
    ResetLocalGeneralPlugin();
    SetGeneralPluginOutbox(root + "/Outbox");
    SetGeneralPluginPauseHook(&RecordPause);
    SetGeneralPluginJPEGEncoder(&ScaleImageFileToJPEG);
    ResetLocalNotifications();
    SetLocalNotificationTypes(0);
    ResetLocalStore();
    ResetLocalGameKit();
    SetLocalGameKitStoreFile(root + "/GameCenter.json");
    ResetLocalGameCenter();
    ResetLocalFacebookForTests();
    ResetLocalTwitterForTests();
    SetOAuthNonceAndTimestampForTests(std::string(), std::string());
    Server().reset();
    {
        std::lock_guard<std::mutex> lock(gPausesMutex);
        gPauses.clear();
    }
    return CreateManagedStringFromStdString(root);
}

void PluginHost_SetOnDevice(ManagedBoolArgument onDevice)
{
    SetPlatformValueForTests(IsManagedTrue(onDevice) ? kIPhonePlayer : kOtherPlatform);
}

void PluginHost_SetCloudAvailability(ManagedBoolArgument keyValueStore, ManagedBoolArgument documentStore)
{
    SetCloudAvailable(IsManagedTrue(keyValueStore));
    SetCloudDocumentStoreAvailable(IsManagedTrue(documentStore));
}

void PluginHost_ReportEntitlementsMissing()
{
    ReportCloudEntitlementsMissing();
}

ScriptingArrayPtr PluginHost_TakeCloudCalls()
{
    return StringVectorToManagedArray(TakeCloudCallLog());
}

// Each as "<name> timed" or "<name> untimed", then " <parameters>" when the event had them; an
// ended timed event as "<name> ended <parameters>".
ScriptingArrayPtr PluginHost_TakeAnalyticsEvents()
{
    std::vector<std::string> texts;
    for (const LoggedAnalyticsEvent& event : TakeLoggedAnalyticsEvents())
    {
        std::string text = event.name + (event.kind == "end" ? " ended" : event.timed ? " timed" : " untimed");
        if (!event.parameters.empty())
            text += " " + event.parameters;
        texts.push_back(text);
    }
    return StringVectorToManagedArray(texts);
}

// "age", "gender", "userId", "reportOnClose", "reportOnPause".
ScriptingStringPtr PluginHost_AnalyticsAttribute(ScriptingStringPtr name)
{
    return CreateManagedStringFromStdString(GetAnalyticsAttribute(ManagedStringToString(name)));
}

ScriptingStringPtr PluginHost_StoreFilePath()
{
    return CreateManagedStringFromStdString(GetCloudStoreFilePath());
}

void PluginHost_CloseStore()
{
    CloseCloudStore();
}

// Another device: another process replaces the store file with the text, as the store writes it
// (a temporary file renamed over it). True when it ran to the end.
ManagedBoolResult PluginHost_WriteStoreFromAnotherProcess(ScriptingStringPtr text)
{
    const std::string path = GetCloudStoreFilePath();
    const std::string contents = ManagedStringToString(text);
    const char* script = "printf '%s' \"$1\" > \"$2.other\" && mv \"$2.other\" \"$2\"";
    const char* argv[] = {"sh", "-c", script, "sh", contents.c_str(), path.c_str(), nullptr};
    pid_t child = 0;
    if (posix_spawnp(&child, "sh", nullptr, nullptr, const_cast<char* const*>(argv), environ) != 0)
        return ToManagedBool(false);
    int status = 0;
    return ToManagedBool(waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

// Waits (up to 10 s) until the back end has queued at least the count of messages.
ManagedBoolResult PluginHost_WaitForMessages(int count)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (QueuedMessageCount() < size_t(count))
    {
        if (std::chrono::steady_clock::now() > deadline)
            return ToManagedBool(false);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return ToManagedBool(true);
}

int PluginHost_QueuedMessageCount()
{
    return int(QueuedMessageCount());
}

// The shell's turn of the Game Center store's handlers, then the frame loop's script part: the
// plugin messages, then the behaviours' Update.
void PluginHost_RunFrame()
{
    while (PumpLocalGameKit() > 0)
    {
    }
    PumpURLConnections();
    FlushPluginMessages();
    GetBehaviourManager().Update();
    RunQueuedMainThreadReleases();
}

void PluginHost_PostMessage(ScriptingStringPtr objectName, ScriptingStringPtr methodName, ScriptingStringPtr text)
{
    SendMessageToManaged(ManagedStringToString(objectName).c_str(), ManagedStringToString(methodName).c_str(),
                         ManagedStringToString(text).c_str());
}

// Each as "kind|title|message|button,button".
ScriptingArrayPtr PluginHost_Screens()
{
    std::vector<std::string> texts;
    for (const LocalScreen& screen : GetLocalScreens())
    {
        std::string buttons;
        for (size_t i = 0; i < screen.buttons.size(); ++i)
            buttons += (i > 0 ? "," : "") + screen.buttons[i];
        texts.push_back(screen.kind + "|" + screen.title + "|" + screen.message + "|" + buttons);
    }
    return StringVectorToManagedArray(texts);
}

ManagedBoolResult PluginHost_Tap(int button, ScriptingArrayPtr fieldTexts)
{
    std::vector<std::string> fields;
    if (fieldTexts != nullptr)
    {
        ScriptingStringPtr* texts = static_cast<ScriptingStringPtr*>(GetScriptingArrayStart(fieldTexts, sizeof(ScriptingStringPtr)));
        for (size_t i = 0; i < size_t(GetScriptingArrayLength(fieldTexts)); ++i)
            fields.push_back(ManagedStringToString(texts[i]));
    }
    return ToManagedBool(button >= 0 && TapLocalScreenButton(size_t(button), fields));
}

// "pause" and "resume", in order, since the last take.
ScriptingArrayPtr PluginHost_TakePauses()
{
    std::vector<std::string> pauses;
    {
        std::lock_guard<std::mutex> lock(gPausesMutex);
        pauses.swap(gPauses);
    }
    return StringVectorToManagedArray(pauses);
}

ScriptingArrayPtr PluginHost_TakePluginCalls()
{
    return StringVectorToManagedArray(TakeGameCenterCallLog());
}

ScriptingStringPtr PluginHost_Outbox()
{
    return CreateManagedStringFromStdString(GetGeneralPluginOutbox());
}

// Waits (up to 10 s) until the store answered every request.
ManagedBoolResult PluginHost_WaitForStore()
{
    return ToManagedBool(WaitForLocalStoreIdle(10000));
}

// A new run of the store: what it holds in memory is gone.
void PluginHost_RestartStore()
{
    ResetLocalStore();
}

// A PNG of the size, filled with one colour, at the path (folders made); true when written.
ManagedBoolResult PluginHost_WritePhoto(ScriptingStringPtr path, int width, int height)
{
    Image image(width, height, kTexFormatRGB24);
    image.ClearImage(ColorRGBA32(200, 40, 10, 255));
    std::vector<uint8_t> bytes;
    if (!ConvertImageToPNGFile(image, bytes))
        return ToManagedBool(false);
    return ToManagedBool(WriteServiceFileAtomically(ManagedStringToString(path), std::string(bytes.begin(), bytes.end())));
}

// Waits for the photo work of the general plugin.
void PluginHost_WaitForPhotos()
{
    WaitForLocalPhotoWork();
}

// "x,y,width,height url", or "" when the inline web view is not shown.
ScriptingStringPtr PluginHost_InlineWebView()
{
    std::string url;
    int frame[4] = {0, 0, 0, 0};
    if (!GetLocalInlineWebView(url, frame))
        return CreateManagedStringFromStdString("");
    return CreateManagedStringFromStdString(std::to_string(frame[0]) + "," + std::to_string(frame[1]) + "," + std::to_string(frame[2]) + "," +
                                            std::to_string(frame[3]) + " " + url);
}

// The oldest screen's colours, joined by " "; "" when it has none.
ScriptingStringPtr PluginHost_ScreenColors()
{
    std::vector<LocalScreen> screens = GetLocalScreens();
    std::string text;
    if (!screens.empty())
    {
        for (float value : screens.front().colors)
        {
            char number[32];
            snprintf(number, sizeof(number), "%s%.3f", text.empty() ? "" : " ", double(value));
            text += number;
        }
    }
    return CreateManagedStringFromStdString(text);
}

// Another player of the local Game Center store.
void PluginHost_AddGameCenterPlayer(ScriptingStringPtr playerId, ScriptingStringPtr alias, ManagedBoolArgument isFriend)
{
    GameKitPlayer player;
    player.playerID = ManagedStringToString(playerId);
    player.alias = ManagedStringToString(alias);
    player.isFriend = IsManagedTrue(isFriend);
    std::vector<GameKitPlayer> players = {player};
    SetLocalGameKitPlayers(players);
}

void PluginHost_SetNotificationTypes(int types)
{
    SetLocalNotificationTypes(types);
}

// The services settings file of the case's library folder.
void PluginHost_WriteSettings(ScriptingStringPtr json)
{
    WriteServiceFileAtomically(GetServiceSettingsFile(), ManagedStringToString(json));
}

// A loopback server with the routes (url_test_server.py's form); answers its base address.
ScriptingStringPtr PluginHost_StartServer(ScriptingStringPtr routesJson)
{
    Server() = std::make_unique<TestHTTPServer>(nlohmann::json::parse(ManagedStringToString(routesJson)));
    return CreateManagedStringFromStdString(Server()->IsRunning() ? Server()->URL("") : std::string());
}

// Each as "METHOD path", the Authorization header and the body, joined by "|".
ScriptingArrayPtr PluginHost_ServerRequests()
{
    std::vector<std::string> texts;
    if (Server() != nullptr)
    {
        for (const ReceivedRequest& request : Server()->Requests())
            texts.push_back(request.method + " " + request.path + "|" + request.Header("Authorization") + "|" + request.body);
    }
    return StringVectorToManagedArray(texts);
}

void PluginHost_FixOAuthNonceAndTimestamp(ScriptingStringPtr nonce, ScriptingStringPtr timestamp)
{
    SetOAuthNonceAndTimestampForTests(ManagedStringToString(nonce), ManagedStringToString(timestamp));
}

// Until every started request ended (at most 10 s); true when none runs.
ManagedBoolResult PluginHost_FinishRequests()
{
    return ToManagedBool(PumpURLConnectionsUntilIdle(10.0));
}

ScriptingStringPtr PluginHost_LibraryFolder()
{
    return CreateManagedStringFromStdString(GetUserLibraryFolder());
}

// The permission bits; -1 when there is no such file.
int PluginHost_FileMode(ScriptingStringPtr path)
{
    struct stat info;
    return ::stat(ManagedStringToString(path).c_str(), &info) == 0 ? int(info.st_mode & 0777) : -1;
}

#define ILVAR_HOST_CALL(NAME, FUNCTION) {"IlvarTests.PluginHost::" NAME, InternalCallEntry<&FUNCTION>()}

const InternalCall kHostCalls[] = {
    ILVAR_HOST_CALL("NewCase", PluginHost_NewCase),
    ILVAR_HOST_CALL("SetOnDevice", PluginHost_SetOnDevice),
    ILVAR_HOST_CALL("SetCloudAvailability", PluginHost_SetCloudAvailability),
    ILVAR_HOST_CALL("ReportEntitlementsMissing", PluginHost_ReportEntitlementsMissing),
    ILVAR_HOST_CALL("TakeCloudCalls", PluginHost_TakeCloudCalls),
    ILVAR_HOST_CALL("TakeAnalyticsEvents", PluginHost_TakeAnalyticsEvents),
    ILVAR_HOST_CALL("StoreFilePath", PluginHost_StoreFilePath),
    ILVAR_HOST_CALL("CloseStore", PluginHost_CloseStore),
    ILVAR_HOST_CALL("WriteStoreFromAnotherProcess", PluginHost_WriteStoreFromAnotherProcess),
    ILVAR_HOST_CALL("WaitForMessages", PluginHost_WaitForMessages),
    ILVAR_HOST_CALL("QueuedMessageCount", PluginHost_QueuedMessageCount),
    ILVAR_HOST_CALL("RunFrame", PluginHost_RunFrame),
    ILVAR_HOST_CALL("PostMessage", PluginHost_PostMessage),
    ILVAR_HOST_CALL("Screens", PluginHost_Screens),
    ILVAR_HOST_CALL("AnalyticsAttribute", PluginHost_AnalyticsAttribute),
    ILVAR_HOST_CALL("Tap", PluginHost_Tap),
    ILVAR_HOST_CALL("TakePauses", PluginHost_TakePauses),
    ILVAR_HOST_CALL("TakePluginCalls", PluginHost_TakePluginCalls),
    ILVAR_HOST_CALL("Outbox", PluginHost_Outbox),
    ILVAR_HOST_CALL("SetNotificationTypes", PluginHost_SetNotificationTypes),
    ILVAR_HOST_CALL("AddGameCenterPlayer", PluginHost_AddGameCenterPlayer),
    ILVAR_HOST_CALL("WaitForStore", PluginHost_WaitForStore),
    ILVAR_HOST_CALL("RestartStore", PluginHost_RestartStore),
    ILVAR_HOST_CALL("WaitForPhotos", PluginHost_WaitForPhotos),
    ILVAR_HOST_CALL("WritePhoto", PluginHost_WritePhoto),
    ILVAR_HOST_CALL("InlineWebView", PluginHost_InlineWebView),
    ILVAR_HOST_CALL("ScreenColors", PluginHost_ScreenColors),
    ILVAR_HOST_CALL("WriteSettings", PluginHost_WriteSettings),
    ILVAR_HOST_CALL("StartServer", PluginHost_StartServer),
    ILVAR_HOST_CALL("ServerRequests", PluginHost_ServerRequests),
    ILVAR_HOST_CALL("FixOAuthNonceAndTimestamp", PluginHost_FixOAuthNonceAndTimestamp),
    ILVAR_HOST_CALL("FinishRequests", PluginHost_FinishRequests),
    ILVAR_HOST_CALL("LibraryFolder", PluginHost_LibraryFolder),
    ILVAR_HOST_CALL("FileMode", PluginHost_FileMode),
};

#undef ILVAR_HOST_CALL

void RegisterTestClasses()
{
    RegisterBehaviourManagerCallbacks();
}

const bool kHostInstalled =
    (SetServiceMessageSink(&SendMessageToManaged),
     MonoTestHost::InstallEnvironment("IlvarPluginBindingsTests.dll", {InternalCallTable(kHostCalls)}, &RegisterTestClasses), true);

void RunGroup(const char* group)
{
    MonoTestHost::RunManagedTests(group);
    SetPlatformValueForTests(kIPhonePlayer);
    CloseCloudStore();
}

// The table keeps every entry point of the plugins linked, and the executable exports each under
// its name, where DllImport("__Internal") looks.
TEST(PluginBindings, EveryPluginEntryPointIsExportedUnderItsName)
{
    const std::vector<PluginSymbol>& symbols = GetPluginSymbols();
    int iCloud = 0;
    int general = 0;
    int analytics = 0;
    int gameCenter = 0;
    int facebook = 0;
    int sharing = 0;
    int twitter = 0;
    for (const PluginSymbol& symbol : symbols)
    {
        EXPECT_EQ(dlsym(RTLD_DEFAULT, symbol.name), symbol.address) << symbol.name;
        iCloud += std::string(symbol.name).rfind("_iCloud", 0) == 0 ? 1 : 0;
        general += std::string(symbol.name).rfind("_sundrix", 0) == 0 ? 1 : 0;
        analytics += std::string(symbol.name).rfind("_flurry", 0) == 0 ? 1 : 0;
        gameCenter += std::string(symbol.name).rfind("_gameCenter", 0) == 0 ? 1 : 0;
        facebook += std::string(symbol.name).rfind("_facebook", 0) == 0 ? 1 : 0;
        sharing += std::string(symbol.name).rfind("_sharing", 0) == 0 ? 1 : 0;
        twitter += std::string(symbol.name).rfind("_twitter", 0) == 0 ? 1 : 0;
    }
    EXPECT_EQ(iCloud, 22);
    EXPECT_EQ(general, 36);
    EXPECT_EQ(analytics, 9);
    EXPECT_EQ(gameCenter, 28);
    const std::vector<PluginSymbol>& store = GetStorePluginSymbols();
    EXPECT_EQ(store.size(), 10u);
    for (const PluginSymbol& symbol : store)
        EXPECT_EQ(dlsym(RTLD_DEFAULT, symbol.name), symbol.address) << symbol.name;
    EXPECT_EQ(facebook, 19);
    EXPECT_EQ(sharing, 1);
    EXPECT_EQ(twitter, 13);
}

TEST(PluginBindings, iCloudBinding) { RunGroup("iCloudBindingTests"); }
TEST(PluginBindings, iCloudMessages) { RunGroup("iCloudMessageTests"); }
TEST(PluginBindings, MirroredPrefs) { RunGroup("MirroredPrefsTests"); }
TEST(PluginBindings, DocumentStore) { RunGroup("DocumentStoreTests"); }
TEST(PluginBindings, AnalyticsLog) { RunGroup("AnalyticsLogTests"); }
TEST(PluginBindings, PluginJson) { RunGroup("PluginJsonTests"); }
TEST(PluginBindings, GeneralPlugin) { RunGroup("SundrixTests"); }
TEST(PluginBindings, Analytics) { RunGroup("FlurryTests"); }
TEST(PluginBindings, GameCenterRecords) { RunGroup("GameCenterRecordTests"); }
TEST(PluginBindings, GameCenter) { RunGroup("GameCenterBindingTests"); }
TEST(PluginBindings, Store) { RunGroup("StoreKitTests"); }
TEST(PluginBindings, Photos) { RunGroup("PhotoTests"); }
TEST(PluginBindings, Facebook) { RunGroup("FacebookTests"); }
TEST(PluginBindings, Twitter) { RunGroup("TwitterTests"); }
} // namespace
