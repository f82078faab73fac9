using System;
using IlvarEngine;

namespace IlvarGame
{
    // Integers kept locally (scrambled) and, while GameSettings.CloudSync is on, mirrored (scrambled).
    static class ProgressStore
    {
        public static void Save(string key, int value)
        {
            PrefStore.SetScrambledInt(key, value);
            if (GameSettings.CloudSync)
                PrefStore.SetMirroredInt(key, value);
        }

        // A stored number within [min, max] as it is; one outside is logged, stored clamped (and
        // written to the file at once) and returned clamped.
        public static int Repaired(string key, int value, int min, int max)
        {
            if (value >= min && value <= max)
                return value;
            int repaired = Mathf.Clamp(value, min, max);
            Debug.LogWarning("Stored " + key + " " + value + " is out of range, repaired to " + repaired);
            PrefStore.SetScrambledInt(key, repaired);
            if (GameSettings.CloudSync)
                PrefStore.SetMirroredInt(key, repaired);
            GameSettings.SaveProgress();
            return repaired;
        }

        // a + b, held at int's ends: the sums of best scores a person edited in the file (each
        // up to int.MaxValue) stay the largest total instead of wrapping round to a negative one.
        public static int SaturatingSum(int a, int b)
        {
            long sum = (long)a + b;
            return sum > int.MaxValue ? int.MaxValue : sum < int.MinValue ? int.MinValue : (int)sum;
        }

        // Number merge: the larger value wins and is written to the side that had the smaller one.
        public static int MergeNumber(string key, int local, int mirroredDefault)
        {
            if (!GameSettings.CloudSync)
                return local;
            int mirrored = PrefStore.GetMirroredInt(key, mirroredDefault);
            if (local < mirrored)
            {
                PrefStore.SetScrambledInt(key, mirrored);
                return mirrored;
            }
            if (mirrored < local)
                PrefStore.SetMirroredInt(key, local);
            return local;
        }

        // The value under the key as the stores hold it now, within [min, max]: another player on
        // the same preferences file (or, while mirrored, another device) may have saved more since
        // this run loaded it. The local value; the larger of both stores while mirrored.
        public static int Stored(string key, int fallback, int min, int max)
        {
            int stored = PrefStore.GetScrambledInt(key, fallback);
            if (GameSettings.CloudSync)
                stored = Mathf.Max(stored, PrefStore.GetMirroredInt(key, fallback));
            return Mathf.Clamp(stored, min, max);
        }

        // The held value, or the stored one when that is larger: a value that only grows is raised
        // from there, so that a run whose copy fell behind never writes a lower one over it.
        public static int CaughtUp(string key, int held, int fallback, int min, int max)
        {
            return Mathf.Max(held, Stored(key, fallback, min, max));
        }

        // Flag merge: set wins.
        public static bool MergeFlag(string key, bool local)
        {
            if (!GameSettings.CloudSync)
                return local;
            int mirrored = PrefStore.GetMirroredInt(key, 0);
            if (mirrored != 0 && !local)
            {
                PrefStore.SetScrambledInt(key, 1);
                return true;
            }
            if (mirrored == 0 && local)
                PrefStore.SetMirroredInt(key, 1);
            return local;
        }
    }

    // One level's best score, stars (0..3, 4 marks a perfect level) and bonus flag, with the values
    // as they were at the last load or acknowledgement.
    [Serializable]
    public class LevelProgress
    {
        public string Name;
        int m_BestScore;
        int m_Stars;
        bool m_BonusCollected;
        public int StarsAtLoad;
        public int BestScoreAtLoad;
        public bool BonusAtLoad;

        public static string LevelName(int worldNumber, int levelNumber)
        {
            return string.Format(GameTexts.LevelNameFormat, worldNumber, levelNumber);
        }

        string BestKey { get { return GameTexts.BestScorePrefix + Name; } }
        string StarsKey { get { return GameTexts.StarsPrefix + Name; } }
        string BonusKey { get { return GameTexts.BonusPrefix + Name; } }

        public int BestScore
        {
            get { return m_BestScore; }
            set { m_BestScore = value; ProgressStore.Save(BestKey, value); }
        }

        public int Stars
        {
            get { return m_Stars; }
            set { m_Stars = value; ProgressStore.Save(StarsKey, value); }
        }

        public bool BonusCollected
        {
            get { return m_BonusCollected; }
            set { m_BonusCollected = value; ProgressStore.Save(BonusKey, value ? 1 : 0); }
        }

