// Web requests from scripts (Tests/Web/*.cs) over a loopback server: forms and escaping, WWW's
// headers, text and images, the REST client's requests, and the plugin coroutines and token handlers.
// Frames run the way the player's loop runs them: downloads, behaviours, delayed calls, end of frame.

#include "Platform/DeviceQueries/DeviceQueries.h"
#include "Platform/Services/LocalGeneralPlugin.h"
#include "Platform/URLLoading/URLConnection.h"
#include "Runtime/ExportGenerated/InternalCall.h"
#include "Runtime/Graphics/Image.h"
#include "Runtime/Graphics/ImageDecoding.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/TextureFormat.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Misc/BehaviourManager.h"
#include "Runtime/Misc/DelayedCallManager.h"
#include "Runtime/Misc/IlvarWebStream.h"
#include "Runtime/Misc/PluginMessageQueue.h"
#include "Runtime/Misc/Screenshot.h"
#include "Runtime/Mono/MainThreadReleases.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Tests/Common/MonoTestHost.h"
#include "Tests/URLLoading/TestHTTPServer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{
std::unique_ptr<TestHTTPServer>& Server()
{
    static std::unique_ptr<TestHTTPServer> server;
    return server;
}

std::string& Folder()
{
    static std::string folder;
    return folder;
}

ScriptingStringPtr WebHost_ServerURL(ScriptingStringPtr path)
{
    return Server() != nullptr ? CreateManagedStringFromStdString(Server()->URL(ManagedStringToString(path))) : nullptr;
}

// The requests to the path (its query not counted), oldest first.
std::vector<ReceivedRequest> RequestsTo(const std::string& path)
{
    std::vector<ReceivedRequest> found;
    if (Server() != nullptr)
    {
        for (const ReceivedRequest& request : Server()->Requests())
        {
            if (request.path.substr(0, request.path.find('?')) == path)
                found.push_back(request);
        }
    }
    return found;
}

int WebHost_RequestCount(ScriptingStringPtr path)
{
    return int(RequestsTo(ManagedStringToString(path)).size());
}

// "<method> <path with query>" of the path's last request; "<no request>" without one.
ScriptingStringPtr WebHost_LastRequestLine(ScriptingStringPtr path)
{
    const std::vector<ReceivedRequest> found = RequestsTo(ManagedStringToString(path));
    return CreateManagedStringFromStdString(found.empty() ? "<no request>" : found.back().method + " " + found.back().path);
}

// The header of the path's last request; "<none>" without it.
ScriptingStringPtr WebHost_LastHeader(ScriptingStringPtr path, ScriptingStringPtr name)
{
    const std::vector<ReceivedRequest> found = RequestsTo(ManagedStringToString(path));
    const std::string header = ManagedStringToString(name);
    if (found.empty() || !found.back().HasHeader(header))
        return CreateManagedString("<none>");
    return CreateManagedStringFromStdString(found.back().Header(header));
}

// The server logs bodies as Latin-1 text: each character is one byte.
std::string BodyBytes(const std::string& logged)
{
    std::string bytes;
    for (size_t i = 0; i < logged.size(); ++i)
    {
        const unsigned char c = static_cast<unsigned char>(logged[i]);
        if (c < 0x80)
            bytes += char(c);
        else if (i + 1 < logged.size())
        {
            bytes += char(((c & 0x1F) << 6) | (static_cast<unsigned char>(logged[i + 1]) & 0x3F));
            ++i;
        }
    }
    return bytes;
}

ScriptingArrayPtr WebHost_LastBody(ScriptingStringPtr path)
{
    const std::vector<ReceivedRequest> found = RequestsTo(ManagedStringToString(path));
    const std::string body = found.empty() ? std::string() : BodyBytes(found.back().body);
    return CreateManagedByteArray(reinterpret_cast<const uint8_t*>(body.data()), body.size());
}

