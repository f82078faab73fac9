using System;
using System.Collections;
using System.Collections.Generic;
using IlvarEngine;
using IlvarGame.Presentation;

namespace IlvarGame
{
    [Serializable]
    public class PictureEntry
    {
        public string Name;
    }

    // The game's options and saved progress. One instance lives for the whole run: the first becomes
    // Instance and survives scene loads; a later one destroys itself at once. Main thread.
    public partial class GameSettings : MonoBehaviour
    {
        // Density (dots per inch) when the screen reports none.
        public const float DefaultDpi = 94.34f;

        public WorldDefinition[] Worlds = new WorldDefinition[0];
        public WorldProgress[] Progress;
        public int[] LowEndGenerations = new int[0];
        public List<string> PendingCloudKeys;
        public PictureEntry[] Pictures = new PictureEntry[0];
        public bool TutorialsOn;
        public bool FixedProjectileKind;
        public bool BackgroundCamera;
        public bool MirrorX;
        public float TuningValue = 1000f;
        public int WorldCount = 5;
        public int RegularWorlds = 4;
        public int AvailableWorlds;
        public int ShareBonusCredits;
        public int TotalStars;
        public int TotalScore;
        public bool RoundStartCue;
        public bool RandomLevelOrder;
        public bool UseWorldLevelLists;
        int m_UnlockedWorlds;
        public bool CloudChangePending;
        int m_ProjectileKind;
        int m_Credits;
        int m_CurrentWorld;
        int m_CurrentLevel;
        bool m_AllWorldsUnlocked;
        int m_StatCounter;
        int m_ExtraCounter;

        public static GameSettings Instance;
        public static float ScreenDpi;
        public static float ScreenDiagonal;
        public static bool EffectsAllowed;
        public static bool CloudSync;
        public static float SoundVolume;
        public static float MusicVolume;

        Action m_FacebookShared;
        Action m_TwitterShared;
        Action<IList> m_CloudChanged;

        static GameSettings()
        {
            ScreenDiagonal = 24f;
            EffectsAllowed = true;
        }

        public int UnlockedWorlds
        {
            get { return m_UnlockedWorlds; }
            set
            {
                m_UnlockedWorlds = value;
                PrefStore.SetScrambledInt(GameTexts.UnlockedWorldsKey, value);
                if (CloudSync)
                    PrefStore.SetMirroredInt(GameTexts.UnlockedWorldsKey, value);
            }
        }

        // Only the value 1 is ever mirrored: unlocking everything on one device unlocks it on all.
        public bool AllWorldsUnlocked
        {
            get { return m_AllWorldsUnlocked; }
            set
            {
                m_AllWorldsUnlocked = value;
                if (value)
                    PrefStore.SetMirroredInt(GameTexts.AllWorldsUnlockedKey, 1);
                PrefStore.SetScrambledInt(GameTexts.AllWorldsUnlockedKey, value ? 1 : 0);
            }
        }

        public int ProjectileKind
        {
            get { return FixedProjectileKind ? 3 : m_ProjectileKind; }
            set { m_ProjectileKind = value; PrefStore.SetScrambledInt(GameTexts.ProjectileKindKey, value); }
        }

        // Writes the preferences to their file now: every change of progress (a result, an unlock,
        // a purchase, an option, a reset) is kept at once, not only when the game stops. The
        // credits' change since the last save goes with it.
        public static void SaveProgress()
        {
            if (Instance)
                Instance.StoreCredits();
            PlayerPrefs.Save();
        }

        // Credits earned or spent since the balance was last stored: a change of the balance is
        // stored on the balance as the store holds it at the save (StoreCredits), so that a second
        // player on the same preferences file, earning or spending meanwhile, keeps what it did.
        int m_CreditsUnsaved;

        public int Credits
        {
            get { return m_Credits; }
            set
            {
                m_CreditsUnsaved += value - m_Credits;
                m_Credits = value;
            }
        }

        // This run's change of the credits onto the stored balance (never below 0), which the
        // settings then show. The key is not written between two saves, so the store answers it
        // as the file has it now.
        void StoreCredits()
        {
            if (m_CreditsUnsaved == 0)
                return;
            int stored = Mathf.Max(0, PrefStore.GetScrambledInt(GameTexts.CreditsKey, 0));
            m_Credits = Mathf.Max(0, stored + m_CreditsUnsaved);
            m_CreditsUnsaved = 0;
            PrefStore.SetScrambledInt(GameTexts.CreditsKey, m_Credits);
        }

        // The preferences are written on the way out: the credits of a round not yet saved go too.
        void OnApplicationQuit()
        {
            StoreCredits();
        }

