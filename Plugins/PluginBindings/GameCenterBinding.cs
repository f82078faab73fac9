using System;
using System.Collections;
using System.Collections.Generic;
using System.Runtime.InteropServices;
using IlvarEngine;

// The platform's leaderboard time scopes, passed to the plugin as their numbers.
public enum GameCenterLeaderboardTimeScope
{
    Today = 0,
    Week = 1,
    AllTime = 2,
}

// The Game Center plugin's calls. Each reaches its entry point only on the iPhone player; elsewhere
// it answers the neutral value and does nothing. Results arrive as GameCenterManager's events, so
// scripts subscribe before they call. Player identifiers cross joined with "," (an identifier must
// not contain one). Main thread.
public class GameCenterBinding
{
    public const string PlayerIdSeparator = ",";

    static bool OnDevice
    {
        get { return Application.platform == RuntimePlatform.IPhonePlayer; }
    }

    // A null array raises before the plugin is reached.
    static string Join(string[] playerIds)
    {
        return string.Join(PlayerIdSeparator, playerIds);
    }

    [DllImport("__Internal")]
    [return: MarshalAs(UnmanagedType.I1)]
    static extern bool _gameCenterIsGameCenterAvailable();
    [DllImport("__Internal")]
    static extern void _gameCenterAuthenticateLocalPlayer();
    [DllImport("__Internal")]
    [return: MarshalAs(UnmanagedType.I1)]
    static extern bool _gameCenterIsPlayerAuthenticated();
    [DllImport("__Internal")]
    static extern string _gameCenterPlayerAlias();
    [DllImport("__Internal")]
    static extern string _gameCenterPlayerIdentifier();
    [DllImport("__Internal")]
    [return: MarshalAs(UnmanagedType.I1)]
    static extern bool _gameCenterIsUnderage();
    [DllImport("__Internal")]
    static extern void _gameCenterRetrieveFriends([MarshalAs(UnmanagedType.I1)] bool loadProfileImages, [MarshalAs(UnmanagedType.I1)] bool loadLargeProfileImages);
    [DllImport("__Internal")]
    static extern void _gameCenterLoadPlayerData(string playerIds, [MarshalAs(UnmanagedType.I1)] bool loadProfileImages,
                                                 [MarshalAs(UnmanagedType.I1)] bool loadLargeProfileImages);
    [DllImport("__Internal")]
    static extern void _gameCenterLoadProfilePhotoForLocalPlayer();
    [DllImport("__Internal")]
    static extern void _gameCenterLoadLeaderboardLeaderboardTitles();
    [DllImport("__Internal")]
    static extern void _gameCenterReportScore(long score, long context, string leaderboardId);
    [DllImport("__Internal")]
    static extern void _gameCenterShowLeaderboardWithTimeScope(int timeScope);
    [DllImport("__Internal")]
    static extern void _gameCenterShowLeaderboardWithTimeScopeAndLeaderboardId(int timeScope, string leaderboardId);
    [DllImport("__Internal")]
    static extern void _gameCenterRetrieveScores([MarshalAs(UnmanagedType.I1)] bool friendsOnly, int timeScope, int rangeStart, int rangeLength);
    [DllImport("__Internal")]
    static extern void _gameCenterRetrieveScoresForLeaderboard([MarshalAs(UnmanagedType.I1)] bool friendsOnly, int timeScope, int rangeStart, int rangeLength,
                                                               string leaderboardId);
    [DllImport("__Internal")]
    static extern void _gameCenterRetrieveScoresForPlayerId(string playerId);
    [DllImport("__Internal")]
    static extern void _gameCenterRetrieveScoresForPlayerIdAndLeaderboard(string playerId, string leaderboardId);
    [DllImport("__Internal")]
    static extern void _gameCenterReportAchievement(string identifier, float percentComplete);
    [DllImport("__Internal")]
    static extern void _gameCenterGetAchievements();
    [DllImport("__Internal")]
    static extern void _gameCenterResetAchievements();
    [DllImport("__Internal")]
    static extern void _gameCenterShowAchievements();
    [DllImport("__Internal")]
    static extern void _gameCenterRetrieveAchievementMetadata();
    [DllImport("__Internal")]
    static extern void _gameCenterShowCompletionBannerForAchievements();
    [DllImport("__Internal")]
    static extern void _gameCenterConfigureChallengeBanners([MarshalAs(UnmanagedType.I1)] bool showForLocallyCompleted,
                                                            [MarshalAs(UnmanagedType.I1)] bool showForLocallyReceived,
                                                            [MarshalAs(UnmanagedType.I1)] bool showForRemotelyCompleted);
    [DllImport("__Internal")]
    static extern void _gameCenterLoadReceivedChallenges();
    [DllImport("__Internal")]
    static extern void _gameCenterIssueScoreChallenge(long score, long context, string leaderboardId, string playerIds, string message);
    [DllImport("__Internal")]
    static extern void _gameCenterSelectChallengeablePlayerIDsForAchievement(string achievementId, string playerIds);
    [DllImport("__Internal")]
    static extern void _gameCenterIssueAchievementChallenge(string achievementId, string playerIds, string message);

    public static bool IsGameCenterAvailable()
    {
        return OnDevice && _gameCenterIsGameCenterAvailable();
    }

    public static void AuthenticateLocalPlayer()
    {
        if (OnDevice)
            _gameCenterAuthenticateLocalPlayer();
    }

    public static bool IsPlayerAuthenticated()
    {
        return OnDevice && _gameCenterIsPlayerAuthenticated();
    }

