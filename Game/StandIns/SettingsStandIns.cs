using System;
using IlvarEngine;

// The settings' and progress classes as far as the round and the director use them, until the real
// classes replace this file.
namespace IlvarGame
{
    [Serializable]
    public class WorldDefinition
    {
        public string SceneName;
        public string NameKey;
        public string Content;
        public string[] LevelEntries = new string[0];
        public int StarsToUnlock;
        public float TimeBudget = 300f;
        public bool Available;
    }

    public class GameSettings : MonoBehaviour
    {
        public static GameSettings Instance;
        public static float ScreenDpi = 160f;

        public WorldDefinition[] Worlds = new WorldDefinition[0];
        public bool TutorialsOn;
        public bool FixedProjectileKind;
        public bool MirrorX;
        public float TuningValue = 1000f;
        public int RegularWorlds = 4;
        public int AvailableWorlds;
        public int TotalScore;
        public bool RoundStartCue;
        public bool RandomLevelOrder;
        public bool UseWorldLevelLists;
        public bool CloudChangePending;

        int m_ProjectileKind;
        public int ProjectileKind
        {
            get { return FixedProjectileKind ? 3 : m_ProjectileKind; }
            set { m_ProjectileKind = value; }
        }
        public int Credits;
        int m_CurrentWorld;
        public int CurrentWorld
        {
            get { return m_CurrentWorld; }
            set { m_CurrentWorld = value; PlayerPrefs.SetInt(GameTexts.CurrentWorldKey, value); }
        }
        int m_CurrentLevel;
        public int CurrentLevel
        {
            get { return m_CurrentLevel; }
            set { m_CurrentLevel = value; PlayerPrefs.SetInt(GameTexts.CurrentLevelKey, value); }
        }
        public bool AllWorldsUnlocked;

        int[] m_Best = new int[400];
        int[] m_Stars = new int[400];
        int[] m_Endless = new int[20];

        void Awake()
        {
            Instance = this;
        }

        int Slot() { return Mathf.Clamp(CurrentWorld, 0, 19) * 20 + Mathf.Clamp(CurrentLevel, 0, 19); }

        public int GetCurrentWorldLevelCount() { return CurrentWorld >= RegularWorlds ? 1 : 20; }
        public string GetWorldContent(int world) { return Worlds.Length > world && world >= 0 ? Worlds[world].Content : (world + 1).ToString(); }
        public int GetCurrentLevelScore() { return m_Best[Slot()]; }
        public void SubmitCurrentLevelScore(int score) { m_Best[Slot()] = score; }
        public void SubmitCurrentLevelStars(int stars) { m_Stars[Slot()] = stars; }
        public int GetCurrentLevelStars() { return m_Stars[Slot()]; }
        public void RecomputeTotalStars() {}
        public void UnlockNextLevel() {}
        public void ReportScores(int score) {}
        public int GetCurrentWorldScore() { return GetWorldScore(CurrentWorld); }
        public int GetWorldScore(int world)
        {
            int sum = 0;
            for (int i = 0; i < 20; ++i)
                sum += m_Best[Mathf.Clamp(world, 0, 19) * 20 + i];
            return sum;
        }
        public void FlagCurrentLevelBonus() {}
        public int GetCurrentWorldBestEndless() { return GetWorldBestEndless(CurrentWorld); }
        public int GetWorldBestEndless(int world) { return m_Endless[Mathf.Clamp(world, 0, 19)]; }
        public void SubmitBestEndless(int score) { m_Endless[Mathf.Clamp(CurrentWorld, 0, 19)] = score; }
        public int UnlockWorldsByStars() { return -1; }
        public int CheckMasteredWorlds() { return -1; }
        public void ApplyCloudChanges() { CloudChangePending = false; }
        public void UnlockAllWorlds() { AllWorldsUnlocked = true; }
    }

    public class GameKeys : MonoBehaviour
    {
        public static GameKeys Instance;
        readonly int[] m_Counters = new int[14];

        void Awake()
        {
            Instance = this;
        }

        public int GetCounter(int index) { return m_Counters[index]; }
        public void SetCounter(int index, int value) { m_Counters[index] = value; }
        public void ReportComplete(string key) { Debug.Log("Achievement " + key); }
        public void Save() {}
    }

    public static class ScrambledPrefs
    {
        public static float GetFloat(string key, float defaultValue) { return PlayerPrefs.GetFloat(key, defaultValue); }
        public static void SetFloat(string key, float value) { PlayerPrefs.SetFloat(key, value); }
    }

    public class ServiceManager : MonoBehaviour
    {
        public static ServiceManager Instance;
        public void Refresh() {}
    }
}
