using System;
using System.Collections.Generic;
using IlvarEngine;
using Object = IlvarEngine.Object;
using IlvarGame.Presentation;
using Random = IlvarEngine.Random;

namespace IlvarGame
{
    // Runs the flow around play: the first page of a scene, page changes (a camera flight on the
    // menu, a short hop between the panels of a play scene), scene changes through the loading
    // scene, starting and advancing rounds and levels, the menu music, and the menu input that
    // picks, presses and carries out buttons. One per scene. Main thread only.
    public partial class GameDirector : MonoBehaviour
    {
        public static GameDirector Instance;
        public static bool PlayingScene;
        // Finished world index + 1: the next menu entry selects it; below 1 none.
        public static int ReturnWorld;
        public static bool ReturnToLevels;
        public static bool BounceOnArrival;

        public GameObject CameraObject;
        public MenuPage CurrentPage;
        // The page a round is played at, on a play scene.
        public MenuPage PlayPage;
        public NewsBanner PromoLink;
        public ScreenFade Fader;
        public MenuPage WorldPage;
        public MenuPage LevelPage;
        public List<GameObject> PushPromptObjects = new List<GameObject>();
        public Object HintOwner;
        public Component IntroHolder;
        public TapMarker MarkerPrefab;
        public TextLabel ScoreLabel;
        public TextLabel ScoreShadowLabel;
        public TextLabel FriendNameLabel;
        public TextLabel FriendScoreLabel;
        public TextLabel MyScoreLabel;
        public FitTextMesh FriendNameFit;
        public string FriendPhotoKey = "";
        public TextLabel MultiplierText;
        public Renderer FriendPhotoRenderer;
        public Texture DefaultPhoto;
        public MenuPage ShopPage;
        public GameObject TrackObject;
        public GameObject NewBestSign;
        public GameObject WorldBarrier;
        public Rigidbody LaunchBody;
        public AudioClip ClickClip;
        public AudioClip LockedClip;
        public AudioClip PageClip;
        public AnimationCurve BounceCurve = new AnimationCurve();
        public GameObject AlertSource;
        public List<Material> TintedMaterials = new List<Material>();
        public MenuButton PressedButton;
        public MenuButton PendingButton;
        public MenuPage TargetPage;
        public Camera ViewCamera;
        public CameraPan Mover;
        // Hidden again when a screen transition brings the scene cameras back.
        public GameObject transitionHiddenObject;
        public HintAnimator HintObject;
        public TapMarker Marker;
        public List<WorldPanel> WorldItems = new List<WorldPanel>();
        public Action OutroCallback;
        public int Multiplier = 1;
        // Seconds.
        public float BounceDuration = 1f;
        public float ActionDelayDefault = 0.2f;
        public float ActionDelayCurrent;
        public float PressEaseIn = 0.2f;
        public float PressEaseOut = 0.05f;
        // World units.
        public float PressDepth = 0.25f;
        public float BounceTime;
        public Color TintColor = Color.white;
        public bool PendingSound;
        public Vector2 PressPosition;
        public bool Dragging;
        public bool InputBlocked;
        public bool InputEnabled;
        public bool TapOutsideBack;
        public int ButtonLayerMask;
        public int PropLayerMask;
        public int BackdropLayerMask;

        // A panel change within this distance (x and y, world units) arrives without the hop.
        const float kHopDistance = 2f;
        // The hop arrives once this much of it remains (seconds).
        const float kHopArrival = 0.8f;
        // A release this far (pixels) from the press is not a tap.
        const float kTapPixels = 50f;
        const float kPickDistance = 200f;
        const float kSmallestNormal = 1.1754944e-38f;

        static GameDirector()
        {
            ReturnWorld = -1;
        }

        static GameSettings Settings { get { return GameSettings.Instance; } }

        static int LayerBit(string name)
        {
            return 1 << (LayerMask.NameToLayer(name) & 31);
        }

