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

// The general plugin's modal alert: the titles are a JSON array of button titles.
ILVAR_PLUGIN_EXPORT void _sundrixShowAlertWithTitleMessageAndButtons(const char* title, const char* message, const char* buttonTitlesJson);
// The general plugin's busy indicator, in-app web view and enabled push-notification types (a mask).
ILVAR_PLUGIN_EXPORT void _sundrixShowBezelActivityViewWithLabel(const char* label);
ILVAR_PLUGIN_EXPORT void _sundrixHideActivityView();
ILVAR_PLUGIN_EXPORT void _sundrixShowWebPage(const char* address, bool showControls);
ILVAR_PLUGIN_EXPORT int _sundrixGetEnabledRemoteNotificationTypes();
// The analytics plugin's session start with the application's key.
ILVAR_PLUGIN_EXPORT void _flurryStartSession(const char* apiKey);
