using System;
using System.Collections.Generic;
using IlvarEngine;
using Object = IlvarEngine.Object;
using IlvarGame.Presentation;
using Random = IlvarEngine.Random;

namespace IlvarGame
{
    // The menu half of the director: the menu entry after play, world unlocks, the menu pages'
    // buttons, the plugin and service wiring, the dialogs with their answers, the push prompt and
    // the friend panel. Main thread only.
    public partial class GameDirector
    {
        // Set by the store listener when a purchase ends or fails: the interface is usable again.
        public bool PurchaseFinished;
        // Set while the share prompt is up; the social share's alert answer reads it.
        public bool SharePromptShown;

        bool m_PushWired;
        bool m_ScoresWired;

        static int UnlockedWorldPref()
        {
            return PlayerPrefs.GetInt(RoundTexts.UnlockedWorldKey, 0);
        }

        void OnEnable()
        {
            if (PlayingScene && RoundController.GameMode == 1)
            {
                ServiceManager.ScoresLoaded += OnScoresLoaded;
                m_ScoresWired = true;
            }
            if (PrefStore.GetScrambledInt(GameTexts.PushPromptKey, 0) == 0)
            {
                SundrixManager.UrbanAirshipRegistrationSucceeded += OnPushEvent;
                SundrixManager.UrbanAirshipRegistrationFailed += OnPushEvent;
                SundrixManager.RemoteRegistrationSucceeded += OnPushRegistered;
                SundrixManager.RemoteRegistrationFailed += OnPushEvent;
                m_PushWired = true;
            }
            SundrixManager.AlertButtonClicked += OnAlertButton;
        }

        // Removes exactly what OnEnable added.
        void UnwireEvents()
        {
            if (m_ScoresWired)
                ServiceManager.ScoresLoaded -= OnScoresLoaded;
            if (m_PushWired)
            {
                SundrixManager.UrbanAirshipRegistrationSucceeded -= OnPushEvent;
                SundrixManager.UrbanAirshipRegistrationFailed -= OnPushEvent;
                SundrixManager.RemoteRegistrationSucceeded -= OnPushRegistered;
                SundrixManager.RemoteRegistrationFailed -= OnPushEvent;
            }
            SundrixManager.AlertButtonClicked -= OnAlertButton;
            m_ScoresWired = false;
            m_PushWired = false;
        }

        void OnDestroy()
        {
            ReleaseMeshes();
        }

        // Generated meshes beneath the director, inactive objects included, go at once.
        public void ReleaseMeshes()
        {
            foreach (GridMesh grid in GetComponentsInChildren<GridMesh>(true))
                grid.ReleaseMesh();
        }

        // The menu scene entered after play (neither the first menu nor a play scene).
        void EnterMenuAfterPlay()
        {
            int unlocked = UnlockedWorldPref();
            if (RoundController.GameMode == 1)
            {
                ShowWorldPageAtOnce();
                return;
            }
            if ((unlocked < 1 && ReturnWorld < 1) || ReturnToLevels)
            {
                if (LevelPage == null || WorldPage == null)
                    return;
                LevelCard.StaggerDelay = 0.2f;
                PlaceLevelPage(WorldPage.ViewPosition());
                TargetPage = CurrentPage = LevelPage;
                MoveCameraObjectTo(LevelPage);
                PlaceCameraAt(LevelPage);
                LevelPage.gameObject.BroadcastMessage(RoundTexts.PageShownMessage, SendMessageOptions.DontRequireReceiver);
                return;
            }
            InputEnabled = false;
            PlayUnlockIntro(true);
            ShowWorldPageAtOnce();
            if (unlocked < 1)
                Invoke("ShowCompletedWorld", 1.5f);
        }

        // The level page, 15 units above the given point, keeping its own z; re-activated.
        void PlaceLevelPage(Vector3 below)
        {
            LevelPage.gameObject.SetActive(false);
            Vector3 position = LevelPage.transform.position;
            LevelPage.transform.position = new Vector3(below.x, below.y + 15f, position.z);
            LevelPage.gameObject.SetActive(true);
        }

