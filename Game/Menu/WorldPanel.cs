using IlvarEngine;
using IlvarGame.Presentation;

namespace IlvarGame
{
    // One world's card on the world-select page: its score, best endless score and stars (counted
    // up from the values at load once the camera arrives, input held meanwhile), the friend above,
    // the lock with its needed stars and demolition, and the mastered badge.
    public class WorldPanel : MonoBehaviour
    {
        public TextLabel ScoreLabel;
        public TextLabel BestLabel;
        public TextLabel BestShadowLabel;
        public TextLabel StarsLabel;
        public TextLabel StarsShadowLabel;
        public StarSlot StarIcon;
        public GameObject CountEffect;
        public TextLabel StarsNeededLabel;
        // The word after the stars still needed, and its singular's key for one star.
        public FitTextMesh StarsNeededWord;
        public string StarNeededKey = "";
        public TextLabel FriendNameLabel;
        public TextLabel FriendScoreLabel;
        public Texture DefaultPhoto;
        public Renderer FriendPhoto;
        public GameObject ShowOnStart;
        public GameObject HideOnStart;
        public GameObject LockedObject;
        public Component RestoreTarget;
        public DemolitionCharge Demolition;
        public GameObject NotMasteredHolder;
        public GameObject MasteredBadge;
        public AudioClip CountLoopClip;
        public AudioClip CountStopClip;
        public AudioClip CountStartClip;
        public FitTextMesh FriendNameFit;
        public string FriendId;
        public MenuButton[] Buttons = new MenuButton[0];
        public MenuButton EndlessButton;
        public Color LightColor = Color.white;
        public float LightIntensity = 1f;
        public float LightRange = 10f;
        public float ShownStars;
        public float ShownBest;
        public float ShownScore;
        // Per second: the whole difference counts in about a second.
        public float StarsRate;
        public float BestRate;
        public float ScoreRate;
        // −1 when nothing is to be counted.
        public int TargetStars = -1;
        public int TargetBest = -1;
        public int TargetScore = -1;
        public bool Counting;
        public int PendingMastered;
        // Seconds before the count begins.
        public float CountDelay;
        public int WorldNumber;
        public Vector3 RestPosition;
        public Quaternion RestRotation;

        public const string StarsSuffix = "/60";
        public const int EndlessAction = 30;
        // Squared distances of the camera rig from the card: arrived, and near enough to make
        // this world current.
        const float kArrivedDistance = 0.1f;
        const float kCurrentDistance = 15f;

        bool m_SetUp;
        bool m_Subscribed;
        System.Action<string> m_ScoresListener;

        void Awake()
        {
            SetUp();
        }

        void Start()
        {
            SetUp();
            if (RestoreTarget != null)
            {
                RestPosition = RestoreTarget.transform.position;
                RestRotation = RestoreTarget.transform.rotation;
            }
            if (ShowOnStart != null)
                ShowOnStart.SetActive(true);
            if (HideOnStart != null)
                HideOnStart.SetActive(false);
        }

        // The world number from the first button; waits for the buttons when a card is assembled
        // at run time.
        void SetUp()
        {
            if (m_SetUp || Buttons == null || Buttons.Length == 0 || Buttons[0] == null)
                return;
            m_SetUp = true;
            WorldNumber = Buttons[0].Value;
            foreach (MenuButton button in Buttons)
            {
                if (button == null)
                    continue;
                button.Value = WorldNumber;
                if (button.Action == EndlessAction)
                    EndlessButton = button;
            }
            FriendNameFit = FriendNameLabel != null ? FriendNameLabel.GetComponent<FitTextMesh>() : null;
            PendingMastered = PlayerPrefs.GetInt(RoundTexts.MasteredWorldKey, 0);
            if (!m_Subscribed)
            {
                m_ScoresListener = OnScoresLoaded;
                ServiceManager.ScoresLoaded += m_ScoresListener;
                m_Subscribed = true;
            }
        }

        void OnEnable()
        {
            Refresh();
        }

