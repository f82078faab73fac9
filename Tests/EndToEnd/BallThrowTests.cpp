// Whole scenes, headless, run by the player executable until their script quits: the shipped demo
// (a ground, a stack of boxes with rigid bodies and the game's script that throws a ball at them)
// as the README starts it, and scenes of the same kind laid out by the data builder with the
// end-to-end test scripts.
#include "Runtime/Utilities/File.h"
#include "Runtime/Utilities/Format.h"
#include "Runtime/Utilities/PathNameUtility.h"
#include "Tests/Common/PlayerProcess.h"
#include "Tests/EndToEnd/EndToEndSupport.h"
#include "Tools/databuilder/DataBuilder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#if !defined(ILVAR_MANAGED_DIR) || !defined(ILVAR_PLAYER_PATH) || !defined(ILVAR_SOURCE_DIR) || !defined(ILVAR_BUILD_DIR)
#error "ILVAR_MANAGED_DIR must name the build's Data/Managed folder, ILVAR_PLAYER_PATH the player executable, ILVAR_SOURCE_DIR the project and ILVAR_BUILD_DIR this build"
#endif

namespace
{
constexpr int kBoxes = 10;

// The number after "<label>: " on its own line, or -1 when the line is missing.
int NumberAfter(const std::string& output, const std::string& label)
{
    const size_t at = output.find(label + ": ");
    return at == std::string::npos ? -1 : std::atoi(output.c_str() + at + label.size() + 2);
}

void CopyAssemblies(const std::string& dataFolder)
{
    const std::string managed = AppendPathName(dataFolder, "Managed");
    ASSERT_TRUE(CreateDirectoryRecursive(managed));
    for (const char* name : {"IlvarEngine.dll", "IlvarGame.dll", "IlvarEndToEndTests.dll"})
    {
        std::string bytes;
        ASSERT_TRUE(ReadStringFromFile(&bytes, AppendPathName(ILVAR_MANAGED_DIR, name))) << name;
        ASSERT_TRUE(WriteBytesToFile(bytes.data(), bytes.size(), AppendPathName(managed, name))) << name;
    }
}

// A game object with a transform at the position and a box collider, with a rigid body when asked.
std::string BoxObjects(int local, const std::string& name, float y, const char* size, bool withBody)
{
    const std::string components = withBody ? Format("[%d, %d, %d]", local + 1, local + 2, local + 3) : Format("[%d, %d]", local + 1, local + 2);
    std::string objects = Format(R"({"class": "GameObject", "local": %d, "fields": {"m_Name": "%s", "m_Component": %s, "m_IsActive": true}},)",
                                 local, name.c_str(), components.c_str());
    objects += Format(R"({"class": "Transform", "local": %d, "fields": {"m_GameObject": %d, "m_LocalPosition": [0, %g, 0]}},)", local + 1, local, y);
    objects += Format(R"({"class": "BoxCollider", "local": %d, "fields": {"m_GameObject": %d, "m_Size": %s}},)", local + 2, local, size);
    if (withBody)
        objects += Format(R"({"class": "Rigidbody", "local": %d, "fields": {"m_GameObject": %d}},)", local + 3, local);
    return objects;
}

// The managers, the ground, the given number of stacked boxes and an object with the named behaviour
// of the end-to-end scripts.
std::string SceneDescription(int boxes, const char* behaviour)
{
    std::string objects = R"(
        {"class": "PlayerSettings", "local": 1},
        {"class": "InputManager", "local": 2},
        {"class": "MonoManager", "local": 6, "fields": {"m_AssemblyNames": ["IlvarEngine.dll", "IlvarReserved.dll", "IlvarEndToEndTests.dll"]}},
        {"class": "RenderManager", "local": 7},
        {"class": "PhysicsManager", "local": 11},
        {"class": "BuildSettings", "local": 12},
        {"class": "QualitySettings", "local": 13},)";
    objects += BoxObjects(20, "Ground", -0.5f, "[20, 1, 20]", false);
    for (int i = 0; i < boxes; ++i)
        objects += BoxObjects(30 + 4 * i, Format("Box%d", i), 0.5f + float(i), "[1, 1, 1]", true);
    objects += Format(R"(
        {"class": "GameObject", "local": 100, "fields": {"m_Name": "%s", "m_Component": [101, 102], "m_IsActive": true}},
        {"class": "Transform", "local": 101, "fields": {"m_GameObject": 100}},
        {"class": "MonoBehaviour", "local": 102, "fields": {"m_GameObject": 100, "m_Enabled": 1,
          "m_Script": {"file": "sharedassets0.assets", "local": 1}}})",
                      behaviour);
    return R"({"files": [{"path": "mainData", "objects": [)" + objects + Format(R"(]},
      {"path": "sharedassets0.assets", "objects": [
        {"class": "MonoScript", "local": 1, "fields": {"m_Name": "%s", "m_ClassName": "%s",
          "m_Namespace": "EndToEndTests", "m_AssemblyName": "IlvarEndToEndTests.dll"}}]}]})",
                                                                                  behaviour, behaviour);
}