    // Null on the device when nobody is signed in.
    public static string PlayerAlias()
    {
        return OnDevice ? _gameCenterPlayerAlias() : "";
    }

    public static string PlayerIdentifier()
    {
        return OnDevice ? _gameCenterPlayerIdentifier() : "";
    }

    public static bool IsUnderage()
    {
        return OnDevice && _gameCenterIsUnderage();
    }

    public static void RetrieveFriends(bool loadProfileImages, bool loadLargeProfileImages)
    {
        if (OnDevice)
            _gameCenterRetrieveFriends(loadProfileImages, loadLargeProfileImages);
    }

    public static void LoadPlayerData(string[] playerIds, bool loadProfileImages, bool loadLargeProfileImages)
    {
        if (OnDevice)
            _gameCenterLoadPlayerData(Join(playerIds), loadProfileImages, loadLargeProfileImages);
    }

    public static void LoadProfilePhotoForLocalPlayer()
    {
        if (OnDevice)
            _gameCenterLoadProfilePhotoForLocalPlayer();
    }

    public static void LoadLeaderboardTitles()
    {
        if (OnDevice)
            _gameCenterLoadLeaderboardLeaderboardTitles();
    }

    public static void ReportScore(long score, string leaderboardId)
    {
        ReportScore(score, 0, leaderboardId);
    }

    public static void ReportScore(long score, long context, string leaderboardId)
    {
        if (OnDevice)
            _gameCenterReportScore(score, context, leaderboardId);
    }

    public static void ShowLeaderboardWithTimeScope(GameCenterLeaderboardTimeScope timeScope)
    {
        if (OnDevice)
            _gameCenterShowLeaderboardWithTimeScope((int)timeScope);
    }

    public static void ShowLeaderboardWithTimeScope(GameCenterLeaderboardTimeScope timeScope, string leaderboardId)
    {
        if (OnDevice)
            _gameCenterShowLeaderboardWithTimeScopeAndLeaderboardId((int)timeScope, leaderboardId);
    }

    // The game's name of the two-argument form, with the scope as its number.
    public static void ShowLeaderboardWithTimeScopeAndLeaderboardId(int timeScope, string leaderboardId)
    {
        ShowLeaderboardWithTimeScope((GameCenterLeaderboardTimeScope)timeScope, leaderboardId);
    }

    public static void RetrieveScores(bool friendsOnly, GameCenterLeaderboardTimeScope timeScope, int rangeStart, int rangeLength)
    {
        if (OnDevice)
            _gameCenterRetrieveScores(friendsOnly, (int)timeScope, rangeStart, rangeLength);
    }

    public static void RetrieveScores(bool friendsOnly, GameCenterLeaderboardTimeScope timeScope, int rangeStart, int rangeLength, string leaderboardId)
    {
        if (OnDevice)
            _gameCenterRetrieveScoresForLeaderboard(friendsOnly, (int)timeScope, rangeStart, rangeLength, leaderboardId);
    }

    // The game's name of the five-argument form, with the scope as its number.
    public static void RetrieveScoresForLeaderboard(bool friendsOnly, int timeScope, int rangeStart, int rangeLength, string leaderboardId)
    {
        RetrieveScores(friendsOnly, (GameCenterLeaderboardTimeScope)timeScope, rangeStart, rangeLength, leaderboardId);
    }

    public static void RetrieveScoresForPlayerId(string playerId)
    {
        if (OnDevice)
            _gameCenterRetrieveScoresForPlayerId(playerId);
    }

    public static void RetrieveScoresForPlayerId(string playerId, string leaderboardId)
    {
        if (OnDevice)
            _gameCenterRetrieveScoresForPlayerIdAndLeaderboard(playerId, leaderboardId);
    }

    public static void ReportAchievement(string identifier, float percentComplete)
    {
        if (OnDevice)
            _gameCenterReportAchievement(identifier, percentComplete);
    }

    public static void GetAchievements()
    {
        if (OnDevice)
            _gameCenterGetAchievements();
    }

    public static void ResetAchievements()
    {
        if (OnDevice)
            _gameCenterResetAchievements();
    }

    public static void ShowAchievements()
    {
        if (OnDevice)
            _gameCenterShowAchievements();
    }

    public static void RetrieveAchievementMetadata()
    {
        if (OnDevice)
            _gameCenterRetrieveAchievementMetadata();
    }

    public static void ShowCompletionBannerForAchievements()
    {
        if (OnDevice)
            _gameCenterShowCompletionBannerForAchievements();
    }

    public static void ConfigureChallengeBanners(bool showForLocallyCompleted, bool showForLocallyReceived, bool showForRemotelyCompleted)
    {
        if (OnDevice)
            _gameCenterConfigureChallengeBanners(showForLocallyCompleted, showForLocallyReceived, showForRemotelyCompleted);
    }

    public static void LoadReceivedChallenges()
    {
        if (OnDevice)
            _gameCenterLoadReceivedChallenges();
    }

    public static void IssueScoreChallenge(long score, long context, string leaderboardId, string[] playerIds, string message)
    {
        if (OnDevice)
            _gameCenterIssueScoreChallenge(score, context, leaderboardId, Join(playerIds), message);
    }

    public static void SelectChallengeablePlayerIDsForAchievement(string achievementId, string[] playerIds)
    {
        if (OnDevice)
            _gameCenterSelectChallengeablePlayerIDsForAchievement(achievementId, Join(playerIds));
    }

    public static void IssueAchievementChallenge(string achievementId, string[] playerIds, string message)
    {
        if (OnDevice)
            _gameCenterIssueAchievementChallenge(achievementId, Join(playerIds), message);
    }
}
