using System.Collections;
using IlvarEngine;
using IlvarGame;

namespace IlvarTests
{
    public static class CloudMergeTests
    {
        // Another device writes the value to iCloud only.
        static void WriteFromAnotherDevice(string key, int value)
        {
            iCloudBinding.SetString(ScrambledMirroredPrefs.Scramble(value.ToString()), ScrambledMirroredPrefs.Scramble(key));
        }

        public static void AllWorldsUnlockedFalseIsLocalAndAMirroredOneTurnsItOn()
        {
            Game.NewRun();
            GameSettings settings = Game.Settings(Game.Worlds(2), true);
            settings.AllWorldsUnlocked = false;
            Check.Equal(0, PrefStore.GetScrambledInt(GameTexts.AllWorldsUnlockedKey, -1), "0 locally");
            Check.False(ScrambledMirroredPrefs.HasKey(GameTexts.AllWorldsUnlockedKey, false), "nothing mirrored");
            WriteFromAnotherDevice(GameTexts.AllWorldsUnlockedKey, 1);
            settings.ReloadFromStores();
            Check.True(settings.AllWorldsUnlocked, "a mirrored 1 turns it on");
            Check.Equal(1, PrefStore.GetScrambledInt(GameTexts.AllWorldsUnlockedKey, -1), "and stores it locally");
            Game.Destroy(settings);
            TestHost.TakeLogMessages();
        }

        public static void AChangeDuringPlayWaitsForTheNextPlaySceneOnTheMenuItMergesAtOnce()
        {
            Game.NewRun();
            GameSettings settings = Game.Settings(Game.Worlds(2), true);
            string key = GameTexts.UnlockedLevelsPrefix + 1;
            WriteFromAnotherDevice(key, 5);
            GameDirector.PlayingScene = true;
            GameHost.PostMessage("iCloudManager", "keyValueStoreDidChange", "[\"" + ScrambledPrefs.Scramble(key).Replace("\\", "\\\\").Replace("\"", "\\\"") + "\"]");
            GameHost.RunFrame();
            Check.True(settings.CloudChangePending, "put off during play");
            Check.Equal(1, settings.Progress[0].UnlockedLevels, "not merged yet");
            settings.ApplyPendingCloudChanges();
            Check.False(settings.CloudChangePending, "merged");
            Check.Equal(5, settings.Progress[0].UnlockedLevels, "the mirrored value");
            Check.Equal(5, PrefStore.GetScrambledInt(key, 0), "written locally");

            GameDirector.PlayingScene = false;
            WriteFromAnotherDevice(key, 9);
            settings.OnCloudValuesChanged(new ArrayList { ScrambledPrefs.Scramble(key) });
            Check.Equal(9, settings.Progress[0].UnlockedLevels, "on the menu at once");
            Check.Equal(0, settings.PendingCloudKeys.Count, "nothing left pending");
            Game.Destroy(settings);
            TestHost.TakeLogMessages();
        }

        public static void BadChangedKeysAreSkippedAndTheOthersStillMerge()
        {
            Game.NewRun();
            GameSettings settings = Game.Settings(Game.Worlds(1), true);
            string key = GameTexts.BestEndlessPrefix + 1;
            WriteFromAnotherDevice(key, 70);
            settings.OnCloudValuesChanged(new ArrayList { 12.0, "AB$", ScrambledPrefs.Scramble("unrelated"), ScrambledPrefs.Scramble(key) });
            Check.Equal(70, settings.Progress[0].BestEndlessScore, "the good key merged");
            Check.Equal(0, settings.PendingCloudKeys.Count, "pending keys cleared");
            Game.Destroy(settings);
            TestHost.TakeLogMessages();
        }

        // A full reset while the mirror is in use zeros the mirrored stars, scores and bonuses with
        // the local ones: switched on again after the reset (which switches it off), the mirror
        // brings none of them back, and no star lands on a level the reset locked.
        public static void AResetWhileMirroredStaysResetWhenTheMirrorIsSwitchedOnAgain()
        {
            Game.NewRun();
            GameSettings settings = Game.Settings(Game.Worlds(2), true);
            settings.CompleteWorld(0);
            settings.Progress[0].Levels[4].BonusCollected = true;
            settings.UnlockNextLevel();
            string name = LevelProgress.LevelName(1, 5);
            Check.Equal(3, PrefStore.GetMirroredInt(GameTexts.StarsPrefix + name, -1), "fixture: stars mirrored");
            settings.ResetAll();
            GameSettings.CloudSync = false;
            settings.SetCloudSyncOn(true);
            Check.Equal(0, settings.GetWorldStars(0), "no star back");
            Check.Equal(0, settings.GetWorldScore(0), "no score back");
            Check.Equal(0, settings.CountBonusLevels(), "no bonus back");
            Check.Equal(1, settings.Progress[0].UnlockedLevels, "one level open");
            foreach (string prefix in new[] { GameTexts.StarsPrefix, GameTexts.BestScorePrefix, GameTexts.BonusPrefix })
                Check.Equal(0, PrefStore.GetMirroredInt(prefix + name, -1), "mirrored " + prefix + " zeroed");
            Game.Destroy(settings);
            TestHost.TakeLogMessages();
        }

        public static void WithCloudSyncOffChangesAreIgnored()
        {
            Game.NewRun();
            GameSettings settings = Game.Settings(Game.Worlds(1), false);
            string key = GameTexts.UnlockedLevelsPrefix + 1;
            WriteFromAnotherDevice(key, 4);
            settings.OnCloudValuesChanged(new ArrayList { ScrambledPrefs.Scramble(key) });
            Check.Equal(0, settings.PendingCloudKeys.Count, "nothing queued");
            settings.PendingCloudKeys.Add(ScrambledPrefs.Scramble(key));
            settings.ApplyCloudChanges();
            Check.Equal(1, PrefStore.GetScrambledInt(key, 1), "the local store is not written");
            Check.Equal(1, settings.Progress[0].UnlockedLevels, "nor merged");
            Game.Destroy(settings);
            TestHost.TakeLogMessages();
        }
    }
}
