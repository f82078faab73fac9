/*
 * Holds the switches of the script runtime and registers the native functions that managed code
 * calls. RegisterAotModules sets the switches and takes the two plug-in symbol tables, which keeps
 * the plug-in functions in the executable. Engine calls take another way: a host adds its tables
 * with AddHostInternalCallTable, and RegisterAllInternalCalls then hands these and the engine's
 * tables to the runtime, one call at a time. The shared data sits in function-local statics that
 * are built on first use.
 */
#include "Runtime/Mono/ScriptModules.h"

#include "Runtime/Mono/MonoIncludes.h"
#include "Platform/Services/AnalyticsEntryPoints.h"
#include "Platform/Services/CloudEntryPoints.h"
#include "Platform/Services/GameCenterEntryPoints.h"
#include "Platform/Services/GeneralPluginEntryPoints.h"
#include "Platform/Services/SocialEntryPoints.h"
#include "Platform/Services/StoreEntryPoints.h"

#include <vector>

namespace
{
struct ScriptModuleFlags
{
    // These values hold only until RegisterAotModules runs, which overwrites all three: the
    // gyroscope switch goes from on to off and direct calls from off to on.
    bool gyroscopeEnabled = true;
    bool directScriptCalls = false;
    bool aotOnly = false;
};

// One instance shared by RegisterAotModules and the accessors below, which change it through the
// reference.
ScriptModuleFlags& Flags()
{
    static ScriptModuleFlags flags;
    return flags;
}
} // namespace

// Pointers to string literals, so they stay valid for the whole run. RegisterAotModules does not
// go through this list.
const std::vector<const char*>& GetAotModuleNames()
{
    static const std::vector<const char*> names = {
        "PluginBindings", "GameScripts", "Mono.Security", "QN4RestKit", "System.Core",
        "System.Xml", "System", "IlvarEngine", "mscorlib",
    };
    return names;
}

namespace
{
// Read by nothing: storing the table's address keeps the entry points from being dropped.
const void* volatile gPluginSymbolTable = nullptr;
// The pointer itself is volatile, so the compiler has to carry out the store although no code
// reads it back. Without that store, nothing in RegisterAotModules would require the table or the
// functions it names.
const void* volatile gStoreSymbolTable = nullptr;
} // namespace