        void OnDisable()
        {
            StopCountSound();
            if (RestoreTarget != null && RestoreTarget.gameObject.activeSelf && m_SetUp)
            {
                RestoreTarget.transform.position = RestPosition;
                RestoreTarget.transform.rotation = RestRotation;
            }
        }

        void OnDestroy()
        {
            if (m_Subscribed)
            {
                ServiceManager.ScoresLoaded -= m_ScoresListener;
                m_Subscribed = false;
            }
        }

        static void Write(TextLabel label, string text)
        {
            if (label != null)
                label.Apply(text);
        }

        void WriteValues()
        {
            string best = Mathf.RoundToInt(ShownBest).ToString();
            Write(BestLabel, best);
            Write(BestShadowLabel, best);
            Write(ScoreLabel, Mathf.RoundToInt(ShownScore).ToString());
            string stars = Mathf.RoundToInt(ShownStars) + StarsSuffix;
            Write(StarsLabel, stars);
            Write(StarsShadowLabel, stars);
        }

        Transform FriendBlock()
        {
            return FriendPhoto != null ? FriendPhoto.transform.parent : null;
        }

        public void Refresh()
        {
            SetUp();
            if (!m_SetUp)
                return;
            int w = WorldNumber - 1;
            if (w < 0)
            {
                enabled = false;
                return;
            }
            GameSettings settings = GameSettings.Instance;
            if (settings == null)
                return;
            Counting = false;
            int needed = settings.GetStarsToUnlock(w) - settings.TotalStars;
            SetLocked(!(needed < 1 || settings.AllWorldsUnlocked || w < settings.UnlockedWorlds));

            Transform block = FriendBlock();
            if (!settings.IsWorldMastered(w))
            {
                if (NotMasteredHolder != null)
                {
                    if (block != null)
                        block.parent = NotMasteredHolder.transform;
                    if (EndlessButton != null)
                        EndlessButton.gameObject.SetActive(false);
                    NotMasteredHolder.SetActive(true);
                }
            }
            else if (EndlessButton != null)
            {
                if (block != null)
                    block.parent = EndlessButton.transform;
                EndlessButton.gameObject.SetActive(true);
                if (NotMasteredHolder != null)
                    NotMasteredHolder.SetActive(false);
            }
            if (PendingMastered > 0 && PendingMastered == WorldNumber && MasteredBadge != null)
                MasteredBadge.SetActive(false);

            ShownBest = settings.GetWorldBestEndlessAtLoad(w);
            TargetBest = settings.GetWorldBestEndless(w);
            settings.AcknowledgeWorldBest(w);
            ShownScore = settings.GetWorldScoreAtLoad(w);
            TargetScore = settings.GetWorldScore(w);
            settings.AcknowledgeWorldScores(w);
            ShownStars = settings.GetWorldStarsAtLoad(w);
            TargetStars = settings.GetWorldStars(w);
            settings.AcknowledgeWorldStars(w);
            WriteValues();
            StarsRate = TargetStars - ShownStars;
            BestRate = TargetBest - ShownBest;
            ScoreRate = TargetScore - ShownScore;

            ScoreEntry friend = ServiceManager.Instance != null
                ? ServiceManager.Instance.FindFriendAbove(RoundController.LeaderboardId(WorldNumber), TargetBest) : null;
            ShowFriend(friend);

            if (ShownBest >= TargetBest)
                TargetBest = -1;
            if (ShownScore >= TargetScore)
                TargetScore = -1;
            if (TargetStars <= ShownStars)
                TargetStars = -1;

            if (Buttons[0] != null && !Buttons[0].Shown)
            {
                if (StarsNeededLabel != null && StarsNeededLabel.transform.parent != null && StarsNeededLabel.transform.parent.gameObject.activeSelf)
                    StarsNeededLabel.transform.parent.gameObject.SetActive(false);
            }
            else if (StarsNeededLabel != null)
            {
                // Locked again after it was open (the options' reset): the block hidden while the
                // world was open comes back with the lock.
                Transform neededBlock = StarsNeededLabel.transform.parent;
                if (neededBlock != null && !neededBlock.gameObject.activeSelf)
                    neededBlock.gameObject.SetActive(true);
                StarsNeededLabel.SetText(needed.ToString());
                ShowNeededWord(needed);
            }
        }

