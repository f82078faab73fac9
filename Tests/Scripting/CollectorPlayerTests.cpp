// The player executable over a scene whose script makes managed strings, arrays and objects through
// engine calls in a tight loop for 10,000 frames, with a full collection forced every few frames:
// the collector then starts inside engine calls again and again, and the player must go on to the
// script's own quit.
#include "Runtime/Utilities/File.h"
#include "Runtime/Utilities/PathNameUtility.h"
#include "Tests/Common/PlayerProcess.h"
#include "Tools/databuilder/DataBuilder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#if !defined(ILVAR_PLAYER_PATH) || !defined(ILVAR_MANAGED_DIR)
#error "ILVAR_PLAYER_PATH and ILVAR_MANAGED_DIR must name the player and the Managed folder"
#endif

namespace
{
const char kScene[] = R"({"files": [
  {"path": "mainData", "objects": [
    {"class": "PlayerSettings", "local": 1},
    {"class": "InputManager", "local": 2},
    {"class": "MonoManager", "local": 6, "fields": {"m_AssemblyNames": ["IlvarEngine.dll", "IlvarReserved.dll", "IlvarScriptingPlayerTests.dll"]}},
    {"class": "RenderManager", "local": 7},
    {"class": "PhysicsManager", "local": 11},
    {"class": "BuildSettings", "local": 12},
    {"class": "QualitySettings", "local": 13},
    {"class": "GameObject", "local": 100, "fields": {"m_Name": "Script", "m_Component": [101, 102], "m_IsActive": true}},
    {"class": "Transform", "local": 101, "fields": {"m_GameObject": 100}},
    {"class": "MonoBehaviour", "local": 102, "fields": {"m_GameObject": 100, "m_Enabled": 1,
      "m_Script": {"file": "sharedassets0.assets", "local": 1}}}]},
  {"path": "sharedassets0.assets", "objects": [
    {"class": "MonoScript", "local": 1, "fields": {"m_Name": "EngineCallGarbage", "m_ClassName": "EngineCallGarbage",
      "m_Namespace": "ScriptingPlayerTests", "m_AssemblyName": "IlvarScriptingPlayerTests.dll"}}]}]})";

std::string MakeFolder()
{
    char folder[] = "/tmp/ilvar_collector_XXXXXX";
    return mkdtemp(folder) != nullptr ? std::string(folder) : std::string();
}

size_t CountOf(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}
} // namespace

TEST(CollectorInEngineCalls, TenThousandFramesOfGarbageFromEngineCallsEndWithTheScriptsQuit)
{
    databuilder::StartObjectModel(nullptr);
    const std::string folder = MakeFolder();
    const std::string userFolder = MakeFolder();
    ASSERT_FALSE(folder.empty());
    ASSERT_FALSE(userFolder.empty());
    std::vector<databuilder::BuiltFile> files;
    std::string error;
    ASSERT_TRUE(databuilder::BuildFiles(kScene, folder, files, error)) << error;
    ASSERT_TRUE(databuilder::WriteFiles(files, folder, error)) << error;
    const std::string managed = AppendPathName(folder, "Managed");
    ASSERT_TRUE(CreateDirectoryRecursive(managed));
    for (const char* name : {"IlvarEngine.dll", "IlvarScriptingPlayerTests.dll"})
    {
        std::string bytes;
        ASSERT_TRUE(ReadStringFromFile(&bytes, AppendPathName(ILVAR_MANAGED_DIR, name))) << name;
        ASSERT_TRUE(WriteBytesToFile(bytes.data(), bytes.size(), AppendPathName(managed, name))) << name;
    }

    std::string player = ILVAR_PLAYER_PATH;
#if defined(ILVAR_SANITIZER_BUILD)
    // What the scripting runtime still holds at exit is not a leak of ours.
    const std::string suppressions = AppendPathName(userFolder, "lsan.supp");
    const std::string rule = "leak:libmonoboehm-2.0\n";
    ASSERT_TRUE(WriteBytesToFile(rule.data(), rule.size(), suppressions));
    player = "LSAN_OPTIONS=suppressions=" + suppressions + " " + player;
#endif
    // More frames than the script plays: the script's quit ends the run.
    const PlayerRun run = RunPlayer(player.c_str(), userFolder, folder, "10100");
    DeleteFileOrDirectory(folder);
    DeleteFileOrDirectory(userFolder);

    EXPECT_EQ(run.status, 0) << run.output.substr(run.output.size() > 20000 ? run.output.size() - 20000 : 0);
    for (const char* report : {"Cannot transition thread", "Native Crash Reporting", "Got a SIG", "ERROR: AddressSanitizer", "ERROR: LeakSanitizer"})
        EXPECT_EQ(CountOf(run.output, report), 0u) << report;
    EXPECT_EQ(CountOf(run.output, "Garbage frame "), 10u);
    // 10,000 frames of 25 raising calls each.
    EXPECT_EQ(CountOf(run.output, "Garbage done after 10000 frames ("), 1u);
    EXPECT_EQ(CountOf(run.output, ", 250000 raised)"), 1u);
}