        void ShowWorldPageAtOnce()
        {
            if (WorldPage == null)
                return;
            TargetPage = CurrentPage = WorldPage;
            MoveCameraObjectTo(WorldPage);
            PlaceCameraAt(WorldPage);
            WorldPage.gameObject.BroadcastMessage(RoundTexts.PageShownMessage, SendMessageOptions.DontRequireReceiver);
        }

        void MoveCameraObjectTo(MenuPage page)
        {
            if (CameraObject == null)
                return;
            Vector3 at = page.transform.position;
            Vector3 position = CameraObject.transform.position;
            CameraObject.transform.position = new Vector3(at.x, at.y, position.z);
        }

        PageCarousel WorldCarousel()
        {
            return WorldPage != null ? WorldPage.PageContent as PageCarousel : null;
        }

        public void ShowCompletedWorld()
        {
            // The world after the finished one; after the last world there is none, and the
            // finished world stays in view (an index past the last would show the first).
            int world = ReturnWorld;
            if (Settings != null && Settings.Worlds != null && Settings.Worlds.Length > 0)
                world = Mathf.Min(world, Settings.Worlds.Length - 1);
            if (Settings != null)
                Settings.CurrentWorld = world;
            PageCarousel carousel = WorldCarousel();
            if (carousel != null)
            {
                carousel.SetIndex(world);
                carousel.SelectCurrentWorld(true);
            }
            ReturnWorld = -1;
            InputEnabled = true;
            InputBlocked = false;
        }

        public WorldPanel FindWorldItem(int world)
        {
            if (WorldItems == null)
                return null;
            foreach (WorldPanel item in WorldItems)
            {
                if (item != null && item.Buttons != null && item.Buttons.Length > 0 && item.Buttons[0] != null && item.Buttons[0].Value == world)
                    return item;
            }
            return null;
        }

        public void PlayUnlockIntro(bool flag)
        {
            int unlocked = UnlockedWorldPref();
            if (unlocked > 0)
            {
                WorldPanel item = FindWorldItem(unlocked);
                if (item != null && item.Demolition != null)
                    item.Demolition.Arm(flag);
            }
            InputBlocked = true;
        }

        public void RevealUnlockedWorld()
        {
            ReturnWorld = -1;
            int unlocked = UnlockedWorldPref();
            SelectUnlockedWorld(unlocked);
            PageCarousel carousel = WorldCarousel();
            if (carousel != null)
                carousel.SetIndex(unlocked - 1);
        }

        public void SelectUnlockedWorld(int world)
        {
            WorldPanel item = FindWorldItem(world);
            PlayerPrefs.SetInt(RoundTexts.UnlockedWorldKey, 0);
            if (Settings != null)
                Settings.CurrentWorld = world - 1;
            if (WorldPage != null)
                WorldPage.gameObject.SetActive(true);
            if (item == null)
                return;
            SetBarrierActive(false);
            InputBlocked = true;
            item.Demolish();
            PageCarousel carousel = WorldCarousel();
            if (carousel != null)
                carousel.SelectCurrentWorld(true);
        }

        public void RemoveBarrier()
        {
            if (Settings != null)
                Settings.UnlockAllWorlds();
            if (WorldBarrier == null)
                return;
            if (CurrentPage != null && CurrentPage.PageKind == 2 && WorldPage != null)
                WorldPage.gameObject.BroadcastMessage(RoundTexts.PageShownMessage, SendMessageOptions.DontRequireReceiver);
            SwitchBarrierParts(false);
            SetBarrierActive(false);
        }

        void SwitchBarrierParts(bool on)
        {
            if (WorldBarrier == null)
                return;
            if (WorldBarrier.renderer != null)
                WorldBarrier.renderer.enabled = on;
            if (WorldBarrier.collider != null)
                WorldBarrier.collider.enabled = on;
        }

        static void Log(string name)
        {
            AnalyticsLog.LogEvent(name, true);
        }

        void CloseCarouselHint()
        {
            PageCarousel carousel = CurrentPage != null ? CurrentPage.PageContent as PageCarousel : null;
            if (carousel != null && carousel.Hint != null)
                carousel.Hint.SetShown(false);
        }

        void SetContentInactive()
        {
            if (CurrentPage != null && CurrentPage.PageContent != null)
                CurrentPage.PageContent.Active = false;
        }

