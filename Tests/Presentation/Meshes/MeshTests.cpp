// The presentation's meshes, effects and helpers in the embedded runtime: the managed groups
// (Tests/Presentation/Meshes/*.cs) build small scenes over real meshes, animations, particle
// systems, line renderers and rigid bodies, and step frames through the update and late-update
// passes and the delayed calls, game and real time advanced together (the real-time clock is
// injected).

#include "Platform/Defaults/UserDefaults.h"
#include "Platform/DeviceQueries/DeviceQueries.h"
#include "Runtime/Misc/BuildSettings.h"
#include "Platform/Folders/HostFolders.h"
#include "Platform/Shell/ShellTouches.h"
#include "Runtime/Animation/AnimationManager.h"
#include "Runtime/Audio/AudioModule.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/TagManager.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Dynamics/DynamicsModule.h"
#include "Runtime/Dynamics/PhysicsManager.h"
#include "Runtime/ExportGenerated/ApplicationBindings.h"
#include "Runtime/ExportGenerated/GUIBindings.h"
#include "Runtime/ExportGenerated/InternalCall.h"
#include "Runtime/Filters/Misc/Font.h"
#include "Runtime/Filters/Renderer/MeshRenderer.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/IMGUI/TextMeshGenerator.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Input/TouchInput.h"
#include "Runtime/Misc/BehaviourManager.h"
#include "Runtime/Misc/DelayedCallManager.h"
#include "Runtime/Misc/EngineClasses.h"
#include "Runtime/Misc/LevelLoading.h"
#include "Runtime/Misc/PlayerServices.h"
#include "Runtime/Misc/PluginMessageQueue.h"
#include "Runtime/IMGUI/IMGUIScripting.h"
#include "Runtime/Mono/MainThreadReleases.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Particles/LegacyParticles.h"
#include "Runtime/Particles/ParticlesModule.h"
#include "Runtime/Misc/ResourceManager.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Tests/Common/MonoTestHost.h"
#include "Tests/DataBuilder/DataFolderTestSupport.h"
#include "Tools/databuilder/DataBuilder.h"
#include "Tools/databuilder/ScriptComponentLayout.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace
{
const int kIPhonePlayer = 8;
// The window the cameras and touches use: portrait, in pixels.
const float kScreenWidth = 320.0f;
const float kScreenHeight = 480.0f;

double gRealtime = 0.0;
// The immediate-mode GUI's hooks, as the player installs them.
PlayerServices gServices;
ScriptedTouchSource gTouches;
uint64_t gFinger = 0;
float gLastX = 0.0f;
float gLastY = 0.0f;

double InjectedRealtime()
{
    return gRealtime;
}

// A fresh preferences folder, real time at 0, no touches.
ScriptingStringPtr MeshHost_NewCase()
{
    char folder[] = "/tmp/ilvar-meshes-XXXXXX";
    const std::string root = mkdtemp(folder) != nullptr ? folder : "/tmp";
    SetHostFolderRoot(root);
    UserDefaults::ResetStandard();
    SetLoadedLevel(-1);
    SetPlatformValueForTests(kIPhonePlayer);
    FlushPluginMessages();
    gRealtime = 0.0;
    GetTimeManager().SetRealtimeSource(&InjectedRealtime);
    return CreateManagedStringFromStdString(root);
}

// One frame of `seconds` of game time (real time moves by `realSeconds`): the touches posted since
// the last frame arrive, then the behaviours' Start and Update, the delayed calls, the GUI's
// queued events (OnGUI), the animations,
// the late update, the end-of-frame calls and the input frame's end.
void MeshHost_Frame(float seconds, float realSeconds)
{
    AdvanceTouchFrame();
    gRealtime += realSeconds;
    TimeManager& time = GetTimeManager();
    time.SetTime(time.GetFrameTime() + double(seconds));
    FlushPluginMessages();
    GetBehaviourManager().Update();
    GetDelayedCallManager().Update(DelayedCallManager::kRunDynamicFrameRate);
    if (gServices.processGUIEvents)
        gServices.processGUIEvents();
    if (AnimationManager* animations = GetAnimationManagerPtr())
        animations->Update();
    GetLateBehaviourManager().Update();
    GetDelayedCallManager().Update(DelayedCallManager::kEndOfFrame);
    RunQueuedMainThreadReleases();
    GetInputManager().InputFrameEnd();
}

// Phase 0 began, 1 moved, 3 ended; position in screen pixels (origin bottom left).
void MeshHost_Touch(int phase, float x, float y)
{
    const float pointX = x;
    const float pointY = kScreenHeight - y;
    if (phase == 0)
    {
        gFinger = gTouches.NewTouch();
        gLastX = pointX;
        gLastY = pointY;
    }
    gTouches.Touch(gFinger, phase, pointX, pointY, gLastX, gLastY, 1, gRealtime);
    gLastX = pointX;
    gLastY = pointY;
    ProcessTouchEvents(gTouches.Take(), kScreenWidth, kScreenHeight);
    if (phase == 3)
        gFinger = 0;
}

// A script asset for the class, so that AddComponent takes it (once per class).
void MeshHost_RegisterScript(ScriptingSystemTypePtr type)
{
    ScriptingClassPtr klass = GetClassForSystemType(type);
    if (klass != nullptr && GetScriptingManager().FindScriptForClass(klass) == nullptr)
        CreateScriptForClass(klass);
}

// The main screen's points-to-pixels scale (the screen's dpi follows it: 160 a point).
void MeshHost_SetScreenScale(float scale)
{
    SetMainScreenScale(scale);
}

// The build's development flag (Debug.isDebugBuild).
void MeshHost_SetDebugBuild(ManagedBoolArgument debug)
{
    BuildSettings* settings = static_cast<BuildSettings*>(Object::CreateByClassID(ClassID(BuildSettings)));
    settings->isDebugBuild = IsManagedTrue(debug);
    settings->CompleteLoad(0);
    Object* previous = GetManagerSlot(ManagerContext::kBuildSettings);
    SetManagerSlot(ManagerContext::kBuildSettings, settings);
    DestroySingleObject(previous);
}

#define ILVAR_HOST_CALL(NAME, FUNCTION) {"IlvarTests.MeshHost::" NAME, InternalCallEntry<&FUNCTION>()}

const InternalCall kHostCalls[] = {
    ILVAR_HOST_CALL("NewCase", MeshHost_NewCase),
    ILVAR_HOST_CALL("Frame", MeshHost_Frame),
    ILVAR_HOST_CALL("Touch", MeshHost_Touch),
    ILVAR_HOST_CALL("RegisterScript", MeshHost_RegisterScript),
    ILVAR_HOST_CALL("SetScreenScale", MeshHost_SetScreenScale),
    ILVAR_HOST_CALL("SetDebugBuild", MeshHost_SetDebugBuild),
};

#undef ILVAR_HOST_CALL

// The tags the game's scenes use (the scenes' tag manager lists the same names).
void RegisterGameTags()
{
    RegisterDefaultTagsAndLayers();
    const char* tags[] = {"Projectile", "Scenery", "SceneryGlass", "Ground", "Fader"};
    int number = kFirstUserTag;
    for (const char* tag : tags)
        RegisterDefaultTag(number++, tag);
}

void RegisterTestClasses()
{
    RegisterEngineModuleClasses();
    RegisterBehaviourManagerCallbacks();
    RegisterDynamicsClasses();
    RegisterParticleClasses();
    RegisterLegacyParticleClasses();
    RegisterAudioClasses();
    RegisterMeshRendererClasses();
    RegisterTextRenderingClasses();
    RegisterGameTags();
}

const bool kHostInstalled =
    (MonoTestHost::InstallEnvironment("IlvarPresentationMeshTests.dll", {InternalCallTable(kHostCalls)}, &RegisterTestClasses), true);

// The built-in resources (the GUI's built-in skin among them) in the engine's table: a Data folder
// the data builder writes, opened once for the process and never closed (closing a folder
// destroys every live object, the runtime's too).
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
    manager->ReserveStartupInstanceIDs();
    if (!GetResourceManager().IsInitialized())
        GetResourceManager().InitializeResources();
    // An earlier group looked the skin up before the table had it.
    ResetBuiltinGUISkinCache();
}

