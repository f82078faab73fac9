using IlvarEngine;
using IlvarGame.Presentation;

namespace IlvarGame
{
    // The world and level progress operations of the settings. World indices from callers are
    // clamped to the world list, level indices to 0..19; "current world, clamped" first stores the
    // clamped CurrentWorld. The unclamped operations expect a valid current world and level.
    public partial class GameSettings
    {
        int ClampWorld(int w)
        {
            return Mathf.Clamp(w, 0, WorldCount - 1);
        }

        WorldDefinition Definition(int w)
        {
            return Worlds[Mathf.Clamp(w, 0, Worlds.Length - 1)];
        }

        static int ClampLevel(int l)
        {
            return Mathf.Clamp(l, 0, WorldProgress.LevelCount - 1);
        }

        WorldProgress CurrentWorldClamped()
        {
            CurrentWorld = ClampWorld(CurrentWorld);
            return Progress[CurrentWorld];
        }

        WorldProgress CurrentWorldUnclamped
        {
            get { return Progress[CurrentWorld]; }
        }

        public int GetWorldScore(int w) { return Progress[ClampWorld(w)].ScoreSum; }
        public int GetWorldScoreAtLoad(int w) { return Progress[ClampWorld(w)].ScoreSumAtLoad; }
        public int GetWorldStars(int w) { return Progress[ClampWorld(w)].StarSum; }
        public int GetWorldStarsAtLoad(int w) { return Progress[ClampWorld(w)].StarSumAtLoad; }
        public int GetWorldBestEndless(int w) { return Progress[ClampWorld(w)].BestEndlessScore; }
        public int GetWorldBestEndlessAtLoad(int w) { return Progress[ClampWorld(w)].BestEndlessScoreAtLoad; }
        public void AcknowledgeWorldScores(int w) { Progress[ClampWorld(w)].AcknowledgeScores(); }
        public void AcknowledgeWorldStars(int w) { Progress[ClampWorld(w)].AcknowledgeStars(); }
        public void AcknowledgeWorldBest(int w) { Progress[ClampWorld(w)].AcknowledgeBest(); }
        public int GetStarsToUnlock(int w) { return Definition(w).StarsToUnlock; }
        public string GetWorldSceneName(int w) { return Definition(w).SceneName; }
        public string GetWorldNameKey(int w) { return Definition(w).NameKey; }
        public Object GetWorldContent(int w) { return Definition(w).Content; }

        public string GetWorldName(int w)
        {
            string key = Definition(w).NameKey;
            return key != "" && key != null ? LocalizationManager.GetText(key) : "";
        }

        public bool IsWorldMastered(int w)
        {
            return w >= 0 && Progress[w].Mastered;
        }

        public int FindWorld(string sceneName)
        {
            int found = 0;
            for (int i = 0; i < Worlds.Length; ++i)
            {
                if (Worlds[i].SceneName == sceneName)
                    found = i;
            }
            return found;
        }

        public int GetAvailableWorldCount() { return AvailableWorlds; }

        public PictureEntry GetPicture(int i)
        {
            return Pictures[Mathf.Clamp(i, 0, Pictures.Length - 1)];
        }

        public Texture2D LoadPicture(int i)
        {
            return (Texture2D)Resources.Load(GameTexts.PictureFolder + GetPicture(i).Name, typeof(Texture2D));
        }

        public int GetCurrentWorldScore() { return CurrentWorldClamped().ScoreSum; }
        public int GetCurrentWorldStars() { return CurrentWorldClamped().StarSum; }
        public int GetCurrentWorldBestEndless() { return CurrentWorldClamped().BestEndlessScore; }

        public int GetCurrentWorldUnlockedLevels()
        {
            if (CurrentWorld < 0 || Progress == null || CurrentWorld >= Progress.Length)
                return 0;
            WorldProgress world = Progress[CurrentWorld];
            if (world.UnlockedLevels < 1)
                world.UnlockedLevels = 1;
            return world.UnlockedLevels;
        }

        public int GetCurrentWorldLevelCount()
        {
            int n = WorldProgress.LevelCount;
            if (RoundController.GameMode == 1 && UseWorldLevelLists)
            {
                GameObject[] entries = Worlds[CurrentWorld].LevelEntries;
                if (entries != null && entries.Length > 0)
                    n = entries.Length;
            }
            if (CurrentWorld >= RegularWorlds)
                n = 1;
            return n;
        }

        public GameObject[] GetCurrentWorldLevelEntries() { return Worlds[CurrentWorld].LevelEntries; }
        public float GetCurrentWorldTimeBudget() { return Worlds[CurrentWorld].TimeBudget; }
        public string GetCurrentWorldSceneName() { return Worlds[CurrentWorld].SceneName; }
        public bool IsCurrentWorldMastered() { return IsWorldMastered(CurrentWorld); }