        void Awake()
        {
            if (WorldPage != null)
                WorldItems = new List<WorldPanel>(WorldPage.GetComponentsInChildren<WorldPanel>(true));
            ActionDelayCurrent = ActionDelayDefault;
            ButtonLayerMask = LayerBit(RoundTexts.ButtonLayer);
            PropLayerMask = LayerBit(RoundTexts.PropLayer);
            BackdropLayerMask = LayerBit(RoundTexts.BackdropLayer);
            Instance = this;
            PlayingScene = Application.loadedLevelName != GameTexts.MenuSceneName;
            ViewCamera = PlayingScene ? (CameraObject != null ? CameraObject.camera : null) : Camera.main;
            BounceTime = 0f;
            Dragging = false;
            InputBlocked = false;
            FriendPhotoKey = "";
            if (FriendNameLabel != null)
                FriendNameFit = FriendNameLabel.GetComponent<FitTextMesh>();
            if (MultiplierText != null)
                MultiplierText.gameObject.SetActive(false);
            Multiplier = 1;
        }

        void Start()
        {
            EnsureMarker();
            if (CameraObject != null)
                Mover = CameraObject.GetComponent<CameraPan>();
            InputEnabled = false;
            GameObject faderObject = GameObject.FindGameObjectWithTag(RoundTexts.FaderTag);
            if (faderObject != null)
                Fader = faderObject.GetComponent<ScreenFade>();
            bool stayOnFirstPage = PlayerPrefs.GetInt(RoundTexts.StayOnFirstPageKey, 0) != 0;
            PlayerPrefs.SetInt(RoundTexts.StayOnFirstPageKey, 0);
            int world = Settings != null ? Settings.CurrentWorld : 0;
            if (Settings != null && world >= Settings.RegularWorlds)
                ReturnToLevels = true;
            if (stayOnFirstPage || PlayingScene || world < 0)
            {
                TargetPage = CurrentPage;
                if (!PlayingScene && CurrentPage != null)
                    PlaceCameraAt(CurrentPage);
            }
            else
            {
                EnterMenuAfterPlay();
            }
            ReturnToLevels = false;
            if (BootSequence.Instance == null)
                BeginScene();
            if (PlayingScene)
            {
                RefreshFriendPanel();
            }
            else if (Settings != null && Settings.AllWorldsUnlocked)
            {
                SwitchBarrierParts(false);
                SetBarrierActive(false);
            }
            bool promptDone = PrefStore.GetScrambledInt(GameTexts.PushPromptKey, 0) == 1;
            bool showPrompt = !promptDone && !PushRegistration.NotificationsEnabled();
            foreach (GameObject prompt in PushPromptObjects)
            {
                if (prompt != null)
                    prompt.SetActive(showPrompt);
            }
        }

        void OnDisable()
        {
            UnwireEvents();
            if (Instance == this)
                Instance = null;
            CancelInvoke();
            GC.Collect();
        }

        public void PlaceCameraAt(MenuPage page)
        {
            if (Mover != null)
                Mover.Move(page.ViewPosition(), page.ViewOffset(), page.ViewAngles, 0, 0, 0f, 0f, null);
        }

        public void BeginScene()
        {
            ArriveAtPage();
            if (RoundController.GameMode == 1 && ServiceManager.Instance != null)
                ServiceManager.Instance.Refresh();
            if (LaunchBody != null)
            {
                Collider launchCollider = LaunchBody.collider;
                if (launchCollider != null)
                    launchCollider.isTrigger = true;
                LaunchBody.isKinematic = false;
                if (launchCollider != null)
                    launchCollider.isTrigger = false;
            }
            if (PlayingScene)
            {
                if (Settings != null && Settings.CloudChangePending)
                    Settings.ApplyCloudChanges();
                Time.fixedDeltaTime = DeviceQuality.current.fixedTimeStep;
                if (Fader != null)
                    Fader.SetColor(Color.black);
            }
            else
            {
                Time.fixedDeltaTime = DeviceQuality.current.fixedTimeStep;
                if (PlayerPrefs.GetInt(RoundTexts.MusicOptionKey, 1) == 1)
                    PlayMusic();
            }
        }

