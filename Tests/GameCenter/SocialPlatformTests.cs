using System;
using System.Collections.Generic;
using System.Reflection;
using IlvarEngine;
using IlvarEngine.SocialPlatforms;
using IlvarEngine.SocialPlatforms.GameCenter;
using IlvarEngine.SocialPlatforms.Impl;

namespace IlvarTests
{
    // A platform that records which of its operations were called.
    public class RecordingPlatform : ISocialPlatform
    {
        public readonly List<string> Calls = new List<string>();
        readonly LocalUser m_User = new LocalUser();

        public ILocalUser localUser { get { Calls.Add("localUser"); return m_User; } }
        public void LoadUsers(string[] userIDs, Action<IUserProfile[]> callback) { Calls.Add("LoadUsers"); }
        public void ReportProgress(string id, double progress, Action<bool> callback) { Calls.Add("ReportProgress " + id + " " + progress); }
        public void LoadAchievementDescriptions(Action<IAchievementDescription[]> callback) { Calls.Add("LoadAchievementDescriptions"); }
        public void LoadAchievements(Action<IAchievement[]> callback) { Calls.Add("LoadAchievements"); }
        public IAchievement CreateAchievement() { Calls.Add("CreateAchievement"); return new Achievement(); }
        public void ReportScore(long score, string board, Action<bool> callback) { Calls.Add("ReportScore " + score + " " + board); }
        public void LoadScores(string leaderboardID, Action<IScore[]> callback) { Calls.Add("LoadScores " + leaderboardID); }
        public ILeaderboard CreateLeaderboard() { Calls.Add("CreateLeaderboard"); return new Leaderboard(); }
        public void ShowAchievementsUI() { Calls.Add("ShowAchievementsUI"); }
        public void ShowLeaderboardUI() { Calls.Add("ShowLeaderboardUI"); }
        public void Authenticate(ILocalUser user, Action<bool> callback) { Calls.Add("Authenticate"); }
        public void LoadFriends(ILocalUser user, Action<bool> callback) { Calls.Add("LoadFriends"); }
        public void LoadScores(ILeaderboard board, Action<bool> callback) { Calls.Add("LoadScores board"); }
        public bool IsLoading(ILeaderboard board) { Calls.Add("IsLoading"); return true; }

        public string Take()
        {
            string calls = string.Join(", ", Calls.ToArray());
            Calls.Clear();
            return calls;
        }
    }

    public static class SocialPlatformTests
    {
        static GameCenterPlatform StartGameCenter()
        {
            GameCenterHost.Reset("6.1");
            Gc.ResetManagedState();
            Recorded.Take();
            TestHost.TakeLogMessages();
            return new GameCenterPlatform();
        }

        static void RunFrames()
        {
            for (int i = 0; i < 20 && (GameCenterHost.Pump() > 0 || GameCenterHost.QueuedCount() > 0); ++i)
                GameCenterHost.Flush();
            GameCenterHost.Flush();
        }

        // A fresh local platform whose shared local user is signed out.
        static LocalPlatform StartLocal()
        {
            typeof(LocalPlatform).GetField("s_LocalUser", BindingFlags.Static | BindingFlags.NonPublic).SetValue(null, null);
            Recorded.Take();
            TestHost.TakeLogMessages();
            return new LocalPlatform();
        }

        static LocalPlatform SignedInLocal()
        {
            LocalPlatform platform = StartLocal();
            platform.Authenticate(platform.localUser, null);
            return platform;
        }

        static int Count(string[] logs, string part)
        {
            int n = 0;
            foreach (string log in logs)
                if (log.Contains(part))
                    ++n;
            return n;
        }

        // ---- Facade ----

