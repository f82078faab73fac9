// The player's start-up with its scripting runtime, in process, over a Data folder the data builder
// lays out, whose scripting manager names the engine API and the player tests' assembly (copied
// into the folder's Managed/); the frame and the quit observed by C# behaviours of that assembly,
// whose record joins the native hooks' (Calls), with the frame order of coroutines, delayed calls
// and pause in PlayerLoop itself; and the player executable quit by a C# behaviour of a Data folder
// from the data builder.
#include "Tests/PlayerLoop/PlayerTestSupport.h"

#include "Platform/Shell/ShellTouches.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Filters/Misc/Font.h"
#include "Runtime/IMGUI/GUIWindows.h"
#include "Runtime/IMGUI/TextMeshGenerator.h"
#include "Runtime/Input/TouchInput.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/ExportGenerated/GUIBindings.h"
#include "Runtime/GfxDevice/GfxDeviceHost.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Misc/PlayerServices.h"
#include "Runtime/Mono/MonoRuntime.h"
#include "Runtime/Mono/ScriptModules.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Mono/ScriptingObjectHelpers.h"
#include "Runtime/Misc/ResourceManager.h"
#include "Runtime/Misc/UserAuthorizationManager.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Misc/PlayerLoop.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Mono/MainThreadReleases.h"
#include "Runtime/Threads/Thread.h"
#include "Tests/Common/ConsoleCapture.h"
#include "Tools/databuilder/DataBuilder.h"
#include "Tools/databuilder/ScriptComponentLayout.h"
#include "Runtime/Utilities/Format.h"

#include <GLES2/gl2.h>
#include <png.h>
#include <gtest/gtest.h>
#include <mono/metadata/appdomain.h>
#include <mono/metadata/loader.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#if !defined(ILVAR_MANAGED_DIR) || !defined(ILVAR_PLAYER_PATH)
#error "ILVAR_MANAGED_DIR must name the build's Data/Managed folder and ILVAR_PLAYER_PATH the player executable"
#endif

using namespace playertest;

namespace
{
std::string gDataFolder;
std::string gUserFolder;

void Record_CUSTOM_Call(ScriptingStringPtr text)
{
    Calls().push_back(ManagedStringToString(text));
}

// The main scene from the data builder: the managers the player loads (the physics manager's slot
// taken by the recording one), and one inactive game object per frame-order behaviour of the
// player tests' scripts, which a test activates.
std::string SceneDescription()
{
    const char* const kBehaviours[] = {"YieldsNull", "WaitsForPasses", "DelayedPasses", "PauseListener"};
    std::string objects = R"(
        {"class": "PlayerSettings", "local": 1},
        {"class": "InputManager", "local": 2},
        {"class": "MonoManager", "local": 6, "fields": {"m_AssemblyNames": ["IlvarEngine.dll", "IlvarReserved.dll", "IlvarPlayerTests.dll"]}},
        {"class": "RenderManager", "local": 7},
        {"class": "RecordingPhysicsManager", "local": 11},
        {"class": "BuildSettings", "local": 12, "fields": {"levels": ["Assets/Main.scene", "Assets/Second.scene"]}},
        {"class": "QualitySettings", "local": 13},
        {"class": "ResourceManager", "local": 14, "fields": {"m_Container": [
          ["assets/static", {"file": "sharedassets0.assets", "local": 50}],
          ["assets/field", {"file": "sharedassets0.assets", "local": 51}],
          ["assets/coroutine", {"file": "sharedassets0.assets", "local": 52}],
          ["assets/dropped", {"file": "sharedassets0.assets", "local": 53}]]}})";
    std::string scripts;
    for (int i = 0; i < int(sizeof(kBehaviours) / sizeof(kBehaviours[0])); ++i)
    {
        const int local = 100 + 10 * i;
        const char* name = kBehaviours[i];
        objects += Format(R"(,
        {"class": "GameObject", "local": %d, "fields": {"m_Name": "%s", "m_Component": [%d, %d], "m_IsActive": false}},
        {"class": "Transform", "local": %d, "fields": {"m_GameObject": %d}},
        {"class": "MonoBehaviour", "local": %d, "fields": {"m_GameObject": %d, "m_Enabled": 1,
          "m_Script": {"file": "sharedassets0.assets", "local": %d}}})",
                          local, name, local + 1, local + 2, local + 1, local, local + 2, local, i + 1);
        scripts += Format(R"(%s
        {"class": "MonoScript", "local": %d, "fields": {"m_Name": "%s", "m_ClassName": "%s", "m_Namespace": "PlayerTests",
          "m_AssemblyName": "IlvarPlayerTests.dll"}})",
                          i == 0 ? "" : ",", i + 1, name, name);
    }
    // The resources table's text assets, and the second level: one game object.
    scripts += R"(,
        {"class": "TextAsset", "local": 50, "fields": {"m_Name": "static", "m_Script": "s"}},
        {"class": "TextAsset", "local": 51, "fields": {"m_Name": "field", "m_Script": "f"}},
        {"class": "TextAsset", "local": 52, "fields": {"m_Name": "coroutine", "m_Script": "c"}},
        {"class": "TextAsset", "local": 53, "fields": {"m_Name": "dropped", "m_Script": "d"}})";
    return R"({"files": [{"path": "mainData", "objects": [)" + objects + R"(]},
      {"path": "sharedassets0.assets", "objects": [)" + scripts + R"(]},
      {"path": "level0", "objects": [
        {"class": "GameObject", "local": 1, "fields": {"m_Name": "Second Level", "m_Component": [2], "m_IsActive": true}},
        {"class": "Transform", "local": 2, "fields": {"m_GameObject": 1}}]}]})";
}

// Records that managed objects own (a started coroutine's, for one) are freed by their finalizers:
// collected here, with the finalizers' releases run, so that what is left at exit is a leak.
void CollectManagedGarbage()
{
    MonoClass* gc = mono_class_from_name(mono_get_corlib(), "System", "GC");
    ASSERT_NE(gc, nullptr);
    for (const char* name : {"Collect", "WaitForPendingFinalizers"})
    {
        MonoMethod* method = mono_class_get_method_from_name(gc, name, 0);
        ASSERT_NE(method, nullptr) << name;
        mono_runtime_invoke(method, nullptr, nullptr, nullptr);
    }
    RunQueuedMainThreadReleases();
    EXPECT_EQ(GetQueuedMainThreadReleaseCount(), 0);
}

// Declares a window for the current GUI event with a script's window function (scripts have no
// window API of their own here).
void WindowProbe_DoWindow(int id, float x, float y, float width, float height, MonoObject* function)
{
    DoWindow(GetGUIState(), id, Rectf(x, y, width, height), function, {}, nullptr, nullptr, false, false);
}

class ScriptingPlayerEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        gUserFolder = UseTemporaryUserFolders();
        gDataFolder = MakeTemporaryFolder();
        // The built-in resources file holds the built-in font.
        AddModuleClassRegistration(&RegisterTextRenderingClasses);
        StartPlayerObjectModel();
        std::vector<databuilder::BuiltFile> files;
        std::string error;
        ASSERT_TRUE(databuilder::BuildFiles(SceneDescription(), gDataFolder, files, error)) << error;
        ASSERT_TRUE(databuilder::WriteFiles(files, gDataFolder, error)) << error;
        CopyPlayerAssemblies(ILVAR_MANAGED_DIR, gDataFolder);

        ConsoleCapture console;
        RegisterAotModules();
        ASSERT_TRUE(PlayerInitScriptingRuntime(AppendPathName(gDataFolder, "Managed")));
        RegisterInternalCall("PlayerTests.Record::Call", reinterpret_cast<const void*>(&Record_CUSTOM_Call));
        RegisterInternalCall("PlayerTests.BuiltinResources::Get", reinterpret_cast<const void*>(&GetBuiltinResourceOfType));
        RegisterInternalCall("PlayerTests.WindowProbe::DoWindow", reinterpret_cast<const void*>(&WindowProbe_DoWindow));
        StartEngine(gDataFolder);
        m_StartupText = console.Text();
        // Past the time manager's first steps after the load: one fixed step per 0.02 s frame.
        for (int i = 0; i < 3; ++i)
            RunFrame(0.02);
    }
    void TearDown() override
    {
        // The runtime stays up until the process exits: it cannot start again, and its shut-down is
        // the player executable's to show.
        PlayerServices services = GetPlayerServices();
        services.shutdownScriptingRuntime = nullptr;
        SetPlayerServices(services);
        PlayerCleanup(true, true);
        CollectManagedGarbage();
        DeleteFileOrDirectory(gDataFolder);
        DeleteFileOrDirectory(gUserFolder);
    }
    static std::string m_StartupText;
};
std::string ScriptingPlayerEnvironment::m_StartupText;

const ::testing::Environment* const kEnvironment = ::testing::AddGlobalTestEnvironment(new ScriptingPlayerEnvironment);

ScriptingClassPtr PlayerTestClass(const char* className)
{
    MonoManager* manager = GetMonoManagerPtr();
    return manager != nullptr ? manager->FindClassInAssembly("IlvarPlayerTests.dll", "PlayerTests", className) : nullptr;
}

// Game objects the tests add, destroyed after each test.
std::vector<SInt32>& AddedGameObjects()
{
    static std::vector<SInt32> added;
    return added;
}

// An active game object of the scene with a script component of the test class, as a script or
// the scene would add it; null when the component was refused.
GameObject* AddScriptedGameObject(const char* name, const char* className)
{
    ScriptingClassPtr klass = PlayerTestClass(className);
    EXPECT_NE(klass, nullptr) << className;
    if (klass == nullptr)
        return nullptr;
    GameObject* gameObject = static_cast<GameObject*>(Object::CreateByClassID(ClassID(GameObject)));
    gameObject->Reset();
    gameObject->SetName(name);
    gameObject->CompleteLoad(4);
    AddComponent(*gameObject, ClassID(Transform));
    gameObject->Activate();
    AddedGameObjects().push_back(gameObject->GetInstanceID());
    Component* script = AddComponent(*gameObject, ClassID(MonoBehaviour), CreateScriptForClass(klass));
    EXPECT_NE(script, nullptr) << className;
    return script != nullptr ? gameObject : nullptr;
}

std::ptrdiff_t PositionOf(const std::string& call)
{
    return std::find(Calls().begin(), Calls().end(), call) - Calls().begin();
}

class PlayerScriptingTest : public ::testing::Test
{
protected:
    void SetUp() override { Calls().clear(); }
    void TearDown() override
    {
        for (SInt32 instanceID : AddedGameObjects())
            DestroyObjectChecked(Object::IDToPointer(instanceID));
        AddedGameObjects().clear();
    }
};
} // namespace

TEST_F(PlayerScriptingTest, TheRuntimeSearchesTheClassLibrariesThenTheDataFoldersManagedFolder)
{
    ASSERT_TRUE(IsMonoRuntimeRunning());
    const std::vector<std::string>& paths = GetMonoRuntimePaths();
    ASSERT_EQ(paths.size(), 3u);
    EXPECT_EQ(paths[1], AppendPathName(paths[0], "mono/4.5"));
    EXPECT_EQ(paths[2], AppendPathName(gDataFolder, "Managed"));
    EXPECT_TRUE(IsFileCreated(AppendPathName(paths[1], "mscorlib.dll"))) << paths[1];
    // Started once: a second start only answers that the runtime runs.
    EXPECT_TRUE(PlayerInitScriptingRuntime("/nowhere"));
    EXPECT_EQ(GetMonoRuntimePaths(), paths);
    // The frame loop's mouse messages go to the scripts through the runtime.
    EXPECT_EQ(GetPlayerServices().dispatchMouseEvents, &SendScriptMouseEvents);
}

TEST_F(PlayerScriptingTest, TheScriptingManagerOfMainDataLoadsTheAssembliesOfTheManagedFolderOnce)
{
    const std::string& text = ScriptingPlayerEnvironment::m_StartupText;
    MonoManager* manager = GetMonoManagerPtr();
    ASSERT_NE(manager, nullptr);
    EXPECT_EQ(GetManagerSlot(ManagerContext::kMonoManager), manager);
    // The one read from the file, not a default one.
    EXPECT_TRUE(manager->IsPersistent());
    EXPECT_NE(manager->GetEngineImage(), nullptr);
    EXPECT_EQ(manager->GetAssemblyImage(kReservedAssemblyIndex), nullptr);
    EXPECT_NE(manager->GetAssemblyImage(kFirstScriptAssemblyIndex), nullptr);
    EXPECT_NE(PlayerTestClass("QuitRequests"), nullptr);
    const std::string managed = AppendPathName(gDataFolder, "Managed");
    EXPECT_EQ(CountOf(text, "Loading " + managed + "/IlvarEngine.dll into Ilvar Child Domain\n"), 1u) << text;
    EXPECT_EQ(CountOf(text, "Loading " + managed + "/IlvarPlayerTests.dll into Ilvar Child Domain\n"), 1u) << text;
    EXPECT_EQ(CountOf(text, "Begin MonoManager ReloadAssembly\n"), 1u) << text;
    EXPECT_EQ(CountOf(text, "failed"), 0u) << text;
}

TEST_F(PlayerScriptingTest, ApplicationQuitFromAScriptRequestsTheQuitAndCancelQuitWithdrawsIt)
{
    ScriptingClassPtr requests = PlayerTestClass("QuitRequests");
    ASSERT_NE(requests, nullptr);
    InputManager& input = GetInputManager();
    ASSERT_FALSE(input.ShouldQuit());
    ConsoleCapture console;
    CallStaticMethod(requests, "QuitThenCancel", nullptr);
    EXPECT_FALSE(input.ShouldQuit());
    CallStaticMethod(requests, "Quit", nullptr);
    EXPECT_TRUE(input.ShouldQuit());
    input.CancelQuit();
    EXPECT_TRUE(IsBoxedTrue(CallStaticMethod(requests, "IsPlaying", nullptr)));
    // Every call found its binding: a missing one would have been logged as an exception.
    EXPECT_EQ(console.Text(), "");
}