        // Kind 1: the main page.
        void MainPageAction(MenuButton button)
        {
            switch (button.Action)
            {
                case 1:
                    InputEnabled = false;
                    int unlocked = UnlockedWorldPref();
                    if (unlocked > 0)
                        SelectUnlockedWorld(unlocked);
                    break;
                case 29:
                    Log(MenuTexts.EventTrackReset);
                    InputEnabled = false;
                    if (TrackObject != null)
                    {
                        DragTrack track = TrackObject.GetComponent<DragTrack>();
                        if (track != null)
                            track.ResetTrack();
                    }
                    break;
                case 24:
                    Log(MenuTexts.EventPromo);
                    break;
                case 5:
                    Application.Quit();
                    break;
                case 21:
                    if (ServiceManager.Instance != null && ServiceManager.CheckOnlineAndGameCenter())
                    {
                        Log(MenuTexts.EventAchievements);
                        ServiceManager.Instance.ShowAchievements();
                    }
                    break;
                case 2:
                    if (ServiceManager.CheckOnlineAndGameCenter() && ServiceManager.Instance != null)
                    {
                        Log(MenuTexts.EventLeaderboard);
                        ServiceManager.Instance.ShowLeaderboard(GameTexts.MainBoard);
                    }
                    break;
            }
        }

        // Kind 2: the world page.
        void WorldPageAction(MenuButton button)
        {
            GameSettings settings = Settings;
            switch (button.Action)
            {
                case 6:
                    InputEnabled = false;
                    CloseCarouselHint();
                    break;
                case 3:
                    RoundController.GameMode = 0;
                    InputEnabled = false;
                    CloseCarouselHint();
                    if (settings != null)
                        settings.CurrentWorld = button.Value - 1;
                    SetContentInactive();
                    LevelCard.StaggerDelay = 0.2f;
                    if (LevelPage != null)
                    {
                        Transform parent = button.transform.parent;
                        PlaceLevelPage(parent != null ? parent.position : button.transform.position);
                    }
                    break;
                case 31:
                    PageCarousel carousel = CurrentPage.PageContent as PageCarousel;
                    if (carousel != null && !(carousel.Cooldown > 0f))
                        carousel.SetIndex(button.Value - 1);
                    break;
                case 30:
                    if (button.Shown)
                        break;
                    RoundController.GameMode = 1;
                    InputEnabled = false;
                    CloseCarouselHint();
                    if (settings != null)
                        settings.CurrentWorld = button.Value - 1;
                    SetContentInactive();
                    button.DestinationPage = null;
                    if (settings != null)
                    {
                        settings.CurrentLevel = settings.RandomLevelOrder ? Random.Range(0, 20) : 0;
                        settings.RoundStartCue = true;
                    }
                    Invoke("StartWorld", ActionDelayCurrent);
                    break;
                case 12:
                    ShowWebPage(RoundTexts.WebPageA);
                    break;
                case 13:
                    ShowWebPage(RoundTexts.WebPageB);
                    break;
                case 24:
                    PushRegistration.RegisterIfNotEnabled();
                    break;
                case 2:
                    if (ServiceManager.Instance != null && ServiceManager.CheckOnlineAndGameCenter())
                        ServiceManager.Instance.ShowLeaderboard(RoundController.LeaderboardId(button.Value));
                    break;
            }
        }

        // Kind 3: the level page.
        void LevelPageAction(MenuButton button)
        {
            switch (button.Action)
            {
                case 6:
                    if (UnlockedWorldPref() > 0)
                        PlayUnlockIntro(false);
                    break;
                case 7:
                    InputEnabled = false;
                    if (Settings != null)
                    {
                        Settings.CurrentLevel = button.Value - 1;
                        Settings.RoundStartCue = true;
                    }
                    Invoke("StartWorld", ActionDelayCurrent);
                    break;
                case 9:
                    CurrentPage.gameObject.BroadcastMessage(RoundTexts.LevelPageMessage, SendMessageOptions.RequireReceiver);
                    break;
                case 24:
                    PushRegistration.RegisterIfNotEnabled();
                    break;
            }
        }

