using System;
using System.Collections;
using System.Collections.Generic;
using System.Runtime.InteropServices;
using IlvarEngine;

// The Game Center plugin's calls. Each reaches its entry point only on the iPhone player; elsewhere
// it answers the neutral value and does nothing. Results arrive as GameCenterManager's events.
public static class GameCenterBinding
{
    // Joins the challenged players' identifiers for the plugin.
    public const string PlayerIdSeparator = ",";

    static bool OnDevice
    {
        get { return Application.platform == RuntimePlatform.IPhonePlayer; }
    }

    [DllImport("__Internal")]
    [return: MarshalAs(UnmanagedType.I1)]
    static extern bool _gameCenterIsGameCenterAvailable();

    [DllImport("__Internal")]
    [return: MarshalAs(UnmanagedType.I1)]
    static extern bool _gameCenterIsPlayerAuthenticated();

    [DllImport("__Internal")]
    static extern void _gameCenterAuthenticateLocalPlayer();

    [DllImport("__Internal")]
    static extern string _gameCenterPlayerIdentifier();

    [DllImport("__Internal")]
    static extern void _gameCenterLoadProfilePhotoForLocalPlayer();

    [DllImport("__Internal")]
    static extern void _gameCenterRetrieveFriends([MarshalAs(UnmanagedType.I1)] bool loadProfileImages, [MarshalAs(UnmanagedType.I1)] bool loadLargeImages);

    [DllImport("__Internal")]
    static extern void _gameCenterReportScore(long score, long context, string leaderboardId);

    [DllImport("__Internal")]
    static extern void _gameCenterShowLeaderboardWithTimeScopeAndLeaderboardId(int timeScope, string leaderboardId);

    [DllImport("__Internal")]
    static extern void _gameCenterRetrieveScoresForLeaderboard([MarshalAs(UnmanagedType.I1)] bool friendsOnly, int timeScope, int start, int end, string leaderboardId);

    [DllImport("__Internal")]
    static extern void _gameCenterReportAchievement(string achievementId, float percent);

    [DllImport("__Internal")]
    static extern void _gameCenterGetAchievements();

    [DllImport("__Internal")]
    static extern void _gameCenterResetAchievements();

    [DllImport("__Internal")]
    static extern void _gameCenterShowAchievements();

    [DllImport("__Internal")]
    static extern void _gameCenterShowCompletionBannerForAchievements();

    [DllImport("__Internal")]
    static extern void _gameCenterIssueScoreChallenge(long score, long context, string leaderboardId, string playerIds, string message);

    public static bool IsGameCenterAvailable() { return OnDevice && _gameCenterIsGameCenterAvailable(); }
    public static bool IsPlayerAuthenticated() { return OnDevice && _gameCenterIsPlayerAuthenticated(); }

    public static void AuthenticateLocalPlayer()
    {
        if (OnDevice)
            _gameCenterAuthenticateLocalPlayer();
    }

    public static string PlayerIdentifier()
    {
        return OnDevice ? (_gameCenterPlayerIdentifier() ?? "") : "";
    }

    public static void LoadProfilePhotoForLocalPlayer()
    {
        if (OnDevice)
            _gameCenterLoadProfilePhotoForLocalPlayer();
    }

    public static void RetrieveFriends(bool loadProfileImages, bool loadLargeImages)
    {
        if (OnDevice)
            _gameCenterRetrieveFriends(loadProfileImages, loadLargeImages);
    }

    public static void ReportScore(long score, string leaderboardId)
    {
        if (OnDevice)
            _gameCenterReportScore(score, 0, leaderboardId);
    }

    public static void ShowLeaderboardWithTimeScopeAndLeaderboardId(int timeScope, string leaderboardId)
    {
        if (OnDevice)
            _gameCenterShowLeaderboardWithTimeScopeAndLeaderboardId(timeScope, leaderboardId);
    }

    public static void RetrieveScoresForLeaderboard(bool friendsOnly, int timeScope, int start, int end, string leaderboardId)
    {
        if (OnDevice)
            _gameCenterRetrieveScoresForLeaderboard(friendsOnly, timeScope, start, end, leaderboardId);
    }

    public static void ReportAchievement(string achievementId, float percent)
    {
        if (OnDevice)
            _gameCenterReportAchievement(achievementId, percent);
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

    public static void ShowCompletionBannerForAchievements()
    {
        if (OnDevice)
            _gameCenterShowCompletionBannerForAchievements();
    }

    public static void IssueScoreChallenge(long score, long context, string leaderboardId, string[] playerIds, string message)
    {
        if (OnDevice)
            _gameCenterIssueScoreChallenge(score, context, leaderboardId, string.Join(PlayerIdSeparator, playerIds), message);
    }
}

// Receives the Game Center plugin's messages (object "GameCenterManager") as class-wide events.
// A message whose event has no handlers is dropped before its text is decoded. Main thread.
public class GameCenterManager : CallbackManagerBase
{
    static GameCenterManager()
    {
        CallbackManagerBase.InitializeManager(typeof(GameCenterManager));
    }

    public static event Action PlayerAuthenticated;
    public static event Action<string> PlayerFailedToAuthenticate;
    public static event Action<List<GameCenterPlayer>> FriendsLoaded;
    public static event Action<string> ProfilePhotoLoaded;
    public static event Action<string> ProfilePhotoFailed;
    public static event Action<List<GameCenterScore>> ScoresLoaded;
    public static event Action<string> ScoresFailedToLoad;
    public static event Action<List<GameCenterAchievement>> AchievementsLoaded;
    public static event Action<string> AchievementsFailedToLoad;

    static List<T> Decode<T>(string text, Func<IDictionary, T> make)
    {
        List<T> items = new List<T>();
        ArrayList entries = JsonHelpers.ParseArrayList(text);
        if (entries == null)
            return items;
        foreach (object entry in entries)
        {
            IDictionary fields = entry as IDictionary;
            if (fields != null)
                items.Add(make(fields));
        }
        return items;
    }

    public void playerAuthenticated(string text)
    {
        Action handlers = PlayerAuthenticated;
        if (handlers != null)
            handlers();
    }

    public void playerFailedToAuthenticate(string text)
    {
        Action<string> handlers = PlayerFailedToAuthenticate;
        if (handlers != null)
            handlers(text);
    }

    public void friendsLoaded(string text)
    {
        Action<List<GameCenterPlayer>> handlers = FriendsLoaded;
        if (handlers != null)
            handlers(Decode(text, entry => new GameCenterPlayer(entry)));
    }

    public void profilePhotoLoaded(string text)
    {
        Action<string> handlers = ProfilePhotoLoaded;
        if (handlers != null)
            handlers(text);
    }

    public void profilePhotoFailed(string text)
    {
        Action<string> handlers = ProfilePhotoFailed;
        if (handlers != null)
            handlers(text);
    }

    public void scoresLoaded(string text)
    {
        Action<List<GameCenterScore>> handlers = ScoresLoaded;
        if (handlers != null)
            handlers(Decode(text, entry => new GameCenterScore(entry)));
    }

    public void scoresFailedToLoad(string text)
    {
        Action<string> handlers = ScoresFailedToLoad;
        if (handlers != null)
            handlers(text);
    }

    public void achievementsLoaded(string text)
    {
        Action<List<GameCenterAchievement>> handlers = AchievementsLoaded;
        if (handlers != null)
            handlers(Decode(text, entry => new GameCenterAchievement(entry)));
    }

    public void achievementsFailedToLoad(string text)
    {
        Action<string> handlers = AchievementsFailedToLoad;
        if (handlers != null)
            handlers(text);
    }
}
