// The game's presentation behaviours (IlvarGame.Presentation) in the embedded runtime: the managed
// groups (Tests/Presentation/*.cs) over real text meshes and fonts, the kit's no-sound output, the
// local general plugin (which records its calls), a preferences file per case and, for the news
// banner, a scripted loopback server.

#include "Platform/Defaults/UserDefaults.h"
#include "Platform/Shell/ShellTouches.h"
#include "Runtime/Camera/LightManager.h"
#include "Runtime/Camera/LightProbes.h"
#include "Runtime/Camera/LightmapSettings.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/Graphics/TempRenderTexturePool.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Input/TouchInput.h"
#include "Runtime/Misc/BuildSettings.h"
#include "Runtime/Misc/LevelLoading.h"
#include "Runtime/Shaders/Shader.h"
#include "Platform/DeviceQueries/DeviceQueries.h"
#include "Platform/Folders/HostFolders.h"
#include "Platform/Services/LocalAnalytics.h"
#include "Platform/URLLoading/URLConnection.h"
#include "Platform/Services/LocalGameCenter.h"
#include "Platform/Services/ServiceMessages.h"
#include "Runtime/Audio/AudioManager.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/Audio/AudioModule.h"
#include "Runtime/Dynamics/DynamicsModule.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/PersistentManagerBackend.h"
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

// The tag manager's registration (its header's layer count clashes with the culling one's).
void RegisterDefaultTagsAndLayers();
void RegisterDefaultTag(int number, const std::string& name);

