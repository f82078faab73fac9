// The engine's bindings of the application, debug, display, log-writer, operation, download,
// preference, system-information, resource, profiler and small classes, called from C# groups
// (Tests/CoreBindings/*.cs) in the embedded runtime; the crash-testing modes, the graphics
// capabilities, the runtime's own added calls and the procedural description conversion natively.

#include "Platform/DeviceQueries/DeviceQueries.h"
#include "Platform/DeviceQueries/PlatformInfo.h"
#include "Platform/Folders/HostFolders.h"
#include "Platform/GLContext/GLContext.h"
#include "Platform/URLLoading/URLConnection.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/BaseClasses/TagManager.h"
#include "Runtime/ExportGenerated/ApplicationBindings.h"
#include "Runtime/ExportGenerated/AssetBundleBindings.h"
#include "Runtime/ExportGenerated/DebugBindings.h"
#include "Runtime/ExportGenerated/DisplayBindings.h"
#include "Runtime/ExportGenerated/InternalCall.h"
#include "Runtime/ExportGenerated/ProceduralPropertyConversion.h"
#include "Runtime/GfxDevice/GfxDeviceHost.h"
#include "Runtime/Graphics/Image.h"
#include "Runtime/Graphics/ImageDecoding.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/TextureFormat.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Misc/AssetBundle.h"
#include "Runtime/Misc/BehaviourManager.h"
#include "Runtime/Misc/BuildSettings.h"
#include "Runtime/Misc/Screenshot.h"
#include "Runtime/Misc/IlvarWebStream.h"
#include "Runtime/Misc/PlayerServices.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Misc/PreloadManager.h"
#include "Runtime/Misc/ResourceManager.h"
#include "Runtime/Misc/UserAuthorizationManager.h"
#include "Runtime/Mono/MainThreadReleases.h"
#include "Runtime/Mono/MonoRuntime.h"
#include "Runtime/Mono/MonoRuntimeAdditions.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Mono/TextAsset.h"
#include "Runtime/Mono/ScriptingObjectLink.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Utilities/File.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Tests/Common/ConsoleCapture.h"
#include "Tests/Common/MonoTestHost.h"
#include "Tests/DataBuilder/DataFolderTestSupport.h"
#include "Tests/URLLoading/TestHTTPServer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <algorithm>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

// C# test groups run against real bindings here, and the host calls let them set up engine state
// and see what a binding did to it. Static initialisation sets the user folder and installs the
// host-call table and class registrations. A test then puts its fixtures (server, folder,
// persistent manager) in Host(), calls RunGroup and takes them down again, so a fixture has to be
// in place before the group starts and outlive what still reads from it. Displays() carries
// display requests back the same way. The later tests call native entry points directly, some with
// output redirected to a file.
int RegisterClass_InputManager();
int RegisterClass_BuildSettings();
int RegisterClass_PlayerSettings();
int RegisterClass_ResourceManager();

namespace
{
// The player's preferences and folders live under a folder of this run, set before anything reads
// a preference.
const std::string kUserFolder = [] {
    // mkdtemp writes the chosen name over the X characters, so the pattern has to be a writable
    // array and not a pointer to a literal. Initialisers in one source file run from top to
    // bottom, which puts this folder in force before kHostInstalled sets up the runtime.
    char folder[] = "/tmp/ilvar_bindings_XXXXXX";
    const std::string made = mkdtemp(folder) != nullptr ? std::string(folder) : std::string();
    SetHostFolderRoot(made);
    return made;
}();

// The test asks for local 14 of mainData by number, so that number and the one here change
// together. The container's entries point into another file, so a lookup by path has to follow a
// reference across files. Crate and its transform name each other (component 4, game object 3).
// The built-in file holds a text asset beside the texture, for a lookup that finds a name under
// the wrong type.
const char* const kResourceData = R"({"files": [
  {"path": "mainData", "objects": [
    {"class": "ResourceManager", "local": 14, "fields": {
      "m_Container": [
        ["textures/wood", {"file": "sharedassets0.assets", "local": 1}],
        ["textures/stone", {"file": "sharedassets0.assets", "local": 2}],
        ["prefabs/crate", {"file": "sharedassets0.assets", "local": 3}]
      ]}}
  ]},
  {"path": "sharedassets0.assets", "objects": [
    {"class": "Texture2D", "local": 1, "fields": {"m_Name": "Wood"}},
    {"class": "Texture2D", "local": 2, "fields": {"m_Name": "Stone"}},
    {"class": "GameObject", "local": 3, "fields": {"m_Name": "Crate", "m_Component": [4]}},
    {"class": "Transform", "local": 4, "fields": {"m_GameObject": 3}}
  ]},
  {"path": "Library/ilvar default resources", "objects": [
    {"class": "Texture2D", "local": 10103, "fields": {"m_Name": "Arial font texture"}},
    {"class": "TextAsset", "local": 10001, "fields": {"m_Name": "Not a texture", "m_Script": ""}}
  ]}
]})";