        public void PlayMusic()
        {
            AudioSource source = audio;
            if (source == null)
                return;
            source.volume = 1f;
            if (source.clip != null)
            {
                source.Play();
                return;
            }
            SoundPlayer player = GetComponent<SoundPlayer>();
            if (player != null)
                player.Play();
        }

        public void StopMusic()
        {
            AudioSource source = audio;
            if (source != null && source.clip != null)
                source.Stop();
        }

        // Every scene change goes through the loading scene.
        public void LoadScene(string name)
        {
            LoadingBanner.SceneToLoad = name;
            Application.LoadLevel(RoundTexts.LoadingScene);
        }

        void TrackNightPlay()
        {
            if (PlayingScene && RoundController.Instance != null)
                RoundController.Instance.TrackNightPlay();
        }

        public void StartWorld()
        {
            TrackNightPlay();
            GameSettings settings = Settings;
            string scene = settings != null && settings.CurrentWorld >= 0 && settings.CurrentWorld < settings.Worlds.Length
                ? settings.Worlds[settings.CurrentWorld].SceneName : "";
            DataPaths.ClearQueue();
            if (MenuGUI.levelIndex >= 0)
                scene = string.Format(RoundTexts.StageOverrideFormat, MenuGUI.levelIndex + 1);
            LoadScene(scene);
        }

        public void StartRound()
        {
            TrackNightPlay();
            GameSettings settings = Settings;
            if (RoundController.GameMode == 1 && settings != null)
                settings.CurrentLevel = settings.RandomLevelOrder ? Random.Range(0, settings.GetCurrentWorldLevelCount()) : 0;
            if (RoundController.Instance != null)
                RoundController.Instance.NextRound(true);
        }

        public void NextLevel()
        {
            InputEnabled = false;
            TrackNightPlay();
            GameSettings settings = Settings;
            int w = settings != null ? settings.CurrentWorld : 0;
            int s = (settings != null ? settings.CurrentLevel : 0) + 1;
            int n = settings != null ? settings.GetCurrentWorldLevelCount() : 1;
            RefreshFriendPanel();
            if (RoundController.GameMode == 1)
            {
                BounceOnArrival = true;
                if (MultiplierText != null)
                {
                    if (Multiplier > 1)
                    {
                        MultiplierText.gameObject.SetActive(true);
                        MultiplierText.SetText(Multiplier.ToString());
                    }
                    else
                    {
                        MultiplierText.gameObject.SetActive(false);
                    }
                }
                if (settings != null)
                {
                    if (settings.RandomLevelOrder)
                        settings.CurrentLevel = Random.Range(0, n) - 1;
                    else if (s >= n)
                        settings.CurrentLevel = -1;
                }
                s = 1;
            }
            if (s < n)
            {
                if (settings != null)
                    settings.CurrentLevel = settings.CurrentLevel + 1;
                if (RoundController.Instance != null)
                    RoundController.Instance.NextRound(false);
                return;
            }
            ReturnWorld = w + 1;
            if (GameKeys.Instance != null)
                GameKeys.Instance.Save();
            DataPaths.ClearQueue();
            LoadScene(GameTexts.MenuSceneName);
        }

        public void QuitToMenu()
        {
            TrackNightPlay();
            ReturnToLevels = true;
            if (GameKeys.Instance != null)
                GameKeys.Instance.Save();
            DataPaths.ClearQueue();
            LoadScene(GameTexts.MenuSceneName);
        }

