using System;
using System.Collections.Generic;
using System.Globalization;
using System.Text;
using IlvarEngine;

namespace Tiles
{
    // One line of the high-score table.
    public class Score
    {
        public string name;
        public int points;
        public int moves;
        public float seconds;

        // A better score ranks first: more points, then fewer moves, then less time.
        public bool Beats(Score other)
        {
            if (points != other.points)
                return points > other.points;
            if (moves != other.moves)
                return moves < other.moves;
            return seconds < other.seconds;
        }
    }

    // The game's state across the scenes: the player's settings, the saved game and the high
    // scores, all kept in the preferences. It lives on the title scene's "Game State" object, kept
    // through every load; the copy a later visit to the title scene brings removes itself.
    public class TilesState : MonoBehaviour
    {
        public const int MinSize = 3, MaxSize = 5, MaxName = 16, TableLength = 10;
        const string NameKey = "tiles.name", SizeKey = "tiles.size", NumbersKey = "tiles.numbers", GridKey = "tiles.grid",
                     MovesKey = "tiles.moves", TimeKey = "tiles.time", ScoresKey = "tiles.scores";

        public static TilesState Instance { get; private set; }
        // How many states have been kept: one a run.
        public static int Kept;

        public string playerName = "Player";
        public int size = 4;
        // The tiles show their numbers; without them only their colours tell the order.
        public bool numbers = true;
        // The saved game: its tiles row by row from the top left (0 the gap), moves and seconds;
        // no grid without a saved game.
        public int[] savedGrid;
        public int savedMoves;
        public float savedSeconds;
        public readonly List<Score> scores = new List<Score>();
        // The last solved game and its place in the table (-1 when it did not get in).
        public Score last;
        public int lastRank = -1;
        // The cells the gap goes back through to the solved order, last first: kept for this run's
        // games only (the autopilot plays them).
        public readonly List<int> solution = new List<int>();

        void Awake()
        {
            if (Instance != null && Instance != this)
            {
                Destroy(gameObject);
                return;
            }
            Instance = this;
            ++Kept;
            DontDestroyOnLoad(gameObject);
            Load();
        }

        void OnDestroy()
        {
            if (Instance == this)
                Instance = null;
        }

        public static string CleanName(string name)
        {
            StringBuilder clean = new StringBuilder();
            foreach (char c in name ?? "")
            {
                if (clean.Length == MaxName)
                    break;
                if (!char.IsControl(c))
                    clean.Append(c);
            }
            string result = clean.ToString().Trim();
            return result.Length > 0 ? result : "Player";
        }

        // Every stored value is checked: a size out of range, a grid that is not a solvable
        // arrangement of its tiles, negative moves or times, and table lines that do not read are
        // left out (and said so), never played.
        void Load()
        {
            playerName = CleanName(PlayerPrefs.GetString(NameKey, "Player"));
            int storedSize = PlayerPrefs.GetInt(SizeKey, 4);
            size = Mathf.Clamp(storedSize, MinSize, MaxSize);
            if (size != storedSize)
                Debug.Log("Tiles: the stored size " + storedSize + " is out of range, " + size + " taken");
            numbers = PlayerPrefs.GetInt(NumbersKey, 1) != 0;
            savedGrid = null;
            string grid = PlayerPrefs.GetString(GridKey, "");
            if (grid.Length > 0)
            {
                int[] tiles = ParseGrid(grid);
                savedMoves = PlayerPrefs.GetInt(MovesKey, -1);
                savedSeconds = PlayerPrefs.GetFloat(TimeKey, -1f);
                if (tiles == null || savedMoves < 0 || !(savedSeconds >= 0f && savedSeconds < 1e7f))
                    Debug.Log("Tiles: the saved game does not read, left out");
                else
                    savedGrid = tiles;
            }
            scores.Clear();
            int skipped = 0;
            foreach (string line in PlayerPrefs.GetString(ScoresKey, "").Split('\n'))
            {
                if (line.Length == 0)
                    continue;
                Score score = ParseScore(line);
                if (score == null)
                    ++skipped;
                else
                    Insert(score);
            }
            if (skipped > 0)
                Debug.Log("Tiles: " + skipped + " stored scores do not read, left out");
            Debug.Log("Tiles: loaded " + playerName + ", size " + size + ", " +
                      (savedGrid != null ? "a saved game of " + savedMoves + " moves" : "no saved game") + ", " + scores.Count + " scores");
        }