        // Kind 8: the options page.
        void OptionsPageAction(MenuButton button)
        {
            switch (button.Action)
            {
                case 4:
                    ConfirmReset();
                    break;
                case 22:
                    if (LocalizationManager.Instance != null)
                        LocalizationManager.Instance.NextLanguage();
                    break;
                case 27:
                    if (ServiceManager.Instance != null && ServiceManager.Instance.CheckInternet() && SocialShare.Instance != null)
                        Application.OpenURL(SocialShare.Instance.externalLink);
                    break;
            }
        }

        // Kind 11: the scores page.
        void ScoresPageAction(MenuButton button)
        {
            switch (button.Action)
            {
                case 28:
                    ConfirmChallenge(button, GameTexts.MainBoard, Settings != null ? Settings.TotalScore : 0);
                    break;
                case 2:
                    if (ServiceManager.CheckOnlineAndGameCenter() && ServiceManager.Instance != null)
                        ServiceManager.Instance.ShowLeaderboard(GameTexts.MainBoard);
                    break;
                case 24:
                    Log(MenuTexts.EventBanner);
                    if (PromoLink != null)
                        PromoLink.OpenPage();
                    break;
            }
        }

        // Credits by pack value 1..4.
        public static int CreditPackAmount(int value)
        {
            switch (value)
            {
                case 1: return 1000;
                case 2: return 6000;
                case 3: return 15000;
                case 4: return 50000;
                default: return 0;
            }
        }

        // Kind 12: the credits page. Its back action reports handled.
        bool CreditsPageAction(MenuButton button)
        {
            switch (button.Action)
            {
                case 6:
                case 11:
                    Back(button);
                    ScreenTransition.PlayShared(-2f, null);
                    return true;
                case 17:
                    int amount = CreditPackAmount(button.Value);
                    if (Settings != null)
                        Settings.Credits = Settings.Credits + amount;
                    if (GameKeys.Instance != null)
                        GameKeys.Instance.SetCounter(1, GameKeys.Instance.GetCounter(1) + amount);
                    GameSettings.SaveProgress();
                    break;
            }
            return false;
        }

        // Kind 13: the shop panel of a play scene.
        void ShopPageAction(MenuButton button)
        {
            GameSettings settings = Settings;
            if (settings == null)
                return;
            switch (button.Action)
            {
                case 6:
                    // Leaving without buying.
                    LeaveShop();
                    break;
                case 18:
                    if (settings.Credits >= 500 && settings.ProjectileKind < 4)
                    {
                        settings.ProjectileKind = settings.ProjectileKind + 1;
                        settings.Credits = settings.Credits - 500;
                        GameSettings.SaveProgress();
                    }
                    LeaveShop();
                    break;
                case 19:
                    if (settings.Credits >= 50)
                    {
                        settings.Credits = settings.Credits - 50;
                        GameSettings.SaveProgress();
                        InputEnabled = false;
                        Invoke(MenuTexts.ShopPauseEnd, 2f);
                    }
                    break;
                case 20:
                    RoundController round = RoundController.Instance;
                    if (round != null && round.replacementKinds.Length > 0)
                    {
                        int kind = Mathf.Clamp(button.Value - 1, 0, round.replacementKinds.Length - 1);
                        int price = round.replacementKinds[kind].Price;
                        // Paid only when the kind took the place of the ball on display: with that
                        // ball used up (an earlier purchase on this visit) the shop leaves as it does
                        // for too few credits, nothing taken.
                        if (settings.Credits >= price && round.ReplaceProjectile(round.shopProjectile, kind))
                        {
                            settings.Credits = settings.Credits - price;
                            GameSettings.SaveProgress();
                        }
                    }
                    LeaveShop();
                    break;
            }
        }

        void EndPaidPause()
        {
            InputEnabled = true;
        }

        void LeaveShop()
        {
            InputEnabled = false;
            if (RoundController.Instance != null)
                RoundController.Instance.SetPaused(false);
            ScreenTransition.PlayShared(-2.5f, null);
            if (ShopPage != null && ShopPage.BackPage != null)
                GoToPage(ShopPage.BackPage.GetComponent<MenuPage>());
        }

        // ---- Dialogs ----

