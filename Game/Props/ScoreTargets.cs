using IlvarEngine;
using Random = IlvarEngine.Random;

namespace IlvarGame
{
    // A bonus target on a prop: the first projectile hit swaps its look, adds its bonus to the
    // prop's points, counts the hit and gives the throw back. An object of the spending tag uses
    // it up without paying. Main thread only.
    public class ScoreTarget : MonoBehaviour
    {
        public Material HitMaterial;
        public bool Hit;
        public bool Scores;
        public int Bonus = 100;

        // Counter of the bonus targets scored.
        const int kScoreTargetCounter = 8;

        void OnCollisionEnter(Collision collision)
        {
            if (Hit)
                return;
            GameObject other = collision.gameObject;
            if (other == null)
                return;
            if (other.CompareTag(RoundTexts.SpendTargetTag))
            {
                Hit = true;
                return;
            }
            if (other.CompareTag(RoundTexts.ProjectileTag))
            {
                Hit = true;
                Score();
            }
        }

        public void Score()
        {
            if (HitMaterial != null && renderer != null)
                renderer.sharedMaterial = HitMaterial;
            if (!Scores || RoundController.Instance == null)
                return;
            PhysicsProp prop = GetComponent<PhysicsProp>();
            if (prop != null)
                prop.Points += Bonus;
            Bonus = 0;
            RoundStats.Raise(kScoreTargetCounter);
            PropActions.Report("ScoreTarget");
            RoundController.Instance.GrantBonusThrow();
        }
    }

    // A one-shot slow motion: while active the round scales game time by the curve's value over
    // the effect's own clock (real seconds, paused time left out), then the object goes away.
    public class SlowMotionTrigger : MonoBehaviour
    {
        public AnimationCurve TimeCurve = new AnimationCurve();
        public bool Active;
        // Seconds of real time.
        public float Duration;
        public float Elapsed;
        public float Multiplier = 1f;
        // Probability (0 to 1) that TryTrigger starts the effect.
        public float Chance = 0.2f;
        public bool Armed = true;
        public bool Disabled;

        // Squared speed (units²/s²) a projectile must exceed to start the effect.
        const float kTriggerSpeedSq = 200f;

        void Start()
        {
            Multiplier = 1f;
        }

        void Update()
        {
            RoundController round = RoundController.Instance;
            if ((round != null && round.paused) || !Active)
                return;
            Elapsed += RoundController.RealDeltaTime;
            if (Elapsed >= Duration)
            {
                Active = false;
                Elapsed = 0f;
                Destroy(gameObject);
            }
        }

        void OnDestroy()
        {
            if (RoundController.Instance != null)
                RoundController.Instance.RemoveSlowMotionSource(this);
        }

        void ToggleArmed()
        {
            Armed = !Armed;
        }

        void OnCollisionEnter(Collision collision)
        {
            if (!Armed || Disabled)
                return;
            GameObject other = collision.gameObject;
            if (other == null || !other.CompareTag(RoundTexts.ProjectileTag))
                return;
            Rigidbody body = collision.rigidbody;
            if (body == null || body.velocity.sqrMagnitude <= kTriggerSpeedSq)
                return;
            Projectile projectile = other.GetComponent<Projectile>();
            RoundController round = RoundController.Instance;
            if ((projectile != null && projectile.Powered) || (round != null && round.CountReadyProjectiles() < 1))
                Activate();
        }

        public void Activate()
        {
            PropActions.Report("SlowMotionTrigger");
            Active = true;
            Elapsed = 0f;
            if (RoundController.Instance != null)
                RoundController.Instance.AddSlowMotionSource(this);
        }

        public void TryTrigger()
        {
            if (Random.value < Chance)
                Activate();
        }

        public float TimeFactor()
        {
            if (!Active)
                return 1f;
            return Multiplier * TimeCurve.Evaluate(Elapsed);
        }
    }
}
