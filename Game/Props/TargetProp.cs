using IlvarEngine;
using Random = IlvarEngine.Random;

namespace IlvarGame
{
    // The target a round is about (kind 1), or a bonus target (kind 4): heavier and steadier than a
    // plain prop, reporting the two- and three-hitter achievements, swapping its mesh once on a
    // hard hit, and ignoring hits for a cooldown after each.
    public class TargetProp : PhysicsProp
    {
        public Mesh[] AlternateMeshes = new Mesh[0];
        public MeshFilter MeshTarget;
        public Mesh ChosenMesh;
        public bool Bonus;
        public bool CountsAsTarget;
        public bool ReparentOnHit;
        // Frames during which hits are ignored; -1 ignores them for good.
        public int HitCooldown;
        public bool WasHit;
        public bool Reactive;
        public bool SnapUpright;

        const int kCooldownFrames = 30;

        public TargetProp()
        {
            CountsAsTarget = true;
            Reactive = true;
            SnapUpright = true;
        }

        protected override void Start()
        {
            ChosenMesh = null;
            Kind = Bonus ? 4 : 1;
            PropStart();
            Rigidbody body = rigidbody;
            if (!Bonus && body != null)
            {
                body.mass = 7f;
                body.angularDrag = 0.05f;
                body.maxAngularVelocity = 7f;
            }
            if (SnapUpright && GetComponent<ScoreTarget>() == null && GetComponent<ExplosiveProp>() == null
                && Vector3.Dot(transform.up, Vector3.up) > 0.9f && body != null)
                body.rotation = Quaternion.Euler(0f, 45f, 0f);
            Renderer shown = MeshTarget != null ? MeshTarget.renderer : renderer;
            if (shown != null && shown.sharedMaterial != null && shown.sharedMaterial.texture != null)
                shown.sharedMaterial.texture.mipMapBias = -2f;
        }

        protected override void Update()
        {
            PropUpdate();
            if (HitCooldown > 0)
                HitCooldown -= 1;
        }

        protected override void OnCollisionEnter(Collision collision)
        {
            PropCollision(collision);
            if (HitCooldown != 0 || !Reactive || collision.gameObject == null || collision.gameObject.tag != RoundTexts.ProjectileTag)
                return;
            PropActions.Report("TargetProp");
            if (Hitters.Count == 2)
                RoundStats.Report(RoundTexts.TwoHittersAchievement);
            else if (Hitters.Count == 3)
                RoundStats.Report(RoundTexts.ThreeHittersAchievement);
            CheckScoreTarget();
            ContactPoint[] contacts = collision.contacts;
            Rigidbody body = rigidbody;
            if (contacts != null && contacts.Length > 0 && body != null && body.velocity.magnitude > 1f && collision.relativeVelocity.magnitude > 50f)
                SwapMesh(contacts[0].point);
            WasHit = true;
            if (ReparentOnHit && Spawner.Instance != null)
                transform.parent = Spawner.Instance.transform;
        }

        public void CheckScoreTarget()
        {
            ScoreTarget scoreTarget = GetComponent<ScoreTarget>();
            if (scoreTarget == null)
            {
                HitCooldown = kCooldownFrames;
                return;
            }
            HitCooldown = -1;
            Rigidbody body = rigidbody;
            if (scoreTarget.Scores && body != null && body.velocity.sqrMagnitude <= 0.1f)
                RoundStats.Report(RoundTexts.RestingHitAchievement);
        }

        public void SwapMesh(Vector3 point)
        {
            if (WasHit || ChosenMesh != null || MeshTarget == null || AlternateMeshes == null || AlternateMeshes.Length == 0)
                return;
            ChosenMesh = AlternateMeshes[Random.Range(0, AlternateMeshes.Length)];
            MeshTarget.mesh = ChosenMesh;
            Rigidbody body = rigidbody;
            Vector3 d = point - (body != null ? body.position : transform.position);
            if (d.magnitude > 0f)
            {
                Vector3 up = transform.up;
                MeshTarget.transform.rotation = Quaternion.LookRotation(-Vector3.Cross(up, -d.normalized), up);
            }
        }

        void Rearm()
        {
            gameObject.active = false;
            if (rigidbody != null)
                rigidbody.isKinematic = false;
            Reactive = true;
            gameObject.active = true;
        }
    }

    // Reports its achievement once three different projectiles have hit it (kind 5). It does not
    // register with the round.
    public class HitCountProp : PhysicsProp
    {
        protected override void Start()
        {
            Kind = 5;
        }

        protected override void OnCollisionEnter(Collision collision)
        {
            PropCollision(collision);
            if (collision.gameObject != null && collision.gameObject.tag == RoundTexts.ProjectileTag)
                PropActions.Report("HitCountProp");
            if (Hitters.Count == 3)
                RoundStats.Report(RoundTexts.HitCountAchievement);
        }
    }

    // Turns about its local z axis, speeding up to its limit (degrees per second).
    public class SpinnerProp : PhysicsProp
    {
        public float Speed;
        public float MaxSpeed;
        public float Acceleration;
        public bool Spinning;
        public float Angle;
        public Quaternion BaseRotation;

        public SpinnerProp()
        {
            MaxSpeed = 80f;
            Acceleration = -25f;
            Spinning = true;
        }

        protected override void Start()
        {
            PropStart();
            MaxSpeed = Mathf.Abs(MaxSpeed);
            BaseRotation = transform.rotation;
        }

        // A body that the turning spinner strikes (or that strikes it) is what it is there for.
        protected override void OnCollisionEnter(Collision collision)
        {
            PropCollision(collision);
            if (Spinning && Mathf.Abs(Speed) > 0f)
                PropActions.Report("SpinnerProp");
        }

        // No fall check: a spinner stays where the stage put it.
        protected override void Update()
        {
            if (Paused || !Spinning)
                return;
            Speed += Acceleration * Time.deltaTime;
            Speed = Mathf.Clamp(Speed, -MaxSpeed, MaxSpeed);
            Angle += Speed * Time.deltaTime;
            Angle = Mathf.Repeat(Angle, 360f);
            transform.rotation = BaseRotation * Quaternion.Euler(0f, 0f, Angle);
        }

        void StartSpinning()
        {
            Spinning = true;
        }
    }
}
