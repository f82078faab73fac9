using System.Collections.Generic;
using IlvarEngine;
using IlvarGame;
using IlvarGame.Presentation;

namespace IlvarTests
{
    public static class ServiceManagerTests
    {
        static string Scores(string board, params int[] values)
        {
            List<string> rows = new List<string>();
            for (int i = 0; i < values.Length; ++i)
                rows.Add("{\"category\": \"" + board + "\", \"playerId\": \"G:" + i + "\", \"alias\": \"friend" + i + "\", \"value\": " + values[i] + "}");
            return "[" + string.Join(", ", rows.ToArray()) + "]";
        }

        public static void SystemVersionsParseAsMajorPlusATenthOfMinor()
        {
            // text, version
            string[] texts = { "6.1.3", "7", "7.10", "", "6.0" };
            float[] versions = { 6.1f, 7f, 8f, 3f, 6f };
            for (int i = 0; i < texts.Length; ++i)
                Check.Near(versions[i], ServiceManager.ParseSystemVersion(texts[i]), 1e-5, "\"" + texts[i] + "\"");

            Game.NewRun();
            GameHost.SetSystemVersion("5.1.1");
            ServiceManager services = ServiceTestSupport.ReadyServices();
            Check.Near(5.1, services.SystemVersion, 1e-5, "read from the device at wake");
            Check.False(services.IsReadyForChallenges(), "below 6: no challenges");
            Game.Destroy(services);
        }

        public static void FriendAboveAndChallenges()
        {
            Game.NewRun();
            ServiceManager services = ServiceTestSupport.ReadyServices();
            string board = GameTexts.MainBoard;
            Check.True(services.AlreadyChallenged(0, board), "score 0 counts as challenged");
            Check.False(services.AlreadyChallenged(10, board), "nothing challenged yet");
            Check.True(services.FindFriendAbove(board, 10) == null, "no rows");
            GameHost.PostMessage("GameCenterManager", "retrieveScoresDidLoad", Scores(board, 300, 200, 100));
            GameHost.RunFrame();
            Check.Equal(200, services.FindFriendAbove(board, 150).Score, "150: the row with 200");
            Check.Equal(300, services.FindFriendAbove(board, 500).Score, "above all: the first row");
            Check.Equal(100, services.FindFriendAbove(board, 50).Score, "below all: the lowest row above");

            GameHost.PostMessage("GameCenterManager", "loadPlayerDataDidLoad", "[{\"playerId\": \"G:0\", \"alias\": \"a\"}, {\"playerId\": \"G:1\", \"alias\": \"b\"}, {\"playerId\": \"G:2\", \"alias\": \"c\"}]");
            GameHost.RunFrame();
            Check.Equal(3, services.Friends.Count, "friends loaded");
            services.ChallengeFriends(100, board);
            Check.Equal("", Game.Calls(), "every friend higher: nothing issued");
            Check.True(services.AlreadyChallenged(100, board), "but the score is recorded");
            services.ChallengeFriends(250, board);
            Check.Equal("IssueScoreChallenge(250, 0, " + board + ", G:1,G:2, )", Game.Calls(), "the friends below 250");
            Game.Destroy(services);
            TestHost.TakeLogMessages();
        }

        public static void ScoreRequestsAndReports()
        {
            Game.NewRun();
            ServiceManager services = ServiceTestSupport.ReadyServices();
            services.LoadScores();
            string[] calls = GameHost.TakeGameCenterCalls();
            Check.Equal(12, calls.Length, "twelve score requests");
            string[] boards = ServiceManager.Leaderboards();
            for (int i = 0; i < calls.Length; ++i)
                Check.Equal("RetrieveScores(true, 2, 1, 100, " + boards[i] + ")", calls[i], "request " + i);
            Check.Equal(GameTexts.MainBoard + " " + GameTexts.StatBoard + " " + RoundController.LeaderboardId(6) + " " + RoundController.LeaderboardId(1),
                        string.Join(" ", boards, 0, 4), "main, statistic, then world 6 and world 1");
            services.ReportAchievement("a1");
            services.ReportAchievement("a1");
            services.ReportScore(77, "b");
            Check.Equal("ReportAchievement(a1, 100) ReportScore(77, 0, b)", Game.Calls(), "an achievement is reported once");
            Game.Destroy(services);
        }