        public static void TheFacadeForwardsToThePlatformActiveAtEachCall()
        {
            ActivePlatform.Instance = null;
            ISocialPlatform first = Social.Active;
            Check.True(first is GameCenterPlatform, "the player's platform is Game Center");
            Check.True(ReferenceEquals(first, Social.Active), "read twice: the same object");
            Social.Active = null;
            Check.True(Social.Active is GameCenterPlatform && !ReferenceEquals(first, Social.Active), "after null: a fresh Game Center platform");

            RecordingPlatform a = new RecordingPlatform();
            Social.Active = a;
            Action[] calls = {
                () => { ILocalUser u = Social.localUser; },
                () => Social.LoadUsers(new[] {"x"}, null),
                () => Social.ReportProgress("ach", 50.0, null),
                () => Social.LoadAchievementDescriptions(null),
                () => Social.LoadAchievements(null),
                () => Social.ReportScore(7, "b", null),
                () => Social.LoadScores("b", null),
                () => Social.CreateLeaderboard(),
                () => Social.CreateAchievement(),
                () => Social.ShowAchievementsUI(),
                () => Social.ShowLeaderboardUI(),
                // The data objects forward too.
                () => new LocalUser().Authenticate(null),
                () => new LocalUser().LoadFriends(null),
                () => new Achievement("ach", 20.0).ReportProgress(null),
                () => new Score("b", 9).ReportScore(null),
                () => new Leaderboard().LoadScores(null),
                () => { bool loading = new Leaderboard().loading; },
            };
            string[] expected = {
                "localUser", "LoadUsers", "ReportProgress ach 50", "LoadAchievementDescriptions", "LoadAchievements", "ReportScore 7 b", "LoadScores b",
                "CreateLeaderboard", "CreateAchievement", "ShowAchievementsUI", "ShowLeaderboardUI", "Authenticate", "LoadFriends", "ReportProgress ach 20",
                "ReportScore 9 b", "LoadScores board", "IsLoading",
            };
            for (int i = 0; i < calls.Length; ++i)
            {
                calls[i]();
                Check.Equal(expected[i], a.Take(), "call " + i);
            }
            Check.True(new Leaderboard().loading, "loading is the platform's answer");
            a.Take();

            RecordingPlatform b = new RecordingPlatform();
            Social.ReportScore(1, "b", null);
            Social.Active = b;
            Social.ReportScore(2, "b", null);
            Check.Equal("ReportScore 1 b", a.Take(), "the first call to the first platform");
            Check.Equal("ReportScore 2 b", b.Take(), "the second to its replacement");
            ActivePlatform.Instance = null;
        }

        // ---- Data classes and records ----

        public static void RecordsConvertWithTheirEpochAndSixtyFourBitValues()
        {
            object[][] scores = {
                // low word, high word, value
                new object[] {-1, 0, 4294967295L},
                new object[] {-1, -1, -1L},
                new object[] {5, 1, 4294967301L},
                new object[] {0, 0, 0L},
            };
            foreach (object[] c in scores)
            {
                GcScoreData data = new GcScoreData();
                data.m_Category = "cat";
                data.m_ValueLow = (int)c[0];
                data.m_ValueHigh = (int)c[1];
                data.m_PlayerID = "p";
                data.m_FormattedValue = "f";
                data.m_Rank = 3;
                Score score = data.ToScore();
                Check.Equal(c[2], score.value, "value of " + c[0] + " " + c[1]);
                Check.Equal("cat p f 3", score.leaderboardID + " " + score.userID + " " + score.formattedValue + " " + score.rank, "the other fields");
            }
            int[][] dates = { new[] {0, 1970, 1, 1}, new[] {86400, 1970, 1, 2}, new[] {1000000000, 2001, 9, 9} };
            foreach (int[] d in dates)
            {
                GcScoreData score = new GcScoreData();
                score.m_Date = d[0];
                GcAchievementData achievement = new GcAchievementData();
                achievement.m_LastReportedDate = d[0];
                achievement.m_Completed = 1;
                DateTime expected = new DateTime(d[1], d[2], d[3]);
                Check.Equal(expected, score.ToScore().date.Date, "score date " + d[0]);
                Check.Equal(expected, achievement.ToAchievement().lastReportedDate.Date, "achievement date " + d[0]);
                Check.True(achievement.ToAchievement().completed, "completed from 1");
            }
            Check.Equal(new DateTime(1970, 1, 1, 0, 0, 0), new GcScoreData().ToScore().date, "midnight exactly");

            GcUserProfileData profile = new GcUserProfileData();
            profile.userName = "Ann";
            profile.userID = "G:1";
            profile.isFriend = 1;
            UserProfile[] profiles = new UserProfile[2];
            TestHost.TakeLogMessages();
            profile.AddToArray(ref profiles, 1);
            profile.AddToArray(ref profiles, 2);
            profile.AddToArray(ref profiles, -1);
            Check.True(profiles[0] == null && profiles[1].userName == "Ann" && profiles[1].isFriend && profiles[1].state == UserState.Offline, "stored at 1 only");
            Check.Equal(2, TestHost.TakeLogMessages().Length, "one notice per index outside the array");

            GcAchievementDescriptionData description = new GcAchievementDescriptionData();
            description.m_Identifier = "d";
            description.m_Hidden = 2;
            description.m_Points = 15;
            AchievementDescription converted = description.ToAchievementDescription();
            Check.True(converted.hidden && converted.points == 15 && converted.id == "d", "hidden is any non-zero");
        }

