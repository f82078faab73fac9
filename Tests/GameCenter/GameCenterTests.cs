using System;
using System.Runtime.CompilerServices;
using System.Threading;
using IlvarEngine;
using IlvarEngine.SocialPlatforms;
using IlvarEngine.SocialPlatforms.GameCenter;
using IlvarEngine.SocialPlatforms.Impl;

namespace IlvarTests
{
    public static class GameCenterHost
    {
        // Forgets the back end and the local service; the system version it compares (null: the system's).
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void Reset(string systemVersion);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void SetAvailable(bool available);
        // "id:alias:friend" entries.
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void SetPlayers(string[] players);
        // The date in seconds since 1970.
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void SetAchievement(string id, double percent, double date);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void AddScore(string category, string playerId, long value);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void SetLeaderboardTitle(string category, string title);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void FailNext(string kind);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void SetWorkers(int count);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern bool WaitIdle();
        // Runs the service's waiting handlers: what the shell does beside its events.
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern int Pump();
        // One frame's delivery of the social callback queue.
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void Flush();
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern int QueuedCount();
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void Queue(string name, int value);
        // How many threads other than the main thread are attached to scripting now.
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern int AttachedWorkerCount();
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern int QueuedReleases();
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void RunReleases();
    }

    // The back end under the Game Center platform: requests through the platform, answers as the
    // scripts' completions and the objects they fill.
    public static class GameCenterTests
    {
        static GameCenterPlatform Start(string systemVersion)
        {
            GameCenterHost.Reset(systemVersion);
            Gc.ResetManagedState();
            Recorded.Take();
            return new GameCenterPlatform();
        }

        // Pumps and flushes until nothing waits: what the player's frames do.
        static void RunFrames()
        {
            for (int i = 0; i < 20 && (GameCenterHost.Pump() > 0 || GameCenterHost.QueuedCount() > 0); ++i)
                GameCenterHost.Flush();
            GameCenterHost.Flush();
        }

        static void SignIn(GameCenterPlatform platform)
        {
            platform.Authenticate(platform.localUser, null);
            RunFrames();
            Recorded.Take();
        }

        public static void SupportNeedsTheServiceAndSystemVersion41()
        {
            string[][] cases = {
                new[] {"4.0.9", "on", "Authenticate(False)"},
                new[] {"4.1", "off", "Authenticate(False)"},
                new[] {"4.1", "on", ""},
                new[] {"6.1.0-18-amd64", "on", ""},
            };
            foreach (string[] c in cases)
            {
                GameCenterPlatform platform = Start(c[0]);
                GameCenterHost.SetAvailable(c[1] == "on");
                platform.Authenticate(platform.localUser, Recorded.Bool("Authenticate"));
                // Unsupported answers during the call, not through the queue.
                Check.Equal(c[2], Recorded.Take(), "during the call: " + c[0] + " " + c[1]);
                Check.Equal(0, GameCenterHost.QueuedCount(), "nothing queued: " + c[0] + " " + c[1]);
            }
        }

