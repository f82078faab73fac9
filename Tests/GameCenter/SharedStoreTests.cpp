// The game's Game Center plugin and the engine's social platform share one store: what the plugin
// reports is what the store keeps (and its file), and the plugin's loads answer from the store as
// messages to its manager object.

#include "Platform/Folders/HostFolders.h"
#include "Platform/Services/GameCenterEntryPoints.h"
#include "Platform/Services/LocalGameCenter.h"
#include "Platform/Services/LocalGameKit.h"
#include "Platform/Services/ServiceMessages.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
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

// The scores and progress the store holds now, read from the engine's side.
struct Seen
{
    std::vector<GameKitScore> scores;
    std::map<std::string, double> progress;
};

Seen LoadEverything(int timeScope = 2)
{
    Seen seen;
    GameKitLeaderboardQuery query;
    query.category = "board";
    query.timeScope = timeScope;
    LoadScores(query, [&seen](const GameKitLeaderboardResult& result, const GameKitError&) { seen.scores = result.scores; });
    LoadAchievements([&seen](const std::vector<GameKitAchievement>& achievements, const GameKitError&) {
        for (const GameKitAchievement& achievement : achievements)
            seen.progress[achievement.identifier] = achievement.percentComplete;
    });
    PumpLocalGameKit();
    return seen;
}

// As at the player's next start: the settings and the file read again, the player signed in.
void Restart()
{
    ReloadLocalGameKit();
    AuthenticateLocalPlayer([](const GameKitError&) {});
    PumpLocalGameKit();
}

GameKitError Report(const std::string& identifier, double percent)
{
    GameKitAchievement achievement;
    achievement.identifier = identifier;
    achievement.percentComplete = percent;
    GameKitError answer;
    ReportAchievement(achievement, [&answer](const GameKitError& error) { answer = error; });
    PumpLocalGameKit();
    return answer;
}

GameKitError Score(int64_t value)
{
    GameKitError answer;
    ReportScore("board", value, [&answer](const GameKitError& error) { answer = error; });
    PumpLocalGameKit();
    return answer;
}

// Two players on one user folder: another process writes the file between this one's reports
// (as a second player running at the same time does). Each report keeps what the other wrote,
// a lower progress does not take back the higher one reported elsewhere, and loads see it.
TEST_F(SharedStore, AnotherProcesssScoresAndProgressAreKept)
{
    ASSERT_FALSE(Score(10));
    ASSERT_FALSE(Report("steps", 20.0));
    std::ofstream(dir + "/GameCenter.json.other")
        << R"({"achievements": [{"identifier": "steps", "percent": 80, "hidden": false, "date": 1},
                                 {"identifier": "theirs", "percent": 100, "hidden": false, "date": 1}],
               "scores": {"board": [{"playerID": "G:0", "value": 10, "date": 1e10},
                                    {"playerID": "G:7", "value": 55, "date": 1e10}]}})";
    ASSERT_EQ(std::rename((dir + "/GameCenter.json.other").c_str(), (dir + "/GameCenter.json").c_str()), 0);

    Seen seen = LoadEverything();
    ASSERT_EQ(seen.scores.size(), 2u) << "the other process's player is on the board";
    EXPECT_EQ(seen.scores[0].playerID, "G:7");
    EXPECT_EQ(seen.progress["steps"], 80.0);

    ASSERT_FALSE(Score(30));
    ASSERT_FALSE(Report("steps", 50.0));
    Restart();
    seen = LoadEverything();
    ASSERT_EQ(seen.scores.size(), 2u);
    EXPECT_EQ(seen.scores[0].value, 55);
    EXPECT_EQ(seen.scores[1].value, 30) << "this process's later score";
    EXPECT_EQ(seen.progress["steps"], 80.0) << "progress never goes back";
    EXPECT_EQ(seen.progress["theirs"], 100.0);
}

