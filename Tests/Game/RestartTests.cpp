// The player started twice over one user folder on a scene that the data builder lays out with the
// game's settings and a probe script: what the first run saves, the second loads. And the loading
// scene's banner, which goes once the menu scene it loaded is in, however many times it loads it.

#include "Runtime/Utilities/File.h"
#include "Runtime/Utilities/PathNameUtility.h"
#include "Tests/Common/PlayerProcess.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#if !defined(ILVAR_MANAGED_DIR) || !defined(ILVAR_PLAYER_PATH) || !defined(ILVAR_DATABUILDER_PATH)
#error "ILVAR_MANAGED_DIR must name the build's Data/Managed folder, ILVAR_PLAYER_PATH the player, ILVAR_DATABUILDER_PATH the data builder"
#endif

namespace
{
// The assemblies copied into a test's Data/Managed folder. The scene descriptions' m_AssemblyNames
// also list IlvarReserved.dll, which is not among the copies.
const char* const kAssemblies[] = {"IlvarEngine.dll", "PluginBindings.dll", "QN4RestKit.dll", "IlvarGame.dll", "IlvarGameRestartTests.dll"};

// The "local" numbers identify objects within one file: m_Component and m_GameObject refer to them
// directly, while m_Script also names the file that holds the script. The probe's Score and Stars
// reappear in the lines the test looks for in the players' output, so they must be changed
// together.
const char* const kDescription = R"({"files": [
  {"path": "mainData", "objects": [
    {"class": "PlayerSettings", "local": 1},
    {"class": "InputManager", "local": 2},
    {"class": "MonoManager", "local": 6, "fields": {"m_AssemblyNames": ["IlvarEngine.dll", "IlvarReserved.dll",
      "PluginBindings.dll", "QN4RestKit.dll", "IlvarGame.dll", "IlvarGameRestartTests.dll"]}},
    {"class": "RenderManager", "local": 7},
    {"class": "TimeManager", "local": 8},
    {"class": "DelayedCallManager", "local": 10},
    {"class": "BuildSettings", "local": 12},
    {"class": "QualitySettings", "local": 13},
    {"class": "GameObject", "local": 20, "fields": {"m_Name": "Settings", "m_Component": [21, 22], "m_IsActive": true}},
    {"class": "Transform", "local": 21, "fields": {"m_GameObject": 20}},
    {"class": "MonoBehaviour", "local": 22, "fields": {"m_GameObject": 20, "m_Enabled": 1,
      "m_Script": {"file": "sharedassets0.assets", "local": 1},
      "Worlds": [{"SceneName": "World1", "NameKey": "", "StarsToUnlock": 0, "TimeBudget": 300, "Available": true}]}},
    {"class": "GameObject", "local": 30, "fields": {"m_Name": "Probe", "m_Component": [31, 32], "m_IsActive": true}},
    {"class": "Transform", "local": 31, "fields": {"m_GameObject": 30}},
    {"class": "MonoBehaviour", "local": 32, "fields": {"m_GameObject": 30, "m_Enabled": 1,
      "m_Script": {"file": "sharedassets0.assets", "local": 2}, "Score": 1450, "Stars": 2}}]},
  {"path": "sharedassets0.assets", "objects": [
    {"class": "MonoScript", "local": 1, "fields": {"m_Name": "GameSettings", "m_ClassName": "GameSettings",
      "m_Namespace": "IlvarGame", "m_AssemblyName": "IlvarGame.dll"}},
    {"class": "MonoScript", "local": 2, "fields": {"m_Name": "RestartProbe", "m_ClassName": "RestartProbe",
      "m_Namespace": "IlvarGameRestart", "m_AssemblyName": "IlvarGameRestartTests.dll"}}]},
  {"path": "Library/ilvar default resources", "builtinResources": true}]})";