// The scene built into a fresh Data folder and run by the player; far more frames than the scripts
// take, so only their quit ends the run early. With afterRun, the user folder is looked at before it
// goes.
PlayerRun RunDescription(const std::string& description, void (*afterRun)(const std::string& userFolder) = nullptr)
{
    databuilder::StartObjectModel(nullptr);
    const std::string folder = endtoend::MakeTemporaryFolder("ilvar_endtoend_");
    const std::string userFolder = endtoend::MakeTemporaryFolder("ilvar_endtoend_");
    PlayerRun run;
    std::vector<databuilder::BuiltFile> files;
    std::string error;
    if (folder.empty() || userFolder.empty() || !databuilder::BuildFiles(description, folder, files, error) ||
        !databuilder::WriteFiles(files, folder, error))
        run.output = "the scene was not built: " + error;
    else
    {
        CopyAssemblies(folder);
        run = RunPlayer(ILVAR_PLAYER_PATH, userFolder, folder, "1000000");
        if (afterRun != nullptr)
            afterRun(userFolder);
    }
    DeleteFileOrDirectory(folder);
    DeleteFileOrDirectory(userFolder);
    return run;
}

// A ball dropped on the ground, whose collision callback destroys the ground immediately and then
// deferred; the script also captures at 25 frames a second. Run once for the tests that read it.
const PlayerRun& CallbackDestroyerRun()
{
    static const PlayerRun run = RunDescription(SceneDescription(0, "CallbackDestroyer"));
    return run;
}
} // namespace

// The shipped demo as its users start it: the game's script throws the ball and reports once its
// physics steps are over; the throw knocks most of the stack over.
void ExpectTheThrowPlayedToItsEnd(const PlayerRun& run)
{
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find(Format("Threw the ball at %d boxes\n", kBoxes)), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("Aimed through the middle of the main camera's view\n"), std::string::npos) << run.output;
    EXPECT_GE(NumberAfter(run.output, "Boxes moved"), 8) << run.output;
    EXPECT_GE(NumberAfter(run.output, "Ball hits"), 1) << run.output;
}

TEST(EndToEnd, TheReadmeCommandLinePlaysTheDemoThrowToItsEnd)
{
    // Without a display, as in CI: scripts/run builds what is missing (nothing, here) and starts the
    // player headless over the ball-throw Data folder of this build.
    const std::string userFolder = endtoend::MakeTemporaryFolder("ilvar_endtoend_");
    ASSERT_FALSE(userFolder.empty());
    const PlayerRun run = RunCommand("cd '" ILVAR_SOURCE_DIR "' && env -u DISPLAY -u WAYLAND_DISPLAY ILVAR_BUILD_DIR='" ILVAR_BUILD_DIR
                                     "' ILVAR_DEMO=ballthrow XDG_DATA_HOME=" + userFolder + " XDG_CACHE_HOME=" + userFolder +
                                     " bash scripts/run");
    ExpectTheThrowPlayedToItsEnd(run);
    // Started from another folder, without HOME (a service manager, env -i), with a kept save named
    // relatively: the player logs on the terminal, and the save is made where it was started (the
    // demo's picture goes to the save's folder).
    const PlayerRun kept = RunCommand("cd " + userFolder + " && env -u DISPLAY -u WAYLAND_DISPLAY -u HOME -u XDG_DATA_HOME -u XDG_CACHE_HOME " +
                                      "ILVAR_AUTOPLAY_SAVE=kept ILVAR_BUILD_DIR='" ILVAR_BUILD_DIR "' ILVAR_DEMO=ballthrow bash '" ILVAR_SOURCE_DIR
                                      "/scripts/run'");
    ExpectTheThrowPlayedToItsEnd(kept);
    EXPECT_TRUE(IsFileCreated(userFolder + "/kept/data/ilvar/Documents/demo.png")) << kept.output;
    DeleteFileOrDirectory(userFolder);
}

