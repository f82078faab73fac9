// The game's presentation behaviours (IlvarGame.Presentation) in the embedded runtime: the managed
// groups (Tests/Presentation/*.cs) over real text meshes and fonts, the kit's no-sound output, the
// local general plugin (which records its calls), a preferences file per case and, for the news
// banner, a scripted loopback server.

#include "Platform/Defaults/UserDefaults.h"
#include "Platform/DeviceQueries/DeviceQueries.h"
#include "Platform/Folders/HostFolders.h"
#include "Platform/Services/LocalAnalytics.h"
#include "Platform/URLLoading/URLConnection.h"
#include "Platform/Services/LocalGameCenter.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/Audio/AudioModule.h"
#include "Runtime/Dynamics/DynamicsModule.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/ExportGenerated/ApplicationBindings.h"
#include "Runtime/ExportGenerated/InternalCall.h"
#include "Runtime/Filters/Misc/Font.h"
#include "Runtime/Filters/Renderer/MeshRenderer.h"
#include "Runtime/Misc/BehaviourManager.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Misc/DelayedCallManager.h"
#include "Runtime/Misc/EngineClasses.h"
#include "Runtime/Misc/PluginMessageQueue.h"
#include "Runtime/Misc/QualitySettings.h"
#include "Runtime/Mono/MainThreadReleases.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Utilities/PathNameUtility.h"
#include "Tests/DataBuilder/DataFolderTestSupport.h"
#include "Runtime/IMGUI/TextMeshGenerator.h"
#include "Runtime/Misc/ResourceManager.h"
#include "Tests/Common/MonoTestHost.h"
#include "Runtime/Shaders/QuorselGlobals.h"
#include "Tests/GfxDevice/GLTestSupport.h"
#include "Tools/databuilder/ScriptComponentLayout.h"
#include "Tests/URLLoading/TestHTTPServer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace
{
const int kIPhonePlayer = 8;

// 2: reachable through a local network; 0: no network.
unsigned gReachabilityFlags = 2;

bool TestReachability(unsigned& flags)
{
    flags = gReachabilityFlags;
    return true;
}

// The news server of the banner group: routes set per case.
std::unique_ptr<TestHTTPServer> gServer;

// A fresh preferences folder on the device, the default model and languages, the network up,
// nothing recorded. Returns the folder.
ScriptingStringPtr PresentationHost_NewCase()
{
    char folder[] = "/tmp/ilvar-presentation-XXXXXX";
    const std::string root = mkdtemp(folder) != nullptr ? folder : "/tmp";
    SetHostFolderRoot(root);
    UserDefaults::ResetStandard();
    SetPlatformValueForTests(kIPhonePlayer);
    FlushPluginMessages();
    TakeLoggedAnalyticsEvents();
    ResetLocalGameCenter();
    SetHardwareModel(nullptr);
    SetPreferredLanguages({"en"});
    gReachabilityFlags = 2;
    SetReachabilitySource(&TestReachability);
    if (GetManagerSlot(ManagerContext::kAudioManager) == nullptr)
    {
        AudioManager* audio = static_cast<AudioManager*>(Object::CreateByClassID(ClassID(AudioManager)));
        SetManagerSlot(ManagerContext::kAudioManager, audio);
        audio->CompleteLoad(0);
    }
    // Frames of 20 ms: coroutines wait for the next frame's count, requests are stamped with the time.
    if (GetManagerSlot(ManagerContext::kTimeManager) == nullptr)
    {
        TimeManager* time = static_cast<TimeManager*>(Object::CreateByClassID(ClassID(TimeManager)));
        time->SetCaptureFramerate(50);
        SetManagerSlot(ManagerContext::kTimeManager, time);
    }
    if (GetManagerSlot(ManagerContext::kQualitySettings) == nullptr)
    {
        QualitySettings* quality = static_cast<QualitySettings*>(Object::CreateByClassID(ClassID(QualitySettings)));
        quality->Reset();
        SetManagerSlot(ManagerContext::kQualitySettings, quality);
    }
    return CreateManagedStringFromStdString(root);
}

void PresentationHost_SetHardwareModel(ScriptingStringPtr model)
{
    SetHardwareModel(ManagedStringToString(model).c_str());
}

void PresentationHost_SetPreferredLanguage(ScriptingStringPtr code)
{
    SetPreferredLanguages({ManagedStringToString(code)});
}

void PresentationHost_SetReachable(ManagedBoolArgument reachable)
{
    gReachabilityFlags = IsManagedTrue(reachable) ? 2u : 0u;
}

void PresentationHost_SetNotificationTypes(int types)
{
    SetLocalNotificationTypes(types);
}

// The general plugin's and the analytics session's calls since the last take: "name(arguments)".
ScriptingArrayPtr PresentationHost_TakePluginCalls()
{
    return StringVectorToManagedArray(TakeGameCenterCallLog());
}

// The analytics events recorded since the last take.
ScriptingArrayPtr PresentationHost_TakeAnalyticsEvents()
{
    std::vector<std::string> names;
    for (const LoggedAnalyticsEvent& event : TakeLoggedAnalyticsEvents())
        names.push_back(event.name);
    return StringVectorToManagedArray(names);
}

// The frame loop's script part: the host's run-loop turn for downloads, plugin messages, delayed calls and coroutines, pending Start
// calls and the behaviours' Update.
void PresentationHost_RunFrame()
{
    if (TimeManager* time = GetTimeManagerPtr())
        time->Update();
    PumpURLConnections();
    FlushPluginMessages();
    GetDelayedCallManager().Update(DelayedCallManager::kRunDynamicFrameRate);
    GetBehaviourManager().Update();
    RunQueuedMainThreadReleases();
}

// Routes as JSON ({"/path": {"status": 200, "body": "..."}}); returns the server's base address.
ScriptingStringPtr PresentationHost_StartServer(ScriptingStringPtr routes)
{
    gServer.reset();
    gServer = std::make_unique<TestHTTPServer>(nlohmann::json::parse(ManagedStringToString(routes)));
    return CreateManagedStringFromStdString(gServer->IsRunning() ? gServer->URL("") : std::string());
}

// The paths (with queries) the server received, in order.
ScriptingArrayPtr PresentationHost_ServerRequests()
{
    std::vector<std::string> paths;
    if (gServer)
    {
        for (const ReceivedRequest& request : gServer->Requests())
            paths.push_back(request.path);
    }
    return StringVectorToManagedArray(paths);
}

// Real time passes: downloads finish on their own threads.
void PresentationHost_Sleep(int milliseconds)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

// The first scene's quality behaviour as the data builder writes it: one option of twenty distinct
// values, read back through a persistent manager of the case's own.
std::unique_ptr<PathNamePersistentManager> gSceneManager;
std::string gSceneFolder;

const char kQualityScene[] = R"({"files": [
  {"path": "sharedassets0.assets", "objects": [
    {"class": "MonoScript", "local": 1, "fields": {"m_Name": "DeviceQuality", "m_ClassName": "DeviceQuality",
      "m_Namespace": "IlvarGame.Presentation", "m_AssemblyName": "IlvarGame.dll"}}
  ]},
  {"path": "level0", "objects": [
    {"class": "GameObject", "local": 1, "fields": {"m_Name": "Quality", "m_Component": [2, 3], "m_IsActive": false}},
    {"class": "Transform", "local": 2, "fields": {"m_GameObject": 1}},
    {"class": "MonoBehaviour", "local": 3, "fields": {"m_GameObject": 1, "m_Enabled": 1,
      "m_Script": {"file": "sharedassets0.assets", "local": 1}, "defaultLevel": 1,
      "qualityOptions": [{"level": 2, "qualityLevelIndex": 5, "overlayEffect": true, "effectCameras": false,
        "effectTextureSize": 512, "effectUpdateInterval": 3, "renderingPath": 2, "lightingBlend": false,
        "spareToggleA": false, "particleEffects": false, "debrisEffects": false, "maximumLOD": 300,
        "targetFrameRate": 30, "pixelLightCount": 4, "sceneryObject": false, "spareToggleB": false,
        "sceneryObjects": false, "impactEffects": false, "fixedTimeStep": 0.0125, "fineFixedTimeStep": 0.0025}]}}
  ]}
]})";

