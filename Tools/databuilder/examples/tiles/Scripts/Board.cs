using System.Collections;
using System.Collections.Generic;
using System.Globalization;
using IlvarEngine;

namespace Tiles
{
    // The board: tiles made from the resources' prefab on a square grid with one gap. A click on a
    // tile beside the gap slides it there (the tile's OnMouseDown names it), a swipe slides the
    // tile on that side of the gap towards it, and so do the arrow keys and the axes on a host
    // that has them. Moves and time (game time: standing still while paused) are saved after
    // every move; the solved board brings the results page over it.
    public class Board : MonoBehaviour
    {
        // Set by the title page: play the saved game instead of a new one.
        public static bool resumeSaved;
        // A fixed shuffle (the autopilot's); 0 shuffles differently each game.
        public static int shuffleSeed;

        public Transform frame;
        public int shuffleMoves = 40;

        public int Side { get { return m_Side; } }
        public int Moves { get { return m_Moves; } }
        public float Seconds { get { return m_Seconds; } }
        public bool Paused { get { return m_Paused; } }
        public bool Solved { get { return m_Solved; } }
        public int Blinks { get { return m_Blinks; } }
        public int[] Cells { get { return (int[])m_Cells.Clone(); } }

        int m_Side;
        int[] m_Cells;
        Tile[] m_Tiles;
        int m_Moves;
        float m_Seconds;
        bool m_Paused, m_Solved;
        int m_Blinks;
        bool m_BlinkOn;
        Tile m_Pressed;
        Vector3 m_PressAt;
        bool m_Pressing;
        float m_LastAxis;
        bool m_TouchLogged;
        GUIStyle m_Number;

        void Start()
        {
            TilesState state = TilesState.Instance;
            Time.timeScale = 1f;
            if (resumeSaved && state.savedGrid != null)
            {
                m_Cells = (int[])state.savedGrid.Clone();
                m_Side = Mathf.RoundToInt(Mathf.Sqrt(m_Cells.Length));
                m_Moves = state.savedMoves;
                m_Seconds = state.savedSeconds;
            }
            else
            {
                m_Side = state.size;
                Shuffle();
            }
            resumeSaved = false;
            MakeTiles();
            StartCoroutine(Blink());
            Debug.Log("Tiles: board " + m_Side + "x" + m_Side + " at " + m_Moves + " moves, " + Format(m_Seconds) + ", solution " +
                      state.solution.Count + " moves");
        }

        // Random moves from the solved order, each remembered (the gap's cells) so that the
        // autopilot can walk them back; a move that returns the gap takes the last one off.
        void Shuffle()
        {
            TilesState state = TilesState.Instance;
            m_Cells = new int[m_Side * m_Side];
            for (int i = 0; i + 1 < m_Cells.Length; ++i)
                m_Cells[i] = i + 1;
            state.solution.Clear();
            System.Random random = shuffleSeed != 0 ? new System.Random(shuffleSeed) : new System.Random();
            int gap = m_Cells.Length - 1, before = -1;
            for (int n = 0; n < shuffleMoves; ++n)
            {
                List<int> next = Neighbours(gap);
                next.Remove(before);
                int cell = next[random.Next(next.Count)];
                m_Cells[gap] = m_Cells[cell];
                m_Cells[cell] = 0;
                state.solution.Add(gap);
                before = gap;
                gap = cell;
            }
            m_Moves = 0;
            m_Seconds = 0f;
            if (IsSolved())
                Shuffle();
        }

        void MakeTiles()
        {
            GameObject prefab = Resources.Load("tiles/tile", typeof(GameObject)) as GameObject;
            m_Tiles = new Tile[m_Cells.Length];
            for (int i = 0; i < m_Cells.Length; ++i)
            {
                if (m_Cells[i] == 0)
                    continue;
                GameObject made = (GameObject)Instantiate(prefab, CellPosition(i), Quaternion.identity);
                made.name = "Tile" + m_Cells[i];
                Tile tile = made.GetComponent<Tile>();
                tile.Setup(this, m_Cells[i], m_Cells.Length);
                m_Tiles[m_Cells[i]] = tile;
            }
            frame.localScale = new Vector3(m_Side + 0.3f, m_Side + 0.3f, 0.2f);
        }