TEST_F(PlayerScriptingTest, ThreeFixedStepsRunTheScriptsFixedUpdateThreeTimesAndTheBeforeHookOnce)
{
    ASSERT_NE(AddScriptedGameObject("Counter", "StepCounter"), nullptr);
    // Frames of one step each first: the time manager's first steps after a reset are its default.
    for (int i = 0; i < 3; ++i)
        RunFrame(0.02);
    Calls().clear();
    RunFrame(0.061);
    EXPECT_EQ(CountCalls("Script.FixedUpdate"), 3);
    EXPECT_EQ(CountCalls("Physics.FixedStep"), 3);
    EXPECT_EQ(CountCalls("Physics.BeforeFixedSteps"), 1);
    EXPECT_EQ(CountCalls("Script.Update"), 1);
    EXPECT_EQ(CountCalls("Script.LateUpdate"), 1);
    // The hook before the first step, each script step before its physics step, the frame's
    // scripts after the steps' messages.
    ASSERT_GE(Calls().size(), 7u);
    const std::vector<std::string> steps(Calls().begin(), Calls().begin() + 7);
    EXPECT_EQ(steps, std::vector<std::string>({"Physics.BeforeFixedSteps", "Script.FixedUpdate", "Physics.FixedStep",
                                               "Script.FixedUpdate", "Physics.FixedStep", "Script.FixedUpdate",
                                               "Physics.FixedStep"}));
    EXPECT_LT(PositionOf("Physics.AfterFixedSteps"), PositionOf("Script.Update"));
    EXPECT_LT(PositionOf("Script.Update"), PositionOf("Script.LateUpdate"));
}

TEST_F(PlayerScriptingTest, ReleasesQueuedOffTheMainThreadRunInTheNextFrame)
{
    // A finalizer on the collector's thread queues its release; the frame runs it on the main thread.
    static std::atomic<int> released{0};
    static std::atomic<bool> onMainThread{false};
    released = 0;
    std::thread([] {
        QueueMainThreadRelease([](void*) { ++released; onMainThread = Thread::CurrentThreadIsMainThread(); }, nullptr);
    }).join();
    EXPECT_EQ(released.load(), 0);
    RunFrame(0.02);
    EXPECT_EQ(released.load(), 1);
    EXPECT_TRUE(onMainThread.load());
    EXPECT_EQ(GetQueuedMainThreadReleaseCount(), 0);
}

TEST_F(PlayerScriptingTest, AQuitCancelledInTheScriptsOnApplicationQuitKeepsThePlayerRunning)
{
    ASSERT_NE(AddScriptedGameObject("Canceller", "QuitCanceller"), nullptr);
    ASSERT_NE(AddScriptedGameObject("Counter", "StepCounter"), nullptr);
    RunFrame(0.02);
    Calls().clear();
    EXPECT_FALSE(PlayerCleanup(true, false));
    EXPECT_EQ(CountCalls("Script.OnApplicationQuit"), 1);
    EXPECT_EQ(GetPlayerPause(), kPlayerRunning);
    EXPECT_FALSE(GetInputManager().ShouldQuit());
    // The engine and its scripts go on.
    ASSERT_NE(GetPersistentManagerPtr(), nullptr);
    RunFrame(0.02);
    EXPECT_EQ(CountCalls("Script.Update"), 1);
}

TEST_F(PlayerScriptingTest, ARenderersScriptHearsItBecomeInvisibleAndVisibleAsTheCameraTurnsAwayAndBack)
{
    // The frame renders its cameras only with a device: a headless one, as the shell would make.
    SetHostContextAPILevel(2);
    if (!InitializeGfxDevice())
        GTEST_SKIP() << "EGL cannot create an OpenGL ES 2.0 context on this machine";
    GameObject* box = AddScriptedGameObject("Box", "VisibilityCounter");
    ASSERT_NE(box, nullptr);
    static_cast<Transform*>(box->GetTransformComponent())->SetPosition(Vector3f(0, 0, 10));
    ASSERT_NE(AddComponent(*box, CLASS_PlayerTestBoxRenderer), nullptr);
    GameObject* eye = static_cast<GameObject*>(Object::CreateByClassID(ClassID(GameObject)));
    eye->Reset();
    eye->SetName("Eye");
    AddComponent(*eye, ClassID(Transform));
    AddComponent(*eye, ClassID(Camera));
    eye->Activate();
    AddedGameObjects().push_back(eye->GetInstanceID());
    Transform& view = *static_cast<Transform*>(eye->GetTransformComponent());

    RunFrame(0.02);
    EXPECT_EQ(CountCalls("Script.OnBecameVisible"), 1);
    // After the one camera's render, every frame.
    EXPECT_EQ(CountCalls("Script.OnRenderObject"), 1);
    Calls().clear();
    // Looking away: unseen in this frame, invisible at the start of the next.
    view.SetLocalEulerAngles(Vector3f(0, 180, 0));
    RunFrame(0.02);
    EXPECT_EQ(CountCalls("Script.OnBecameInvisible"), 0);
    RunFrame(0.02);
    EXPECT_EQ(CountCalls("Script.OnBecameInvisible"), 1);
    view.SetLocalEulerAngles(Vector3f::zero);
    RunFrame(0.02);
    RunFrame(0.02);
    EXPECT_EQ(CountCalls("Script.OnBecameInvisible"), 1);
    EXPECT_EQ(CountCalls("Script.OnBecameVisible"), 1);
    EXPECT_EQ(CountCalls("Script.OnRenderObject"), 4);
    ShutdownHostGfxDevice();
    SetHostContextAPILevel(0);
}

TEST_F(PlayerScriptingTest, AnotherScriptingManagerNeverTakesTheScriptingSlot)
{
    // As a tool's default object or a stray copy in a level would be made.
    MonoManager* manager = GetMonoManagerPtr();
    ASSERT_NE(manager, nullptr);
    void** vtables = gClassIDToVTable;
    Object* other = Object::CreateByClassID(ClassID(MonoManager));
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(GetMonoManagerPtr(), manager);
    DestroySingleObject(other);
    EXPECT_EQ(GetMonoManagerPtr(), manager);
    EXPECT_EQ(gClassIDToVTable, vtables);
    EXPECT_NE(PlayerTestClass("QuitRequests"), nullptr);
}

namespace
{
// The built-in resources file another test wrote goes with the skin objects read from it (a
// scripted skin is told first), so that a test's own file is the one read.
void UnloadBuiltinResourcesFile()
{
    PersistentManager& persistent = GetPersistentManager();
    for (SInt32 local : {11000, 12001})
    {
        const SInt32 id = persistent.GetInstanceID(BuiltinResourceManager::kResourcePath, local);
        if (MonoBehaviour* behaviour = dynamic_cast<MonoBehaviour*>(Object::IDToPointer(id)))
            behaviour->WillUnloadScriptableObject();
        if (Object::IDToPointer(id) != nullptr)
        {
            SInt32 unloaded = id;
            DestroyObjectsByID(&unloaded, 1);
        }
    }
    persistent.UnloadFile(BuiltinResourceManager::kResourcePath);
    ResetBuiltinGUISkinCache();
}
} // namespace

