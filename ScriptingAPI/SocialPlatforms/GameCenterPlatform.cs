using System;
using System.Collections.Generic;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;
using IlvarEngine.SocialPlatforms.Impl;

namespace IlvarEngine.SocialPlatforms.GameCenter
{
    // The social platform over the engine's Game Center back end. Each request keeps its completion
    // in a static slot (a second request of a kind before the answer takes the slot over) and calls
    // the back end; the back end answers through the static delivery methods below, called by name:
    // list results while it processes them, boolean results queued to the end of a frame, as int 1/0.
    public class GameCenterPlatform : ISocialPlatform
    {
        private static Action<bool> s_AuthenticateCallback;
        private static Action<bool> s_FriendsCallback;
        private static Action<IAchievementDescription[]> s_DescriptionsCallback;
        private static Action<IAchievement[]> s_AchievementsCallback;
        private static Action<bool> s_ProgressCallback;
        private static Action<bool> s_ScoreCallback;
        private static Action<IScore[]> s_ScoresCallback;
        private static Action<bool> s_LeaderboardCallback;
        private static Action<IUserProfile[]> s_UsersCallback;
        private static Action<bool> s_ResetCallback;
        private static AchievementDescription[] s_DescriptionCache = new AchievementDescription[0];
        private static UserProfile[] s_Friends = new UserProfile[0];
        private static UserProfile[] s_Users = new UserProfile[0];
        private static LocalUser s_LocalUser;
        private static List<GcLeaderboard> s_LeaderboardRequests = new List<GcLeaderboard>();

        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void Internal_Authenticate();
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern bool Internal_Authenticated();
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern string Internal_UserName();
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern string Internal_UserID();
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern bool Internal_Underage();
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern Texture2D Internal_UserImage();
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void Internal_LoadFriends();
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void Internal_LoadAchievementDescriptions();
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void Internal_LoadAchievements();
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void Internal_ReportProgress(string id, double progress);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void Internal_ReportScore(long score, string category);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void Internal_LoadScores(string category);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void Internal_ShowAchievementsUI();
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void Internal_ShowLeaderboardUI();
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void Internal_LoadUsers(string[] userIds);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void Internal_ResetAllAchievements();
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void Internal_ShowDefaultAchievementBanner(bool value);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void Internal_ShowSpecificLeaderboardUI(string leaderboardID, int timeScope);

        // ---- Requests ----

        public ILocalUser localUser
        {
            get { return LocalUserRead(); }
        }

        // Filled from the back end once it is signed in and the user still has the default ID.
        private static LocalUser LocalUserRead()
        {
            LocalUser user = LocalUserObject();
            if (Internal_Authenticated() && user.id == SocialLiterals.DefaultUserID)
                RefreshLocalUser();
            return user;
        }

        public void Authenticate(ILocalUser user, Action<bool> callback)
        {
            s_AuthenticateCallback = callback;
            Internal_Authenticate();
        }

        public void LoadFriends(ILocalUser user, Action<bool> callback)
        {
            s_FriendsCallback = callback;
            Internal_LoadFriends();
        }

        public void LoadAchievementDescriptions(Action<IAchievementDescription[]> callback)
        {
            if (!CheckAuthenticated())
            {
                if (callback != null)
                    callback(new AchievementDescription[0]);
                return;
            }
            s_DescriptionsCallback = callback;
            Internal_LoadAchievementDescriptions();
        }

        public void LoadAchievements(Action<IAchievement[]> callback)
        {
            if (!CheckAuthenticated())
            {
                if (callback != null)
                    callback(new Achievement[0]);
                return;
            }
            s_AchievementsCallback = callback;
            Internal_LoadAchievements();
        }

        public void ReportProgress(string id, double progress, Action<bool> callback)
        {
            if (!CheckAuthenticated())
            {
                if (callback != null)
                    callback(false);
                return;
            }
            s_ProgressCallback = callback;
            Internal_ReportProgress(id, progress);
        }

        public void ReportScore(long score, string board, Action<bool> callback)
        {
            if (!CheckAuthenticated())
            {
                if (callback != null)
                    callback(false);
                return;
            }
            s_ScoreCallback = callback;
            Internal_ReportScore(score, board);
        }

        public void LoadScores(string category, Action<IScore[]> callback)
        {
            if (!CheckAuthenticated())
            {
                if (callback != null)
                    callback(new Score[0]);
                return;
            }
            s_ScoresCallback = callback;
            Internal_LoadScores(category);
        }