        public static void AuthenticationAnswersThroughTheQueueThenAtOnce()
        {
            string[][] cases = {
                // version, the local player's image after sign-in
                new[] {"4.3", "76x76"},
                new[] {"5.0", "76x76"},
            };
            foreach (string[] c in cases)
            {
                GameCenterPlatform platform = Start(c[0]);
                platform.Authenticate(platform.localUser, Recorded.Bool("Authenticate"));
                Check.Equal("", Recorded.Take(), "no answer inside the call " + c[0]);
                // After 5.0 the sign-in's handler asks for the photo, whose handler answers.
                GameCenterHost.Pump();
                GameCenterHost.Pump();
                Check.Equal(1, GameCenterHost.QueuedCount(), "the handler queues the answer " + c[0]);
                GameCenterHost.Flush();
                Check.Equal("Authenticate(True)", Recorded.Take(), "delivered by the flush " + c[0]);
                ILocalUser user = platform.localUser;
                Check.True(user.authenticated, "signed in " + c[0]);
                Check.Equal("Player G:0", user.userName + " " + user.id, "the local player " + c[0]);
                Check.Equal(c[1], user.image.width + "x" + user.image.height, "the photo, a placeholder without one " + c[0]);
                platform.Authenticate(user, Recorded.Bool("Authenticate"));
                Check.Equal("Authenticate(True)", Recorded.Take(), "already signed in: at once " + c[0]);
            }
            GameCenterPlatform refused = Start("6.1");
            GameCenterHost.FailNext("authenticate");
            refused.Authenticate(refused.localUser, Recorded.Bool("Authenticate"));
            RunFrames();
            Check.Equal("Authenticate(False)", Recorded.Take(), "a refused sign-in");
            Check.False(refused.localUser.authenticated, "still signed out");
        }

        // Booleans arrive as int 1/0, the users' end also without argument.
        public static void TheQueueDeliversOneRecordPerFrameInOrder()
        {
            Start("6.1");
            Gc.SetSlot("s_ScoreCallback", Recorded.Bool("Score"));
            Gc.SetSlot("s_ProgressCallback", Recorded.Bool("Progress"));
            Gc.SetSlot("s_UsersCallback", Recorded.Users("Users"));
            GameCenterHost.Queue("ScoreCallbackWrapper", 1);
            GameCenterHost.Queue("TriggerUsersCallbackWrapper", -1000);
            GameCenterHost.Queue("NoSuchCallback", 3);
            GameCenterHost.Queue("ProgressCallbackWrapper", 0);
            string[] frames = {"Score(True)", "Users([])", "", "Progress(False)", ""};
            for (int i = 0; i < frames.Length; ++i)
            {
                GameCenterHost.Flush();
                Check.Equal(frames[i], Recorded.Take(), "frame " + i);
            }
            Check.Equal(0, GameCenterHost.QueuedCount(), "a missing method's record is removed too");
            TestHost.TakeLogMessages();
        }

        public static void FriendListsClearThenFillThenTrigger()
        {
            GameCenterPlatform platform = Start("6.1");
            platform.LoadFriends(platform.localUser, Recorded.Bool("Friends"));
            Check.Equal("Friends(False)", Recorded.Take(), "signed out: at once");
            SignIn(platform);
            platform.LoadFriends(platform.localUser, Recorded.Bool("Friends"));
            GameCenterHost.Pump();
            Check.Equal("", Recorded.Take(), "an empty list cleared");
            GameCenterHost.Flush();
            Check.Equal("Friends(True)", Recorded.Take(), "then its end, queued");
            Check.Equal("[]", Recorded.Describe(platform.localUser.friends), "no friends");

            GameCenterHost.SetPlayers(new[] {"G:1:Ann:friend", "G:2:Bob:friend", "G:3:Cy:other"});
            platform.LoadFriends(platform.localUser, Recorded.Bool("Friends"));
            RunFrames();
            Check.Equal("Friends(True)", Recorded.Take(), "two friends");
            Check.Equal("[Ann G:1 True 76x76, Bob G:2 True 76x76]", Recorded.Describe(platform.localUser.friends),
                        "photos after 5.0 (placeholders without one)");

            platform = Start("4.3");
            GameCenterHost.SetPlayers(new[] {"G:1:Ann:friend"});
            SignIn(platform);
            platform.LoadUsers(new[] {"G:3", "G:1"}, Recorded.Users("Users"));
            RunFrames();
            Check.Equal("Users([Ann G:1 True 76x76])", Recorded.Take(), "before 5.0: no photo calls (the record's placeholder), users end at once");
            platform.LoadUsers(new[] {"G:9"}, Recorded.Users("Users"));
            RunFrames();
            Check.Equal("Users([Ann G:1 True 76x76])", Recorded.Take(), "nobody found: no Clear, the array keeps its profiles");
            TestHost.TakeLogMessages();
        }

