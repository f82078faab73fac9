using IlvarEngine;
using IlvarGame;

namespace IlvarTests
{
    public static class WorldProgressTests
    {
        public static void WorldsUnlockByStarsAndOnlyWhenAvailable()
        {
            Game.NewRun();
            GameSettings settings = Game.Settings(Game.Worlds(4, 0, 20, 25, 40), false);
            settings.TotalStars = 30;
            Check.Equal(3, settings.UnlockWorldsByStars(), "the last world unlocked");
            Check.Equal(3, settings.UnlockedWorlds, "worlds 2 and 3 unlocked");
            Check.Equal(3, PrefStore.GetScrambledInt(GameTexts.UnlockedWorldsKey, 0), "saved");

            settings.Worlds[3].Available = false;
            settings.TotalStars = 100;
            Check.Equal(-1, settings.UnlockWorldsByStars(), "an unavailable world is never unlocked");
            settings.CompleteWorld(3);
            settings.Progress[3].Levels[0].Stars = 3;
            settings.RecomputeTotals();
            Check.Equal(60, settings.GetWorldStars(3), "all its stars");
            Check.Equal(-1, settings.CheckMasteredWorlds(), "nor mastered");
            Check.False(settings.IsWorldMastered(3), "not mastered");
            settings.Worlds[3].Available = true;
            Check.Equal(3, settings.CheckMasteredWorlds(), "available: mastered now");
            Check.Equal("World_Mastered_4 untimed", string.Join(" ", GameHost.TakeAnalyticsEvents()), "its analytics event");
            Check.False(settings.IsWorldMastered(-1), "a negative index");
            Game.Destroy(settings);
            TestHost.TakeLogMessages();
        }

        public static void StarsSubmittedLowerStillCheckTheCompletionAchievement()
        {
            Game.NewRun();
            GameKeys keys = new GameObject("Keys").AddComponent<GameKeys>();
            ServiceManager services = ServiceTestSupport.ReadyServices();
            GameSettings settings = Game.Settings(Game.Worlds(2), false);
            settings.CurrentWorld = 1;
            settings.CompleteWorld(1);
            settings.CurrentLevel = 0;
            settings.SubmitCurrentLevelStars(3);
            Check.Equal(3, settings.Progress[1].Levels[0].Stars, "raised");
            Check.True(services.IsAchievementReported(GameTexts.WorldCompleteAchievementPrefix + "2"), "60 stars: the world's achievement");
            services.ClearReportedAchievements();
            Game.Calls();
            settings.SubmitCurrentLevelStars(1);
            Check.Equal(3, settings.Progress[1].Levels[0].Stars, "a lower result changes nothing");
            Check.Equal("ReportAchievement(ach.world.complete.2, 100)", Game.Calls(), "but the achievement is checked again");
            Game.Destroy(settings);
            Game.Destroy(services);
            Game.Destroy(keys);
            TestHost.TakeLogMessages();
        }

