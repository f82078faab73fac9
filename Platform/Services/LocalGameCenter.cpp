#include "Platform/Services/LocalGameCenter.h"

#include "Platform/Services/GameCenterEntryPoints.h"
#include "Platform/Services/ServiceMessages.h"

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
}

void _gameCenterReportScore(int64_t score, int64_t context, const char* leaderboardId)
{
    std::ostringstream call;
    call << "ReportScore(" << score << ", " << context << ", " << Text(leaderboardId) << ")";
    Record(call.str());
}

void _gameCenterShowLeaderboardWithTimeScopeAndLeaderboardId(int timeScope, const char* leaderboardId)
{
    Record("ShowLeaderboard(" + std::to_string(timeScope) + ", " + Text(leaderboardId) + ")");
}

void _gameCenterRetrieveScoresForLeaderboard(bool friendsOnly, int timeScope, int start, int end, const char* leaderboardId)
{
    std::ostringstream call;
    call << "RetrieveScores(" << BoolText(friendsOnly) << ", " << timeScope << ", " << start << ", " << end << ", "
         << Text(leaderboardId) << ")";
    Record(call.str());
}

void _gameCenterReportAchievement(const char* achievementId, float percent)
{
    std::ostringstream call;
    call << "ReportAchievement(" << Text(achievementId) << ", " << percent << ")";
    Record(call.str());
}

void _gameCenterGetAchievements()
{
    Record("GetAchievements()");
}

void _gameCenterResetAchievements()
{
    Record("ResetAchievements()");
}

void _gameCenterShowAchievements()
{
    Record("ShowAchievements()");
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