        public static void ANewPlayerClearsAndReKeysTheCachesWhichSurviveARestart()
        {
            Game.NewRun();
            GameHost.SetGameCenterPlayer("G:first", true);
            ServiceManager services = ServiceTestSupport.ReadyServices();
            string board = GameTexts.StatBoard;
            GameHost.PostMessage("GameCenterManager", "retrieveScoresDidLoad", Scores(board, 40, 30));
            GameHost.PostMessage("GameCenterManager", "loadPlayerDataDidLoad", "[{\"playerId\": \"G:0\", \"alias\": \"a\"}]");
            GameHost.PostMessage("GameCenterManager", "achievementsDidLoad", "[{\"identifier\": \"done\", \"completed\": true}]");
            int loaded = 0;
            System.Action<string> counter = id => { if (id == board) ++loaded; };
            ServiceManager.ScoresLoaded += counter;
            GameHost.RunFrame();
            ServiceManager.ScoresLoaded -= counter;
            Check.Equal(1, loaded, "ScoresLoaded raised");
            Check.True(services.IsAchievementReported("done"), "completed achievements recorded");
            Game.Destroy(services);

            // A restart: the caches come back from the preferences.
            services = new GameObject("Services").AddComponent<ServiceManager>();
            Check.Equal(40, services.FindFriendAbove(board, 35).Score, "the score cache survives");
            Check.Equal(1, services.Friends.Count, "the friends survive");
            Check.True(services.IsAchievementReported("done"), "the achievements survive");
            Check.Equal("G:first", services.LastPlayerId, "the player");
            Game.Destroy(services);

            GameHost.SetGameCenterPlayer("G:second", true);
            services = ServiceTestSupport.ReadyServices();
            Check.Equal("G:second", services.LastPlayerId, "a new player");
            Check.Equal(0, services.Friends.Count, "friends cleared");
            Check.False(services.IsAchievementReported("done"), "achievements cleared");
            Check.True(services.FindFriendAbove(board, 35) == null, "scores cleared");
            Check.Equal(12, services.ScoreCache.Count, "the twelve leaderboards");
            Game.Destroy(services);
            TestHost.TakeLogMessages();
        }

        // A live localization manager offering English only, with a header row and key, text pairs.
        static LocalizationManager EnglishTexts(params string[] keysAndTexts)
        {
            GameObject holder = new GameObject("Texts");
            holder.SetActive(false);
            LocalizationManager texts = holder.AddComponent<LocalizationManager>();
            texts.languageCycle = new[] { ELanguageID.English };
            List<LocalizationManager.TextEntry> rows = new List<LocalizationManager.TextEntry>();
            rows.Add(new LocalizationManager.TextEntry { cells = new[] { "KEY", "", "English" } });
            for (int i = 0; i + 1 < keysAndTexts.Length; i += 2)
                rows.Add(new LocalizationManager.TextEntry { cells = new[] { keysAndTexts[i], "", keysAndTexts[i + 1] } });
            texts.textEntries = rows.ToArray();
            holder.SetActive(true);
            return texts;
        }

        public static void NoInternetShowsTheLocalizedAlert()
        {
            Game.NewRun();
            LocalizationManager texts = EnglishTexts(GameTexts.NoInternetTitle, "No connection", GameTexts.NoInternetMessage,
                                                     "Connect to the internet.", GameTexts.OkButton, "OK");
            ServiceManager services = ServiceTestSupport.ReadyServices();
            GameHost.SetReachable(false);
            Check.False(services.CheckInternet(), "no network");
            Check.Equal("ShowAlert(No connection, Connect to the internet., [\"OK\"])", Game.Calls(), "the three localized texts");
            Check.False(ServiceManager.CheckOnlineAndGameCenter(), "not online");
            Check.Equal("ShowAlert(No connection, Connect to the internet., [\"OK\"])", Game.Calls(), "the same alert");
            GameHost.SetReachable(true);
            Check.True(ServiceManager.CheckOnlineAndGameCenter(), "online and ready");
            Check.Equal("", Game.Calls(), "no alert");
            Game.Destroy(texts);
            Game.Destroy(services);
        }

        public static void UnreadableStoredXmlCountsAsAbsent()
        {
            Game.NewRun();
            PlayerPrefs.SetString(GameTexts.FriendsKey, "<not xml");
            ServiceManager services = new GameObject("Services").AddComponent<ServiceManager>();
            Check.True(services.Friends == null, "no friends list");
            Check.Equal(1, Game.CountStartingWith(TestHost.TakeLogMessages(), "[Log] Preference " + GameTexts.FriendsKey), "one log line");
            Game.Destroy(services);
        }
    }
}