        string m_StarsNeededKey;

        void ShowNeededWord(int needed)
        {
            if (StarsNeededWord == null || string.IsNullOrEmpty(StarNeededKey))
                return;
            if (m_StarsNeededKey == null)
                m_StarsNeededKey = StarsNeededWord.textKey;
            string key = needed == 1 ? StarNeededKey : m_StarsNeededKey;
            if (StarsNeededWord.textKey == key)
                return;
            StarsNeededWord.textKey = key;
            StarsNeededWord.Refresh();
        }

        void ShowFriend(ScoreEntry friend)
        {
            if (friend == null)
            {
                if (FriendNameFit != null)
                    FriendNameFit.Refresh();
                FriendId = "";
                if (FriendScoreLabel != null)
                    FriendScoreLabel.SetText("");
                if (FriendPhoto != null && FriendPhoto.material != null)
                    FriendPhoto.material.texture = DefaultPhoto;
                return;
            }
            if (friend.PlayerId != FriendId)
            {
                FriendId = friend.PlayerId;
                SetFriendPhoto(friend.PlayerId);
                if (FriendNameLabel != null)
                    FriendNameLabel.SetText(friend.Name);
                if (FriendScoreLabel != null)
                    FriendScoreLabel.SetText(friend.Score.ToString());
            }
            if (FriendNameFit != null)
                FriendNameFit.UpdateLayout();
        }

        bool AnyAboveShown()
        {
            return TargetStars > ShownStars || TargetScore > ShownScore || TargetBest > ShownBest;
        }

        bool AnyTarget()
        {
            return TargetStars > 0 || TargetScore > 0 || TargetBest > 0;
        }

        void Effect(TextLabel at, Transform parent)
        {
            if (CountEffect == null || at == null || at.renderer == null)
                return;
            GameObject made = (GameObject)Instantiate(CountEffect, at.renderer.bounds.center, Quaternion.identity);
            if (made != null && parent != null)
                made.transform.parent = parent;
        }

        void Update()
        {
            Camera main = Camera.main;
            GameDirector director = GameDirector.Instance;
            if (main != null)
            {
                Transform eye = main.transform;
                Vector3 rig = eye.parent != null ? eye.parent.position : eye.position;
                Vector3 card = transform.position;
                Vector3 d = new Vector3(rig.x - card.x, rig.y, 0f);
                float d2 = d.sqrMagnitude;
                if (d2 <= kArrivedDistance && !Counting)
                {
                    Counting = true;
                    CountDelay = 0.3f;
                    if (AnyAboveShown() && director != null)
                        director.InputEnabled = false;
                    if (PendingMastered > 0 && MasteredBadge != null && !MasteredBadge.activeSelf)
                    {
                        PendingMastered = 0;
                        Invoke("ShowMasteredBadge", 0.4f);
                    }
                }
                if (d2 <= kCurrentDistance && director != null && director.CurrentPage != null)
                {
                    PageCarousel carousel = director.CurrentPage.PageContent as PageCarousel;
                    if (carousel != null && carousel.Active && GameSettings.Instance != null)
                        GameSettings.Instance.CurrentWorld = WorldNumber - 1;
                }
            }
            if (CountDelay > 0f)
                CountDelay -= Time.deltaTime;
            if (!Counting || CountDelay > 0f || !AnyTarget())
                return;
            if (TargetScore > 0 && ShownScore >= TargetScore - 0.9f)
            {
                ShownScore = TargetScore;
                TargetScore = -1;
                StopCountSound();
                Effect(ScoreLabel, ScoreLabel != null ? ScoreLabel.transform : null);
            }
            if (TargetBest > 0 && ShownBest >= TargetBest - 0.9f)
            {
                ShownBest = TargetBest;
                TargetBest = -1;
                StopCountSound();
                Effect(BestLabel, BestLabel != null ? BestLabel.transform : null);
            }
            if (TargetStars > 0 && ShownStars >= TargetStars - 0.9f)
            {
                ShownStars = TargetStars;
                TargetStars = -1;
                Effect(StarsLabel, StarIcon != null ? StarIcon.transform : null);
                if (StarsShadowLabel != null && StarsShadowLabel.gameObject.activeInHierarchy)
                    Effect(StarsShadowLabel, StarsShadowLabel.transform);
                if (StarIcon != null)
                {
                    StarIcon.SetLit(false);
                    StarIcon.Earn(true, null, Vector3.zero);
                }
            }
            float dt = Time.deltaTime;
            if (TargetBest > 0)
            {
                ShownBest = Mathf.Min(ShownBest + BestRate * dt, TargetBest);
                StartCountSound();
            }
            if (TargetScore > 0)
            {
                ShownScore = Mathf.Min(ShownScore + ScoreRate * dt, TargetScore);
                StartCountSound();
            }
            if (TargetStars > 0)
                ShownStars = Mathf.Min(ShownStars + StarsRate * dt * 0.8f, TargetStars);
            WriteValues();
            if (!AnyTarget())
            {
                if (director != null)
                    director.InputEnabled = true;
                Counting = false;
            }
        }

