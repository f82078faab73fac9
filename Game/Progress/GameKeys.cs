using System;
using System.Collections.Generic;
using IlvarEngine;

namespace IlvarGame
{
    // Progress toward an achievement, waiting for the next save.
    public class PendingProgress
    {
        public string Key;
        public float Percent;

        public PendingProgress(string key, float percent)
        {
            Key = key;
            Percent = percent;
        }
    }

    // Fourteen persistent counters of what the player did over all play, each turned into Game
    // Center achievements at its thresholds: a reached threshold reports at once, progress below it
    // waits in Pending for Save. Main thread.
    public class GameKeys : MonoBehaviour
    {
        public const int CounterCount = 14;

        struct Threshold
        {
            public int Value;
            public string Achievement;
            public bool CompletionOnly;

            public Threshold(int value, string achievement, bool completionOnly)
            {
                Value = value;
                Achievement = achievement;
                CompletionOnly = completionOnly;
            }
        }

        static readonly string[] s_Keys = GameTexts.CounterKeys;

        static Threshold P(int counter, int index, int value) { return new Threshold(value, GameTexts.CounterAchievements[counter][index], false); }
        static Threshold C(int counter, int index, int value) { return new Threshold(value, GameTexts.CounterAchievements[counter][index], true); }

        // Each counter's thresholds; C: reported at completion only.
        static readonly Threshold[][] s_Thresholds = {
            new[] { P(0, 0, 1000), P(0, 1, 9999) },
            new[] { P(1, 0, 100), P(1, 1, 2500), P(1, 2, 10000) },
            new[] { P(2, 0, 20), P(2, 1, 100) },
            new[] { P(3, 0, 10), P(3, 1, 250), P(3, 2, 1000) },
            new[] { P(4, 0, 50), P(4, 1, 500) },
            new[] { P(5, 0, 100) },
            new[] { P(6, 0, 50), C(6, 1, 100) },
            new[] { P(7, 0, 50) },
            new[] { P(8, 0, 50), P(8, 1, 250), P(8, 2, 1000) },
            new[] { P(9, 0, 100) },
            new[] { P(10, 0, 50) },
            new[] { P(11, 0, 50), P(11, 1, 200) },
            new[] { P(12, 0, 50) },
            new[] { C(13, 0, 25) },
        };

        public static GameKeys Instance;

        public List<PendingProgress> Pending;
        int[] m_Counters = new int[CounterCount];

        // The achievement identifiers of counter i, in threshold order.
        public static string[] Achievements(int counter)
        {
            Threshold[] thresholds = s_Thresholds[counter];
            string[] ids = new string[thresholds.Length];
            for (int i = 0; i < ids.Length; ++i)
                ids[i] = thresholds[i].Achievement;
            return ids;
        }

        public static string CounterKey(int counter)
        {
            return s_Keys[counter];
        }

        void Awake()
        {
            Pending = new List<PendingProgress>();
            Instance = this;
        }

        void Start()
        {
            for (int i = 0; i < CounterCount; ++i)
                m_Counters[i] = PrefStore.GetScrambledInt(s_Keys[i], 0);
        }

        void OnDestroy()
        {
            if (Instance == this)
                Instance = null;
        }

        public int GetCounter(int counter)
        {
            return m_Counters[counter];
        }

        // Stores the value and tests its thresholds; the value is saved by Save.
        public void SetCounter(int counter, int value)
        {
            m_Counters[counter] = value;
            foreach (Threshold threshold in s_Thresholds[counter])
                UpdateProgress(threshold.Achievement, value, threshold.Value, threshold.CompletionOnly);
        }

        public void UpdateProgress(string key, int value, int threshold, bool completionOnly)
        {
            if (value >= threshold)
            {
                int index = Pending.FindIndex(entry => entry.Key == key);
                if (index >= 0)
                    Pending.RemoveAt(index);
                ReportComplete(key);
            }
            float percent = 100f * value / threshold;
            bool matched = false;
            foreach (PendingProgress entry in Pending)
            {
                if (entry.Key == key)
                {
                    entry.Percent = Math.Max(entry.Percent, percent);
                    matched = true;
                }
            }
            if (matched)
                return;
            if (completionOnly && percent < 100f)
                return;
            Pending.Add(new PendingProgress(key, percent));
        }

        public void Save()
        {
            for (int i = 0; i < CounterCount; ++i)
                PrefStore.SetScrambledInt(s_Keys[i], m_Counters[i]);
            if (GameSettings.Instance)
                GameSettings.Instance.StatCounter = m_Counters[1];
            ReportPending();
        }

        public void ReportPending()
        {
            // Without the service manager the progress waits for a later save.
            ServiceManager services = ServiceManager.Instance;
            if (!services)
                return;
            foreach (PendingProgress entry in Pending)
                services.ReportAchievementProgress(entry.Key, entry.Percent);
            Pending.Clear();
        }

        public void ReportComplete(string key)
        {
            if (ServiceManager.Instance)
                ServiceManager.Instance.ReportAchievement(key);
        }

        public void ResetAll()
        {
            for (int i = 0; i < CounterCount; ++i)
                SetCounter(i, 0);
            Save();
            GameCenterBinding.ResetAchievements();
            if (ServiceManager.Instance)
                ServiceManager.Instance.ClearReportedAchievements();
        }

        void OnApplicationQuit()
        {
            Save();
        }

        void OnApplicationPause(bool paused)
        {
            if (paused)
                Save();
        }
    }
}
