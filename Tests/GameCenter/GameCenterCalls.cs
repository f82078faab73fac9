using System;
using System.Collections.Generic;
using System.Runtime.CompilerServices;
using IlvarEngine;

// The social platform's managed classes as the back end calls them: every call is recorded.
namespace IlvarEngine.SocialPlatforms.GameCenter
{
    public static class Recorded
    {
        static readonly List<string> s_Calls = new List<string>();

        public static void Add(string call)
        {
            lock (s_Calls)
                s_Calls.Add(call);
        }

        public static string Take()
        {
            lock (s_Calls)
            {
                string calls = string.Join(" | ", s_Calls.ToArray());
                s_Calls.Clear();
                return calls;
            }
        }

        public static int Count()
        {
            lock (s_Calls)
                return s_Calls.Count;
        }
    }

    public class GameCenterPlatform
    {
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void Internal_Authenticate();
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern bool Internal_Authenticated();
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern string Internal_UserName();
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern string Internal_UserID();
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern bool Internal_Underage();
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern Texture2D Internal_UserImage();
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void Internal_LoadFriends();
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void Internal_LoadAchievementDescriptions();
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void Internal_LoadAchievements();
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void Internal_ReportProgress(string id, double progress);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void Internal_ReportScore(long score, string category);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void Internal_LoadScores(string category);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void Internal_ShowAchievementsUI();
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void Internal_ShowLeaderboardUI();
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void Internal_LoadUsers(string[] userIds);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void Internal_ResetAllAchievements();
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void Internal_ShowDefaultAchievementBanner(bool value);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void Internal_ShowSpecificLeaderboardUI(string leaderboardID, int timeScope);

        static void AuthenticateCallbackWrapper(int result) { Recorded.Add("AuthenticateCallbackWrapper(" + result + ")"); }
        static void FriendsCallbackWrapper(int result) { Recorded.Add("FriendsCallbackWrapper(" + result + ")"); }
        static void ClearFriends(int size) { Recorded.Add("ClearFriends(" + size + ")"); }
        static void SetFriends(GcUserProfileData data, int number)
        {
            Recorded.Add("SetFriends(" + data.userName + " " + data.userID + " " + data.isFriend + " " + (data.image != null) + ", " + number + ")");
        }
        static void SetFriendImage(Texture2D texture, int number) { Recorded.Add("SetFriendImage(" + (texture != null ? texture.width + "x" + texture.height : "null") + ", " + number + ")"); }
        static void TriggerFriendsCallbackWrapper(int result) { Recorded.Add("TriggerFriendsCallbackWrapper(" + result + ")"); }
        static void ClearUsers(int size) { Recorded.Add("ClearUsers(" + size + ")"); }
        static void SetUser(GcUserProfileData data, int number) { Recorded.Add("SetUser(" + data.userID + ", " + number + ")"); }
        static void SetUserImage(Texture2D texture, int number) { Recorded.Add("SetUserImage(" + (texture != null ? texture.width + "x" + texture.height : "null") + ", " + number + ")"); }
        static void TriggerUsersCallbackWrapper() { Recorded.Add("TriggerUsersCallbackWrapper()"); }
        static void ClearAchievementDescriptions(int size) { Recorded.Add("ClearAchievementDescriptions(" + size + ")"); }
        static void SetAchievementDescription(GcAchievementDescriptionData data, int number)
        {
            Recorded.Add("SetAchievementDescription(" + data.m_Identifier + " " + data.m_Title + " " + data.m_Points + ", " + number + ")");
        }
        static void SetAchievementDescriptionImage(Texture2D texture, int number) { Recorded.Add("SetAchievementDescriptionImage(" + number + ")"); }
        static void TriggerAchievementDescriptionCallback() { Recorded.Add("TriggerAchievementDescriptionCallback()"); }
        static void AchievementCallbackWrapper(GcAchievementData[] result)
        {
            List<string> items = new List<string>();
            foreach (GcAchievementData data in result)
                items.Add(data.m_Identifier + " " + data.m_PercentCompleted + " " + data.m_Completed);
            Recorded.Add("AchievementCallbackWrapper([" + string.Join(", ", items.ToArray()) + "])");
        }
        static void ProgressCallbackWrapper(bool success) { Recorded.Add("ProgressCallbackWrapper(" + (success ? 1 : 0) + ")"); }
        static void TriggerResetAchievementCallback(bool result) { Recorded.Add("TriggerResetAchievementCallback(" + (result ? 1 : 0) + ")"); }
        static void ScoreCallbackWrapper(bool success) { Recorded.Add("ScoreCallbackWrapper(" + (success ? 1 : 0) + ")"); }
        static void ScoreLoaderCallbackWrapper(GcScoreData[] result)
        {
            List<string> items = new List<string>();
            foreach (GcScoreData data in result)
                items.Add(data.m_PlayerID + " " + data.value + " #" + data.m_Rank);
            Recorded.Add("ScoreLoaderCallbackWrapper([" + string.Join(", ", items.ToArray()) + "])");
        }
        static void LeaderboardCallbackWrapper(bool success) { Recorded.Add("LeaderboardCallbackWrapper(" + (success ? 1 : 0) + ")"); }
    }

    public class GcLeaderboard
    {
        IntPtr m_InternalLeaderboard = IntPtr.Zero;

        public bool HasNative { get { return m_InternalLeaderboard != IntPtr.Zero; } }

        void SetScores(GcScoreData[] scoreDatas)
        {
            List<string> items = new List<string>();
            foreach (GcScoreData data in scoreDatas)
                items.Add(data.m_PlayerID + " " + data.value + " " + data.m_FormattedValue + " #" + data.m_Rank);
            Recorded.Add("SetScores([" + string.Join(", ", items.ToArray()) + "])");
        }
        void SetLocalScore(GcScoreData scoreData) { Recorded.Add("SetLocalScore(" + scoreData.m_PlayerID + " " + scoreData.value + ")"); }
        void SetMaxRange(uint maxRange) { Recorded.Add("SetMaxRange(" + maxRange + ")"); }
        void SetTitle(string title) { Recorded.Add("SetTitle(" + title + ")"); }

        [MethodImpl(MethodImplOptions.InternalCall)] public extern void Internal_LoadScores(string category, int from, int count, int playerScope, int timeScope);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void Internal_LoadScoresWithUsers(string category, int timeScope, string[] userIDs);
        [MethodImpl(MethodImplOptions.InternalCall)] public extern bool Loading();
        [MethodImpl(MethodImplOptions.InternalCall)] public extern void Dispose();
    }
}
