// The engine started over a Data folder written by the test, then its frames, pause, levels and
// quit, observed by native behaviours (PlayerTestBehaviour) and a recording physics manager, with
// no scripting runtime (C# behaviours: PlayerScriptingTests.cpp). The engine starts once for the
// whole executable; each case starts from the first scene, loaded again when an earlier case left
// another. The quit ends the engine, so it runs as a program of its own (test_player_loop_quit).
#include "Tests/PlayerLoop/PlayerTestSupport.h"

#include "Runtime/Misc/AsyncOperation.h"
#include "Runtime/Misc/DelayedCallManager.h"
#include "Runtime/Misc/LevelLoading.h"
#include "Runtime/Misc/PlayerLoop.h"
#include "Runtime/Misc/PreloadManager.h"
#include "Runtime/Serialize/CompleteLoadQueue.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Threads/Thread.h"
#include "Tests/Common/ConsoleCapture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <unistd.h>

using namespace playertest;

namespace
{
// Build levels: 0 "Main" (mainData), 1 "Arena" (level0), 2 "arena" (level1, found only by index),
// 3 "Missing" (no file).
const std::vector<std::string> kScenes = {"Assets/Main.scene", "Assets/Levels/Arena.scene", "Assets/Other/arena.scene",
                                          "Assets/Missing.scene"};

std::string gDataFolder;
std::string gUserFolder;

void WriteDataFolder(const std::string& folder)
{
    StartPlayerObjectModel();
    {
        FixtureFile mainData;
        AddPreloadedManagers(mainData, kScenes);
        mainData.Add<RecordingPhysicsManager>(ManagerContext::kPhysicsManager + 1);
        // The time manager (local ID 8) is absent: start-up makes one with its defaults.
        mainData.AddGameObject(30, "Recorder", true);
        GameObject& keeper = mainData.AddGameObject(40, "Keeper", true);
        mainData.AddGameObject(50, "KeeperChild", false, &keeper);
        mainData.Write(AppendPathName(folder, "mainData"));
    }
    {
        FixtureFile level;
        GameObject& root = level.AddGameObject(1, "ArenaRoot", true);
        level.AddGameObject(10, "ArenaChild", false, &root);
        level.Add<RenderSettings>(20);
        level.Add<LightmapSettings>(21);
        level.Write(AppendPathName(folder, "level0"));
    }
    {
        FixtureFile level;
        level.AddGameObject(1, "SecondRoot", true);
        level.Write(AppendPathName(folder, "level1"));
    }
    {
        FixtureFile shared;
        shared.Add<PreloadData>(1);
        shared.Write(AppendPathName(folder, "sharedassets1.assets"));
    }
}

PlayerTestBehaviour* BehaviourOf(const char* name)
{
    GameObject* gameObject = FindGameObject(name);
    return gameObject != nullptr ? gameObject->QueryComponent<PlayerTestBehaviour>() : nullptr;
}

// Frames until the operation is done, giving the loading thread time between them; false when it
// does not finish within about ten seconds.
bool RunFramesUntilDone(AsyncOperation& operation)
{
    for (int frame = 0; frame < 10000 && !operation.IsDone(); ++frame)
    {
        Thread::Sleep(0.001);
        RunFrame(0.02);
    }
    return operation.IsDone();
}

class PlayerEnvironment : public ::testing::Environment
{
public:
    void SetUp() override
    {
        gUserFolder = UseTemporaryUserFolders();
        gDataFolder = MakeTemporaryFolder();
        WriteDataFolder(gDataFolder);
        ConsoleCapture console;
        StartEngine(gDataFolder);
        m_StartupText = console.Text();
    }
    void TearDown() override
    {
        if (!m_CleanedUp)
            PlayerCleanup(true, true);
        DeleteFileOrDirectory(gDataFolder);
        DeleteFileOrDirectory(gUserFolder);
    }
    static std::string m_StartupText;
    static bool m_CleanedUp;
};
std::string PlayerEnvironment::m_StartupText;
bool PlayerEnvironment::m_CleanedUp = false;

const ::testing::Environment* const kEnvironment = ::testing::AddGlobalTestEnvironment(new PlayerEnvironment);

// The engine as start-up left it: set once a case has run.
bool gSceneTouched = false;

class PlayerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Only the quit case, run alone, quits the engine, which starts once a process: a run of it
        // again in the same process has no engine to quit.
        if (PlayerEnvironment::m_CleanedUp)
            GTEST_SKIP() << "the engine was quit by an earlier run of the quit case";
        if (gSceneTouched)
        {
            ASSERT_NO_FATAL_FAILURE(BackToTheFirstScene());
        }
        gSceneTouched = true;
        Calls().clear();
    }

    // The first scene loaded again with nothing kept from the one before, running, at time scale 1.
    static void BackToTheFirstScene()
    {
        SetPlayerPause(kPlayerRunning);
        SetRunInBackground(false);
        GetTimeManager().SetTimeScale(1.0f);
        SetTargetFrameRate(0);
        const std::vector<SInt32> kept = GetObjectsKeptOnLoad();
        ClearObjectsKeptOnLoad();
        for (SInt32 id : kept)
        {
            GameObject* gameObject = dynamic_cast<GameObject*>(Object::IDToPointer(id));
            if (gameObject != nullptr && !gameObject->IsDestroying())
                DestroyObjectChecked(gameObject);
        }
        ASSERT_TRUE(LoadLevel("", 0, false));
        RunFrame(0.02);
        ASSERT_EQ(GetLoadedLevel(), 0);
        ASSERT_NE(BehaviourOf("Recorder"), nullptr);
    }
};
} // namespace

