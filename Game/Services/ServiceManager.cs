using System;
using System.Collections.Generic;
using System.Globalization;
using System.IO;
using System.Runtime.InteropServices;
using System.Text;
using System.Xml.Serialization;
using IlvarEngine;
using IlvarGame.Presentation;

namespace IlvarGame
{
    [Serializable]
    public class FriendEntry
    {
        public string PlayerId;
        public string Alias;
        public string PhotoPath;
    }

    [Serializable]
    public class ScoreEntry
    {
        public string PlayerId;
        public string Name;
        public int Score;
    }

    // One leaderboard of the stored score cache (the XML serializer refuses dictionaries).
    [Serializable]
    public class LeaderboardScores
    {
        public string LeaderboardId;
        public ScoreEntry[] Rows;
    }

    // The game's layer over Game Center and the network: readiness checks with alerts, score and
    // achievement reports, and per-player caches of friends, friends' scores on the twelve
    // leaderboards and reported achievements, kept in the preferences as XML. Main thread.
    public class ServiceManager : MonoBehaviour
    {
        public static ServiceManager Instance;

        static Action<string> s_ScoresLoaded;

        public static event Action<string> ScoresLoaded
        {
            add { s_ScoresLoaded = (Action<string>)Delegate.Combine(s_ScoresLoaded, value); }
            remove { s_ScoresLoaded = (Action<string>)Delegate.Remove(s_ScoresLoaded, value); }
        }

        public List<FriendEntry> Friends;
        public string ScoresKey;
        public string LastPlayerId = "";
        public Dictionary<string, ScoreEntry[]> ScoreCache;
        public List<string> ReportedAchievements;
        public float SystemVersion = 3f;
        public bool BannerShown;

        // The twelve leaderboards in cache and request order.
        public static string[] Leaderboards()
        {
            List<string> boards = new List<string> { GameTexts.MainBoard, GameTexts.StatBoard };
            for (int d = 1; d <= 5; ++d)
            {
                boards.Add(GameTexts.HighWorldBoardPrefix + d);
                boards.Add(GameTexts.LowWorldBoardPrefix + d);
            }
            return boards.ToArray();
        }

        // Major + minor x 0.1 of a dotted version text: "6.1.3" 6.1, "7" 7, "7.10" 8.0; 3 when empty.
        public static float ParseSystemVersion(string text)
        {
            if (string.IsNullOrEmpty(text))
                return 3f;
            string[] parts = text.Split('.');
            if (parts.Length == 1)
                return LeadingInt(parts[0]);
            return LeadingInt(parts[0]) + LeadingInt(parts[1]) * 0.1f;
        }

        static int LeadingInt(string text)
        {
            int length = 0;
            while (length < text.Length && char.IsDigit(text[length]))
                ++length;
            int value;
            return int.TryParse(text.Substring(0, length), NumberStyles.None, CultureInfo.InvariantCulture, out value) ? value : 0;
        }

        void Awake()
        {
            BannerShown = false;
            Instance = this;
            IlvarEngine.Object.DontDestroyOnLoad(gameObject);
            LastPlayerId = PrefStore.GetScrambledString(GameTexts.PlayerKey, "");
            ReportedAchievements = new List<string>();
            Friends = new List<FriendEntry>();
            InitScoreCache();
            Friends = (List<FriendEntry>)LoadXml(GameTexts.FriendsKey, typeof(List<FriendEntry>));
            LoadScoreCache();
            SystemVersion = ParseSystemVersion(iPhoneSettings.systemVersion);
            LoadReportedAchievements();
        }

        void LoadReportedAchievements()
        {
            ReportedAchievements = (List<string>)LoadXml(GameTexts.AchievementsKey, typeof(List<string>)) ?? new List<string>();
        }

        void OnEnable()
        {
            GameCenterManager.PlayerAuthenticated += OnPlayerAuthenticated;
            GameCenterManager.PlayerDataLoaded += OnFriendsLoaded;
            GameCenterManager.ProfilePhotoLoaded += OnProfilePhotoLoaded;
            GameCenterManager.ProfilePhotoFailed += OnIgnoredText;
            GameCenterManager.ScoresLoaded += OnScoresLoaded;
            GameCenterManager.AchievementsLoaded += OnAchievementsLoaded;
            GameCenterManager.PlayerFailedToAuthenticate += OnIgnoredText;
            GameCenterManager.RetrieveScoresFailed += OnIgnoredText;
            GameCenterManager.LoadAchievementsFailed += OnIgnoredText;
            LoadFriends();
        }