        Vector3 CellPosition(int cell)
        {
            float half = (m_Side - 1) * 0.5f;
            return new Vector3(cell % m_Side - half, half - cell / m_Side, 0f);
        }

        List<int> Neighbours(int cell)
        {
            List<int> cells = new List<int>();
            int row = cell / m_Side, column = cell % m_Side;
            if (row > 0) cells.Add(cell - m_Side);
            if (row + 1 < m_Side) cells.Add(cell + m_Side);
            if (column > 0) cells.Add(cell - 1);
            if (column + 1 < m_Side) cells.Add(cell + 1);
            return cells;
        }

        int Gap() { return System.Array.IndexOf(m_Cells, 0); }

        bool IsSolved()
        {
            for (int i = 0; i + 1 < m_Cells.Length; ++i)
                if (m_Cells[i] != i + 1)
                    return false;
            return true;
        }

        // Slides the tile at the cell into the gap when they are side by side; false otherwise.
        public bool Slide(int cell)
        {
            if (m_Paused || m_Solved || cell < 0 || cell >= m_Cells.Length || !Neighbours(cell).Contains(Gap()))
                return false;
            int gap = Gap();
            int number = m_Cells[cell];
            m_Cells[gap] = number;
            m_Cells[cell] = 0;
            m_Tiles[number].transform.position = CellPosition(gap);
            ++m_Moves;
            List<int> solution = TilesState.Instance.solution;
            if (solution.Count > 0 && solution[solution.Count - 1] == cell)
                solution.RemoveAt(solution.Count - 1);
            else
                solution.Add(gap);
            if (IsSolved())
            {
                m_Solved = true;
                TilesState.Instance.Solved(m_Moves, m_Seconds);
                Application.LoadLevelAdditive("Results");
            }
            else
            {
                TilesState.Instance.KeepGame(Cells, m_Moves, m_Seconds);
            }
            return true;
        }

        public bool SlideTile(Tile tile) { return Slide(System.Array.IndexOf(m_Cells, tile.Number)); }

        // The tile on the far side of the gap from the direction (screen x right, y up) moves
        // towards it.
        public bool SlideTowards(int dx, int dy)
        {
            int gap = Gap(), row = gap / m_Side, column = gap % m_Side;
            int fromRow = row + dy, fromColumn = column - dx;
            if (fromRow < 0 || fromRow >= m_Side || fromColumn < 0 || fromColumn >= m_Side)
                return false;
            return Slide(fromRow * m_Side + fromColumn);
        }

        public void Pressed(Tile tile) { m_Pressed = tile; }

        public void Pause() { SetPaused(true); }
        public void Resume() { SetPaused(false); }

        void SetPaused(bool paused)
        {
            if (m_Solved || m_Paused == paused)
                return;
            m_Paused = paused;
            Time.timeScale = paused ? 0f : 1f;
            if (paused)
                TilesState.Instance.KeepGame(Cells, m_Moves, m_Seconds);
        }

        public void LeaveToTitle()
        {
            Time.timeScale = 1f;
            if (!m_Solved)
                TilesState.Instance.KeepGame(Cells, m_Moves, m_Seconds);
            Application.LoadLevel("Title");
        }

        void OnApplicationQuit()
        {
            if (!m_Solved && TilesState.Instance != null)
                TilesState.Instance.KeepGame(Cells, m_Moves, m_Seconds);
        }

        // Marks the half seconds of game time: none pass while paused.
        IEnumerator Blink()
        {
            while (true)
            {
                yield return new WaitForSeconds(0.5f);
                m_BlinkOn = !m_BlinkOn;
                ++m_Blinks;
            }
        }

        void Update()
        {
            FitCamera();
            if (Input.GetKeyDown(KeyCode.Escape))
            {
                if (m_Paused)
                    Resume();
                else
                    Pause();
            }
            if (m_Solved || m_Paused)
                return;
            m_Seconds += Time.deltaTime;
            ReadPointer();
            ReadKeys();
        }