TEST_F(PlayerTest, StartupFillsEveryGlobalSlotAndPrintsTheVersionOnce)
{
    const std::string& text = PlayerEnvironment::m_StartupText;
    const std::string line = "Initialize engine version: " + GetEngineVersionString() + "\n";
    EXPECT_EQ(text.find(line), text.rfind(line)) << text;
    EXPECT_NE(text.find(line), std::string::npos) << text;
    {
        ConsoleCapture console;
        EXPECT_TRUE(InitializeEngineGraphics());
        EXPECT_EQ(console.Text(), "");
    }
    // The time manager was not in the data: a default one, named by its class.
    TimeManager* time = GetTimeManagerPtr();
    ASSERT_NE(time, nullptr);
    EXPECT_FALSE(time->IsPersistent());
    EXPECT_STREQ(time->GetName(), "TimeManager");
    EXPECT_FLOAT_EQ(time->GetFixedDeltaTime(), 0.02f);
    // Every slot whose class the engine has holds its manager (the scripting manager a default one:
    // no runtime runs in this process).
    for (int slot = 0; slot < ManagerContext::kManagerCount; ++slot)
    {
        if (GetManagerContext().m_ManagerClassIDs[slot] != -1)
        {
            EXPECT_NE(GetManagerSlot(slot), nullptr) << GetManagerSlotClassName(slot);
        }
    }
    // The graphics step made the built-in error shader, hidden, once.
    std::vector<Object*> shaders;
    Object::FindAllDerivedObjects(ClassID(Shader), &shaders, false);
    ASSERT_EQ(shaders.size(), 1u);
    EXPECT_EQ(shaders[0]->GetHideFlags(), 13);
    EXPECT_EQ(shaders[0], Shader::GetDefault());
    EXPECT_EQ(Shader::GetDefault()->GetParsedShader(), Shader::GetErrorShaderForm());
    EXPECT_EQ(GetLoadedLevel(), 0);
    EXPECT_EQ(GetLoadedLevelName(), "Main");
    EXPECT_EQ(GetLevelCount(), 4);
    // The first scene's objects are awake and in the update lists.
    ASSERT_NE(BehaviourOf("Recorder"), nullptr);
    EXPECT_TRUE(BehaviourOf("Recorder")->IsAddedToManager());
}

TEST_F(PlayerTest, ASecondQualitySettingsIsReportedAsTooManyInstances)
{
    Object* extra = Object::CreateByClassID(ClassID(QualitySettings));
    std::string error;
    EXPECT_FALSE(AssignGlobalManagers(error));
    EXPECT_EQ(error, " Too many instances of QualitySettings");
    DestroySingleObject(extra);
    error.clear();
    EXPECT_TRUE(AssignGlobalManagers(error)) << error;
    // The scene managers come back too.
    CompleteLoadQueue queue;
    CollectManagers(queue);
    EXPECT_NE(GetManagerSlot(ManagerContext::kLightmapSettings), nullptr);
}

namespace
{
void RecordDelayedCall(Object*, void* userData)
{
    Calls().push_back(std::string("delayed.") + static_cast<const char*>(userData));
}
} // namespace

