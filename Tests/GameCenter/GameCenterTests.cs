using System;
using System.Runtime.CompilerServices;
using System.Threading;
using IlvarEngine;
using IlvarEngine.SocialPlatforms.GameCenter;

namespace IlvarTests
{
    public static class GameCenterHost
    {
        // Forgets the back end and the local service; the system version it compares (null: the system's).
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void Reset(string systemVersion);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void SetAvailable(bool available);
        // "id:alias:friend" entries.
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void SetPlayers(string[] players);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void SetAchievement(string id, double percent);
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
    }

    public static class GameCenterTests
    {
        static void Start(string systemVersion)
        {
            GameCenterHost.Reset(systemVersion);
            Recorded.Take();
        }

        // Pumps and flushes until nothing waits: what the player's frames do.
        static void RunFrames()
        {
            for (int i = 0; i < 20 && (GameCenterHost.Pump() > 0 || GameCenterHost.QueuedCount() > 0); ++i)
                GameCenterHost.Flush();
            GameCenterHost.Flush();
        }

        static void SignIn()
        {
            GameCenterPlatform.Internal_Authenticate();
            RunFrames();
            Recorded.Take();
        }

        public static void SupportNeedsTheServiceAndSystemVersion41()
        {
            string[][] cases = {
                new[] {"4.0.9", "on", "AuthenticateCallbackWrapper(0)"},
                new[] {"4.1", "off", "AuthenticateCallbackWrapper(0)"},
                new[] {"4.1", "on", ""},
                new[] {"6.1.0-18-amd64", "on", ""},
            };
            foreach (string[] c in cases)
            {
                Start(c[0]);
                GameCenterHost.SetAvailable(c[1] == "on");
                GameCenterPlatform.Internal_Authenticate();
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
                Start(c[0]);
                GameCenterPlatform.Internal_Authenticate();
                Check.Equal("", Recorded.Take(), "no answer inside the call " + c[0]);
                // After 5.0 the sign-in's handler asks for the photo, whose handler answers.
                GameCenterHost.Pump();
                GameCenterHost.Pump();
                Check.Equal(1, GameCenterHost.QueuedCount(), "the handler queues the answer " + c[0]);
                GameCenterHost.Flush();
                Check.Equal("AuthenticateCallbackWrapper(1)", Recorded.Take(), "delivered by the flush " + c[0]);
                Check.True(GameCenterPlatform.Internal_Authenticated(), "signed in " + c[0]);
                Check.Equal("Player G:0", GameCenterPlatform.Internal_UserName() + " " + GameCenterPlatform.Internal_UserID(), "the local player " + c[0]);
                Texture2D image = GameCenterPlatform.Internal_UserImage();
                Check.Equal(c[1], image.width + "x" + image.height, "the photo, a placeholder without one " + c[0]);
                GameCenterPlatform.Internal_Authenticate();
                Check.Equal("AuthenticateCallbackWrapper(1)", Recorded.Take(), "already signed in: at once " + c[0]);
            }
            Start("6.1");
            GameCenterHost.FailNext("authenticate");
            GameCenterPlatform.Internal_Authenticate();
            RunFrames();
            Check.Equal("AuthenticateCallbackWrapper(0)", Recorded.Take(), "a refused sign-in");
            Check.False(GameCenterPlatform.Internal_Authenticated(), "still signed out");
        }

        public static void TheQueueDeliversOneRecordPerFrameInOrder()
        {
            Start("6.1");
            GameCenterHost.Queue("ScoreCallbackWrapper", 1);
            GameCenterHost.Queue("TriggerUsersCallbackWrapper", -1000);
            GameCenterHost.Queue("NoSuchCallback", 3);
            GameCenterHost.Queue("ProgressCallbackWrapper", 0);
            string[] frames = {"ScoreCallbackWrapper(1)", "TriggerUsersCallbackWrapper()", "", "ProgressCallbackWrapper(0)", ""};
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
            Start("6.1");
            GameCenterPlatform.Internal_LoadFriends();
            Check.Equal("FriendsCallbackWrapper(0)", Recorded.Take(), "signed out: at once");
            SignIn();
            GameCenterPlatform.Internal_LoadFriends();
            GameCenterHost.Pump();
            Check.Equal("ClearFriends(0)", Recorded.Take(), "an empty list");
            GameCenterHost.Flush();
            Check.Equal("TriggerFriendsCallbackWrapper(1)", Recorded.Take(), "then its end, queued");

            GameCenterHost.SetPlayers(new[] {"G:1:Ann:friend", "G:2:Bob:friend", "G:3:Cy:other"});
            GameCenterPlatform.Internal_LoadFriends();
            RunFrames();
            Check.Equal("ClearFriends(2) | SetFriends(Ann G:1 1 False, 0) | SetFriends(Bob G:2 1 False, 1) | " +
                        "SetFriendImage(76x76, 0) | SetFriendImage(76x76, 1) | TriggerFriendsCallbackWrapper(1)",
                        Recorded.Take(), "two friends, photos after 5.0 (placeholders without one)");

            Start("4.3");
            GameCenterHost.SetPlayers(new[] {"G:1:Ann:friend"});
            SignIn();
            GameCenterPlatform.Internal_LoadUsers(new[] {"G:3", "G:1"});
            RunFrames();
            Check.Equal("ClearUsers(1) | SetUser(G:1, 0) | TriggerUsersCallbackWrapper()", Recorded.Take(), "before 5.0: no photos, users end at once");
            GameCenterPlatform.Internal_LoadUsers(new[] {"G:9"});
            RunFrames();
            Check.Equal("TriggerUsersCallbackWrapper()", Recorded.Take(), "nobody found");
            TestHost.TakeLogMessages();
        }