        void OnDisable()
        {
            GameCenterManager.PlayerAuthenticated -= OnPlayerAuthenticated;
            GameCenterManager.PlayerDataLoaded -= OnFriendsLoaded;
            GameCenterManager.ProfilePhotoLoaded -= OnProfilePhotoLoaded;
            GameCenterManager.ProfilePhotoFailed -= OnIgnoredText;
            GameCenterManager.ScoresLoaded -= OnScoresLoaded;
            GameCenterManager.AchievementsLoaded -= OnAchievementsLoaded;
            GameCenterManager.PlayerFailedToAuthenticate -= OnIgnoredText;
            GameCenterManager.RetrieveScoresFailed -= OnIgnoredText;
            GameCenterManager.LoadAchievementsFailed -= OnIgnoredText;
        }

        void OnDestroy()
        {
            if (Instance == this)
                Instance = null;
        }

        void OnApplicationPause(bool paused)
        {
            if (!paused && !GameCenterBinding.IsPlayerAuthenticated() && GameCenterBinding.IsGameCenterAvailable())
                GameCenterBinding.AuthenticateLocalPlayer();
        }

        public bool IsReady()
        {
            return GameCenterBinding.IsGameCenterAvailable() && GameCenterBinding.IsPlayerAuthenticated();
        }

        public bool IsReadyForChallenges()
        {
            return IsReady() && SystemVersion >= 6.0f;
        }

        static bool Reachable()
        {
            return Application.internetReachability != NetworkReachability.NotReachable;
        }

        [DllImport("__Internal")] static extern int ilvar_PreferencesLost();

        // The player's saved progress could not be read (its file and the kept previous one were
        // damaged) and the game starts from nothing: the player is told once, at the start.
        void Start()
        {
            bool lost;
            try
            {
                lost = ilvar_PreferencesLost() != 0;
            }
            catch (EntryPointNotFoundException)
            {
                lost = false;
            }
            catch (DllNotFoundException)
            {
                lost = false;
            }
            if (lost)
                ShowAlert(GameTexts.SaveLostTitle, GameTexts.SaveLostMessage, GameTexts.OkButton);
        }

        public static void ShowAlert(string titleKey, string messageKey, string buttonKey)
        {
            SundrixBinding.ShowAlertWithTitleMessageAndButton(LocalizationManager.GetText(titleKey), LocalizationManager.GetText(messageKey),
                                                              LocalizationManager.GetText(buttonKey));
        }

        public bool CheckInternet()
        {
            if (Reachable())
                return true;
            ShowAlert(GameTexts.NoInternetTitle, GameTexts.NoInternetMessage, GameTexts.OkButton);
            return false;
        }

        public static bool CheckOnlineAndGameCenter()
        {
            if (!Instance)
                return false;
            bool reachable = Reachable();
            if (reachable && Instance.IsReady())
                return true;
            if (reachable)
                ShowAlert(GameTexts.NoGameCenterTitle, GameTexts.NoGameCenterMessage, GameTexts.NoGameCenterButton);
            else
                ShowAlert(GameTexts.NoInternetTitle, GameTexts.NoInternetMessage, GameTexts.OkButton);
            return false;
        }

        public void ReportScore(int score, string leaderboardId)
        {
            if (IsReady())
                GameCenterBinding.ReportScore(score, leaderboardId);
        }

        public bool IsAchievementReported(string id)
        {
            return ReportedAchievements != null && ReportedAchievements.Contains(id);
        }

        public void ReportAchievement(string id)
        {
            if (IsAchievementReported(id) || !IsReady())
                return;
            ReportAchievementProgress(id, 100f);
            ReportedAchievements.Add(id);
            SaveXml(GameTexts.AchievementsKey, ReportedAchievements);
        }

        public void ReportAchievementProgress(string id, float percent)
        {
            if (!IsAchievementReported(id) && IsReady())
                GameCenterBinding.ReportAchievement(id, percent);
        }

        public void ShowLeaderboard(string id)
        {
            GameCenterBinding.ShowLeaderboardWithTimeScopeAndLeaderboardId(2, id);
        }

        public void ShowAchievements()
        {
            GameCenterBinding.ShowAchievements();
        }

        public void Authenticate()
        {
            if (GameCenterBinding.IsGameCenterAvailable())
                GameCenterBinding.AuthenticateLocalPlayer();
        }

        public bool AlreadyChallenged(int score, string leaderboardId)
        {
            return PrefStore.GetInt(GameTexts.ChallengedPrefix + leaderboardId, 0) >= score || score == 0;
        }

