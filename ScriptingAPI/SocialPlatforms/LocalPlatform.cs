using System;
using System.Collections.Generic;
using IlvarEngine.SocialPlatforms.Impl;

namespace IlvarEngine.SocialPlatforms
{
    // A social platform without a service: everything in memory, a sample set added at each sign-in,
    // every request answered before it returns. Installed by a script through Social.Active.
    public class LocalPlatform : ISocialPlatform
    {
        private const string kNotAuthenticated = "The local user is not signed in";
        private const string kLocalUserID = "1000";
        private const string kLocalUserName = "Local player";
        private const string kSampleLeaderboardID = "sample_leaderboard";
        private const string kScoreSuffix = " points";

        private static LocalUser s_LocalUser;

        private List<UserProfile> m_Friends = new List<UserProfile>();
        private List<UserProfile> m_Users = new List<UserProfile>();
        private List<AchievementDescription> m_AchievementDescriptions = new List<AchievementDescription>();
        private List<Achievement> m_Achievements = new List<Achievement>();
        private List<Leaderboard> m_Leaderboards = new List<Leaderboard>();
        private Texture2D m_SampleTexture;

        public ILocalUser localUser
        {
            get
            {
                if (s_LocalUser == null)
                    s_LocalUser = new LocalUser();
                return s_LocalUser;
            }
        }

        public void Authenticate(ILocalUser user, Action<bool> callback)
        {
            LocalUser local = (LocalUser)user;
            m_SampleTexture = CreateSampleTexture(32, 32);
            PopulateSampleData();
            local.SetAuthenticated(true);
            local.SetUnderage(false);
            local.SetUserID(kLocalUserID);
            local.SetUserName(kLocalUserName);
            local.SetImage(m_SampleTexture);
            if (callback != null)
                callback(true);
        }

        public void LoadFriends(ILocalUser user, Action<bool> callback)
        {
            if (!CheckUser())
                return;
            ((LocalUser)user).SetFriends(m_Friends.ToArray());
            if (callback != null)
                callback(true);
        }

        public void LoadUsers(string[] userIDs, Action<IUserProfile[]> callback)
        {
            if (!CheckUser())
                return;
            List<UserProfile> result = new List<UserProfile>();
            foreach (string id in userIDs)
            {
                foreach (UserProfile user in m_Users)
                {
                    if (user.id == id)
                        result.Add(user);
                }
                foreach (UserProfile friend in m_Friends)
                {
                    if (friend.id == id)
                        result.Add(friend);
                }
            }
            if (callback != null)
                callback(result.ToArray());
        }

        public void ReportProgress(string id, double progress, Action<bool> callback)
        {
            if (!CheckUser())
                return;
            // An entry already further on is passed over; the first one not beyond it is updated.
            foreach (Achievement achievement in m_Achievements)
            {
                if (achievement.id == id && achievement.percentCompleted <= progress)
                {
                    if (progress >= 100.0)
                        achievement.SetCompleted(true);
                    achievement.SetHidden(false);
                    achievement.SetLastReportedDate(DateTime.Now);
                    achievement.percentCompleted = progress;
                    if (callback != null)
                        callback(true);
                    return;
                }
            }
            foreach (AchievementDescription description in m_AchievementDescriptions)
            {
                if (description.id == id)
                {
                    m_Achievements.Add(new Achievement(id, progress, progress >= 100.0, false, DateTime.Now));
                    if (callback != null)
                        callback(true);
                    return;
                }
            }
            Debug.LogError("No achievement is described under the ID " + id);
            if (callback != null)
                callback(false);
        }

        public void LoadAchievementDescriptions(Action<IAchievementDescription[]> callback)
        {
            if (CheckUser() && callback != null)
                callback(m_AchievementDescriptions.ToArray());
        }

        public void LoadAchievements(Action<IAchievement[]> callback)
        {
            if (CheckUser() && callback != null)
                callback(m_Achievements.ToArray());
        }

        public void ReportScore(long score, string board, Action<bool> callback)
        {
            if (!CheckUser())
                return;
            foreach (Leaderboard leaderboard in m_Leaderboards)
            {
                if (leaderboard.id != board)
                    continue;
                List<Score> scores = new List<Score>();
                foreach (IScore existing in leaderboard.scores)
                    scores.Add((Score)existing);
                scores.Add(new Score(board, score, localUser.id, DateTime.Now, score + kScoreSuffix, 0));
                leaderboard.SetScores(scores.ToArray());
                if (callback != null)
                    callback(true);
                return;
            }
            Debug.LogError("No leaderboard has the ID " + board);
            if (callback != null)
                callback(false);
        }