        public static void NewDataObjectsStartFromTheirDefaults()
        {
            ActivePlatform.Instance = new RecordingPlatform();
            Leaderboard board = new Leaderboard();
            Check.Equal("1 10", board.range.from + " " + board.range.count, "range");
            Check.Equal(TimeScope.AllTime, board.timeScope, "all time");
            Check.Equal(UserScope.Global, board.userScope, "everyone");
            Check.Equal(0, board.scores.Length, "no scores");
            Check.Equal(0L, board.localUserScore.value, "a local score of 0");
            Check.Equal(board.id, board.title, "the default literal for ID and title");
            string text = board.ToString();
            Check.True(text.Contains("scores 0") && text.Contains("user filter 0"), "both counts 0: " + text);

            Score score = new Score("b", 5);
            Check.Equal(-1, score.rank, "two-argument score: rank -1");
            Check.Equal("", score.formattedValue, "an empty formatted value");
            Check.Equal(new UserProfile().id, score.userID, "the default user ID");
            Check.Equal(-1L, new Score().value, "the default score");

            Achievement achievement = new Achievement();
            Check.Equal(DateTime.MinValue, achievement.lastReportedDate, "never reported");
            Check.False(achievement.completed || achievement.hidden, "neither completed nor hidden");

            UserProfile user = new UserProfile();
            Check.Equal("32x32", user.image.width + "x" + user.image.height, "the default image");
            Check.Equal(UserState.Offline, user.state, "offline");
            Check.Equal("0x0", new UserProfile("n", "i", true).image.width + "x" + new UserProfile("n", "i", true).image.height, "the short form's image");
            Check.Equal(0, new LocalUser().friends.Length, "no friends");
            ActivePlatform.Instance = null;
        }

        // ---- Game Center platform without answers from the service ----

        public static void GameCenterRequestsSignedOutAnswerAtOnceAndReachNothing()
        {
            GameCenterPlatform platform = StartGameCenter();
            platform.LoadAchievements(Recorded.Achievements("Achievements"));
            platform.LoadAchievementDescriptions(d => Recorded.Add("Descriptions(" + d.Length + ")"));
            platform.ReportProgress("a", 10, Recorded.Bool("Progress"));
            platform.ReportScore(1, "b", Recorded.Bool("Score"));
            platform.LoadScores("b", Recorded.Scores("Scores"));
            platform.LoadScores(new Leaderboard(), Recorded.Bool("Leaderboard"));
            platform.LoadUsers(new[] {"x"}, Recorded.Users("Users"));
            Check.Equal("Achievements([]) | Descriptions(0) | Progress(False) | Score(False) | Scores([]) | Leaderboard(False) | Users([])", Recorded.Take(),
                        "each answered during its call");
            Check.Equal(7, TestHost.TakeLogMessages().Length, "one notice each");
            Check.False(platform.IsLoading(new Leaderboard()), "not loading");
            Check.Equal(0, GameCenterHost.Pump() + GameCenterHost.QueuedCount(), "nothing reached the service");
            Check.Equal(0, Gc.Requests().Count, "no leaderboard request");
            // Null completions are allowed.
            platform.LoadAchievements(null);
            platform.ReportScore(1, "b", null);
            TestHost.TakeLogMessages();
        }

