#pragma once
// The social plugin's entry points (Facebook, the share sheet, Twitter), as scripts bind them
// (DllImport("__Internal")). Texts are UTF-8, a null pointer reads as empty text; returned texts are
// malloc'ed and owned by the caller (the scripting runtime frees them); bools are one byte. Main
// thread (the scripts' own); answers go to "FacebookManager", "SharingManager" and "TwitterManager".

#include "Platform/Services/CloudEntryPoints.h"

ILVAR_PLUGIN_EXPORT void _facebookInit();
ILVAR_PLUGIN_EXPORT char* _facebookGetAppLaunchUrl();
ILVAR_PLUGIN_EXPORT void _facebookSetSessionLoginBehavior(int behavior);
ILVAR_PLUGIN_EXPORT void _facebookEnableFrictionlessRequests();
ILVAR_PLUGIN_EXPORT void _facebookRenewCredentialsForAllFacebookAccounts();
ILVAR_PLUGIN_EXPORT bool _facebookIsLoggedIn();
// Null when no session is open.
ILVAR_PLUGIN_EXPORT char* _facebookGetFacebookAccessToken();
// A JSON array of texts; null when no session is open.
ILVAR_PLUGIN_EXPORT char* _facebookGetSessionPermissions();
// Permissions joined by ",".
ILVAR_PLUGIN_EXPORT void _facebookLoginUsingDeprecatedAuthorizationFlowWithRequestedPermissions(const char* permissions, const char* urlSchemeSuffix);
ILVAR_PLUGIN_EXPORT void _facebookLoginWithRequestedPermissions(const char* permissions, const char* urlSchemeSuffix);
ILVAR_PLUGIN_EXPORT void _facebookReauthorizeWithReadPermissions(const char* permissions);
ILVAR_PLUGIN_EXPORT void _facebookReauthorizeWithPublishPermissions(const char* permissions, int defaultAudience);
ILVAR_PLUGIN_EXPORT void _facebookLogout();
// The options are a JSON object of texts.
ILVAR_PLUGIN_EXPORT void _facebookShowDialog(const char* dialogType, const char* optionsJson);
// The parameters are a JSON object.
ILVAR_PLUGIN_EXPORT void _facebookRestRequest(const char* restMethod, const char* httpMethod, const char* parametersJson);
ILVAR_PLUGIN_EXPORT void _facebookGraphRequest(const char* graphPath, const char* httpMethod, const char* parametersJson);
ILVAR_PLUGIN_EXPORT bool _facebookIsFacebookComposerSupported();
ILVAR_PLUGIN_EXPORT bool _facebookCanUserUseFacebookComposer();
ILVAR_PLUGIN_EXPORT void _facebookShowFacebookComposer(const char* message, const char* imagePath, const char* link);

// Both JSON arrays of texts; the excluded activity types may be null.
ILVAR_PLUGIN_EXPORT void _sharingShareItems(const char* itemsJson, const char* excludedActivityTypesJson);

ILVAR_PLUGIN_EXPORT void _twitterInit(const char* consumerKey, const char* consumerSecret);
ILVAR_PLUGIN_EXPORT bool _twitterIsLoggedIn();
// Empty when nobody is signed in; null when the stored login names no user.
ILVAR_PLUGIN_EXPORT char* _twitterLoggedInUsername();
ILVAR_PLUGIN_EXPORT void _twitterLogin(const char* username, const char* password);
ILVAR_PLUGIN_EXPORT void _twitterShowOauthLoginDialog();
ILVAR_PLUGIN_EXPORT void _twitterLogout();
ILVAR_PLUGIN_EXPORT void _twitterPostStatusUpdate(const char* status);
ILVAR_PLUGIN_EXPORT void _twitterPostStatusUpdateWithImage(const char* status, const char* imagePath);
ILVAR_PLUGIN_EXPORT void _twitterGetHomeTimeline();
// The parameters are a JSON object of texts, or null.
ILVAR_PLUGIN_EXPORT void _twitterPerformRequest(const char* httpMethod, const char* path, const char* parametersJson);
ILVAR_PLUGIN_EXPORT bool _twitterIsTweetSheetSupported();
ILVAR_PLUGIN_EXPORT bool _twitterCanUserTweet();
ILVAR_PLUGIN_EXPORT void _twitterShowTweetComposer(const char* message, const char* imagePath, const char* link);