// Names and addresses of the general, analytics, social, cloud and game centre entry points; those
// of the store have a table of their own. The vector is filled on the first call, and later calls
// return the same one.
const std::vector<PluginSymbol>& GetPluginSymbols()
{
// Name and address come from one identifier, so the two cannot drift apart:
// ILVAR_PLUGIN_SYMBOL(_flurryLogEvent) gives the string "_flurryLogEvent" and the address of that
// function. A new entry therefore needs a declaration in an included header and a definition at
// link time, or the build fails.
#define ILVAR_PLUGIN_SYMBOL(name) {#name, reinterpret_cast<const void*>(&name)}
    static const std::vector<PluginSymbol> symbols = {
        ILVAR_PLUGIN_SYMBOL(_sundrixApplicationCanOpenUrl),
        ILVAR_PLUGIN_SYMBOL(_sundrixGetCurrentLanguage),
        ILVAR_PLUGIN_SYMBOL(_sundrixGetLocalizedString),
        ILVAR_PLUGIN_SYMBOL(_sundrixShowAlertWithTitleMessageAndButtons),
        ILVAR_PLUGIN_SYMBOL(_sundrixSetPromptColors),
        ILVAR_PLUGIN_SYMBOL(_sundrixShowPromptWithOneField),
        ILVAR_PLUGIN_SYMBOL(_sundrixShowPromptWithTwoFields),
        ILVAR_PLUGIN_SYMBOL(_sundrixShowWebPage),
        ILVAR_PLUGIN_SYMBOL(_sundrixIsEmailAvailable),
        ILVAR_PLUGIN_SYMBOL(_sundrixIsSMSAvailable),
        ILVAR_PLUGIN_SYMBOL(_sundrixShowMailComposer),
        ILVAR_PLUGIN_SYMBOL(_sundrixShowMailComposerWithAttachment),
        ILVAR_PLUGIN_SYMBOL(_sundrixShowSMSComposer),
        ILVAR_PLUGIN_SYMBOL(_sundrixShowActivityView),
        ILVAR_PLUGIN_SYMBOL(_sundrixHideActivityView),
        ILVAR_PLUGIN_SYMBOL(_sundrixShowBezelActivityViewWithLabel),
        ILVAR_PLUGIN_SYMBOL(_sundrixShowBezelActivityViewWithImage),
        ILVAR_PLUGIN_SYMBOL(_sundrixAskForReview),
        ILVAR_PLUGIN_SYMBOL(_sundrixAskForReviewImmediately),
        ILVAR_PLUGIN_SYMBOL(_sundrixSetPopoverPoint),
        ILVAR_PLUGIN_SYMBOL(_sundrixPromptForPhoto),
        ILVAR_PLUGIN_SYMBOL(_sundrixResizeImageAtPath),
        ILVAR_PLUGIN_SYMBOL(_sundrixGetImageSize),
        ILVAR_PLUGIN_SYMBOL(_sundrixSaveImageToPhotoAlbum),
        ILVAR_PLUGIN_SYMBOL(_sundrixSetUrbanAirshipCredentials),
        ILVAR_PLUGIN_SYMBOL(_sundrixRegisterForRemoteNotifications),
        ILVAR_PLUGIN_SYMBOL(_sundrixGetEnabledRemoteNotificationTypes),
        ILVAR_PLUGIN_SYMBOL(_sundrixGetBadgeCount),
        ILVAR_PLUGIN_SYMBOL(_sundrixSetBadgeCount),
        ILVAR_PLUGIN_SYMBOL(_sundrixGetStatusBarOrientation),
        ILVAR_PLUGIN_SYMBOL(_sundrixUniqueDeviceIdentifier),
        ILVAR_PLUGIN_SYMBOL(_sundrixUniqueGlobalDeviceIdentifier),
        ILVAR_PLUGIN_SYMBOL(_sundrixInlineWebViewShow),
        ILVAR_PLUGIN_SYMBOL(_sundrixInlineWebViewClose),
        ILVAR_PLUGIN_SYMBOL(_sundrixInlineWebViewSetUrl),
        ILVAR_PLUGIN_SYMBOL(_sundrixInlineWebViewSetFrame),
        ILVAR_PLUGIN_SYMBOL(_flurryStartSession),
        ILVAR_PLUGIN_SYMBOL(_flurryLogEvent),
        ILVAR_PLUGIN_SYMBOL(_flurryLogEventWithParameters),
        ILVAR_PLUGIN_SYMBOL(_flurryEndTimedEvent),
        ILVAR_PLUGIN_SYMBOL(_flurrySetAge),
        ILVAR_PLUGIN_SYMBOL(_flurrySetGender),
        ILVAR_PLUGIN_SYMBOL(_flurrySetUserId),
        ILVAR_PLUGIN_SYMBOL(_flurrySetSessionReportsOnCloseEnabled),
        ILVAR_PLUGIN_SYMBOL(_flurrySetSessionReportsOnPauseEnabled),
        ILVAR_PLUGIN_SYMBOL(_facebookInit),
        ILVAR_PLUGIN_SYMBOL(_facebookGetAppLaunchUrl),
        ILVAR_PLUGIN_SYMBOL(_facebookSetSessionLoginBehavior),
        ILVAR_PLUGIN_SYMBOL(_facebookEnableFrictionlessRequests),
        ILVAR_PLUGIN_SYMBOL(_facebookRenewCredentialsForAllFacebookAccounts),
        ILVAR_PLUGIN_SYMBOL(_facebookIsLoggedIn),
        ILVAR_PLUGIN_SYMBOL(_facebookGetFacebookAccessToken),
        ILVAR_PLUGIN_SYMBOL(_facebookGetSessionPermissions),
        ILVAR_PLUGIN_SYMBOL(_facebookLoginUsingDeprecatedAuthorizationFlowWithRequestedPermissions),
        ILVAR_PLUGIN_SYMBOL(_facebookLoginWithRequestedPermissions),
        ILVAR_PLUGIN_SYMBOL(_facebookReauthorizeWithReadPermissions),
        ILVAR_PLUGIN_SYMBOL(_facebookReauthorizeWithPublishPermissions),
        ILVAR_PLUGIN_SYMBOL(_facebookLogout),
        ILVAR_PLUGIN_SYMBOL(_facebookShowDialog),
        ILVAR_PLUGIN_SYMBOL(_facebookRestRequest),
        ILVAR_PLUGIN_SYMBOL(_facebookGraphRequest),
        ILVAR_PLUGIN_SYMBOL(_facebookIsFacebookComposerSupported),
        ILVAR_PLUGIN_SYMBOL(_facebookCanUserUseFacebookComposer),
        ILVAR_PLUGIN_SYMBOL(_facebookShowFacebookComposer),
        ILVAR_PLUGIN_SYMBOL(_sharingShareItems),
        ILVAR_PLUGIN_SYMBOL(_twitterInit),
        ILVAR_PLUGIN_SYMBOL(_twitterIsLoggedIn),
        ILVAR_PLUGIN_SYMBOL(_twitterLoggedInUsername),
        ILVAR_PLUGIN_SYMBOL(_twitterLogin),
        ILVAR_PLUGIN_SYMBOL(_twitterShowOauthLoginDialog),
        ILVAR_PLUGIN_SYMBOL(_twitterLogout),
        ILVAR_PLUGIN_SYMBOL(_twitterPostStatusUpdate),
        ILVAR_PLUGIN_SYMBOL(_twitterPostStatusUpdateWithImage),
        ILVAR_PLUGIN_SYMBOL(_twitterGetHomeTimeline),
        ILVAR_PLUGIN_SYMBOL(_twitterPerformRequest),
        ILVAR_PLUGIN_SYMBOL(_twitterIsTweetSheetSupported),
        ILVAR_PLUGIN_SYMBOL(_twitterCanUserTweet),
        ILVAR_PLUGIN_SYMBOL(_twitterShowTweetComposer),
        ILVAR_PLUGIN_SYMBOL(_iCloudIsiCloudAvailable),
        ILVAR_PLUGIN_SYMBOL(_iCloudSynchronize),
        ILVAR_PLUGIN_SYMBOL(_iCloudRemoveObjectForKey),
        ILVAR_PLUGIN_SYMBOL(_iCloudHasKey),
        ILVAR_PLUGIN_SYMBOL(_iCloudStringForKey),
        ILVAR_PLUGIN_SYMBOL(_iCloudAllKeys),
        ILVAR_PLUGIN_SYMBOL(_iCloudRemoveAll),
        ILVAR_PLUGIN_SYMBOL(_iCloudSetString),
        ILVAR_PLUGIN_SYMBOL(_iCloudDictionaryForKey),
        ILVAR_PLUGIN_SYMBOL(_iCloudSetDictionary),
        ILVAR_PLUGIN_SYMBOL(_iCloudDoubleForKey),
        ILVAR_PLUGIN_SYMBOL(_iCloudSetDouble),
        ILVAR_PLUGIN_SYMBOL(_iCloudIntForKey),
        ILVAR_PLUGIN_SYMBOL(_iCloudSetInt),
        ILVAR_PLUGIN_SYMBOL(_iCloudBoolForKey),
        ILVAR_PLUGIN_SYMBOL(_iCloudSetBool),
        ILVAR_PLUGIN_SYMBOL(_iCloudDocumentStoreAvailable),
        ILVAR_PLUGIN_SYMBOL(_iCloudDocumentsDirectory),
        ILVAR_PLUGIN_SYMBOL(_iCloudIsFileInCloud),
        ILVAR_PLUGIN_SYMBOL(_iCloudIsFileDownloaded),
        ILVAR_PLUGIN_SYMBOL(_iCloudAddFile),
        ILVAR_PLUGIN_SYMBOL(_iCloudEvictFile),
        ILVAR_PLUGIN_SYMBOL(_gameCenterIsGameCenterAvailable),
        ILVAR_PLUGIN_SYMBOL(_gameCenterAuthenticateLocalPlayer),
        ILVAR_PLUGIN_SYMBOL(_gameCenterIsPlayerAuthenticated),
        ILVAR_PLUGIN_SYMBOL(_gameCenterPlayerAlias),
        ILVAR_PLUGIN_SYMBOL(_gameCenterPlayerIdentifier),
        ILVAR_PLUGIN_SYMBOL(_gameCenterIsUnderage),
        ILVAR_PLUGIN_SYMBOL(_gameCenterRetrieveFriends),
        ILVAR_PLUGIN_SYMBOL(_gameCenterLoadPlayerData),
        ILVAR_PLUGIN_SYMBOL(_gameCenterLoadProfilePhotoForLocalPlayer),
        ILVAR_PLUGIN_SYMBOL(_gameCenterLoadLeaderboardLeaderboardTitles),
        ILVAR_PLUGIN_SYMBOL(_gameCenterReportScore),
        ILVAR_PLUGIN_SYMBOL(_gameCenterShowLeaderboardWithTimeScope),
        ILVAR_PLUGIN_SYMBOL(_gameCenterShowLeaderboardWithTimeScopeAndLeaderboardId),
        ILVAR_PLUGIN_SYMBOL(_gameCenterRetrieveScores),
        ILVAR_PLUGIN_SYMBOL(_gameCenterRetrieveScoresForLeaderboard),
        ILVAR_PLUGIN_SYMBOL(_gameCenterRetrieveScoresForPlayerId),
        ILVAR_PLUGIN_SYMBOL(_gameCenterRetrieveScoresForPlayerIdAndLeaderboard),
        ILVAR_PLUGIN_SYMBOL(_gameCenterReportAchievement),
        ILVAR_PLUGIN_SYMBOL(_gameCenterGetAchievements),
        ILVAR_PLUGIN_SYMBOL(_gameCenterResetAchievements),
        ILVAR_PLUGIN_SYMBOL(_gameCenterShowAchievements),
        ILVAR_PLUGIN_SYMBOL(_gameCenterRetrieveAchievementMetadata),
        ILVAR_PLUGIN_SYMBOL(_gameCenterShowCompletionBannerForAchievements),
        ILVAR_PLUGIN_SYMBOL(_gameCenterConfigureChallengeBanners),
        ILVAR_PLUGIN_SYMBOL(_gameCenterLoadReceivedChallenges),
        ILVAR_PLUGIN_SYMBOL(_gameCenterIssueScoreChallenge),
        ILVAR_PLUGIN_SYMBOL(_gameCenterSelectChallengeablePlayerIDsForAchievement),
        ILVAR_PLUGIN_SYMBOL(_gameCenterIssueAchievementChallenge),
    };
#undef ILVAR_PLUGIN_SYMBOL
    return symbols;
}

