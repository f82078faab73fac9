// The plugin bindings' screenshot routine in the player: it waits for the capture the player writes
// and ends once the file is complete.

#include "Tests/EndToEnd/EndToEndSupport.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

namespace
{
std::string SceneDescription()
{
    return R"({"files": [{"path": "mainData", "objects": [
        {"class": "PlayerSettings", "local": 1},
        {"class": "InputManager", "local": 2},
        {"class": "MonoManager", "local": 6, "fields": {"m_AssemblyNames": ["IlvarEngine.dll", "IlvarReserved.dll", "IlvarEndToEndTests.dll"]}},
        {"class": "RenderManager", "local": 7},
        {"class": "BuildSettings", "local": 12},
        {"class": "QualitySettings", "local": 13},
        {"class": "GameObject", "local": 20, "fields": {"m_Name": "Camera", "m_Component": [21, 22], "m_IsActive": true}},
        {"class": "Transform", "local": 21, "fields": {"m_GameObject": 20}},
        {"class": "Camera", "local": 22, "fields": {"m_GameObject": 20, "m_Enabled": 1, "m_ClearFlags": 2, "m_BackGroundColor": [0.2, 0.4, 0.8, 1],
          "field of view": 60, "near clip plane": 0.3, "far clip plane": 100}},
        {"class": "GameObject", "local": 100, "fields": {"m_Name": "Script", "m_Component": [101, 102], "m_IsActive": true}},
        {"class": "Transform", "local": 101, "fields": {"m_GameObject": 100}},
        {"class": "MonoBehaviour", "local": 102, "fields": {"m_GameObject": 100, "m_Enabled": 1,
          "m_Script": {"file": "sharedassets0.assets", "local": 1}}}]},
      {"path": "sharedassets0.assets", "objects": [
        {"class": "MonoScript", "local": 1, "fields": {"m_Name": "PluginScreenshot", "m_ClassName": "PluginScreenshot",
          "m_Namespace": "EndToEndTests", "m_AssemblyName": "IlvarEndToEndTests.dll"}}]}]})";
}
} // namespace

TEST(PluginScreenshot, TheRoutineEndsOnceThePlayersCaptureIsComplete)
{
    databuilder::StartObjectModel(nullptr);
    const std::string folder = endtoend::MakeTemporaryFolder("ilvar-shot-data-");
    const std::string userFolder = endtoend::MakeTemporaryFolder("ilvar-shot-user-");
    ASSERT_NO_FATAL_FAILURE(endtoend::BuildDataFolder(SceneDescription(), folder, ILVAR_MANAGED_DIR));
    for (const char* name : {"PluginBindings.dll", "QN4RestKit.dll"})
    {
        std::string bytes;
        ASSERT_TRUE(ReadStringFromFile(&bytes, AppendPathName(ILVAR_MANAGED_DIR, name))) << name;
        ASSERT_TRUE(WriteBytesToFile(bytes.data(), bytes.size(), AppendPathName(AppendPathName(folder, "Managed"), name))) << name;
    }

    const PlayerRun run = RunPlayer(ILVAR_PLAYER_PATH, userFolder, folder, "600");
    EXPECT_EQ(run.status, 0) << run.output;
    const size_t line = run.output.find("Routine ended: captured True, ");
    ASSERT_NE(line, std::string::npos) << run.output;
    const size_t at = run.output.find(", at ", line);
    const size_t end = run.output.find('\n', at);
    const std::string path = run.output.substr(at + 5, end - at - 5);
    EXPECT_EQ(path.rfind(userFolder, 0), 0u) << "below the user folder: " << path;
    std::string png;
    ASSERT_TRUE(ReadStringFromFile(&png, path)) << path;
    EXPECT_EQ(png.substr(1, 3), "PNG");
    EXPECT_NE(run.output.find(", " + std::to_string(png.size()) + " bytes, "), std::string::npos) << "the whole file: " << run.output.substr(line, end - line);

    DeleteFileOrDirectory(folder);
    DeleteFileOrDirectory(userFolder);
}