TEST_F(PlayerTest, DelayedCallsRunInTheirPassesOfTheFrame)
{
    RunFrame(0.02);
    PlayerTestBehaviour* recorder = BehaviourOf("Recorder");
    ASSERT_NE(recorder, nullptr);
    static const char* kNames[] = {"4", "1", "2", "32"};
    const int modes[] = {DelayedCallManager::kRunStartupFrame, DelayedCallManager::kRunFixedFrameRate,
                         DelayedCallManager::kRunDynamicFrameRate, DelayedCallManager::kEndOfFrame};
    // A negative rate: due again at once, but never twice in one pass.
    for (int i = 0; i < 4; ++i)
        GetDelayedCallManager().CallDelayed(&RecordDelayedCall, recorder, 0.0f, const_cast<char*>(kNames[i]), -1.0f,
                                            nullptr, modes[i]);
    Calls().clear();
    RunFrame(0.021);
    const std::vector<std::string> expected = {
        "delayed.4",       "Physics.BeforeFixedSteps", "Recorder.FixedUpdate", "Keeper.FixedUpdate", "Physics.FixedStep",
        "delayed.1",       "Physics.AfterFixedSteps",  "Recorder.Update",      "Keeper.Update",      "delayed.2",
        "Recorder.LateUpdate", "Keeper.LateUpdate",    "delayed.2",            "delayed.32",
    };
    EXPECT_EQ(Calls(), expected);
    GetDelayedCallManager().CancelAllCallDelayed(recorder->GetInstanceID(), &RecordDelayedCall);
}

TEST_F(PlayerTest, ARecursivePlayerLoopIsRefusedAndTheOuterFrameGoesOn)
{
    PlayerTestBehaviour* recorder = BehaviourOf("Recorder");
    ASSERT_NE(recorder, nullptr);
    recorder->m_OnUpdate = [](PlayerTestBehaviour&) { EXPECT_TRUE(PlayerLoop(false, true, nullptr)); };
    ConsoleCapture console;
    RunFrame(0.02);
    recorder->m_OnUpdate = nullptr;
    EXPECT_NE(console.Text().find("PlayerLoop called recursively!"), std::string::npos);
    EXPECT_EQ(console.EntryCount(), 1);
    EXPECT_EQ(CountCalls("Recorder.Update"), 1);
    EXPECT_EQ(CountCalls("Recorder.LateUpdate"), 1);
    // The guard is cleared: the next frame runs.
    Calls().clear();
    RunFrame(0.02);
    EXPECT_EQ(CountCalls("Recorder.Update"), 1);
}

TEST_F(PlayerTest, TimeScaleZeroCallsTheStoppedTimeHookEachFrame)
{
    // The first fixed step after a reset runs at time 0 whatever the scale: past it first.
    RunFrame(0.02);
    Calls().clear();
    GetTimeManager().SetTimeScale(0.0f);
    RunFrame(0.02);
    RunFrame(0.02);
    GetTimeManager().SetTimeScale(1.0f);
    EXPECT_EQ(CountCalls("Physics.WhileTimeStopped"), 2);
    EXPECT_EQ(CountCalls("Recorder.FixedUpdate"), 0);
    RunFrame(0.02);
    EXPECT_EQ(CountCalls("Physics.WhileTimeStopped"), 2);
}

TEST_F(PlayerTest, PauseStatesAndTheirMessages)
{
    ASSERT_EQ(GetPlayerPause(), kPlayerRunning);
    EXPECT_EQ(SetPlayerPause(kPlayerPausedQuietly), kPlayerPausedQuietly);
    EXPECT_EQ(CountCalls("Recorder.Pause(true)"), 0);
    EXPECT_EQ(SetPlayerPause(kPlayerPaused), kPlayerPaused);
    EXPECT_EQ(CountCalls("Recorder.Pause(true)"), 1);
    // A system pause is never weakened to a quiet one.
    EXPECT_EQ(SetPlayerPause(kPlayerPausedQuietly), kPlayerPaused);
    EXPECT_EQ(SetPlayerPause(kPlayerPaused), kPlayerPaused);
    EXPECT_EQ(CountCalls("Recorder.Pause(true)"), 1);
    EXPECT_EQ(SetPlayerPause(kPlayerRunning), kPlayerRunning);
    EXPECT_EQ(CountCalls("Recorder.Pause(false)"), 1);
    EXPECT_EQ(CountCalls("Keeper.Pause(false)"), 1);
}