TEST(EndToEnd, ThreeHundredHeadlessFramesPlayTheDemoThrowToItsEnd)
{
    const std::string userFolder = endtoend::MakeTemporaryFolder("ilvar_endtoend_");
    ASSERT_FALSE(userFolder.empty());
    const PlayerRun run = RunPlayer(ILVAR_PLAYER_PATH, userFolder, ILVAR_BUILD_DIR "/Data", "300");
    DeleteFileOrDirectory(userFolder);
    ExpectTheThrowPlayedToItsEnd(run);
}

// The walker example (Tools/databuilder/examples/walker) played by its autopilot, as scripts/run
// plays it headless: through both levels (the second loaded in the background) to the win, and the
// best score read back from the preferences at the next start.
TEST(EndToEnd, TheWalkerExamplePlaysBothLevelsToTheWinAndKeepsTheBestScore)
{
    const std::string userFolder = endtoend::MakeTemporaryFolder("ilvar_endtoend_");
    ASSERT_FALSE(userFolder.empty());
    const PlayerRun run = RunCommand("ILVAR_WALKER_AUTOPLAY=1 XDG_DATA_HOME=" + userFolder + " XDG_CACHE_HOME=" + userFolder + " " +
                                     ILVAR_PLAYER_PATH + " --data " ILVAR_BUILD_DIR "/WalkerData --frames 20000 --headless");
    const PlayerRun again = RunPlayer(ILVAR_PLAYER_PATH, userFolder, ILVAR_BUILD_DIR "/WalkerData", "3");
    DeleteFileOrDirectory(userFolder);
    EXPECT_EQ(run.status, 0) << run.output;
    for (const char* line : {"Walker: level Field started: 6 gems, score 0, best 0\n", "Walker: autopilot paused\n",
                             "Walker: autopilot resumed\n", "Walker: level Yard started: 8 gems, score ", "Walker: autopilot done\n"})
        EXPECT_NE(run.output.find(line), std::string::npos) << line << "\n" << run.output;
    EXPECT_EQ(run.output.find("Failed to create agent"), std::string::npos) << run.output;
    int score = -1, best = -1;
    const size_t won = run.output.find("Walker: won with score ");
    ASSERT_NE(won, std::string::npos) << run.output;
    ASSERT_EQ(std::sscanf(run.output.c_str() + won, "Walker: won with score %d, best %d", &score, &best), 2) << run.output;
    EXPECT_GT(score, 140); // the fourteen gems and time bonuses
    EXPECT_EQ(best, score);
    EXPECT_NE(again.output.find(Format("Walker: level Field started: 6 gems, score 0, best %d\n", score)), std::string::npos) << again.output;
}

// An example's Data folder of this build played headless by its autopilot (the variable that turns it
// on), with a user folder of its own.
static PlayerRun RunExampleAutopilot(const std::string& variable, const std::string& folder, const std::string& frames)
{
    const std::string userFolder = endtoend::MakeTemporaryFolder("ilvar_endtoend_");
    if (userFolder.empty())
        return PlayerRun{"no user folder", -1};
    const PlayerRun run = RunCommand(variable + "=1 XDG_DATA_HOME=" + userFolder + " XDG_CACHE_HOME=" + userFolder + " " + ILVAR_PLAYER_PATH +
                                     " --data " ILVAR_BUILD_DIR "/" + folder + " --frames " + frames + " --headless");
    DeleteFileOrDirectory(userFolder);
    return run;
}