MonoBehaviour* LoadedQuality()
{
    if (gSceneManager == nullptr)
        return nullptr;
    return dynamic_cast<MonoBehaviour*>(InstanceIDToObject(gSceneManager->GetInstanceID("level0", 3)));
}

// The loaded behaviour's managed object (null when the scene did not load).
ScriptingObjectPtr PresentationHost_LoadQualityScene()
{
    gSceneManager.reset();
    gSceneFolder = MakeTemporaryFolder();
    std::vector<databuilder::BuiltFile> files;
    std::string error;
    databuilder::InstallScriptComponentLayout();
    if (!databuilder::BuildFiles(kQualityScene, "", files, error) || !databuilder::WriteFiles(files, gSceneFolder, error))
    {
        ADD_FAILURE() << error;
        return nullptr;
    }
    SetBaseFolder(gSceneFolder);
    gSceneManager = std::make_unique<PathNamePersistentManager>(2);
    MonoBehaviour* behaviour = LoadedQuality();
    return behaviour != nullptr ? behaviour->GetInstance() : nullptr;
}

// The stored layout of an element of the loaded behaviour's qualityOptions: "name:type" per field.
ScriptingArrayPtr PresentationHost_QualityOptionLayout()
{
    std::vector<std::string> nodes;
    if (MonoBehaviour* behaviour = LoadedQuality())
    {
        TypeTree tree;
        GenerateTypeTree(*behaviour, tree, 0);
        for (const TypeTree& field : tree.m_Children)
        {
            if (field.m_Name != "qualityOptions")
                continue;
            for (const TypeTree& array : field.m_Children)
            {
                for (const TypeTree& data : array.m_Children)
                {
                    if (data.m_Name != "data")
                        continue;
                    for (const TypeTree& member : data.m_Children)
                        nodes.push_back(std::string(member.m_Name.c_str()) + ":" + member.m_Type.c_str());
                }
            }
        }
    }
    return StringVectorToManagedArray(nodes);
}

