using System.Globalization;
using IlvarEngine;

namespace Tiles
{
    // The title page: a window with the player's name, the board's size and its numbers shown, Play,
    // Continue (a saved game) and Quit; below it the help text (a text asset of the resources) and
    // the high scores in a scroll view. Laid out from the screen's size every frame.
    public class TitlePage : MonoBehaviour
    {
        string m_Help = "";
        Vector2 m_Scroll;

        void Start()
        {
            TextAsset help = Resources.Load("tiles/help", typeof(TextAsset)) as TextAsset;
            m_Help = help != null ? help.text : "";
            Debug.Log("Tiles: title page, help " + (help != null ? m_Help.Length + " characters" : "missing"));
        }

        public static Rect WindowRect()
        {
            float w = Screen.width, h = Screen.height;
            return new Rect(w * 0.08f, h * 0.06f, w * 0.84f, h * 0.44f);
        }

        void OnGUI()
        {
            TilesState state = TilesState.Instance;
            if (state == null)
                return;
            GUI.Window(1, WindowRect(), DrawWindow, "Tiles");
            float w = Screen.width, h = Screen.height;
            GUILayout.BeginArea(new Rect(w * 0.08f, h * 0.53f, w * 0.84f, h * 0.44f));
            GUILayout.Label(m_Help);
            GUILayout.Box("High scores");
            m_Scroll = GUILayout.BeginScrollView(m_Scroll);
            if (state.scores.Count == 0)
                GUILayout.Label("None yet");
            for (int i = 0; i < state.scores.Count; ++i)
            {
                Score score = state.scores[i];
                GUILayout.BeginHorizontal();
                GUILayout.Label((i + 1) + ". " + score.name);
                GUILayout.Label(score.points + " (" + score.moves + " moves, " + score.seconds.ToString("0.0", CultureInfo.InvariantCulture) + " s)");
                GUILayout.EndHorizontal();
            }
            GUILayout.EndScrollView();
            GUILayout.EndArea();
        }

        void DrawWindow(int id)
        {
            TilesState state = TilesState.Instance;
            Rect window = WindowRect();
            float w = window.width, line = window.height / 8f;
            float x = w * 0.06f, inner = w * 0.88f;
            GUI.Label(new Rect(x, line * 0.9f, inner * 0.3f, line), "Name");
            string name = GUI.TextField(new Rect(x + inner * 0.3f, line * 0.9f, inner * 0.7f, line * 0.9f), state.playerName, TilesState.MaxName);
            if (name != state.playerName)
                state.playerName = TilesState.CleanName(name);
            state.numbers = GUI.Toggle(new Rect(x, line * 2.1f, inner, line), state.numbers, "Numbers");
            GUI.Label(new Rect(x, line * 3.2f, inner * 0.3f, line), "Size " + state.size);
            state.size = Mathf.RoundToInt(GUI.HorizontalSlider(new Rect(x + inner * 0.3f, line * 3.4f, inner * 0.7f, line * 0.6f), state.size,
                                                               TilesState.MinSize, TilesState.MaxSize));
            float bw = (inner - 2 * x) / 3f;
            if (GUI.Button(new Rect(x, line * 4.6f, bw, line * 1.2f), "Play"))
                Play(false);
            GUI.enabled = state.savedGrid != null;
            if (GUI.Button(new Rect(x + bw + x, line * 4.6f, bw, line * 1.2f), "Continue"))
                Play(true);
            GUI.enabled = true;
            if (GUI.Button(new Rect(x + 2 * (bw + x), line * 4.6f, bw, line * 1.2f), "Quit"))
                Quit();
            if (state.savedGrid != null)
                GUI.Label(new Rect(x, line * 6.2f, inner, line), "Saved: " + state.savedMoves + " moves, " +
                          Mathf.FloorToInt(state.savedSeconds) + " s");
        }

        public void Play(bool resume)
        {
            TilesState state = TilesState.Instance;
            Board.resumeSaved = resume && state.savedGrid != null;
            state.Save();
            Debug.Log("Tiles: " + (Board.resumeSaved ? "continue" : "play") + " as " + state.playerName + ", size " + state.size);
            Application.LoadLevel("Board");
        }

        public void Quit()
        {
            TilesState.Instance.Save();
            Debug.Log("Tiles: quit");
            Application.Quit();
        }
    }
}