// The dancer example's autopilot clicks the dancer (a spin through the controller's bool and back to
// Idle at the exit time) and the floor beyond the post (the Move blend tree up to Run, the kinematic
// dancer knocking the hinged post over), with its looping particles and music running.
TEST(EndToEnd, TheDancerExampleSpinsWalksAndKnocksThePostOver)
{
    const PlayerRun run = RunExampleAutopilot("ILVAR_DANCER_AUTOPLAY", "DancerData", "2000");
    EXPECT_EQ(run.status, 0) << run.output;
    const std::string played = "Dancer: spins 1, spun True, back to idle True, moved True, blend 1.00, at 0.3,4.0, post tilted ";
    const size_t line = run.output.find(played);
    ASSERT_NE(line, std::string::npos) << run.output;
    int tilt = -1, particles = -1;
    ASSERT_EQ(std::sscanf(run.output.c_str() + line + played.size(), "%d degrees, fountain %d particles", &tilt, &particles), 2) << run.output;
    EXPECT_GT(tilt, 60) << run.output;
    EXPECT_GT(particles, 10) << run.output;
    EXPECT_NE(run.output.find(" particles, music True\n", line), std::string::npos) << run.output;
}

// The tiles example's autopilot, run twice on one user folder: the title scene's game state kept
// across the loads and never doubled by a later visit, a game left for the title page and continued
// from the preferences, a pause that stops game time and WaitForSeconds, the results scene loaded
// over the board, and the high scores back in the same order (ties in the order they came) at the
// next start.
TEST(EndToEnd, TheTilesExampleKeepsOneGameStateAndItsSavedGameAndTable)
{
    const std::string userFolder = endtoend::MakeTemporaryFolder("ilvar_endtoend_");
    ASSERT_FALSE(userFolder.empty());
    const std::string command = "ILVAR_TILES_AUTOPLAY=1 XDG_DATA_HOME=" + userFolder + " XDG_CACHE_HOME=" + userFolder + " " +
                                ILVAR_PLAYER_PATH + " --data " ILVAR_BUILD_DIR "/TilesData --frames 5000 --headless";
    const PlayerRun first = RunCommand(command);
    const PlayerRun second = RunCommand(command);
    DeleteFileOrDirectory(userFolder);
    for (const PlayerRun* run : {&first, &second})
    {
        EXPECT_EQ(run->status, 0) << run->output;
        for (int visit = 1; visit <= 3; ++visit)
            EXPECT_NE(run->output.find(Format("Tiles: autopilot at the title, visit %d: 1 game state, kept 1, ", visit)), std::string::npos)
                << visit << "\n" << run->output;
        for (const char* line : {"Tiles: title page, help 131 characters\n",
                                 "Tiles: autopilot paused 20 frames: time stood still True, blinks stood still True\n",
                                 "Tiles: board 4x4 at 4 moves, 0:01, solution 36 moves\n", "Tiles: autopilot continued at 4 moves, the same tiles True\n",
                                 "Tiles: results over Board\n", "Tiles: quit\n"})
            EXPECT_NE(run->output.find(line), std::string::npos) << line << "\n" << run->output;
    }
    EXPECT_NE(first.output.find("Tiles: loaded Player, size 4, no saved game, 0 scores\n"), std::string::npos) << first.output;
    EXPECT_NE(first.output.find("Tiles: autopilot at the title, visit 3: 1 game state, kept 1, table Auto1 1395 Auto1 1394\n"), std::string::npos)
        << first.output;
    EXPECT_NE(second.output.find("Tiles: loaded Auto1, size 4, no saved game, 2 scores\n"), std::string::npos) << second.output;
    EXPECT_NE(second.output.find("Tiles: autopilot at the title, visit 1: 1 game state, kept 1, table Auto1 1395 Auto1 1394\n"), std::string::npos)
        << second.output;
    EXPECT_NE(second.output.find("Tiles: autopilot at the title, visit 3: 1 game state, kept 1, table Auto1 1395 Auto3 1395 Auto1 1394 Auto3 1394\n"),
              std::string::npos)
        << second.output;
}