// Has the same form as GetPluginSymbols. A table keeps its functions in the link only because
// RegisterAotModules takes it, so a further table would need its own store there.
const std::vector<PluginSymbol>& GetStorePluginSymbols()
{
// Defined anew because the table above undefines the macro after use; the same is done below, so
// that it does not reach later code.
#define ILVAR_PLUGIN_SYMBOL(name) {#name, reinterpret_cast<const void*>(&name)}
    static const std::vector<PluginSymbol> symbols = {
        ILVAR_PLUGIN_SYMBOL(_storeKitCanMakePayments),
        ILVAR_PLUGIN_SYMBOL(_storeKitRequestProductData),
        ILVAR_PLUGIN_SYMBOL(_storeKitPurchaseProduct),
        ILVAR_PLUGIN_SYMBOL(_storeKitFinishPendingTransactions),
        ILVAR_PLUGIN_SYMBOL(_storeKitFinishPendingTransaction),
        ILVAR_PLUGIN_SYMBOL(_storeKitRestoreCompletedTransactions),
        ILVAR_PLUGIN_SYMBOL(_storeKitValidateReceipt),
        ILVAR_PLUGIN_SYMBOL(_storeKitValidateAutoRenewableReceipt),
        ILVAR_PLUGIN_SYMBOL(_storeKitGetAllSavedTransactions),
        ILVAR_PLUGIN_SYMBOL(_storeKitDisplayStoreWithProductId),
    };
#undef ILVAR_PLUGIN_SYMBOL
    return symbols;
}

