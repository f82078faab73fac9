using IlvarEngine;
using IlvarGame.Presentation;
using Random = IlvarEngine.Random;

namespace IlvarGame
{
    // A panel shown or hidden by playing one of two clips; HidePanel (by name, e.g. at the end of
    // the hide clip) deactivates it. It starts hidden unless it was shown or hidden before its
    // Start (a page entered in the frame its scene loads, whose carousel shows the hint then).
    public class AnimatedPanel : MonoBehaviour
    {
        public AnimationClip ShowClip;
        public AnimationClip HideClip;
        public Component Panel;
        bool m_Decided;

        void Start()
        {
            if (Panel != null && !m_Decided)
                Panel.gameObject.SetActive(false);
        }

        public bool Shown
        {
            get { return Panel != null && Panel.gameObject.activeSelf; }
        }

        public void SetShown(bool on)
        {
            m_Decided = true;
            if (Panel == null || on == Panel.gameObject.activeSelf)
                return;
            if (on)
                Panel.gameObject.SetActive(true);
            Animation anim = animation;
            if (anim == null)
                return;
            anim.clip = on ? ShowClip : HideClip;
            anim.Play();
        }

        public void HidePanel()
        {
            if (Panel != null)
                Panel.gameObject.SetActive(false);
        }
    }

    // Shows one of two objects: the special single-level world's or the regular worlds'.
    public class WorldVariantSwitch : MonoBehaviour
    {
        public GameObject NormalObject;
        public GameObject SpecialObject;

        void Start()
        {
            GameSettings settings = GameSettings.Instance;
            bool special = settings != null && settings.CurrentWorld == settings.RegularWorlds;
            if (NormalObject != null)
                NormalObject.SetActive(!special);
            if (SpecialObject != null)
                SpecialObject.SetActive(special);
            if (NormalObject != null || SpecialObject != null)
                PropActions.Report("WorldVariantSwitch");
        }
    }

    public class SelfHider : MonoBehaviour
    {
        public void Hide()
        {
            gameObject.SetActive(false);
            PropActions.Report("SelfHider");
        }
    }

    // The tutorial board of a stage: the stage's tutorial picture, and its tutorial object hung
    // on the hook.
    public class TutorialPager : MonoBehaviour
    {
        public GameObject PictureDisplay;
        public GameObject Hook;

        // Resources folder of the tutorial pictures, and the child of a tutorial object whose
        // joint hangs it from the hook.
        public const string PictureFolder = "Tutorials/";
        public const string HangerName = "Hanger";

        public void Show()
        {
            gameObject.SetActiveRecursively(true);
            HintAnimator hint = Hook != null ? Hook.GetComponent<HintAnimator>() : null;
            if (hint != null)
                hint.PlayShow();
        }

        public void HideBoard()
        {
            GameDirector director = GameDirector.Instance;
            if (director != null && director.TrackObject != null)
                director.TrackObject.SetActive(false);
        }

        // Whether the picture was found; a missing one leaves the display as it was.
        public bool Prepare(string name)
        {
            Texture2D picture = Resources.Load(PictureFolder + name, typeof(Texture2D)) as Texture2D;
            if (picture != null && PictureDisplay != null && PictureDisplay.renderer != null)
                PictureDisplay.renderer.material.texture = picture;
            RoundController round = RoundController.Instance;
            StageInfo stage = round != null ? round.stageInfo : null;
            if (stage != null && stage.tutorialPrefab != null)
            {
                GameDirector director = GameDirector.Instance;
                if (director != null && director.TrackObject != null)
                    director.TrackObject.SetActive(true);
                Spawner spawner = Spawner.Instance;
                GameObject hung = spawner != null ? spawner.Spawn(stage.tutorialPrefab) : (GameObject)Instantiate(stage.tutorialPrefab);
                if (hung != null && Hook != null)
                {
                    hung.transform.parent = Hook.transform;
                    Transform hanger = hung.transform.Find(HangerName);
                    Joint joint = hanger != null ? hanger.GetComponent<Joint>() : null;
                    if (joint != null)
                        joint.connectedBody = Hook.rigidbody;
                }
            }
            return picture != null;
        }
    }