TEST_F(PlayerScriptingTest, ScriptsFindBuiltinResourcesOfTheirTypeByPath)
{
    // The built-in resources file of the Data folder with the GUI skin's entry: a ScriptableObject
    // of a test class, and its script.
    UnloadBuiltinResourcesFile();
    databuilder::InstallScriptComponentLayout();
    const std::string description = R"({"files": [
      {"path": "Library/ilvar default resources", "objects": [
        {"class": "MonoScript", "local": 12001, "fields": {"m_Name": "SkinStandIn", "m_ClassName": "SkinStandIn",
          "m_Namespace": "PlayerTests", "m_AssemblyName": "IlvarPlayerTests.dll"}},
        {"class": "MonoBehaviour", "local": 11000, "fields": {"m_Name": "GameSkin", "m_Enabled": 1,
          "m_Script": {"file": "Library/ilvar default resources", "local": 12001}}}
      ]}
    ]})";
    std::vector<databuilder::BuiltFile> files;
    std::string error;
    ASSERT_TRUE(databuilder::BuildFiles(description, gDataFolder, files, error)) << error;
    ASSERT_TRUE(databuilder::WriteFiles(files, gDataFolder, error)) << error;
    if (!GetResourceManager().IsInitialized())
        GetResourceManager().InitializeResources();

    ScriptingClassPtr resources = PlayerTestClass("BuiltinResources");
    ASSERT_NE(resources, nullptr);
    ConsoleCapture console;
    // The type's engine class finds the entry; the wrapper's class must be the type or derive from
    // it; an empty or missing path raises.
    EXPECT_EQ(ManagedStringToString(reinterpret_cast<ScriptingStringPtr>(CallStaticMethod(resources, "Lookups", nullptr))),
              "SkinStandIn, SkinStandIn, null, null, null, null, null, ArgumentException Invalid path, ArgumentException Invalid path");
    EXPECT_EQ(console.Text(), "");
}

// ---- The frame order of C# behaviours, in PlayerLoop itself ----

// The main scene's game object of that name (inactive until a test activates it).
GameObject* SceneObject(const char* name)
{
    std::vector<Object*> gameObjects;
    Object::FindAllDerivedObjects(ClassID(GameObject), &gameObjects, false);
    for (Object* object : gameObjects)
    {
        if (strcmp(object->GetName(), name) == 0)
            return static_cast<GameObject*>(object);
    }
    return nullptr;
}

// The record of the behaviour of that name, with the physics manager's fixed-step hooks when asked.
std::vector<std::string> CallsOf(const std::string& behaviour, bool withFixedSteps = false)
{
    std::vector<std::string> calls;
    for (const std::string& call : Calls())
    {
        if (call.rfind(behaviour + " ", 0) == 0)
            calls.push_back(call.substr(behaviour.size() + 1));
        else if (withFixedSteps && call == "Physics.FixedStep")
            calls.push_back(call);
    }
    return calls;
}

// Activates the scene object of the behaviour for the test and deactivates it afterwards.
class FrameOrderTest : public PlayerScriptingTest
{
protected:
    // The main scene's object when the scene is the main one; after another level's single load
    // (a test of the level loads) a new game object with the behaviour, which goes after the test.
    GameObject& Activate(const char* name)
    {
        m_GameObject = SceneObject(name);
        if (m_GameObject == nullptr)
        {
            GameObject* added = AddScriptedGameObject(name, name);
            EXPECT_NE(added, nullptr) << name;
            return *added;
        }
        m_GameObject->Activate();
        return *m_GameObject;
    }
    void TearDown() override
    {
        if (m_GameObject != nullptr)
            m_GameObject->Deactivate();
        SetPlayerPause(kPlayerRunning);
        PlayerScriptingTest::TearDown();
    }

    GameObject* m_GameObject = nullptr;
};

TEST_F(FrameOrderTest, YieldNullResumesInTheNextFrameAfterUpdateAndBeforeLateUpdate)
{
    Activate("YieldsNull");
    RunFrame(0.02);
    RunFrame(0.02);
    EXPECT_EQ(CallsOf("YieldsNull"), std::vector<std::string>({"Update", "before null", "LateUpdate", "Update", "after null", "LateUpdate"}));
}

TEST_F(FrameOrderTest, FixedUpdateWaitsResumeAfterTheNextPhysicsStepEndOfFrameWaitsAfterTheFrame)
{
    Activate("WaitsForPasses");
    RunFrame(0.02);
    RunFrame(0.02);
    EXPECT_EQ(CallsOf("WaitsForPasses", true),
              std::vector<std::string>({"FixedUpdate", "Physics.FixedStep", "Update", "LateUpdate", "end of frame",
                                        "FixedUpdate", "Physics.FixedStep", "after fixed", "Update", "LateUpdate", "end of frame again"}));
}

TEST_F(FrameOrderTest, TheDelayedCallPassesRunStartAtTheFramesHeadInvokesAtTheFirstPassAndWaitsAfterUpdate)
{
    Activate("DelayedPasses");
    EXPECT_EQ(CallsOf("DelayedPasses"), std::vector<std::string>({"Awake", "OnEnable"}));
    Calls().clear();
    RunFrame(0.02);
    // The pending Start in the start-up pass before the fixed steps; the Invoke it makes in the
    // first pass that comes, the fixed one after the physics step.
    std::vector<std::string> first = CallsOf("DelayedPasses", true);
    ASSERT_EQ(first.size(), 6u);
    EXPECT_EQ(first[0].rfind("Start at ", 0), 0u) << first[0];
    EXPECT_EQ(std::vector<std::string>(first.begin() + 1, first.end()),
              std::vector<std::string>({"FixedUpdate", "Physics.FixedStep", "Ping", "Update", "LateUpdate"}));
    const double started = std::stod(first[0].substr(9));

    // The timed wait ends in the pass after Update of the first frame at least 0.05 s later.
    std::vector<std::string> calls;
    for (int frame = 0; frame < 10 && calls.size() < 4; ++frame)
    {
        Calls().clear();
        RunFrame(0.02);
        calls = CallsOf("DelayedPasses");
    }
    ASSERT_EQ(calls.size(), 4u);
    EXPECT_EQ(calls[0], "FixedUpdate");
    EXPECT_EQ(calls[1], "Update");
    EXPECT_EQ(calls[3], "LateUpdate");
    ASSERT_EQ(calls[2].rfind("after 0.05 s at ", 0), 0u) << calls[2];
    const double waited = std::stod(calls[2].substr(16)) - started;
    EXPECT_GE(waited, 0.0495);
    EXPECT_LT(waited, 0.07);
}