// A physics manager, an animation manager, an input manager and a render manager over the portrait
// window while the group runs.
void RunGroup(const char* group)
{
    InitTouchInput();
    CreateScreenManager();
    GetScreenManager().SetWindowSize(int(kScreenWidth), int(kScreenHeight));
    PhysicsManager* physics = static_cast<PhysicsManager*>(Object::CreateByClassID(ClassID(PhysicsManager)));
    SetManagerSlot(ManagerContext::kPhysicsManager, physics);
    physics->CompleteLoad(0);
    AnimationManager* animations = static_cast<AnimationManager*>(Object::CreateByClassID(ClassID(AnimationManager)));
    SetManagerSlot(ManagerContext::kAnimationManager, animations);
    InputManager* input = static_cast<InputManager*>(Object::CreateByClassID(ClassID(InputManager)));
    SetManagerSlot(ManagerContext::kInputManager, input);
    RenderManager* render = static_cast<RenderManager*>(Object::CreateByClassID(ClassID(RenderManager)));
    SetManagerSlot(ManagerContext::kRenderManager, render);
    render->SetWindowRect(Rectf(0.0f, 0.0f, kScreenWidth, kScreenHeight));
    InstallIMGUIServices(gServices);
    gServices.createGUIManager();
    MonoTestHost::RunManagedTests(group);
    gServices.destroyGUIManager();
    SetMainScreenScale(1.0f);
    Object* buildSettings = GetManagerSlot(ManagerContext::kBuildSettings);
    SetManagerSlot(ManagerContext::kBuildSettings, nullptr);
    DestroySingleObject(buildSettings);
    ClearCachedTextMeshes();
    GetTimeManager().SetRealtimeSource(nullptr);
    SetManagerSlot(ManagerContext::kRenderManager, nullptr);
    DestroySingleObject(render);
    SetManagerSlot(ManagerContext::kInputManager, nullptr);
    DestroySingleObject(input);
    SetManagerSlot(ManagerContext::kAnimationManager, nullptr);
    DestroySingleObject(animations);
    SetManagerSlot(ManagerContext::kPhysicsManager, nullptr);
    DestroySingleObject(physics);
    ReleaseScreenManager();
    ShutdownTouchInput();
}

TEST(PresentationMeshes, GridMesh) { RunGroup("GridMeshTests"); }
TEST(PresentationMeshes, RopeAndSpline) { RunGroup("RopeTests"); }
TEST(PresentationMeshes, SpriteQuad) { RunGroup("SpriteQuadTests"); }
TEST(PresentationMeshes, AnimationHelpers) { RunGroup("AnimationHelperTests"); }
TEST(PresentationMeshes, ParticleAndAimLineEffects) { RunGroup("EffectTests"); }
TEST(PresentationMeshes, BreakableTarget) { RunGroup("BreakableTargetTests"); }
TEST(PresentationMeshes, EdgeAnchorsAndCounterLabel) { RunGroup("EdgeAnchorTests"); }
TEST(PresentationMeshes, ObjectAndVisualUtilities) { RunGroup("UtilityTests"); }
TEST(PresentationMeshes, DeveloperOverlay) { RunGroup("OverlayTests"); }
TEST(PresentationMeshes, DeveloperOverlayPages)
{
    OpenBuiltinResources();
    RunGroup("OverlayPageTests");
}
} // namespace