        public static void GameCenterDeliveriesFillTheirArraysAndCallTheLatestCompletion()
        {
            GameCenterPlatform platform = StartGameCenter();
            platform.Authenticate(platform.localUser, null);
            RunFrames();
            Check.True(platform.localUser.authenticated, "signed in");

            // Two reports before an answer: both answers go to the second completion.
            platform.ReportScore(1, "b", Recorded.Bool("First"));
            platform.ReportScore(2, "b", Recorded.Bool("Second"));
            RunFrames();
            Check.Equal("Second(True) | Second(True)", Recorded.Take(), "the slot holds the latest");

            // A failed friends load still hands the friends over.
            platform.LoadFriends(platform.localUser, Recorded.Bool("Friends"));
            RunFrames();
            Recorded.Take();
            GcUserProfileData friend = new GcUserProfileData();
            friend.userName = "Ann";
            friend.userID = "G:1";
            friend.isFriend = 1;
            Texture2D photo = new Texture2D(2, 2);
            object[][] deliveries = {
                new object[] {"ClearFriends", 1}, new object[] {"SetFriends", friend, 0}, new object[] {"SetFriendImage", photo, 0},
                new object[] {"SetFriendImage", photo, 1}, new object[] {"TriggerFriendsCallbackWrapper", 0},
            };
            TestHost.TakeLogMessages();
            foreach (object[] d in deliveries)
            {
                object[] arguments = new object[d.Length - 1];
                Array.Copy(d, 1, arguments, 0, arguments.Length);
                Gc.Call((string)d[0], arguments);
            }
            Check.Equal("Friends(False)", Recorded.Take(), "reported false");
            Check.Equal("[Ann G:1 True 2x2]", Recorded.Describe(platform.localUser.friends), "yet copied, the image at 1 not stored");
            Check.Equal(1, TestHost.TakeLogMessages().Length, "one notice for index 1");
            Gc.Call("ClearFriends", 2);
            Gc.Call("FriendsCallbackWrapper", 1);
            Check.Equal("Friends(True)", Recorded.Take(), "the back end's other name for the end");
            Check.Equal("[null, null]", Recorded.Describe(platform.localUser.friends), "a new size: a new array");

            // Users end with or without an argument.
            Gc.SetSlot("s_UsersCallback", Recorded.Users("Users"));
            Gc.Call("ClearUsers", 1);
            Gc.Call("SetUser", friend, 0);
            Gc.Call("TriggerUsersCallbackWrapper");
            Gc.Call("TriggerUsersCallbackWrapper", 1);
            Check.Equal("Users([Ann G:1 True none]) | Users([Ann G:1 True none])", Recorded.Take(), "both forms");

            // Descriptions: a bad index raises for the record and is a notice for the image.
            platform.LoadAchievementDescriptions(d => Recorded.Add("Descriptions(" + d.Length + ")"));
            RunFrames();
            Recorded.Take();
            TestHost.TakeLogMessages();
            Gc.Call("ClearAchievementDescriptions", 0);
            Gc.Call("TriggerAchievementDescriptionCallback");
            Check.Equal("Descriptions(0)", Recorded.Take(), "an empty cache is handed over");
            Check.Equal(1, Count(TestHost.TakeLogMessages(), "No achievement descriptions"), "with a notice");
            Gc.Call("ClearAchievementDescriptions", 1);
            Check.Throws<IndexOutOfRangeException>(() => Gc.Call("SetAchievementDescription", new GcAchievementDescriptionData(), 1), "index 1 of 1");
            Gc.Call("SetAchievementDescriptionImage", photo, 1);
            Check.Equal(1, TestHost.TakeLogMessages().Length, "an image outside: a notice");

            // Achievements: an empty answer has its notice.
            platform.LoadAchievements(Recorded.Achievements("Achievements"));
            RunFrames();
            Recorded.Take();
            TestHost.TakeLogMessages();
            Gc.Call("AchievementCallbackWrapper", (object)new GcAchievementData[0]);
            Check.Equal("Achievements([])", Recorded.Take(), "an empty array");
            Check.Equal(1, Count(TestHost.TakeLogMessages(), "No achievements"), "one notice");
            TestHost.TakeLogMessages();
        }

        // ---- Local platform ----

        public static void LocalRequestsBeforeSignInLogAndNeverAnswer()
        {
            LocalPlatform platform = StartLocal();
            Action[] calls = {
                () => platform.LoadFriends(platform.localUser, Recorded.Bool("Friends")),
                () => platform.LoadUsers(new[] {"1001"}, Recorded.Users("Users")),
                () => platform.ReportProgress("first_throw", 10, Recorded.Bool("Progress")),
                () => platform.LoadAchievementDescriptions(d => Recorded.Add("Descriptions")),
                () => platform.LoadAchievements(Recorded.Achievements("Achievements")),
                () => platform.ReportScore(1, "sample_leaderboard", Recorded.Bool("Score")),
                () => platform.LoadScores("sample_leaderboard", Recorded.Scores("Scores")),
                () => platform.LoadScores(new Leaderboard(), Recorded.Bool("Leaderboard")),
                () => Check.False(platform.IsLoading(new Leaderboard()), "not loading"),
            };
            for (int i = 0; i < calls.Length; ++i)
            {
                calls[i]();
                Check.Equal("", Recorded.Take(), "no completion " + i);
                string[] logs = TestHost.TakeLogMessages();
                Check.True(logs.Length == 1 && logs[0].StartsWith("[Error]"), "one error " + i + ": " + string.Join(" | ", logs));
            }
            platform.ShowAchievementsUI();
            platform.ShowLeaderboardUI();
            Check.Equal(2, TestHost.TakeLogMessages().Length, "the screens only log");
            Check.True(platform.CreateLeaderboard() is Leaderboard && platform.CreateAchievement() is Achievement, "created signed out too");
        }