TEST_F(PlayerTest, RunInBackgroundSwitchedOnResumesThePlayer)
{
    ASSERT_FALSE(GetRunInBackground());
    SetPlayerPause(kPlayerPaused);
    SetRunInBackground(false);
    EXPECT_EQ(GetPlayerPause(), kPlayerPaused);
    SetRunInBackground(true);
    EXPECT_TRUE(GetRunInBackground());
    EXPECT_EQ(GetPlayerPause(), kPlayerRunning);
    EXPECT_EQ(CountCalls("Recorder.Pause(false)"), 1);
    SetRunInBackground(false);
}

TEST_F(PlayerTest, TargetFrameRateSetsTheFrameInterval)
{
    struct Case
    {
        int rate;
        int interval;
    };
    const Case cases[] = {{0, 1}, {-5, 1}, {30, 2}, {60, 1}, {20, 3}, {45, 1}, {120, 1}, {1, 60}};
    for (const Case& c : cases)
        EXPECT_EQ(FrameIntervalForTargetFrameRate(c.rate), c.interval) << c.rate;
    SetTargetFrameRate(30);
    EXPECT_EQ(GetTargetFrameRate(), 30);
    SetTargetFrameRate(0);
}

TEST_F(PlayerTest, LevelsAreFoundByNameIgnoringCaseFirstMatchFirst)
{
    struct Case
    {
        const char* name;
        int index;
        bool found;
        const char* path;
        const char* shared;
        int outIndex;
    };
    const Case cases[] = {
        {"arena", -1, true, "level0", "sharedassets1.assets", 1},
        {"ARENA", -1, true, "level0", "sharedassets1.assets", 1},
        {"", 2, true, "level1", "sharedassets2.assets", 2},
        {"Main", -1, true, "mainData", "sharedassets0.assets", 0},
        {"Missing", -1, false, "", "", -1},
        {"Nowhere", -1, false, "", "", -1},
        {"", 9, false, "", "", -1},
    };
    for (const Case& c : cases)
    {
        ConsoleCapture console;
        std::string path = "x", shared = "x";
        int index = 7;
        EXPECT_EQ(GetLevelPathAndSharedAssets(c.name, c.index, path, shared, index), c.found) << c.name;
        EXPECT_EQ(path, c.path) << c.name;
        EXPECT_EQ(shared, c.shared) << c.name;
        EXPECT_EQ(index, c.outIndex) << c.name;
        EXPECT_EQ(console.EntryCount(), c.found ? 0 : 1) << c.name;
    }
    // A level of the build whose file is not there as a file says why, naming the file.
    const std::string file = AppendPathName(gDataFolder, "level2");
    const struct
    {
        const char* why;
        std::function<bool()> make;
    } places[] = {
        {"is missing", [] { return true; }},
        {"is a folder, not a file", [&] { return CreateDirectoryRecursive(file); }},
        {"is a link to nothing", [&] { return symlink(AppendPathName(gDataFolder, "gone").c_str(), file.c_str()) == 0; }},
    };
    for (const auto& place : places)
    {
        SCOPED_TRACE(place.why);
        ASSERT_TRUE(place.make());
        ConsoleCapture console;
        std::string path, shared;
        int index = 0;
        EXPECT_FALSE(GetLevelPathAndSharedAssets("Missing", -1, path, shared, index));
        EXPECT_EQ(console.EntryCount(), 1);
        EXPECT_NE(console.Text().find("Level 'Missing' (3) couldn't be loaded because its file '" + file + "' " + place.why + "."), std::string::npos)
            << console.Text();
        EXPECT_EQ(console.Text().find("build settings"), std::string::npos) << console.Text();
        std::remove(file.c_str());
    }
    ConsoleCapture console;
    EXPECT_EQ(LoadLevelAsync("Nowhere", -1, false, false), nullptr);
    EXPECT_NE(console.Text().find("Level 'Nowhere' (-1) couldn't be loaded because it has not been added to the build settings.\n"
                                  "To add a level to the build settings list it among the build's levels."),
              std::string::npos);
    EXPECT_FALSE(IsLoadingLevel());
}

