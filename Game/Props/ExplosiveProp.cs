using IlvarEngine;
using Random = IlvarEngine.Random;

namespace IlvarGame
{
    // An explosive prop (barrel, crate): it goes off when a thrown projectile of a bought kind hits
    // it, when it has fallen from its stand and lands hard enough, or when another blast sets it
    // off. The blast pushes the bodies around, breaks or dents the breakable props, flings its own
    // pieces, may start the slow motion, credits its points and parks the prop out of sight. The
    // object also carries its PhysicsProp, through which it scores and leaves the round.
    public class ExplosiveProp : MonoBehaviour
    {
        public GameObject ExplosionPrefab;
        public Rigidbody HeavyPiece;
        public GameObject[] Variants = new GameObject[0];
        public SlowMotionTrigger SlowMotion;
        public GameObject Explosion;
        public GameObject Model;
        public bool Exploded;
        public int Points;
        // World units; the force falls off over 1.2 times this.
        public float BlastRadius;
        public float BlastForce;
        public float UpwardsModifier;
        // Impact speeds (units per second) the blast's power is clamped to.
        public float MinImpact;
        public float MaxImpact;
        public bool PushBodies;
        public bool CountsForRound;

        // The impact Detonate stands for: below the lower clamp, so it gives the weakest blast.
        const float kDetonateImpact = 6.6666665f;
        // World units: a prop below this has fallen from its stand.
        const float kStandHeight = -0.2f;
        const float kFallImpact = 2f;
        const float kReach = 1.2f;
        const float kShatterShare = 0.15f;
        // Blast share above which a target prop in reach shows its dented mesh.
        const float kDentPower = 200f;
        static readonly Vector3 kParking = new Vector3(20f, -10f, 0f);

        public ExplosiveProp()
        {
            Points = 100;
            BlastRadius = 5f;
            BlastForce = 4000f;
            UpwardsModifier = 1f;
            MinImpact = 40f;
            MaxImpact = 100f;
            PushBodies = true;
            CountsForRound = true;
        }

        void Start()
        {
            if (ExplosionPrefab != null && Spawner.Instance != null)
            {
                Explosion = Spawner.Instance.Spawn(ExplosionPrefab, transform.position, Quaternion.identity);
                Explosion.SetActiveRecursively(false);
            }
            Model = gameObject;
            if (Variants != null && Variants.Length > 0)
            {
                int chosen = Random.Range(0, Variants.Length);
                Model = Variants[chosen];
                for (int i = 0; i < Variants.Length; ++i)
                {
                    if (i != chosen && Variants[i] != null)
                        Destroy(Variants[i]);
                }
            }
        }

        void OnCollisionEnter(Collision collision)
        {
            float impact = collision.relativeVelocity.magnitude;
            Rigidbody own = rigidbody;
            if (Exploded || (own != null && own.isKinematic))
                return;
            GameObject other = collision.gameObject;
            if (other != null && other.CompareTag(RoundTexts.ProjectileTag))
            {
                Projectile projectile = other.GetComponent<Projectile>();
                if (projectile == null || projectile.KindIndex <= 0)
                    return;
                PhysicsProp prop = GetComponent<PhysicsProp>();
                if (CountsForRound && prop != null)
                    prop.Points += Points;
                Explode(true, impact);
                return;
            }
            if (transform.position.y < kStandHeight && impact >= kFallImpact)
                Explode(false, impact);
        }

        public void Detonate()
        {
            Explode(false, kDetonateImpact);
        }

        public static float Power(float impact, float minImpact, float maxImpact, float force)
        {
            float share = Mathf.Clamp(impact, minImpact, maxImpact) * 0.01f;
            return share * share * 2f * force;
        }