        public void ChallengeFriends(int score, string leaderboardId)
        {
            ScoreEntry[] rows;
            if (!ScoreCache.TryGetValue(leaderboardId, out rows))
            {
                Debug.LogWarning(string.Format("No cached scores of leaderboard {0}: no challenge", leaderboardId));
                return;
            }
            if (!IsReady())
                return;
            List<string> candidates = new List<string>();
            if (Friends != null)
            {
                foreach (FriendEntry friend in Friends)
                {
                    bool beaten = false;
                    foreach (ScoreEntry row in rows)
                    {
                        if (row.PlayerId == friend.PlayerId && row.Score >= score)
                            beaten = true;
                    }
                    if (!beaten)
                        candidates.Add(friend.PlayerId);
                }
            }
            candidates.Remove(GameCenterBinding.PlayerIdentifier());
            if (candidates.Count > 0)
                GameCenterBinding.IssueScoreChallenge(score, 0, leaderboardId, candidates.ToArray(), "");
            PrefStore.SetInt(GameTexts.ChallengedPrefix + leaderboardId, score);
        }

        // The lowest cached row above the score, else the first row; null without rows.
        public ScoreEntry FindFriendAbove(string leaderboardId, int score)
        {
            ScoreEntry[] rows;
            if (ScoreCache == null || !ScoreCache.TryGetValue(leaderboardId, out rows) || rows == null || rows.Length == 0)
                return null;
            for (int i = rows.Length - 1; i >= 0; --i)
            {
                if (score < rows[i].Score)
                    return rows[i];
            }
            return rows[0];
        }

        public Texture2D LoadPhoto(string playerId)
        {
            if (Friends == null)
                return null;
            FriendEntry friend = Friends.Find(entry => entry.PlayerId == playerId);
            if (friend == null || string.IsNullOrEmpty(friend.PhotoPath) || !File.Exists(friend.PhotoPath))
                return null;
            Texture2D texture = new Texture2D(256, 256);
            texture.LoadImage(File.ReadAllBytes(friend.PhotoPath));
            return texture;
        }

        public void Refresh()
        {
            if (!IsReady())
                return;
            if (Friends == null || Friends.Count == 0)
                LoadFriends();
            if (ReportedAchievements == null || ReportedAchievements.Count == 0)
                LoadAchievements();
            LoadScores();
        }

        public void LoadFriends()
        {
            if (IsReady())
                GameCenterBinding.RetrieveFriends(true, false);
        }

        public void LoadAchievements()
        {
            if (IsReady())
                GameCenterBinding.GetAchievements();
        }

        public void LoadScores()
        {
            if (!IsReady())
                return;
            foreach (string board in Leaderboards())
                GameCenterBinding.RetrieveScoresForLeaderboard(true, 2, 1, 100, board);
        }

        public void ClearReportedAchievements()
        {
            ReportedAchievements.Clear();
            PlayerPrefs.DeleteKey(GameTexts.AchievementsKey);
        }

        public void InitScoreCache()
        {
            if (ScoreCache == null)
                ScoreCache = new Dictionary<string, ScoreEntry[]>();
            ScoreCache.Clear();
            foreach (string board in Leaderboards())
                ScoreCache[board] = new ScoreEntry[0];
        }

        public void LoadScoreCache()
        {
            string player = PlayerPrefs.GetString(GameTexts.GameCenterPlayerKey, "");
            if (player == "")
                return;
            string key = GameTexts.ScoresKeyPrefix + player;
            if (key == ScoresKey)
                return;
            ScoresKey = key;
            List<LeaderboardScores> stored = (List<LeaderboardScores>)LoadXml(key, typeof(List<LeaderboardScores>));
            if (stored == null)
                return;
            Dictionary<string, ScoreEntry[]> cache = new Dictionary<string, ScoreEntry[]>();
            foreach (LeaderboardScores board in stored)
            {
                if (board != null && board.LeaderboardId != null)
                    cache[board.LeaderboardId] = board.Rows ?? new ScoreEntry[0];
            }
            ScoreCache = cache;
        }

        public void SaveScoreCache()
        {
            string player = PlayerPrefs.GetString(GameTexts.GameCenterPlayerKey, "");
            if (player == "" || ScoreCache == null)
                return;
            ScoresKey = GameTexts.ScoresKeyPrefix + player;
            List<LeaderboardScores> stored = new List<LeaderboardScores>();
            foreach (KeyValuePair<string, ScoreEntry[]> board in ScoreCache)
                stored.Add(new LeaderboardScores { LeaderboardId = board.Key, Rows = board.Value });
            SaveXml(ScoresKey, stored);
        }

