// The game's demo played headless by its autoplayer in the player executable: the autoplayer's own
// plumbing (the scripted mouse, the frame-stepped real-time clock, the quit at the menu) over a
// small scene, and the game's Data folder played twice alike.
#include "Platform/Defaults/UserDefaults.h"
#include "Platform/Folders/HostFolders.h"
#include "Runtime/ExportGenerated/InternalCall.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Utilities/File.h"
#include "Runtime/Utilities/PathNameUtility.h"
#include "Tests/Common/MonoTestHost.h"
#include "Tests/Common/PlayerProcess.h"
#include "Tests/EndToEnd/EndToEndSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#if !defined(ILVAR_MANAGED_DIR) || !defined(ILVAR_PLAYER_PATH) || !defined(ILVAR_DATABUILDER_TOOL) || !defined(ILVAR_BUILD_DIR) || \
    !defined(ILVAR_SOURCE_DIR)
#error "ILVAR_MANAGED_DIR, ILVAR_PLAYER_PATH, ILVAR_DATABUILDER_TOOL, ILVAR_BUILD_DIR and ILVAR_SOURCE_DIR must be defined"
#endif

namespace
{
// The lines of the output that begin with the prefix, in order.
std::vector<std::string> LinesStartingWith(const std::string& output, const std::string& prefix)
{
    std::vector<std::string> lines;
    std::istringstream stream(output);
    std::string line;
    while (std::getline(stream, line))
    {
        if (line.compare(0, prefix.size(), prefix) == 0)
            lines.push_back(line);
    }
    return lines;
}

// A Data folder built by the tool with --managed from the description, with the named assemblies
// of the build in its Managed/. A failed step is a fatal failure.
void BuildWithTool(const std::string& description, const std::string& folder, const std::vector<std::string>& assemblies)
{
    ASSERT_FALSE(folder.empty());
    const std::string managed = AppendPathName(folder, "Managed");
    ASSERT_TRUE(CreateDirectoryRecursive(managed));
    for (const std::string& name : assemblies)
    {
        std::string bytes;
        ASSERT_TRUE(ReadStringFromFile(&bytes, AppendPathName(ILVAR_MANAGED_DIR, name))) << name;
        ASSERT_TRUE(WriteBytesToFile(bytes.data(), bytes.size(), AppendPathName(managed, name))) << name;
    }
    const std::string path = AppendPathName(folder, "scene.json");
    ASSERT_TRUE(WriteBytesToFile(description.data(), description.size(), path));
    const PlayerRun built = RunCommand(std::string(ILVAR_DATABUILDER_TOOL) + " --managed '" + managed + "' '" + path + "' '" + folder + "'");
    ASSERT_EQ(built.status, 0) << built.output;
}

// The played run's autoplay lines, for the managed group reading its preferences.
std::vector<std::string> gRunLines;

ScriptingArrayPtr DemoHost_RunLines() { return StringVectorToManagedArray(gRunLines); }

const InternalCall kHostCalls[] = {
    {"IlvarTests.DemoHost::RunLines", InternalCallEntry(&DemoHost_RunLines)},
};

const bool kHostInstalled =
    (MonoTestHost::InstallEnvironment("IlvarDemoPreferenceTests.dll", {InternalCallTable(kHostCalls)}), true);

// Each file below the folder with its bytes' checksum, one line each, in name order.
std::string FolderDigest(const std::string& folder)
{
    return RunCommand("cd '" + folder + "' && find . -type f | LC_ALL=C sort | xargs -r md5sum").output;
}
} // namespace

