using System;
using IlvarEngine;
using IlvarGame.Presentation;

namespace IlvarGame
{
    // The result card of a stage round: computes the result once (base score, time and throw
    // bonuses, stars), stores and reports it, then reveals its lines one phase at a time while the
    // running total counts up and the stars light one after another.
    public class StageResultPanel : MonoBehaviour
    {
        // The stored result unlocked or mastered a world: the result page's buttons wait for the outro.
        public static bool WorldUnlockPending;

        public TextLabel TotalLabel;
        public TextLabel FinalScoreLabel;
        public GameObject BonusBadge;
        public GameObject NewBestBadge;
        public TextLabel ThrowsBonusLabel;
        public TextLabel TimeBonusLabel;
        public TextLabel ScoreLabel;
        public TextLabel TitleLabel;
        public StarSlot[] Stars = new StarSlot[0];
        public AudioClip[] StarClips = new AudioClip[0];
        public AudioClip PhaseClip;
        public AudioClip BonusClip;
        public AudioClip NewBestClip;
        public SoundPlayer CountSound;
        public Animation IntroAnimation;
        public Animation SecondAnimation;
        public Animation OutroAnimation;
        public Rigidbody PushBody;
        public float PhasePush;
        public float StarPush;
        public float ExtraPush;
        // Seconds.
        public float OutroDelay = 0.45f;
        public float CountDuration = 0.3f;
        public float StarDelay = 0.4f;
        // 0 before the first reveal, 1 score, 2 throws bonus, 3 time bonus, 4 finished.
        public int Phase;
        public float ShownValue;
        public float TargetValue;
        public float Step;
        public float PhaseAmount;
        public int TimeBonus;
        public int ThrowsBonus;
        public int BaseScore;
        public bool Counting;
        public int StarsShown;
        public int StarsEarned;
        public int PreviousBest;

        public string FirstClosingClip = "ResultClose";
        public string SecondClosingClip = "ResultCloseSecond";

        void Start()
        {
            Counting = false;
            WorldUnlockPending = false;
            PreviousBest = 0;
            CountSound = GetComponent<SoundPlayer>();
        }

        static void SetHierarchy(GameObject target, bool active)
        {
            if (target != null)
                target.SetActiveRecursively(active);
        }

        static GameObject ParentOf(TextLabel label)
        {
            return label != null && label.transform.parent != null ? label.transform.parent.gameObject : null;
        }

        public void Show()
        {
            m_ShowFrame = Time.frameCount;
            if (IntroAnimation != null)
                IntroAnimation.gameObject.SetActive(true);
            if (GameDirector.Instance != null)
                GameDirector.Instance.InputEnabled = false;
            if (OutroAnimation != null && OutroAnimation.transform.parent != null)
                OutroAnimation.transform.parent.gameObject.SetActive(true);
            GameSettings settings = GameSettings.Instance;
            PreviousBest = settings != null ? settings.GetCurrentLevelScore() : 0;
            ComputeResult();
            ClearFace();
            if (settings != null)
            {
                settings.UnlockNextLevel();
                settings.ReportScores(settings.GetCurrentWorldScore());
                if (TitleLabel != null)
                {
                    string world = settings.CurrentWorld >= 0 && settings.CurrentWorld < settings.Worlds.Length ? settings.GetWorldName(settings.CurrentWorld) : "";
                    TitleLabel.SetText(string.Format(world + RoundTexts.ResultTitleSeparator + (settings.CurrentLevel + 1)));
                }
            }
            // The result, the unlocks and the totals are stored by now.
            GameSettings.SaveProgress();
            Invoke("BeginCount", 0.3f);
        }

        // The card as its count begins: no star lit, no badge, no line shown, the total at its
        // start text.
        void ClearFace()
        {
            foreach (StarSlot star in Stars)
            {
                if (star != null)
                    star.SetLit(false);
            }
            Counting = false;
            m_StarsThrough = false;
            if (TotalLabel != null)
                TotalLabel.SetText(RoundTexts.ResultStartText);
            SetHierarchy(BonusBadge, false);
            SetHierarchy(NewBestBadge, false);
            SetHierarchy(ParentOf(ThrowsBonusLabel), false);
            SetHierarchy(ParentOf(TimeBonusLabel), false);
            SetHierarchy(ParentOf(ScoreLabel), false);
            Phase = 0;
        }