        static string Text(string key)
        {
            return LocalizationManager.GetText(key);
        }

        public void OnAlertButton(string title)
        {
            print(MenuTexts.AlertLogPrefix + title);
            // Without its text (no localization manager, a missing key) an answer matches nothing:
            // an empty title must never reset the progress.
            if (string.IsNullOrEmpty(title))
                return;
            if (title == Text(MenuTexts.ResetYes))
            {
                Log(MenuTexts.EventReset);
                // The reset runs before the cloud switch goes off: with the mirror in use it zeros
                // the mirrored progress as well, which switching the mirror on again would
                // otherwise merge back (every star and score the player asked to lose).
                if (Settings != null)
                    Settings.ResetAll();
                if (CurrentPage != null)
                {
                    foreach (OptionToggle toggle in CurrentPage.GetComponentsInChildren<OptionToggle>())
                    {
                        if (toggle.optionKind == OptionKind.CloudSync)
                            toggle.SetState(false);
                    }
                }
                SwitchBarrierParts(true);
                SetBarrierActive(true);
                return;
            }
            if (title == Text(MenuTexts.ChallengeYes))
            {
                string leaderboard;
                int score;
                if (PlayingScene)
                {
                    leaderboard = RoundController.LeaderboardId((Settings != null ? Settings.CurrentWorld : 0) + 1);
                    score = CurrentLeaderboardScore();
                    Log(MenuTexts.EventChallengePlay);
                }
                else
                {
                    leaderboard = GameTexts.MainBoard;
                    score = Settings != null ? Settings.TotalScore : 0;
                    Log(MenuTexts.EventChallengeMenu);
                }
                if (ServiceManager.Instance != null)
                    ServiceManager.Instance.ChallengeFriends(score, leaderboard);
                SundrixBinding.ShowAlertWithTitleMessageAndButtons(Text(MenuTexts.ChallengeSentTitle), Text(MenuTexts.ChallengeSentMessage),
                                                                   new string[] { Text(MenuTexts.OkButton) });
                if (AlertSource != null)
                    AlertSource.SendMessage(MenuTexts.ChallengeSentName, SendMessageOptions.RequireReceiver);
            }
        }

        public void ConfirmReset()
        {
            Log(MenuTexts.EventConfirmReset);
            SundrixBinding.ShowAlertWithTitleMessageAndButtons("", Text(MenuTexts.ResetMessage),
                                                               new string[] { Text(MenuTexts.ResetYes), Text(MenuTexts.ResetNo) });
        }

        public void ConfirmChallenge(MenuButton button, string leaderboardId, int score)
        {
            if (!ServiceManager.CheckOnlineAndGameCenter() || button.Shown || ServiceManager.Instance == null)
                return;
            if (ServiceManager.Instance.AlreadyChallenged(score, leaderboardId))
                return;
            Log(MenuTexts.EventChallengeAsked);
            if (CurrentPage != null && CurrentPage.PageKind == 11)
                AlertSource = button.gameObject;
            else if (RoundController.Instance != null && RoundController.Instance.lostPageEndless != null)
                AlertSource = RoundController.Instance.lostPageEndless.gameObject;
            SundrixBinding.ShowAlertWithTitleMessageAndButtons("", Text(MenuTexts.ChallengeMessage),
                                                               new string[] { Text(MenuTexts.ChallengeYes), Text(MenuTexts.ChallengeNo) });
        }

        public void OnPushRegistered(string token)
        {
            SundrixBinding.HideActivityView();
            PrefStore.SetScrambledString(MenuTexts.DeviceTokenKey, token);
            ClosePushPrompt();
        }

        public void OnPushEvent(string ignored)
        {
            SundrixBinding.HideActivityView();
            ClosePushPrompt();
        }

        public void OnPushEvent()
        {
            OnPushEvent(null);
        }

        public void ClosePushPrompt()
        {
            bool anyActive = false;
            foreach (GameObject prompt in PushPromptObjects)
            {
                if (prompt == null)
                    continue;
                if (!PlayingScene && prompt.activeSelf)
                    anyActive = true;
                prompt.SetActive(false);
            }
            if (anyActive && Fader != null)
                Fader.Flash(Color.black, 0.8f);
            PrefStore.SetScrambledInt(GameTexts.PushPromptKey, 1);
        }