TEST_F(FrameOrderTest, PauseTellsTheScriptsAndTheFirstFrameAfterItStepsANominalStep)
{
    Activate("PauseListener");
    RunFrame(0.02);
    RunFrame(0.02);
    Calls().clear();
    SetPlayerPause(kPlayerPaused);
    EXPECT_EQ(CallsOf("PauseListener"), std::vector<std::string>({"OnApplicationPause True"}));
    // No frames while paused, as the shell runs none; real time goes on.
    TestClock() += 10.0;
    SetPlayerPause(kPlayerRunning);
    RunFrame(0.02);
    RunFrame(0.02);
    // The ten seconds are not game time: the one-second wait started before the pause goes on.
    EXPECT_EQ(CallsOf("PauseListener"),
              std::vector<std::string>({"OnApplicationPause True", "OnApplicationPause False", "Update 0.020", "Update 0.020"}));
    for (int frame = 0; frame < 60; ++frame)
        RunFrame(0.02);
    const std::vector<std::string> calls = CallsOf("PauseListener");
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "after 1 s"), 1);
}

namespace
{
// A Data folder for the player executable whose main scene holds one game object with one script
// of the player tests' assembly, of the class named, with the serialized fields given (JSON members,
// each preceded by a comma).
// With the tool, the folder is written by ilvar-databuilder --managed as the build writes the demo's,
// not by this process.
std::string WriteOneScriptDataFolder(const char* className, const std::string& fields, bool builtinResources = false,
                                     const std::string& playerSettings = "{}", bool withTool = false)
{
    // The data builder lays the script component out after its class, from the assemblies this
    // process has loaded.
    databuilder::InstallScriptComponentLayout();
    const std::string description = std::string(R"({"files": [
      {"path": "mainData", "objects": [
        {"class": "PlayerSettings", "local": 1, "fields": )" + playerSettings + R"(},
        {"class": "InputManager", "local": 2},
        {"class": "MonoManager", "local": 6, "fields": {"m_AssemblyNames": ["IlvarEngine.dll", "IlvarReserved.dll", "IlvarPlayerTests.dll"]}},
        {"class": "RenderManager", "local": 7},
        {"class": "BuildSettings", "local": 12},
        {"class": "QualitySettings", "local": 13},
        {"class": "GameObject", "local": 20, "fields": {"m_Name": "Scripted", "m_Component": [21, 22], "m_IsActive": true}},
        {"class": "Transform", "local": 21, "fields": {"m_GameObject": 20}},
        {"class": "MonoBehaviour", "local": 22, "fields": {"m_GameObject": 20, "m_Enabled": 1,
          "m_Script": {"file": "sharedassets0.assets", "local": 1})") +
                                    fields + R"(}}
      ]},
      {"path": "sharedassets0.assets", "objects": [
        {"class": "MonoScript", "local": 1, "fields": {"m_Name": ")" +
                                    className + R"(", "m_ClassName": ")" + className + R"(",
          "m_Namespace": "PlayerTests", "m_AssemblyName": "IlvarPlayerTests.dll"}}
      ]})" + std::string(builtinResources ? R"(,
      {"path": "Library/ilvar default resources", "builtinResources": true})" : "") + R"(
    ]})";
    const std::string folder = MakeTemporaryFolder();
    if (withTool)
    {
        CopyPlayerAssemblies(ILVAR_MANAGED_DIR, folder);
        const std::string path = AppendPathName(folder, "scene.json");
        EXPECT_TRUE(WriteBytesToFile(description.data(), description.size(), path));
        const PlayerRun built = RunCommand(std::string(ILVAR_DATABUILDER_TOOL) + " --managed '" + AppendPathName(folder, "Managed") + "' '" +
                                           path + "' '" + folder + "'");
        EXPECT_EQ(built.status, 0) << built.output;
        return folder;
    }
    std::vector<databuilder::BuiltFile> files;
    std::string error;
    EXPECT_TRUE(databuilder::BuildFiles(description, folder, files, error)) << error;
    EXPECT_TRUE(databuilder::WriteFiles(files, folder, error)) << error;
    CopyPlayerAssemblies(ILVAR_MANAGED_DIR, folder);
    return folder;
}
} // namespace

TEST_F(PlayerScriptingTest, ApplicationQuitFromAScriptEndsThePlayerExecutableWithStatusZeroAfterCleanup)
{
    const std::string folder = WriteOneScriptDataFolder("QuitsAfterFrames", R"(, "frames": 3)");
    const std::string userFolder = MakeTemporaryFolder();

    // Far more frames than the script lets run: only its quit ends the run early.
    const PlayerRun run = RunPlayer(ILVAR_PLAYER_PATH, userFolder, folder, "600");
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(CountOf(run.output, "Quitting in frame 3\n"), 1u) << run.output;
    // The cleanup after the quit told the script, in the frame it quit.
    EXPECT_EQ(CountOf(run.output, "OnApplicationQuit after 3 frames\n"), 1u) << run.output;
    EXPECT_LT(run.output.find("Quitting in frame 3"), run.output.find("OnApplicationQuit after 3 frames")) << run.output;
    DeleteFileOrDirectory(folder);
    DeleteFileOrDirectory(userFolder);
}

// A script that still holds an operation when the player quits (the scripting runtime runs no
// finalizers at exit): the operation's engine side goes with the shut-down, which sanitizer builds
// check.
TEST_F(PlayerScriptingTest, AnOperationAScriptHoldsAtTheQuitIsReleasedWithTheScriptingRuntime)
{
    const std::string folder = WriteOneScriptDataFolder("QuitsAfterFrames", R"(, "frames": 2, "unloadsFirst": true)");
    const std::string userFolder = MakeTemporaryFolder();
    const PlayerRun run = RunPlayer(ILVAR_PLAYER_PATH, userFolder, folder, "600");
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(CountOf(run.output, "OnApplicationQuit after 2 frames, an unload held\n"), 1u) << run.output;
    EXPECT_EQ(run.output.find("ERROR: LeakSanitizer"), std::string::npos) << run.output;
    DeleteFileOrDirectory(folder);
    DeleteFileOrDirectory(userFolder);
}

TEST_F(PlayerScriptingTest, AScriptsConsoleLineReachesStandardOutputInTheCharacterSetOfTheEnvironment)
{
    const std::string folder = WriteOneScriptDataFolder("PrintsAccentedLine", "");
    const std::string userFolder = MakeTemporaryFolder();
    // The line is "Caf\u00e9 \u2713": its UTF-8 bytes in a UTF-8 environment, a replacement
    // character for each of the two where the environment's character set is ASCII.
    const struct
    {
        const char* locale;
        const char* line;
    } kCases[] = {
        {"C.UTF-8", "Caf\xC3\xA9 \xE2\x9C\x93\n"},
        {"C", "Caf? ?\n"},
    };
    for (const auto& test : kCases)
    {
        const std::string player = std::string("LC_ALL=") + test.locale + " " + ILVAR_PLAYER_PATH;
        const PlayerRun run = RunPlayer(player.c_str(), userFolder, folder, "1");
        EXPECT_EQ(run.status, 0) << test.locale << "\n" << run.output;
        EXPECT_EQ(CountOf(run.output, test.line), 1u) << test.locale << "\n" << run.output;
    }
    DeleteFileOrDirectory(folder);
    DeleteFileOrDirectory(userFolder);
}