// The first scene holds the autoplayer and a probe script; the probe loads the menu scene after 40
// frames, where the autoplayer reports and quits.
TEST(DemoGame, TheAutoplayerStepsRealTimeWithTheFramesTouchesAsTheMouseAndQuitsAtTheMenu)
{
    const std::string description = R"({"files": [
      {"path": "mainData", "objects": [
        {"class": "PlayerSettings", "local": 1},
        {"class": "InputManager", "local": 2},
        {"class": "MonoManager", "local": 6, "fields": {"m_AssemblyNames": ["IlvarEngine.dll", "IlvarReserved.dll", "IlvarEndToEndTests.dll", "IlvarAutoplay.dll"]}},
        {"class": "RenderManager", "local": 7},
        {"class": "BuildSettings", "local": 12, "fields": {"levels": ["Assets/World1.scene", "Assets/Menu.scene"]}},
        {"class": "QualitySettings", "local": 13},
        {"class": "GameObject", "local": 20, "fields": {"m_Name": "Autoplayer", "m_Component": [21, 22], "m_IsActive": true}},
        {"class": "Transform", "local": 21, "fields": {"m_GameObject": 20}},
        {"class": "MonoBehaviour", "local": 22, "fields": {"m_GameObject": 20, "m_Enabled": 1, "m_Script": {"file": "sharedassets0.assets", "local": 1}}},
        {"class": "GameObject", "local": 30, "fields": {"m_Name": "Probe", "m_Component": [31, 32], "m_IsActive": true}},
        {"class": "Transform", "local": 31, "fields": {"m_GameObject": 30}},
        {"class": "MonoBehaviour", "local": 32, "fields": {"m_GameObject": 30, "m_Enabled": 1, "m_Script": {"file": "sharedassets0.assets", "local": 2}}}
      ]},
      {"path": "level0", "objects": [
        {"class": "GameObject", "local": 1, "fields": {"m_Name": "Still", "m_Component": [2], "m_IsActive": true}},
        {"class": "Transform", "local": 2, "fields": {"m_GameObject": 1}}
      ]},
      {"path": "sharedassets0.assets", "objects": [
        {"class": "MonoScript", "local": 1, "fields": {"m_Name": "Autoplayer", "m_ClassName": "Autoplayer", "m_Namespace": "IlvarAutoplay", "m_AssemblyName": "IlvarAutoplay.dll"}},
        {"class": "MonoScript", "local": 2, "fields": {"m_Name": "ScriptedPlay", "m_ClassName": "ScriptedPlay", "m_Namespace": "EndToEndTests", "m_AssemblyName": "IlvarEndToEndTests.dll"}}
      ]}
    ]})";
    const std::string folder = endtoend::MakeTemporaryFolder("ilvar_demo_");
    ASSERT_NO_FATAL_FAILURE(BuildWithTool(description, folder, {"IlvarEngine.dll", "IlvarEndToEndTests.dll", "IlvarAutoplay.dll"}));
    const std::string userFolder = endtoend::MakeTemporaryFolder("ilvar_demo_");
    const PlayerRun run = RunPlayer(ILVAR_PLAYER_PATH, userFolder, folder, "600");
    DeleteFileOrDirectory(folder);
    DeleteFileOrDirectory(userFolder);

    EXPECT_EQ(run.status, 0) << run.output;
    const char* const kLines[] = {
        "Posted down: 1\n",
        "Touches: 1 Began at 100 200\n",
        "Posted up: 1, again: 0\n",
        "Touches: 1 Ended at 100 200\n",
        // One step of the capture interval every frame, however long the frames really took.
        "Real-time steps: 0.0167\n",
        "Capture frame rate: 60\n",
        "Autoplay: done at Menu: 0 won, 0 throws, 0 targets\n",
    };
    size_t at = 0;
    for (const char* line : kLines)
    {
        const size_t found = run.output.find(line, at);
        EXPECT_NE(found, std::string::npos) << line << run.output;
        if (found != std::string::npos)
            at = found;
    }
}

