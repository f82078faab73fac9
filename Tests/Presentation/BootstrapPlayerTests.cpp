// The player on a first scene the data builder lays out with the application bootstrap, a service
// prefab and a probe that loads the scene again: the first bootstrap and its one copy survive.

#include "Runtime/Utilities/File.h"
#include "Runtime/Utilities/PathNameUtility.h"
#include "Tests/Common/PlayerProcess.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#if !defined(ILVAR_MANAGED_DIR) || !defined(ILVAR_PLAYER_PATH) || !defined(ILVAR_DATABUILDER_PATH)
#error "ILVAR_MANAGED_DIR must name the build's Data/Managed folder, ILVAR_PLAYER_PATH the player, ILVAR_DATABUILDER_PATH the data builder"
#endif

namespace
{
// Runs the real player as a separate process on a Data folder built for the case, and judges it by
// exit status and printed output. Everything lives under one temporary folder: the scene
// description, the copied assemblies, the built data and the user folder. The order matters, since
// the data builder is given the copied assemblies and the description, and the player then runs on
// what the builder wrote.
const char* const kAssemblies[] = {"IlvarEngine.dll", "PluginBindings.dll", "QN4RestKit.dll", "IlvarGame.dll",
                                   "IlvarPresentationPlayerTests.dll"};

// The "local" numbers tie the objects together: GameObject 20 lists components 21 and 22, and each
// of those points back through m_GameObject. A reference into another file names that file as
// well, so behaviour 22 takes its script from local 1 of sharedassets0.assets, AppBootstrap. In
// servicePrefabs, 40 is the ServicePrefab object of this same file, while no object here has the
// number 0.
const char* const kDescription = R"({"files": [
  {"path": "mainData", "objects": [
    {"class": "PlayerSettings", "local": 1},
    {"class": "InputManager", "local": 2},
    {"class": "MonoManager", "local": 6, "fields": {"m_AssemblyNames": ["IlvarEngine.dll", "IlvarReserved.dll",
      "PluginBindings.dll", "QN4RestKit.dll", "IlvarGame.dll", "IlvarPresentationPlayerTests.dll"]}},
    {"class": "RenderManager", "local": 7},
    {"class": "TimeManager", "local": 8},
    {"class": "DelayedCallManager", "local": 10},
    {"class": "BuildSettings", "local": 12, "fields": {"levels": ["Assets/First.scene"], "isDebugBuild": false}},
    {"class": "QualitySettings", "local": 13},
    {"class": "GameObject", "local": 20, "fields": {"m_Name": "Bootstrap", "m_Component": [21, 22], "m_IsActive": true}},
    {"class": "Transform", "local": 21, "fields": {"m_GameObject": 20}},
    {"class": "MonoBehaviour", "local": 22, "fields": {"m_GameObject": 20, "m_Enabled": 1,
      "m_Script": {"file": "sharedassets0.assets", "local": 1},
      "servicePrefabs": [40, 0], "prefabParent": 20, "pluginFlagA": false, "pluginFlagB": false}},
    {"class": "GameObject", "local": 30, "fields": {"m_Name": "Probe", "m_Component": [31, 32], "m_IsActive": true}},
    {"class": "Transform", "local": 31, "fields": {"m_GameObject": 30}},
    {"class": "MonoBehaviour", "local": 32, "fields": {"m_GameObject": 30, "m_Enabled": 1,
      "m_Script": {"file": "sharedassets0.assets", "local": 2}}},
    {"class": "GameObject", "local": 40, "fields": {"m_Name": "ServicePrefab", "m_Component": [41], "m_IsActive": true}},
    {"class": "Transform", "local": 41, "fields": {"m_GameObject": 40}}]},
  {"path": "sharedassets0.assets", "objects": [
    {"class": "MonoScript", "local": 1, "fields": {"m_Name": "AppBootstrap", "m_ClassName": "AppBootstrap",
      "m_Namespace": "IlvarGame.Presentation", "m_AssemblyName": "IlvarGame.dll"}},
    {"class": "MonoScript", "local": 2, "fields": {"m_Name": "BootstrapProbe", "m_ClassName": "BootstrapProbe",
      "m_Namespace": "IlvarPresentationPlayer", "m_AssemblyName": "IlvarPresentationPlayerTests.dll"}}]},
  {"path": "Library/ilvar default resources", "builtinResources": true}]})";

// Returns an empty string when the folder cannot be made, which the test checks before it builds
// any path from it.
std::string TemporaryFolder()
{
    // A writable array, not a pointer to a literal, because mkdtemp replaces the six X characters
    // in place.
    char folder[] = "/tmp/ilvar-presentation-player-XXXXXX";
    return mkdtemp(folder) != nullptr ? folder : "";
}

// Stops at the first file that cannot be read or written and leaves the earlier copies in place.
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

TEST(PresentationPlayer, TheFirstSceneLoadedAgainKeepsTheFirstBootstrapAndItsOneCopy)
{
    const std::string work = TemporaryFolder();
    ASSERT_FALSE(work.empty());
    const std::string description = AppendPathName(work, "bootstrap.json");
    // strlen leaves the terminating zero out of the file.
    ASSERT_TRUE(WriteBytesToFile(kDescription, strlen(kDescription), description));
    const std::string data = AppendPathName(work, "Data");
    const std::string user = AppendPathName(work, "user");
    ASSERT_TRUE(CreateDirectoryRecursive(user));
    ASSERT_TRUE(CopyAssemblies(data));
    const PlayerRun built = RunCommand(std::string(ILVAR_DATABUILDER_PATH) + " --managed " + AppendPathName(data, "Managed") + " " +
                                       description + " " + data);
    // Fatal, because without built data the player run below would say nothing about the
    // bootstrap.
    ASSERT_EQ(built.status, 0) << built.output;

    const PlayerRun run = RunPlayer(ILVAR_PLAYER_PATH, user, data, "600");
    EXPECT_EQ(run.status, 0) << run.output;
    // The match is exact, down to the capital T with which .NET prints a true Boolean.
    EXPECT_NE(run.output.find("Bootstrap: starts 2, bootstraps 1, copies 1, first kept True"), std::string::npos) << run.output;

    // A failed run keeps its folder for inspection; a failed ASSERT above returns before this
    // point and keeps it too.
    if (!::testing::Test::HasFailure())
        DeleteFileOrDirectory(work);
}
} // namespace
