using System;
using IlvarEngine;
using IlvarGame.Presentation;
using Object = IlvarEngine.Object;
using Random = IlvarEngine.Random;

namespace IlvarGame
{
    // The result card of an endless run: counts the round score up with a ticking loop, stores a
    // new best for the world and then counts the best label up to it, shows the friend whose score
    // is the next above, and hides the challenge controls when no challenge can or need be sent.
    // Main thread only.
    public class EndlessResultPanel : MonoBehaviour
    {
        public TextLabel ScoreLabel;
        public TextLabel BestLabel;
        public TextLabel FriendNameLabel;
        public TextLabel FriendScoreLabel;
        public FitTextMesh FriendNameFit;
        public GameObject NewBestBadge;
        public GameObject CountDoneEffect;
        public Renderer FriendPhoto;
        public AudioClip CountLoopClip;
        public AudioClip CountDoneClip;
        public AudioClip NewBestClip;
        public Animation IntroAnimation;
        public Animation SecondAnimation;
        public Animation ChallengeAnimation;
        public Animation OutroAnimation;
        public Rigidbody PushBody;
        public GameObject[] ChallengeObjects = new GameObject[0];
        public GameObject[] BreakParts = new GameObject[0];
        public GameObject BreakRoot;
        public float PushForce;
        // Seconds between PlayIntro and PlayOutro.
        public float OutroDelay = 0.45f;
        // 0 idle, 1 counting the score, 2 counting the best, 3 done.
        public int Phase;
        public float ShownValue;
        public float TargetValue;
        // Units per second.
        public float CountRate;
        public int PreviousBest;

        // The closing clips share their names with the stage result card.
        public string FirstClosingClip = "ResultClose";
        public string SecondClosingClip = "ResultCloseSecond";

        // The score counted without a round (a card shown on its own).
        const int kScoreWithoutRound = 1000;
        // Units per second below which no count runs; a count lasts at most 4 s.
        const float kMinimumRate = 100f;
        const float kLongestCount = 4f;
        // The best's count runs this many times faster than the score's.
        const float kBestRateFactor = 20f;
        const float kBeginDelay = 0.3f;
        const float kNewBestDelay = 2f;

        // The photo this panel loaded itself, the only one it may release.
        Texture m_LoadedPhoto;

        void Start()
        {
            Phase = 0;
            FriendNameFit = FriendNameLabel != null ? FriendNameLabel.GetComponent<FitTextMesh>() : null;
            gameObject.SetActiveRecursively(false);
            gameObject.active = true;
            PreviousBest = 0;
        }

        static int RoundScore()
        {
            return RoundController.Instance != null ? RoundController.Instance.GetScore() : kScoreWithoutRound;
        }

        static void SetHierarchy(GameObject target, bool active)
        {
            if (target != null)
                target.SetActiveRecursively(active);
        }

        public void Show()
        {
            Phase = 0;
            gameObject.SetActiveRecursively(true);
            GameSettings settings = GameSettings.Instance;
            int roundScore = RoundScore();
            if (settings != null)
            {
                PreviousBest = settings.GetCurrentWorldBestEndless();
                if (PreviousBest < roundScore)
                    Invoke("AnnounceNewBest", kNewBestDelay);
                if (BestLabel != null)
                    BestLabel.Apply(PreviousBest.ToString());
            }
            PrepareCount();
            if (ScoreLabel != null)
                ScoreLabel.Apply(RoundTexts.ResultStartText);
            SetHierarchy(NewBestBadge, false);
            ShowFriend(roundScore);
            int v = (int)Math.Max(TargetValue, PreviousBest);
            ServiceManager services = ServiceManager.Instance;
            string id = RoundController.LeaderboardId(CurrentWorld() + 1);
            bool challenge = services != null && services.IsReadyForChallenges() && !services.AlreadyChallenged(Mathf.RoundToInt(v), id) && v > 0;
            if (!challenge)
            {
                if (ChallengeAnimation != null)
                    ChallengeAnimation.gameObject.SetActive(false);
                foreach (GameObject control in ChallengeObjects)
                {
                    if (control != null)
                        control.SetActive(false);
                }
            }
            Invoke("BeginCount", kBeginDelay);
        }

        static int CurrentWorld()
        {
            return GameSettings.Instance != null ? GameSettings.Instance.CurrentWorld : 0;
        }

        void ShowFriend(int roundScore)
        {
            ServiceManager services = ServiceManager.Instance;
            string id = RoundController.LeaderboardId(CurrentWorld() + 1);
            ScoreEntry friend = services != null ? services.FindFriendAbove(id, Math.Max(roundScore, PreviousBest)) : null;
            if (friend == null)
            {
                if (FriendNameFit != null)
                {
                    FriendNameFit.layoutPending = false;
                    FriendNameFit.Refresh();
                }
                if (FriendScoreLabel != null && FriendScoreLabel.transform.parent != null)
                    FriendScoreLabel.transform.parent.gameObject.SetActive(false);
                return;
            }
            SetFriendPhoto(friend.PlayerId);
            if (FriendNameLabel != null)
                FriendNameLabel.SetText(friend.Name);
            if (FriendScoreLabel != null)
                FriendScoreLabel.SetText(friend.Score.ToString());
            if (FriendNameFit != null)
            {
                FriendNameFit.layoutPending = true;
                FriendNameFit.UpdateLayout();
            }
        }