        public void ArriveAtPage()
        {
            if (IntroHolder != null && IntroHolder.animation != null)
                IntroHolder.animation.Rewind();
            if (!PlayingScene)
            {
                if (CurrentPage != TargetPage)
                {
                    if (CurrentPage != null)
                    {
                        CurrentPage.gameObject.BroadcastMessage(RoundTexts.PageLeftMessage, SendMessageOptions.DontRequireReceiver);
                        CurrentPage.gameObject.SetActive(false);
                    }
                }
                else if (CurrentPage != null && CameraObject != null)
                {
                    DrawOtherPagesOnce();
                }
            }
            CurrentPage = TargetPage;
            TargetPage = null;
            if (CurrentPage == null)
                return;
            if (PlayingScene && CameraObject != null)
            {
                Vector3 stored = CurrentPage.StoredPosition;
                Vector3 position = CameraObject.transform.position;
                CameraObject.transform.position = new Vector3(stored.x, stored.y, position.z);
            }
            if (CurrentPage.PageContent != null)
                CurrentPage.PageContent.Active = true;
            SetHintShown(CurrentPage.HintVisible);
            if (!InputBlocked)
                InputEnabled = true;
            if (PlayingScene)
                CurrentPage.gameObject.BroadcastMessage(RoundTexts.PageShownMessage, SendMessageOptions.DontRequireReceiver);
            else if (ScreenFade.Ready(Fader))
                Fader.FadeIn(null);
        }

        // The first arrival on the menu: every other page is drawn once and hidden.
        void DrawOtherPagesOnce()
        {
            Transform parent = CurrentPage.transform.parent;
            if (parent == null)
                return;
            Vector3 remembered = CameraObject.transform.position;
            Camera main = Camera.main;
            foreach (Transform child in parent)
            {
                if (child.gameObject == CurrentPage.gameObject || child.gameObject.GetComponent<MenuPage>() == null)
                    continue;
                CameraObject.transform.position = new Vector3(child.position.x, child.position.y, remembered.z);
                if (main != null)
                    main.Render();
                child.gameObject.SetActive(false);
            }
            CameraObject.transform.position = remembered;
        }

        void SetHintShown(bool shown)
        {
            if (HintOwner == null || HintObject == null)
                return;
            if (shown)
                HintObject.PlayShow();
            else
                HintObject.PlayHide();
        }

        public void SetMultiplier(int value)
        {
            Multiplier = value;
        }

        public void SetNewBestShown(bool shown)
        {
            if (NewBestSign != null)
                NewBestSign.SetActive(shown);
        }

        public void SetBarrierActive(bool active)
        {
            if (WorldBarrier != null)
                WorldBarrier.SetActive(active);
        }

        public void TintMaterials(float amount)
        {
            foreach (Material material in TintedMaterials)
            {
                if (material != null)
                    material.color = TintColor * amount;
            }
        }

        public void EnsureMarker()
        {
            if (Marker != null || MarkerPrefab == null)
                return;
            Marker = (TapMarker)Instantiate(MarkerPrefab);
            if (Spawner.Instance != null)
                Marker.transform.parent = Spawner.Instance.transform;
        }

        public void EnableTapOutsideBack()
        {
            TapOutsideBack = true;
        }

        public void ReleaseInputBlock()
        {
            InputBlocked = false;
        }

        public bool InputAllowed()
        {
            return InputEnabled && !InputBlocked;
        }

        public void SetInputEnabled(bool value)
        {
            InputEnabled = value;
        }

        public void FadeToRestart()
        {
            InputEnabled = false;
            FadeThen(StartWorld);
        }

        public void FadeToNextLevel()
        {
            InputEnabled = false;
            FadeThen(NextLevel);
        }

        // Without a fader that can run (absent, or switched off) the callback runs at once.
        public void FadeThen(Action callback)
        {
            if (ScreenFade.Ready(Fader))
                Fader.FadeTo(callback != null ? new FadeCallback(callback) : null, Color.black);
            else if (callback != null)
                callback();
        }

        // ---- Input and button actions ----

        void Update()
        {
            if (PlayingScene && BounceTime > 0f)
            {
                float t = Mathf.Clamp01(BounceTime / BounceDuration);
                BounceTime -= Time.deltaTime;
                if (TargetPage != null && BounceTime <= kHopArrival)
                    ArriveAtPage();
                if (CameraObject != null)
                {
                    Vector3 local = CameraObject.transform.localPosition;
                    CameraObject.transform.localPosition = new Vector3(local.x, BounceCurve.Evaluate(1f - t) * 2f, local.z);
                }
            }
            // The device's back key (Escape on a desktop): the page's own back button, or on the
            // play page its pause.
            if (InputEnabled && !InputBlocked && TargetPage == null && Input.GetKeyDown(KeyCode.Escape))
            {
                MenuButton back = BackButtonOf(CurrentPage);
                if (back != null)
                    ExecuteButton(back, true);
            }
            bool marked = false;
            if (Input.touchCount < 2 && InputEnabled && !InputBlocked && !TiltCamera.isPinching)
            {
                if (MenuInput(ref marked))
                    return;
            }
            if (Marker != null)
                Marker.SetMarked(marked);
        }

