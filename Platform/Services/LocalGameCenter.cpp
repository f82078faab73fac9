#include "Platform/Services/LocalGameCenter.h"

#include "Platform/Services/GameCenterEntryPoints.h"
#include "Platform/Services/LocalGameKit.h"
#include "Platform/Services/ServiceMessages.h"
#include "Platform/Services/ServiceScreens.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <sstream>

namespace
{
struct GameCenterState
{
    bool available = true;
    bool authenticated = false;
    bool signsIn = true;
    std::string playerId = "local-player";
    int notificationTypes = 0;
    std::vector<std::string> calls;
};

GameCenterState& State()
{
    static GameCenterState state;
    return state;
}

std::string Text(const char* text)
{
    return text != nullptr ? text : "";
}

void Record(const std::string& call)
{
    State().calls.push_back(call);
}

char* CopyText(const std::string& text)
{
    char* copy = static_cast<char*>(malloc(text.size() + 1));
    if (copy != nullptr)
        memcpy(copy, text.c_str(), text.size() + 1);
    return copy;
}

const char* BoolText(bool value)
{
    return value ? "true" : "false";
}

// The answers of the shared Game Center store (LocalGameKit.h) go to the plugin's manager object.
void Post(const char* method, const std::string& text)
{
    PostServiceMessage("GameCenterManager", method, text.c_str());
}

void PostScores(const std::string& category, const std::vector<GameKitScore>& scores)
{
    std::vector<std::string> ids;
    for (const GameKitScore& score : scores)
        ids.push_back(score.playerID);
    auto post = [category, scores](const std::vector<GameKitPlayer>& players, const GameKitError&) {
        nlohmann::json rows = nlohmann::json::array();
        for (const GameKitScore& score : scores)
        {
            std::string alias = score.playerID;
            for (const GameKitPlayer& player : players)
            {
                if (player.playerID == score.playerID && !player.alias.empty())
                    alias = player.alias;
            }
            rows.push_back({{"category", category}, {"playerId", score.playerID}, {"alias", alias}, {"value", score.value}});
        }
        Post("scoresLoaded", rows.dump());
    };
    if (ids.empty())
        post({}, GameKitError());
    else
        LoadPlayers(ids, post);
}

void LoadScoresFor(const GameKitLeaderboardQuery& query)
{
    LoadScores(query, [category = query.category](const GameKitLeaderboardResult& result, const GameKitError& error) {
        if (error)
            Post("scoresFailedToLoad", error.description);
        else
            PostScores(category, result.scores);
    });
}
} // namespace

void SetLocalGameCenterAvailable(bool available)
{
    State().available = available;
}

void SetLocalGameCenterPlayer(const std::string& playerId, bool signsIn)
{
    GameCenterState& state = State();
    state.playerId = playerId;
    state.signsIn = signsIn;
    state.authenticated = false;
}

void ResetLocalGameCenter()
{
    State() = GameCenterState();
}

void SetLocalNotificationTypes(int types)
{
    State().notificationTypes = types;
}

int GetLocalNotificationTypes()
{
    return State().notificationTypes;
}

void RecordGameCenterCall(const std::string& call)
{
    Record(call);
}

std::vector<std::string> TakeGameCenterCallLog()
{
    std::vector<std::string> calls;
    calls.swap(State().calls);
    return calls;
}

bool _gameCenterIsGameCenterAvailable()
{
    return State().available;
}

bool _gameCenterIsPlayerAuthenticated()
{
    return State().authenticated;
}

void _gameCenterAuthenticateLocalPlayer()
{
    GameCenterState& state = State();
    Record("AuthenticateLocalPlayer()");
    if (!state.available || !state.signsIn)
        return;
    state.authenticated = true;
    PostServiceMessage("GameCenterManager", "playerAuthenticated", "");
    // The shared store serves the signed-in player from here on.
    AuthenticateLocalPlayer([](const GameKitError&) {});
}

char* _gameCenterPlayerIdentifier()
{
    GameCenterState& state = State();
    return CopyText(state.authenticated ? state.playerId : std::string());
}

void _gameCenterLoadProfilePhotoForLocalPlayer()
{
    Record("LoadProfilePhotoForLocalPlayer()");
}

