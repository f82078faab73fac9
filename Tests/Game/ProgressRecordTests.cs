using IlvarEngine;
using IlvarGame;

namespace IlvarTests
{
    public static class ProgressRecordTests
    {
        static string Best(int world, int level)
        {
            return GameTexts.BestScorePrefix + LevelProgress.LevelName(world, level);
        }

        public static void LoadingMergesTheBetterValueIntoBothStores()
        {
            // local best, mirrored best, loaded, local afterwards, mirrored afterwards
            int[,] cases = { { 120, 150, 150, 150, 150 }, { 150, 120, 150, 150, 150 }, { 0, 0, 0, 0, 0 } };
            for (int i = 0; i < cases.GetLength(0); ++i)
            {
                Game.NewRun();
                GameSettings.CloudSync = true;
                iCloudBinding.SetString(ScrambledMirroredPrefs.Scramble(cases[i, 1].ToString()), ScrambledMirroredPrefs.Scramble(Best(1, 1)));
                PrefStore.SetScrambledInt(Best(1, 1), cases[i, 0]);
                LevelProgress level = new LevelProgress();
                level.Load(LevelProgress.LevelName(1, 1));
                Check.Equal(cases[i, 2], level.BestScore, "loaded #" + i);
                Check.Equal(cases[i, 2], level.BestScoreAtLoad, "at load #" + i);
                Check.Equal(cases[i, 3], PrefStore.GetScrambledInt(Best(1, 1), -1), "local #" + i);
                Check.Equal(cases[i, 4], PrefStore.GetMirroredInt(Best(1, 1), -1), "mirrored #" + i);
            }
            TestHost.TakeLogMessages();
        }

        // A value outside its range is used clamped and stored clamped, so the next load reads the
        // repaired value; values within their range are left as they are.
        public static void OutOfRangeStoredValuesAreRepairedInTheStore()
        {
            Game.NewRun();
            string stars = GameTexts.StarsPrefix + LevelProgress.LevelName(1, 1);
            string unlocked = GameTexts.UnlockedLevelsPrefix + 1;
            PrefStore.SetScrambledInt(stars, -5);
            PrefStore.SetScrambledInt(Best(1, 2), 700);
            PrefStore.SetScrambledInt(unlocked, 99);
            PrefStore.SetScrambledInt(GameTexts.UnlockedWorldsKey, 1000000);
            GameSettings settings = Game.Settings(Game.Worlds(2, 0, 8), false);
            // At most the value that the developer menu's unlock of every world stores.
            Check.Equal(100, settings.UnlockedWorlds, "unlocked worlds");
            Check.Equal(100, PrefStore.GetScrambledInt(GameTexts.UnlockedWorldsKey, -1), "unlocked worlds stored");
            Check.Equal(0, PrefStore.GetScrambledInt(stars, -1), "stars stored");
            Check.Equal(20, PrefStore.GetScrambledInt(unlocked, -1), "unlocked levels stored");
            Check.Equal(700, PrefStore.GetScrambledInt(Best(1, 2), -1), "a best in range");
            string[] logs = TestHost.TakeLogMessages();
            Check.Equal(3, Game.CountStartingWith(logs, "[Warning] Stored "), "one line a repair: " + string.Join(" | ", logs));
            Game.Destroy(settings);
        }

        // Best scores a person edited in the file up to int's largest value, in two levels of each
        // of two worlds: the world sums and the total stay the largest total the card can show,
        // not a negative number wrapped round; the values themselves are in range and kept.
        public static void SumsOfEditedBestScoresStayAtTheLargestTotal()
        {
            Game.NewRun();
            foreach (int world in new[] { 1, 2 })
            {
                PrefStore.SetScrambledInt(Best(world, 1), int.MaxValue);
                PrefStore.SetScrambledInt(Best(world, 2), int.MaxValue);
            }
            PrefStore.SetScrambledInt(Best(1, 3), 700);
            GameSettings settings = Game.Settings(Game.Worlds(2, 0, 8), false);
            settings.RecomputeTotals();
            Check.Equal(int.MaxValue, settings.GetWorldScore(0), "world 1's sum");
            Check.Equal(int.MaxValue, settings.GetWorldScore(1), "world 2's sum");
            Check.Equal(int.MaxValue, settings.TotalScore, "the total");
            Check.Equal(int.MaxValue, PrefStore.GetScrambledInt(Best(1, 1), -1), "a stored best in range is kept");
            TestHost.TakeLogMessages();
            Game.Destroy(settings);
        }

        public static void WithoutCloudSyncTheMirrorIsNeitherReadNorWritten()
        {
            Game.NewRun();
            GameSettings.CloudSync = false;
            iCloudBinding.SetString(ScrambledMirroredPrefs.Scramble("150"), ScrambledMirroredPrefs.Scramble(Best(1, 1)));
            PrefStore.SetScrambledInt(Best(1, 1), 120);
            GameHost.TakeCloudCalls();
            WorldProgress world = new WorldProgress();
            world.Init(1);
            world.Levels[0].BestScore = 130;
            world.UnlockedLevels = 2;
            Check.Equal(130, world.Levels[0].BestScore, "the local value");
            Check.Equal(0, GameHost.TakeCloudCalls().Length, "no iCloud call");
        }

        public static void StarSumsClampAPerfectLevelToThree()
        {
            Game.NewRun();
            WorldProgress world = new WorldProgress();
            world.Init(2);
            Check.Equal("W2L1 W2L20", world.Levels[0].Name + " " + world.Levels[19].Name, "level names of world 2");
            world.Levels[0].Stars = 4;
            world.Levels[1].Stars = 2;
            world.Levels[2].BestScore = 500;
            world.ComputeStarSums();
            world.ComputeScoreSums();
            Check.Equal(5, world.StarSum, "4 stars count 3");
            Check.Equal(500, world.ScoreSum, "score sum");
            Check.Equal(0, world.StarSumAtLoad, "the at-load sum is of the loaded values");
            world.AcknowledgeStars();
            Check.Equal(5, world.StarSumAtLoad, "acknowledged");
            Check.Equal(0, world.Levels[1].StarsAtLoad, "a level's new stars stay for its level card");
        }

        public static void AWorldResetStoresOneUnlockedLevelInBothStores()
        {
            Game.NewRun();
            GameSettings.CloudSync = true;
            WorldProgress world = new WorldProgress();
            world.Init(1);
            world.UnlockedLevels = 7;
            world.Levels[3].BestScore = 800;
            world.Levels[3].Stars = 3;
            world.Levels[3].BonusCollected = true;
            world.Reset();
            Check.Equal(1, PrefStore.GetScrambledInt(GameTexts.UnlockedLevelsPrefix + 1, -1), "local unlocked levels");
            Check.Equal(1, PrefStore.GetMirroredInt(GameTexts.UnlockedLevelsPrefix + 1, -1), "mirrored unlocked levels");
            string name = LevelProgress.LevelName(1, 4);
            foreach (string prefix in new[] { GameTexts.BestScorePrefix, GameTexts.StarsPrefix, GameTexts.BonusPrefix })
                Check.Equal(0, ScrambledPrefs.GetInt(prefix + name, -1), "local level key " + prefix);
            Check.Equal(0, world.Levels[3].BestScore + world.Levels[3].Stars, "values zeroed");
            Check.Equal(300f, new WorldDefinition().TimeBudget, "a world's time budget starts at 300 s");
            TestHost.TakeLogMessages();
        }
    }
}