        // True when a press acted at once and the update ends there.
        bool MenuInput(ref bool marked)
        {
            MenuButton hitButton = null;
            if (Input.GetMouseButtonDown(0))
            {
                PressedButton = PickButton();
                PressPosition = PointerPosition();
                Dragging = true;
                if (PressedButton != null && !PressedButton.Shown && PressedButton.TriggerMode == 1)
                {
                    PressButton(PressedButton, ActionDelayDefault, true);
                    return true;
                }
            }
            if ((Dragging && Input.GetMouseButton(0)) || Input.GetMouseButton(1))
            {
                if (!PlayingScene)
                {
                    hitButton = PickButton();
                    if (hitButton != null && !hitButton.HoldDisabled)
                        hitButton.PressTimer = 0.1f;
                }
                RaycastHit hit;
                if (ViewCamera != null && Physics.Raycast(ViewCamera.ScreenPointToRay(PointerPosition()), out hit, kPickDistance, PropLayerMask | BackdropLayerMask))
                {
                    if (hit.rigidbody != null)
                        hit.rigidbody.AddForceAtPosition(Vector3.forward * Random.Range(0f, 3000f) * Time.deltaTime, hit.point);
                    EnsureMarker();
                    if (Marker != null && CameraObject != null)
                    {
                        Marker.transform.position = hit.point + (CameraObject.transform.position - hit.point).normalized;
                        Marker.transform.rotation = Quaternion.LookRotation(hit.normal);
                    }
                    marked = true;
                }
            }
            if (Input.GetMouseButtonDown(0) || Input.GetMouseButtonDown(1))
            {
                RaycastHit hit;
                if (ViewCamera != null && Physics.Raycast(ViewCamera.ScreenPointToRay(PointerPosition()), out hit, kPickDistance, PropLayerMask | BackdropLayerMask)
                    && hit.rigidbody != null)
                    hit.rigidbody.AddForceAtPosition(Vector3.forward * 300f, hit.point);
            }
            if (Dragging && Input.GetMouseButtonUp(0))
            {
                hitButton = PickButton();
                Dragging = false;
                float d = Vector2.Distance(PressPosition, PointerPosition());
                if (hitButton != null && ((hitButton == PressedButton && hitButton.TriggerMode == 0 && d < kTapPixels) || hitButton.TriggerMode == 2))
                {
                    if (hitButton.Shown)
                    {
                        if (LockedClip != null)
                            AudioSource.PlayClipAtPoint(LockedClip, Vector3.zero);
                    }
                    else
                    {
                        PressButton(hitButton, ActionDelayDefault, true);
                    }
                }
            }
            if (hitButton == null && TapOutsideBack)
            {
                RoundController round = RoundController.Instance;
                if (round != null && round.IsPaused())
                {
                    round.SetPaused(false);
                    ScreenTransition.PlayShared(-2.5f, null);
                }
                if (ShopPage != null && ShopPage.BackPage != null)
                    GoToPage(ShopPage.BackPage.GetComponent<MenuPage>());
            }
            TapOutsideBack = false;
            return false;
        }

        public Vector2 PointerPosition()
        {
            if (Input.touchCount > 0)
                return Input.GetTouch(0).position;
            Vector3 mouse = Input.mousePosition;
            return new Vector2(mouse.x, mouse.y);
        }

        public MenuButton PickButton()
        {
            if (ViewCamera == null)
                return null;
            Ray ray = ViewCamera.ScreenPointToRay(PointerPosition());
            MenuButton button = PickOn(ray, ButtonLayerMask);
            if (button == null)
                button = PickOn(ray, PropLayerMask);
            return button != null && button.enabled ? button : null;
        }

