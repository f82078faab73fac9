// The social facade in the player: a script signs the local player in through Game Center, reads a
// board and reports a score; a second run over the same user folder finds the score.

#include "Tests/EndToEnd/EndToEndSupport.h"

#include <gtest/gtest.h>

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
        {"class": "Camera", "local": 22, "fields": {"m_GameObject": 20, "m_Enabled": 1, "m_ClearFlags": 2, "m_BackGroundColor": [0, 0, 0, 1],
          "field of view": 60, "near clip plane": 0.3, "far clip plane": 100}},
        {"class": "GameObject", "local": 100, "fields": {"m_Name": "Script", "m_Component": [101, 102], "m_IsActive": true}},
        {"class": "Transform", "local": 101, "fields": {"m_GameObject": 100}},
        {"class": "MonoBehaviour", "local": 102, "fields": {"m_GameObject": 100, "m_Enabled": 1,
          "m_Script": {"file": "sharedassets0.assets", "local": 1}}}]},
      {"path": "sharedassets0.assets", "objects": [
        {"class": "MonoScript", "local": 1, "fields": {"m_Name": "SocialScore", "m_ClassName": "SocialScore",
          "m_Namespace": "EndToEndTests", "m_AssemblyName": "IlvarEndToEndTests.dll"}}]}]})";
}
} // namespace

TEST(SocialScores, AReportedScoreIsThereInTheNextRun)
{
    databuilder::StartObjectModel(nullptr);
    const std::string folder = endtoend::MakeTemporaryFolder("ilvar-social-data-");
    const std::string userFolder = endtoend::MakeTemporaryFolder("ilvar-social-user-");
    ASSERT_NO_FATAL_FAILURE(endtoend::BuildDataFolder(SceneDescription(), folder, ILVAR_MANAGED_DIR));

    const PlayerRun first = RunPlayer(ILVAR_PLAYER_PATH, userFolder, folder, "600");
    EXPECT_EQ(first.status, 0) << first.output;
    EXPECT_NE(first.output.find("Signed in True as G:0"), std::string::npos) << first.output;
    EXPECT_NE(first.output.find("Scores:\n"), std::string::npos) << "an empty board at first: " << first.output;
    EXPECT_NE(first.output.find("Reported True"), std::string::npos) << first.output;

    const PlayerRun second = RunPlayer(ILVAR_PLAYER_PATH, userFolder, folder, "600");
    EXPECT_EQ(second.status, 0) << second.output;
    EXPECT_NE(second.output.find("Scores: G:0=1234"), std::string::npos) << "the first run's score: " << second.output;

    if (!getenv("ILVAR_KEEP_SOCIAL"))
    {
        DeleteFileOrDirectory(folder);
        DeleteFileOrDirectory(userFolder);
    }
}