        public static void ProgressIsReportedOnlyWhenItGrows()
        {
            string[][] cases = {
                // cached percent (empty: none), reported percent, what scripts hear
                new[] {"80", "50", "Progress(False)"},
                new[] {"100", "100", "Progress(False)"},
                new[] {"50", "80", "Progress(True)"},
                new[] {"", "10", "Progress(True)"},
            };
            GameCenterPlatform platform = null;
            foreach (string[] c in cases)
            {
                platform = Start("6.1");
                if (c[0] != "")
                    GameCenterHost.SetAchievement("a.one", double.Parse(c[0]), 0);
                SignIn(platform);
                // The first report fills the cache from the service.
                platform.ReportProgress("a.one", double.Parse(c[1]), Recorded.Bool("Progress"));
                RunFrames();
                Check.Equal(c[2], Recorded.Take(), "cached " + c[0] + ", reported " + c[1]);
            }
            platform.LoadAchievements(Recorded.Achievements("Achievements"));
            RunFrames();
            Check.Equal("Achievements([a.one 10 False])", Recorded.Take(), "the report was kept");

            platform = Start("6.1");
            SignIn(platform);
            GameCenterHost.FailNext("achievements");
            platform.ReportProgress("a.one", 10, Recorded.Bool("Progress"));
            RunFrames();
            Check.Equal("Progress(False)", Recorded.Take(), "a failed cache fill still answers");
            GameCenterHost.FailNext("achievements");
            TestHost.TakeLogMessages();
            platform.LoadAchievements(Recorded.Achievements("Achievements"));
            RunFrames();
            Check.Equal("Achievements([])", Recorded.Take(), "a failed load: an empty array");
            Check.True(Array.Exists(TestHost.TakeLogMessages(), m => m.Contains("No achievements")), "with its notice");
        }

        // A date a person wrote into the store's file may lie beyond what the records' 32 bits hold:
        // it reads as the nearest date they hold.
        public static void DatesBeyondTheRecordsReadAsTheNearestTheyHold()
        {
            double[][] cases = {
                // seconds since 1970, the year read
                new[] {1e12, 2038}, new[] {-1e12, 1901}, new[] {1e9, 2001},
            };
            foreach (double[] c in cases)
            {
                GameCenterPlatform platform = Start("6.1");
                GameCenterHost.SetAchievement("a.one", 10, c[0]);
                SignIn(platform);
                IAchievement[] seen = null;
                platform.LoadAchievements(achievements => seen = achievements);
                RunFrames();
                Check.Equal((int)c[1], seen[0].lastReportedDate.Year, "reported at " + c[0]);
            }
            TestHost.TakeLogMessages();
        }

        public static void ScoresReportAndLoad()
        {
            GameCenterPlatform platform = Start("6.1");
            SignIn(platform);
            GameCenterHost.AddScore("board", "G:1", 5000000000L);
            GameCenterHost.AddScore("board", "G:2", 7);
            platform.ReportScore(42, "board", Recorded.Bool("Score"));
            RunFrames();
            Check.Equal("Score(True)", Recorded.Take(), "reported");
            platform.LoadScores("board", Recorded.Scores("Scores"));
            RunFrames();
            Check.Equal("Scores([G:1 5000000000 #1])", Recorded.Take(), "the top score, 64 bits whole");
            GameCenterPlatform.ResetAllAchievements(Recorded.Bool("Reset"));
            RunFrames();
            Check.Equal("Reset(True)", Recorded.Take(), "reset");
            GameCenterHost.FailNext("score");
            platform.ReportScore(1, "board", Recorded.Bool("Score"));
            RunFrames();
            Check.Equal("Score(False)", Recorded.Take(), "a failed report");
        }