        static MenuButton PickOn(Ray ray, int mask)
        {
            RaycastHit hit;
            if (!Physics.Raycast(ray, out hit, kPickDistance, mask) || hit.transform == null)
                return null;
            return hit.transform.gameObject.GetComponent<MenuButton>();
        }

        public void PressButton(MenuButton button, float delay, bool withSound)
        {
            if (button == null)
                return;
            // A menu button without an action is a brick of the page: a tap knocks it loose, and it
            // is put back together when its page is left (its disable).
            if (button.Action == 0)
            {
                if (!PlayingScene)
                    button.KnockLoose();
                return;
            }
            ActionDelayCurrent = delay;
            if (withSound && !button.Silent)
            {
                if (button.ClickSound != null)
                    button.PlayClick();
                else if (ClickClip != null)
                    AudioSource.PlayClipAtPoint(ClickClip, Vector3.zero);
            }
            if (button.ActionDelay <= kSmallestNormal || float.IsNaN(button.ActionDelay))
            {
                PendingButton = null;
                ExecuteButton(button, withSound);
                return;
            }
            PendingButton = button;
            PendingSound = withSound;
            InputEnabled = false;
            Invoke("RunPendingButton", button.ActionDelay);
        }

        void RunPendingButton()
        {
            if (PendingButton == null)
                return;
            InputEnabled = true;
            MenuButton button = PendingButton;
            ExecuteButton(button, PendingSound);
            PendingButton = null;
        }

        public void ExecuteButton(MenuButton button, bool withSound)
        {
            if (button == null || button.Action == 0)
                return;
            bool handled = false;
            if (CurrentPage != null)
            {
                switch (CurrentPage.PageKind)
                {
                    case 4: PausePanelAction(button); break;
                    case 5: handled = PauseMenuAction(button); break;
                    case 1: MainPageAction(button); break;
                    case 2: WorldPageAction(button); break;
                    case 3: LevelPageAction(button); break;
                    case 6: ResultPanelAction(button); break;
                    case 8: OptionsPageAction(button); break;
                    case 11: ScoresPageAction(button); break;
                    case 12: handled = CreditsPageAction(button); break;
                    case 13: ShopPageAction(button); break;
                    case 7: LostPanelAction(button); break;
                    case 14: TutorialPanelAction(button); break;
                    case 15: OutroPanelAction(button); break;
                }
            }
            if (button.Action == 14)
                button.SendPrimary();
            else if (button.Action == 15)
                button.SendSecondary();
            else if ((button.Action == 6 || handled) && CurrentPage != null && CurrentPage.PageContent != null)
                CurrentPage.PageContent.Active = false;
            button.BroadcastMessage(RoundTexts.ButtonPressedMessage, SendMessageOptions.DontRequireReceiver);
            if (button.DestinationPage != null && !handled)
            {
                if (CurrentPage != null && CurrentPage.PageContent != null)
                    CurrentPage.PageContent.Active = false;
                GoToPageAnimated(button);
            }
        }

        // Kind 4: the play panel.
        void PausePanelAction(MenuButton button)
        {
            switch (button.Action)
            {
                case 11:
                    // Not before the round has begun: the stage's fade-in ends in BeginRound, which
                    // takes a pause it finds for its own and would start the round without balls.
                    if (RoundController.RoundOver)
                        break;
                    InputEnabled = false;
                    if (RoundController.Instance != null)
                        RoundController.Instance.SetPaused(true);
                    button.SendPrimary();
                    break;
                case 4:
                    if (RoundController.GameMode != 0)
                        break;
                    InputEnabled = false;
                    SetCameraDepth();
                    FadeThen(StartRound);
                    break;
            }
        }

        // Kind 5: the pause menu. Its back action reports handled.
        bool PauseMenuAction(MenuButton button)
        {
            switch (button.Action)
            {
                case 6:
                    // Back at the page the pause left; the transition's end (at once without one)
                    // resumes the round and gives the input back.
                    Back(button);
                    GoToPage(CurrentPage);
                    InputEnabled = false;
                    ScreenTransition.PlayShared(-2f, null);
                    return true;
                case 4:
                    Back(button);
                    SetCameraDepth();
                    FadeThen(StartRound);
                    break;
                case 5:
                    Back(button);
                    SetCameraDepth();
                    HoldFader();
                    FadeThen(QuitToMenu);
                    break;
            }
            return false;
        }

