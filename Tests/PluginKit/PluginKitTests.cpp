// The REST, JSON and OAuth kit in the embedded runtime: the managed groups (Tests/PluginKit/*.cs)
// decode and encode JSON, map objects, sign requests and fetch tokens from a loopback server.

#include "Runtime/ExportGenerated/InternalCall.h"
#include "Runtime/Misc/BehaviourManager.h"
#include "Runtime/Misc/DelayedCallManager.h"
#include "Runtime/Misc/LevelLoading.h"
#include "Runtime/Misc/PluginMessageQueue.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Tests/Common/MonoTestHost.h"
#include "Tests/Common/SilentPort.h"
#include "Tests/URLLoading/TestHTTPServer.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <memory>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace
{
// The token endpoints the OAuth group calls; its checks name these bodies.
const char* const kTokenRoutes = R"({
  "/request_token": {"body": "oauth_token=rt1&oauth_token_secret=s%2F2&oauth_callback_confirmed=true"},
  "/access_token": {"body": "oauth_token=at%2B1&oauth_token_secret=as2&user_id=7"},
  "/no_equals": {"body": "oauth_token=x&broken"},
  "/no_token": {"body": "oauth_token_secret=y"},
  "/denied": {"status": 401, "body": "oauth_problem=signature_invalid"},
  "/stall": {"body": "oauth_token=abcdefghijklmnopqrstuvwxyz", "chunk": 4, "stall_after": 4}
})";

std::unique_ptr<TestHTTPServer>& Server()
{
    static std::unique_ptr<TestHTTPServer> server;
    return server;
}

ScriptingStringPtr KitHost_ServerURL(ScriptingStringPtr path)
{
    return Server() != nullptr ? CreateManagedStringFromStdString(Server()->URL(ManagedStringToString(path))) : nullptr;
}

// The header of the first request to the path (its query not counted); "<none>" without it,
// "<no request>" when there was none.
ScriptingStringPtr KitHost_ReceivedHeader(ScriptingStringPtr path, ScriptingStringPtr name)
{
    const std::string wanted = ManagedStringToString(path);
    const std::string header = ManagedStringToString(name);
    if (Server() != nullptr)
    {
        for (const ReceivedRequest& request : Server()->Requests())
        {
            if (request.path.substr(0, request.path.find('?')) == wanted)
                return CreateManagedStringFromStdString(request.HasHeader(header) ? request.Header(header) : "<none>");
        }
    }
    return CreateManagedString("<no request>");
}

ScriptingStringPtr KitHost_ReceivedMethod(ScriptingStringPtr path)
{
    const std::string wanted = ManagedStringToString(path);
    if (Server() != nullptr)
    {
        for (const ReceivedRequest& request : Server()->Requests())
        {
            if (request.path.substr(0, request.path.find('?')) == wanted)
                return CreateManagedStringFromStdString(request.method);
        }
    }
    return CreateManagedString("<no request>");
}

// A loopback address where nothing listens: a port bound and never listening, held until the test
// program ends, so no other program takes it before the script connects.
ScriptingStringPtr KitHost_RefusedURL(ScriptingStringPtr path)
{
    static std::vector<std::unique_ptr<SilentPort>> held;
    held.push_back(std::make_unique<SilentPort>(SOCK_STREAM));
    return CreateManagedStringFromStdString("http://127.0.0.1:" + std::to_string(held.back()->port) + ManagedStringToString(path));
}

// The frame loop's script part: plugin messages, then the behaviours' Update.
void KitHost_RunFrame()
{
    FlushPluginMessages();
    GetBehaviourManager().Update();
}

void KitHost_LoadLevel()
{
    DestroySceneKeepingMarkedObjects();
}

void KitHost_RunDelayedDestroys()
{
    GetDelayedCallManager().Update(DelayedCallManager::kRunDynamicFrameRate);
}

#define ILVAR_HOST_CALL(NAME, FUNCTION) {"IlvarTests.KitHost::" NAME, InternalCallEntry<&FUNCTION>()}

const InternalCall kHostCalls[] = {
    ILVAR_HOST_CALL("ServerURL", KitHost_ServerURL),
    ILVAR_HOST_CALL("ReceivedHeader", KitHost_ReceivedHeader),
    ILVAR_HOST_CALL("ReceivedMethod", KitHost_ReceivedMethod),
    ILVAR_HOST_CALL("RefusedURL", KitHost_RefusedURL),
    ILVAR_HOST_CALL("RunFrame", KitHost_RunFrame),
    ILVAR_HOST_CALL("LoadLevel", KitHost_LoadLevel),
    ILVAR_HOST_CALL("RunDelayedDestroys", KitHost_RunDelayedDestroys),
};

#undef ILVAR_HOST_CALL

// The queue's Update runs through the behaviour manager.
void RegisterTestClasses()
{
    RegisterBehaviourManagerCallbacks();
}

const bool kHostInstalled =
    (MonoTestHost::InstallEnvironment("IlvarPluginKitTests.dll", {InternalCallTable(kHostCalls)}, &RegisterTestClasses), true);

void RunGroup(const char* group)
{
    MonoTestHost::RunManagedTests(group);
}

// A fresh server per run: its request log starts empty.
void RunGroupWithServer(const char* group)
{
    Server() = std::make_unique<TestHTTPServer>(nlohmann::json::parse(kTokenRoutes));
    ASSERT_TRUE(Server()->IsRunning());
    MonoTestHost::RunManagedTests(group);
    Server().reset();
}

TEST(PluginKit, JsonReading) { RunGroup("JsonReaderTests"); }
TEST(PluginKit, JsonWriting) { RunGroup("JsonWriterTests"); }
TEST(PluginKit, KitUtilities) { RunGroup("KitUtilityTests"); }
TEST(PluginKit, ObjectMapping) { RunGroup("ObjectMapperTests"); }
TEST(PluginKit, OAuthSigning) { RunGroup("OAuthSignerTests"); }
TEST(PluginKit, EventManagers) { RunGroup("EventManagerTests"); }
TEST(PluginKit, OAuthTokenRequests) { RunGroupWithServer("OAuthTokenTests"); }
} // namespace
