using System.Collections;
using IlvarEngine;

namespace Walker
{
    // One level's round: the score and the gems left, the pause page, a catch, the level's end
    // (the next level loaded in the background) and the best score kept in the preferences.
    public class WalkerGame : MonoBehaviour
    {
        public const string BestKey = "walker.best";

        // The level loaded when every gem of this one is taken; empty on the last level.
        public string nextLevel = "";
        public AudioClip pickupSound;
        public float timeBonus = 60f;

        public static WalkerGame Current { get; private set; }
        // The score carried from level to level; a restart goes back to the level's start.
        public static int Score;

        enum State { Playing, Paused, Caught, Loading, Won }

        State m_State = State.Playing;
        int m_LevelStartScore;
        int m_Left;
        float m_Started;
        AsyncOperation m_Load;

        public int Left { get { return m_Left; } }
        public bool Playing { get { return m_State == State.Playing; } }
        public bool Over { get { return m_State == State.Won || m_State == State.Caught; } }

        void Awake()
        {
            Current = this;
            Time.timeScale = 1f;
        }

        void Start()
        {
            m_LevelStartScore = Score;
            m_Left = FindObjectsOfType(typeof(Pickup)).Length;
            m_Started = Time.time;
            Debug.Log("Walker: level " + Application.loadedLevelName + " started: " + m_Left + " gems, score " + Score +
                      ", best " + PlayerPrefs.GetInt(BestKey, 0));
        }

        void OnDestroy()
        {
            if (Current == this)
                Current = null;
        }

        public void Collect(Pickup pickup)
        {
            if (m_State != State.Playing)
                return;
            Score += pickup.points;
            --m_Left;
            AudioSource source = GetComponent<AudioSource>();
            if (source != null && pickupSound != null)
                source.PlayOneShot(pickupSound);
            Debug.Log("Walker: gem taken, score " + Score + ", " + m_Left + " left");
            if (m_Left == 0)
                StartCoroutine(FinishLevel());
        }

        public void Caught(Chaser chaser)
        {
            if (m_State != State.Playing)
                return;
            m_State = State.Caught;
            Time.timeScale = 0f;
            Debug.Log("Walker: caught by " + chaser.name + " at score " + Score);
        }

        IEnumerator FinishLevel()
        {
            int bonus = Mathf.Max(0, Mathf.RoundToInt(timeBonus - (Time.time - m_Started)));
            Score += bonus;
            Debug.Log("Walker: level " + Application.loadedLevelName + " done: time bonus " + bonus + ", score " + Score);
            if (string.IsNullOrEmpty(nextLevel))
            {
                m_State = State.Won;
                int best = PlayerPrefs.GetInt(BestKey, 0);
                if (Score > best)
                {
                    PlayerPrefs.SetInt(BestKey, Score);
                    PlayerPrefs.Save();
                }
                Debug.Log("Walker: won with score " + Score + ", best " + PlayerPrefs.GetInt(BestKey, 0));
                yield break;
            }
            m_State = State.Loading;
            m_Load = Application.LoadLevelAsync(nextLevel);
            yield return m_Load;
        }

        public void Pause() { SetPaused(true); }

        public void Resume() { SetPaused(false); }

        // Game time and the sound stand still while paused.
        void SetPaused(bool paused)
        {
            if (m_State != (paused ? State.Playing : State.Paused))
                return;
            m_State = paused ? State.Paused : State.Playing;
            Time.timeScale = paused ? 0f : 1f;
            AudioListener.pause = paused;
        }

        // Plays this level again from its start; after a win, the whole game from the first level.
        public void Restart()
        {
            AudioListener.pause = false;
            Time.timeScale = 1f;
            if (m_State == State.Won)
            {
                Score = 0;
                Application.LoadLevel(0);
                return;
            }
            Score = m_LevelStartScore;
            Application.LoadLevel(Application.loadedLevel);
        }

        void Update()
        {
            // The device's back key pauses and resumes.
            if (Input.GetKeyDown(KeyCode.Escape))
            {
                if (m_State == State.Playing)
                    Pause();
                else if (m_State == State.Paused)
                    Resume();
            }
        }

        void OnGUI()
        {
            float w = Screen.width, h = Screen.height;
            float bh = Mathf.Max(30f, h / 12f);
            GUI.Label(new Rect(10, 10, w * 0.65f, 24), "Score " + Score + "  Gems " + m_Left);
            GUI.Label(new Rect(10, 32, w * 0.6f, 24), "Best " + PlayerPrefs.GetInt(BestKey, 0));
            // The pages sit below the walker, who stays in the middle of the view.
            Rect page = new Rect(w * 0.15f, h * 0.58f, w * 0.7f, bh * 3.8f);
            Rect middle = new Rect(w * 0.2f, page.y + bh * 0.9f, w * 0.6f, bh);
            Rect below = new Rect(w * 0.2f, middle.y + bh * 1.3f, w * 0.6f, bh);
            switch (m_State)
            {
            case State.Playing:
                if (GUI.Button(new Rect(w - w * 0.3f - 10, 10, w * 0.3f, bh), "Pause"))
                    Pause();
                break;
            case State.Paused:
                GUI.Box(page, "Paused");
                if (GUI.Button(middle, "Resume"))
                    Resume();
                if (GUI.Button(below, "Restart"))
                    Restart();
                break;
            case State.Caught:
                GUI.Box(page, "Caught!");
                if (GUI.Button(middle, "Restart"))
                    Restart();
                break;
            case State.Loading:
                GUI.Box(middle, "Loading " + nextLevel + " " + Mathf.RoundToInt((m_Load != null ? m_Load.progress : 0f) * 100f) + "%");
                break;
            case State.Won:
                GUI.Box(page, "You won! Score " + Score);
                if (GUI.Button(middle, "Play again"))
                    Restart();
                break;
            }
        }
    }
}