        // A second player on the same preferences saved further progress after this run loaded it
        // (as the store shows it now): the results and unlocks of this run, whose copy fell behind,
        // compare with the stored values and write none lower over them; better ones still save,
        // and credits change the stored balance. Mirrored, the better of both stores counts.
        public static void ARunBehindTheStoresNeverWritesLowerProgressOverThem()
        {
            foreach (bool mirrored in new[] { false, true })
            {
                Game.NewRun();
                GameSettings settings = Game.Settings(Game.Worlds(2, 0, 8), mirrored);
                settings.CurrentWorld = 0;
                settings.CurrentLevel = 0;
                settings.Credits = 5;
                GameSettings.SaveProgress();
                string name = LevelProgress.LevelName(1, 1);
                string best = GameTexts.BestScorePrefix + name, stars = GameTexts.StarsPrefix + name;
                string unlocked = GameTexts.UnlockedLevelsPrefix + 1, endless = GameTexts.BestEndlessPrefix + 1;
                // The other player's saves; mirrored, the stars went to the mirror from another device.
                PrefStore.SetScrambledInt(best, 900);
                if (mirrored)
                    iCloudBinding.SetString(ScrambledMirroredPrefs.Scramble("3"), ScrambledMirroredPrefs.Scramble(stars));
                else
                    PrefStore.SetScrambledInt(stars, 3);
                PrefStore.SetScrambledInt(unlocked, 6);
                PrefStore.SetScrambledInt(endless, 400);
                PrefStore.SetScrambledInt(GameTexts.UnlockedWorldsKey, 2);
                PrefStore.SetScrambledInt(GameTexts.CreditsKey, 50);
                string tag = mirrored ? " (mirrored)" : "";

                settings.SubmitCurrentLevelScore(500);
                settings.SubmitCurrentLevelStars(2);
                settings.UnlockNextLevel();
                settings.SubmitBestEndless(100);
                settings.TotalStars = 8;
                Check.Equal(-1, settings.UnlockWorldsByStars(), "world 2 is already open" + tag);
                settings.Credits = settings.Credits + 3;
                GameSettings.SaveProgress();
                Check.Equal(900, PrefStore.GetScrambledInt(best, -1), "best kept" + tag);
                Check.Equal(mirrored ? 0 : 3, PrefStore.GetScrambledInt(stars, 0), "stars not written lower" + tag);
                Check.Equal(6, PrefStore.GetScrambledInt(unlocked, -1), "unlocked levels kept" + tag);
                Check.Equal(400, PrefStore.GetScrambledInt(endless, -1), "endless best kept" + tag);
                Check.Equal(2, PrefStore.GetScrambledInt(GameTexts.UnlockedWorldsKey, -1), "unlocked worlds kept" + tag);
                Check.Equal(53, PrefStore.GetScrambledInt(GameTexts.CreditsKey, -1), "the other's credits and this run's" + tag);
                WorldProgress world = settings.Progress[0];
                Check.Equal(900, world.Levels[0].BestScore, "the record took the stored best" + tag);
                Check.Equal(3, world.Levels[0].Stars, "and the stars" + tag);
                Check.Equal(6, world.UnlockedLevels, "and the unlocked levels" + tag);
                Check.Equal(53, settings.Credits, "and the balance" + tag);

                settings.SubmitCurrentLevelScore(1000);
                settings.CurrentLevel = 6;
                settings.UnlockNextLevel();
                Check.Equal(1000, PrefStore.GetScrambledInt(best, -1), "a better best saves" + tag);
                Check.Equal(8, PrefStore.GetScrambledInt(unlocked, -1), "a further level opens" + tag);
                if (mirrored)
                    Check.Equal(1000, PrefStore.GetMirroredInt(best, -1), "mirrored too");
                Game.Destroy(settings);
                TestHost.TakeLogMessages();
            }
        }

        public static void TheShareBonusIsPaidOnceAndOnceMoreAfterAFullReset()
        {
            Game.NewRun();
            GameSettings settings = Game.Settings(Game.Worlds(2), false);
            settings.ShareBonusCredits = 25;
            settings.Credits = 10;
            SocialShare.FacebookShared();
            SocialShare.TwitterShared();
            settings.GrantShareBonus();
            Check.Equal(35, settings.Credits, "paid once");
            PlayerPrefs.SetInt(GameTexts.SoundSwitchKey, 0);
            PlayerPrefs.SetInt(GameTexts.MusicSwitchKey, 1);
            PlayerPrefs.SetInt(GameTexts.CloudSwitchKey, 1);
            PlayerPrefs.SetInt(IlvarGame.Presentation.PresentationTexts.LanguageIndexKey, 1);
            settings.Progress[0].Levels[0].BestScore = 900;
            settings.ResetAll();
            Check.Equal(0, PlayerPrefs.GetInt(GameTexts.SoundSwitchKey, 7), "the sound switch is kept");
            Check.Equal(1, PlayerPrefs.GetInt(GameTexts.MusicSwitchKey, 7), "the music switch is kept");
            Check.Equal(1, PlayerPrefs.GetInt(IlvarGame.Presentation.PresentationTexts.LanguageIndexKey, 7), "the language chosen is kept");
            Check.Equal(0, PlayerPrefs.GetInt(GameTexts.CloudSwitchKey, 7), "the cloud switch goes off");
            Check.Equal(0, settings.GetWorldScore(0), "progress reset");
            int credits = settings.Credits;
            settings.GrantShareBonus();
            Check.Equal(credits + 25, settings.Credits, "paid once more");
            settings.GrantShareBonus();
            Check.Equal(credits + 25, settings.Credits, "and once only");
            Game.Destroy(settings);
            TestHost.TakeLogMessages();
        }