        public void LoadScores(ILeaderboard board, Action<bool> callback)
        {
            if (!CheckAuthenticated())
            {
                if (callback != null)
                    callback(false);
                return;
            }
            s_LeaderboardCallback = callback;
            Leaderboard scriptBoard = (Leaderboard)board;
            GcLeaderboard request = new GcLeaderboard(scriptBoard);
            s_LeaderboardRequests.Add(request);
            string[] filter = scriptBoard.GetUserFilter();
            if (filter != null && filter.Length > 0)
                request.Internal_LoadScoresWithUsers(board.id, (int)board.timeScope, filter);
            else
                request.Internal_LoadScores(board.id, board.range.from, board.range.count, (int)board.userScope, (int)board.timeScope);
        }

        public bool IsLoading(ILeaderboard board)
        {
            if (!CheckAuthenticated())
                return false;
            Leaderboard scriptBoard = (Leaderboard)board;
            foreach (GcLeaderboard request in s_LeaderboardRequests)
            {
                if (request.Contains(scriptBoard))
                    return request.Loading();
            }
            return false;
        }

        public void LoadUsers(string[] userIds, Action<IUserProfile[]> callback)
        {
            if (!CheckAuthenticated())
            {
                if (callback != null)
                    callback(new UserProfile[0]);
                return;
            }
            s_UsersCallback = callback;
            Internal_LoadUsers(userIds);
        }

        public void ShowAchievementsUI()
        {
            Internal_ShowAchievementsUI();
        }

        public void ShowLeaderboardUI()
        {
            Internal_ShowLeaderboardUI();
        }

        public ILeaderboard CreateLeaderboard()
        {
            return new Leaderboard();
        }

        public IAchievement CreateAchievement()
        {
            return new Achievement();
        }

        public static void ResetAllAchievements(Action<bool> callback)
        {
            s_ResetCallback = callback;
            Internal_ResetAllAchievements();
        }

        public static void ShowDefaultAchievementBanner(bool value)
        {
            Internal_ShowDefaultAchievementBanner(value);
        }

        public static void ShowLeaderboardUI(string leaderboardID, TimeScope timeScope)
        {
            Internal_ShowSpecificLeaderboardUI(leaderboardID, (int)timeScope);
        }

        // ---- Helpers ----

        private static bool CheckAuthenticated()
        {
            if (!LocalUserRead().authenticated)
            {
                Debug.Log("Not authenticated with Game Center: sign the local user in first");
                return false;
            }
            return true;
        }

        private static LocalUser LocalUserObject()
        {
            if (s_LocalUser == null)
                s_LocalUser = new LocalUser();
            return s_LocalUser;
        }

        private static void RefreshLocalUser()
        {
            LocalUser user = LocalUserObject();
            user.SetAuthenticated(Internal_Authenticated());
            user.SetUserName(Internal_UserName());
            user.SetUserID(Internal_UserID());
            user.SetUnderage(Internal_Underage());
            user.SetImage(Internal_UserImage());
        }

        private static void SetImageAt(ref UserProfile[] array, Texture2D texture, int number)
        {
            if (array == null || number < 0 || number >= array.Length)
            {
                Debug.Log("Failed to set a user image: index " + number + " is outside the profiles");
                return;
            }
            array[number].SetImage(texture);
        }

        private static void ResizeProfileArray(ref UserProfile[] array, int size)
        {
            if (array == null || array.Length != size)
                array = new UserProfile[size];
        }

        // ---- Deliveries from the back end ----

        private static void AuthenticateCallbackWrapper(int result)
        {
            if (s_AuthenticateCallback == null)
                return;
            RefreshLocalUser();
            s_AuthenticateCallback(result == 1);
        }

        private static void ClearFriends(int size)
        {
            ResizeProfileArray(ref s_Friends, size);
        }

        private static void SetFriends(GcUserProfileData data, int number)
        {
            data.AddToArray(ref s_Friends, number);
        }

        private static void SetFriendImage(Texture2D texture, int number)
        {
            SetImageAt(ref s_Friends, texture, number);
        }

        // The friends go to the local user also when the load failed.
        private static void TriggerFriendsCallbackWrapper(int result)
        {
            if (s_Friends != null)
                LocalUserObject().SetFriends(s_Friends);
            if (s_FriendsCallback != null)
                s_FriendsCallback(result == 1);
        }

        // The back end's name for the same delivery when it answers at once.
        private static void FriendsCallbackWrapper(int result)
        {
            TriggerFriendsCallbackWrapper(result);
        }

        private static void ClearUsers(int size)
        {
            ResizeProfileArray(ref s_Users, size);
        }

        private static void SetUser(GcUserProfileData data, int number)
        {
            data.AddToArray(ref s_Users, number);
        }