// The stacker example's autopilot: the tower of 42 bodies stands asleep without creeping, also while
// the ghost ball (a layer the tower's ignores) falls through it and the lantern's spring holds its
// weight; the wrecking ball's swing scores hits and breaks the glue; the counts of pieces on the
// floor follow the collision messages; the kinematic platform's crates sleep while it waits and
// ride on when it moves again; twenty resets in a row leave one tower, asleep.
TEST(EndToEnd, TheStackerExampleStandsAsleepUntilHitAndResets)
{
    const PlayerRun run = RunExampleAutopilot("ILVAR_STACKER_AUTOPLAY", "StackerData", "2000");
    EXPECT_EQ(run.status, 0) << run.output;
    const auto after = [&](const std::string& text) {
        const size_t at = run.output.find(text);
        return at == std::string::npos ? std::string() : run.output.substr(at + text.size());
    };
    const std::string standing = "asleep 42, on floor 9 (seen on floor 9, below it 0)";
    for (const std::string& line : std::vector<std::string>{
             "Stacker: steps a second 50\n", "Stacker: steps a second in slow motion 20", "Stacker: at rest 42 pieces, settled ",
             standing + "; bounce 3.3", "lantern asleep True, sphere cast Roof(Clone) at 8.6",
             "Stacker: ghost at 0.49, hit the floor 1, pieces 0, woke the tower False; 42 pieces", standing + "; lantern asleep True\n", "glue breaks 1 at ",
             "; the platform waits, crates asleep True\n", "Stacker: after 20 resets 42 pieces, settled ",
             standing + ", bodies 51, goal 0, explosions 1; the platform moves, crates asleep False, drifted 0.0"})
        EXPECT_NE(run.output.find(line), std::string::npos) << line << "\n" << run.output;
    // Standing, built, after the ghost and after the resets: settled by the contacts' skin widths
    // (fourteen of 0.01 from the floor to the roof), then still.
    int standingLines = 0;
    for (size_t at = run.output.find(" pieces, settled "); at != std::string::npos; at = run.output.find(" pieces, settled ", at + 1))
    {
        float settled = -1.0f, crept = -1.0f;
        ASSERT_EQ(std::sscanf(run.output.c_str() + at, " pieces, settled %f, crept %f", &settled, &crept), 2) << run.output;
        EXPECT_LT(settled, 0.2f) << run.output;
        EXPECT_LT(crept, 0.01f) << run.output;
        ++standingLines;
    }
    EXPECT_EQ(standingLines, 3) << run.output;
    int hits = 0, onFloor = -1, seen = -2;
    ASSERT_EQ(std::sscanf(after("Stacker: swing drawn to ").c_str(), "%*d, hits %d", &hits), 1) << run.output;
    EXPECT_GE(hits, 1) << run.output;
    ASSERT_EQ(std::sscanf(after("glue breaks 1 at ").c_str(), "%*d, on floor %d (seen on floor %d, below it 0)", &onFloor, &seen), 2) << run.output;
    EXPECT_EQ(onFloor, seen) << run.output;
    EXPECT_GT(onFloor, 9) << run.output;
}

// The fireworks example's autopilot aims and launches rockets through the show's press, drag and
// release: the guide shows while aiming, each rocket bursts at the ring it showed, with a flash, a
// bang and stars drawn round it; the stars slow in the air, leave glitter, splash where they hit
// the ground plane, bounce and never fall through it, crackle where they die; the wind the slider
// sets pushes the stars, the smoke and the flag its way, and rockets still burst on target.
TEST(EndToEnd, TheFireworksExampleBurstsWhereItAimsAndItsEffectsFollowTheWind)
{
    const PlayerRun run = RunExampleAutopilot("ILVAR_FIREWORKS_AUTOPLAY", "FireworksData", "5000");
    EXPECT_EQ(run.status, 0) << run.output;
    const auto after = [&](const std::string& text) {
        const size_t at = run.output.find(text);
        return at == std::string::npos ? std::string() : run.output.substr(at + text.size());
    };
    for (const char* line : {"Fireworks: aiming True, guide True and ring True, target ", "Fireworks: launched 1, guide shown False, trail True\n",
                             "bounced True, below ground 0, splashes True\n", "stars drift 1, smoke drifts 1, flag reach 1\n",
                             "stars drift -1, smoke drifts -1, flag reach -1\n", "Fireworks: rockets 8, bursts 8, ", "Fireworks: done\n"})
        EXPECT_NE(run.output.find(line), std::string::npos) << line << "\n" << run.output;
    float miss = -1.0f, flash = -1.0f;
    int stars = -1;
    ASSERT_EQ(std::sscanf(after("Fireworks: burst 1 missed by ").c_str(), "%f, flash %f, bang playing True, stars %d", &miss, &flash, &stars), 3)
        << run.output;
    EXPECT_LT(miss, 0.5f);
    EXPECT_GT(flash, 1.0f);
    EXPECT_EQ(stars, 120);
    int lit = -1, beside = -1;
    ASSERT_EQ(std::sscanf(after("Fireworks: burst 1 drawn, lit pixels ").c_str(), "%d round it, %d beside it", &lit, &beside), 2) << run.output;
    EXPECT_GT(lit, 100) << run.output;
    EXPECT_LT(beside, 20) << run.output;
    int glitter = -1, smoke = -1;
    float fastest = -1.0f;
    ASSERT_EQ(std::sscanf(after("Fireworks: a second on, flash 0.00, glitter ").c_str(), "%d, smoke %d, fastest star %f", &glitter, &smoke, &fastest), 3)
        << run.output;
    EXPECT_GT(glitter, 0);
    EXPECT_GT(smoke, 0);
    EXPECT_LT(fastest, 4.0f); // launched at 5.5 to 7.5 m/s, held to 3 m/s and less by then
    for (const char* wind : {"Fireworks: wind +6, burst 3 missed by ", "Fireworks: wind -6, burst 4 missed by "})
    {
        ASSERT_EQ(std::sscanf(after(wind).c_str(), "%f", &miss), 1) << wind << "\n" << run.output;
        EXPECT_LT(miss, 0.5f) << wind;
    }
    int most = -1, glitterMost = -1, crackle = -1;
    ASSERT_EQ(std::sscanf(after("Fireworks: rockets 8, bursts 8, stars at most ").c_str(), "%d, glitter at most %d, crackle at most %d", &most,
                          &glitterMost, &crackle),
              3)
        << run.output;
    EXPECT_GE(most, 480); // the last four bursts at once
    EXPECT_GT(crackle, 0);
}