TEST_F(PlayerTest, ASingleLoadKeepsMarkedObjectsAndReplacesTheRest)
{
    GameObject* keeper = FindGameObject("Keeper");
    ASSERT_NE(keeper, nullptr);
    DontDestroyOnLoad(keeper);
    DontDestroyOnLoad(keeper);
    DontDestroyOnLoad(nullptr);
    const SInt32 keeperID = keeper->GetInstanceID();
    const SInt32 keeperTransformID = keeper->GetTransformComponent()->GetInstanceID();
    Object* oldLightmaps = GetManagerSlot(ManagerContext::kLightmapSettings);
    ASSERT_NE(oldLightmaps, nullptr);
    const SInt32 oldLightmapsID = oldLightmaps->GetInstanceID();

    AsyncOperation* operation = LoadLevelAsync("arena", -1, false, true);
    ASSERT_NE(operation, nullptr);
    EXPECT_TRUE(IsLoadingLevel());
    RunFrame(0.02);
    EXPECT_TRUE(operation->IsDone());
    EXPECT_FLOAT_EQ(operation->GetProgress(), 1.0f);
    operation->Release();

    EXPECT_EQ(GetLoadedLevel(), 1);
    EXPECT_EQ(GetLoadedLevelName(), "Arena");
    EXPECT_EQ(FindGameObject("Recorder"), nullptr);
    EXPECT_EQ(Object::IDToPointer(keeperID), keeper);
    EXPECT_NE(Object::IDToPointer(keeperTransformID), nullptr);
    // What the kept object references stays with it.
    EXPECT_NE(FindGameObject("KeeperChild"), nullptr);
    EXPECT_EQ(keeper->GetHideFlags() & 4, 0);
    ASSERT_NE(FindGameObject("ArenaRoot"), nullptr);
    ASSERT_NE(FindGameObject("ArenaChild"), nullptr);
    // The level's managers replaced the previous scene's.
    EXPECT_EQ(Object::IDToPointer(oldLightmapsID), nullptr);
    Object* lightmaps = GetManagerSlot(ManagerContext::kLightmapSettings);
    ASSERT_NE(lightmaps, nullptr);
    EXPECT_GT(lightmaps->GetInstanceID(), 0);
    EXPECT_EQ(CountCalls("Physics.AfterWorldDestroyed"), 1);
    EXPECT_EQ(CountCalls("Keeper.LevelWasLoaded(1)"), 1);
    EXPECT_EQ(CountCalls("ArenaRoot.LevelWasLoaded(1)"), 1);
    EXPECT_EQ(GetLevelRandomGenerator(0).x, 1u);
    EXPECT_EQ(GetLevelRandomGenerator(4).y, 1812433253u * 5u + 1u);
    // The null entry is gone, the object stays listed twice.
    EXPECT_EQ(GetObjectsKeptOnLoad(), std::vector<SInt32>({keeperID, keeperID}));
    Calls().clear();
    RunFrame(0.02);
    EXPECT_EQ(CountCalls("ArenaRoot.Update"), 1);
    EXPECT_EQ(CountCalls("Keeper.Update"), 1);
}

TEST_F(PlayerTest, AnAdditiveLoadAddsObjectsWithoutItsSceneManagers)
{
    // From the arena, whose managers the additive load must leave in their slots.
    ASSERT_TRUE(LoadLevel("", 1, false));
    RunFrame(0.02);
    ASSERT_EQ(GetLoadedLevel(), 1);
    Calls().clear();
    Object* lightmaps = GetManagerSlot(ManagerContext::kLightmapSettings);
    Object* renderSettings = GetManagerSlot(ManagerContext::kRenderSettings);
    ASSERT_NE(lightmaps, nullptr);
    const int levelBefore = GetLoadedLevel();
    std::vector<SInt32> renderSettingsBefore;
    Object::FindAllDerivedObjectIDs(ClassID(RenderSettings), &renderSettingsBefore, true);
    std::vector<SInt32> lightmapsBefore;
    Object::FindAllDerivedObjectIDs(ClassID(LightmapSettings), &lightmapsBefore, true);

    AsyncOperation* operation = LoadLevelAsync("", 1, true, false);
    ASSERT_NE(operation, nullptr);
    ASSERT_TRUE(RunFramesUntilDone(*operation));
    operation->Release();

    EXPECT_EQ(GetLoadedLevel(), levelBefore);
    EXPECT_EQ(CountCalls("ArenaRoot.LevelWasLoaded(1)"), 0);
    std::vector<Object*> roots;
    Object::FindAllDerivedObjects(ClassID(GameObject), &roots, false);
    EXPECT_EQ(std::count_if(roots.begin(), roots.end(), [](Object* o) { return std::string(o->GetName()) == "ArenaRoot"; }), 2);
    // The loaded RenderSettings was not read; the loaded LightmapSettings was read and destroyed.
    EXPECT_EQ(GetManagerSlot(ManagerContext::kLightmapSettings), lightmaps);
    EXPECT_EQ(GetManagerSlot(ManagerContext::kRenderSettings), renderSettings);
    std::vector<SInt32> after;
    Object::FindAllDerivedObjectIDs(ClassID(RenderSettings), &after, true);
    EXPECT_EQ(after, renderSettingsBefore);
    after.clear();
    Object::FindAllDerivedObjectIDs(ClassID(LightmapSettings), &after, true);
    EXPECT_EQ(after, lightmapsBefore);
}

