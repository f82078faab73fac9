#pragma once
// The Game Center and general plugins' entry points, as scripts bind them (DllImport("__Internal")).
// Texts are UTF-8; returned texts are malloc'ed and owned by the caller; bools are one byte. Main
// thread (the scripts' own).

#include "Platform/Services/CloudEntryPoints.h"

#include <cstdint>

ILVAR_PLUGIN_EXPORT bool _gameCenterIsGameCenterAvailable();
ILVAR_PLUGIN_EXPORT bool _gameCenterIsPlayerAuthenticated();
ILVAR_PLUGIN_EXPORT void _gameCenterAuthenticateLocalPlayer();
// Null when nobody is signed in.
ILVAR_PLUGIN_EXPORT char* _gameCenterPlayerAlias();
ILVAR_PLUGIN_EXPORT char* _gameCenterPlayerIdentifier();
ILVAR_PLUGIN_EXPORT bool _gameCenterIsUnderage();
ILVAR_PLUGIN_EXPORT void _gameCenterRetrieveFriends(bool loadProfileImages, bool loadLargeImages);
// Player identifiers joined with ",".
ILVAR_PLUGIN_EXPORT void _gameCenterLoadPlayerData(const char* playerIds, bool loadProfileImages, bool loadLargeImages);
ILVAR_PLUGIN_EXPORT void _gameCenterLoadProfilePhotoForLocalPlayer();
ILVAR_PLUGIN_EXPORT void _gameCenterLoadLeaderboardLeaderboardTitles();
ILVAR_PLUGIN_EXPORT void _gameCenterReportScore(int64_t score, int64_t context, const char* leaderboardId);
ILVAR_PLUGIN_EXPORT void _gameCenterShowLeaderboardWithTimeScope(int timeScope);
ILVAR_PLUGIN_EXPORT void _gameCenterShowLeaderboardWithTimeScopeAndLeaderboardId(int timeScope, const char* leaderboardId);
// Ranks rangeStart .. rangeStart + rangeLength - 1; the default leaderboard is the first one.
ILVAR_PLUGIN_EXPORT void _gameCenterRetrieveScores(bool friendsOnly, int timeScope, int rangeStart, int rangeLength);
ILVAR_PLUGIN_EXPORT void _gameCenterRetrieveScoresForLeaderboard(bool friendsOnly, int timeScope, int rangeStart, int rangeLength, const char* leaderboardId);
ILVAR_PLUGIN_EXPORT void _gameCenterRetrieveScoresForPlayerId(const char* playerId);
ILVAR_PLUGIN_EXPORT void _gameCenterRetrieveScoresForPlayerIdAndLeaderboard(const char* playerId, const char* leaderboardId);
ILVAR_PLUGIN_EXPORT void _gameCenterReportAchievement(const char* achievementId, float percent);
ILVAR_PLUGIN_EXPORT void _gameCenterGetAchievements();
ILVAR_PLUGIN_EXPORT void _gameCenterResetAchievements();
ILVAR_PLUGIN_EXPORT void _gameCenterShowAchievements();
ILVAR_PLUGIN_EXPORT void _gameCenterRetrieveAchievementMetadata();
ILVAR_PLUGIN_EXPORT void _gameCenterShowCompletionBannerForAchievements();
ILVAR_PLUGIN_EXPORT void _gameCenterConfigureChallengeBanners(bool showForLocallyCompleted, bool showForLocallyReceived, bool showForRemotelyCompleted);
ILVAR_PLUGIN_EXPORT void _gameCenterLoadReceivedChallenges();
ILVAR_PLUGIN_EXPORT void _gameCenterIssueScoreChallenge(int64_t score, int64_t context, const char* leaderboardId, const char* playerIds, const char* message);
ILVAR_PLUGIN_EXPORT void _gameCenterSelectChallengeablePlayerIDsForAchievement(const char* achievementId, const char* playerIds);
ILVAR_PLUGIN_EXPORT void _gameCenterIssueAchievementChallenge(const char* achievementId, const char* playerIds, const char* message);