// A bundle of a game object, its transform and a text asset in a second file, as a compressed web
// archive and as an uncompressed bundle file.
const char* const kBundleData = R"({"files": [
    {"path": "CAB-crates", "objects": [
      {"class": "AssetBundle", "local": 1, "fields": {"m_Name": "crates", "m_PreloadTable": [2, 3, {"file": "CAB-crates-more", "local": 1}],
        "m_Container": [["crate", {"preloadIndex": 0, "preloadSize": 2, "asset": 2}],
                        ["notes", {"preloadIndex": 2, "preloadSize": 1, "asset": {"file": "CAB-crates-more", "local": 1}}]],
        "m_MainAsset": {"preloadIndex": 0, "preloadSize": 2, "asset": 2}}},
      {"class": "GameObject", "local": 2, "fields": {"m_Name": "Crate", "m_Component": [3]}},
      {"class": "Transform", "local": 3, "fields": {"m_GameObject": 2}}]},
    {"path": "CAB-crates-more", "objects": [{"class": "TextAsset", "local": 1, "fields": {"m_Name": "Notes", "m_Script": "more"}}]}],
  "archives": [{"path": "crates.ilvarweb", "files": ["CAB-crates", "CAB-crates-more"]},
               {"path": "crates.bundle", "format": "bundle", "files": ["CAB-crates", "CAB-crates-more"]}]})";

// InstallEnvironment receives this as its registration hook. The CreateByClassID calls for the
// input manager, build settings and textures depend on it, as does reading the resource manager
// and bundle objects from built data.
void RegisterTestClasses()
{
    RegisterBehaviourManagerCallbacks();
    RegisterClass_InputManager();
    RegisterClass_BuildSettings();
    RegisterClass_PlayerSettings();
    RegisterClass_ResourceManager();
    RegisterClass_AssetBundle();
    RegisterClass_Texture();
    RegisterClass_Texture2D();
    RegisterDefaultTagsAndLayers();
}

// ---- What the host gives the groups ----

struct HostState
{
    // Null except while a download or bundle test runs; ServerURL and ReceivedHeader check for
    // that.
    std::unique_ptr<TestHTTPServer> server;
    // Host() lives until the process ends, so a test that makes a manager resets it by hand, after
    // destroying the objects read through it.
    std::unique_ptr<PersistentManager> persistent;
    std::string bundleFolder;
    std::string openedURL;
    // What ScriptedReachability returns and the flags it hands out; a group changes both together
    // through SetReachability.
    bool reachabilityRead = true;
    unsigned reachabilityFlags = 0;
};

HostState& Host()
{
    static HostState state;
    return state;
}

ManagedBoolResult BindingHost_QuitRequested()
{
    // With no input manager in the slot the answer is false. RunGroup installs a fresh one for
    // each group, so a quit request made in one group does not show in the next.
    InputManager* input = GetInputManagerPtr();
    return ToManagedBool(input != nullptr && input->ShouldQuit());
}

void BindingHost_SetBuildLevels(ScriptingArrayPtr scenes)
{
    BuildSettings* settings = static_cast<BuildSettings*>(Object::CreateByClassID(ClassID(BuildSettings)));
    for (size_t i = 0; i < GetScriptingArrayLength(scenes); ++i)
        settings->levels.push_back(ManagedStringToString(reinterpret_cast<ScriptingStringPtr>(GetScriptingArrayObject(scenes, i))));
    // The levels are all pushed before loading is completed, so CompleteLoad works on the full
    // list.
    settings->CompleteLoad(0);
    // The new settings take the slot before the old ones are destroyed, so the slot never points
    // at a destroyed object. The last settings a group leaves behind are removed by RunGroup.
    Object* previous = GetManagerSlot(ManagerContext::kBuildSettings);
    SetManagerSlot(ManagerContext::kBuildSettings, settings);
    DestroySingleObject(previous);
}

ScriptingStringPtr BindingHost_PendingScreenshotPath()
{
    return CreateManagedStringFromStdString(GetPendingScreenshotPath());
}

int BindingHost_PendingScreenshotSuperSize()
{
    return GetPendingScreenshotSuperSize();
}

void BindingHost_ClearScreenshot()
{
    ClearScreenshotRequest();
}

ScriptingStringPtr BindingHost_DocumentsFolder()
{
    return CreateManagedStringFromStdString(GetDocumentsFolder());
}

bool ScriptedReachability(unsigned& flags)
{
    // The flags are written even when the read is scripted to fail, and both values come from
    // Host() at each query, so a later SetReachability shows at once.
    flags = Host().reachabilityFlags;
    return Host().reachabilityRead;
}

void BindingHost_SetReachability(ManagedBoolArgument read, int flags)
{
    Host().reachabilityRead = IsManagedTrue(read);
    Host().reachabilityFlags = unsigned(flags);
    // Installed after the values are stored, so the first query through it already sees them.
    // RunGroup takes the source out again.
    SetReachabilitySource(&ScriptedReachability);
}

void BindingHost_RecreateDisplays(ScriptingArrayPtr handles)
{
    std::vector<void*> displays(GetScriptingArrayLength(handles));
    // An empty vector's data() may be null, which memcpy must not be given even for zero bytes.
    // Otherwise the elements are copied as raw pointer-sized handles.
    if (!displays.empty())
        memcpy(displays.data(), GetScriptingArrayStart(handles, sizeof(void*)), displays.size() * sizeof(void*));
    RecreateScriptDisplayList(displays);
}

ScriptingStringPtr BindingHost_OpenedURL()
{
    return CreateManagedStringFromStdString(Host().openedURL);
}

ScriptingStringPtr BindingHost_ServerURL(ScriptingStringPtr path)
{
    // The managed side gets null, not an empty string, when no server is running.
    return Host().server != nullptr ? CreateManagedStringFromStdString(Host().server->URL(ManagedStringToString(path))) : nullptr;
}