// Registers no module despite its name: it sets the switches and takes the symbol tables. A value
// given earlier to SetGyroscopeEnabled or SetDirectScriptCallsEnabled is lost here, so those calls
// belong after this one.
void RegisterAotModules()
{
    ScriptModuleFlags& flags = Flags();
    flags.gyroscopeEnabled = false;
    // This switch has no setter, and nothing else assigns it after its default, so
    // IsAotOnlyRuntime answers false throughout.
    flags.aotOnly = false;
    flags.directScriptCalls = true;
    // Just-in-time runtime: the modules compile on first use, so there is no module information to
    // hand over. The plug-in entry points resolve from the executable's exported symbols; taking the
    // table keeps them in the link.
    gPluginSymbolTable = &GetPluginSymbols();
    gStoreSymbolTable = &GetStorePluginSymbols();
}

// Setting a switch starts nothing by itself; it shows only when the matching getter is asked next.
bool IsGyroscopeEnabled() { return Flags().gyroscopeEnabled; }
void SetGyroscopeEnabled(bool enabled) { Flags().gyroscopeEnabled = enabled; }
bool AreDirectScriptCallsEnabled() { return Flags().directScriptCalls; }
void SetDirectScriptCallsEnabled(bool enabled) { Flags().directScriptCalls = enabled; }
bool IsAotOnlyRuntime() { return Flags().aotOnly; }