// The game's Data folder played twice at once, each over a user folder of its own, once as the
// README says (scripts/run without a display) and once by the player itself: the same autoplay
// lines and the same preferences, which the game's stores read as the autoplayer logged them
// (world 2 unlocked and its unlock shown).
TEST(DemoGame, TheDemoGamePlaysToTheBombLevelThroughWorldTwosUnlockTheSameWayTwice)
{
    const std::string data = ILVAR_BUILD_DIR "/GameData";
    ASSERT_TRUE(IsFileCreated(ILVAR_BUILD_DIR "/GameData.built")) << "the game's Data folder is not built (target ilvar_game_data)";
    std::vector<std::string> lines[2];
    std::string preferences[2];
    std::string userFolders[2];
    std::string storeFolders[2];
    PlayerRun runs[2];
    for (int i = 0; i < 2; ++i)
        userFolders[i] = endtoend::MakeTemporaryFolder("ilvar_demo_");
    // The two runs share nothing but the Data folder they read, and play at the same time.
    // scripts/run keeps the autoplayer's save in a folder of its own (here the one it is given):
    // the player's data folder is "data" below it.
    std::thread scriptRun([&] {
        runs[0] = RunCommand("cd '" ILVAR_SOURCE_DIR "' && env -u DISPLAY -u WAYLAND_DISPLAY -u ILVAR_DEMO ILVAR_BUILD_DIR='" ILVAR_BUILD_DIR
                             "' ILVAR_AUTOPLAY_SAVE=" + userFolders[0] + " bash scripts/run");
    });
    runs[1] = RunPlayer(ILVAR_PLAYER_PATH, userFolders[1], data, "100000");
    scriptRun.join();
    for (int i = 0; i < 2; ++i)
    {
        const PlayerRun& run = runs[i];
        const std::string& userFolder = userFolders[i];
        storeFolders[i] = i == 0 ? AppendPathName(AppendPathName(userFolder, "data"), "ilvar") : AppendPathName(userFolder, "ilvar");
        // The preferences alone: the graphics driver's shader cache shares the user folder.
        preferences[i] = FolderDigest(storeFolders[i]);
        EXPECT_EQ(run.status, 0) << run.output;
        lines[i] = LinesStartingWith(run.output, "Autoplay: ");
        // The menu's pages around the eight won levels: the tutorial board, a pause and its
        // resume on the first, the shop left without buying on the second, the result of the
        // third (world 2's eight stars) left for the menu, where world 2's lock is demolished and
        // the carousel swiped back to world 1; the bomb bought on the last; no endless run (world 1
        // is not mastered); and the way back to the options, where the music is switched off.
        const char* const kStarts[] = {"Autoplay: page MainPage", "Autoplay: page WorldPage", "Autoplay: page LevelPage",
                                       "Autoplay: tutorial board dismissed", "Autoplay: paused and resumed at level 1-01",
                                       "Autoplay: level 1-01 won: score ", "Autoplay: shop left without buying: credits ",
                                       "Autoplay: level 1-02 won: score ", "Autoplay: level 1-03 won: score ", "Autoplay: page LevelPage",
                                       "Autoplay: page WorldPage", "Autoplay: world 2 unlocked", "Autoplay: carousel at world 1",
                                       "Autoplay: page LevelPage", "Autoplay: level 1-04 won: score ",
                                       "Autoplay: level 1-05 won: score ", "Autoplay: level 1-06 won: score ",
                                       "Autoplay: level 1-07 won: score ", "Autoplay: bought bomb: credits ",
                                       "Autoplay: level 1-08 won: score ", "Autoplay: page LevelPage", "Autoplay: page WorldPage",
                                       "Autoplay: page MainPage", "Autoplay: page OptionsPage", "Autoplay: option MusicToggle off",
                                       "Autoplay: page MainPage", "Autoplay: done at Menu: 8 won, "};
        const size_t count = sizeof(kStarts) / sizeof(kStarts[0]);
        ASSERT_EQ(lines[i].size(), count) << run.output;
        for (size_t line = 0; line < count; ++line)
            EXPECT_EQ(lines[i][line].rfind(kStarts[line], 0), 0u) << lines[i][line];
        // World 2 unlocks on the result that reaches its eight stars: the stars won before the
        // unlock line reach 8, those before its last result do not.
        int stars = 0, beforeLast = 0;
        for (size_t line = 0; line < count && lines[i][line] != "Autoplay: world 2 unlocked"; ++line)
        {
            const size_t at = lines[i][line].find(", stars ");
            if (at == std::string::npos)
                continue;
            beforeLast = stars;
            stars += std::atoi(lines[i][line].c_str() + at + 8);
        }
        EXPECT_GE(stars, 8);
        EXPECT_LT(beforeLast, 8);
    }
    EXPECT_EQ(lines[0], lines[1]);
    EXPECT_FALSE(preferences[0].empty());
    EXPECT_EQ(preferences[0], preferences[1]);
    // The first run's preferences read through the game's own stores.
    gRunLines = lines[0];
    SetHostFolderRoot(storeFolders[0]);
    UserDefaults::ResetStandard();
    MonoTestHost::RunManagedTests("DemoPreferenceTests");
    // One bit flipped in the middle of the preferences file loses nothing: the same reads hold
    // through the copy kept beside it.
    UserDefaults::ResetStandard();
    const std::string file = UserDefaults::GetStandardPath();
    std::string bytes;
    ASSERT_TRUE(ReadStringFromFile(&bytes, file)) << file;
    bytes[bytes.size() / 2] ^= 0x04;
    ASSERT_TRUE(WriteBytesToFile(bytes.data(), bytes.size(), file));
    UserDefaults::ResetStandard();
    EXPECT_EQ(UserDefaults::Standard().GetOrigin(), kUserDefaultsRecovered);
    MonoTestHost::RunManagedTests("DemoPreferenceTests");
    UserDefaults::ResetStandard();
    for (const std::string& folder : userFolders)
        DeleteFileOrDirectory(folder);
}