        public int GetLevelStars(int l) { return Mathf.Clamp(CurrentWorldClamped().Levels[ClampLevel(l)].Stars, 0, 3); }
        public int GetLevelStarsAtLoad(int l) { return Mathf.Clamp(CurrentWorldClamped().Levels[ClampLevel(l)].StarsAtLoad, 0, 3); }
        public bool IsLevelPerfect(int l) { return CurrentWorldClamped().Levels[ClampLevel(l)].Stars == 4; }
        public bool HasLevelBonus(int l) { return CurrentWorldClamped().Levels[ClampLevel(l)].BonusCollected; }
        public bool GetLevelBonusAtLoad(int l) { return CurrentWorldClamped().Levels[ClampLevel(l)].BonusAtLoad; }

        public void AcknowledgeLevelStars(int l)
        {
            LevelProgress level = CurrentWorldClamped().Levels[ClampLevel(l)];
            level.StarsAtLoad = level.Stars;
        }

        public void AcknowledgeLevelBonus(int l)
        {
            LevelProgress level = CurrentWorldClamped().Levels[ClampLevel(l)];
            level.BonusAtLoad = level.BonusCollected;
        }

        public int GetLevelScore(int l) { return CurrentWorldUnclamped.Levels[l].BestScore; }
        public int GetCurrentLevelScore() { return CurrentWorldClamped().Levels[CurrentLevel].BestScore; }

        // The submissions and unlocks below compare with the stored values as they are now, not
        // only with this run's copy: a second player on the same preferences file (another window)
        // may have saved further progress meanwhile, which a lower value must not replace.
        public void SubmitLevelScore(int l, int score)
        {
            CurrentWorldClamped().Levels[ClampLevel(l)].RaiseBestScore(score);
        }

        public void SubmitCurrentLevelScore(int score)
        {
            CurrentWorldUnclamped.Levels[CurrentLevel].RaiseBestScore(score);
        }

        public void SubmitBestEndless(int value)
        {
            CurrentWorldUnclamped.RaiseBestEndlessScore(value);
        }

        // A lower result changes nothing, but the completion achievement is checked all the same.
        public void SubmitCurrentLevelStars(int stars)
        {
            WorldProgress world = CurrentWorldUnclamped;
            world.Levels[CurrentLevel].RaiseStars(stars);
            int sum = 0;
            foreach (LevelProgress each in world.Levels)
                sum += Mathf.Clamp(each.Stars, 0, 3);
            if (sum >= 60 && GameKeys.Instance)
                GameKeys.Instance.ReportComplete(GameTexts.WorldCompleteAchievementPrefix + (CurrentWorld + 1));
        }

        public void FlagCurrentLevelBonus()
        {
            CurrentLevel = ClampLevel(CurrentLevel);
            CurrentWorldClamped().Levels[CurrentLevel].BonusCollected = true;
        }

        // The level after the current one opens; the world's last level opens nothing more, so the
        // stored count stays within the world's levels (a count past them is repaired at the next
        // start, with a warning).
        public void UnlockNextLevel()
        {
            WorldProgress world = CurrentWorldUnclamped;
            world.RaiseUnlockedLevels(Mathf.Min(CurrentLevel + 2, WorldProgress.LevelCount));
        }

        // Once per install: the flag under the share-bonus key.
        public void GrantShareBonus()
        {
            if (PrefStore.GetScrambledInt(GameTexts.ShareBonusKey, 0) != 0)
                return;
            PrefStore.SetScrambledInt(GameTexts.ShareBonusKey, 1);
            Credits = Credits + ShareBonusCredits;
        }

        public void RecomputeTotals()
        {
            int stars = 0, score = 0;
            foreach (WorldProgress world in Progress)
            {
                world.ComputeScoreSums();
                world.ComputeStarSums();
                stars += world.StarSum;
                score = ProgressStore.SaturatingSum(score, world.ScoreSum);
            }
            TotalStars = stars;
            TotalScore = score;
        }

        public void RecomputeTotalStars()
        {
            int stars = 0;
            foreach (WorldProgress world in Progress)
            {
                world.ComputeStarSums();
                stars += world.StarSum;
            }
            TotalStars = stars;
        }

        public int CountBonusLevels()
        {
            int count = 0;
            foreach (WorldProgress world in Progress)
            {
                foreach (LevelProgress level in world.Levels)
                {
                    if (level.BonusCollected)
                        ++count;
                }
            }
            return count;
        }