TEST_F(PlayerTest, AsyncProgressGoesFromZeroToNineTenthsToOne)
{
    // The loading thread is held until the progress before the load has been read.
    GetPreloadManager().LockPreloading();
    AsyncOperation* operation = LoadLevelAsync("", 2, false, false);
    ASSERT_NE(operation, nullptr);
    EXPECT_FLOAT_EQ(operation->GetProgress(), 0.0f);
    EXPECT_FALSE(operation->IsDone());
    GetPreloadManager().UnlockPreloading();
    for (int frame = 0; frame < 10000 && !operation->IsDone(); ++frame)
    {
        const float progress = operation->GetProgress();
        EXPECT_TRUE(progress == 0.0f || progress == 0.9f) << progress;
        Thread::Sleep(0.001);
        RunFrame(0.02);
    }
    ASSERT_TRUE(operation->IsDone());
    EXPECT_FLOAT_EQ(operation->GetProgress(), 1.0f);
    operation->Release();
    EXPECT_EQ(GetLoadedLevel(), 2);
    EXPECT_NE(FindGameObject("SecondRoot"), nullptr);
    EXPECT_EQ(FindGameObject("ArenaRoot"), nullptr);
}

// The engine is gone afterwards: the case runs alone (test_player_loop_quit), and is skipped in a
// run of the whole suite.
TEST_F(PlayerTest, AQuitRequestedByAScriptIsForcedThroughAndDestroysEverything)
{
    if (::testing::UnitTest::GetInstance()->test_to_run_count() != 1)
        GTEST_SKIP() << "the quit ends the engine: run alone as test_player_loop_quit";
    ASSERT_TRUE(LoadLevel("", 2, false));
    RunFrame(0.02);
    PlayerTestBehaviour* second = BehaviourOf("SecondRoot");
    ASSERT_NE(second, nullptr);
    second->m_OnUpdate = [](PlayerTestBehaviour&) { GetInputManager().QuitApplication(); };
    // The shell's quit is forced: a script's cancel does not hold it.
    second->m_OnQuit = [](PlayerTestBehaviour&) { GetInputManager().CancelQuit(); };
    RunFrame(0.02);
    ASSERT_TRUE(GetInputManager().ShouldQuit());
    EXPECT_TRUE(PlayerCleanup(true, true));
    PlayerEnvironment::m_CleanedUp = true;
    EXPECT_EQ(CountCalls("SecondRoot.Quit"), 1);
    EXPECT_EQ(GetPlayerPause(), kPlayerPaused);
    for (int slot = 0; slot < ManagerContext::kManagerCount; ++slot)
        EXPECT_EQ(GetManagerSlot(slot), nullptr) << slot;
    EXPECT_EQ(GetPersistentManagerPtr(), nullptr);
}

// The cloth generator: its seed-1 words, its draws against a plain xorshift-128 written here, and
// the unit values made from the low 23 bits of each draw.
TEST(LevelRandom, DrawsAreXorshift128StepsAndUnitsTheirLow23Bits)
{
    LevelRandomState state = MakeLevelRandomState(1);
    EXPECT_EQ(state.x, 1u);
    EXPECT_EQ(state.y, 1812433254u);
    EXPECT_EQ(state.z, 1900727103u);
    EXPECT_EQ(state.w, 3690981084u);
    UInt32 x = 1u, y = 1812433254u, z = 1900727103u, w = 3690981084u;
    LevelRandomState units = state;
    for (int i = 0; i < 1000; ++i)
    {
        const UInt32 t = x ^ (x << 11);
        x = y;
        y = z;
        z = w;
        w = w ^ (w >> 19) ^ t ^ (t >> 8);
        ASSERT_EQ(DrawLevelRandom(state), w) << i;
        const float unit = DrawLevelRandomUnit(units);
        ASSERT_EQ(unit, float(w & 0x7FFFFFu) * 1.1920930e-7f) << i;
        ASSERT_TRUE(unit >= 0.0f && unit <= 1.0f) << i;
    }
    EXPECT_EQ(state.x, x);
    EXPECT_EQ(state.w, w);
}