TEST(EndToEnd, HeadlessFramesFollowTheTargetFrameRateAndGameTimeNeverRunsAheadOfRealTime)
{
    const PlayerRun run = RunDescription(SceneDescription(0, "FramePacing"));
    EXPECT_EQ(run.status, 0) << run.output;
    // The default target frame rate gives a frame interval of 2: 30 frames a second.
    const int intervals = NumberAfter(run.output, "Frame intervals");
    ASSERT_EQ(intervals, 30) << run.output;
    const double expectedMs = intervals * 2 * 1000.0 / 60.0;
    const int realMs = NumberAfter(run.output, "Real ms");
    EXPECT_GE(realMs, 0.9 * expectedMs) << run.output;
    EXPECT_LE(realMs, 4.0 * expectedMs) << run.output;
    EXPECT_LE(NumberAfter(run.output, "Game ms"), realMs + 2) << run.output;
    EXPECT_NE(run.output.find("Game time ahead of real time: False\n"), std::string::npos) << run.output;
}

TEST(EndToEnd, WithVerticalSyncOffFramesFollowTheTargetFrameRateAtAnyValue)
{
    // -1: not paced at all. The scene's 300 frames take a fraction of the 10 s they take at the
    // default 30 frames a second (their own time: how long the player takes to start is the
    // machine's speed, not the pacing).
    const PlayerRun free = RunDescription(SceneDescription(0, "FreeFramePacing"));
    EXPECT_EQ(free.status, 0) << free.output;
    EXPECT_EQ(NumberAfter(free.output, "Frames"), 300) << free.output;
    EXPECT_LT(NumberAfter(free.output, "Real ms for 300 frames"), 5000) << free.output;
    // Its own 30 frame intervals take a fraction of the 500 ms they take paced to 60 a second.
    EXPECT_LT(NumberAfter(free.output, "Real ms for 30 intervals"), 250) << free.output;

    // 200 frames a second is 150 ms for 30 intervals, not the 500 ms of the display link's 60.
    const PlayerRun fast = RunDescription(SceneDescription(0, "FastFramePacing"));
    EXPECT_EQ(fast.status, 0) << fast.output;
    const int realMs = NumberAfter(fast.output, "Real ms for 30 intervals");
    EXPECT_GE(realMs, 135) << fast.output;
    EXPECT_LT(realMs, 400) << fast.output;
}

TEST(EndToEnd, ImmediateDestructionInACollisionCallbackIsRefusedWhileDeferredDestructionWorks)
{
    const PlayerRun& run = CallbackDestroyerRun();
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("Destroying components immediately is not permitted during physics trigger/contact or animation event "
                              "callbacks. You must use Destroy instead."),
              std::string::npos)
        << run.output;
    EXPECT_NE(run.output.find("Destroying GameObjects immediately is not permitted during physics trigger/contact or animation event "
                              "callbacks. You must use Destroy instead."),
              std::string::npos)
        << run.output;
    EXPECT_NE(run.output.find("Alive after DestroyImmediate: True\n"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("Ground gone: True\n"), std::string::npos) << run.output;
}