namespace
{
const int kIPhonePlayer = 8;
// The first tag number of the game's own tags.
const int kFirstGameTag = 20000;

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
    // The tests read the plugins' call logs and events.
    SetServiceCallRecording(true);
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

// ---- The cameras' and screen effects' groups ----

// Real time as the scripts see it (Time.realtimeSinceStartup), moved by the cases.
double gRealtime = 0.0;

double InjectedRealtime()
{
    return gRealtime;
}

void PresentationHost_SetRealtime(float seconds)
{
    gRealtime = double(seconds);
    if (TimeManager* time = GetTimeManagerPtr())
        time->SetRealtimeSource(&InjectedRealtime);
}

// Every enabled camera renders, targets first, then the frame's one-frame meshes go.
void PresentationHost_RenderFrame()
{
    RenderManager& manager = GetRenderManager();
    manager.UpdateAllRenderers();
    manager.RenderOffscreenCameras();
    manager.RenderCameras();
    GetRendererScene().ClearIntermediateRenderers();
    RenderTexture::SetActive(nullptr);
}

// The loaded scene: a build of one level of that name, loaded.
void PresentationHost_SetLoadedLevelName(ScriptingStringPtr name)
{
    BuildSettings* settings = static_cast<BuildSettings*>(Object::CreateByClassID(ClassID(BuildSettings)));
    settings->levels.push_back(ManagedStringToString(name));
    settings->CompleteLoad(0);
    Object* previous = GetManagerSlot(ManagerContext::kBuildSettings);
    SetManagerSlot(ManagerContext::kBuildSettings, settings);
    if (previous != nullptr)
        DestroySingleObject(previous);
    SetLoadedLevel(0);
}

// The scene's baked light probes: count probes, coefficients zero (none without probes).
void PresentationHost_InstallLightProbes(int count)
{
    LightmapSettings* settings = static_cast<LightmapSettings*>(GetManagerSlot(ManagerContext::kLightmapSettings));
    if (settings == nullptr)
        return;
    if (count <= 0)
    {
        settings->SetLightProbes(nullptr);
        return;
    }
    LightProbes* probes = static_cast<LightProbes*>(Object::CreateByClassID(ClassID(LightProbes)));
    std::vector<Vector3f> positions(size_t(count), Vector3f(0, 0, 0));
    for (int i = 0; i < count; ++i)
        positions[size_t(i)].x = float(i);
    probes->SetData(positions, std::vector<LightProbeCoefficients>(size_t(count)), {}, {});
    settings->SetLightProbes(probes);
}

// One accelerometer sample, as the sensor thread hands it over.
void PresentationHost_SetAcceleration(float x, float y, float z)
{
    AddAccelerationSample(x, y, z, gRealtime);
}

void PresentationHost_SetOrientation(int orientation)
{
    if (ScreenManagerIPhone* screen = GetScreenManagerPtr())
        screen->SetScreenOrientation(orientation);
}

void PresentationHost_SetScreenSize(int width, int height)
{
    if (ScreenManagerIPhone* screen = GetScreenManagerPtr())
        screen->SetWindowSize(width, height);
}

ScriptedTouchSource gTouches;
uint64_t gFingers[2] = {0, 0};
float gLastX[2] = {0.0f, 0.0f};
float gLastY[2] = {0.0f, 0.0f};

// Finger 0 or 1: phase 0 began, 1 moved, 3 ended; position in pixels of a 640 x 960 view.
void PresentationHost_Touch(int finger, int phase, float x, float y)
{
    const int slot = finger & 1;
    uint64_t& identity = gFingers[slot];
    if (phase == 0)
    {
        identity = gTouches.NewTouch();
        gLastX[slot] = x;
        gLastY[slot] = y;
    }
    gTouches.Touch(identity, phase, x, y, gLastX[slot], gLastY[slot], 1, gRealtime);
    gLastX[slot] = x;
    gLastY[slot] = y;
    const uint64_t other = gFingers[(slot + 1) & 1];
    if (other != 0)
        gTouches.AlsoDown(other);
    ProcessTouchEvents(gTouches.Take(), 640.0f, 960.0f);
    if (phase == 3)
        identity = 0;
}

// The touches posted since the last frame arrive.
void PresentationHost_BeginInputFrame()
{
    AdvanceTouchFrame();
}

// The input frame ends: ended touches leave the list.
void PresentationHost_EndInputFrame()
{
    GetInputManager().InputFrameEnd();
}

#define ILVAR_HOST_CALL(NAME, FUNCTION) {"IlvarTests.PresentationHost::" NAME, InternalCallEntry<&FUNCTION>()}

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
    ILVAR_HOST_CALL("SetRealtime", PresentationHost_SetRealtime),
    ILVAR_HOST_CALL("RenderFrame", PresentationHost_RenderFrame),
    ILVAR_HOST_CALL("SetLoadedLevelName", PresentationHost_SetLoadedLevelName),
    ILVAR_HOST_CALL("InstallLightProbes", PresentationHost_InstallLightProbes),
    ILVAR_HOST_CALL("SetAcceleration", PresentationHost_SetAcceleration),
    ILVAR_HOST_CALL("SetOrientation", PresentationHost_SetOrientation),
    ILVAR_HOST_CALL("SetScreenSize", PresentationHost_SetScreenSize),
    ILVAR_HOST_CALL("Touch", PresentationHost_Touch),
    ILVAR_HOST_CALL("BeginInputFrame", PresentationHost_BeginInputFrame),
    ILVAR_HOST_CALL("EndInputFrame", PresentationHost_EndInputFrame),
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

// The folder of the built-in resources and its manager, once OpenBuiltinResources made them.
std::string gBuiltinsFolder;
PathNamePersistentManager* gBuiltinsManager = nullptr;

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
        // The scene's manager was the one objects loaded through, and it is gone: the built-in
        // resources load through their own folder's manager again. (Run after the built-ins were
        // opened, the quality group left none: the Arial font of the texts was not found.)
        if (gBuiltinsManager != nullptr)
        {
            SetBaseFolder(gBuiltinsFolder);
            SetPersistentManagerBackend(gBuiltinsManager);
        }
    }
}

TEST(Presentation, QualityByDevice) { RunGroup("QualityTests"); }