        // The best score becomes score when neither this record nor the stores hold a better one
        // (another player's save is taken first, and a lower best is never written over it).
        public void RaiseBestScore(int score)
        {
            m_BestScore = ProgressStore.CaughtUp(BestKey, m_BestScore, 0, 0, int.MaxValue);
            if (m_BestScore < score)
                BestScore = score;
        }

        // The same for the stars.
        public void RaiseStars(int stars)
        {
            m_Stars = ProgressStore.CaughtUp(StarsKey, m_Stars, 0, 0, 4);
            if (m_Stars < stars)
                Stars = stars;
        }

        public void Load(string name)
        {
            Name = name;
            m_BestScore = ProgressStore.Repaired(BestKey, ProgressStore.MergeNumber(BestKey, PrefStore.GetScrambledInt(BestKey, 0), 0), 0, int.MaxValue);
            m_Stars = ProgressStore.Repaired(StarsKey, ProgressStore.MergeNumber(StarsKey, PrefStore.GetScrambledInt(StarsKey, 0), 0), 0, 4);
            m_BonusCollected = ProgressStore.MergeFlag(BonusKey, PrefStore.GetScrambledInt(BonusKey, 0) != 0);
            StarsAtLoad = m_Stars;
            BestScoreAtLoad = m_BestScore;
            BonusAtLoad = m_BonusCollected;
        }

        // Zeros under the three keys, mirrored too while GameSettings.CloudSync is on: a reset that
        // left the mirrored best and stars would see them merged back the next time the mirror is
        // read (the option switched on again), stars on locked levels.
        public void Reset()
        {
            PrefStore.SetScrambledInt(BestKey, 0);
            PrefStore.SetScrambledInt(StarsKey, 0);
            PrefStore.SetScrambledInt(BonusKey, 0);
            if (GameSettings.CloudSync)
            {
                PrefStore.SetMirroredInt(BestKey, 0);
                PrefStore.SetMirroredInt(StarsKey, 0);
                PrefStore.SetMirroredInt(BonusKey, 0);
            }
            m_BestScore = 0;
            m_Stars = 0;
            m_BonusCollected = false;
            StarsAtLoad = 0;
            BestScoreAtLoad = 0;
            BonusAtLoad = false;
        }
    }

    // A world's twenty levels and its own values, with sums over the levels.
    [Serializable]
    public class WorldProgress
    {
        public const int LevelCount = 20;

        public LevelProgress[] Levels;
        public int WorldNumber;
        int m_UnlockedLevels = 1;
        bool m_Mastered;
        int m_BestEndlessScore;
        int m_StarSumAtLoad;
        int m_ScoreSumAtLoad;
        int m_BestEndlessScoreAtLoad;
        int m_ScoreSum;
        int m_StarSum;
        // The sums the world card last showed (0: none since the load). The levels' own values at
        // load stay until their level cards reveal them, so the at-load sums are never below these:
        // a count-up shows each new star and point once.
        int m_StarSumShown;
        int m_ScoreSumShown;

        string UnlockedKey { get { return GameTexts.UnlockedLevelsPrefix + WorldNumber; } }
        string MasteredKey { get { return GameTexts.MasteredPrefix + WorldNumber; } }
        string EndlessKey { get { return GameTexts.BestEndlessPrefix + WorldNumber; } }

        public int UnlockedLevels
        {
            get { return m_UnlockedLevels; }
            set { m_UnlockedLevels = value; ProgressStore.Save(UnlockedKey, value); }
        }

        public bool Mastered
        {
            get { return m_Mastered; }
            set { m_Mastered = value; ProgressStore.Save(MasteredKey, value ? 1 : 0); }
        }

        public int BestEndlessScore
        {
            get { return m_BestEndlessScore; }
            set { m_BestEndlessScore = value; ProgressStore.Save(EndlessKey, value); }
        }

        // The unlocked levels become count when neither this record nor the stores hold more.
        public void RaiseUnlockedLevels(int count)
        {
            m_UnlockedLevels = ProgressStore.CaughtUp(UnlockedKey, m_UnlockedLevels, 1, 1, LevelCount);
            if (m_UnlockedLevels < count)
                UnlockedLevels = count;
        }

