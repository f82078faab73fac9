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

        static readonly string[] s_Keys = {
            "Count_Throws", "Count_Targets", "Count_Combos", "Count_Explosions", "Count_DirectHits",
            "Count_Switches", "Count_BonusLevels", "Count_Chains", "Count_ScoreTargets", "Count_Splashes",
            "Count_Spinners", "Count_Shatters", "Count_PoweredHits", "Count_TwoHits",
        };

        static Threshold P(int value, string id) { return new Threshold(value, id, false); }
        static Threshold C(int value, string id) { return new Threshold(value, id, true); }

        static readonly Threshold[][] s_Thresholds = {
            new[] { P(1000, "ach.throws.1000"), P(9999, "ach.throws.9999") },
            new[] { P(100, "ach.targets.100"), P(2500, "ach.targets.2500"), P(10000, "ach.targets.10000") },
            new[] { P(20, "ach.combos.20"), P(100, "ach.combos.100") },
            new[] { P(10, "ach.explosions.10"), P(250, "ach.explosions.250"), P(1000, "ach.explosions.1000") },
            new[] { P(50, "ach.directhits.50"), P(500, "ach.directhits.500") },
            new[] { P(100, "ach.switches.100") },
            new[] { P(50, "ach.bonuslevels.50"), C(100, "ach.bonuslevels.100") },
            new[] { P(50, "ach.chains.50") },
            new[] { P(50, "ach.scoretargets.50"), P(250, "ach.scoretargets.250"), P(1000, "ach.scoretargets.1000") },
            new[] { P(100, "ach.splashes.100") },
            new[] { P(50, "ach.spinners.50") },
            new[] { P(50, "ach.shatters.50"), P(200, "ach.shatters.200") },
            new[] { P(50, "ach.poweredhits.50") },
            new[] { C(25, "ach.twohits.25") },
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