        // The page arrives a frame before its clip calls Show: the card is cleared at once, so
        // that the arrival never shows the card's unset face (both badges, numbers that are not
        // this result's).
        void OnPageShown()
        {
            if (m_ShowFrame == Time.frameCount)
                return;
            ClearFace();
            if (TitleLabel != null)
                TitleLabel.SetText("");
            GameSettings settings = GameSettings.Instance;
            if (FinalScoreLabel != null && settings != null)
                FinalScoreLabel.SetText(settings.GetCurrentLevelScore().ToString());
        }

        // The frame Show ran in (-1 before the first).
        int m_ShowFrame = -1;

        void ComputeResult()
        {
            GameSettings settings = GameSettings.Instance;
            RoundController round = RoundController.Instance;
            StageInfo stage = round != null ? round.stageInfo : null;
            int world = settings != null ? settings.CurrentWorld : 0;
            int level = settings != null ? settings.CurrentLevel : 0;
            string prefix = RoundTexts.ResultPrefix + (world + 1) + RoundTexts.ResultLevelSeparator + (level + 1).ToString(RoundTexts.LevelNumberFormat);
            ShownValue = 0f;
            BaseScore = round != null ? round.GetScore() : 1000;
            if (ScoreLabel != null)
            {
                if (BaseScore >= 10000)
                    ScoreLabel.transform.localScale = Vector3.one * 0.85f;
                else if (BaseScore < -9999)
                    ScoreLabel.transform.localScale = Vector3.one * 0.8f;
            }
            float limit = round != null ? (stage != null ? stage.parTime : 20f) : 30f;
            float perSecond = settings != null && limit > 0f ? settings.TuningValue / limit : 0f;
            StarsShown = 0;
            if (round != null)
                TimeBonus = (int)(Mathf.Clamp(limit - round.clearTime, 0f, limit) * perSecond);
            if (stage != null && TimeBonus >= stage.bonusThreshold)
            {
                if (settings != null)
                    settings.FlagCurrentLevelBonus();
                AnalyticsLog.LogEvent(prefix + RoundTexts.ResultBonusSuffix, true);
            }
            ThrowsBonus = round != null ? 1000 * round.throwsLeft : 3000;
            int total = BaseScore + TimeBonus + ThrowsBonus;
            if (total < 1)
                RoundStats.Report(RoundTexts.ZeroResultAchievement);
            StarsEarned = round != null && stage != null ? stage.Rate(total) : 4;
            if (total > 0 && round != null)
            {
                if (StarsEarned < 3)
                    round.PlayWinCueA();
                else
                    round.PlayWinCueB();
            }
            AnalyticsLog.LogEvent(prefix + RoundTexts.ResultStarsText + StarsEarned, true);
            if (FinalScoreLabel != null)
                FinalScoreLabel.SetText(Mathf.RoundToInt(Math.Max(PreviousBest, total)).ToString());
            if (settings != null)
            {
                if (settings.GetCurrentLevelScore() < total)
                {
                    settings.SubmitCurrentLevelScore(total);
                    settings.SubmitCurrentLevelStars(StarsEarned);
                }
                settings.RecomputeTotalStars();
                if (round != null)
                    WorldUnlockPending = round.UpdateWorldUnlocks();
            }
        }

        void BeginCount()
        {
            Advance();
        }

        void Reveal(TextLabel label, float amount)
        {
            if (PhaseClip != null)
                AudioSource.PlayClipAtPoint(PhaseClip, Vector3.zero);
            PhaseAmount = amount;
            if (label != null)
                label.SetText(((int)amount).ToString());
            GameObject parent = ParentOf(label);
            SetHierarchy(parent, true);
            if (PushBody != null && parent != null)
                PushBody.AddForceAtPosition(Vector3.forward * PhasePush, parent.transform.position);
        }