// The player executable over a Data folder whose built-in resources carry the skin and the
// dialog's script (written by the data builder with --managed): a script's request for a permission not yet
// granted puts the engine's dialog up with its script while it waits; answered, the request is
// done, granted, and the dialog goes.
TEST_F(PlayerScriptingTest, ThePlayerShowsTheAuthorizationDialogWhileARequestForAPermissionNotYetGrantedWaits)
{
    // Landscape (480 x 320): the dialog needs 385 x 155.
    const std::string folder = WriteOneScriptDataFolder("RequestsAuthorization", "", true, R"({"defaultScreenOrientation": 3})", true);
    const std::string userFolder = MakeTemporaryFolder();
#if defined(ILVAR_SANITIZER_BUILD)
    // The dialog's styles are native records held only by managed objects still alive at exit;
    // the collector's heap is mapped memory the leak checker does not scan, so it would call them
    // leaked.
    const std::string player = std::string("ASAN_OPTIONS=detect_leaks=0 ") + ILVAR_PLAYER_PATH;
#else
    const std::string player = ILVAR_PLAYER_PATH;
#endif
    const PlayerRun run = RunPlayer(player.c_str(), userFolder, folder, "60");
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(CountOf(run.output, "waiting: dialogs 1, done False, granted False\n"), 1u) << run.output;
    EXPECT_EQ(CountOf(run.output, "answered: dialogs 0, done True, granted True\n"), 1u) << run.output;
    DeleteFileOrDirectory(folder);
    DeleteFileOrDirectory(userFolder);
}

// Last (a suite of its own, after the others): the single load replaces the main scene the tests
// above use. A shuffled run may put it before them: it leaves the time manager past the load's first
// steps, one fixed step per 0.02 s frame again, as the start does.
class LevelLoadTest : public PlayerScriptingTest
{
protected:
    void TearDown() override
    {
        PlayerScriptingTest::TearDown();
        for (int i = 0; i < 3; ++i)
            RunFrame(0.02);
    }
};

TEST_F(LevelLoadTest, ABackgroundLevelLoadAdvancesThenUnusedAssetsGoAndScriptReferencesStay)
{
    GameObject* loader = AddScriptedGameObject("Loader", "LevelLoader");
    ASSERT_NE(loader, nullptr);
    MonoBehaviour* behaviour = static_cast<MonoBehaviour*>(loader->FindComponentByClassID(ClassID(MonoBehaviour)));
    ScriptingObjectPtr exception = nullptr;
    ScriptingObjectPtr ids = behaviour->InvokeMethodOrCoroutine(behaviour->FindMethod("Begin"), nullptr, &exception);
    ASSERT_EQ(exception, nullptr);
    int keptByStatic = 0, keptByField = 0, keptByCoroutine = 0, dropped = 0;
    ASSERT_EQ(sscanf(ManagedStringToString(reinterpret_cast<ScriptingStringPtr>(ids)).c_str(), "%d %d %d %d", &keptByStatic, &keptByField,
                     &keptByCoroutine, &dropped),
              4);

    // The loading thread reads in real time while the frames go on.
    ConsoleCapture console;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::find(Calls().begin(), Calls().end(), "LevelLoader progress 1 done") == Calls().end() && std::chrono::steady_clock::now() < deadline)
    {
        RunFrame(0.02);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    const std::vector<std::string> progress = CallsOf("LevelLoader");
    ASSERT_FALSE(progress.empty());
    EXPECT_EQ(progress.back(), "progress 1 done");
    // Reported progress never goes back and starts below done.
    float last = -1.0f;
    for (const std::string& entry : progress)
    {
        float value = 0.0f;
        if (sscanf(entry.c_str(), "progress %f", &value) == 1)
        {
            EXPECT_GE(value, last) << entry;
            last = value;
        }
    }
    EXPECT_NE(progress.front(), "progress 1 done");
    EXPECT_NE(std::find(progress.begin(), progress.end(), "loaded 1 1 Second"), progress.end());
    EXPECT_NE(SceneObject("Second Level"), nullptr);

    // After the single load the unused-asset collection ran: the scripts' assets stay.
    const std::string text = console.Text();
    EXPECT_EQ(CountOf(text, " unused Assets to reduce memory usage. Loaded Objects now: "), 1u) << text;
    EXPECT_EQ(CountOf(text, "Total: "), 1u) << text;
    EXPECT_NE(Object::IDToPointer(keptByStatic), nullptr);
    EXPECT_NE(Object::IDToPointer(keptByField), nullptr);
    EXPECT_NE(Object::IDToPointer(keptByCoroutine), nullptr);
    EXPECT_EQ(Object::IDToPointer(dropped), nullptr);
}

namespace
{
// What the frame loop handed the scripts' mouse messages last, passed on to the engine's own.
int gGUIUsedMouse = -1;
void (*gDispatchMouseEvents)(int, int) = nullptr;
void RecordMouseDispatch(int guiUsedMouse, int skipRenderTextureCameras)
{
    gGUIUsedMouse = guiUsedMouse;
    gDispatchMouseEvents(guiUsedMouse, skipRenderTextureCameras);
}

// A tap through the touch road into the GUI queue, frame by frame: the touch goes down at a view
// point (the 320 x 480 view is one pixel a point), then lifts. Answers what the mouse dispatch got
// on the frame of the press.
int TapAndRunFrames(float x, float y, float viewWidth = 320.0f, float viewHeight = 480.0f)
{
    const bool ownScreen = GetScreenManagerPtr() == nullptr;
    if (ownScreen)
    {
        CreateScreenManager();
        GetScreenManager().SetPhysicalSize(static_cast<int>(viewWidth), static_cast<int>(viewHeight));
    }
    PlayerServices services = GetPlayerServices();
    const PlayerServices saved = services;
    gDispatchMouseEvents = services.dispatchMouseEvents;
    services.dispatchMouseEvents = &RecordMouseDispatch;
    SetPlayerServices(services);

    InitTouchInput();
    ScriptedTouchSource source;
    const uint64_t finger = source.NewTouch();
    source.Touch(finger, 0, x, y, x, y, 1, 1.0);
    ProcessTouchEvents(source.Take(), viewWidth, viewHeight);
    AdvanceTouchFrame();
    RunFrame(0.02);
    const int usedOnPress = gGUIUsedMouse;
    source.Touch(finger, 3, x, y, x, y, 1, 1.1);
    ProcessTouchEvents(source.Take(), viewWidth, viewHeight);
    AdvanceTouchFrame();
    RunFrame(0.02);
    AdvanceTouchFrame();
    RunFrame(0.02);

    SetPlayerServices(saved);
    if (ownScreen)
        ReleaseScreenManager();
    return usedOnPress;
}

// The GUI entries of the record, without the repaints and the layouts before them.
std::vector<std::string> GUIInputEvents()
{
    std::vector<std::string> events;
    for (size_t i = 0; i < Calls().size(); ++i)
    {
        const std::string& call = Calls()[i];
        if (call.rfind("GUI ", 0) != 0 || call == "GUI Layout" || call == "GUI Repaint")
            continue;
        EXPECT_TRUE(i > 0 && Calls()[i - 1] == "GUI Layout") << call << " comes without its layout event";
        events.push_back(call);
    }
    return events;
}
} // namespace