        // The best endless score becomes score when neither this record nor the stores hold a better one.
        public void RaiseBestEndlessScore(int score)
        {
            m_BestEndlessScore = ProgressStore.CaughtUp(EndlessKey, m_BestEndlessScore, 0, 0, int.MaxValue);
            if (m_BestEndlessScore < score)
                BestEndlessScore = score;
        }

        public int ScoreSum { get { return m_ScoreSum; } }
        public int StarSum { get { return m_StarSum; } }
        public int ScoreSumAtLoad { get { return m_ScoreSumAtLoad; } }
        public int StarSumAtLoad { get { return m_StarSumAtLoad; } }
        public int BestEndlessScoreAtLoad { get { return m_BestEndlessScoreAtLoad; } }

        public void Init(int worldNumber)
        {
            WorldNumber = worldNumber;
            Levels = new LevelProgress[LevelCount];
            for (int i = 0; i < LevelCount; ++i)
                Levels[i] = new LevelProgress();
            Load();
        }

        public void Load()
        {
            for (int i = 0; i < LevelCount; ++i)
                Levels[i].Load(LevelProgress.LevelName(WorldNumber, i + 1));
            m_UnlockedLevels = ProgressStore.Repaired(UnlockedKey, ProgressStore.MergeNumber(UnlockedKey, PrefStore.GetScrambledInt(UnlockedKey, 1), 1), 1,
                                                      LevelCount);
            m_Mastered = ProgressStore.MergeFlag(MasteredKey, PrefStore.GetScrambledInt(MasteredKey, 0) != 0);
            m_BestEndlessScore = ProgressStore.Repaired(EndlessKey, ProgressStore.MergeNumber(EndlessKey, PrefStore.GetScrambledInt(EndlessKey, 0), 0), 0,
                                                        int.MaxValue);
            m_BestEndlessScoreAtLoad = m_BestEndlessScore;
            m_ScoreSumAtLoad = m_ScoreSum;
            m_StarSumAtLoad = m_StarSum;
            m_ScoreSumShown = m_StarSumShown = 0;
        }

        public void ComputeScoreSums()
        {
            int sum = 0, atLoad = 0;
            foreach (LevelProgress level in Levels)
            {
                sum = ProgressStore.SaturatingSum(sum, level.BestScore);
                atLoad = ProgressStore.SaturatingSum(atLoad, level.BestScoreAtLoad);
            }
            m_ScoreSum = sum;
            m_ScoreSumAtLoad = Mathf.Max(atLoad, Mathf.Min(m_ScoreSumShown, sum));
        }

        public void ComputeStarSums()
        {
            int sum = 0, atLoad = 0;
            foreach (LevelProgress level in Levels)
            {
                sum += Mathf.Clamp(level.Stars, 0, 3);
                atLoad += Mathf.Clamp(level.StarsAtLoad, 0, 3);
            }
            m_StarSum = sum;
            m_StarSumAtLoad = Mathf.Max(atLoad, Mathf.Min(m_StarSumShown, sum));
        }

        public void Reset()
        {
            m_ScoreSum = m_ScoreSumAtLoad = m_ScoreSumShown = 0;
            BestEndlessScore = 0;
            m_BestEndlessScoreAtLoad = 0;
            m_StarSum = m_StarSumAtLoad = m_StarSumShown = 0;
            UnlockedLevels = 1;
            Mastered = false;
            foreach (LevelProgress level in Levels)
                level.Reset();
        }

        // The world's sums as the world card has shown them; each level's own values stay for its
        // level card, which reveals its new stars and acknowledges them itself.
        public void AcknowledgeScores()
        {
            m_ScoreSumAtLoad = m_ScoreSumShown = m_ScoreSum;
        }

        public void AcknowledgeStars()
        {
            m_StarSumAtLoad = m_StarSumShown = m_StarSum;
        }

        public void AcknowledgeBest()
        {
            m_BestEndlessScoreAtLoad = m_BestEndlessScore;
        }

        public void AcknowledgeBonuses()
        {
            foreach (LevelProgress level in Levels)
                level.BonusAtLoad = level.BonusCollected;
        }
    }

    // One world of the game, edited in the scene.
    [Serializable]
    public class WorldDefinition
    {
        public string SceneName;
        public string NameKey;
        public IlvarEngine.Object Content;
        public GameObject[] LevelEntries;
        public int StarsToUnlock;
        // Seconds.
        public float TimeBudget;
        public bool Available;

        public WorldDefinition()
        {
            TimeBudget = 300f;
        }
    }
}
