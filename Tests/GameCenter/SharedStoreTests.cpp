// The game's Game Center plugin and the engine's social platform share one store: what the plugin
// reports is what the store keeps (and its file), and the plugin's loads answer from the store as
// messages to its manager object.

#include "Platform/Folders/HostFolders.h"
#include "Platform/Services/GameCenterEntryPoints.h"
#include "Platform/Services/LocalGameCenter.h"
#include "Platform/Services/LocalGameKit.h"
#include "Platform/Services/ServiceMessages.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
std::mutex gMessagesLock;
std::vector<std::string> gMessages;

void Sink(const char* object, const char* method, const char* message)
{
    std::lock_guard<std::mutex> lock(gMessagesLock);
    gMessages.push_back(std::string(object) + "." + method + " " + message);
}

std::vector<std::string> TakeMessages()
{
    PumpLocalGameKit();
    // Answers that start further requests (aliases, friends' scores) need more turns.
    while (PumpLocalGameKit() > 0)
    {
    }
    std::lock_guard<std::mutex> lock(gMessagesLock);
    std::vector<std::string> messages;
    messages.swap(gMessages);
    return messages;
}

class SharedStore : public ::testing::Test
{
protected:
    void SetUp() override
    {
        char folder[] = "/tmp/ilvar-shared-gc-XXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        dir = folder;
        ResetLocalGameKit();
        SetLocalGameKitStoreFile(dir + "/GameCenter.json");
        ResetLocalGameCenter();
        SetServiceMessageSink(&Sink);
        GameKitPlayer friendPlayer;
        friendPlayer.playerID = "G:7";
        friendPlayer.alias = "Ann";
        friendPlayer.isFriend = true;
        SetLocalGameKitPlayers({friendPlayer});
        _gameCenterAuthenticateLocalPlayer();
        TakeMessages();
    }
    void TearDown() override
    {
        SetServiceMessageSink(nullptr);
        ResetLocalGameCenter();
        SetLocalGameKitStoreFile("");
        ResetLocalGameKit();
        std::system(("rm -rf " + dir).c_str());
    }
    std::string dir;
};

TEST_F(SharedStore, ThePluginsScoresAreTheStoresAndComeBackAsItsMessages)
{
    _gameCenterReportScore(42, 0, "board");
    _gameCenterReportScore(17, 0, "board");
    TakeMessages();
    // The engine's side reads the same store.
    GameKitLeaderboardResult seen;
    GameKitLeaderboardQuery query;
    query.category = "board";
    LoadScores(query, [&seen](const GameKitLeaderboardResult& result, const GameKitError&) { seen = result; });
    PumpLocalGameKit();
    ASSERT_EQ(seen.scores.size(), 1u) << "one row per player";
    EXPECT_EQ(seen.scores[0].value, 42);
    std::ifstream file(dir + "/GameCenter.json");
    const std::string kept((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    EXPECT_NE(kept.find("42"), std::string::npos) << "written to the store's file";

    _gameCenterRetrieveScoresForLeaderboard(false, 2, 1, 10, "board");
    const std::vector<std::string> messages = TakeMessages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find("GameCenterManager.retrieveScoresDidLoad ["), std::string::npos) << messages[0];
    EXPECT_NE(messages[0].find("\"value\":42"), std::string::npos) << messages[0];
    EXPECT_NE(messages[0].find("\"category\":\"board\""), std::string::npos) << messages[0];
}

TEST_F(SharedStore, AnUnknownBoardReadsEmptyAndAScoreNeedsABoard)
{
    GameKitLeaderboardQuery query;
    query.category = "nosuch.board";
    size_t rows = 99;
    LoadScores(query, [&rows](const GameKitLeaderboardResult& result, const GameKitError&) { rows = result.scores.size(); });
    GameKitError refused;
    ReportScore("", 1, [&refused](const GameKitError& error) { refused = error; });
    PumpLocalGameKit();
    EXPECT_EQ(rows, 0u);
    EXPECT_EQ(GetLocalGameKitLeaderboards().count("nosuch.board"), 0u) << "nothing kept for a board only read";
    EXPECT_TRUE(refused) << "no score under an empty name";
    EXPECT_NE(refused.description.find("leaderboard"), std::string::npos) << refused.description;
    EXPECT_TRUE(GetLocalGameKitCategories().empty());
}

TEST_F(SharedStore, AchievementsAndFriendsLoadFromTheStore)
{
    _gameCenterReportAchievement("first", 100.0f);
    _gameCenterReportAchievement("second", 40.0f);
    TakeMessages();
    _gameCenterGetAchievements();
    std::vector<std::string> messages = TakeMessages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(messages[0].find("achievementsDidLoad"), std::string::npos);
    EXPECT_NE(messages[0].find("{\"completed\":true,\"hidden\":false,\"identifier\":\"first\""), std::string::npos) << messages[0];
    EXPECT_NE(messages[0].find("{\"completed\":false,\"hidden\":false,\"identifier\":\"second\""), std::string::npos) << messages[0];

    _gameCenterRetrieveFriends(false, false);
    messages = TakeMessages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], "GameCenterManager.loadPlayerDataDidLoad [{\"alias\":\"Ann\",\"displayName\":\"Ann\",\"isFriend\":true,\"playerId\":\"G:7\"}]");
}

// A photo is written under the player's identifier in the documents folder. The identifiers are
// the service's: one that would name a file elsewhere (a way up, or a folder of its own) gets no
// file and its load fails; the other players' photos are written as before.
TEST_F(SharedStore, APhotoIsWrittenOnlyInsideTheDocumentsFolder)
{
    SetHostFolderRoot(dir + "/root");
    const std::string photo = dir + "/photo.png";
    std::ofstream(photo) << "not really a picture";
    std::vector<GameKitPlayer> players;
    for (const char* id : {"G:7", "../../escape", "G:sub/way", "G:9"})
    {
        GameKitPlayer player;
        player.playerID = id;
        player.alias = "P";
        player.isFriend = true;
        player.photoPath = photo;
        players.push_back(player);
    }
    SetLocalGameKitPlayers(players);
    _gameCenterRetrieveFriends(true, false);
    std::string failures;
    for (const std::string& message : TakeMessages())
        if (message.find("loadProfilePhotoDidFail") != std::string::npos)
            failures += message + "\n";
    const std::string documents = GetDocumentsPath();
    SetHostFolderRoot("");
    EXPECT_EQ(access((documents + "/G7.png").c_str(), R_OK), 0);
    EXPECT_EQ(access((documents + "/G9.png").c_str(), R_OK), 0);
    for (const char* outside : {"/../../escape.png", "/Gsub"})
        EXPECT_NE(access((documents + outside).c_str(), F_OK), 0) << outside;
    for (const char* refused : {"../../escape :", "G:sub/way :"})
        EXPECT_NE(failures.find(refused), std::string::npos) << refused << " in\n" << failures;
}

TEST_F(SharedStore, AFailedLoadIsAnsweredAsAFailure)
{
    FailNextLocalGameKitRequest("scores", GameKitError{3, "GKErrorDomain", "no scores today"});
    _gameCenterRetrieveScoresForLeaderboard(false, 2, 1, 10, "board");
    EXPECT_EQ(TakeMessages(), std::vector<std::string>{"GameCenterManager.retrieveScoresDidFail no scores today"});
}
} // namespace