void _gameCenterRetrieveFriends(bool loadProfileImages, bool loadLargeImages)
{
    Record(std::string("RetrieveFriends(") + BoolText(loadProfileImages) + ", " + BoolText(loadLargeImages) + ")");
    LoadFriendIdentifiers([](const std::vector<std::string>& friends, const GameKitError& error) {
        if (error || friends.empty())
        {
            Post("friendsLoaded", "[]");
            return;
        }
        LoadPlayers(friends, [](const std::vector<GameKitPlayer>& players, const GameKitError&) {
            nlohmann::json rows = nlohmann::json::array();
            for (const GameKitPlayer& player : players)
                rows.push_back({{"playerId", player.playerID}, {"alias", player.alias}});
            Post("friendsLoaded", rows.dump());
        });
    });
}

void _gameCenterReportScore(int64_t score, int64_t context, const char* leaderboardId)
{
    std::ostringstream call;
    call << "ReportScore(" << score << ", " << context << ", " << Text(leaderboardId) << ")";
    Record(call.str());
    ReportScore(Text(leaderboardId), score, [](const GameKitError&) {});
}

void _gameCenterShowLeaderboardWithTimeScopeAndLeaderboardId(int timeScope, const char* leaderboardId)
{
    Record("ShowLeaderboard(" + std::to_string(timeScope) + ", " + Text(leaderboardId) + ")");
    if (GetServiceScreenPresenter().showLeaderboard != nullptr)
        GetServiceScreenPresenter().showLeaderboard(Text(leaderboardId), timeScope);
}

void _gameCenterRetrieveScoresForLeaderboard(bool friendsOnly, int timeScope, int start, int end, const char* leaderboardId)
{
    std::ostringstream call;
    call << "RetrieveScores(" << BoolText(friendsOnly) << ", " << timeScope << ", " << start << ", " << end << ", "
         << Text(leaderboardId) << ")";
    Record(call.str());
    GameKitLeaderboardQuery query;
    query.category = Text(leaderboardId);
    query.timeScope = timeScope;
    query.playerScope = friendsOnly ? 1 : 0;
    query.rangeLocation = std::max(start, 1);
    query.rangeLength = std::clamp(end - query.rangeLocation + 1, 1, 100);
    if (!friendsOnly)
    {
        LoadScoresFor(query);
        return;
    }
    // Friends only: the friends' and the local player's scores.
    LoadFriendIdentifiers([query](const std::vector<std::string>& friends, const GameKitError& error) {
        if (error)
        {
            Post("scoresFailedToLoad", error.description);
            return;
        }
        GameKitLeaderboardQuery narrowed = query;
        narrowed.playerIDs = friends;
        narrowed.playerIDs.push_back(GetLocalGameKitPlayer().playerID);
        LoadScoresFor(narrowed);
    });
}

void _gameCenterReportAchievement(const char* achievementId, float percent)
{
    std::ostringstream call;
    call << "ReportAchievement(" << Text(achievementId) << ", " << percent << ")";
    Record(call.str());
    GameKitAchievement achievement;
    achievement.identifier = Text(achievementId);
    achievement.percentComplete = std::isnan(percent) ? 0.0 : double(percent);
    ReportAchievement(achievement, [](const GameKitError&) {});
}

void _gameCenterGetAchievements()
{
    Record("GetAchievements()");
    LoadAchievements([](const std::vector<GameKitAchievement>& achievements, const GameKitError& error) {
        if (error)
        {
            Post("achievementsFailedToLoad", error.description);
            return;
        }
        nlohmann::json rows = nlohmann::json::array();
        for (const GameKitAchievement& achievement : achievements)
            rows.push_back({{"identifier", achievement.identifier}, {"completed", achievement.completed()}, {"percentComplete", achievement.percentComplete}});
        Post("achievementsLoaded", rows.dump());
    });
}

void _gameCenterResetAchievements()
{
    Record("ResetAchievements()");
    ResetAchievements([](const GameKitError&) {});
}

void _gameCenterShowAchievements()
{
    Record("ShowAchievements()");
    if (GetServiceScreenPresenter().showAchievements != nullptr)
        GetServiceScreenPresenter().showAchievements();
}

void _gameCenterShowCompletionBannerForAchievements()
{
    Record("ShowCompletionBannerForAchievements()");
}

void _gameCenterIssueScoreChallenge(int64_t score, int64_t context, const char* leaderboardId, const char* playerIds, const char* message)
{
    std::ostringstream call;
    call << "IssueScoreChallenge(" << score << ", " << context << ", " << Text(leaderboardId) << ", " << Text(playerIds) << ", "
         << Text(message) << ")";
    Record(call.str());
}

