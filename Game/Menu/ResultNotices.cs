using IlvarEngine;
using IlvarGame.Presentation;

namespace IlvarGame
{
    // Announces after a result the world just unlocked (or else mastered), or the single-level
    // bonus world: its picture and name, then the notice's animation. Show comes by message.
    public class WorldRevealNotice : MonoBehaviour
    {
        public GameObject NoticeRoot;
        public TextMesh UnlockedName;
        public TextMesh MasteredName;
        public GameObject UnlockedGroup;
        public GameObject MasteredGroup;
        public GameObject BonusWorldGroup;
        public Renderer UnlockedPicture;
        public Renderer MasteredPicture;
        public Renderer BonusWorldPicture;

        // Resources paths: the bonus world's picture, and the folder of the world pictures named
        // by their lower-case scene names.
        public const string BonusWorldPicturePath = "WorldPictures/bonusworld";
        public const string WorldPictureFolder = "WorldPictures/";

        static Texture2D Picture(string path)
        {
            return Resources.Load(path, typeof(Texture2D)) as Texture2D;
        }

        static void SetPicture(Renderer target, Texture2D picture)
        {
            if (target != null && target.material != null)
                target.material.texture = picture;
        }

        static void SetActive(GameObject target, bool active)
        {
            if (target != null)
                target.SetActive(active);
        }

        public void Show()
        {
            SetActive(UnlockedGroup, false);
            SetActive(MasteredGroup, false);
            GameDirector director = GameDirector.Instance;
            if (director != null)
                SetActive(director.TrackObject, true);
            RoundController round = RoundController.Instance;
            GameSettings settings = GameSettings.Instance;
            if (round != null)
            {
                if (round.onSingleLevelWorld)
                {
                    round.onSingleLevelWorld = false;
                    SetPicture(BonusWorldPicture, Picture(BonusWorldPicturePath));
                    SetActive(BonusWorldGroup, true);
                }
                else if (round.unlockedWorld >= 0 && settings != null)
                {
                    int w = round.unlockedWorld - 1;
                    ShowWorld(settings, w, UnlockedPicture, UnlockedGroup, UnlockedName, true);
                }
                else if (round.masteredCount >= 0 && settings != null)
                {
                    ShowWorld(settings, round.masteredCount, MasteredPicture, MasteredGroup, MasteredName, false);
                }
            }
            if (NoticeRoot != null)
            {
                NoticeRoot.SetActive(true);
                if (NoticeRoot.animation != null)
                    NoticeRoot.animation.Play();
            }
        }

        static void ShowWorld(GameSettings settings, int w, Renderer picture, GameObject group, TextMesh name, bool fit)
        {
            string scene = settings.GetWorldSceneName(w);
            SetPicture(picture, Picture(WorldPictureFolder + (scene ?? "").ToLowerInvariant()));
            SetActive(group, true);
            if (name == null)
                return;
            name.text = settings.GetWorldName(w);
            FitTextMesh fitter = fit ? name.GetComponent<FitTextMesh>() : null;
            if (fitter != null)
                fitter.UpdateLayout();
        }
    }

    // The selected look of an item: its scale eases between two sizes and two renderers
    // cross-fade, about a tenth of the way per frame.
    public class ToggleHighlight : MonoBehaviour
    {
        public Renderer Target;
        public Renderer HighlightRenderer;
        public float NormalScale = 0.8f;
        public float SelectedScale = 1.4f;
        public bool Selected;
        public float TargetScale;
        public float CurrentScale;
        public float TargetBlend;
        public float CurrentBlend;

        void Start()
        {
            TargetScale = CurrentScale = NormalScale;
        }

        void OnDisable()
        {
            ResetHighlight();
        }

        void Update()
        {
            CurrentScale = Mathf.Lerp(CurrentScale, TargetScale, 0.1f);
            if (Target != null)
                Target.transform.localScale = new Vector3(CurrentScale, CurrentScale, 1f);
            CurrentBlend = Mathf.Lerp(CurrentBlend, TargetBlend, TargetBlend >= 0.5f ? 0.2f : 0.1f);
            ApplyBlend(CurrentBlend);
        }

        public void SetSelected(bool on)
        {
            if (on && !Selected)
            {
                TargetScale = SelectedScale;
                TargetBlend = 1f;
            }
            else if (!on && Selected)
            {
                TargetScale = NormalScale;
                TargetBlend = 0f;
            }
            Selected = on;
        }

        public void ResetHighlight()
        {
            TargetScale = CurrentScale = NormalScale;
            Selected = false;
            if (Target != null)
                Target.transform.localScale = Vector3.one;
            TargetBlend = CurrentBlend = 0f;
            ApplyBlend(0f);
        }

        static void SetAlpha(Renderer target, float alpha)
        {
            if (target == null || target.material == null)
                return;
            Color c = target.material.color;
            c.a = alpha;
            target.material.color = c;
        }

        public void ApplyBlend(float b)
        {
            SetAlpha(Target, 1f - b);
            SetAlpha(HighlightRenderer, b);
        }
    }

    // Shows its object and plays an animation when told to (Show, by message).
    public class RevealOnMessage : MonoBehaviour
    {
        public GameObject AnimatedObject;

        void Start() {}

        public void Show()
        {
            gameObject.SetActiveRecursively(true);
            if (AnimatedObject != null && AnimatedObject.animation != null)
                AnimatedObject.animation.Play();
            PropActions.Report("RevealOnMessage");
        }
    }

    // A panel kept lifted out of view that drops in once the round has run DropDelay seconds,
    // and is raised or lowered again by message.
    public class DropInPanel : MonoBehaviour
    {
        public GameObject Front;
        public GameObject Back;
        // Seconds, for the screen transition.
        public float TransitionDuration = 1f;
        // Seconds of running round before the drop; 0 or less: no drop-in.
        public float DropDelay;
        public float TargetHeight;

        // World y of the lifted panel.
        const float kLiftedHeight = 4f;
        const float kSmallestNormal = 1.1754944e-38f;

        void OnEnable()
        {
            if (Back == null || RoundController.GameMode != 1)
                return;
            if (Front != null)
                Front.SetActive(false);
            Back.SetActive(false);
            Back.transform.position += new Vector3(0f, 1.27f, 0f);
            Back.SetActive(true);
            if (Front != null)
                Front.SetActive(true);
        }

        void Start()
        {
            if (DropDelay <= 0f)
            {
                TargetHeight = transform.position.y;
                return;
            }
            Vector3 p = transform.position;
            transform.position = new Vector3(p.x, kLiftedHeight, p.z);
            TargetHeight = 0f;
        }

        void Update()
        {
            if (DropDelay <= 0f)
            {
                Vector3 local = transform.localPosition;
                if (Mathf.Abs(TargetHeight - local.y) > kSmallestNormal)
                    transform.localPosition = new Vector3(local.x, Mathf.Lerp(local.y, TargetHeight, 0.1f), local.z);
            }
            else if (!RoundController.RoundOver)
            {
                DropDelay -= Time.deltaTime;
                if (DropDelay <= 0f)
                    PropActions.Report("DropInPanel");
            }
        }

        void OnDisable() {}

        public void PlayTransition()
        {
            if (ScreenTransition.Instance != null)
                ScreenTransition.Instance.Play(TransitionDuration);
        }

        public void Raise()
        {
            TargetHeight = kLiftedHeight;
        }

        public void Lower()
        {
            TargetHeight = 0f;
        }
    }
}