        // Kind 6: the won panel with the result card.
        void ResultPanelAction(MenuButton button)
        {
            bool unlockPending = StageResultPanel.WorldUnlockPending;
            switch (button.Action)
            {
                case 16:
                    InputEnabled = false;
                    if (unlockPending)
                    {
                        StoreOutroCallback(NextLevel);
                        break;
                    }
                    PlayOutro();
                    FadeThen(NextLevel);
                    break;
                case 4:
                    InputEnabled = false;
                    if (unlockPending)
                    {
                        if (Settings != null && Settings.CurrentWorld < Settings.AvailableWorlds)
                        {
                            StoreOutroCallback(StartRound);
                        }
                        else
                        {
                            PlayOutro();
                            FadeThen(StartRound);
                        }
                        break;
                    }
                    SetCameraDepth();
                    PlayOutro();
                    FadeThen(StartRound);
                    break;
                case 5:
                    InputEnabled = false;
                    if (unlockPending)
                    {
                        StoreOutroCallback(QuitToMenu);
                        break;
                    }
                    SetCameraDepth();
                    PlayOutro();
                    HoldFader();
                    FadeThen(QuitToMenu);
                    break;
                case 28:
                    ConfirmChallenge(button, RoundController.LeaderboardId((Settings != null ? Settings.CurrentWorld : 0) + 1), CurrentLeaderboardScore());
                    break;
                case 12:
                case 13:
                    string text = string.Format(LocalizationManager.GetText(RoundTexts.ShareTextKey), CurrentLeaderboardScore());
                    if (SocialShare.Instance != null)
                    {
                        if (button.Action == 12)
                            SocialShare.Instance.ShareOnFacebook(text);
                        else
                            SocialShare.Instance.ShareOnTwitter(text);
                    }
                    break;
                case 24:
                    PushRegistration.RegisterIfNotEnabled();
                    break;
            }
        }

        // Kind 7: the lost panels.
        void LostPanelAction(MenuButton button)
        {
            switch (button.Action)
            {
                case 4:
                    Back(button);
                    FadeThen(StartRound);
                    break;
                case 5:
                    Back(button);
                    SetCameraDepth();
                    HoldFader();
                    FadeThen(QuitToMenu);
                    break;
            }
        }

        // Kind 14: the tutorial panel; leaving it brings the projectiles.
        void TutorialPanelAction(MenuButton button)
        {
            if (button.Action != 6)
                return;
            button.SendSecondary();
            InputEnabled = false;
            ScreenTransition.PlayShared(-2.5f, SpawnRoundProjectiles);
        }

        static void SpawnRoundProjectiles()
        {
            if (RoundController.Instance != null)
                RoundController.Instance.SpawnProjectiles();
        }

        // Kind 15: the outro panel.
        void OutroPanelAction(MenuButton button)
        {
            switch (button.Action)
            {
                case 6:
                    InputEnabled = false;
                    FadeThen(OutroCallback);
                    break;
                case 12:
                    ShowWebPage(RoundTexts.WebPageA);
                    break;
                case 13:
                    ShowWebPage(RoundTexts.WebPageB);
                    break;
            }
        }

        // The plugin's web view, after the internet check (which alerts when it fails).
        public static void ShowWebPage(string address)
        {
            if (ServiceManager.Instance != null && ServiceManager.Instance.CheckInternet())
                SundrixBinding.ShowWebPage(address, false);
        }

        // The button the back key presses on the page: its back (the pause page's resume), or the
        // play page's pause; none on a page without one (the main page, a result).
        static MenuButton BackButtonOf(MenuPage page)
        {
            if (page == null)
                return null;
            int action = page.PageKind == 4 ? 11 : 6;
            foreach (MenuButton button in page.GetComponentsInChildren<MenuButton>())
            {
                if (button.Action == action && button.gameObject.activeInHierarchy)
                    return button;
            }
            return null;
        }

