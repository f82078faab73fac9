#pragma once
// The Game Center and general plugins' entry points, as scripts bind them (DllImport("__Internal")).
// Texts are UTF-8; returned texts are malloc'ed and owned by the caller; bools are one byte. Main
// thread (the scripts' own).

#include "Platform/Services/CloudEntryPoints.h"

#include <cstdint>

ILVAR_PLUGIN_EXPORT bool _gameCenterIsGameCenterAvailable();
ILVAR_PLUGIN_EXPORT bool _gameCenterIsPlayerAuthenticated();
ILVAR_PLUGIN_EXPORT void _gameCenterAuthenticateLocalPlayer();
ILVAR_PLUGIN_EXPORT char* _gameCenterPlayerIdentifier();
ILVAR_PLUGIN_EXPORT void _gameCenterLoadProfilePhotoForLocalPlayer();
ILVAR_PLUGIN_EXPORT void _gameCenterRetrieveFriends(bool loadProfileImages, bool loadLargeImages);
ILVAR_PLUGIN_EXPORT void _gameCenterReportScore(int64_t score, int64_t context, const char* leaderboardId);
ILVAR_PLUGIN_EXPORT void _gameCenterShowLeaderboardWithTimeScopeAndLeaderboardId(int timeScope, const char* leaderboardId);
ILVAR_PLUGIN_EXPORT void _gameCenterRetrieveScoresForLeaderboard(bool friendsOnly, int timeScope, int start, int end, const char* leaderboardId);
ILVAR_PLUGIN_EXPORT void _gameCenterReportAchievement(const char* achievementId, float percent);
ILVAR_PLUGIN_EXPORT void _gameCenterGetAchievements();
ILVAR_PLUGIN_EXPORT void _gameCenterResetAchievements();
ILVAR_PLUGIN_EXPORT void _gameCenterShowAchievements();
ILVAR_PLUGIN_EXPORT void _gameCenterShowCompletionBannerForAchievements();
ILVAR_PLUGIN_EXPORT void _gameCenterIssueScoreChallenge(int64_t score, int64_t context, const char* leaderboardId, const char* playerIds, const char* message);
