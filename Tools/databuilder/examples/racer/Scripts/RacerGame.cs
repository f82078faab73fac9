using IlvarEngine;

namespace Racer
{
    // The race: the checkpoints in order make a lap, timed from the start line; the best lap is
    // kept in the preferences ("BestLap", seconds, 0 for none). Escape or Pause stops the clock.
    public class RacerGame : MonoBehaviour
    {
        public RacerCar car;
        public int laps = 3;

        public static RacerGame Current { get; private set; }

        int m_Next;             // the checkpoint the car must pass next
        float m_LapStart = -1f; // Time.time at the start line, -1 before the first crossing
        public int Lap { get; private set; }
        public float LastLap { get; private set; }
        public float BestLap { get; private set; }
        public bool Finished { get; private set; }
        public bool Paused { get; private set; }
        public float[] LapTimes { get { return m_LapTimes.ToArray(); } }
        readonly System.Collections.Generic.List<float> m_LapTimes = new System.Collections.Generic.List<float>();
        public int NextCheckpoint { get { return m_Next; } }

        void Awake()
        {
            Current = this;
            BestLap = PlayerPrefs.GetFloat("BestLap", 0f);
        }

        public float LapTime { get { return m_LapStart < 0f ? 0f : (Finished ? LastLap : Time.time - m_LapStart); } }

        public void Passed(int index)
        {
            if (Finished || index != m_Next)
                return;
            m_Next = (m_Next + 1) % 4;
            if (index != 0)
                return;
            if (m_LapStart >= 0f)
            {
                LastLap = Time.time - m_LapStart;
                m_LapTimes.Add(LastLap);
                ++Lap;
                Debug.Log("Racer: lap " + Lap + " in " + LastLap.ToString("0.00") + " s");
                if (BestLap <= 0f || LastLap < BestLap)
                {
                    BestLap = LastLap;
                    PlayerPrefs.SetFloat("BestLap", BestLap);
                    PlayerPrefs.Save();
                }
                if (Lap >= laps)
                {
                    Finished = true;
                    car.halted = true;
                    return;
                }
            }
            m_LapStart = Time.time;
        }

        public void Pause(bool paused)
        {
            Paused = paused;
            Time.timeScale = paused ? 0f : 1f;
        }

        void Update()
        {
            if (Input.GetKeyDown(KeyCode.Escape))
                Pause(!Paused);
        }

        static string Seconds(float s) { return s <= 0f ? "--" : s.ToString("0.00") + " s"; }

        void OnGUI()
        {
            int w = Screen.width;
            GUI.Box(new Rect(8, 8, 200, 92), "");
            GUI.Label(new Rect(16, 12, 190, 22), "Lap " + Mathf.Min(Lap + 1, laps) + " / " + laps + "   " + Seconds(LapTime));
            GUI.Label(new Rect(16, 34, 190, 22), "Last " + Seconds(LastLap));
            GUI.Label(new Rect(16, 56, 190, 22), "Best " + Seconds(BestLap));
            GUI.Label(new Rect(16, 76, 190, 22), car.Speed.ToString("0") + " m/s");
            if (GUI.Button(new Rect(w - 96, 8, 88, 36), Paused ? "Resume" : "Pause"))
                Pause(!Paused);
            if (Finished)
            {
                GUI.Box(new Rect(w / 2 - 110, 140, 220, 90), "Finished");
                if (GUI.Button(new Rect(w / 2 - 60, 180, 120, 36), "Again"))
                    Application.LoadLevel(Application.loadedLevel);
            }
        }
    }
}