        // The number of the last world unlocked now, or -1.
        public int UnlockWorldsByStars()
        {
            // From the worlds stored as unlocked now (another player's unlocks included).
            m_UnlockedWorlds = ProgressStore.CaughtUp(GameTexts.UnlockedWorldsKey, m_UnlockedWorlds, 1, 1, kAllWorldsUnlocked);
            int result = -1;
            for (int i = 0; i < WorldCount; ++i)
            {
                if (i > UnlockedWorlds - 1 && TotalStars >= Worlds[i].StarsToUnlock && Worlds[i].Available)
                {
                    UnlockedWorlds = i + 1;
                    result = i + 1;
                }
            }
            return result;
        }

        // The index of the last world mastered now, or -1.
        public int CheckMasteredWorlds()
        {
            int result = -1;
            int count = 0;
            for (int i = 0; i < Progress.Length; ++i)
            {
                WorldProgress world = Progress[i];
                if (!world.Mastered && world.StarSum > 59 && Worlds[i].Available)
                {
                    world.Mastered = true;
                    AnalyticsLog.LogEvent(GameTexts.EventWorldMasteredPrefix + (i + 1), true);
                    result = i;
                }
                foreach (LevelProgress level in world.Levels)
                {
                    if (level.BonusCollected)
                        ++count;
                }
            }
            if (GameKeys.Instance)
                GameKeys.Instance.SetCounter(6, count);
            return result;
        }

        const int kAllWorldsUnlocked = 100;

        public void LoadSavedValues()
        {
            m_Credits = Mathf.Max(0, PrefStore.GetScrambledInt(GameTexts.CreditsKey, 0));
            m_CreditsUnsaved = 0;
            m_ProjectileKind = Mathf.Max(0, PrefStore.GetScrambledInt(GameTexts.ProjectileKindKey, 0));
            m_ExtraCounter = Mathf.Max(0, PrefStore.GetScrambledInt(GameTexts.ExtraCounterKey, 0));
            m_StatCounter = Mathf.Max(0, PrefStore.GetScrambledInt(GameTexts.StatCounterKey, 0));
            LoadUnlockState();
            if (Progress != null)
                return;
            Progress = new WorldProgress[WorldCount];
            for (int i = 0; i < WorldCount; ++i)
            {
                Progress[i] = new WorldProgress();
                Progress[i].Init(i + 1);
            }
        }

        public void LoadUnlockState()
        {
            // Up to the value the developer menu's unlock of every world stores.
            m_UnlockedWorlds = ProgressStore.Repaired(GameTexts.UnlockedWorldsKey, PrefStore.GetScrambledInt(GameTexts.UnlockedWorldsKey, 1), 1,
                                                      kAllWorldsUnlocked);
            m_AllWorldsUnlocked = PrefStore.GetScrambledInt(GameTexts.AllWorldsUnlockedKey, 0) > 0;
            if (!CloudSync)
                return;
            int all = PrefStore.GetMirroredInt(GameTexts.AllWorldsUnlockedKey, 0);
            if (all > 0 && !m_AllWorldsUnlocked)
            {
                m_AllWorldsUnlocked = true;
                PrefStore.SetScrambledInt(GameTexts.AllWorldsUnlockedKey, 1);
            }
            else if (all <= 0 && m_AllWorldsUnlocked)
            {
                PrefStore.SetMirroredInt(GameTexts.AllWorldsUnlockedKey, 1);
            }
            int unlocked = PrefStore.GetMirroredInt(GameTexts.UnlockedWorldsKey, 0);
            if (m_UnlockedWorlds < unlocked)
            {
                m_UnlockedWorlds = unlocked;
                PrefStore.SetScrambledInt(GameTexts.UnlockedWorldsKey, unlocked);
            }
            else if (unlocked < m_UnlockedWorlds)
            {
                PrefStore.SetMirroredInt(GameTexts.UnlockedWorldsKey, m_UnlockedWorlds);
            }
        }

        public void ReloadFromStores()
        {
            LoadUnlockState();
            foreach (WorldProgress world in Progress)
                world.Load();
        }

        public void ReportScores(int endlessScore)
        {
            if (CurrentWorld < 0 || CurrentWorld >= WorldCount)
                return;
            string board = RoundController.LeaderboardId(CurrentWorld + 1);
            int total = 0;
            foreach (WorldProgress world in Progress)
            {
                world.ComputeScoreSums();
                total = ProgressStore.SaturatingSum(total, world.ScoreSum);
            }
            if (GameKeys.Instance)
                StatCounter = GameKeys.Instance.GetCounter(1);
            ServiceManager services = ServiceManager.Instance;
            if (!services)
                return;
            services.ReportScore(StatCounter, GameTexts.StatBoard);
            if (RoundController.GameMode == 0)
                services.ReportScore(total, GameTexts.MainBoard);
            else if (RoundController.GameMode == 1 && endlessScore > 0)
                services.ReportScore(endlessScore, board);
        }

