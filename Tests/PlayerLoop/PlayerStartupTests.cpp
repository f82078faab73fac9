// The player executable over Data folders written by the test: what it prints and its exit status
// when start-up fails, and a clean run of a bounded number of frames with its scripting runtime.
#include "Tests/PlayerLoop/PlayerTestSupport.h"

#include <gtest/gtest.h>

#include <string>

using namespace playertest;

namespace
{
class PlayerStartupTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { StartPlayerObjectModel(); }
    void SetUp() override
    {
        m_Folder = MakeTemporaryFolder();
        m_UserFolder = MakeTemporaryFolder();
    }
    void TearDown() override
    {
        DeleteFileOrDirectory(m_Folder);
        DeleteFileOrDirectory(m_UserFolder);
    }
    PlayerRun Run(const char* frames) const { return RunPlayer(ILVAR_PLAYER_PATH, m_UserFolder, m_Folder, frames); }

    std::string m_Folder;
    std::string m_UserFolder;
};
} // namespace

TEST_F(PlayerStartupTest, WithoutMainDataThePlayerQuitsWithStatusOne)
{
    const PlayerRun run = Run("1");
    EXPECT_EQ(run.status, 1);
    // The shell's own start-up lines and the scripting runtime's come first; the engine makes
    // nothing after the check.
    EXPECT_NE(run.output.find("No mainData file was found, quitting player!\n   engine intialization failed\n"), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("Creating OpenGLES2.0 graphics device"), std::string::npos) << run.output;
    EXPECT_EQ(CountOf(run.output, "Mono path["), 3u) << run.output;
}

// A start that stops after the engine began leaves nothing behind: what it made (its classes and
// their physics world) is cleaned up as at a quit. Sanitizer builds report anything left.
namespace
{
void ExpectNothingLeftBehind(const PlayerRun& run)
{
    EXPECT_EQ(run.output.find("ERROR: LeakSanitizer"), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("ERROR: AddressSanitizer"), std::string::npos) << run.output;
}
} // namespace

TEST_F(PlayerStartupTest, AMainDataCutShortIsReportedAndStopsTheStart)
{
    FixtureFile mainData;
    AddPreloadedManagers(mainData, {});
    const std::string path = AppendPathName(m_Folder, "mainData");
    mainData.Write(path);
    std::string bytes;
    ASSERT_TRUE(ReadStringFromFile(&bytes, path));
    // Cut inside its metadata: the header no longer fits the file.
    bytes.resize(bytes.size() / 2);
    ASSERT_TRUE(WriteBytesToFile(bytes.data(), bytes.size(), path));
    const PlayerRun run = Run("1");
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.output.find("Failed to read file '" + path + "' because it is corrupted.\n"), std::string::npos) << run.output;
    EXPECT_EQ(CountOf(run.output, "because it is corrupted."), 1u) << run.output;
    EXPECT_NE(run.output.find("   engine intialization failed\n"), std::string::npos) << run.output;
    ExpectNothingLeftBehind(run);
}

TEST_F(PlayerStartupTest, AWrongObjectAtLocalIDOneStopsThePreload)
{
    // Local ID 1 belongs to the player settings.
    FixtureFile wrong;
    wrong.Add<TimeManager>(1);
    wrong.Add<InputManager>(2);
    wrong.Write(AppendPathName(m_Folder, "mainData"));
    const PlayerRun run = Run("1");
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.output.find("PlayerInitEngineNoGraphics settings: Could not preload global game manager #0\n"
                              "   engine intialization failed\n"),
              std::string::npos)
        << run.output;
    ExpectNothingLeftBehind(run);
}

TEST_F(PlayerStartupTest, AGlobalManagerThatDoesNotLoadStopsTheGraphicsStartup)
{
    FixtureFile mainData;
    AddPreloadedManagers(mainData, {});
    // Slot 7 holds a global manager of another class.
    mainData.Add<DelayedCallManager>(ManagerContext::kTimeManager + 1);
    mainData.Write(AppendPathName(m_Folder, "mainData"));
    const PlayerRun run = Run("1");
    EXPECT_EQ(run.status, 1);
    EXPECT_NE(run.output.find("PlayerInitEngineGraphics: Could not load global game manager #7\n\n   gfx intialization failed\n"),
              std::string::npos)
        << run.output;
    ExpectNothingLeftBehind(run);
}

TEST_F(PlayerStartupTest, AMinimalDataFolderRunsItsFramesAndQuitsCleanly)
{
    FixtureFile mainData;
    AddPreloadedManagers(mainData, {});
    AddScriptingManager(mainData);
    mainData.AddGameObject(20, "Root", false);
    mainData.Write(AppendPathName(m_Folder, "mainData"));
    CopyPlayerAssemblies(ILVAR_MANAGED_DIR, m_Folder);
    const PlayerRun run = Run("3");
    // The scripting runtime ran the whole way, and its shut-down ended the run with status 0.
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(CountOf(run.output, "Initialize engine version: " + GetEngineVersionString() + "\n"), 1u) << run.output;
    const std::string managed = AppendPathName(m_Folder, "Managed");
    EXPECT_EQ(CountOf(run.output, "Mono path[2] = '" + managed + "'\n"), 1u) << run.output;
    EXPECT_EQ(CountOf(run.output, "Loading " + managed + "/IlvarEngine.dll into Ilvar Child Domain\n"), 1u) << run.output;
    EXPECT_EQ(CountOf(run.output, "Loading " + managed + "/IlvarPlayerTests.dll into Ilvar Child Domain\n"), 1u) << run.output;
}

// A main scene with no scripting manager of its own and no Managed folder: the frames run (the GUI
// pass among them) calling nothing managed and logging nothing about it.
TEST_F(PlayerStartupTest, FramesWithoutAScriptingManagerCallAndLogNothingManaged)
{
    FixtureFile mainData;
    AddPreloadedManagers(mainData, {});
    mainData.AddGameObject(20, "Root", true);
    mainData.Write(AppendPathName(m_Folder, "mainData"));
    const PlayerRun run = Run("120");
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(CountOf(run.output, "Failed to call function"), 0u) << run.output;
    EXPECT_EQ(CountOf(run.output, "ScriptingInvocation.cpp"), 0u) << run.output;
}
