using System;
using System.Collections.Generic;
using IlvarEngine;
using IlvarEngine.SocialPlatforms;
// mscorlib has a Range of its own.
using Range = IlvarEngine.SocialPlatforms.Range;

namespace Leaders
{
    // A ten-second tapping game. Each round's taps go to the leaderboard "leaders.taps"; the
    // achievements "leaders.first" (a round played), "leaders.fast" (30 taps in a round) and
    // "leaders.hundred" (100 taps in all, reported as a share) follow. The table under the buttons
    // is the leaderboard's first ten of the chosen time scope. The best round, the rounds played
    // and all taps are kept in the preferences; a round ended schedules a "come back" notification
    // for a day later, and a start cancels the one still waiting.
    public class LeadersGame : MonoBehaviour
    {
        public const string Board = "leaders.taps";
        public const float RoundSeconds = 10f;
        const string BestKey = "leaders.best", RoundsKey = "leaders.rounds", TapsKey = "leaders.taps";

        public int Best { get; private set; }
        public int Rounds { get; private set; }
        public int AllTaps { get; private set; }
        public int Taps { get; private set; }
        public bool Playing { get; private set; }
        public string Status = "Signing in...";
        public string[] Table = new string[0];
        public string Achieved = "";
        public TimeScope Scope = TimeScope.AllTime;
        // Requests sent and answers heard: an answer that never comes shows as the difference.
        public int Asked, Answered;
        public ILeaderboard LastBoard;

        float m_RoundEnd;
        Dictionary<string, string> m_Titles = new Dictionary<string, string>();

        void Start()
        {
            // A stored value a person edited may be anything: keep only what can be true.
            Best = Mathf.Max(0, PlayerPrefs.GetInt(BestKey, 0));
            Rounds = Mathf.Max(0, PlayerPrefs.GetInt(RoundsKey, 0));
            AllTaps = Mathf.Max(0, PlayerPrefs.GetInt(TapsKey, 0));
            Debug.Log("Leaders: came back to " + NotificationServices.localNotificationCount + " notification(s), "
                      + NotificationServices.scheduledLocalNotifications.Length + " waiting");
            NotificationServices.CancelAllLocalNotifications();
            Ask();
            Social.localUser.Authenticate(delegate(bool signedIn) {
                Heard();
                Status = signedIn ? "Signed in as " + Social.localUser.userName : "Not signed in: scores and achievements are not kept";
                Debug.Log("Leaders: " + Status);
                if (signedIn)
                {
                    LoadDescriptions();
                    Refresh();
                }
            });
        }

        public void Ask() { ++Asked; }
        public void Heard() { ++Answered; }

        void LoadDescriptions()
        {
            Ask();
            Social.LoadAchievementDescriptions(delegate(IAchievementDescription[] descriptions) {
                Heard();
                foreach (IAchievementDescription description in descriptions)
                    m_Titles[description.id] = description.title;
                Debug.Log("Leaders: " + descriptions.Length + " achievement descriptions");
            });
        }

        // The table and the achievements, loaded again (the achievements also once the reports are done).
        public void Refresh()
        {
            ILeaderboard board = Social.CreateLeaderboard();
            board.id = Board;
            board.range = new Range(1, 10);
            board.timeScope = Scope;
            LastBoard = board;
            Ask();
            board.LoadScores(delegate(bool loaded) {
                Heard();
                if (!loaded)
                {
                    Table = new string[] {"The leaderboard could not be loaded"};
                    return;
                }
                List<string> rows = new List<string>();
                foreach (IScore score in board.scores)
                    rows.Add(score.rank + ". " + score.formattedValue + " taps  " + score.date.ToString("yyyy-MM-dd HH:mm"));
                if (rows.Count == 0)
                    rows.Add("No scores " + ScopeName(Scope) + " yet");
                Table = rows.ToArray();
                Debug.Log("Leaders: table " + ScopeName(Scope) + " of " + board.maxRange + ": " + string.Join(" | ", Table));
            });
            LoadAchievements();
        }

        void LoadAchievements()
        {
            Ask();
            Social.LoadAchievements(delegate(IAchievement[] achievements) {
                Heard();
                List<string> done = new List<string>();
                foreach (IAchievement achievement in achievements)
                {
                    string title;
                    if (!m_Titles.TryGetValue(achievement.id, out title))
                        title = achievement.id;
                    done.Add(title + " " + achievement.percentCompleted.ToString("0") + "%");
                }
                Achieved = string.Join(", ", done.ToArray());
                Debug.Log("Leaders: achievements " + Achieved);
            });
        }

        public static string ScopeName(TimeScope scope)
        {
            return scope == TimeScope.Today ? "today" : scope == TimeScope.Week ? "this week" : "of all time";
        }