        public void StartCountSound()
        {
            AudioSource source = audio;
            if (source == null || source.isPlaying)
                return;
            source.clip = CountLoopClip;
            source.loop = true;
            source.pitch = 1f;
            source.Play();
            if (CountStartClip != null)
                source.PlayOneShot(CountStartClip);
        }

        public void StopCountSound()
        {
            AudioSource source = audio;
            if (source == null || !source.loop)
                return;
            source.clip = null;
            source.loop = false;
            if (CountStopClip != null)
                AudioSource.PlayClipAtPoint(CountStopClip, transform.position);
        }

        public void SetLocked(bool locked)
        {
            if (Buttons != null)
            {
                foreach (MenuButton button in Buttons)
                {
                    if (button == null || button.Action == 2)
                        continue;
                    button.SetShown(locked);
                    button.Shown = locked;
                }
            }
            if (LockedObject != null)
                LockedObject.SetActive(locked);
        }

        public void SetButtonsCollidable(bool on)
        {
            if (Buttons == null)
                return;
            foreach (MenuButton button in Buttons)
            {
                if (button != null && button.collider != null)
                    button.collider.enabled = on;
            }
        }

        public void Demolish()
        {
            if (LockedObject != null)
                LockedObject.SetActive(false);
            if (Demolition != null)
            {
                Demolition.gameObject.SetActive(true);
                Demolition.Begin();
            }
        }

        public void ShowMasteredBadge()
        {
            if (MasteredBadge != null)
            {
                MasteredBadge.SetActive(true);
                if (MasteredBadge.animation != null)
                    MasteredBadge.animation.Play();
            }
            PlayerPrefs.SetInt(RoundTexts.MasteredWorldKey, 0);
        }

        public void SetFriendPhoto(string playerId)
        {
            Texture2D photo = ServiceManager.Instance != null ? ServiceManager.Instance.LoadPhoto(playerId) : null;
            if (FriendPhoto != null && FriendPhoto.material != null)
                FriendPhoto.material.texture = photo != null ? (Texture)photo : DefaultPhoto;
        }

        public void OnScoresLoaded(string leaderboardId)
        {
            if (!gameObject.activeSelf || leaderboardId != RoundController.LeaderboardId(WorldNumber))
                return;
            GameSettings settings = GameSettings.Instance;
            if (ServiceManager.Instance == null || settings == null)
                return;
            ShowFriend(ServiceManager.Instance.FindFriendAbove(leaderboardId, settings.GetWorldBestEndless(WorldNumber - 1)));
        }
    }
}