TEST_F(PlayerScriptingTest, ATapReachesOnGUIInOrderInTopLeftPixelsAndTheMouseMessagesLearnWhetherTheGUIUsedIt)
{
    struct Case
    {
        const char* script;
        int usedOnPress;
    };
    for (const Case c : {Case{"GUIRecorder", 0}, Case{"GUIMouseUser", 1}})
    {
        Calls().clear();
        GameObject* recorder = AddScriptedGameObject("GUI", c.script);
        ASSERT_NE(recorder, nullptr);
        EXPECT_EQ(TapAndRunFrames(40.0f, 30.0f), c.usedOnPress) << c.script;
        const std::vector<std::string> expected = {"GUI MouseDrag 40,30", "GUI MouseDown 40,30", "GUI MouseUp 40,30", "GUI MouseUp far"};
        EXPECT_EQ(GUIInputEvents(), expected) << c.script;
        DestroyObjectChecked(recorder);
        AddedGameObjects().clear();
    }
}

TEST_F(PlayerScriptingTest, AnOnGUIExceptionIsLoggedAndTheNextBehaviourIsServed)
{
    ASSERT_NE(AddScriptedGameObject("Thrower", "GUIThrower"), nullptr);
    ASSERT_NE(AddScriptedGameObject("GUI", "GUIRecorder"), nullptr);
    ConsoleCapture console;
    TapAndRunFrames(40.0f, 30.0f);
    EXPECT_NE(console.Text().find("OnGUI failed on purpose"), std::string::npos) << console.Text();
    const std::vector<std::string> events = GUIInputEvents();
    EXPECT_NE(std::find(events.begin(), events.end(), "GUI MouseDown 40,30"), events.end());
}

// A window function's exception ends in the window pass: logged, unless it is the GUI's exit, and
// the windows after it and the next events are still served.
TEST_F(PlayerScriptingTest, AWindowFunctionExceptionIsLoggedAndTheOtherWindowsAreServed)
{
    ASSERT_NE(AddScriptedGameObject("Windows", "GUIWindowThrower"), nullptr);
    ConsoleCapture console;
    Calls().clear();
    TapAndRunFrames(300.0f, 300.0f); // GUI events away from the windows, each after a layout pass
    const std::string text = console.Text();
    const int layouts = CountCalls("Window 3 Layout");
    EXPECT_GE(layouts, 4);
    EXPECT_EQ(static_cast<int>(CountOf(text, "Window function failed on purpose")), layouts) << text;
    EXPECT_EQ(text.find("ExitGUIException"), std::string::npos) << text;
    EXPECT_EQ(CountCalls("Window 2 Layout"), layouts);
}

namespace
{
// The built-in resources file of the Data folder again, now with the GUI skin: written with the
// script layout, read afresh (the file closed, a stand-in at the skin's place unloaded).
void WriteBuiltinResourcesWithTheSkin()
{
    UnloadBuiltinResourcesFile();
    databuilder::InstallScriptComponentLayout();
    std::vector<databuilder::BuiltFile> files;
    std::string error;
    ASSERT_TRUE(databuilder::BuildFiles(R"({"files": [{"path": "Library/ilvar default resources", "builtinResources": true}]})", gDataFolder,
                                        files, error))
        << error;
    ASSERT_TRUE(databuilder::WriteFiles(files, gDataFolder, error)) << error;
    ResetBuiltinGUISkinCache();
}

// What StartGUIScreen replaced, for StopGUIScreen to put back.
struct GUIScreen
{
    PlayerServices savedServices;
    int savedWidth = 0, savedHeight = 0;
};
int gGUIScreenWidth = 0, gGUIScreenHeight = 0;

// The GUI draws in the view's pixels as the shell reports them: reports width x height as the
// shell's screen, sizes the host surface so and starts an OpenGL ES 2.0 device on it. False, with
// the services and the API level put back, when no context can be made.
bool StartGUIScreen(int width, int height, GUIScreen& screen)
{
    screen.savedServices = GetPlayerServices();
    gGUIScreenWidth = width;
    gGUIScreenHeight = height;
    PlayerServices services = screen.savedServices;
    services.getScreenWidth = [] { return gGUIScreenWidth; };
    services.getScreenHeight = [] { return gGUIScreenHeight; };
    SetPlayerServices(services);
    screen.savedWidth = GetHostSurfaceWidth();
    screen.savedHeight = GetHostSurfaceHeight();
    SetHostSurfaceSize(width, height);
    SetHostContextAPILevel(2);
    if (InitializeGfxDevice())
    {
        // An earlier test may have drawn on a device of its own: the textures go to this one and
        // the shaders are parsed again for it.
        Texture::ReloadAll();
        Shader::ReloadAllShaders();
        return true;
    }
    SetHostContextAPILevel(0);
    SetPlayerServices(screen.savedServices);
    return false;
}

// The skin the GUI's statics hold goes with the rest at the end (its styles' records freed). The
// GUI's text meshes and the compiled GUI shaders hold device resources: they go before the device
// (the shaders compile again on their next use); then the screen manager when the test made it, and
// what StartGUIScreen replaced is put back.
void StopGUIScreen(const GUIScreen& screen, bool releaseScreenManager)
{
    ScriptingClassPtr statics = PlayerTestClass("GUIStatics");
    ASSERT_NE(statics, nullptr);
    CallStaticMethod(statics, "Drop", nullptr);
    ClearCachedTextMeshes();
    Shader::UnloadAllShaders();
    ShutdownHostGfxDevice();
    if (releaseScreenManager)
        ReleaseScreenManager();
    SetHostContextAPILevel(0);
    SetHostSurfaceSize(screen.savedWidth, screen.savedHeight);
    SetPlayerServices(screen.savedServices);
}
} // namespace