    // One level on the level-select page: lock, best score, stars lit one after another across
    // the page, the bonus mark, and a card flipping between its star face and its score face.
    public class LevelCard : MonoBehaviour
    {
        // Seconds until the next star or bonus reveal, shared by all cards so that the reveals
        // follow one another across the page; the director sets it before showing the page.
        public static float StaggerDelay;

        public StarSlot[] Stars = new StarSlot[0];
        public TextLabel ScoreLabel;
        public GameObject OpenMark;
        public GameObject BonusMark;
        public GameObject[] WorldDecorations = new GameObject[0];
        public AudioClip StarSound;
        public AudioClip BonusSound;
        public MenuButton Button;
        // 1-based.
        public int Level;
        public bool ShowStars = true;
        public bool FacePending;
        // Degrees of flip left.
        public float FlipAngle;
        public int StarCount;
        public int StarsAtLoad;

        public const string NoScoreText = "-";
        // Degrees per second.
        const float kFlipSpeed = 800f;
        static readonly string[] s_RevealNames = { "RevealStar1", "RevealStar2", "RevealStar3" };

        bool Locked
        {
            get { return Button != null && Button.Shown; }
        }

        void Start()
        {
            Button = GetComponent<MenuButton>();
            if (Button != null)
                Level = Button.Value;
            ResetStars();
            ShowStars = true;
            FacePending = false;
            SetDecorations(-1);
        }

        void SetDecorations(int shown)
        {
            if (WorldDecorations == null)
                return;
            for (int i = 0; i < WorldDecorations.Length; ++i)
            {
                if (WorldDecorations[i] != null)
                    WorldDecorations[i].SetActive(i == shown);
            }
        }

        static float NextGap()
        {
            return Random.Range(0.05f, 0.13f);
        }

        void OnEnable()
        {
            if (Button == null)
            {
                Button = GetComponent<MenuButton>();
                if (Button != null)
                    Level = Button.Value;
            }
            GameSettings settings = GameSettings.Instance;
            if (settings == null)
                return;
            bool open = !(Level > settings.GetCurrentWorldUnlockedLevels() && !settings.AllWorldsUnlocked);
            if (settings.CurrentWorld == settings.RegularWorlds && Level > 1)
                open = false;
            if (Button != null)
                Button.SetShown(!open);
            if (OpenMark != null && OpenMark.renderer != null)
                OpenMark.renderer.enabled = open;

            int i = Level - 1;
            StarCount = settings.GetLevelStars(i);
            StarsAtLoad = settings.GetLevelStarsAtLoad(i);
            settings.AcknowledgeLevelStars(i);
            bool bonus = settings.HasLevelBonus(i);
            bool bonusSeen = settings.GetLevelBonusAtLoad(i);
            settings.AcknowledgeLevelBonus(i);

            ResetStars();
            LightStars(StarsAtLoad);
            for (int s = StarsAtLoad; s < StarCount && s < 3; ++s)
            {
                Invoke(s_RevealNames[s], StaggerDelay);
                StaggerDelay += NextGap();
            }
            if (bonusSeen || !bonus)
            {
                if (BonusMark != null && BonusMark.renderer != null)
                    BonusMark.renderer.enabled = bonusSeen;
            }
            else
            {
                if (BonusMark != null && BonusMark.renderer != null)
                    BonusMark.renderer.enabled = false;
                Invoke("RevealBonus", StaggerDelay);
                StaggerDelay += NextGap();
            }
            if (ScoreLabel != null)
                ScoreLabel.SetText(StarCount >= 1 ? settings.GetLevelScore(i).ToString() : NoScoreText);
            ApplyFace(ShowStars);
            int world = settings.CurrentWorld;
            if (WorldDecorations != null && world >= 0 && world < WorldDecorations.Length && WorldDecorations[world] != null)
                WorldDecorations[world].SetActive(true);
        }

