using System;
using System.Text;
using IlvarEngine;

namespace Tiles
{
    // Plays without a person when ILVAR_TILES_AUTOPLAY is set, through the pages' own calls: a game
    // of fixed shuffle played four moves, paused (the time and the blinking must stand still), left
    // for the title page and continued from the save there, solved; then a second game, and from
    // its results the title page once more before it quits. Each step is logged.
    public class TilesAutopilot : MonoBehaviour
    {
        enum Page { None, Title, Board, Results }

        bool m_Active;
        Page m_Page;
        int m_Frames;
        int m_TitleVisits, m_Games;
        float m_PausedSeconds;
        int m_PausedBlinks;
        int[] m_LeftCells;

        void Start()
        {
            m_Active = !string.IsNullOrEmpty(Environment.GetEnvironmentVariable("ILVAR_TILES_AUTOPLAY")) &&
                       GetComponent<TilesState>() == TilesState.Instance;
            if (!m_Active)
                return;
            QualitySettings.vSyncCount = 0;
            Application.targetFrameRate = -1;
            Time.captureFramerate = 15;
        }

        Page Current()
        {
            if (FindObjectOfType(typeof(ResultsPage)) != null)
                return Page.Results;
            if (FindObjectOfType(typeof(Board)) != null)
                return Page.Board;
            return FindObjectOfType(typeof(TitlePage)) != null ? Page.Title : Page.None;
        }

        void Update()
        {
            if (!m_Active)
                return;
            Page page = Current();
            if (page != m_Page)
            {
                m_Page = page;
                m_Frames = 0;
                if (page == Page.Title)
                    ++m_TitleVisits;
            }
            ++m_Frames;
            switch (page)
            {
            case Page.Title: OnTitle(); break;
            case Page.Board: OnBoard((Board)FindObjectOfType(typeof(Board))); break;
            case Page.Results: OnResults((ResultsPage)FindObjectOfType(typeof(ResultsPage))); break;
            default: break;
            }
        }

        void OnTitle()
        {
            if (m_Frames != 5)
                return;
            TilesState state = TilesState.Instance;
            Debug.Log("Tiles: autopilot at the title, visit " + m_TitleVisits + ": " + FindObjectsOfType(typeof(TilesState)).Length +
                      " game state, kept " + TilesState.Kept + ", " + Table(state));
            TitlePage title = (TitlePage)FindObjectOfType(typeof(TitlePage));
            if (m_TitleVisits == 1)
            {
                state.playerName = "Auto" + (state.scores.Count + 1);
                Board.shuffleSeed = 7;
                title.Play(false);
            }
            else if (m_TitleVisits == 2)
            {
                title.Play(true);
            }
            else
            {
                title.Quit();
            }
        }

        void OnBoard(Board board)
        {
            if (board.Solved)
                return;
            if (m_Frames == 1 && m_LeftCells != null)
            {
                Debug.Log("Tiles: autopilot continued at " + board.Moves + " moves, the same tiles " +
                          (string.Join(",", Array.ConvertAll(board.Cells, c => c.ToString())) ==
                           string.Join(",", Array.ConvertAll(m_LeftCells, c => c.ToString()))));
                m_LeftCells = null;
                return;
            }
            if (m_Games == 0 && m_TitleVisits == 1 && m_Frames == 10)
            {
                board.Pause();
                m_PausedSeconds = board.Seconds;
                m_PausedBlinks = board.Blinks;
                return;
            }
            if (board.Paused)
            {
                if (m_Frames == 30)
                {
                    Debug.Log("Tiles: autopilot paused 20 frames: time stood still " + (board.Seconds == m_PausedSeconds) +
                              ", blinks stood still " + (board.Blinks == m_PausedBlinks));
                    board.Resume();
                }
                return;
            }
            if (m_Frames < 10 || m_Frames % 2 != 0)
                return;
            if (m_Games == 0 && m_TitleVisits == 1 && board.Moves == 4)
            {
                m_LeftCells = board.Cells;
                Debug.Log("Tiles: autopilot leaves at 4 moves");
                board.LeaveToTitle();
                return;
            }
            var solution = TilesState.Instance.solution;
            if (solution.Count == 0 || !board.Slide(solution[solution.Count - 1]))
            {
                Debug.Log("Tiles: autopilot cannot solve this board");
                Application.Quit();
            }
        }

        void OnResults(ResultsPage results)
        {
            if (m_Frames != 10)
                return;
            ++m_Games;
            Debug.Log("Tiles: autopilot at the results of game " + m_Games + ": " + Table(TilesState.Instance));
            if (m_Games == 1)
            {
                Board.shuffleSeed = 8;
                results.PlayAgain();
            }
            else
            {
                results.Title();
            }
        }

        static string Table(TilesState state)
        {
            StringBuilder text = new StringBuilder("table");
            foreach (Score score in state.scores)
                text.Append(' ').Append(score.name).Append(' ').Append(score.points);
            return text.ToString();
        }
    }
}