        static void DeleteInBothStores(string key)
        {
            PrefStore.DeleteScrambledKey(key);
            PrefStore.DeleteMirroredKey(key);
        }

        public void ResetProgress()
        {
            m_AllWorldsUnlocked = false;
            DeleteInBothStores(GameTexts.AllWorldsUnlockedKey);
            m_UnlockedWorlds = 1;
            DeleteInBothStores(GameTexts.UnlockedWorldsKey);
            for (int n = 1; n <= WorldCount; ++n)
            {
                DeleteInBothStores(GameTexts.UnlockedLevelsPrefix + n);
                DeleteInBothStores(GameTexts.MasteredPrefix + n);
                DeleteInBothStores(GameTexts.BestEndlessPrefix + n);
                for (int level = 1; level <= WorldProgress.LevelCount; ++level)
                {
                    string name = LevelProgress.LevelName(n, level);
                    DeleteInBothStores(GameTexts.BestScorePrefix + name);
                    DeleteInBothStores(GameTexts.StarsPrefix + name);
                    DeleteInBothStores(GameTexts.BonusPrefix + name);
                }
                Progress[n - 1].Reset();
            }
        }

        // Everything back to the start but the sound and music switches and a few flags of the
        // presentation and the director; the cloud switch goes off.
        public void ResetAll()
        {
            LoadSavedValues();
            AllWorldsUnlocked = false;
            ProjectileKind = 0;
            ExtraCounter = 0;
            StatCounter = 0;
            UnlockedWorlds = 1;
            CurrentLevel = 0;
            CurrentWorld = 0;
            int kept = PrefStore.GetScrambledInt(GameTexts.ResetKeptKey, 0);
            int sound = PrefStore.GetInt(GameTexts.SoundSwitchKey, 1);
            int music = PrefStore.GetInt(GameTexts.MusicSwitchKey, 1);
            int presentation = PrefStore.GetInt(GameTexts.PresentationKeptKey, 0);
            int pushPrompt = PrefStore.GetScrambledInt(GameTexts.PushPromptKey, 0);
            PlayerPrefs.DeleteAll();
            PrefStore.SetInt(GameTexts.DirectorResetKey, 0);
            GameDirector.ReturnWorld = -1;
            foreach (WorldProgress world in Progress)
                world.Reset();
            m_UnlockedWorlds = 1;
            PrefStore.SetScrambledInt(GameTexts.ResetKeptKey, kept);
            PrefStore.SetScrambledInt(GameTexts.PushPromptKey, pushPrompt);
            PrefStore.SetInt(GameTexts.SoundSwitchKey, sound);
            PrefStore.SetInt(GameTexts.CloudSwitchKey, 0);
            PrefStore.SetInt(GameTexts.MusicSwitchKey, music);
            PrefStore.SetInt(GameTexts.PresentationKeptKey, presentation);
            ReportScores(0);
            MirroredPrefs.Synchronize();
            LoadSavedValues();
            RecomputeTotals();
            SaveProgress();
        }

        public void UnlockAllWorlds()
        {
            UnlockedWorlds = kAllWorldsUnlocked;
            AllWorldsUnlocked = true;
        }

        public void MasterAllWorlds()
        {
            foreach (WorldProgress world in Progress)
                world.Mastered = true;
        }

        public void CompleteCurrentWorld()
        {
            CompleteWorld(CurrentWorld);
        }

        public void CompleteWorld(int w)
        {
            LevelProgress[] levels = Progress[w].Levels;
            for (int i = 1; i < levels.Length; ++i)
            {
                levels[i].Stars = 3;
                levels[i].BestScore = 2000;
            }
            levels[0].Stars = 2;
            RecomputeTotals();
        }

        public void FlagAllLevels(int w)
        {
            Debug.Log("Flagging every level of world " + w);
            foreach (LevelProgress level in Progress[w].Levels)
            {
                level.BonusCollected = true;
                level.BonusAtLoad = false;
            }
        }

        public void SetWorldBest200(int w)
        {
            Progress[w].BestEndlessScore = 200;
            RecomputeTotals();
        }

        public void MaxWorldScores(int w)
        {
            WorldProgress world = Progress[w];
            if (world.UnlockedLevels < 20)
                world.UnlockedLevels = 20;
            foreach (LevelProgress level in world.Levels)
            {
                if (level.BestScore < 9999)
                    level.BestScore = 9999;
            }
            ReportScores(0);
        }
    }
}