// Python's MIME parser reads the body back: one line per part, "name|filename|type|hex of payload".
ScriptingStringPtr WebHost_ParseMultipart(ScriptingArrayPtr body, ScriptingStringPtr contentType)
{
    const std::string input = Folder() + "/multipart.bin";
    {
        std::ofstream out(input, std::ios::binary);
        out << "Content-Type: " << ManagedStringToString(contentType) << "\r\n\r\n";
        out.write(static_cast<const char*>(GetScriptingArrayStart(body, 1)), std::streamsize(GetScriptingArrayLength(body)));
    }
    const std::string script = Folder() + "/parse.py";
    {
        std::ofstream out(script);
        // Names in RFC 2047 encoded words are decoded as mail readers decode them.
        out << "import sys, email, email.header, email.policy\n"
               "def word(v):\n"
               "    return None if v is None else str(email.header.make_header(email.header.decode_header(v)))\n"
               "m = email.message_from_binary_file(open(sys.argv[1], 'rb'), policy=email.policy.compat32)\n"
               "print('multipart' if m.is_multipart() else 'single')\n"
               "for p in m.get_payload():\n"
               "    print('%s|%s|%s|%s' % (word(p.get_param('name', header='content-disposition')), word(p.get_filename()), p.get_content_type(),"
               " p.get_payload(decode=True).hex()))\n";
    }
    const std::string command = std::string(ILVAR_PYTHON3) + " " + script + " " + input + " 2>&1";
    std::string output;
    if (FILE* pipe = popen(command.c_str(), "r"))
    {
        char buffer[512];
        size_t read;
        while ((read = fread(buffer, 1, sizeof(buffer), pipe)) > 0)
            output.append(buffer, read);
        pclose(pipe);
    }
    return CreateManagedStringFromStdString(output);
}