// What the server received for the path's first request under the header name; "<none>" without.
ScriptingStringPtr BindingHost_ReceivedHeader(ScriptingStringPtr path, ScriptingStringPtr name)
{
    const std::string wanted = ManagedStringToString(path);
    const std::string header = ManagedStringToString(name);
    if (Host().server != nullptr)
    {
        // The first request with the path decides the answer; later requests for the same path are
        // not looked at, so a group that needs a fresh header has to ask for a path it has not
        // used yet.
        for (const ReceivedRequest& request : Host().server->Requests())
        {
            if (request.path == wanted)
                return CreateManagedStringFromStdString(request.HasHeader(header) ? request.Header(header) : "<none>");
        }
    }
    return CreateManagedString("<no request>");
}

// A texture as "<width>x<height> <format> readable|unreadable"; "none" for no texture.
ScriptingStringPtr BindingHost_DescribeTexture(ScriptingObjectPtr object)
{
    const Texture2D* texture = ScriptingObjectToObject<Texture2D>(object);
    if (texture == nullptr)
        return CreateManagedString("none");
    // The format is printed as its number, so a 3 by 2 texture reads "3x2 ", the number, then the
    // readable state.
    return CreateManagedStringFromStdString(std::to_string(texture->GetDataWidth()) + "x" + std::to_string(texture->GetDataHeight()) + " " +
                                            std::to_string(texture->GetTextureFormat()) + (texture->IsReadable() ? " readable" : " unreadable"));
}

// An empty texture of the format, for a download to fill.
ScriptingObjectPtr BindingHost_MakeTexture(int format)
{
    Texture2D* texture = static_cast<Texture2D*>(Object::CreateByClassID(ClassID(Texture2D)));
    texture->Reset();
    // The 4 by 4 start differs from the 3 by 2 picture the download test serves, so
    // DescribeTexture can tell a filled texture from an untouched one.
    texture->InitTexture(4, 4, format, 0, 1);
    return GetManagedWrapper(texture);
}