// The loading scene (the banner and a probe that keeps itself) and an empty menu scene.
const char* const kBannerDescription = R"({"files": [
  {"path": "mainData", "objects": [
    {"class": "PlayerSettings", "local": 1},
    {"class": "InputManager", "local": 2},
    {"class": "MonoManager", "local": 6, "fields": {"m_AssemblyNames": ["IlvarEngine.dll", "IlvarReserved.dll",
      "PluginBindings.dll", "QN4RestKit.dll", "IlvarGame.dll", "IlvarGameRestartTests.dll"]}},
    {"class": "RenderManager", "local": 7},
    {"class": "TimeManager", "local": 8},
    {"class": "DelayedCallManager", "local": 10},
    {"class": "BuildSettings", "local": 12, "fields": {"levels": ["Assets/Loading.scene", "Assets/Menu.scene"]}},
    {"class": "QualitySettings", "local": 13},
    {"class": "GameObject", "local": 20, "fields": {"m_Name": "LoadingBanner", "m_Component": [21, 22], "m_IsActive": true}},
    {"class": "Transform", "local": 21, "fields": {"m_GameObject": 20}},
    {"class": "MonoBehaviour", "local": 22, "fields": {"m_GameObject": 20, "m_Enabled": 1,
      "m_Script": {"file": "sharedassets0.assets", "local": 1}, "titleKey": ""}},
    {"class": "GameObject", "local": 30, "fields": {"m_Name": "Probe", "m_Component": [31, 32], "m_IsActive": true}},
    {"class": "Transform", "local": 31, "fields": {"m_GameObject": 30}},
    {"class": "MonoBehaviour", "local": 32, "fields": {"m_GameObject": 30, "m_Enabled": 1,
      "m_Script": {"file": "sharedassets0.assets", "local": 2}}}]},
  {"path": "sharedassets0.assets", "objects": [
    {"class": "MonoScript", "local": 1, "fields": {"m_Name": "LoadingBanner", "m_ClassName": "LoadingBanner",
      "m_Namespace": "IlvarGame", "m_AssemblyName": "IlvarGame.dll"}},
    {"class": "MonoScript", "local": 2, "fields": {"m_Name": "BannerProbe", "m_ClassName": "BannerProbe",
      "m_Namespace": "IlvarGameRestart", "m_AssemblyName": "IlvarGameRestartTests.dll"}}]},
  {"path": "level0", "objects": [
    {"class": "GameObject", "local": 1, "fields": {"m_Name": "MenuFloor", "m_Component": [2], "m_IsActive": true}},
    {"class": "Transform", "local": 2, "fields": {"m_GameObject": 1}}]},
  {"path": "Library/ilvar default resources", "builtinResources": true}]})";

// mkdtemp writes the final name over the X's, so the template has to be a writable array and not a
// literal. The result is copied into the string before the array goes away. An empty string means
// that no folder could be made.
std::string TemporaryFolder()
{
    char folder[] = "/tmp/ilvar-game-restart-XXXXXX";
    return mkdtemp(folder) != nullptr ? folder : "";
}

// Creating the Managed folder also creates the Data folder above it. Stops with false at the first
// assembly that cannot be read or written, leaving the earlier copies in place.
bool CopyAssemblies(const std::string& dataFolder)
{
    const std::string managed = AppendPathName(dataFolder, "Managed");
    if (!CreateDirectoryRecursive(managed))
        return false;
    for (const char* name : kAssemblies)
    {
        std::string bytes;
        if (!ReadStringFromFile(&bytes, AppendPathName(ILVAR_MANAGED_DIR, name)) ||
            !WriteBytesToFile(bytes.data(), bytes.size(), AppendPathName(managed, name)))
            return false;
    }
    return true;
}

// Runs the data builder on a description file and returns its status and output. With managed set,
// the builder is pointed at the data folder's Managed folder, so the assemblies must have been
// copied there before.
PlayerRun Build(const std::string& description, const std::string& dataFolder, bool managed)
{
    std::string command = std::string(ILVAR_DATABUILDER_PATH) + " ";
    if (managed)
        command += "--managed " + AppendPathName(dataFolder, "Managed") + " ";
    return RunCommand(command + description + " " + dataFolder);
}

// A test's folder: the scene description written into it, a Data folder with the game's
// assemblies, a user folder.
struct Work
{
    // Full paths; the other three lie inside folder, so deleting that one removes everything a
    // test made.
    std::string folder, description, data, user;
};

// Returns nothing because googletest's ASSERT macros can only be used in a void function, hence
// the output parameter. A failed ASSERT leaves just this function, so callers wrap the call in
// ASSERT_NO_FATAL_FAILURE to stop as well.
void PrepareWork(const char* descriptionText, const char* fileName, Work& work)
{
    work.folder = TemporaryFolder();
    // Checked before any path is built, since the others would otherwise not lie under a temporary
    // folder.
    ASSERT_FALSE(work.folder.empty());
    work.description = AppendPathName(work.folder, fileName);
    ASSERT_TRUE(WriteBytesToFile(descriptionText, strlen(descriptionText), work.description));
    work.data = AppendPathName(work.folder, "Data");
    work.user = AppendPathName(work.folder, "user");
    ASSERT_TRUE(CreateDirectoryRecursive(work.user));
    // This is also what creates the Data folder, which until here is only a name.
    ASSERT_TRUE(CopyAssemblies(work.data));
}