        void PrepareCount()
        {
            ShownValue = 0f;
            TargetValue = RoundScore();
            CountRate = Math.Max(TargetValue / kLongestCount, kMinimumRate);
            GameSettings settings = GameSettings.Instance;
            if (settings == null)
                return;
            if (settings.GetCurrentWorldBestEndless() < (int)TargetValue)
                settings.SubmitBestEndless((int)TargetValue);
            settings.RecomputeTotalStars();
            settings.ReportScores(settings.GetCurrentWorldBestEndless());
            GameSettings.SaveProgress();
        }

        void BeginCount()
        {
            Phase = 1;
        }

        void Update()
        {
            AudioSource source = audio;
            if (Phase != 1 && Phase != 2)
            {
                if (source != null && source.loop)
                    source.loop = false;
                return;
            }
            int p = Phase;
            ShownValue += CountRate * Time.deltaTime;
            if (ShownValue < TargetValue)
            {
                if (source != null && !source.isPlaying)
                {
                    source.clip = CountLoopClip;
                    source.loop = true;
                    source.pitch = 1f;
                    source.Play();
                }
            }
            else
            {
                ShownValue = TargetValue;
                if (CountDoneClip != null)
                    AudioSource.PlayClipAtPoint(CountDoneClip, Vector3.zero);
                Vector3 offset = ScoreLabel != null ? ScoreLabel.transform.forward * 0.5f : Vector3.zero;
                TextLabel done = p == 1 ? ScoreLabel : BestLabel;
                if (CountDoneEffect != null && done != null)
                {
                    Vector3 at = (done.renderer != null ? done.renderer.bounds.center : done.transform.position) - offset;
                    GameObject effect = (GameObject)Instantiate(CountDoneEffect, at, Quaternion.identity);
                    effect.transform.parent = done.transform;
                }
                if (p == 2)
                    Phase = 3;
                if (source != null)
                    source.loop = false;
            }
            if (ShownValue > 0f)
            {
                TextLabel shown = p == 1 ? ScoreLabel : BestLabel;
                if (shown != null)
                    shown.Apply(Mathf.RoundToInt(ShownValue).ToString());
            }
            if (p == 1 && ShownValue >= TargetValue)
                AfterScoreCount();
        }

        void AfterScoreCount()
        {
            if (PreviousBest >= TargetValue)
            {
                Phase = 3;
                return;
            }
            ShownValue = 0f;
            TargetValue = RoundScore();
            CountRate *= kBestRateFactor;
            Phase = 2;
            if (RoundController.Instance != null)
                RoundController.Instance.PlayWinCueB();
        }

        void AnnounceNewBest()
        {
            if (NewBestClip != null)
                AudioSource.PlayClipAtPoint(NewBestClip, Vector3.zero);
            SetHierarchy(NewBestBadge, true);
        }

        public void PlayIntro()
        {
            if (IntroAnimation != null)
                IntroAnimation.Play();
            if (SecondAnimation != null)
                SecondAnimation.Play();
            if (ChallengeAnimation != null)
                ChallengeAnimation.Play();
            Invoke("PlayOutro", OutroDelay);
        }

        public void PlayOutro()
        {
            if (IntroAnimation != null)
                IntroAnimation.Play(FirstClosingClip);
            if (OutroAnimation != null && OutroAnimation.transform.position.y <= 10f)
                OutroAnimation.Play(SecondClosingClip);
        }

        public void Push()
        {
            if (PushBody != null && NewBestBadge != null && NewBestBadge.transform.parent != null)
                PushBody.AddForceAtPosition(Vector3.forward * PushForce, NewBestBadge.transform.parent.position);
        }

        // The root is held in place by a fixed joint until it breaks away.
        public void BreakApart()
        {
            if (BreakRoot == null)
                return;
            FixedJoint hold = BreakRoot.GetComponent<FixedJoint>();
            if (hold != null)
                Destroy(hold);
            foreach (GameObject part in BreakParts)
            {
                if (part != null)
                    part.transform.parent = BreakRoot.transform;
            }
            Rigidbody body = BreakRoot.rigidbody;
            if (body == null)
                return;
            body.drag = 0f;
            Vector2 spin = Random.insideUnitCircle;
            body.AddTorque(Quaternion.Euler(90f, 0f, 0f) * new Vector3(spin.x, spin.y, 0f) * 3f, ForceMode.Impulse);
            if (Camera.main != null)
                body.AddForce(Camera.main.transform.forward * 10f, ForceMode.Impulse);
        }

        public void CancelAll()
        {
            CancelInvoke();
        }

        // The director's own friend photo is shared and never released here; a photo this panel
        // loaded is released when another replaces it.
        void SetFriendPhoto(string playerId)
        {
            if (FriendPhoto == null || FriendPhoto.material == null)
                return;
            GameDirector director = GameDirector.Instance;
            Material material = FriendPhoto.material;
            if (director != null && playerId == director.FriendPhotoKey)
            {
                if (director.FriendPhotoRenderer != null && director.FriendPhotoRenderer.material != null)
                    material.texture = director.FriendPhotoRenderer.material.texture;
                return;
            }
            Texture old = material.texture;
            Texture2D loaded = null;
            if (!string.IsNullOrEmpty(playerId) && ServiceManager.Instance != null)
                loaded = ServiceManager.Instance.LoadPhoto(playerId);
            Texture chosen = loaded != null ? (Texture)loaded : (director != null ? director.DefaultPhoto : null);
            material.texture = chosen;
            if (chosen != old && old != null && old == m_LoadedPhoto && (director == null || old != director.DefaultPhoto))
                Destroy(old);
            m_LoadedPhoto = loaded;
        }
    }
}