        // The plain string preference read with the class library's XML serializer; null when
        // nothing is stored, or (with one log line) when the text does not read as the type.
        public static object LoadXml(string key, Type type)
        {
            string text = PlayerPrefs.GetString(key, "");
            if (text == "")
                return null;
            try
            {
                using (StringReader reader = new StringReader(text))
                    return new XmlSerializer(type).Deserialize(reader);
            }
            catch (InvalidOperationException)
            {
                Debug.Log("Preference " + key + " does not hold a readable " + type.Name);
                return null;
            }
        }

        public static void SaveXml(string key, object value)
        {
            if (value == null)
            {
                PlayerPrefs.SetString(key, "");
                return;
            }
            string text;
            using (MemoryStream stream = new MemoryStream())
            {
                new XmlSerializer(value.GetType()).Serialize(stream, value);
                text = Encoding.UTF8.GetString(stream.ToArray());
            }
            int start = text.IndexOf('<');
            if (start > 0)
                text = text.Substring(start);
            PlayerPrefs.SetString(key, text);
        }

        void OnPlayerAuthenticated()
        {
            string player = GameCenterBinding.PlayerIdentifier();
            if (LastPlayerId != player)
            {
                if (Friends == null)
                    Friends = new List<FriendEntry>();
                Friends.Clear();
                if (ReportedAchievements == null)
                    ReportedAchievements = new List<string>();
                ReportedAchievements.Clear();
                SaveXml(GameTexts.FriendsKey, Friends);
                SaveXml(GameTexts.AchievementsKey, ReportedAchievements);
                InitScoreCache();
                LastPlayerId = player;
                PrefStore.SetScrambledString(GameTexts.PlayerKey, player);
            }
            // The score cache is kept under this player's identifier.
            PlayerPrefs.SetString(GameTexts.GameCenterPlayerKey, player);
            LoadScoreCache();
            BannerShown = false;
            Refresh();
            GameCenterBinding.LoadProfilePhotoForLocalPlayer();
        }

        void OnProfilePhotoLoaded(string path)
        {
            string id = Path.GetFileNameWithoutExtension(path).Replace(GameTexts.PhotoNameFrom, GameTexts.PhotoNameTo);
            string stored = path.Replace(GameTexts.PhotoPathRemoved, "");
            if (Friends == null)
                Friends = new List<FriendEntry>();
            FriendEntry friend = Friends.Find(entry => entry.PlayerId == id);
            if (friend != null)
                friend.PhotoPath = stored;
            else
                Friends.Add(new FriendEntry { PlayerId = id, PhotoPath = stored });
        }

        void OnFriendsLoaded(List<GameCenterPlayer> players)
        {
            if (Friends == null)
                Friends = new List<FriendEntry>();
            foreach (GameCenterPlayer player in players)
            {
                FriendEntry friend = Friends.Find(entry => entry.PlayerId == player.playerId);
                if (friend != null)
                    friend.Alias = player.alias;
                else
                    Friends.Add(new FriendEntry { PlayerId = player.playerId, Alias = player.alias });
            }
            SaveXml(GameTexts.FriendsKey, Friends);
        }

        void OnScoresLoaded(List<GameCenterScore> scores)
        {
            string board = scores.Count > 0 ? scores[0].category : "";
            if (scores.Count == 0)
                return;
            ScoreEntry[] rows = new ScoreEntry[scores.Count];
            for (int i = 0; i < rows.Length; ++i)
                rows[i] = new ScoreEntry { PlayerId = scores[i].playerId, Name = scores[i].alias, Score = (int)scores[i].value };
            ScoreCache[board] = rows;
            SaveScoreCache();
            Action<string> handlers = s_ScoresLoaded;
            if (handlers != null)
                handlers(board);
        }

        void OnAchievementsLoaded(List<GameCenterAchievement> achievements)
        {
            if (!Reachable())
                return;
            foreach (GameCenterAchievement achievement in achievements)
            {
                bool reported = ReportedAchievements.Contains(achievement.identifier);
                if (achievement.completed && !reported)
                    ReportedAchievements.Add(achievement.identifier);
                else if (!achievement.completed && reported && IsReady())
                    GameCenterBinding.ReportAchievement(achievement.identifier, 100f);
            }
            SaveXml(GameTexts.AchievementsKey, ReportedAchievements);
            if (!BannerShown)
            {
                BannerShown = true;
                GameCenterBinding.ShowCompletionBannerForAchievements();
            }
        }

        void OnIgnoredText(string text)
        {
        }
    }
}