// One turn of the URL-loading layer.
void WebHost_PumpDownloads()
{
    PumpURLConnections();
    UpdateAllWebStreams();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// One frame: downloads, the time manager's frame (its count and clock), the behaviours, the delayed calls
// (coroutines included), the end-of-frame coroutines and the main-thread releases.
void WebHost_Frame()
{
    WebHost_PumpDownloads();
    GetTimeManager().Update();
    FlushPluginMessages();
    GetBehaviourManager().Update();
    GetDelayedCallManager().Update(DelayedCallManager::kRunDynamicFrameRate);
    GetDelayedCallManager().Update(DelayedCallManager::kEndOfFrame);
    RunQueuedMainThreadReleases();
}

void WebHost_SetHardwareModel(ScriptingStringPtr model)
{
    SetHardwareModel(model != nullptr ? ManagedStringToString(model).c_str() : nullptr);
}

// The file name of the last screenshot asked for; empty when none waits.
ScriptingStringPtr WebHost_PendingScreenshotPath()
{
    return CreateManagedStringFromStdString(GetPendingScreenshotPath());
}

void WebHost_ClearScreenshot()
{
    ClearScreenshotRequest();
}

// The mail composers the general plugin opened, as their drafts; they are closed.
ScriptingArrayPtr WebHost_TakeMailComposers()
{
    std::vector<std::string> drafts;
    for (const LocalScreen& screen : GetLocalScreens())
    {
        if (screen.kind == "mail")
            drafts.push_back(screen.draft);
    }
    ResetLocalGeneralPlugin();
    return StringVectorToManagedArray(drafts);
}

#define ILVAR_HOST_CALL(NAME) {"IlvarTests.WebHost::" #NAME, InternalCallEntry<&WebHost_##NAME>()}
const InternalCall kHostCalls[] = {
    ILVAR_HOST_CALL(ServerURL),     ILVAR_HOST_CALL(RequestCount), ILVAR_HOST_CALL(LastRequestLine), ILVAR_HOST_CALL(LastHeader),
    ILVAR_HOST_CALL(LastBody),      ILVAR_HOST_CALL(ParseMultipart), ILVAR_HOST_CALL(PumpDownloads), ILVAR_HOST_CALL(Frame),
    ILVAR_HOST_CALL(SetHardwareModel), ILVAR_HOST_CALL(PendingScreenshotPath), ILVAR_HOST_CALL(ClearScreenshot),
    ILVAR_HOST_CALL(TakeMailComposers),
};
#undef ILVAR_HOST_CALL

void RegisterTestClasses()
{
    RegisterBehaviourManagerCallbacks();
    RegisterClass_Texture();
    RegisterClass_Texture2D();
}

const bool kHostInstalled = (MonoTestHost::InstallEnvironment("IlvarWebTests.dll", {InternalCallTable(kHostCalls)}, &RegisterTestClasses), true);

// A fresh server per group: a small PNG, JSON and text routes, text in charsets. The server sends a
// route's body as Latin-1: "\xc3\x83\xc2\xa9" goes out as the UTF-8 bytes of e-acute.
void RunGroup(const char* group, bool tls = false)
{
    char pattern[] = "/tmp/ilvar-web-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    Folder() = pattern;
    std::vector<uint8_t> pixels(3 * 2 * 4, 200);
    ASSERT_TRUE(WriteImageToPNGFile(ImageReference(3, 2, 12, kTexFormatRGBA32, pixels.data()), Folder() + "/picture.png"));
    Server() = std::make_unique<TestHTTPServer>(nlohmann::json{
        {"/picture.png", {{"body_file", Folder() + "/picture.png"}}},
        {"/text", {{"body", "hello"}, {"headers", {{"X-Reply", "yes"}}}}},
        {"/echo", {{"body", "seen"}}},
        {"/json", {{"body", "{\"a\":1}"}, {"headers", {{"Content-Type", "application/json; charset=utf-8"}}}}},
        {"/json-list", {{"body", "[1,2]"}, {"headers", {{"Content-Type", "text/javascript"}}}}},
        {"/json-upper", {{"body", "[1,2]"}, {"headers", {{"Content-Type", "TEXT/JAVASCRIPT"}}}}},
        {"/json-bad-number", {{"body", "{\"a\":1e999}"}, {"headers", {{"Content-Type", "application/json"}}}}},
        {"/json-malformed", {{"body", "{\"a\":"}, {"headers", {{"Content-Type", "application/json"}}}}},
        {"/plain-json", {{"body", "{\"a\":1}"}, {"headers", {{"Content-Type", "text/plain"}}}}},
        {"/ok", {{"body", "ok"}, {"headers", {{"Content-Type", "application/json"}}}}},
        {"/latin1", {{"body", "caf\xc3\xa9"}, {"headers", {{"Content-Type", "text/plain; charset=latin1"}}}}},
        {"/utf8", {{"body", "caf\xc3\x83\xc2\xa9"}, {"headers", {{"Content-Type", "text/plain; charset=utf-8; x=1"}}}}},
        {"/utf8-quoted", {{"body", "caf\xc3\x83\xc2\xa9"}, {"headers", {{"Content-Type", "text/plain; charset=\"utf-8\""}}}}},
        {"/unknown-charset", {{"body", "caf\xc3\x83\xc2\xa9"}, {"headers", {{"Content-Type", "text/plain; charset=nosuch"}}}}},
        {"/single-quoted", {{"body", "caf\xc3\x83\xc2\xa9"}, {"headers", {{"Content-Type", "text/plain; charset='utf-8'; x=1"}}}}},
        {"/no-type", {{"body", "caf\xc3\x83\xc2\xa9"}}},
        {"/latin1-header", {{"body", "caf\xc3\xa9"}, {"headers", {{"Content-Type", "text/plain; charset=latin1"}, {"Content-Disposition", "attachment; filename=caf\xc3\xa9.txt"}}}}},
        {"/odd-coding", {{"raw", "HTTP/1.1 200 OK\r\nTransfer-Encoding: x-caf\xc3\xa9\r\n\r\nabc"}}},
        {"/slow", {{"body_size", 3000}, {"chunk", 1000}, {"delay", 0.3}}},
        {"/push", {{"body", "registered"}}},
        {"/graph/me/feed", {{"body", "{\"id\":\"1\"}"}}},
        {"/graph/", {{"body", "[]"}}},
        {"/graph/u1/scores", {{"body", "true"}}},
        {"/graph/u2/scores", {{"body", "{\"data\":true}"}}},
        {"/graph/oauth/access_token", {{"body", "access_token=NEW&expires=60"}}},
        {"/rest/method/users.getInfo", {{"body", "[1]"}}},
    }, tls);
    if (tls)
        SetURLLoadingCAFile(TestHTTPServer::CertificateFile());
    ASSERT_TRUE(Server()->IsRunning());
    MonoTestHost::RunManagedTests(group);
    PumpURLConnectionsUntilIdle(20.0);
    RunQueuedMainThreadReleases();
    Server().reset();
    if (tls)
        SetURLLoadingCAFile("");
    std::system(("rm -rf " + Folder()).c_str());
}

TEST(Web, FormsAndEscaping) { RunGroup("FormTests"); }
TEST(Web, RequestsHeadersAndText) { RunGroup("RequestTests"); }
TEST(Web, RestClient) { RunGroup("RestClientTests"); }
TEST(Web, PluginCoroutinesAndHandlers) { RunGroup("PluginRoutineTests"); }
TEST(Web, GraphClient) { RunGroup("GraphClientTests"); }
// The same server over HTTPS, its certificate trusted as the CA file.
TEST(Web, RequestsOverHttps) { RunGroup("HttpsTests", true); }
} // namespace