        public static void LocalSignInFillsTheSampleSetAndRanksScores()
        {
            LocalPlatform platform = StartLocal();
            platform.Authenticate(platform.localUser, Recorded.Bool("Authenticate"));
            Check.Equal("Authenticate(True)", Recorded.Take(), "answered at once");
            ILocalUser user = platform.localUser;
            Check.True(user.authenticated && !user.underage && user.id != new UserProfile().id, "signed in under the local ID");
            Texture2D sample = user.image;
            Check.Equal("32x32", sample.width + "x" + sample.height, "the sample texture");
            int[][] pixels = { new[] {1, 1, 1}, new[] {1, 2, 0}, new[] {3, 1, 1}, new[] {0, 5, 0} };
            foreach (int[] p in pixels)
                Check.Equal(p[2] == 1 ? "white" : "gray", sample.GetPixel(p[0], p[1]).r > 0.9f ? "white" : "gray", "pixel " + p[0] + "," + p[1]);

            platform.LoadScores("sample_leaderboard", Recorded.Scores("Scores"));
            Check.Equal("Scores([1001 300 #1, 1002 255 #2, 1003 55 #3, 1004 10 #4])", Recorded.Take(), "the sample scores");
            platform.ReportScore(400, "sample_leaderboard", Recorded.Bool("Score"));
            platform.LoadScores("sample_leaderboard", Recorded.Scores("Scores"));
            Check.Equal("Score(True) | Scores([1001 300 #2, 1002 255 #3, 1003 55 #4, 1004 10 #5, " + user.id + " 400 #1])", Recorded.Take(),
                        "400 ranks first yet stays last");
            platform.ReportScore(1, "nosuch", Recorded.Bool("Score"));
            platform.LoadScores("nosuch", Recorded.Scores("Scores"));
            Check.Equal("Score(False) | Scores([])", Recorded.Take(), "an unknown board");
            Check.Equal(2, Count(TestHost.TakeLogMessages(), "[Error]"), "each with an error");

            Leaderboard board = new Leaderboard();
            board.id = "sample_leaderboard";
            platform.LoadScores(board, Recorded.Bool("Board"));
            Check.Equal("Board(True)", Recorded.Take(), "a board load");
            Check.Equal(5u, board.maxRange, "its maximum range is its count");
            Check.Equal(400L, board.localUserScore.value, "the local user's score found");
            Check.False(platform.IsLoading(board), "never loading");

            platform.LoadUsers(new[] {"1004", "1002", "nobody"}, Recorded.Users("Users"));
            Check.Equal("Users([Dario 1004 False 32x32, Bram 1002 True 32x32])", Recorded.Take(), "users, then friends, per ID");
            platform.LoadFriends(user, Recorded.Bool("Friends"));
            Check.Equal("Friends(True)", Recorded.Take(), "friends loaded");
            Check.Equal(3, user.friends.Length, "three friends");

            platform.Authenticate(user, null);
            platform.LoadFriends(user, null);
            Check.Equal(6, user.friends.Length, "a second sign-in doubles the samples");
            platform.LoadAchievementDescriptions(d => Recorded.Add("Descriptions(" + d.Length + ")"));
            Check.Equal("Descriptions(6)", Recorded.Take(), "descriptions doubled too");
            TestHost.TakeLogMessages();
        }

        public static void LocalProgressUpdatesOrAppends()
        {
            LocalPlatform platform = SignedInLocal();
            string[][] steps = {
                // id, percent, answer, the achievements after it
                new[] {"first_throw", "100", "True", "first_throw 100 True"},
                new[] {"first_throw", "50", "True", "first_throw 100 True, first_throw 50 False"},
                new[] {"first_throw", "70", "True", "first_throw 100 True, first_throw 70 False"},
                new[] {"collector", "30", "True", "first_throw 100 True, first_throw 70 False, collector 30 False"},
                new[] {"undescribed", "10", "False", "first_throw 100 True, first_throw 70 False, collector 30 False"},
            };
            foreach (string[] s in steps)
            {
                platform.ReportProgress(s[0], double.Parse(s[1]), Recorded.Bool("Progress"));
                Check.Equal("Progress(" + s[2] + ")", Recorded.Take(), s[0] + " " + s[1]);
                platform.LoadAchievements(all =>
                {
                    List<string> items = new List<string>();
                    foreach (IAchievement a in all)
                        items.Add(a.id + " " + a.percentCompleted + " " + a.completed);
                    Recorded.Add(string.Join(", ", items.ToArray()));
                });
                Check.Equal(s[3], Recorded.Take(), "after " + s[0] + " " + s[1]);
            }
            Check.Equal(1, Count(TestHost.TakeLogMessages(), "[Error]"), "the undescribed one is an error");
        }
    }
}
