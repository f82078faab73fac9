using System;
using System.Collections.Generic;
using IlvarEngine;

// Receives the Game Center plugin's messages on the object "GameCenterManager" and raises one
// class-wide event per message. The list answers are decoded before anyone is asked (a malformed
// one is reported even when nobody listens); the challenge and identifier answers only when the
// event has subscribers. "gameCenterDisabled" has no receiver. Main thread.
public class GameCenterManager : CallbackManagerBase
{
    static GameCenterManager()
    {
        CallbackManagerBase.Initialize(typeof(GameCenterManager));
    }

    public static event Action<string> LoadPlayerDataFailed;
    public static event Action<List<GameCenterPlayer>> PlayerDataLoaded;
    public static event Action PlayerAuthenticated;
    public static event Action<string> PlayerFailedToAuthenticate;
    public static event Action PlayerLoggedOut;
    public static event Action<string> ProfilePhotoLoaded;
    public static event Action<string> ProfilePhotoFailed;
    public static event Action<string> LoadCategoryTitlesFailed;
    public static event Action<List<GameCenterLeaderboard>> CategoriesLoaded;
    public static event Action<string> ReportScoreFinished;
    public static event Action<string> ReportScoreFailed;
    public static event Action<string> RetrieveScoresFailed;
    public static event Action<List<GameCenterScore>> ScoresLoaded;
    public static event Action<string> RetrieveScoresForPlayerIdFailed;
    public static event Action<List<GameCenterScore>> ScoresForPlayerIdLoaded;
    public static event Action<string> ReportAchievementFailed;
    public static event Action<string> ReportAchievementFinished;
    public static event Action<string> LoadAchievementsFailed;
    public static event Action<List<GameCenterAchievement>> AchievementsLoaded;
    public static event Action<string> ResetAchievementsFailed;
    public static event Action ResetAchievementsFinished;
    public static event Action<string> RetrieveAchievementMetadataFailed;
    public static event Action<List<GameCenterAchievementMetadata>> AchievementMetadataLoaded;
    public static event Action<string> SelectChallengeablePlayerIDsFailed;
    public static event Action<List<object>> SelectChallengeablePlayerIDsFinished;
    public static event Action<GameCenterChallenge> ChallengeSelected;
    public static event Action<GameCenterChallenge> LocalPlayerCompletedChallenge;
    public static event Action<GameCenterChallenge> RemotePlayerCompletedChallenge;
    public static event Action<List<GameCenterChallenge>> ChallengesLoaded;
    public static event Action<string> ChallengesFailedToLoad;

    // A text that is not a JSON object raises, failing the message.
    static GameCenterChallenge Challenge(string text)
    {
        return new GameCenterChallenge(JsonHelpers.DictionaryFromJson(text));
    }

    public void loadPlayerDataDidFail(string text)
    {
        Action<string> handlers = LoadPlayerDataFailed;
        if (handlers != null)
            handlers(text);
    }

    public void loadPlayerDataDidLoad(string text)
    {
        List<GameCenterPlayer> items = GameCenterPlayer.FromJson(text);
        Action<List<GameCenterPlayer>> handlers = PlayerDataLoaded;
        if (handlers != null)
            handlers(items);
    }

    public void playerDidAuthenticate()
    {
        Action handlers = PlayerAuthenticated;
        if (handlers != null)
            handlers();
    }

    public void playerAuthenticationFailed(string text)
    {
        Action<string> handlers = PlayerFailedToAuthenticate;
        if (handlers != null)
            handlers(text);
    }

    public void playerDidLogOut()
    {
        Action handlers = PlayerLoggedOut;
        if (handlers != null)
            handlers();
    }

    public void loadProfilePhotoDidLoad(string text)
    {
        Action<string> handlers = ProfilePhotoLoaded;
        if (handlers != null)
            handlers(text);
    }

    public void loadProfilePhotoDidFail(string text)
    {
        Action<string> handlers = ProfilePhotoFailed;
        if (handlers != null)
            handlers(text);
    }

    public void loadCategoryTitlesDidFail(string text)
    {
        Action<string> handlers = LoadCategoryTitlesFailed;
        if (handlers != null)
            handlers(text);
    }

    public void categoriesDidLoad(string text)
    {
        List<GameCenterLeaderboard> items = GameCenterLeaderboard.FromJson(text);
        Action<List<GameCenterLeaderboard>> handlers = CategoriesLoaded;
        if (handlers != null)
            handlers(items);
    }