        void OnDisable()
        {
            if (audio != null)
                audio.enabled = false;
            if (BonusMark != null && BonusMark.animation != null)
            {
                BonusMark.animation.Rewind();
                BonusMark.animation.Stop();
            }
            CancelInvoke();
        }

        void LightStars(int count)
        {
            for (int s = 0; s < count && s < Stars.Length && s < 3; ++s)
            {
                if (Stars[s] != null)
                    Stars[s].SetLit(true);
            }
        }

        void Reveal(int s)
        {
            PlayStarSound();
            if (s < Stars.Length && Stars[s] != null)
                Stars[s].Earn(true, null, Vector3.zero);
        }

        public void RevealStar1() { Reveal(0); }
        public void RevealStar2() { Reveal(1); }
        public void RevealStar3() { Reveal(2); }

        public void RevealBonus()
        {
            if (BonusMark != null && BonusMark.renderer != null)
                BonusMark.renderer.enabled = true;
            AudioSource source = audio;
            if (source != null)
            {
                if (!source.enabled)
                {
                    source.enabled = true;
                    source.clip = null;
                }
                if (BonusSound != null)
                    source.PlayOneShot(BonusSound);
            }
            if (BonusMark != null && BonusMark.animation != null)
                BonusMark.animation.Play();
        }

        public void PlayStarSound()
        {
            AudioSource source = audio;
            if (source == null)
                return;
            if (!source.enabled)
                source.enabled = true;
            source.clip = StarSound;
            source.Play();
        }

        // A tap on the card.
        public void Flip()
        {
            CancelInvoke();
            ResetStars();
            LightStars(StarCount);
            if (Locked)
            {
                ShowStars = !ShowStars;
                ApplyFace(ShowStars);
                return;
            }
            if (FlipAngle <= 0f)
            {
                ShowStars = !ShowStars;
                FlipAngle = Random.Range(-80, 80) + 180f;
                FacePending = true;
            }
        }

        void Update()
        {
            if (FlipAngle <= 0f)
                return;
            FlipAngle = Mathf.Max(FlipAngle - Time.deltaTime * kFlipSpeed, 0f);
            float tilt;
            if (FlipAngle > 90f)
            {
                tilt = -FlipAngle - 180f;
            }
            else
            {
                if (FacePending)
                {
                    ApplyFace(ShowStars);
                    FacePending = false;
                }
                tilt = -FlipAngle;
            }
            if (ScoreLabel != null && ScoreLabel.transform.parent != null)
                ScoreLabel.transform.parent.localRotation = Quaternion.Euler(tilt, 180f, 0f);
        }

        public void ApplyFace(bool stars)
        {
            bool locked = Locked;
            for (int s = 0; s < Stars.Length && s < 3; ++s)
            {
                if (Stars[s] != null)
                    Stars[s].gameObject.SetActive(stars && !locked);
            }
            if (ScoreLabel != null && ScoreLabel.renderer != null)
                ScoreLabel.renderer.enabled = !stars && !locked;
        }

        public void ResetStars()
        {
            for (int s = 0; s < Stars.Length && s < 3; ++s)
            {
                if (Stars[s] != null)
                    Stars[s].SetLit(false);
            }
        }

        public void HideDecorations()
        {
            ResetStars();
            SetDecorations(-1);
        }
    }
}

namespace IlvarGame
{
    // The player's totals and the Game Center friend ranked just above the player, with the
    // friend's photo and the challenge button.
    public class RivalPanel : MonoBehaviour
    {
        public TextLabel TotalStarsLabel;
        public TextLabel TotalScoreLabel;
        public MenuButton ChallengeButton;
        public TextLabel FriendNameLabel;
        public TextLabel FriendScoreLabel;
        public Texture DefaultPhoto;
        public Component PhotoRenderer;
        public TextLabel BonusLabel;
        public NewsBanner Promo;
        public FitTextMesh NameFit;

