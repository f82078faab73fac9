using System.Globalization;
using IlvarEngine;

namespace Tiles
{
    // The results page, loaded over the solved board: the game's moves, time and points, its place
    // in the high scores (shown in a scroll view), Play again and Title.
    public class ResultsPage : MonoBehaviour
    {
        Vector2 m_Scroll;

        void Start()
        {
            Debug.Log("Tiles: results over " + Application.loadedLevelName);
        }

        void OnGUI()
        {
            TilesState state = TilesState.Instance;
            if (state == null || state.last == null)
                return;
            // Over the board's numbers.
            GUI.depth = -1;
            float w = Screen.width, h = Screen.height;
            float line = Mathf.Max(28f, h / 16f);
            GUILayout.BeginArea(new Rect(w * 0.1f, h * 0.08f, w * 0.8f, h * 0.84f), GUI.skin.boxStyle);
            GUILayout.Label("Solved in " + state.last.moves + " moves, " + Board.Format(state.last.seconds));
            GUILayout.Label(state.last.points + " points, " + (state.lastRank >= 0 ? "place " + (state.lastRank + 1) : "not in the table"));
            m_Scroll = GUILayout.BeginScrollView(m_Scroll, GUILayout.Height(h * 0.4f));
            for (int i = 0; i < state.scores.Count; ++i)
            {
                Score score = state.scores[i];
                GUILayout.Label((i == state.lastRank ? "> " : "") + (i + 1) + ". " + score.name + "  " + score.points + "  (" + score.moves + " moves, " +
                                score.seconds.ToString("0.0", CultureInfo.InvariantCulture) + " s)");
            }
            GUILayout.EndScrollView();
            if (GUILayout.Button("Play again", GUILayout.Height(line)))
                PlayAgain();
            if (GUILayout.Button("Title", GUILayout.Height(line)))
                Title();
            GUILayout.EndArea();
        }

        public void PlayAgain()
        {
            Application.LoadLevel("Board");
        }

        public void Title()
        {
            Application.LoadLevel("Title");
        }
    }
}