        public static void ProgressIsReportedOnlyWhenItGrows()
        {
            string[][] cases = {
                // cached percent (empty: none), reported percent, what scripts hear
                new[] {"80", "50", "ProgressCallbackWrapper(0)"},
                new[] {"100", "100", "ProgressCallbackWrapper(0)"},
                new[] {"50", "80", "ProgressCallbackWrapper(1)"},
                new[] {"", "10", "ProgressCallbackWrapper(1)"},
            };
            foreach (string[] c in cases)
            {
                Start("6.1");
                if (c[0] != "")
                    GameCenterHost.SetAchievement("a.one", double.Parse(c[0]));
                SignIn();
                // The first report fills the cache from the service.
                GameCenterPlatform.Internal_ReportProgress("a.one", double.Parse(c[1]));
                RunFrames();
                Check.Equal(c[2], Recorded.Take(), "cached " + c[0] + ", reported " + c[1]);
            }
            GameCenterPlatform.Internal_LoadAchievements();
            RunFrames();
            Check.Equal("AchievementCallbackWrapper([a.one 10 0])", Recorded.Take(), "the report was kept");

            Start("6.1");
            SignIn();
            GameCenterHost.FailNext("achievements");
            GameCenterPlatform.Internal_ReportProgress("a.one", 10);
            RunFrames();
            Check.Equal("ProgressCallbackWrapper(0)", Recorded.Take(), "a failed cache fill still answers");
            GameCenterHost.FailNext("achievements");
            GameCenterPlatform.Internal_LoadAchievements();
            RunFrames();
            Check.Equal("AchievementCallbackWrapper([])", Recorded.Take(), "a failed load: an empty array");
        }

        public static void ScoresReportAndLoad()
        {
            Start("6.1");
            SignIn();
            GameCenterHost.AddScore("board", "G:1", 5000000000L);
            GameCenterHost.AddScore("board", "G:2", 7);
            GameCenterPlatform.Internal_ReportScore(42, "board");
            RunFrames();
            Check.Equal("ScoreCallbackWrapper(1)", Recorded.Take(), "reported");
            GameCenterPlatform.Internal_LoadScores("board");
            RunFrames();
            Check.Equal("ScoreLoaderCallbackWrapper([G:1 5000000000 #1])", Recorded.Take(), "the top score, 64 bits whole");
            GameCenterPlatform.Internal_ResetAllAchievements();
            RunFrames();
            Check.Equal("TriggerResetAchievementCallback(1)", Recorded.Take(), "reset");
            GameCenterHost.FailNext("score");
            GameCenterPlatform.Internal_ReportScore(1, "board");
            RunFrames();
            Check.Equal("ScoreCallbackWrapper(0)", Recorded.Take(), "a failed report");
        }

        public static void ALeaderboardLoadFillsItsOwnerThenQueuesItsEnd()
        {
            Start("6.1");
            SignIn();
            GameCenterHost.AddScore("board", "G:1", 30);
            GameCenterHost.AddScore("board", "G:0", 20);
            GameCenterHost.AddScore("board", "G:2", 10);
            GameCenterHost.SetLeaderboardTitle("board", "Best");
            GcLeaderboard board = new GcLeaderboard();
            board.Internal_LoadScores("board", 2, 2, 0, 2);
            Check.True(board.Loading(), "loading");
            GameCenterHost.Pump();
            Check.Equal("SetScores([G:0 20 20 #2, G:2 10 10 #3]) | SetLocalScore(G:0 20) | SetMaxRange(3) | SetTitle(Best)", Recorded.Take(),
                        "the owner's calls, in order");
            Check.False(board.Loading(), "done");
            GameCenterHost.Flush();
            Check.Equal("LeaderboardCallbackWrapper(1)", Recorded.Take(), "then the queued end");

            // Dispose while a load runs frees nothing the handler uses.
            board.Internal_LoadScoresWithUsers("board", 2, new[] {"G:2"});
            board.Dispose();
            Check.False(board.HasNative, "the pointer field is 0");
            GameCenterHost.Pump();
            GameCenterHost.Flush();
            Check.Equal("SetScores([G:2 10 10 #1]) | SetMaxRange(1) | SetTitle(Best) | LeaderboardCallbackWrapper(1)", Recorded.Take(),
                        "the handler still ran, for the chosen player only");
            GameCenterHost.FailNext("scores");
            board.Internal_LoadScores("board", 1, 10, 0, 2);
            RunFrames();
            Check.Equal("LeaderboardCallbackWrapper(0)", Recorded.Take(), "a failed load");
            board.Dispose();
            TestHost.TakeLogMessages();
        }

        public static void WorkerHandlersAttachForTheirCallsAndDetach()
        {
            Start("6.1");
            SignIn();
            GameCenterHost.SetWorkers(4);
            for (int i = 0; i < 6; ++i)
                GameCenterPlatform.Internal_LoadAchievements();
            Check.True(GameCenterHost.WaitIdle(), "the handlers ran");
            string calls = Recorded.Take();
            Check.Equal(6, calls.Split('|').Length, "six answers from the workers: " + calls);
            Check.Equal(0, GameCenterHost.AttachedWorkerCount(), "none left attached");
            Check.NothingLogged("no attach refused");
            GameCenterHost.SetWorkers(0);
        }
    }
}