// The resources the lighting groups load: probe coefficients as raw little-endian floats (ASCII
// bytes, so the text carries them unchanged: "AAAA" is 0x41414141) and blend curves as the
// serializer writes them. Paths are stored lower-cased, as the loader looks them up; the assets'
// file has a name of its own (the quality group's scene has a "sharedassets0.assets" of its own).
const char kResourceData[] = R"({"files": [
  {"path": "mainData", "objects": [
    {"class": "ResourceManager", "local": 14, "fields": {"m_Container": [
      ["lightprobes/forest_dusk", {"file": "lightingresources.assets", "local": 1}],
      ["lightprobes/forest_uneven", {"file": "lightingresources.assets", "local": 2}],
      ["lightprobes/forest_dawn", {"file": "lightingresources.assets", "local": 3}],
      ["lighting/half", {"file": "lightingresources.assets", "local": 4}],
      ["lighting/ramp", {"file": "lightingresources.assets", "local": 5}],
      ["lighting/broken", {"file": "lightingresources.assets", "local": 6}]]}}
  ]},
  {"path": "lightingresources.assets", "objects": [
    {"class": "TextAsset", "local": 1, "fields": {"m_Name": "forest_dusk", "m_Script": "AAAABBBBCCCC"}},
    {"class": "TextAsset", "local": 2, "fields": {"m_Name": "forest_uneven", "m_Script": "AAAABBBBCCCCDD"}},
    {"class": "TextAsset", "local": 3, "fields": {"m_Name": "forest_dawn", "m_Script": "DDDDEEEEFFFF"}},
    {"class": "TextAsset", "local": 4, "fields": {"m_Name": "half", "m_Script": "<?xml version=\"1.0\"?>\n<LightingCurveRecord><curve><keys><Keyframe><time>0</time><value>0.5</value><inSlope>0</inSlope><outSlope>0</outSlope></Keyframe><Keyframe><time>1</time><value>0.5</value><inSlope>0</inSlope><outSlope>0</outSlope></Keyframe></keys></curve></LightingCurveRecord>"}},
    {"class": "TextAsset", "local": 5, "fields": {"m_Name": "ramp", "m_Script": "<?xml version=\"1.0\"?>\n<LightingCurveRecord><curve><keys><Keyframe><time>0</time><value>0</value><inSlope>1</inSlope><outSlope>1</outSlope></Keyframe><Keyframe><time>1</time><value>1</value><inSlope>1</inSlope><outSlope>1</outSlope></Keyframe></keys></curve></LightingCurveRecord>"}},
    {"class": "TextAsset", "local": 6, "fields": {"m_Name": "broken", "m_Script": "not a curve"}}
  ]}
]})";

ResourceManager* gLightingResources = nullptr;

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
    if (!databuilder::BuildFiles(kResourceData, "", files, error) ||
        !databuilder::WriteFiles(files, folder, error))
    {
        ADD_FAILURE() << error;
        return;
    }
    SetBaseFolder(folder);
    static PathNamePersistentManager* manager = new PathNamePersistentManager(2);
    gBuiltinsFolder = folder;
    gBuiltinsManager = manager;
    // As the player's start-up does: this folder's objects take IDs above those the quality
    // group's own manager hands out. The lighting groups' resources are read now, while this is
    // the base folder (other groups change it); the camera cases put their table in the manager
    // slot while they run.
    manager->ReserveStartupInstanceIDs();
    gLightingResources = dynamic_cast<ResourceManager*>(InstanceIDToObject(manager->GetInstanceID("mainData", 14)));
    if (gLightingResources != nullptr)
    {
        for (const ResourceManager::Entry& entry : gLightingResources->GetAllEntries())
            (void)static_cast<Object*>(entry.second);
    }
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
    // The shader runtime stays up with the built-in resources, for the process: their shaders and
    // materials hold the property names it interned, and a new name table numbers names afresh
    // (run again, the fonts' materials answered "_MainTex" under another number, and the texts'
    // scales and localized textures were set on no property).
    void TearDown() override
    {
        if (!IsSkipped())
            ClearCachedTextMeshes();
        GLES20DeviceTest::TearDown();
    }
};