        // The words after the totals (localization keys; a scene without texts shows the keys): one
        // star takes the singular.
        public const string StarKey = "STAR";
        public const string StarsKey = "STARS";
        public const string BonusKey = "BONUS";

        System.Action<string> m_ScoresListener;
        bool m_Started;

        void OnEnable()
        {
            NameFit = FriendNameLabel != null ? FriendNameLabel.GetComponent<FitTextMesh>() : null;
            if (m_ScoresListener == null)
            {
                m_ScoresListener = OnScoresLoaded;
                ServiceManager.ScoresLoaded += m_ScoresListener;
            }
            // Shown again (its page is back): the totals may have changed meanwhile, as a progress
            // reset on the options page changes them. The first showing is Start's.
            if (m_Started)
                Refresh();
        }

        void OnDisable()
        {
            if (m_ScoresListener != null)
            {
                ServiceManager.ScoresLoaded -= m_ScoresListener;
                m_ScoresListener = null;
            }
        }

        void Start()
        {
            m_Started = true;
            Refresh();
        }

        public void Refresh()
        {
            if (Promo != null)
                Promo.Dismiss();
            GameSettings settings = GameSettings.Instance;
            if (settings == null)
                return;
            if (TotalStarsLabel != null)
            {
                settings.RecomputeTotals();
                int stars = settings.TotalStars;
                TotalStarsLabel.SetText(stars + " " + LocalizationManager.GetText(stars == 1 ? StarKey : StarsKey));
            }
            int score = settings.TotalScore;
            if (TotalScoreLabel != null)
                TotalScoreLabel.SetText(score.ToString());
            ServiceManager services = ServiceManager.Instance;
            if (ChallengeButton != null)
            {
                bool can = services != null && services.IsReadyForChallenges() && !ChallengeButton.Shown && score >= 1
                    && !services.AlreadyChallenged(score, GameTexts.MainBoard);
                ChallengeButton.gameObject.SetActive(can);
            }
            if (BonusLabel != null)
                BonusLabel.SetText(settings.CountBonusLevels() + " " + LocalizationManager.GetText(BonusKey));
            PropActions.Report("RivalPanel");
            ScoreEntry entry = services != null ? services.FindFriendAbove(GameTexts.MainBoard, score) : null;
            if (entry != null)
            {
                ShowFriend(entry);
                return;
            }
            if (NameFit != null)
                NameFit.Refresh();
            if (FriendScoreLabel != null)
                FriendScoreLabel.SetText("");
            SetTexture(DefaultPhoto);
        }

        void ShowFriend(ScoreEntry entry)
        {
            SetPhoto(entry.PlayerId);
            if (FriendNameLabel != null)
                FriendNameLabel.SetText(entry.Name);
            if (FriendScoreLabel != null)
                FriendScoreLabel.SetText(entry.Score.ToString());
            if (NameFit != null)
                NameFit.UpdateLayout();
        }

        void SetTexture(Texture texture)
        {
            if (PhotoRenderer != null && PhotoRenderer.renderer != null && PhotoRenderer.renderer.material != null)
                PhotoRenderer.renderer.material.texture = texture;
        }

        public void SetPhoto(string playerId)
        {
            Texture2D photo = ServiceManager.Instance != null ? ServiceManager.Instance.LoadPhoto(playerId) : null;
            SetTexture(photo != null ? (Texture)photo : DefaultPhoto);
        }

        public void OnScoresLoaded(string leaderboardId)
        {
            if (!gameObject.activeSelf || ServiceManager.Instance == null || GameSettings.Instance == null)
                return;
            ScoreEntry entry = ServiceManager.Instance.FindFriendAbove(GameTexts.MainBoard, GameSettings.Instance.TotalScore);
            if (entry != null)
                ShowFriend(entry);
        }
    }
}