#define ILVAR_HOST_CALL(NAME, FUNCTION) {"IlvarTests.PresentationHost::" NAME, InternalCallEntry(&FUNCTION)}

const InternalCall kHostCalls[] = {
    ILVAR_HOST_CALL("NewCase", PresentationHost_NewCase),
    ILVAR_HOST_CALL("SetHardwareModel", PresentationHost_SetHardwareModel),
    ILVAR_HOST_CALL("SetPreferredLanguage", PresentationHost_SetPreferredLanguage),
    ILVAR_HOST_CALL("SetReachable", PresentationHost_SetReachable),
    ILVAR_HOST_CALL("SetNotificationTypes", PresentationHost_SetNotificationTypes),
    ILVAR_HOST_CALL("TakePluginCalls", PresentationHost_TakePluginCalls),
    ILVAR_HOST_CALL("TakeAnalyticsEvents", PresentationHost_TakeAnalyticsEvents),
    ILVAR_HOST_CALL("RunFrame", PresentationHost_RunFrame),
    ILVAR_HOST_CALL("StartServer", PresentationHost_StartServer),
    ILVAR_HOST_CALL("ServerRequests", PresentationHost_ServerRequests),
    ILVAR_HOST_CALL("Sleep", PresentationHost_Sleep),
    ILVAR_HOST_CALL("LoadQualityScene", PresentationHost_LoadQualityScene),
    ILVAR_HOST_CALL("QualityOptionLayout", PresentationHost_QualityOptionLayout),
};

#undef ILVAR_HOST_CALL

void RegisterTestClasses()
{
    RegisterEngineModuleClasses();
    RegisterBehaviourManagerCallbacks();
    RegisterAudioClasses();
    RegisterDynamicsClasses();
    RegisterMeshRendererClasses();
    RegisterTextRenderingClasses();
}

const bool kHostInstalled =
    (MonoTestHost::InstallEnvironment("IlvarPresentationTests.dll", {InternalCallTable(kHostCalls)}, &RegisterTestClasses), true);

void RunGroup(const char* group)
{
    MonoTestHost::RunManagedTests(group);
    SetPlatformValueForTests(kIPhonePlayer);
    SetHardwareModel(nullptr);
    gServer.reset();
    if (gSceneManager != nullptr)
    {
        if (MonoBehaviour* behaviour = LoadedQuality())
            DestroyObjectChecked(behaviour->GetGameObject());
        gSceneManager.reset();
        DeleteFileOrDirectory(gSceneFolder);
    }
}

TEST(Presentation, QualityByDevice) { RunGroup("QualityTests"); }

// Texts on a headless device, with the built-in resources ("Arial.ttf", the font the game falls
// back to) in the engine's table: a Data folder the data builder writes, opened once for the
// process and never closed (closing a folder destroys every live object, the runtime's too).
void OpenBuiltinResources()
{
    static bool opened = false;
    if (opened)
        return;
    opened = true;
    const std::string folder = MakeTemporaryFolder();
    std::vector<databuilder::BuiltFile> files;
    std::string error;
    databuilder::InstallScriptComponentLayout();
    if (!databuilder::BuildFiles(R"({"files": [{"path": "mainData", "objects": []}]})", "", files, error) ||
        !databuilder::WriteFiles(files, folder, error))
    {
        ADD_FAILURE() << error;
        return;
    }
    SetBaseFolder(folder);
    static PathNamePersistentManager* manager = new PathNamePersistentManager(2);
    (void)manager;
    if (!GetResourceManager().IsInitialized())
        GetResourceManager().InitializeResources();
}

class PresentationText : public GLES20DeviceTest
{
protected:
    void SetUp() override
    {
        GLES20DeviceTest::SetUp();
        if (IsSkipped())
            return;
        InitializeQuorsel();
        OpenBuiltinResources();
    }
    void TearDown() override
    {
        if (!IsSkipped())
        {
            ClearCachedTextMeshes();
            CleanupQuorsel();
        }
        GLES20DeviceTest::TearDown();
    }
};

// One case: the engine's table is filled once per process, over this folder.
TEST_F(PresentationText, LocalizationFittedTextsAndLabels)
{
    RunGroup("LocalizationTests");
    RunGroup("TextFitTests");
}
TEST(Presentation, BitmapFont) { RunGroup("BitmapFontTests"); }
TEST(Presentation, SoundSets) { RunGroup("SoundSetTests"); }
TEST(Presentation, Bootstrap) { RunGroup("BootstrapTests"); }
TEST(Presentation, NewsBanner) { RunGroup("NewsBannerTests"); }
} // namespace