        public void StartRound()
        {
            Taps = 0;
            Playing = true;
            m_RoundEnd = Time.time + RoundSeconds;
        }

        public void Tap()
        {
            if (Playing)
                ++Taps;
        }

        public float SecondsLeft { get { return Playing ? Mathf.Max(0f, m_RoundEnd - Time.time) : 0f; } }

        void Update()
        {
            if (Playing && Time.time >= m_RoundEnd)
                EndRound();
        }

        void EndRound()
        {
            Playing = false;
            ++Rounds;
            AllTaps += Taps;
            Best = Mathf.Max(Best, Taps);
            PlayerPrefs.SetInt(BestKey, Best);
            PlayerPrefs.SetInt(RoundsKey, Rounds);
            PlayerPrefs.SetInt(TapsKey, AllTaps);
            PlayerPrefs.Save();
            int taps = Taps;
            Status = "Reporting " + taps + " taps...";
            Ask();
            Social.ReportScore(taps, Board, delegate(bool reported) {
                Heard();
                Status = reported ? taps + " taps reported" : "The score could not be reported";
                Debug.Log("Leaders: " + Status);
                Refresh();
            });
            Report("leaders.first", 100.0);
            if (taps >= 30)
                Report("leaders.fast", 100.0);
            Report("leaders.hundred", Math.Min(100.0, AllTaps));
            ScheduleComeBack();
        }

        // One progress report at a time: the platform keeps one callback a kind, and a second
        // report sent before the first one's answer would take the first one's callback over.
        Queue<KeyValuePair<string, double>> m_Reports = new Queue<KeyValuePair<string, double>>();
        bool m_Reporting;

        public void Report(string id, double percent)
        {
            Ask();
            m_Reports.Enqueue(new KeyValuePair<string, double>(id, percent));
            if (!m_Reporting)
                ReportNext();
        }

        void ReportNext()
        {
            if (m_Reports.Count == 0)
            {
                // What the reports came to.
                m_Reporting = false;
                LoadAchievements();
                return;
            }
            m_Reporting = true;
            KeyValuePair<string, double> report = m_Reports.Dequeue();
            Social.ReportProgress(report.Key, report.Value, delegate(bool reported) {
                Heard();
                Debug.Log("Leaders: progress " + Shorten(report.Key) + " " + report.Value + (reported ? " reported" : " not reported"));
                ReportNext();
            });
        }

        public static string Shorten(string text)
        {
            return text == null ? "(null)" : text.Length > 40 ? text.Substring(0, 20) + "... (" + text.Length + " characters)" : text;
        }

        void ScheduleComeBack()
        {
            NotificationServices.CancelAllLocalNotifications();
            LocalNotification comeBack = new LocalNotification();
            comeBack.fireDate = DateTime.Now.AddDays(1);
            comeBack.alertBody = "Come back and beat your " + Best + " taps!";
            comeBack.alertAction = "Play";
            NotificationServices.ScheduleLocalNotification(comeBack);
            Debug.Log("Leaders: come back at " + comeBack.fireDate.ToString("yyyy-MM-dd HH:mm") + " UTC");
        }

        void OnGUI()
        {
            float w = Screen.width, h = Screen.height;
            GUI.Label(new Rect(10, 10, w - 20, 24), Status);
            GUI.Label(new Rect(10, 34, w - 20, 24), "Best " + Best + "   rounds " + Rounds + "   taps " + AllTaps);
            if (Playing)
            {
                GUI.Label(new Rect(10, 64, w - 20, 24), "Taps " + Taps + "   " + SecondsLeft.ToString("0.0") + " s left");
                if (GUI.Button(new Rect(w * 0.15f, h * 0.3f, w * 0.7f, h * 0.4f), "TAP!"))
                    Tap();
                return;
            }
            if (GUI.Button(new Rect(10, 64, w - 20, 48), Rounds == 0 ? "Play" : "Play again (last " + Taps + ")"))
                StartRound();
            float bw = (w - 30) / 2;
            if (GUI.Button(new Rect(10, 120, bw, 36), "Leaderboard"))
                Social.ShowLeaderboardUI();
            if (GUI.Button(new Rect(20 + bw, 120, bw, 36), "Achievements"))
                Social.ShowAchievementsUI();
            if (GUI.Button(new Rect(10, 164, w - 20, 32), "Table: " + ScopeName(Scope)))
            {
                Scope = Scope == TimeScope.AllTime ? TimeScope.Today : (TimeScope)((int)Scope + 1);
                Refresh();
            }
            float y = 204;
            foreach (string row in Table)
            {
                GUI.Label(new Rect(20, y, w - 40, 22), row);
                y += 22;
            }
            GUI.Label(new Rect(10, y + 10, w - 20, 60), "Achievements: " + (Achieved.Length > 0 ? Achieved : "none yet"));
        }
    }
}
