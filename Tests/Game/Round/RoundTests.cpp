// The round on the play scene in the embedded runtime: the managed groups (Tests/Game/Round/*.cs)
// build small scenes of IlvarGame.dll's behaviours over real rigid bodies, cameras and touches, and
// step frames through the behaviours' update pass and the delayed calls, with game and real time
// advanced together by the frame's step (the real-time clock is injected).

#include "Platform/Defaults/UserDefaults.h"
#include "Platform/Folders/HostFolders.h"
#include "Platform/Services/LocalGameCenter.h"
#include "Platform/Services/LocalAnalytics.h"
#include "Platform/Services/ServiceMessages.h"
#include "Platform/Shell/ShellTouches.h"
#include "Runtime/Audio/AudioModule.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/TagManager.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Dynamics/DynamicsModule.h"
#include "Runtime/Dynamics/PhysicsManager.h"
#include "Runtime/ExportGenerated/ApplicationBindings.h"
#include "Runtime/ExportGenerated/InternalCall.h"
#include "Runtime/Filters/Misc/Font.h"
#include "Runtime/Filters/Renderer/MeshRenderer.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/IMGUI/TextMeshGenerator.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Input/TouchInput.h"
#include "Runtime/Misc/BehaviourManager.h"
#include "Runtime/Misc/BuildSettings.h"
#include "Runtime/Misc/LevelLoading.h"
#include "Runtime/Misc/DelayedCallManager.h"
#include "Runtime/Misc/EngineClasses.h"
#include "Runtime/Misc/PluginMessageQueue.h"
#include "Runtime/Mono/MainThreadReleases.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Particles/LegacyParticles.h"
#include "Runtime/Particles/ParticlesModule.h"
#include "Tests/Common/MonoTestHost.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace
{
const int kIPhonePlayer = 8;
// The window the cameras and touches use: portrait, in pixels (and points).
const float kScreenWidth = 320.0f;
const float kScreenHeight = 480.0f;

double gRealtime = 0.0;
ScriptedTouchSource gTouches;
uint64_t gFingers[2] = {0, 0};
// Each finger's last position, in points.
float gLastX[2] = {0.0f, 0.0f};
float gLastY[2] = {0.0f, 0.0f};

double InjectedRealtime()
{
    return gRealtime;
}

// A fresh preferences folder on the device, real time at 0, no touches.
ScriptingStringPtr RoundHost_NewCase()
{
    char folder[] = "/tmp/ilvar-round-XXXXXX";
    const std::string root = mkdtemp(folder) != nullptr ? folder : "/tmp";
    SetHostFolderRoot(root);
    UserDefaults::ResetStandard();
    SetLoadedLevel(-1);
    ResetLocalGameCenter();
    SetPlatformValueForTests(kIPhonePlayer);
    // The tests read the plugins' call logs and events.
    SetServiceCallRecording(true);
    FlushPluginMessages();
    TakeLoggedAnalyticsEvents();
    gRealtime = 0.0;
    GetTimeManager().SetRealtimeSource(&InjectedRealtime);
    return CreateManagedStringFromStdString(root);
}

ScriptingArrayPtr RoundHost_TakeAnalyticsEvents()
{
    std::vector<std::string> names;
    for (const LoggedAnalyticsEvent& event : TakeLoggedAnalyticsEvents())
        names.push_back(event.name);
    return StringVectorToManagedArray(names);
}

// One frame of `seconds`: the touches posted since the last frame arrive, game and real time move
// on together, then the behaviours' Start and Update, the delayed calls (Invoke, coroutines,
// destruction), LateUpdate, the end-of-frame coroutines and the input frame's end.
void RoundHost_Frame(float seconds)
{
    AdvanceTouchFrame();
    gRealtime += seconds;
    TimeManager& time = GetTimeManager();
    time.SetTime(time.GetFrameTime() + double(seconds));
    FlushPluginMessages();
    GetBehaviourManager().Update();
    GetDelayedCallManager().Update(DelayedCallManager::kRunDynamicFrameRate);
    GetLateBehaviourManager().Update();
    GetDelayedCallManager().Update(DelayedCallManager::kEndOfFrame);
    RunQueuedMainThreadReleases();
    GetInputManager().InputFrameEnd();
}

// One fixed step: the behaviours' FixedUpdate, then the physics world steps and its contacts and
// triggers are delivered.
void RoundHost_PhysicsStep()
{
    GetFixedBehaviourManager().Update();
    GetPhysicsManager().FixedStep();
}

// Real time moves on alone (a frame whose game time stands still).
void RoundHost_AdvanceRealtime(float seconds)
{
    gRealtime += seconds;
}

// Finger 0 or 1: phase 0 began, 1 moved, 3 ended; position in screen pixels (origin bottom left).
void RoundHost_Touch(int finger, int phase, float x, float y)
{
    const int slot = finger & 1;
    uint64_t& identity = gFingers[slot];
    const float pointX = x;
    const float pointY = kScreenHeight - y;
    if (phase == 0)
    {
        identity = gTouches.NewTouch();
        gLastX[slot] = pointX;
        gLastY[slot] = pointY;
    }
    gTouches.Touch(identity, phase, pointX, pointY, gLastX[slot], gLastY[slot], 1, gRealtime);
    gLastX[slot] = pointX;
    gLastY[slot] = pointY;
    uint64_t other = gFingers[(finger + 1) & 1];
    if (other != 0)
        gTouches.AlsoDown(other);
    ProcessTouchEvents(gTouches.Take(), kScreenWidth, kScreenHeight);
    if (phase == 3)
        identity = 0;
}

// A script asset for the class, so that AddComponent takes it (once per class).
void RoundHost_RegisterScript(ScriptingSystemTypePtr type)
{
    ScriptingClassPtr klass = GetClassForSystemType(type);
    if (klass != nullptr && GetScriptingManager().FindScriptForClass(klass) == nullptr)
        CreateScriptForClass(klass);
}

// The build's scenes by name, and the loaded one (-1: none, a play scene to the director).
void RoundHost_SetLoadedScene(ScriptingArrayPtr scenes, int index)
{
    BuildSettings* settings = static_cast<BuildSettings*>(Object::CreateByClassID(ClassID(BuildSettings)));
    for (size_t i = 0; i < GetScriptingArrayLength(scenes); ++i)
        settings->levels.push_back(ManagedStringToString(reinterpret_cast<ScriptingStringPtr>(GetScriptingArrayObject(scenes, i))));
    settings->CompleteLoad(0);
    Object* previous = GetManagerSlot(ManagerContext::kBuildSettings);
    SetManagerSlot(ManagerContext::kBuildSettings, settings);
    DestroySingleObject(previous);
    SetLoadedLevel(index);
}

void RoundHost_SetNotificationTypes(int types)
{
    SetLocalNotificationTypes(types);
}

// The general plugin's and Game Center's calls since the last take, as "name(arguments)".
ScriptingArrayPtr RoundHost_TakeServiceCalls()
{
    return StringVectorToManagedArray(TakeGameCenterCallLog());
}

#define ILVAR_HOST_CALL(NAME, FUNCTION) {"IlvarTests.RoundHost::" NAME, InternalCallEntry<&FUNCTION>()}

const InternalCall kHostCalls[] = {
    ILVAR_HOST_CALL("NewCase", RoundHost_NewCase),
    ILVAR_HOST_CALL("TakeAnalyticsEvents", RoundHost_TakeAnalyticsEvents),
    ILVAR_HOST_CALL("Frame", RoundHost_Frame),
    ILVAR_HOST_CALL("AdvanceRealtime", RoundHost_AdvanceRealtime),
    ILVAR_HOST_CALL("PhysicsStep", RoundHost_PhysicsStep),
    ILVAR_HOST_CALL("Touch", RoundHost_Touch),
    ILVAR_HOST_CALL("RegisterScript", RoundHost_RegisterScript),
    ILVAR_HOST_CALL("SetLoadedScene", RoundHost_SetLoadedScene),
    ILVAR_HOST_CALL("SetNotificationTypes", RoundHost_SetNotificationTypes),
    ILVAR_HOST_CALL("TakeServiceCalls", RoundHost_TakeServiceCalls),
};

#undef ILVAR_HOST_CALL

// The tags and layers the game's scenes use (the scenes' tag manager lists the same names).
void RegisterGameTagsAndLayers()
{
    RegisterDefaultTagsAndLayers();
    const char* tags[] = {"Projectile", "Scenery", "SceneryGlass", "Ground", "Fader", "PageWon", "PageLost", "PageLostEndless", "PageTutorial", "Magnetic", "SpendsTarget"};
    int number = kFirstUserTag;
    for (const char* tag : tags)
        RegisterDefaultTag(number++, tag);
    RegisterDefaultLayer(8, "Projectiles");
    RegisterDefaultLayer(9, "Props");
    RegisterDefaultLayer(10, "Buttons");
    RegisterDefaultLayer(11, "Backdrop");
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
    RegisterGameTagsAndLayers();
}

// The local plugins answer through the plugin message queue, as in the player.
const bool kHostInstalled =
    (SetServiceMessageSink(&SendMessageToManaged), MonoTestHost::InstallEnvironment("IlvarGameRoundTests.dll", {InternalCallTable(kHostCalls)}, &RegisterTestClasses), true);

// A physics manager, an input manager and a render manager over the portrait window while the
// group runs.
void RunGroup(const char* group)
{
    InitTouchInput();
    CreateScreenManager();
    GetScreenManager().SetWindowSize(int(kScreenWidth), int(kScreenHeight));
    PhysicsManager* physics = static_cast<PhysicsManager*>(Object::CreateByClassID(ClassID(PhysicsManager)));
    SetManagerSlot(ManagerContext::kPhysicsManager, physics);
    physics->CompleteLoad(0);
    InputManager* input = static_cast<InputManager*>(Object::CreateByClassID(ClassID(InputManager)));
    SetManagerSlot(ManagerContext::kInputManager, input);
    RenderManager* render = static_cast<RenderManager*>(Object::CreateByClassID(ClassID(RenderManager)));
    SetManagerSlot(ManagerContext::kRenderManager, render);
    render->SetWindowRect(Rectf(0.0f, 0.0f, kScreenWidth, kScreenHeight));
    MonoTestHost::RunManagedTests(group);
    // The labels' text meshes of the group's last frames.
    ClearCachedTextMeshes();
    GetTimeManager().SetRealtimeSource(nullptr);
    SetManagerSlot(ManagerContext::kRenderManager, nullptr);
    DestroySingleObject(render);
    SetManagerSlot(ManagerContext::kInputManager, nullptr);
    DestroySingleObject(input);
    SetManagerSlot(ManagerContext::kPhysicsManager, nullptr);
    DestroySingleObject(physics);
    ReleaseScreenManager();
    ShutdownTouchInput();
}

TEST(GameRound, EndOfTheRoundPauseSlowMotionAndNightPlay) { RunGroup("RoundTests"); }
TEST(GameRound, BodiesThrowsProjectilesAndTheStageLoader) { RunGroup("BodiesStageTests"); }
TEST(GameRound, PropsAndTargets) { RunGroup("PropTests"); }
TEST(GameRound, GrabLiftReleaseLaunchAndPower) { RunGroup("ThrowTests"); }
TEST(GameRound, StageResultCard) { RunGroup("ResultTests"); }
TEST(GameRound, AreaProjectilesBreakablesAndExplosives) { RunGroup("AreaPropTests"); }
TEST(GameRound, ScoreTargetsSlowMotionCarriersAndLaunchers) { RunGroup("MechanismTests"); }
TEST(GameRound, SwitchesConveyorsAndScoreZones) { RunGroup("SwitchTests"); }
TEST(GameRound, EndlessResultCard) { RunGroup("EndlessResultTests"); }
TEST(GameRound, ThrowTrayPanelChangesAndButtonInput) { RunGroup("DirectorTests"); }
TEST(GameMenu, MenuEntryPageActionsAndDialogs) { RunGroup("MenuTests"); }
TEST(GameMenu, ListenersPagesAndTouchControls) { RunGroup("MenuWorldTests"); }
TEST(GameMenu, LevelCardsPanelsAndTheTutorialBoard) { RunGroup("MenuPanelTests"); }
TEST(GameScenery, LightParallaxShadowsLinesSplinesQuadsAndSheets) { RunGroup("SceneryTests"); }
} // namespace