// One case: the engine's table is filled once per process, over this folder.
TEST_F(PresentationText, LocalizationFittedTextsAndLabels)
{
    RunGroup("LocalizationTests");
    RunGroup("TextFitTests");
    RunGroup("AbsurdTextMeshTests");
}
// The cameras and screen effects on the headless device: a render manager over a 64 x 64 window,
// the scene's render and lightmap settings, input, a light manager, the temporary render textures, the
// lighting tag, an injected real-time clock, and the resources the lighting groups load.
class PresentationCameras : public PresentationText
{
protected:
    void SetUp() override
    {
        PresentationText::SetUp();
        if (IsSkipped())
            return;
        RegisterDefaultTagsAndLayers();
        RegisterDefaultTag(kFirstGameTag, "Lit");
        manager = static_cast<RenderManager*>(Object::CreateByClassID(ClassID(RenderManager)));
        SetManagerSlot(ManagerContext::kRenderManager, manager);
        manager->SetWindowRect(Rectf(0, 0, 64, 64));
        for (int slot : {int(ManagerContext::kRenderSettings), int(ManagerContext::kLightmapSettings), int(ManagerContext::kInputManager)})
        {
            const int classID = slot == ManagerContext::kRenderSettings  ? ClassID(RenderSettings)
                                : slot == ManagerContext::kInputManager ? ClassID(InputManager)
                                                                         : ClassID(LightmapSettings);
            Object* settings = Object::CreateByClassID(classID);
            settings->Reset();
            SetManagerSlot(slot, settings);
            made.push_back(settings);
        }
        CreateLightManager();
        CreateTempRenderTexturePool();
        if (GetScreenManagerPtr() == nullptr)
        {
            CreateScreenManager();
            madeScreen = true;
        }
        GetScreenManager().SetWindowSize(64, 64);
        SetManagerSlot(ManagerContext::kResourceManager, gLightingResources);
        gRealtime = 0.0;
        GetTimeManager().SetRealtimeSource(&InjectedRealtime);
        // Game time: 20 ms a frame.
        captureFramerate = GetTimeManager().GetCaptureFramerate();
        GetTimeManager().SetCaptureFramerate(50);
    }
    void TearDown() override
    {
        if (!IsSkipped())
        {
            GetTimeManager().SetRealtimeSource(nullptr);
            GetTimeManager().SetCaptureFramerate(captureFramerate);
            GetRendererScene().ClearIntermediateRenderers();
            RenderTexture::SetActive(nullptr);
            DestroyTempRenderTexturePool();
            DestroyLightManager();
            SetManagerSlot(ManagerContext::kRenderSettings, nullptr);
            SetManagerSlot(ManagerContext::kLightmapSettings, nullptr);
            SetManagerSlot(ManagerContext::kInputManager, nullptr);
            SetManagerSlot(ManagerContext::kResourceManager, nullptr);
            for (Object* object : made)
                DestroySingleObject(object);
            SetManagerSlot(ManagerContext::kRenderManager, nullptr);
            DestroySingleObject(manager);
            SetLoadedLevel(-1);
            if (madeScreen)
                ReleaseScreenManager();
        }
        PresentationText::TearDown();
    }

    RenderManager* manager = nullptr;
    std::vector<Object*> made;
    bool madeScreen = false;
    int captureFramerate = 0;
};

TEST_F(PresentationCameras, LightingPresetsAndTransitions) { RunGroup("LightingTests"); }
TEST_F(PresentationCameras, EffectAndCompanionCameras) { RunGroup("EffectCameraTests"); }
TEST_F(PresentationCameras, ScreenTransitionOverlayAndPillarbox) { RunGroup("TransitionTests"); }
TEST_F(PresentationCameras, MainEffectCameraAndPan) { RunGroup("MainEffectTests"); }
TEST_F(PresentationCameras, ScreenFade) { RunGroup("FadeTests"); }
TEST_F(PresentationCameras, TiltRenderPathAndProjector) { RunGroup("TiltProjectorTests"); }
TEST(Presentation, BitmapFont) { RunGroup("BitmapFontTests"); }
TEST(Presentation, SoundSets) { RunGroup("SoundSetTests"); }
TEST(Presentation, Bootstrap) { RunGroup("BootstrapTests"); }
TEST(Presentation, NewsBanner) { RunGroup("NewsBannerTests"); }
} // namespace