        private static void SetUserImage(Texture2D texture, int number)
        {
            SetImageAt(ref s_Users, texture, number);
        }

        private static void TriggerUsersCallbackWrapper(int result)
        {
            TriggerUsersCallbackWrapper();
        }

        private static void TriggerUsersCallbackWrapper()
        {
            if (s_UsersCallback != null)
                s_UsersCallback(s_Users);
        }

        private static void ClearAchievementDescriptions(int size)
        {
            if (s_DescriptionCache == null || s_DescriptionCache.Length != size)
                s_DescriptionCache = new AchievementDescription[size];
        }

        private static void SetAchievementDescription(GcAchievementDescriptionData data, int number)
        {
            s_DescriptionCache[number] = data.ToAchievementDescription();
        }

        private static void SetAchievementDescriptionImage(Texture2D texture, int number)
        {
            if (s_DescriptionCache == null || number < 0 || number >= s_DescriptionCache.Length)
            {
                Debug.Log("Failed to set an achievement description image: index " + number + " is outside the descriptions");
                return;
            }
            s_DescriptionCache[number].SetImage(texture);
        }

        private static void TriggerAchievementDescriptionCallback()
        {
            if (s_DescriptionsCallback == null || s_DescriptionCache == null)
                return;
            if (s_DescriptionCache.Length == 0)
                Debug.Log("No achievement descriptions were returned");
            s_DescriptionsCallback(s_DescriptionCache);
        }

        private static void AchievementCallbackWrapper(GcAchievementData[] result)
        {
            if (s_AchievementsCallback == null)
                return;
            if (result.Length == 0)
                Debug.Log("No achievements were returned");
            Achievement[] achievements = new Achievement[result.Length];
            for (int i = 0; i < result.Length; ++i)
                achievements[i] = result[i].ToAchievement();
            s_AchievementsCallback(achievements);
        }

        private static void ProgressCallbackWrapper(int success)
        {
            if (s_ProgressCallback != null)
                s_ProgressCallback(success == 1);
        }

        private static void ScoreCallbackWrapper(int success)
        {
            if (s_ScoreCallback != null)
                s_ScoreCallback(success == 1);
        }

        private static void ScoreLoaderCallbackWrapper(GcScoreData[] result)
        {
            if (s_ScoresCallback == null)
                return;
            Score[] scores = new Score[result.Length];
            for (int i = 0; i < result.Length; ++i)
                scores[i] = result[i].ToScore();
            s_ScoresCallback(scores);
        }

        private static void LeaderboardCallbackWrapper(int success)
        {
            if (s_LeaderboardCallback != null)
                s_LeaderboardCallback(success == 1);
        }

        private static void TriggerResetAchievementCallback(int result)
        {
            if (s_ResetCallback != null)
                s_ResetCallback(result == 1);
        }
    }

    // One native leaderboard request for one script-side Leaderboard. The native handle comes
    // first: the back end reads it at the start of the object.
    [StructLayout(LayoutKind.Sequential)]
    public class GcLeaderboard
    {
        private IntPtr m_InternalLeaderboard;
        private Leaderboard m_Board;

        internal GcLeaderboard(Leaderboard board)
        {
            m_Board = board;
        }

        // The native request goes on the main thread (the back end queues it from here).
        ~GcLeaderboard()
        {
            Dispose();
        }

        internal bool Contains(Leaderboard board)
        {
            return m_Board == board;
        }

        internal void SetScores(GcScoreData[] records)
        {
            if (m_Board == null)
                return;
            Score[] scores = new Score[records.Length];
            for (int i = 0; i < records.Length; ++i)
                scores[i] = records[i].ToScore();
            m_Board.SetScores(scores);
        }

        internal void SetLocalScore(GcScoreData record)
        {
            if (m_Board != null)
                m_Board.SetLocalUserScore(record.ToScore());
        }

        internal void SetMaxRange(uint maxRange)
        {
            if (m_Board != null)
                m_Board.SetMaxRange(maxRange);
        }

        internal void SetTitle(string title)
        {
            if (m_Board != null)
                m_Board.SetTitle(title);
        }

        [MethodImpl(MethodImplOptions.InternalCall)] internal extern void Internal_LoadScores(string category, int from, int count, int playerScope, int timeScope);
        [MethodImpl(MethodImplOptions.InternalCall)] internal extern void Internal_LoadScoresWithUsers(string category, int timeScope, string[] userIDs);
        [MethodImpl(MethodImplOptions.InternalCall)] internal extern bool Loading();
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void Dispose();
    }
}