TEST(GameRestart, WhatTheFirstRunSavesTheSecondLoads)
{
    Work prepared;
    ASSERT_NO_FATAL_FAILURE(PrepareWork(kDescription, "restart.json", prepared));
    // References into prepared, which lives until the end of the test.
    const std::string& work = prepared.folder;
    const std::string& description = prepared.description;
    const std::string& data = prepared.data;
    const std::string& user = prepared.user;

    // Without the assemblies the builder cannot know script fields such as Worlds or Score, and it
    // must refuse them by name instead of dropping them. The attempt gets its own output folder,
    // so nothing it writes can mix with the data the players run on.
    const PlayerRun plain = Build(description, AppendPathName(work, "Plain"), false);
    EXPECT_NE(plain.status, 0) << "a script field needs the scripting runtime: " << plain.output;
    EXPECT_NE(plain.output.find("unknown field"), std::string::npos) << plain.output;

    const PlayerRun built = Build(description, data, true);
    // Fatal, unlike the checks above: without built data neither player run would tell anything.
    ASSERT_EQ(built.status, 0) << built.output;
    std::string resources;
    // The file is binary, but std::string keeps zero bytes and find searches past them, so script
    // names can be looked up in it directly.
    ASSERT_TRUE(ReadStringFromFile(&resources, AppendPathName(data, "Library/ilvar default resources")));
    // The GUI skin's and the authorization dialog's scripts are written only with the runtime.
    EXPECT_NE(resources.find("GUISkin"), std::string::npos) << "the GUI skin is written";
    EXPECT_NE(resources.find("UserAuthorizationDialog"), std::string::npos) << "the authorization dialog's script is written";

    // Both runs get the same user folder and the same data. The second must start only after the
    // first has ended, as it looks for what that one saved.
    const PlayerRun first = RunPlayer(ILVAR_PLAYER_PATH, user, data, "600");
    EXPECT_EQ(first.status, 0) << first.output;
    // 1450 and 2 are the probe's Score and Stars from the description.
    EXPECT_NE(first.output.find("Restart: submitted 1450, 2 stars"), std::string::npos) << first.output;
    const PlayerRun second = RunPlayer(ILVAR_PLAYER_PATH, user, data, "600");
    EXPECT_EQ(second.status, 0) << second.output;
    // Loading has to bring back the same score and stars, and the world's star count with them. An
    // exit status of 0 alone would not show that anything was loaded.
    EXPECT_NE(second.output.find("Restart: loaded 1450, 2 stars, world stars 2"), std::string::npos) << second.output;

    // After a failure the folder stays on disk with the description, data and user files. A failed
    // ASSERT returns before this point and so keeps it too.
    if (!::testing::Test::HasFailure())
        DeleteFileOrDirectory(work);
}
// Each return to the menu goes through the loading scene: a banner kept past its menu load would
// stay for the rest of the run, one more every time.
TEST(GameRestart, TheLoadingBannerGoesAfterEachMenuLoad)
{
    Work prepared;
    ASSERT_NO_FATAL_FAILURE(PrepareWork(kBannerDescription, "banner.json", prepared));
    const std::string& work = prepared.folder;
    const std::string& description = prepared.description;
    const std::string& data = prepared.data;
    const std::string& user = prepared.user;
    // Only the build with the assemblies is needed here; the refusal without them is covered by
    // the restart test.
    const PlayerRun built = Build(description, data, true);
    ASSERT_EQ(built.status, 0) << built.output;

    // A single run is enough, because all three menu loads happen within it. In the description
    // mainData is the loading scene and level0 the menu.
    const PlayerRun run = RunPlayer(ILVAR_PLAYER_PATH, user, data, "900");
    EXPECT_EQ(run.status, 0) << run.output;
    // The text holds both numbers, so the check fails if a banner is left over and also if the
    // probe never reaches its third menu load and prints nothing.
    EXPECT_NE(run.output.find("Banner: 0 kept after 3 menu loads"), std::string::npos) << run.output;

    if (!::testing::Test::HasFailure())
        DeleteFileOrDirectory(work);
}
} // namespace