// What a careless script reports, and a store that cannot be written: refused with a reason,
// nothing kept, what was kept before still there.
TEST_F(SharedStore, ReportsThatCannotBeKeptFail)
{
    ASSERT_FALSE(Score(5));
    ASSERT_FALSE(Report("kept", 40.0));
    struct Case
    {
        const char* identifier;
        double percent;
        const char* reason;
    };
    for (const Case& c : {Case{"nan", std::nan(""), "not a number"}, Case{"", 50.0, "identifier"}})
    {
        const GameKitError error = Report(c.identifier, c.percent);
        EXPECT_TRUE(error) << c.identifier;
        EXPECT_NE(error.description.find(c.reason), std::string::npos) << error.description;
    }
    EXPECT_FALSE(Report("huge", 1e30)) << "a progress past the end is complete";

    // A folder where the store's file should be: nothing can be written there.
    ASSERT_EQ(std::rename((dir + "/GameCenter.json").c_str(), (dir + "/kept.json").c_str()), 0);
    ASSERT_EQ(mkdir((dir + "/GameCenter.json").c_str(), 0755), 0);
    const GameKitError unwritten = Score(99);
    EXPECT_TRUE(unwritten);
    EXPECT_NE(unwritten.description.find("not be kept"), std::string::npos) << unwritten.description;
    EXPECT_TRUE(Report("lost", 10.0));
    Seen seen = LoadEverything();
    ASSERT_EQ(seen.scores.size(), 1u);
    EXPECT_EQ(seen.scores[0].value, 5) << "the score that was not kept is not on the board";
    EXPECT_EQ(seen.progress.count("lost"), 0u);

    ASSERT_EQ(rmdir((dir + "/GameCenter.json").c_str()), 0);
    ASSERT_EQ(std::rename((dir + "/kept.json").c_str(), (dir + "/GameCenter.json").c_str()), 0);
    Restart();
    seen = LoadEverything();
    EXPECT_EQ(seen.progress, (std::map<std::string, double>{{"huge", 100.0}, {"kept", 40.0}}));
}

// A store another user's run left (its owner, mode 0): this user's next start cannot read it, and
// its reports fail rather than write a store of their own over every score kept there. As root
// the player's side runs in a child that is user 65534, for whom the folder is open.
TEST_F(SharedStore, AStoreThisUserMayNotReadIsNotWrittenOver)
{
    ASSERT_FALSE(Score(5));
    ASSERT_FALSE(Report("kept", 40.0));
    const std::string file = dir + "/GameCenter.json";
    std::ifstream in(file);
    const std::string before((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The plugin's scores waiting to be sent again, in the same user's folder.
    ASSERT_EQ(mkdir((dir + "/Library").c_str(), 0755), 0);
    const std::string waiting = dir + "/Library/GameCenterFailedScores.json";
    const std::string pending = R"([{"value": 12, "context": 0, "leaderboardId": "board"}])";
    std::ofstream(waiting) << pending;
    ASSERT_EQ(chmod(file.c_str(), 0), 0);
    ASSERT_EQ(chmod(waiting.c_str(), 0), 0);
    const uid_t other = 65534;
    const bool root = geteuid() == 0;
    if (root)
    {
        ASSERT_EQ(chown(dir.c_str(), other, other), 0);
        ASSERT_EQ(chown((dir + "/Library").c_str(), other, other), 0);
    }
    const pid_t child = fork();
    ASSERT_NE(child, -1);
    if (child == 0)
    {
        if (root && (setresgid(other, other, other) != 0 || setresuid(other, other, other) != 0))
            _exit(2);
        SetHostFolderRoot(dir);
        Restart();
        const GameKitError score = Score(99);
        const GameKitError progress = Report("new", 10.0);
        // Failed, the plugin's score waits in its own file, which is another user's as well.
        _gameCenterReportScore(77, 0, "board");
        TakeMessages();
        _exit(score && score.description.find("not be kept") != std::string::npos && progress ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    ASSERT_EQ(chmod(file.c_str(), 0600), 0);
    ASSERT_EQ(chmod(waiting.c_str(), 0600), 0);
    std::ifstream waitingAfter(waiting);
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(waitingAfter)), std::istreambuf_iterator<char>()), pending);
    std::ifstream after(file);
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(after)), std::istreambuf_iterator<char>()), before);
    Restart();
    const Seen seen = LoadEverything();
    ASSERT_EQ(seen.scores.size(), 1u);
    EXPECT_EQ(seen.scores[0].value, 5);
    EXPECT_EQ(seen.progress, (std::map<std::string, double>{{"kept", 40.0}}));
}

// A board's time scope: today is the last day, a week the last seven; a score dated after now
// (the clock was set back since it was reported) is in every scope.
TEST_F(SharedStore, TheTimeScopeChoosesTheScores)
{
    const double now = double(std::time(nullptr));
    std::ofstream(dir + "/GameCenter.json") << R"({"scores": {"board": [)"
        << R"({"playerID": "hour", "value": 1, "date": )" << now - 3600 << "},"
        << R"({"playerID": "days", "value": 2, "date": )" << now - 3 * 86400 << "},"
        << R"({"playerID": "month", "value": 3, "date": )" << now - 30 * 86400 << "},"
        << R"({"playerID": "future", "value": 4, "date": )" << now + 86400 << "}]}}";
    Restart();
    for (const auto& [scope, players] : std::vector<std::pair<int, std::string>>{{0, "future hour"}, {1, "future days hour"}, {2, "future month days hour"}})
    {
        std::string seen;
        for (const GameKitScore& score : LoadEverything(scope).scores)
            seen += (seen.empty() ? "" : " ") + score.playerID;
        EXPECT_EQ(seen, players) << "time scope " << scope;
    }
}
} // namespace