// A run killed (SIGKILL) right after it printed the second level won, and one bit of its
// preferences file flipped: the next run over the same user folder starts at the third level.
TEST(DemoGame, ARunKilledAfterAWonLevelIsFollowedByARunPastIt)
{
    const std::string data = ILVAR_BUILD_DIR "/GameData";
    ASSERT_TRUE(IsFileCreated(ILVAR_BUILD_DIR "/GameData.built")) << "the game's Data folder is not built (target ilvar_game_data)";
    const std::string userFolder = endtoend::MakeTemporaryFolder("ilvar_demo_killed_");
    const std::string command = "env XDG_DATA_HOME='" + userFolder + "' XDG_CACHE_HOME='" + userFolder + "' " ILVAR_PLAYER_PATH " --data '" + data +
                                "' --frames 100000 --headless";
    {
        BackgroundRun first(command);
        ASSERT_NE(first.WaitForLine("Autoplay: level 1-02 won", 240), "") << first.Finish(0).output;
        // Leaving the scope kills it at once.
    }
    SetHostFolderRoot(AppendPathName(userFolder, "ilvar"));
    UserDefaults::ResetStandard();
    const std::string file = UserDefaults::GetStandardPath();
    std::string bytes;
    ASSERT_TRUE(ReadStringFromFile(&bytes, file)) << file;
    bytes[bytes.size() / 2] ^= 0x01;
    ASSERT_TRUE(WriteBytesToFile(bytes.data(), bytes.size(), file));
    BackgroundRun second(command);
    const std::string won = second.WaitForLine("Autoplay: level 1-", 240);
    EXPECT_EQ(won.rfind("Autoplay: level 1-03 won: ", 0), 0u) << won << second.Finish(0).output;
    second.Finish(0);
    DeleteFileOrDirectory(userFolder);
}

// A run whose stores hold every level of world 1 unlocked starts at the last level, wins it, comes
// back through the loading scene to the world page and waits there for the next world's selection.
TEST(DemoGame, AWorldWithEveryLevelUnlockedIsPlayedFromItsLastLevelBackToTheWorldPage)
{
    const std::string data = ILVAR_BUILD_DIR "/GameData";
    ASSERT_TRUE(IsFileCreated(ILVAR_BUILD_DIR "/GameData.built")) << "the game's Data folder is not built (target ilvar_game_data)";
    const std::string userFolder = endtoend::MakeTemporaryFolder("ilvar_demo_seeded_");
    SetHostFolderRoot(AppendPathName(userFolder, "ilvar"));
    UserDefaults::ResetStandard();
    MonoTestHost::RunManagedTests("DemoSeed");
    const PlayerRun run = RunPlayer(ILVAR_PLAYER_PATH, userFolder, data, "100000");
    EXPECT_EQ(run.status, 0) << run.output;
    const std::vector<std::string> lines = LinesStartingWith(run.output, "Autoplay: ");
    const char* const kStarts[] = {"Autoplay: page MainPage", "Autoplay: page WorldPage", "Autoplay: page LevelPage",
                                   "Autoplay: level 1-20 won: score ", "Autoplay: page WorldPage", "Autoplay: done at Menu: 1 won, "};
    const size_t count = sizeof(kStarts) / sizeof(kStarts[0]);
    ASSERT_EQ(lines.size(), count) << run.output;
    for (size_t line = 0; line < count; ++line)
        EXPECT_EQ(lines[line].rfind(kStarts[line], 0), 0u) << lines[line];
    UserDefaults::ResetStandard();
    MonoTestHost::RunManagedTests("DemoSeededRunTests");
    DeleteFileOrDirectory(userFolder);
}

// A run whose stores hold world 1 mastered: its card shows the endless button, and the run plays
// world 1's endless round from the world page and ends on its result.
TEST(DemoGame, AMasteredWorldsCardShowsItsEndlessButtonAndTheRunEndsOnTheEndlessResult)
{
    const std::string data = ILVAR_BUILD_DIR "/GameData";
    ASSERT_TRUE(IsFileCreated(ILVAR_BUILD_DIR "/GameData.built")) << "the game's Data folder is not built (target ilvar_game_data)";
    const std::string userFolder = endtoend::MakeTemporaryFolder("ilvar_demo_mastered_");
    SetHostFolderRoot(AppendPathName(userFolder, "ilvar"));
    UserDefaults::ResetStandard();
    MonoTestHost::RunManagedTests("DemoMasteredSeed");
    const PlayerRun run = RunPlayer(ILVAR_PLAYER_PATH, userFolder, data, "100000");
    EXPECT_EQ(run.status, 0) << run.output;
    const std::vector<std::string> lines = LinesStartingWith(run.output, "Autoplay: ");
    const char* const kStarts[] = {"Autoplay: page MainPage", "Autoplay: page WorldPage", "Autoplay: endless over: score "};
    const size_t count = sizeof(kStarts) / sizeof(kStarts[0]);
    ASSERT_EQ(lines.size(), count) << run.output;
    for (size_t line = 0; line < count; ++line)
        EXPECT_EQ(lines[line].rfind(kStarts[line], 0), 0u) << lines[line];
    DeleteFileOrDirectory(userFolder);
}