        static string DescribeBoard(Leaderboard board)
        {
            return Recorded.Describe(board.scores) + " local " + board.localUserScore.userID + " " + board.localUserScore.value + ", max " + board.maxRange +
                   ", " + board.title;
        }

        public static void ALeaderboardLoadFillsItsBoardThenQueuesItsEnd()
        {
            GameCenterPlatform platform = Start("6.1");
            SignIn(platform);
            GameCenterHost.AddScore("board", "G:1", 30);
            GameCenterHost.AddScore("board", "G:0", 20);
            GameCenterHost.AddScore("board", "G:2", 10);
            GameCenterHost.SetLeaderboardTitle("board", "Best");
            Leaderboard board = (Leaderboard)platform.CreateLeaderboard();
            board.id = "board";
            board.range = new IlvarEngine.SocialPlatforms.Range(2, 2);
            Check.False(platform.IsLoading(board), "never loaded: not loading");
            platform.LoadScores(board, Recorded.Bool("Leaderboard"));
            Check.True(platform.IsLoading(board), "loading");
            GameCenterHost.Pump();
            Check.Equal("[G:0 20 #2, G:2 10 #3] local G:0 20, max 3, Best", DescribeBoard(board), "scores, local score, range and title");
            Check.False(platform.IsLoading(board), "done");
            Check.Equal("", Recorded.Take(), "the end waits for the frame");
            GameCenterHost.Flush();
            Check.Equal("Leaderboard(True)", Recorded.Take(), "then the queued end");

            // With a user filter; the request's Dispose during the load frees nothing its handler uses.
            Leaderboard filtered = new Leaderboard();
            filtered.id = "board";
            filtered.SetUserFilter(new[] {"G:2"});
            platform.LoadScores(filtered, Recorded.Bool("Leaderboard"));
            Check.Equal(2, Gc.Requests().Count, "every load appends a request");
            GcLeaderboard request = Gc.Requests()[1];
            request.Dispose();
            Check.False(Gc.HasNative(request), "the pointer field is 0");
            GameCenterHost.Pump();
            GameCenterHost.Flush();
            Check.Equal("Leaderboard(True)", Recorded.Take(), "the handler still ran");
            Check.Equal("[G:2 10 #1]", Recorded.Describe(filtered.scores), "for the chosen player only");
            GameCenterHost.FailNext("scores");
            platform.LoadScores(board, Recorded.Bool("Leaderboard"));
            RunFrames();
            Check.Equal("Leaderboard(False)", Recorded.Take(), "a failed load");
            TestHost.TakeLogMessages();

            // Off the main thread (as the collector's finalizers run) the native request waits for it.
            GcLeaderboard finished = Gc.Requests()[0];
            GameCenterHost.RunReleases();
            Thread releaser = new Thread(() => finished.Dispose());
            releaser.Start();
            releaser.Join();
            Check.False(Gc.HasNative(finished), "detached at once");
            Check.Equal(1, GameCenterHost.QueuedReleases(), "its release queued for the main thread");
            GameCenterHost.RunReleases();
            Check.Equal(0, GameCenterHost.QueuedReleases(), "and run there");
        }

        public static void WorkerHandlersAttachForTheirCallsAndDetach()
        {
            GameCenterPlatform platform = Start("6.1");
            GameCenterHost.SetAchievement("a.one", 10, 0);
            SignIn(platform);
            GameCenterHost.SetWorkers(4);
            for (int i = 0; i < 6; ++i)
                platform.LoadAchievements(Recorded.Achievements("Achievements"));
            Check.True(GameCenterHost.WaitIdle(), "the handlers ran");
            string calls = Recorded.Take();
            Check.Equal(6, calls.Split('|').Length, "six answers from the workers to the last completion: " + calls);
            Check.Equal(0, GameCenterHost.AttachedWorkerCount(), "none left attached");
            Check.NothingLogged("no attach refused");
            GameCenterHost.SetWorkers(0);
        }
    }
}