        public void Save()
        {
            try
            {
                PlayerPrefs.SetString(NameKey, playerName);
                PlayerPrefs.SetInt(SizeKey, size);
                PlayerPrefs.SetInt(NumbersKey, numbers ? 1 : 0);
                PlayerPrefs.SetString(GridKey, savedGrid != null ? string.Join(",", Array.ConvertAll(savedGrid, t => t.ToString())) : "");
                PlayerPrefs.SetInt(MovesKey, savedMoves);
                PlayerPrefs.SetFloat(TimeKey, savedSeconds);
                StringBuilder table = new StringBuilder();
                foreach (Score score in scores)
                    table.Append(score.name).Append('\t').Append(score.points).Append('\t').Append(score.moves).Append('\t')
                         .Append(score.seconds.ToString("0.00", CultureInfo.InvariantCulture)).Append('\n');
                PlayerPrefs.SetString(ScoresKey, table.ToString());
            }
            catch (PreferencesStoreException e)
            {
                Debug.Log("Tiles: not saved: " + e.Message);
            }
            PlayerPrefs.Save();
        }

        public void KeepGame(int[] tiles, int moves, float seconds)
        {
            savedGrid = tiles;
            savedMoves = moves;
            savedSeconds = seconds;
            Save();
        }

        // Enters a solved game in the table and forgets the saved game.
        public void Solved(int moves, float seconds)
        {
            int cells = size * size;
            // Kept in hundredths as the table is stored: a tie ranks the same after a restart.
            seconds = Mathf.Round(seconds * 100f) / 100f;
            last = new Score { name = playerName, moves = moves, seconds = seconds,
                               points = Mathf.Max(0, 100 * cells - 5 * moves - Mathf.FloorToInt(seconds)) };
            lastRank = Insert(last);
            savedGrid = null;
            savedMoves = 0;
            savedSeconds = 0f;
            Save();
            Debug.Log("Tiles: solved by " + last.name + " in " + moves + " moves and " + seconds.ToString("0.0", CultureInfo.InvariantCulture) +
                      " s: " + last.points + " points, place " + (lastRank + 1));
        }

        // Puts the score at its place (after the equal ones already there) and keeps the table's
        // length; the place, or -1 when it fell off the end.
        int Insert(Score score)
        {
            int at = 0;
            while (at < scores.Count && !score.Beats(scores[at]))
                ++at;
            if (at >= TableLength)
                return -1;
            scores.Insert(at, score);
            if (scores.Count > TableLength)
                scores.RemoveAt(TableLength);
            return at;
        }

        static Score ParseScore(string line)
        {
            string[] parts = line.Split('\t');
            Score score = new Score();
            if (parts.Length != 4 || !int.TryParse(parts[1], NumberStyles.Integer, CultureInfo.InvariantCulture, out score.points) ||
                !int.TryParse(parts[2], NumberStyles.Integer, CultureInfo.InvariantCulture, out score.moves) ||
                !float.TryParse(parts[3], NumberStyles.Float, CultureInfo.InvariantCulture, out score.seconds) ||
                score.points < 0 || score.moves < 0 || !(score.seconds >= 0f && score.seconds < 1e7f))
                return null;
            score.name = CleanName(parts[0]);
            return score;
        }

        // The tiles of a square grid of a playable size, each once, in an order that can be solved.
        public static int[] ParseGrid(string text)
        {
            string[] parts = text.Split(',');
            int side = Mathf.RoundToInt(Mathf.Sqrt(parts.Length));
            if (side < MinSize || side > MaxSize || side * side != parts.Length)
                return null;
            int[] tiles = new int[parts.Length];
            bool[] seen = new bool[parts.Length];
            for (int i = 0; i < parts.Length; ++i)
            {
                int tile;
                if (!int.TryParse(parts[i], NumberStyles.Integer, CultureInfo.InvariantCulture, out tile) || tile < 0 || tile >= parts.Length || seen[tile])
                    return null;
                seen[tile] = true;
                tiles[i] = tile;
            }
            return Solvable(tiles, side) ? tiles : null;
        }

        // The usual parity rule: the inversions among the tiles, plus on an even side the gap's row
        // counted from the bottom, must be even for the solved order (gap last) to be reachable.
        public static bool Solvable(int[] tiles, int side)
        {
            int inversions = 0, gapRow = 0;
            for (int i = 0; i < tiles.Length; ++i)
            {
                if (tiles[i] == 0)
                {
                    gapRow = side - 1 - i / side;
                    continue;
                }
                for (int j = i + 1; j < tiles.Length; ++j)
                    if (tiles[j] != 0 && tiles[j] < tiles[i])
                        ++inversions;
            }
            return side % 2 == 1 ? inversions % 2 == 0 : (inversions + gapRow) % 2 == 0;
        }
    }
}