        public int StatCounter
        {
            get { return m_StatCounter; }
            set { m_StatCounter = value; PrefStore.SetScrambledInt(GameTexts.StatCounterKey, value); }
        }

        public int ExtraCounter
        {
            get { return m_ExtraCounter; }
            set { m_ExtraCounter = value; PrefStore.SetScrambledInt(GameTexts.ExtraCounterKey, value); }
        }

        public int CurrentWorld
        {
            get { return m_CurrentWorld; }
            set { m_CurrentWorld = value; PrefStore.SetInt(GameTexts.CurrentWorldKey, value); }
        }

        public int CurrentLevel
        {
            get { return m_CurrentLevel; }
            set { m_CurrentLevel = value; PrefStore.SetInt(GameTexts.CurrentLevelKey, value); }
        }

        // The screen's density corrected for the device model, its diagonal in inches and the
        // projectile's touch scale from them, tuned by device generation. Sets ScreenDpi,
        // ScreenDiagonal and Projectile.TouchScale; returns the model correction.
        public static float ApplyScreenMetrics(int width, int height, float dpi, string model, int generation)
        {
            model = model ?? "";
            float correction = 1f;
            if (model.Contains(GameTexts.ModelTabletLarge))
                correction = height / 2048f;
            else if (model.Contains(GameTexts.ModelTabletSmall) || model.Contains(GameTexts.ModelTabletMini))
                correction = height / 960f;
            float w = width, h = height;
            ScreenDpi = dpi * correction;
            if (!(ScreenDpi > 0f))
                ScreenDpi = DefaultDpi;
            ScreenDiagonal = Mathf.Sqrt(w * w + h * h) / ScreenDpi;
            Projectile.TouchScale = ScreenDiagonal / 8.5f;
            switch (generation)
            {
                case 13:
                case 14:
                    Projectile.TouchScale = 0.5f;
                    break;
                case 8:
                case 11:
                case 3:
                case 6:
                case 9:
                    Projectile.TouchScale = 0.42f;
                    break;
                default:
                    if (model.Contains(GameTexts.ModelDesktop))
                        Projectile.TouchScale = 1.1f;
                    break;
            }
            return correction;
        }

        void Awake()
        {
            CloudSync = false;
            WorldCount = Worlds != null ? Worlds.Length : 0;
            AvailableWorlds = 0;
            PendingCloudKeys = new List<string>();
            if (Worlds != null)
            {
                foreach (WorldDefinition world in Worlds)
                {
                    if (world != null && world.Available)
                        ++AvailableWorlds;
                }
            }
            CloudSync = PrefStore.GetInt(GameTexts.CloudSwitchKey, 0) != 0;
            Progress = null;

            string model = SystemInfo.deviceModel;
            float correction = ApplyScreenMetrics(Screen.width, Screen.height, Screen.dpi, model, (int)iPhoneSettings.generation);
            print("Device model: " + model);
            print("Graphics device: " + SystemInfo.graphicsDeviceName);
            print("Screen correction: " + correction);
            Time.timeScale = 1f;

            if (Instance)
            {
                IlvarEngine.Object.DestroyImmediate(gameObject);
                return;
            }
            Instance = this;
            IlvarEngine.Object.DontDestroyOnLoad(gameObject);
            if (Application.loadedLevelName == GameTexts.MenuSceneName)
                CurrentWorld = -1;
            if (Progress == null || Progress.Length != WorldCount)
            {
                LoadSavedValues();
                RecomputeTotals();
            }

            m_CloudChanged = OnCloudValuesChanged;
            iCloudManager.KeyValueStoreChanged += m_CloudChanged;
            m_FacebookShared = GrantShareBonus;
            m_TwitterShared = GrantShareBonus;
            SocialShare.FacebookShared = (Action)Delegate.Combine(SocialShare.FacebookShared, m_FacebookShared);
            SocialShare.TwitterShared = (Action)Delegate.Combine(SocialShare.TwitterShared, m_TwitterShared);

            int deviceGeneration = (int)iPhone.generation;
            foreach (int generation in LowEndGenerations)
            {
                if (generation == deviceGeneration)
                {
                    EffectsAllowed = false;
                    QualitySettings.SetQualityLevel(0);
                    break;
                }
            }
            Input.multiTouchEnabled = true;
            SoundVolume = Mathf.Clamp01(PrefStore.GetInt(GameTexts.SoundSwitchKey, 1));
            AudioListener.volume = SoundVolume;
            MusicVolume = Mathf.Clamp01(PrefStore.GetInt(GameTexts.MusicSwitchKey, 1));
            if (BackgroundCamera)
            {
                Camera clearing = gameObject.AddComponent<Camera>();
                clearing.clearFlags = CameraClearFlags.SolidColor;
                clearing.backgroundColor = new Color(1f, 0f, 1f, 1f);
                clearing.depth = -10f;
                clearing.cullingMask = 0;
            }
        }