// The quit message goes on to the object's later components: a script that destroyed its own
// object there left the message walking a freed object (the address sanitizer's pass sees it).
TEST(EndToEnd, AScriptMayDestroyItsOwnObjectImmediatelyWhenToldOfTheQuit)
{
    PlayerRun run;
    ASSERT_NO_FATAL_FAILURE(endtoend::PlayScene(endtoend::OneScriptScene("QuitDestroyer", "0, 0, 0, 1"), "ilvar_quitdestroy_", "100",
                                                ILVAR_MANAGED_DIR, ILVAR_PLAYER_PATH, run));
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("Destroyed itself on quit: True\n"), std::string::npos) << run.output;
}

// The log shows a script's URL on its one line: control characters in it are percent-encoded.
TEST(EndToEnd, AScriptsURLIsLoggedOnOneLine)
{
    PlayerRun run;
    ASSERT_NO_FATAL_FAILURE(endtoend::PlayScene(endtoend::OneScriptScene("UrlOpener", "0, 0, 0, 1"), "ilvar_urlopener_", "100", ILVAR_MANAGED_DIR,
                                                ILVAR_PLAYER_PATH, run));
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("Open URL: http://example.invalid/a%0AForged line%7F\n"), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("\nForged line"), std::string::npos) << run.output;
}

TEST(EndToEnd, ACaptureFramerateSetFromAScriptGivesEveryLaterFrameItsStep)
{
    const PlayerRun& run = CallbackDestroyerRun();
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(NumberAfter(run.output, "Frames off the capture step"), 0) << run.output;
}

TEST(EndToEnd, AScriptsScreenshotIsWrittenByTheTimeThePlayerExits)
{
    static int64_t shotBytes = -1;
    static std::string shotHeader;
    const PlayerRun run = RunDescription(SceneDescription(0, "ScreenshotTaker"), [](const std::string& userFolder) {
        const std::string shot = userFolder + "/ilvar/Documents/end to end shot.png";
        shotBytes = IsFileCreated(shot) ? GetFileLength(shot) : -1;
        std::string bytes;
        if (ReadStringFromFile(&bytes, shot))
            shotHeader = bytes.substr(0, 26);
        if (const char* directory = getenv("ILVAR_TEST_PNG_DIR"))
            WriteBytesToFile(bytes.data(), bytes.size(), std::string(directory) + "/player_screenshot.png");
    });
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("Screenshot requested\n"), std::string::npos) << run.output;
    ASSERT_GT(shotBytes, 0) << run.output;
    // A PNG with a non-empty IHDR, colour type 2 (RGB).
    ASSERT_EQ(shotHeader.size(), 26u);
    EXPECT_EQ(shotHeader.substr(1, 3), "PNG");
    EXPECT_NE(shotHeader.substr(16, 4), std::string(4, '\0'));
    EXPECT_EQ(shotHeader[25], 2);
}

// The plane primitive's mesh collider holds a ball and a body with a convex mesh collider dropped on
// it: both come to rest on the plane, five units above the ground.
TEST(EndToEnd, ABallAndAConvexMeshBodyComeToRestOnThePlanePrimitive)
{
    const PlayerRun run = RunDescription(SceneDescription(0, "PlaneDrop"));
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("Plane collider mesh: True\n"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("Cube collider mesh: True\n"), std::string::npos) << run.output;
    auto restingHeight = [&](const char* label) {
        const size_t at = run.output.find(std::string(label) + ": ");
        return at == std::string::npos ? -1.0 : std::atof(run.output.c_str() + at + strlen(label) + 2);
    };
    EXPECT_NEAR(restingHeight("Ball rests at"), 5.5, 0.05) << run.output;
    EXPECT_NEAR(restingHeight("Cube rests at"), 5.5, 0.05) << run.output;
    const size_t speeds = run.output.find("Speeds: ");
    ASSERT_NE(speeds, std::string::npos) << run.output;
    double ball = 1, cube = 1;
    ASSERT_EQ(sscanf(run.output.c_str() + speeds + 8, "%lf %lf", &ball, &cube), 2);
    EXPECT_LT(ball, 0.05);
    EXPECT_LT(cube, 0.05);
}