        public void Back(MenuButton button)
        {
            InputEnabled = false;
            if (CurrentPage != null)
            {
                CurrentPage.gameObject.BroadcastMessage(RoundTexts.PageLeftMessage, SendMessageOptions.DontRequireReceiver);
                if (CurrentPage.BackPage != null)
                    CurrentPage = CurrentPage.BackPage.GetComponent<MenuPage>();
            }
            button.SendSecondary();
        }

        public void SetCameraDepth()
        {
            if (CameraObject != null && CameraObject.camera != null)
                CameraObject.camera.depth = 10f;
        }

        void HoldFader()
        {
            if (Fader != null)
                Fader.SetFadeMusic(true);
        }

        public void PlayOutro()
        {
            if (CurrentPage != null)
                CurrentPage.gameObject.BroadcastMessage(RoundTexts.PlayOutroMessage, SendMessageOptions.DontRequireReceiver);
        }

        public void StoreOutroCallback(Action callback)
        {
            OutroCallback = callback;
            PlayOutro();
        }

        public int CurrentLeaderboardScore()
        {
            GameSettings settings = Settings;
            if (settings == null)
                return 0;
            return RoundController.GameMode == 1 ? settings.GetWorldBestEndless(settings.CurrentWorld) : settings.GetWorldScore(settings.CurrentWorld);
        }

        public void GoToPage(MenuPage page)
        {
            // No page to go to: the current one stays, and so does its input.
            if (page == null)
                return;
            InputEnabled = false;
            TargetPage = page;
            if (!PlayingScene)
            {
                // The menu's pages are places the camera flies to; the play scene's hop runs in
                // its Update only, so it would never arrive here.
                SetHintShown(false);
                FlyToTarget(0);
                return;
            }
            if (Hop())
                return;
            if (BounceOnArrival)
            {
                // An endless round's next panel: no hop, and the change completes here.
                BounceTime = 0f;
                BounceOnArrival = false;
                if (TargetPage != null)
                    ArriveAtPage();
            }
        }

        // Arrives at once within the hop distance (true), else starts the hop.
        bool Hop()
        {
            Vector3 from = CurrentPage != null ? CurrentPage.transform.position : Vector3.zero;
            Vector3 to = TargetPage != null ? TargetPage.transform.position : from;
            float d = Vector2.Distance(new Vector2(from.x, from.y), new Vector2(to.x, to.y));
            if (d <= kHopDistance)
            {
                ArriveAtPage();
                return true;
            }
            if (Marker != null)
            {
                ParticleSystem particles = Marker.GetComponent<ParticleSystem>();
                if (particles != null)
                    particles.SetParticles(new ParticleSystem.Particle[0], 0);
            }
            BounceTime = BounceDuration;
            return false;
        }

        public void GoToPageAnimated(MenuButton button)
        {
            InputEnabled = false;
            TargetPage = button.DestinationPage;
            SetHintShown(false);
            if (PlayingScene)
            {
                Hop();
                return;
            }
            FlyToTarget(button.FlightOption);
        }

        // The menu's page change: the camera's flight to TargetPage, which arrives at its end.
        void FlyToTarget(int flightOption)
        {
            if (PageClip != null)
                AudioSource.PlayClipAtPoint(PageClip, Vector3.zero);
            if (Mover != null && TargetPage != null)
                Mover.Move(TargetPage.ViewPosition(), TargetPage.ViewOffset(), TargetPage.ViewAngles, 0, flightOption, 0.4f, ActionDelayCurrent, ArriveAtPage);
            if (TargetPage != null)
            {
                if (!TargetPage.gameObject.activeSelf)
                    TargetPage.gameObject.SetActive(true);
                TargetPage.gameObject.BroadcastMessage(RoundTexts.PageShownMessage, SendMessageOptions.DontRequireReceiver);
                // Without a camera mover there is no flight to wait for.
                if (Mover == null)
                    ArriveAtPage();
            }
        }
    }
}