        // A press and its release: a short one on a tile is a click, a long one a swipe.
        void ReadPointer()
        {
            if (Input.GetMouseButtonDown(0))
            {
                m_PressAt = Input.mousePosition;
                m_Pressing = true;
                if (!m_TouchLogged && Input.touchCount > 0)
                {
                    Touch touch = Input.touches[0];
                    Debug.Log("Tiles: touch " + touch.fingerId + " " + touch.phase + " at " + touch.position.x + "," + touch.position.y +
                              ", mouse at " + m_PressAt.x + "," + m_PressAt.y);
                    m_TouchLogged = true;
                }
            }
            if (!m_Pressing || !Input.GetMouseButtonUp(0))
                return;
            m_Pressing = false;
            Vector3 drag = Input.mousePosition - m_PressAt;
            Tile pressed = m_Pressed;
            m_Pressed = null;
            if (drag.magnitude > Mathf.Min(Screen.width, Screen.height) * 0.06f)
            {
                if (Mathf.Abs(drag.x) > Mathf.Abs(drag.y))
                    SlideTowards(drag.x > 0 ? 1 : -1, 0);
                else
                    SlideTowards(0, drag.y > 0 ? 1 : -1);
            }
            else if (pressed != null)
            {
                SlideTile(pressed);
            }
        }

        // The device has no keys but its back key: in the player these stay quiet.
        void ReadKeys()
        {
            if (Input.GetKeyDown(KeyCode.LeftArrow)) SlideTowards(-1, 0);
            if (Input.GetKeyDown(KeyCode.RightArrow)) SlideTowards(1, 0);
            if (Input.GetKeyDown(KeyCode.UpArrow)) SlideTowards(0, 1);
            if (Input.GetKeyDown(KeyCode.DownArrow)) SlideTowards(0, -1);
            float axis = Input.GetAxis("Horizontal");
            if (Mathf.Abs(axis) > 0.5f && Mathf.Abs(m_LastAxis) <= 0.5f)
                SlideTowards(axis > 0 ? 1 : -1, 0);
            m_LastAxis = axis;
        }

        // The board fills the screen's width or the part below the top bar, whichever is less, at
        // any window size.
        void FitCamera()
        {
            Camera view = Camera.main;
            if (view == null)
                return;
            float aspect = (float)Screen.width / Mathf.Max(1, Screen.height);
            float needed = (m_Side + 0.6f) * 0.5f;
            view.orthographicSize = Mathf.Max(needed / aspect, needed / 0.78f);
            view.transform.position = new Vector3(0f, view.orthographicSize * 0.16f, -10f);
        }

        public static string Format(float seconds)
        {
            int whole = Mathf.FloorToInt(seconds);
            return (whole / 60) + ":" + (whole % 60).ToString("00", CultureInfo.InvariantCulture);
        }

        void OnGUI()
        {
            float w = Screen.width, h = Screen.height;
            float bar = Mathf.Max(30f, h / 14f);
            if (m_Number == null)
                m_Number = new GUIStyle(GUI.skin.labelStyle) { alignment = TextAnchor.MiddleCenter };
            Camera view = Camera.main;
            if (view != null && m_Tiles != null && TilesState.Instance.numbers)
            {
                float tilePixels = h / (2f * view.orthographicSize);
                m_Number.fontSize = Mathf.Clamp(Mathf.RoundToInt(tilePixels * 0.4f), 8, 64);
                m_Number.normal.textColor = Color.black;
                foreach (Tile tile in m_Tiles)
                {
                    if (tile == null)
                        continue;
                    Vector3 at = view.WorldToScreenPoint(tile.transform.position);
                    GUI.Label(new Rect(at.x - tilePixels * 0.5f, h - at.y - tilePixels * 0.5f, tilePixels, tilePixels), tile.Number.ToString(), m_Number);
                }
            }
            if (m_Solved)
                return;
            GUI.Label(new Rect(10, 8, w * 0.6f, bar), "Moves " + m_Moves + "   Time " + Format(m_Seconds) + (m_BlinkOn ? " ." : ""));
            if (!m_Paused)
            {
                if (GUI.Button(new Rect(w * 0.7f - 10, 8, w * 0.3f, bar), "Pause"))
                    Pause();
                return;
            }
            Rect page = new Rect(w * 0.15f, h * 0.3f, w * 0.7f, bar * 5f);
            GUI.Box(page, "Paused");
            if (GUI.Button(new Rect(page.x + page.width * 0.1f, page.y + bar * 1.2f, page.width * 0.8f, bar), "Resume"))
                Resume();
            if (GUI.Button(new Rect(page.x + page.width * 0.1f, page.y + bar * 2.6f, page.width * 0.8f, bar), "Title"))
                LeaveToTitle();
        }
    }
}