        void OnDestroy()
        {
            if (m_CloudChanged != null)
                iCloudManager.KeyValueStoreChanged -= m_CloudChanged;
            if (m_FacebookShared != null)
                SocialShare.FacebookShared = (Action)Delegate.Remove(SocialShare.FacebookShared, m_FacebookShared);
            if (m_TwitterShared != null)
                SocialShare.TwitterShared = (Action)Delegate.Remove(SocialShare.TwitterShared, m_TwitterShared);
            m_CloudChanged = null;
            m_FacebookShared = null;
            m_TwitterShared = null;
            if (Instance == this)
                Instance = null;
        }

        void OnApplicationPause(bool paused)
        {
            if (paused)
                StoreCredits();
            if (!StartupWarmup.SoundActive)
                return;
            if (paused)
            {
                SoundVolume = 0f;
                AudioListener.volume = 0f;
                AudioListener.pause = true;
            }
            else
            {
                SoundVolume = Mathf.Clamp01(PrefStore.GetInt(GameTexts.SoundSwitchKey, 1));
                AudioListener.volume = SoundVolume;
                AudioListener.pause = false;
            }
        }

        public void SetSoundOn(bool on)
        {
            SoundVolume = on ? 1f : 0f;
            AudioListener.volume = SoundVolume;
            AnalyticsLog.LogEvent(on ? GameTexts.EventSoundOn : GameTexts.EventSoundOff, true);
        }

        public void SetMusicOn(bool on)
        {
            MusicVolume = on ? 1f : 0f;
            if (GameDirector.Instance)
            {
                if (on)
                    GameDirector.Instance.PlayMusic();
                else
                    GameDirector.Instance.StopMusic();
            }
            AnalyticsLog.LogEvent(on ? GameTexts.EventMusicOn : GameTexts.EventMusicOff, true);
        }

        public void SetCloudSyncOn(bool on)
        {
            CloudSync = on;
            AnalyticsLog.LogEvent(on ? GameTexts.EventCloudOn : GameTexts.EventCloudOff, true);
            if (on)
            {
                ReloadFromStores();
                MirroredPrefs.Synchronize();
                RecomputeTotals();
            }
        }

        // Keys changed in iCloud (scrambled texts). Merged at once on the menu, on the next play
        // scene's start otherwise. An entry that is not a text is skipped.
        public void OnCloudValuesChanged(IList changedKeys)
        {
            if (!CloudSync)
                return;
            Debug.Log("iCloud values changed");
            if (changedKeys != null)
            {
                foreach (object key in changedKeys)
                {
                    string text = key as string;
                    if (text != null)
                        PendingCloudKeys.Add(text);
                    else
                        Debug.Log("Changed iCloud key is not a text: " + key);
                }
            }
            if (GameDirector.PlayingScene)
                CloudChangePending = true;
            else
                ApplyCloudChanges();
        }

        public void ApplyCloudChanges()
        {
            CloudChangePending = false;
            foreach (string key in PendingCloudKeys)
            {
                string plain;
                try
                {
                    plain = ScrambledPrefs.Unscramble(key);
                }
                catch (IndexOutOfRangeException)
                {
                    // Another device's damaged key: skipped, the others still merge.
                    Debug.Log("Changed iCloud key does not unscramble: " + key);
                    continue;
                }
                if (!IsMergedKey(plain))
                    continue;
                int cloud = PrefStore.GetMirroredInt(plain, 0);
                int local = PrefStore.GetScrambledInt(plain, 0);
                if (!CloudSync)
                    continue;
                if (cloud > local)
                    PrefStore.SetScrambledInt(plain, cloud);
                else if (cloud < local)
                    PrefStore.SetMirroredInt(plain, local);
            }
            PendingCloudKeys.Clear();
            ReloadFromStores();
            RecomputeTotals();
            MirroredPrefs.Synchronize();
        }

        static bool IsMergedKey(string plain)
        {
            foreach (string text in GameTexts.MergedKeyTexts)
            {
                if (plain.Contains(text))
                    return true;
            }
            return false;
        }

        public void ApplyPendingCloudChanges()
        {
            if (CloudChangePending)
                ApplyCloudChanges();
        }
    }
}