        public void OnWorldsUnlocked()
        {
            if (Fader != null)
                Fader.Flash(Color.black, 0.4f);
            RemoveBarrier();
            SelectUnlockedWorld((Settings != null ? Settings.CurrentWorld : 0) + 1);
        }

        public void DimScreen()
        {
            if (Fader != null)
                Fader.Flash(Color.black, 0.8f);
        }

        // ---- Friend panel ----

        public void OnScoresLoaded(string leaderboardId)
        {
            ShowFriendAbove(leaderboardId, CurrentLeaderboardScore());
        }

        public void ShowFriendAbove(string leaderboardId, int score)
        {
            if (!gameObject.activeInHierarchy || ServiceManager.Instance == null)
                return;
            if (leaderboardId != RoundController.LeaderboardId((Settings != null ? Settings.CurrentWorld : 0) + 1))
                return;
            ScoreEntry entry = ServiceManager.Instance.FindFriendAbove(leaderboardId, score);
            if (entry != null)
                ShowFriend(entry);
        }

        void ShowFriend(ScoreEntry entry)
        {
            SetFriendPhoto(entry.PlayerId);
            if (FriendNameLabel != null)
                FriendNameLabel.SetText(entry.Name);
            if (FriendScoreLabel != null)
                FriendScoreLabel.SetText(entry.Score.ToString());
            if (FriendNameFit != null)
            {
                FriendNameFit.SetTextLocked(false);
                FriendNameFit.UpdateLayout();
            }
        }

        static GameObject Grandparent(Component label)
        {
            if (label == null || label.transform.parent == null || label.transform.parent.parent == null)
                return null;
            return label.transform.parent.parent.gameObject;
        }

        // A label placed too high up would name the director's own object (or one above it) as
        // its panel: that one stays, or the flow would stop with it.
        void HidePanel(GameObject panel)
        {
            if (panel != null && !transform.IsChildOf(panel.transform))
                panel.SetActive(false);
        }

        public void RefreshFriendPanel()
        {
            GameSettings settings = Settings;
            int w = settings != null ? settings.CurrentWorld : 0;
            if (RoundController.GameMode != 1)
            {
                HidePanel(Grandparent(ScoreLabel));
                HidePanel(Grandparent(FriendNameLabel));
                return;
            }
            int s = settings != null ? settings.GetWorldBestEndless(w) : 0;
            if (PlayingScene && RoundController.Instance != null)
                s = Mathf.Max(s, RoundController.Instance.GetScore());
            if (MyScoreLabel != null)
                MyScoreLabel.SetText(s.ToString());
            ScoreEntry entry = ServiceManager.Instance != null ? ServiceManager.Instance.FindFriendAbove(RoundController.LeaderboardId(w + 1), s) : null;
            if (entry != null)
            {
                ShowFriend(entry);
                return;
            }
            if (FriendNameFit != null)
            {
                FriendNameFit.SetTextLocked(true);
                FriendNameFit.transform.localScale = FriendNameFit.initialScale;
            }
            if (FriendScoreLabel != null)
                FriendScoreLabel.SetText("");
            if (FriendPhotoRenderer != null && FriendPhotoRenderer.material != null)
                FriendPhotoRenderer.material.texture = DefaultPhoto;
        }

        public void SetFriendPhoto(string key)
        {
            if (key == FriendPhotoKey)
                return;
            FriendPhotoKey = key;
            if (FriendPhotoRenderer == null || FriendPhotoRenderer.material == null)
                return;
            Material material = FriendPhotoRenderer.material;
            Texture2D old = material.texture as Texture2D;
            Texture2D photo = null;
            if (!string.IsNullOrEmpty(key) && ServiceManager.Instance != null)
                photo = ServiceManager.Instance.LoadPhoto(key);
            material.texture = photo != null ? (Texture)photo : DefaultPhoto;
            if (material.texture != old)
            {
                if (FriendPhotoRenderer.animation != null)
                    FriendPhotoRenderer.animation.Play();
                if (old != null && old != DefaultPhoto)
                    Destroy(old);
            }
        }
    }
}