// One turn of what a frame does for downloads: the URL-loading layer, the web streams, the preload
// manager.
void BindingHost_PumpDownloads()
{
    PumpURLConnections();
    UpdateAllWebStreams();
    GetPreloadManager().UpdatePerFrame();
    // A group calls this in a loop until something completes; the pause keeps that loop from
    // taking a whole core and leaves time for the threads it waits on.
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

ScriptingStringPtr BindingHost_BundleFolder()
{
    return CreateManagedStringFromStdString(Host().bundleFolder);
}

void BindingHost_RunMainThreadReleases()
{
    RunQueuedMainThreadReleases();
}

int BindingHost_QueuedReleases()
{
    return GetQueuedMainThreadReleaseCount();
}

void BindingHost_UpdatePreloading()
{
    // This is a different step from the UpdatePerFrame that PumpDownloads calls, so a group can
    // drive preloading without turning the connections or web streams.
    GetPreloadManager().UpdatePreloading();
}

// Logs the message from a new thread, attached to the runtime when asked; returns after it ended.
void BindingHost_LogFromOtherThread(ScriptingStringPtr message, ManagedBoolArgument attach)
{
    // The managed string is converted and the domain fetched on the calling thread. The worker may
    // stay unattached, and a thread the runtime does not know must not touch managed objects.
    const std::string text = ManagedStringToString(message);
    const bool attachThread = IsManagedTrue(attach);
    ScriptingDomainPtr domain = GetScriptingRootDomain();
    // The lambda takes the locals by reference. They outlive the worker because join comes before
    // the return. Attaching and detaching both happen on the worker itself, around the one log
    // call.
    std::thread worker([&] {
        if (attachThread)
            AttachCurrentThreadToScripting(domain);
        LogString(text);
        if (attachThread)
            DetachCurrentThreadFromScripting();
    });
    worker.join();
}

void BindingHost_RestoreLogRecording()
{
    MonoTestHost::RestoreLogRecording();
}

ManagedBoolResult BindingHost_IsLoaded(int instanceID)
{
    return ToManagedBool(Object::IDToPointer(instanceID) != nullptr);
}

// A script asset for the class, so that CreateInstance finds it by name (once per class).
void BindingHost_RegisterScript(ScriptingSystemTypePtr type)
{
    ScriptingClassPtr klass = GetClassForSystemType(type);
    // A group repeated in the same process hands in the same types again; the lookup keeps each
    // class at one script. A type without a native class is passed over.
    if (klass != nullptr && GetScriptingManager().FindScriptForClass(klass) == nullptr)
        CreateScriptForClass(klass);
}

// A script asset naming a class that no loaded assembly has.
void BindingHost_RegisterUncompiledScript(ScriptingStringPtr className)
{
    // There is no managed type to start from here, so the asset is filled from names alone and
    // then registered explicitly.
    MonoScript* script = static_cast<MonoScript*>(Object::CreateByClassID(ClassID(MonoScript)));
    script->Reset();
    script->Init(ManagedStringToString(className), "", "Uncompiled.dll");
    GetScriptingManager().RegisterScript(script);
}

ScriptingObjectPtr BindingHost_MakeTextAsset(ScriptingArrayPtr bytes)
{
    TextAsset* asset = static_cast<TextAsset*>(Object::CreateByClassID(ClassID(TextAsset)));
    const size_t length = GetScriptingArrayLength(bytes);
    // The length is passed along, so zero bytes inside the data are kept: the bytes 65, 0, 66 give
    // a text of three characters, not one. An empty array takes the literal with length 0 and its
    // start is not asked for.
    asset->SetScriptText(std::string(length != 0 ? static_cast<const char*>(GetScriptingArrayStart(bytes, 1)) : "", length));
    return GetManagedWrapper(asset);
}

// Declared ahead of the table that lists it; the definition has to follow ScriptedDisplays, which
// it reads.
ScriptingStringPtr BindingHost_LastResolution();

// Adjacent literals join, so "IsLoaded" becomes "IlvarTests.BindingHost::IsLoaded", the class and
// method form under which the runtime looks up an internal call. The function is a template
// argument, so the entry is made for its exact signature.
#define ILVAR_HOST_CALL(NAME, FUNCTION) {"IlvarTests.BindingHost::" NAME, InternalCallEntry<&FUNCTION>()}

// A host function can be reached from C# only when it is listed here, and its name has to match
// the method declared in the managed BindingHost class.
const InternalCall kHostCalls[] = {
    ILVAR_HOST_CALL("QuitRequested", BindingHost_QuitRequested),
    ILVAR_HOST_CALL("SetBuildLevels", BindingHost_SetBuildLevels),
    ILVAR_HOST_CALL("PendingScreenshotPath", BindingHost_PendingScreenshotPath),
    ILVAR_HOST_CALL("PendingScreenshotSuperSize", BindingHost_PendingScreenshotSuperSize),
    ILVAR_HOST_CALL("ClearScreenshot", BindingHost_ClearScreenshot),
    ILVAR_HOST_CALL("DocumentsFolder", BindingHost_DocumentsFolder),
    ILVAR_HOST_CALL("SetReachability", BindingHost_SetReachability),
    ILVAR_HOST_CALL("RecreateDisplays", BindingHost_RecreateDisplays),
    ILVAR_HOST_CALL("OpenedURL", BindingHost_OpenedURL),
    ILVAR_HOST_CALL("ServerURL", BindingHost_ServerURL),
    ILVAR_HOST_CALL("ReceivedHeader", BindingHost_ReceivedHeader),
    ILVAR_HOST_CALL("DescribeTexture", BindingHost_DescribeTexture),
    ILVAR_HOST_CALL("MakeTexture", BindingHost_MakeTexture),
    ILVAR_HOST_CALL("PumpDownloads", BindingHost_PumpDownloads),
    ILVAR_HOST_CALL("RunMainThreadReleases", BindingHost_RunMainThreadReleases),
    ILVAR_HOST_CALL("QueuedReleases", BindingHost_QueuedReleases),
    ILVAR_HOST_CALL("UpdatePreloading", BindingHost_UpdatePreloading),
    ILVAR_HOST_CALL("LogFromOtherThread", BindingHost_LogFromOtherThread),
    ILVAR_HOST_CALL("RestoreLogRecording", BindingHost_RestoreLogRecording),
    ILVAR_HOST_CALL("IsLoaded", BindingHost_IsLoaded),
    ILVAR_HOST_CALL("RegisterScript", BindingHost_RegisterScript),
    ILVAR_HOST_CALL("RegisterUncompiledScript", BindingHost_RegisterUncompiledScript),
    ILVAR_HOST_CALL("MakeTextAsset", BindingHost_MakeTextAsset),
    ILVAR_HOST_CALL("LastResolution", BindingHost_LastResolution),
    ILVAR_HOST_CALL("BundleFolder", BindingHost_BundleFolder),
};

#undef ILVAR_HOST_CALL

// The comma expression yields true once the call is done, which makes the installation part of
// static initialisation: it has happened before main runs a test. It stands below kHostCalls
// because it hands that table over.
const bool kHostInstalled = (MonoTestHost::InstallEnvironment("IlvarCoreBindingsTests.dll", {InternalCallTable(kHostCalls)}, &RegisterTestClasses), true);

// Displays answer sizes 1000 + handle by 2000 + handle, buffers handle + 1 and handle + 2, and record
// the last resolution asked for.
struct ScriptedDisplays
{
    void* lastDisplay = nullptr;
    int width = 0;
    int height = 0;
};

ScriptedDisplays& Displays()
{
    static ScriptedDisplays displays;
    return displays;
}

// Each handle has a size of its own: handle 7 answers 1007 by 2007, so a result shows which
// display was asked and whether width and height were swapped.
void ScriptedDisplaySize(void* display, int* width, int* height)
{
    *width = int(1000 + reinterpret_cast<intptr_t>(display));
    *height = int(2000 + reinterpret_cast<intptr_t>(display));
}

// The pointers are plain numbers to compare, not memory: handle 7 gives color 8 and depth 9.
// Nothing may read through them.
void ScriptedDisplayBuffers(void* display, void** color, void** depth)
{
    *color = static_cast<char*>(display) + 1;
    *depth = static_cast<char*>(display) + 2;
}

void ScriptedDisplayResolution(void* display, int width, int height)
{
    // The whole record is replaced, so the handle and both sizes always belong to the same
    // request.
    Displays() = ScriptedDisplays{display, width, height};
}

// "<handle>: <width>x<height>" of the last resolution asked for.
ScriptingStringPtr BindingHost_LastResolution()
{
    // Before a first request the text is "0: 0x0". RunGroup does not clear the record, so the last
    // request stays visible to later groups.
    const ScriptedDisplays& last = Displays();
    return CreateManagedStringFromStdString(std::to_string(reinterpret_cast<intptr_t>(last.lastDisplay)) + ": " + std::to_string(last.width) + "x" +
                                            std::to_string(last.height));
}

void RecordOpenedURL(const char* url)
{
    // The address is only stored, so no browser starts during a test. The text is copied, as the
    // pointer belongs to the caller.
    Host().openedURL = url;
}

// The input manager in its slot while a group runs; the host's hooks installed.
void RunGroup(const char* group)
{
    InputManager* input = static_cast<InputManager*>(Object::CreateByClassID(ClassID(InputManager)));
    SetManagerSlot(ManagerContext::kInputManager, input);
    // A local whose address is handed over, so the hooks are taken out again before this function
    // returns. One function serves both the system and the rendering size, which makes the two
    // equal for a given display.
    DisplayBindingHooks displays;
    displays.getSystemSize = &ScriptedDisplaySize;
    displays.getRenderingSize = &ScriptedDisplaySize;
    displays.getRenderBuffers = &ScriptedDisplayBuffers;
    displays.setRenderingResolution = &ScriptedDisplayResolution;
    SetDisplayBindingHooks(&displays);
    // Starts from the services in force, so only the opening of URLs is replaced while the group
    // runs.
    PlayerServices services = GetPlayerServices();
    services.openURL = &RecordOpenedURL;
    SetPlayerServices(services);

    MonoTestHost::RunManagedTests(group);

    // Services go back to a default-constructed set, so nothing set up before the group outlives
    // it. The reachability source, the screenshot request and the build settings below are cleared
    // here too, because groups set them through host calls and have no clean-up of their own.
    SetPlayerServices(PlayerServices());
    SetDisplayBindingHooks(nullptr);
    SetReachabilitySource(nullptr);
    ClearScreenshotRequest();
    // The slot is emptied before the manager is destroyed, so code that runs during destruction
    // does not find it there.
    SetManagerSlot(ManagerContext::kInputManager, nullptr);
    DestroySingleObject(input);
    // Present only when something such as SetBuildLevels filled the slot.
    if (Object* build = GetManagerSlot(ManagerContext::kBuildSettings))
    {
        SetManagerSlot(ManagerContext::kBuildSettings, nullptr);
        DestroySingleObject(build);
    }
    // Runs last, so releases queued by the group or by the destruction above are done now and do
    // not turn up in the next group's count.
    RunQueuedMainThreadReleases();
}

TEST(CoreBindings, ApplicationLevelsQuitPathsScreenshotsAndAuthorization)
{
    // The grants a player starts with: an earlier run of the group left the mode it granted.
    GetUserAuthorizationManager().SetAuthorizedModes(UserAuthorizationManager::kWebCam | UserAuthorizationManager::kMicrophone);
    RunGroup("ApplicationBindingTests");
}
TEST(CoreBindings, DebugLogWriterLogHandlerAndDisplays) { RunGroup("DebugDisplayBindingTests"); }
TEST(CoreBindings, PreferencesProfilerLayersAndSmallCalls) { RunGroup("PreferenceBindingTests"); }

TEST(CoreBindings, OperationsAndUnusedAssetCollection) { RunGroup("OperationBindingTests"); }

TEST(CoreBindings, DownloadsOverTheLoopbackServer)
{
    // A 3 x 2 RGBA picture to download as a texture.
    const std::string folder = MakeTemporaryFolder();
    // Six pixels of four bytes make 24 bytes, all 200. The 12 given to ImageReference below is one
    // row: 3 pixels of 4 bytes.
    std::vector<uint8_t> pixels(3 * 2 * 4, 200);
    ASSERT_TRUE(WriteImageToPNGFile(ImageReference(3, 2, 12, kTexFormatRGBA32, pixels.data()), folder + "/picture.png"));
    // The slow path sends 3000 bytes in chunks of 1000 with a delay, so a group can look at a
    // download that is still under way. The text path carries a reply header to read back, and the
    // headers path is there for checking what the request sent.
    Host().server.reset(new TestHTTPServer(nlohmann::json{
        {"/picture.png", {{"body_file", folder + "/picture.png"}}},
        {"/text", {{"body", "hello"}, {"headers", {{"X-Reply", "yes"}}}}},
        {"/slow", {{"body_size", 3000}, {"chunk", 1000}, {"delay", 0.4}}},
        {"/headers", {{"body", "seen"}}},
    }));
    ASSERT_TRUE(Host().server->IsRunning());
    RunGroup("DownloadBindingTests");
    // Connections are brought to rest before the server goes, and the server goes before the
    // folder, since it serves the picture from there.
    PumpURLConnectionsUntilIdle(20.0);
    Host().server.reset();
    DeleteFileOrDirectory(folder);
}

// Read through a persistent manager of the test's own; what was read from the folder is destroyed
// afterwards, the rest of the environment stays.
TEST(CoreBindings, ResourcesFromTheResourcesTableAndTheBuiltinResources)
{
    const std::string folder = MakeTemporaryFolder();
    BuildInto(kResourceData, folder);
    // Relative names such as "mainData" are looked up under this folder, so it is set before the
    // manager reads its first object.
    SetBaseFolder(folder);
    Host().persistent.reset(new PathNamePersistentManager(2));
    // The cast gives null both when the object did not load and when it is of another class; the
    // check below covers the two.
    ResourceManager* resources = dynamic_cast<ResourceManager*>(InstanceIDToObject(Host().persistent->GetInstanceID("mainData", 14)));
    ASSERT_NE(resources, nullptr);
    SetManagerSlot(ManagerContext::kResourceManager, resources);
    GetResourceManager().InitializeResources();
    RunGroup("ResourceBindingTests");
    // The resource manager was itself read from the folder, so the loop below destroys it; the
    // slot has to let go of it first.
    SetManagerSlot(ManagerContext::kResourceManager, nullptr);
    std::vector<Object*> objects;
    Object::FindAllDerivedObjects(ClassID(Object), &objects, false);
    for (Object* object : objects)
    {
        // Objects that came from a file are persistent. That is how this test's objects are told
        // from those of the shared environment, which later tests still need.
        if (object->IsPersistent())
            DestroySingleObject(object);
    }
    Host().persistent.reset();
    // The built-in table holds that manager's instance IDs: it goes with it, to be filled again
    // from the next one.
    DestroyBuiltinResourceTable();
    ClearBaseFolder();
    DeleteFileOrDirectory(folder);
}

// The bundles from the data builder, from a file, from memory and downloaded (plainly and through
// the download cache) from the loopback server, with a persistent manager of the test's own.
TEST(CoreBindings, AssetBundlesAndTheDownloadCache)
{
    Host().bundleFolder = MakeTemporaryFolder();
    BuildInto(kBundleData, Host().bundleFolder);
    Host().server.reset(new TestHTTPServer(nlohmann::json{
        {"/crates.ilvarweb", {{"body_file", Host().bundleFolder + "/crates.ilvarweb"}, {"chunk", 700}}},
        {"/page.html", {{"body", "<html>not a bundle</html>"}}},
    }));
    ASSERT_TRUE(Host().server->IsRunning());
    Host().persistent.reset(new PathNamePersistentManager(2));
    std::vector<SInt32> existing;
    // A snapshot of what lives before the group. The last argument asks for sorted IDs, which
    // binary_search below relies on. IDs are kept instead of pointers because an object in the
    // list may be destroyed meanwhile.
    Object::FindAllDerivedObjectIDs(ClassID(Object), &existing, true);

    RunGroup("BundleBindingTests");

    // Downloads and then preload operations are finished before the live objects are listed, so
    // nothing creates another object after the listing.
    EXPECT_TRUE(PumpURLConnectionsUntilIdle(20.0));
    GetPreloadManager().FinishAllOperations();
    std::vector<SInt32> live;
    Object::FindAllDerivedObjectIDs(ClassID(Object), &live, true);
    for (SInt32 instanceID : live)
    {
        // Whatever was not in the snapshot came from the group. Its pointer is looked up only when
        // its turn comes, as destroying one object can take others with it.
        if (!std::binary_search(existing.begin(), existing.end(), instanceID))
            DestroySingleObject(Object::IDToPointer(instanceID));
    }
    // The manager and the server both read from the bundle folder, so the folder is deleted after
    // them.
    Host().persistent.reset();
    Host().server.reset();
    DeleteFileOrDirectory(Host().bundleFolder);
}

// On Mesa's renderer through the headless context; the device queries of this machine.
TEST(CoreBindings, SystemInformationFromTheDeviceAndTheDeviceQueries)
{
    if (!IsGLContextSupported())
        GTEST_SKIP() << "EGL cannot create a context on this machine";
    // The capabilities are a global that device set-up fills. They start from defaults here and
    // return to defaults at the end, so later tests do not see this renderer's values.
    gGraphicsCaps = GraphicsCaps();
    SetHostContextAPILevel(2);
    if (!InitializeGfxDevice())
        GTEST_SKIP() << "EGL cannot create an OpenGL ES 2.0 context on this machine";
    RunGroup("SystemInfoBindingTests");
    ShutdownHostGfxDevice();
    SetHostContextAPILevel(0);
    gGraphicsCaps = GraphicsCaps();
}

TEST(CoreBindings, EachClassDeclaresItsCallsOnce)
{
    // The counts are fixed by hand: adding or removing an internal call in one of these managed
    // classes means changing its number here.
    const std::pair<const char*, size_t> kCounts[] = {
        {"Application", 45}, {"Debug", 10},          {"Display", 4},       {"IlvarLogWriter", 1}, {"WWW", 20},
        {"Caching", 20},     {"AsyncOperation", 7},  {"PlayerPrefs", 10},  {"SystemInfo", 31},    {"Profiler", 15},
        {"Resources", 7},    {"AssetBundle", 8},     {"AssetBundleCreateRequest", 1}, {"LayerMask", 2}, {"Cursor", 1},
        {"ScriptableObject", 4}, {"TextAsset", 2},   {"Coroutine", 1},
    };
    for (const auto& [className, count] : kCounts)
    {
        const std::vector<std::string> names = MonoTestHost::ManagedInternalCallNames(className);
        EXPECT_EQ(names.size(), count) << className;
        // A set drops repeats, so ten names with one declared twice would leave nine and fail,
        // even where the count above agrees.
        EXPECT_EQ(std::set<std::string>(names.begin(), names.end()).size(), names.size()) << className << " declares a name twice";
    }
}

// Each mode in a child process of its own: 0 and 2 end it by a signal, 1 logs and returns, 3 does
// nothing.
TEST(CoreBindings, CommitSuicideModes)
{
    // The lambda is called on the spot and finds the call by its full name, so the order of the
    // binding table does not matter.
    auto suicide = reinterpret_cast<void (*)(int)>([] {
        for (const InternalCall& call : GetApplicationBindings())
        {
            if (strcmp(call.name, "IlvarEngine.Application::CommitSuicide") == 0)
                return call.function;
        }
        // The cast gives this return the same type as the one in the loop; a lambda without a
        // stated return type needs them to agree.
        return static_cast<const void*>(nullptr);
    }());
    ASSERT_NE(suicide, nullptr);
    struct Case
    {
        int mode;
        bool signalled;
    };
    for (const Case& c : {Case{0, true}, Case{1, false}, Case{2, true}, Case{3, false}})
    {
        char path[] = "/tmp/ilvar_suicide_XXXXXX";
        const int output = mkstemp(path);
        ASSERT_GE(output, 0);
        // Text still buffered at the fork would exist in both processes and could be printed
        // twice.
        fflush(stdout);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0)
        {
            dup2(output, STDOUT_FILENO);
            // The console stream gets a duplicate of the descriptor, which shares one file
            // position with standard output, so text from either follows the other and does not
            // overwrite it.
            FILE* console = fdopen(dup(output), "w");
            SetConsoleOutputStreamForTests(console);
            suicide(c.mode);
            // _exit does not flush stdio buffers, so a returning mode's message would be lost
            // without this. Mode 0 does not get here: its message has to reach the file before the
            // signal ends the child.
            fflush(console);
            // Leaves without running the static destructors and exit handlers copied from the
            // parent, and without going on with the test loop in the child.
            _exit(0);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        std::string text;
        ReadStringFromFile(&text, path);
        close(output);
        unlink(path);
        EXPECT_EQ(WIFSIGNALED(status), c.signalled) << "mode " << c.mode;
        if (!c.signalled)
        {
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "mode " << c.mode;
        }
        // Comparing the search result with the mode checks both ways: the message must be there
        // for mode 0 and missing for the other three. The next line does the same for mode 1.
        EXPECT_EQ(text.find("Committing suicide -- Intentionally Dereferencing NULL pointer\n") != std::string::npos, c.mode == 0) << text;
        EXPECT_EQ(text.find("Intentionally caused fatal error") != std::string::npos, c.mode == 1) << text;
    }
}

// The engine API's writer prints the text on the console as it is; null prints nothing.
TEST(LogWriterBindings, TextReachesTheConsoleUnchanged)
{
    // Taken by position, so the writer has to stay the first entry of its table.
    auto write = reinterpret_cast<void (*)(ScriptingStringPtr)>(GetLogWriterBindings()[0].function);
    ConsoleCapture console;
    write(CreateManagedString("50% done %d\n"));
    write(nullptr);
    write(CreateManagedString("caf\xC3\xA9"));
    // The percent signs come through as typed, so the text is not used as a format. The null write
    // leaves no trace between the two texts, and the accented letter stays its two UTF-8 bytes.
    EXPECT_EQ(console.Text(), "50% done %d\ncaf\xC3\xA9");
}

TEST(RuntimeAdditions, HostNameSocketSecurityAndTheLibraryLogWriter)
{
    // The host name is a new string each time, from one kept text.
    ScriptingStringPtr first = Environment_get_EmbeddingHostName();
    ScriptingStringPtr second = Environment_get_EmbeddingHostName();
    EXPECT_EQ(ManagedStringToString(first), "mono");
    EXPECT_NE(first, second);
    // The scripting host cleared the flag and the security mode when it loaded the assemblies.
    EXPECT_EQ(Environment_get_SocketSecurityEnabled(), 0);
    EXPECT_FALSE(GetMonoSocketSecurityEnabled());
    EXPECT_EQ(GetMonoSecurityMode(), 0);

    // Plain text to standard output, "%" and all.
    fflush(stdout);
    char path[] = "/tmp/ilvar_writer_XXXXXX";
    const int file = mkstemp(path);
    ASSERT_GE(file, 0);
    // Keeps the real standard output, so the runner's own output can be restored after the two
    // writes.
    const int saved = dup(STDOUT_FILENO);
    dup2(file, STDOUT_FILENO);
    IlvarLogWriter_WriteStringToIlvarLogForRuntime(CreateManagedString("100% %s caf\xC3\xA9"));
    IlvarLogWriter_WriteStringToIlvarLogForRuntime(nullptr);
    // Nothing flushes stdout between the writes and this line, so the writer has to bring its text
    // to the descriptor itself; text left in the buffer would go to the real output and fail the
    // comparison.
    dup2(saved, STDOUT_FILENO);
    close(saved);
    std::string text;
    ReadStringFromFile(&text, path);
    close(file);
    unlink(path);
    EXPECT_EQ(text, "100% %s caf\xC3\xA9");
}

TEST(ProceduralDescriptions, InputsBecomeManagedRecordsWithTheirOptionTexts)
{
    // Managed offsets count from the start of the object and so include its header, while the
    // native mirror begins at the first field. Taking the header off makes the two comparable.
    EXPECT_EQ(MonoTestHost::ManagedObjectFieldOffset("ProceduralPropertyDescription", "type") - long(kManagedObjectHeaderSize),
              long(offsetof(ManagedProceduralPropertyDescription, type)));
    EXPECT_EQ(MonoTestHost::ManagedObjectFieldOffset("ProceduralPropertyDescription", "isClamped") - long(kManagedObjectHeaderSize),
              long(offsetof(ManagedProceduralPropertyDescription, isClamped)));
    EXPECT_EQ(MonoTestHost::ManagedObjectFieldOffset("ProceduralPropertyDescription", "minimum") - long(kManagedObjectHeaderSize),
              long(offsetof(ManagedProceduralPropertyDescription, minimum)));
    EXPECT_EQ(MonoTestHost::ManagedObjectFieldOffset("ProceduralPropertyDescription", "enumItemTexts") - long(kManagedObjectHeaderSize),
              long(offsetof(ManagedProceduralPropertyDescription, enumItemTexts)));

    ProceduralInputDescription choice;
    choice.name = "pattern";
    choice.label = "Pattern";
    choice.group = "Look";
    choice.type = 7;
    // These bits make 0x5, without 0x10, so the record must come out unclamped although it has a
    // range of -3 to 3.
    choice.flags = 0x1 | 0x4;
    choice.minimum = -3.0f;
    choice.maximum = 3.0f;
    choice.step = 0.5f;
    // Only the texts go into the managed record, in this order; the values 4 and 9 are not
    // positions, so "Stripes" is expected at index 0.
    choice.enumValues = {{4, "Stripes"}, {9, "Dots"}};
    ProceduralInputDescription clamped;
    clamped.name = "size";
    clamped.flags = 0x10;
    clamped.minimum = 1.0f;
    clamped.maximum = 8.0f;

    ScriptingArrayPtr records = CreateProceduralPropertyDescriptions({choice, clamped});
    ASSERT_EQ(GetScriptingArrayLength(records), 2u);
    // Steps over the object header and views the rest as the native mirror, which holds only while
    // the offsets checked at the top of this test agree.
    auto fields = [&](size_t i) -> const ManagedProceduralPropertyDescription& {
        return *reinterpret_cast<const ManagedProceduralPropertyDescription*>(reinterpret_cast<char*>(GetScriptingArrayObject(records, i)) +
                                                                            kManagedObjectHeaderSize);
    };
    const ManagedProceduralPropertyDescription& first = fields(0);
    EXPECT_EQ(ManagedStringToString(first.name), "pattern");
    EXPECT_EQ(ManagedStringToString(first.label), "Pattern");
    EXPECT_EQ(ManagedStringToString(first.group), "Look");
    EXPECT_EQ(first.type, 7);
    // Only flag 0x10 clamps, whatever the range says.
    EXPECT_EQ(first.isClamped, 0);
    EXPECT_EQ(first.minimum, -3.0f);
    EXPECT_EQ(first.maximum, 3.0f);
    EXPECT_EQ(first.step, 0.5f);
    ASSERT_EQ(GetScriptingArrayLength(first.enumItemTexts), 2u);
    EXPECT_EQ(ManagedStringToString(reinterpret_cast<ScriptingStringPtr>(GetScriptingArrayObject(first.enumItemTexts, 0))), "Stripes");
    EXPECT_EQ(ManagedStringToString(reinterpret_cast<ScriptingStringPtr>(GetScriptingArrayObject(first.enumItemTexts, 1))), "Dots");
    const ManagedProceduralPropertyDescription& second = fields(1);
    EXPECT_EQ(second.isClamped, 1);
    // No items: an empty array, never null.
    ASSERT_NE(second.enumItemTexts, nullptr);
    EXPECT_EQ(GetScriptingArrayLength(second.enumItemTexts), 0u);
}

// The records the bindings fill in place mirror the managed layouts.
TEST(ManagedRecords, NativeMirrorsMatchTheManagedLayouts)
{
    // These are value types, whose offsets are compared without a header. The request class at the
    // end is a reference type, so its header is subtracted first.
    EXPECT_EQ(MonoTestHost::ManagedValueSize("RenderBuffer"), long(sizeof(ManagedRenderBuffer)));
    EXPECT_EQ(MonoTestHost::ManagedFieldOffset("RenderBuffer", "m_BufferPtr"), long(offsetof(ManagedRenderBuffer, bufferPtr)));
    // name, bytes used, expiration: three words.
    EXPECT_EQ(MonoTestHost::ManagedValueSize("CacheIndex"), 16);
    // With 8-byte references the name fills bytes 0 to 7, followed by two 4-byte fields at 8 and
    // 12, which gives the size of 16.
    EXPECT_EQ(MonoTestHost::ManagedFieldOffset("CacheIndex", "bytesUsed"), 8);
    EXPECT_EQ(MonoTestHost::ManagedFieldOffset("CacheIndex", "expires"), 12);
    const long header = long(kManagedObjectHeaderSize);
    EXPECT_EQ(MonoTestHost::ManagedObjectFieldOffset("AssetBundleRequest", "m_AssetBundle") - header, long(offsetof(ManagedAssetBundleRequest, assetBundle)));
    EXPECT_EQ(MonoTestHost::ManagedObjectFieldOffset("AssetBundleRequest", "m_Path") - header, long(offsetof(ManagedAssetBundleRequest, path)));
    EXPECT_EQ(MonoTestHost::ManagedObjectFieldOffset("AssetBundleRequest", "m_Type") - header, long(offsetof(ManagedAssetBundleRequest, type)));
}
} // namespace