// The menu's forms over the built-in skin, headless: taps through the touch road click the button
// once, flip the toggle and pick the tapped grid cell; the frame shows the skin's button background.
TEST_F(PlayerScriptingTest, TapsOperateTheMenuFormsAndTheFrameShowsTheSkinsButton)
{
    WriteBuiltinResourcesWithTheSkin();
    // The GUI draws in the 320 x 480 view's pixels, as the shell reports them, on a surface of that size.
    GUIScreen screen;
    if (!StartGUIScreen(320, 480, screen))
        GTEST_SKIP() << "EGL cannot create an OpenGL ES 2.0 context on this machine";
    ASSERT_NE(AddScriptedGameObject("Menu", "MenuForms"), nullptr);
    Calls().clear();
    TapAndRunFrames(80.0f, 90.0f);   // the button
    TapAndRunFrames(30.0f, 132.0f);  // the toggle
    TapAndRunFrames(200.0f, 180.0f); // the grid's fourth cell
    std::vector<std::string> menu;
    for (const std::string& call : Calls())
    {
        if (call.rfind("Menu ", 0) == 0)
            menu.push_back(call);
    }
    const std::vector<std::string> expected = {"Menu skin GameSkin", "Menu clicked", "Menu sound True", "Menu choice 3"};
    EXPECT_EQ(menu, expected);

    // The button's fill left of its label, and its light frame (the view is 480 high, GL rows go up).
    RunFrame(0.02);
    unsigned char fill[4] = {}, frame[4] = {};
    glReadPixels(30, 479 - 90, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, fill);
    glReadPixels(20, 479 - 90, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, frame);
    EXPECT_NEAR(fill[0], 87, 3);
    EXPECT_NEAR(fill[1], 92, 3);
    EXPECT_NEAR(fill[2], 107, 3);
    EXPECT_NEAR(frame[0], 199, 3);
    StopGUIScreen(screen, false);
}

namespace
{
// The frame read back, rows from the top, RGBA.
std::vector<unsigned char> ReadFrameTopDown(int width, int height)
{
    std::vector<unsigned char> pixels(size_t(width) * height * 4);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    std::vector<unsigned char> top(pixels.size());
    for (int y = 0; y < height; ++y)
        std::memcpy(&top[size_t(y) * width * 4], &pixels[size_t(height - 1 - y) * width * 4], size_t(width) * 4);
    return top;
}

void SaveFramePNG(const std::vector<unsigned char>& topDown, int width, int height, const std::string& path)
{
    png_image image = {};
    image.version = PNG_IMAGE_VERSION;
    image.width = width;
    image.height = height;
    image.format = PNG_FORMAT_RGBA;
    png_image_write_to_file(&image, path.c_str(), 0, topDown.data(), width * 4, nullptr);
}

// The centres of the runs of the button's fill colour along the row, left to right.
std::vector<int> ButtonCentresOnRow(const std::vector<unsigned char>& frame, int width, int y)
{
    std::vector<int> centres;
    int start = -1;
    for (int x = 0; x <= width; ++x)
    {
        const unsigned char* p = &frame[(size_t(y) * width + std::min(x, width - 1)) * 4];
        const bool fill = x < width && std::abs(p[0] - 87) <= 4 && std::abs(p[1] - 92) <= 4 && std::abs(p[2] - 107) <= 4;
        if (fill && start < 0)
            start = x;
        if (!fill && start >= 0)
        {
            if (x - start >= 6)
                centres.push_back((start + x - 1) / 2);
            start = -1;
        }
    }
    return centres;
}
} // namespace

// The engine's authorization dialog, headless on a 400 x 200 surface over the built-in skin's
// textures: drawn inside its window only; each of its buttons, tapped through the touch road,
// answers the request, which ends, and the dialog object goes.
TEST_F(PlayerScriptingTest, TheAuthorizationDialogDrawsInItsWindowAndEachButtonAnswersTheRequest)
{
    WriteBuiltinResourcesWithTheSkin();
    constexpr int kWidth = 400, kHeight = 200;
    GUIScreen screen;
    if (!StartGUIScreen(kWidth, kHeight, screen))
        GTEST_SKIP() << "EGL cannot create an OpenGL ES 2.0 context on this machine";
    const bool ownScreen = GetScreenManagerPtr() == nullptr;
    if (ownScreen)
        CreateScreenManager();
    GetScreenManager().SetPhysicalSize(kWidth, kHeight);
    UserAuthorizationManager& manager = GetUserAuthorizationManager();

    // The window: (400 / 2 - 192, 200 / 2 - 77, 385, 155).
    const int left = 8, top = 23, right = left + 385, bottom = top + 155;
    struct Row
    {
        size_t button; // left to right
        bool granted, remembered;
        const char* what;
    };
    const Row kRows[] = {{0, false, false, "deny"}, {1, true, true, "always allow"}, {2, true, false, "allow"}};
    int mode = 4;
    for (const Row& row : kRows)
    {
        SCOPED_TRACE(row.what);
        AsyncOperation* request = manager.RequestUserAuthorization(mode);
        RunFrame(0.02);
        RunFrame(0.02);
        Object* dialog = manager.GetAuthorizationDialog();
        ASSERT_NE(dialog, nullptr) << "the dialog object has its script";
        const SInt32 dialogID = dialog->GetInstanceID();
        const std::vector<unsigned char> frame = ReadFrameTopDown(kWidth, kHeight);
        if (row.button == 0)
        {
            if (const char* folder = std::getenv("ILVAR_TEST_PNG_DIR"))
                SaveFramePNG(frame, kWidth, kHeight, std::string(folder) + "/authorization_dialog.png");
            int outsideTouched = 0, insideDrawn = 0;
            for (int y = 0; y < kHeight; ++y)
                for (int x = 0; x < kWidth; ++x)
                {
                    const unsigned char* p = &frame[(size_t(y) * kWidth + x) * 4];
                    const bool black = p[0] == 0 && p[1] == 0 && p[2] == 0;
                    const bool inside = x >= left && x < right && y >= top && y < bottom;
                    outsideTouched += !inside && !black;
                    insideDrawn += inside && !black;
                }
            EXPECT_EQ(outsideTouched, 0) << "the screen outside the window is untouched";
            EXPECT_GT(insideDrawn, 385 * 155 / 2) << "the window is drawn";
        }
        // The buttons' row: the lowest row of the window where three runs of the button's fill lie.
        std::vector<int> centres;
        int buttonY = -1;
        for (int y = bottom - 1; y >= top && buttonY < 0; --y)
        {
            centres = ButtonCentresOnRow(frame, kWidth, y);
            if (centres.size() == 3)
                buttonY = y;
        }
        ASSERT_GE(buttonY, 0) << "three buttons";
        TapAndRunFrames(float(centres[row.button]), float(buttonY - 4), float(kWidth), float(kHeight));
        EXPECT_EQ(manager.GetUserAuthorizationRequestMode(), 0) << "the request ends";
        EXPECT_EQ(manager.HasUserAuthorization(mode), row.granted);
        EXPECT_EQ(manager.GetLastReplyRemembered(), row.remembered);
        EXPECT_TRUE(request->IsDone());
        request->Release();
        RunFrame(0.02);
        EXPECT_EQ(Object::IDToPointer(dialogID), nullptr) << "the manager removed the dialog";
        mode <<= 1;
    }

    manager.SetAuthorizedModes(UserAuthorizationManager::kWebCam | UserAuthorizationManager::kMicrophone);
    StopGUIScreen(screen, ownScreen);
}