        public void Explode(bool byProjectile, float impact)
        {
            Vector3 centre = transform.position;
            if (Explosion != null)
            {
                Explosion.transform.position = centre;
                Explosion.SetActiveRecursively(true);
            }
            RoundStats.Raise(3);
            PropActions.Report("ExplosiveProp");
            if (PushBodies)
            {
                float power = Power(impact, MinImpact, MaxImpact, BlastForce);
                foreach (Collider hit in Physics.OverlapSphere(centre, BlastRadius))
                {
                    Rigidbody body = hit.attachedRigidbody;
                    if (body == null || hit.transform == transform)
                        continue;
                    PhysicsProp prop = hit.gameObject.GetComponent<PhysicsProp>();
                    if (byProjectile)
                    {
                        ShatterProp shatter = hit.gameObject.GetComponent<ShatterProp>();
                        if (shatter != null)
                        {
                            Vector3 c = hit.ClosestPointOnBounds(centre);
                            Vector3 d = c - centre;
                            float k = 1f - d.magnitude / BlastRadius * kReach;
                            shatter.Hit(c, d.normalized * power * k * kShatterShare);
                        }
                        body.AddExplosionForce(power, centre, BlastRadius * kReach, UpwardsModifier);
                    }
                    else if (prop != null && !prop.Registered)
                    {
                        body.AddExplosionForce(power, centre, BlastRadius * kReach, UpwardsModifier);
                    }
                    TargetProp target = prop as TargetProp;
                    if (target != null && prop.Kind == 1)
                    {
                        Vector3 d = prop.transform.position - centre;
                        float k = 1f - Mathf.Clamp01(d.magnitude / BlastRadius * kReach);
                        if (power * k * kShatterShare > kDentPower)
                            target.SwapMesh(centre);
                    }
                }
                gameObject.SetActiveRecursively(true);
                FlingPieces();
            }
            if (SlowMotion != null)
            {
                SlowMotion.transform.parent = transform.parent;
                SlowMotion.TryTrigger();
            }
            if (CountsForRound)
            {
                PhysicsProp own = GetComponent<PhysicsProp>();
                if (own != null)
                {
                    own.AwardAtGround();
                    own.ReportFinished();
                }
                if (rigidbody != null)
                {
                    rigidbody.velocity = Vector3.zero;
                    rigidbody.position = kParking;
                }
                transform.position = kParking;
            }
            Exploded = true;
        }

        void FlingPieces()
        {
            if (Model == null)
                return;
            Rigidbody[] pieces = ChildPieces();
            Rigidbody own = rigidbody;
            Vector3 from = own != null ? own.position : transform.position;
            foreach (Rigidbody piece in pieces)
            {
                piece.transform.parent = transform.parent;
                if (piece.renderer != null)
                    piece.renderer.enabled = true;
                piece.interpolation = RigidbodyInterpolation.Interpolate;
                piece.collisionDetectionMode = CollisionDetectionMode.Discrete;
                float scale = piece == HeavyPiece && Random.Range(0, 10) == 1 ? 0.15f : 1f;
                Vector3 fling = Random.insideUnitSphere;
                fling.y *= 0.2f;
                fling = fling.normalized * Random.Range(2, 15);
                fling.y = Mathf.Max(fling.y, 0f);
                if (Random.Range(0, 10) == 1 && Camera.main != null)
                {
                    Vector3 toCamera = Camera.main.transform.position - from;
                    toCamera.y += 1f;
                    fling = toCamera.normalized * 15f;
                }
                piece.AddForce(fling * scale, ForceMode.VelocityChange);
                piece.AddTorque(Random.insideUnitSphere * 360f * scale);
            }
            if (pieces.Length > 0 && renderer != null)
                renderer.enabled = false;
        }

        // The rigid bodies below the model (the prop's own body left out).
        Rigidbody[] ChildPieces()
        {
            System.Collections.Generic.List<Rigidbody> pieces = new System.Collections.Generic.List<Rigidbody>();
            foreach (Rigidbody body in Model.GetComponentsInChildren<Rigidbody>(true))
            {
                if (body.gameObject != gameObject && body.gameObject != Model)
                    pieces.Add(body);
            }
            return pieces.ToArray();
        }

        void OnDrawGizmos()
        {
            Gizmos.color = Color.red;
            Gizmos.DrawWireSphere(transform.position, BlastRadius);
        }
    }
}