namespace
{
// A function-local static, so that a host can add tables during static initialisation, whatever
// order the files' globals are built in.
std::vector<InternalCallTable>& HostTables()
{
    static std::vector<InternalCallTable> tables;
    return tables;
}
} // namespace

// Only remembers the table. It must be called before RegisterAllInternalCalls, which takes the
// list as it stands; a table added later waits for another such call. Tables stay in the order
// they were added, duplicates included.
void AddHostInternalCallTable(InternalCallTable table)
{
    HostTables().push_back(table);
}

// The name is the full managed method name in the runtime's form, Namespace.Class::Method. The
// function arrives as an untyped pointer, so nothing here can check that its signature matches the
// managed declaration; the table's author has to keep the two in step.
void RegisterInternalCall(const char* name, const void* function)
{
    // Registered as the runtime registers its own calls: the call runs in the thread state of the
    // managed code that made it, with no state change around it. A call registered as foreign
    // (mono_add_internal_call) is wrapped to run marked blocking, a state in which the thread must
    // not touch the managed heap; every engine call does (it makes strings, arrays and objects,
    // reads their fields, calls back into scripts). Threads are suspended for a collection by
    // signal (see InitializeMonoRuntime), so a call that waits does not hold it up.
    mono_dangerous_add_raw_internal_call(name, function);
}

// Has to run before managed code makes its first engine call, because the runtime finds the native
// function by its registered name.
void RegisterAllInternalCalls()
{
    // A local copy, so appending the host tables changes neither the engine's list nor HostTables,
    // and a second call does not pile up entries.
    std::vector<InternalCallTable> tables = GetAllInternalCallTables();
    tables.insert(tables.end(), HostTables().begin(), HostTables().end());
    for (InternalCallTable table : tables)
    {
        // Engine tables of 3 and 5 calls and a host table of 2 give 10 registrations, the host's
        // last.
        for (const InternalCall& call : table)
            RegisterInternalCall(call.name, call.function);
    }
}
