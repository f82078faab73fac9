using System;
using IlvarEngine;
using IlvarEngine.SocialPlatforms;
// mscorlib has a Range of its own.
using Range = IlvarEngine.SocialPlatforms.Range;

namespace Leaders
{
    // Plays without a person when ILVAR_LEADERS_AUTOPLAY is set: one round tapped every
    // ILVAR_LEADERS_TAP_EVERY frames (4: 75 taps), the answers waited for, the results logged. With
    // ILVAR_LEADERS_ABSURD set as well it then sends what a careless script does (negative and huge
    // scores, NaN and huge progress, ids of 100 KB, empty and missing ids, ranges of 0 and 2^31)
    // and logs each answer. It quits when every request was answered, or says which never were.
    public class LeadersAutopilot : MonoBehaviour
    {
        public LeadersGame game;

        bool m_Active, m_Absurd;
        int m_TapEvery = 4, m_Phase, m_Frames, m_Idle;

        void Start()
        {
            m_Active = !string.IsNullOrEmpty(Environment.GetEnvironmentVariable("ILVAR_LEADERS_AUTOPLAY"));
            m_Absurd = !string.IsNullOrEmpty(Environment.GetEnvironmentVariable("ILVAR_LEADERS_ABSURD"));
            int every;
            if (int.TryParse(Environment.GetEnvironmentVariable("ILVAR_LEADERS_TAP_EVERY"), out every) && every > 0)
                m_TapEvery = every;
            if (!m_Active)
                return;
            QualitySettings.vSyncCount = 0;
            Application.targetFrameRate = -1;
            Time.captureFramerate = 30;
        }

        // Every request answered for a few frames in a row.
        bool Settled()
        {
            m_Idle = game.Answered == game.Asked ? m_Idle + 1 : 0;
            return m_Idle > 5;
        }

        void Update()
        {
            if (!m_Active)
                return;
            ++m_Frames;
            if (m_Frames > 1500)
            {
                Debug.Log("Leaders: " + (game.Asked - game.Answered) + " answer(s) never came");
                Application.Quit();
                m_Active = false;
                return;
            }
            switch (m_Phase)
            {
            case 0:
                if (Settled())
                {
                    game.StartRound();
                    m_Phase = 1;
                }
                break;
            case 1:
                if (game.Playing)
                {
                    if (m_Frames % m_TapEvery == 0)
                        game.Tap();
                }
                else
                {
                    m_Idle = 0;
                    m_Phase = 2;
                }
                break;
            case 2:
                if (Settled())
                {
                    Debug.Log("Leaders: round of " + game.Taps + " taps, best " + game.Best + ", rounds " + game.Rounds
                              + ", all taps " + game.AllTaps + ", local rank " + Rank());
                    if (m_Absurd)
                        Absurd();
                    m_Phase = 3;
                    m_Idle = 0;
                }
                break;
            case 3:
                if (Settled())
                {
                    Debug.Log("Leaders: done, " + game.Answered + " of " + game.Asked + " requests answered, " + NotificationServices.localNotificationCount + " notification(s) received");
                    Application.Quit();
                    m_Active = false;
                }
                break;
            }
        }

        string Rank()
        {
            IScore mine = game.LastBoard != null ? game.LastBoard.localUserScore : null;
            return mine != null ? mine.rank + " of " + game.LastBoard.maxRange : "none";
        }

        // The careless requests, one at a time (each kind keeps one callback).
        System.Collections.Generic.Queue<Action<Action>> m_Steps = new System.Collections.Generic.Queue<Action<Action>>();

        void Next()
        {
            if (m_Steps.Count > 0)
                m_Steps.Dequeue()(Next);
        }

        void Score(string what, long value, string board)
        {
            m_Steps.Enqueue(delegate(Action done) {
                Social.ReportScore(value, board, delegate(bool reported) {
                    game.Heard();
                    Debug.Log("Leaders: score " + what + (reported ? " reported" : " refused"));
                    done();
                });
            });
            game.Ask();
        }

        void Progress(string what, string id, double percent)
        {
            m_Steps.Enqueue(delegate(Action done) {
                Social.ReportProgress(id, percent, delegate(bool reported) {
                    game.Heard();
                    Debug.Log("Leaders: progress " + what + (reported ? " reported" : " refused"));
                    done();
                });
            });
            game.Ask();
        }

        void Load(string what, string id, int from, int count, TimeScope scope)
        {
            m_Steps.Enqueue(delegate(Action done) {
                ILeaderboard board = Social.CreateLeaderboard();
                board.id = id;
                board.range = new Range(from, count);
                board.timeScope = scope;
                board.LoadScores(delegate(bool loaded) {
                    game.Heard();
                    Debug.Log("Leaders: load " + what + (loaded ? " gave " + board.scores.Length + " of " + board.maxRange : " failed"));
                    done();
                });
            });
            game.Ask();
        }

        void Absurd()
        {
            string huge = new string('x', 100 * 1024);
            Score("-5", -5, LeadersGame.Board);
            Score("max", long.MaxValue, LeadersGame.Board);
            Score("of a 100 KB board", 7, huge);
            Score("of an empty board", 7, "");
            Score("of no board", 7, null);
            Progress("NaN", "leaders.nan", double.NaN);
            Progress("1e30", "leaders.huge", 1e30);
            Progress("-1e30", "leaders.negative", -1e30);
            Progress("of a 100 KB id", huge, 50);
            Progress("of an empty id", "", 50);
            Progress("of no id", null, 50);
            Load("range 0", LeadersGame.Board, 0, 0, TimeScope.AllTime);
            Load("range 2^31-1", LeadersGame.Board, int.MaxValue, int.MaxValue, TimeScope.AllTime);
            Load("range 1..2^31-1 today", LeadersGame.Board, 1, int.MaxValue, TimeScope.Today);
            Load("range -5 this week", LeadersGame.Board, -5, -5, TimeScope.Week);
            Load("of no board", null, 1, 10, TimeScope.AllTime);
            Load("of a 100 KB board", huge, 1, 10, TimeScope.AllTime);
            m_Steps.Enqueue(delegate(Action done) { game.Refresh(); done(); });
            Next();
        }
    }
}