    public void reportScoreDidFinish(string text)
    {
        Action<string> handlers = ReportScoreFinished;
        if (handlers != null)
            handlers(text);
    }

    public void reportScoreDidFail(string text)
    {
        Action<string> handlers = ReportScoreFailed;
        if (handlers != null)
            handlers(text);
    }

    public void retrieveScoresDidFail(string text)
    {
        Action<string> handlers = RetrieveScoresFailed;
        if (handlers != null)
            handlers(text);
    }

    public void retrieveScoresDidLoad(string text)
    {
        List<GameCenterScore> items = GameCenterScore.FromJson(text);
        Action<List<GameCenterScore>> handlers = ScoresLoaded;
        if (handlers != null)
            handlers(items);
    }

    public void retrieveScoresForPlayerIdDidFail(string text)
    {
        Action<string> handlers = RetrieveScoresForPlayerIdFailed;
        if (handlers != null)
            handlers(text);
    }

    public void retrieveScoresForPlayerIdDidLoad(string text)
    {
        List<GameCenterScore> items = GameCenterScore.FromJson(text);
        Action<List<GameCenterScore>> handlers = ScoresForPlayerIdLoaded;
        if (handlers != null)
            handlers(items);
    }

    public void reportAchievementDidFail(string text)
    {
        Action<string> handlers = ReportAchievementFailed;
        if (handlers != null)
            handlers(text);
    }

    public void reportAchievementDidFinish(string text)
    {
        Action<string> handlers = ReportAchievementFinished;
        if (handlers != null)
            handlers(text);
    }

    public void loadAchievementsDidFail(string text)
    {
        Action<string> handlers = LoadAchievementsFailed;
        if (handlers != null)
            handlers(text);
    }

    public void achievementsDidLoad(string text)
    {
        List<GameCenterAchievement> items = GameCenterAchievement.FromJson(text);
        Action<List<GameCenterAchievement>> handlers = AchievementsLoaded;
        if (handlers != null)
            handlers(items);
    }

    public void resetAchievementsDidFail(string text)
    {
        Action<string> handlers = ResetAchievementsFailed;
        if (handlers != null)
            handlers(text);
    }

    public void resetAchievementsDidFinish(string text)
    {
        Action handlers = ResetAchievementsFinished;
        if (handlers != null)
            handlers();
    }

    public void retrieveAchievementsMetaDataDidFail(string text)
    {
        Action<string> handlers = RetrieveAchievementMetadataFailed;
        if (handlers != null)
            handlers(text);
    }

    public void achievementMetadataDidLoad(string text)
    {
        List<GameCenterAchievementMetadata> items = GameCenterAchievementMetadata.FromJson(text);
        Action<List<GameCenterAchievementMetadata>> handlers = AchievementMetadataLoaded;
        if (handlers != null)
            handlers(items);
    }

    public void selectChallengeablePlayerIDsDidFail(string text)
    {
        Action<string> handlers = SelectChallengeablePlayerIDsFailed;
        if (handlers != null)
            handlers(text);
    }

    public void selectChallengeablePlayerIDsDidFinish(string text)
    {
        Action<List<object>> handlers = SelectChallengeablePlayerIDsFinished;
        if (handlers != null)
            handlers(JsonHelpers.ListFromJson(text));
    }

    public void localPlayerDidSelectChallenge(string text)
    {
        Action<GameCenterChallenge> handlers = ChallengeSelected;
        if (handlers != null)
            handlers(Challenge(text));
    }

    public void localPlayerDidCompleteChallenge(string text)
    {
        Action<GameCenterChallenge> handlers = LocalPlayerCompletedChallenge;
        if (handlers != null)
            handlers(Challenge(text));
    }

    public void remotePlayerDidCompleteChallenge(string text)
    {
        Action<GameCenterChallenge> handlers = RemotePlayerCompletedChallenge;
        if (handlers != null)
            handlers(Challenge(text));
    }

    public void challengesLoaded(string text)
    {
        Action<List<GameCenterChallenge>> handlers = ChallengesLoaded;
        if (handlers != null)
            handlers(GameCenterChallenge.FromJson(text));
    }

    public void challengesFailedToLoad(string text)
    {
        Action<string> handlers = ChallengesFailedToLoad;
        if (handlers != null)
            handlers(text);
    }
}