        public void LoadScores(string leaderboardID, Action<IScore[]> callback)
        {
            if (!CheckUser())
                return;
            foreach (Leaderboard leaderboard in m_Leaderboards)
            {
                if (leaderboard.id == leaderboardID)
                {
                    RankScores(leaderboard);
                    if (callback != null)
                        callback(leaderboard.scores);
                    return;
                }
            }
            Debug.LogError("No leaderboard has the ID " + leaderboardID);
            if (callback != null)
                callback(new Score[0]);
        }

        public void LoadScores(ILeaderboard board, Action<bool> callback)
        {
            if (!CheckUser())
                return;
            Leaderboard target = (Leaderboard)board;
            foreach (Leaderboard leaderboard in m_Leaderboards)
            {
                if (leaderboard.id == target.id)
                {
                    target.SetTitle(leaderboard.title);
                    target.SetScores(leaderboard.scores);
                    target.SetMaxRange((uint)leaderboard.scores.Length);
                }
            }
            RankScores(target);
            FindLocalScore(target);
            if (callback != null)
                callback(true);
        }

        // Nothing loads in the background here.
        public bool IsLoading(ILeaderboard board)
        {
            if (!CheckUser())
                return false;
            return ((Leaderboard)board).storedLoading;
        }

        public void ShowAchievementsUI()
        {
            Debug.Log("The achievements screen is not available on the local platform");
        }

        public void ShowLeaderboardUI()
        {
            Debug.Log("The leaderboard screen is not available on the local platform");
        }

        public ILeaderboard CreateLeaderboard()
        {
            return new Leaderboard();
        }

        public IAchievement CreateAchievement()
        {
            return new Achievement();
        }

        private bool CheckUser()
        {
            if (!localUser.authenticated)
            {
                Debug.LogError(kNotAuthenticated);
                return false;
            }
            return true;
        }

        // Ranks by value, highest first; the board's array keeps its order.
        private static void RankScores(Leaderboard board)
        {
            List<Score> sorted = new List<Score>();
            foreach (IScore score in board.scores)
                sorted.Add((Score)score);
            // A stable sort: equal values keep their array order.
            List<Score> ordered = new List<Score>();
            foreach (Score score in sorted)
            {
                int at = ordered.Count;
                while (at > 0 && ordered[at - 1].value < score.value)
                    --at;
                ordered.Insert(at, score);
            }
            for (int i = 0; i < ordered.Count; i++)
                ordered[i].SetRank(i + 1);
        }

        private void FindLocalScore(Leaderboard board)
        {
            foreach (IScore score in board.scores)
            {
                if (score.userID == localUser.id)
                {
                    board.SetLocalUserScore(score);
                    return;
                }
            }
        }

        private void PopulateSampleData()
        {
            m_Friends.Add(new UserProfile("Ada", "1001", true, UserState.Online, m_SampleTexture));
            m_Friends.Add(new UserProfile("Bram", "1002", true, UserState.Online, m_SampleTexture));
            m_Friends.Add(new UserProfile("Cleo", "1003", true, UserState.Online, m_SampleTexture));
            m_Users.Add(new UserProfile("Dario", "1004", false, UserState.Offline, m_SampleTexture));
            m_Users.Add(new UserProfile("Esme", "1005", false, UserState.Offline, m_SampleTexture));
            m_AchievementDescriptions.Add(new AchievementDescription("first_throw", "First throw", m_SampleTexture, "You threw your first ball",
                                                                     "Throw a ball", false, 10));
            m_AchievementDescriptions.Add(new AchievementDescription("clean_sweep", "Clean sweep", m_SampleTexture, "You cleared a level in one throw",
                                                                     "Clear a level in one throw", false, 20));
            m_AchievementDescriptions.Add(new AchievementDescription("collector", "Collector", m_SampleTexture, "You earned fifty stars",
                                                                     "Earn fifty stars", false, 15));
            Leaderboard board = new Leaderboard();
            board.id = kSampleLeaderboardID;
            board.SetTitle("Sample high scores");
            DateTime yesterday = DateTime.Now.AddDays(-1.0);
            board.SetScores(new Score[] {
                new Score(kSampleLeaderboardID, 300, "1001", yesterday, "300 points", 1),
                new Score(kSampleLeaderboardID, 255, "1002", yesterday, "255 points", 2),
                new Score(kSampleLeaderboardID, 55, "1003", yesterday, "55 points", 3),
                new Score(kSampleLeaderboardID, 10, "1004", yesterday, "10 points", 4),
            });
            m_Leaderboards.Add(board);
        }

        // White where x AND y is nonzero, gray elsewhere.
        private static Texture2D CreateSampleTexture(int width, int height)
        {
            Texture2D texture = new Texture2D(width, height);
            for (int y = 0; y < height; ++y)
            {
                for (int x = 0; x < width; ++x)
                    texture.SetPixel(x, y, (x & y) != 0 ? Color.white : Color.gray);
            }
            texture.Apply();
            return texture;
        }
    }
}
