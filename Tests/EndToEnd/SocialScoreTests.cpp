// The social facade in the player: a script signs the local player in through Game Center, reads a
// board and reports a score; a second run over the same user folder finds the score. A notification
// that came due while the player was not running is received before the first scene starts.

#include "Tests/EndToEnd/EndToEndSupport.h"

#include <gtest/gtest.h>

#include <ctime>
#include <fstream>
#include <string>

TEST(SocialScores, AReportedScoreIsThereInTheNextRun)
{
    databuilder::StartObjectModel(nullptr);
    const std::string folder = endtoend::MakeTemporaryFolder("ilvar-social-data-");
    const std::string userFolder = endtoend::MakeTemporaryFolder("ilvar-social-user-");
    ASSERT_NO_FATAL_FAILURE(endtoend::BuildDataFolder(endtoend::OneScriptScene("SocialScore", "0, 0, 0, 1"), folder, ILVAR_MANAGED_DIR));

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

TEST(SocialScores, ANotificationDueWhileThePlayerWasNotRunningIsReceivedBeforeTheFirstStart)
{
    databuilder::StartObjectModel(nullptr);
    const std::string folder = endtoend::MakeTemporaryFolder("ilvar-notified-data-");
    const std::string userFolder = endtoend::MakeTemporaryFolder("ilvar-notified-user-");
    ASSERT_NO_FATAL_FAILURE(endtoend::BuildDataFolder(endtoend::OneScriptScene("NotificationsAtStart", "0, 0, 0, 1"), folder, ILVAR_MANAGED_DIR));
    ASSERT_EQ(std::system(("mkdir -p " + userFolder + "/ilvar/Library").c_str()), 0);
    // Fire dates count from 2001-01-01: one an hour ago, one tomorrow.
    const double now = double(std::time(nullptr)) - 978307200.0;
    std::ofstream(userFolder + "/ilvar/Library/Notifications.json")
        << R"({"scheduled": [{"alertBody": "Due", "fireDate": )" << now - 3600 << R"(},
                            {"alertBody": "Later", "fireDate": )" << now + 86400 << "}]}";

    const PlayerRun run = RunPlayer(ILVAR_PLAYER_PATH, userFolder, folder, "60");
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("Received Due; waiting 1"), std::string::npos) << run.output;
    DeleteFileOrDirectory(folder);
    DeleteFileOrDirectory(userFolder);
}