        void Advance()
        {
            if (Phase != 4)
                Phase += 1;
            switch (Phase)
            {
                case 1:
                    Reveal(ScoreLabel, RoundController.Instance != null ? BaseScore : 2000);
                    Step = PhaseAmount;
                    Invoke("ShowNextStar", StarDelay);
                    break;
                case 2:
                    Reveal(ThrowsBonusLabel, ThrowsBonus);
                    Step = (TargetValue - ShownValue) + PhaseAmount;
                    break;
                case 3:
                    Reveal(TimeBonusLabel, TimeBonus);
                    Step = (TargetValue - ShownValue) + PhaseAmount;
                    break;
                case 4:
                    PhaseAmount = 0f;
                    if (GameDirector.Instance != null)
                        GameDirector.Instance.InputEnabled = true;
                    break;
            }
            Step = Mathf.Abs(Step);
            TargetValue += PhaseAmount;
            if (Phase != 4)
            {
                Counting = true;
                Invoke("Advance", CountDuration);
            }
        }

        void Update()
        {
            AudioSource source = audio;
            if (Counting)
            {
                ShownValue += Step * (Time.deltaTime / CountDuration);
                if (ShownValue < TargetValue)
                {
                    if (source != null && !source.isPlaying && CountSound != null && ShownValue > 0f)
                    {
                        source.loop = true;
                        CountSound.Play();
                    }
                }
                else
                {
                    ShownValue = TargetValue;
                    if (Phase == 4)
                        Counting = false;
                    if (source != null)
                        source.loop = false;
                }
                if (TotalLabel != null)
                    TotalLabel.SetText(Mathf.CeilToInt(Mathf.Max(ShownValue, 0f)).ToString());
                AnnounceNewBestOnceCounted();
            }
            else if (source != null && source.loop)
            {
                source.loop = false;
            }
        }

        void ShowNextStar()
        {
            RoundController round = RoundController.Instance;
            StageInfo stage = round != null ? round.stageInfo : null;
            if (StarsShown < StarsEarned)
            {
                StarsShown += 1;
                int n = Mathf.Clamp(StarsShown, 0, 3);
                for (int i = 0; i < Stars.Length; ++i)
                {
                    if (Stars[i] == null)
                        continue;
                    if (i < n)
                        Stars[i].Earn(true, PushBody, Vector3.forward * StarPush);
                    else
                        Stars[i].SetLit(false);
                }
                if (StarClips != null && n - 1 < StarClips.Length && StarClips[n - 1] != null)
                    AudioSource.PlayClipAtPoint(StarClips[n - 1], Vector3.zero);
                Invoke("ShowNextStar", StarDelay);
                return;
            }
            if (stage != null && TimeBonus >= stage.bonusThreshold)
                Invoke("AnnounceBonus", 0.2f);
            m_StarsThrough = true;
            AnnounceNewBestOnceCounted();
        }

        // The stars are through: the new best shows as soon as the count passes the previous
        // best (here, or on a later frame of the count).
        bool m_StarsThrough;

        void AnnounceNewBestOnceCounted()
        {
            if (m_StarsThrough && ShownValue > PreviousBest && NewBestBadge != null && !NewBestBadge.activeSelf)
                AnnounceNewBest();
        }

        void AnnounceBonus()
        {
            SetHierarchy(BonusBadge, true);
            if (BonusClip != null)
                AudioSource.PlayClipAtPoint(BonusClip, Vector3.zero);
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
            Invoke("PlayOutro", OutroDelay);
        }

        public void PlayOutro()
        {
            Phase = 4;
            if (IntroAnimation != null)
                IntroAnimation.Play(FirstClosingClip);
            if (OutroAnimation != null && OutroAnimation.transform.position.y <= 10f)
                OutroAnimation.Play(SecondClosingClip);
        }

        public void Push()
        {
            GameObject parent = ParentOf(ScoreLabel);
            if (PushBody != null && parent != null)
                PushBody.AddForceAtPosition(Vector3.forward * ExtraPush, parent.transform.position);
        }
    }
}