        public static void ScoresGoToTheStatisticTotalAndWorldLeaderboards()
        {
            Game.NewRun();
            ServiceManager services = ServiceTestSupport.ReadyServices();
            GameKeys keys = new GameObject("Keys").AddComponent<GameKeys>();
            GameSettings settings = Game.Settings(Game.Worlds(7), false);
            keys.SetCounter(1, 12);
            settings.Progress[0].Levels[0].BestScore = 100;
            settings.Progress[6].Levels[4].BestScore = 250;
            Game.Calls();
            // mode, current world, endless score, reports
            int[,] cases = { { 0, 0, 0 }, { 1, 6, 90 }, { 1, 0, 0 } };
            string[] reports = {
                "ReportScore(12, 0, " + GameTexts.StatBoard + ") ReportScore(350, 0, " + GameTexts.MainBoard + ")",
                "ReportScore(12, 0, " + GameTexts.StatBoard + ") ReportScore(90, 0, " + GameTexts.HighWorldBoardPrefix + "2)",
                "ReportScore(12, 0, " + GameTexts.StatBoard + ")",
            };
            for (int i = 0; i < reports.Length; ++i)
            {
                RoundController.GameMode = cases[i, 0];
                settings.CurrentWorld = cases[i, 1];
                settings.ReportScores(cases[i, 2]);
                Check.Equal(reports[i], Game.Calls(), "mode " + cases[i, 0] + ", world " + cases[i, 1]);
            }
            Check.Equal(12, settings.StatCounter, "the statistic is counter 1");
            settings.CurrentWorld = -1;
            settings.ReportScores(5);
            Check.Equal("", Game.Calls(), "no current world: nothing");
            RoundController.GameMode = 0;
            Game.Destroy(settings);
            Game.Destroy(keys);
            Game.Destroy(services);
            TestHost.TakeLogMessages();
        }

        public static void LevelCountsAndIndexClamping()
        {
            Game.NewRun();
            GameSettings settings = Game.Settings(Game.Worlds(6), false);
            settings.Worlds[1].LevelEntries = new GameObject[5];
            settings.UseWorldLevelLists = true;
            // world, mode, level count
            int[,] cases = { { 0, 0, 20 }, { 1, 0, 20 }, { 1, 1, 5 }, { 0, 1, 20 }, { 4, 0, 1 }, { 5, 1, 1 } };
            for (int i = 0; i < cases.GetLength(0); ++i)
            {
                settings.CurrentWorld = cases[i, 0];
                RoundController.GameMode = cases[i, 1];
                Check.Equal(cases[i, 2], settings.GetCurrentWorldLevelCount(), "world " + cases[i, 0] + " mode " + cases[i, 1]);
            }
            RoundController.GameMode = 0;
            settings.Progress[5].Levels[2].BestScore = 321;
            settings.RecomputeTotals();
            Check.Equal(321, settings.GetWorldScore(settings.WorldCount), "WorldCount answers for the last world");
            Check.Equal(0, settings.GetWorldScore(-3), "a negative world is the first");
            settings.CurrentWorld = 9;
            Check.Equal(321, settings.GetCurrentWorldScore(), "the current world clamped");
            Check.Equal(5, settings.CurrentWorld, "and stored clamped");
            Check.Equal(5, PlayerPrefs.GetInt(GameTexts.CurrentWorldKey, -1), "plain");
            settings.FixedProjectileKind = true;
            settings.ProjectileKind = 1;
            Check.Equal(3, settings.ProjectileKind, "a fixed projectile kind reads 3");
            Game.Destroy(settings);
            TestHost.TakeLogMessages();
        }
    }
}
