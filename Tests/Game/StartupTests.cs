using System;
using IlvarEngine;
using IlvarGame;
using IlvarGame.Presentation;

namespace IlvarTests
{
    public static class StartupTests
    {
        public static void ScreenMetricsFollowTheDensityModelAndGeneration()
        {
            Game.NewRun();
            GameSettings.ApplyScreenMetrics(640, 960, 326f, "iPhone", 0);
            Check.Near(3.539, GameSettings.ScreenDiagonal, 0.001, "diagonal of 640 x 960 at 326 dpi");
            Check.Near(0.4164, Projectile.TouchScale, 0.0005, "touch scale before the generation override");
            Check.Near(326.0, GameSettings.ScreenDpi, 0.001, "no model correction");

            // generation, touch scale
            int[] generations = { 13, 14, 8, 11, 3, 6, 9 };
            float[] scales = { 0.5f, 0.5f, 0.42f, 0.42f, 0.42f, 0.42f, 0.42f };
            for (int i = 0; i < generations.Length; ++i)
            {
                GameSettings.ApplyScreenMetrics(640, 960, 326f, "iPhone", generations[i]);
                Check.Equal(scales[i], Projectile.TouchScale, "generation " + generations[i]);
            }
            GameSettings.ApplyScreenMetrics(640, 960, 326f, GameTexts.ModelDesktop, 0);
            Check.Equal(1.1f, Projectile.TouchScale, "the desktop model");

            GameSettings.ApplyScreenMetrics(640, 960, 0f, "iPhone", 0);
            Check.Equal(94.34f, GameSettings.ScreenDpi, "no density reported");
            Check.Equal(0.5f, GameSettings.ApplyScreenMetrics(1024, 1024, 264f, GameTexts.ModelTabletLarge, 0), "the large tablet's correction");
            Check.Near(132.0, GameSettings.ScreenDpi, 0.001, "corrected density");
        }

        public static void StartUpLoadsTheSavedValuesAndBecomesTheInstance()
        {
            Game.NewRun();
            PrefStore.SetScrambledInt(GameTexts.CreditsKey, 40);
            PrefStore.SetInt(GameTexts.SoundSwitchKey, 0);
            GameSettings settings = Game.Settings(Game.Worlds(3), false);
            Check.True(GameSettings.Instance == settings, "the instance");
            Check.Equal(3, settings.WorldCount, "world count from the list");
            Check.Equal(3, settings.AvailableWorlds, "available worlds");
            Check.Equal(40, settings.Credits, "credits loaded");
            Check.Equal(3, settings.Progress.Length, "one record per world");
            Check.Equal(0f, GameSettings.SoundVolume, "sound switch off");
            Check.Equal(1f, GameSettings.MusicVolume, "music switch defaults on");
            Check.Equal(0f, AudioListener.volume, "listener volume");
            AudioListener.volume = 1f;
            Game.Destroy(settings);
            Check.True(GameSettings.Instance == null, "destroyed: no instance");
        }

        public static void ADamagedStoredValueDoesNotStopTheStartUp()
        {
            Game.NewRun();
            PlayerPrefs.SetString(ScrambledPrefs.Scramble(GameTexts.CreditsKey), "Q$");
            PrefStore.SetScrambledInt(GameTexts.UnlockedWorldsKey, 2);
            GameSettings settings = Game.Settings(Game.Worlds(2), false);
            Check.True(GameSettings.Instance == settings, "started");
            Check.Equal(0, settings.Credits, "the damaged value reads as absent");
            Check.Equal(2, settings.UnlockedWorlds, "the values after it still load");
            Check.Equal(1, Game.CountStartingWith(TestHost.TakeLogMessages(), "[Log] Preference " + GameTexts.CreditsKey), "one log line");
            Game.Destroy(settings);
        }

        public static void SwitchesAndPausesSetTheVolumes()
        {
            Game.NewRun();
            GameSettings settings = Game.Settings(Game.Worlds(1), false);
            GameHost.TakeAnalyticsEvents();
            settings.SetSoundOn(false);
            Check.Equal(0f, AudioListener.volume, "sound off");
            settings.SetMusicOn(false);
            Check.Equal(0f, GameSettings.MusicVolume, "music off");
            settings.SetCloudSyncOn(true);
            Check.True(GameSettings.CloudSync, "cloud on");
            settings.SetSoundOn(true);
            Check.Equal("Option_Sound_Off untimed Option_Music_Off untimed Option_iCloud_On untimed Option_Sound_On untimed",
                        string.Join(" ", GameHost.TakeAnalyticsEvents()), "one analytics event per switch");

            // The pause handler acts only once the sound side has started.
            StartupWarmup.SoundActive = false;
            settings.SendMessage("OnApplicationPause", true);
            Check.Equal(1f, AudioListener.volume, "before the warm-up: untouched");
            StartupWarmup.SoundActive = true;
            settings.SendMessage("OnApplicationPause", true);
            Check.Equal(0f, GameSettings.SoundVolume, "paused: silent");
            Check.True(AudioListener.pause, "and paused");
            PlayerPrefs.SetInt(GameTexts.SoundSwitchKey, 1);
            settings.SendMessage("OnApplicationPause", false);
            Check.Equal(1f, AudioListener.volume, "resumed: the switch's volume");
            Check.False(AudioListener.pause, "and playing");
            StartupWarmup.SoundActive = false;
            Game.Destroy(settings);
            TestHost.TakeLogMessages();
        }

        public static void ALowEndGenerationTurnsEffectsOffAndQualityDown()
        {
            Game.NewRun();
            GameHost.SetHardwareModel("iPhone3,1");
            GameObject holder = new GameObject("Settings");
            holder.SetActive(false);
            GameSettings settings = holder.AddComponent<GameSettings>();
            settings.Worlds = Game.Worlds(1);
            settings.LowEndGenerations = new int[] { 2, 8 };
            QualitySettings.SetQualityLevel(2);
            holder.SetActive(true);
            Check.False(GameSettings.EffectsAllowed, "effects off on generation 8");
            Check.Equal(0, QualitySettings.GetQualityLevel(), "quality level 0");
            Game.Destroy(settings);

            Game.NewRun();
            GameHost.SetHardwareModel("iPhone5,1");
            QualitySettings.SetQualityLevel(2);
            holder = new GameObject("Settings");
            holder.SetActive(false);
            settings = holder.AddComponent<GameSettings>();
            settings.Worlds = Game.Worlds(1);
            settings.LowEndGenerations = new int[] { 2, 8 };
            holder.SetActive(true);
            Check.True(GameSettings.EffectsAllowed, "effects stay on generation 13");
            Check.Equal(2, QualitySettings.GetQualityLevel(), "quality stays");
            Game.Destroy(settings);
        }

        public static void ASecondSettingsDestroysItselfAndSubscribesNothing()
        {
            Game.NewRun();
            GameSettings first = Game.Settings(Game.Worlds(1), false);
            Action facebook = SocialShare.FacebookShared;
            Action twitter = SocialShare.TwitterShared;
            GameSettings second = Game.Settings(Game.Worlds(2), false);
            Check.True(second == null, "the second one is gone");
            Check.True(GameSettings.Instance == first, "the first stays the instance");
            Check.True(SocialShare.FacebookShared == facebook && SocialShare.TwitterShared == twitter, "no share handler added");
            Check.Equal(1, first.Progress.Length, "the first's records are kept");
            Game.Destroy(first);
            Check.True(SocialShare.FacebookShared == null && SocialShare.TwitterShared == null, "destroying unsubscribes");
        }
    }
}
