using IlvarEngine;
using IlvarGame.Presentation;

namespace IlvarGame
{
    // The impact layers as one bit mask (the shift taken modulo 32, as the engine's shifts are).
    static class ImpactMask
    {
        public static int Build()
        {
            int mask = 0;
            foreach (string name in RoundTexts.ImpactLayers)
                mask |= 1 << (LayerMask.NameToLayer(name) & 31);
            return mask;
        }
    }

    // A projectile that explodes on touching something of the impact layers: every rigid body
    // within its blast radius is pushed away, shattering props break and explosive props go off.
    // Its contacts neither count hitters nor sound nor run the first-contact handling.
    public class BombProjectile : Projectile
    {
        public GameObject ExplosionPrefab;
        public GameObject Explosion;
        // World units.
        public float BlastRadius;
        public float BlastForce;
        public float UpwardsModifier;
        public bool Exploded;
        public int BlastLayers;

        // A bomb that has fallen this far (world units) is spent.
        const float kLowestExplosion = -15f;
        // The explosion's reach beyond the overlap radius, and the share of the force a
        // shattering prop is hit with.
        const float kReach = 1.2f;
        const float kShatterShare = 0.15f;

        public BombProjectile()
        {
            BlastRadius = 5f;
            BlastForce = 4000f;
            UpwardsModifier = 1f;
        }

        protected override void Start()
        {
            base.Start();
            BlastLayers = ImpactMask.Build();
            if (ExplosionPrefab != null && Spawner.Instance != null)
            {
                Explosion = Spawner.Instance.Spawn(ExplosionPrefab, transform.position, Quaternion.identity);
                Explosion.SetActiveRecursively(false);
            }
            Exploded = false;
        }

        protected override void OnCollisionEnter(Collision collision)
        {
            GameObject other = collision.gameObject;
            if (other == null || ((1 << (other.layer & 31)) & BlastLayers) == 0 || Exploded)
                return;
            Rigidbody body = rigidbody;
            if (body != null && body.position.y > kLowestExplosion)
                Explode(true);
        }

        public void Explode(bool direct)
        {
            Exploded = true;
            Vector3 centre = transform.position;
            if (Explosion != null)
            {
                Explosion.transform.position = centre;
                Explosion.SetActiveRecursively(true);
            }
            RoundStats.Raise(3);
            PropActions.Report("BombProjectile");
            foreach (Collider hit in Physics.OverlapSphere(centre, BlastRadius))
            {
                Rigidbody body = hit.attachedRigidbody;
                if (body == null || hit.transform == transform)
                    continue;
                if (direct)
                {
                    ShatterProp shatter = hit.gameObject.GetComponent<ShatterProp>();
                    if (shatter != null)
                    {
                        Vector3 p = hit.ClosestPointOnBounds(centre);
                        Vector3 offset = p - centre;
                        float strength = (1f - offset.magnitude / BlastRadius * kReach) * BlastForce * kShatterShare;
                        shatter.Hit(p, offset.normalized * strength);
                    }
                    ExplosiveProp explosive = hit.gameObject.GetComponent<ExplosiveProp>();
                    if (explosive != null)
                        explosive.Detonate();
                    body.AddExplosionForce(BlastForce, centre, BlastRadius * kReach, UpwardsModifier);
                }
                else
                {
                    PhysicsProp prop = hit.gameObject.GetComponent<PhysicsProp>();
                    if (prop != null && !prop.Registered)
                        body.AddExplosionForce(BlastForce, centre, BlastRadius * kReach, UpwardsModifier);
                }
            }
            Destroy(gameObject);
        }

        void OnDrawGizmos()
        {
            Gizmos.color = Color.red;
            Gizmos.DrawWireSphere(transform.position, BlastRadius);
        }
    }

    // A projectile that pulls bodies of the magnetic tag towards itself on every physics step and
    // captures those that come within reach, or pushes them away with a negative strength. It acts
    // while it is held and before it is thrown too.
    public class MagnetProjectile : Projectile
    {
        // World units; no effect at 0 or less.
        public float PullRadius;
        public float PullStrength;

        // World units: a pulled body nearer than this is captured; a pushed one nearer is let be.
        const float kCaptureDistance = 1f;
        const float kPushDeadZone = 0.3f;

        void FixedUpdate()
        {
            Pull();
        }

        public void Pull()
        {
            Rigidbody own = rigidbody;
            if (PullRadius <= 0f || PullStrength == 0f || own == null)
                return;
            Vector3 centre = own.position;
            foreach (Collider hit in Physics.OverlapSphere(centre, PullRadius))
            {
                if (!hit.gameObject.CompareTag(RoundTexts.MagneticTag))
                    continue;
                Rigidbody body = hit.attachedRigidbody;
                if (body == null || body.isKinematic)
                    continue;
                Vector3 offset = centre - body.position;
                float distance = offset.magnitude;
                float falloff = 1f - distance / PullRadius;
                float pull = falloff * falloff * PullStrength;
                if (PullStrength < 0f)
                {
                    if (distance > kPushDeadZone)
                        body.velocity += offset.normalized * pull * Time.deltaTime;
                }
                else if (distance > kCaptureDistance)
                {
                    body.velocity += offset.normalized * pull * Time.deltaTime;
                }
                else
                {
                    // Kinematic, the caught body is carried by the magnet and weighs on nothing, so
                    // its mass stays as it is.
                    PropActions.Report("MagnetProjectile");
                    body.useGravity = false;
                    own.angularVelocity = Vector3.zero;
                    body.isKinematic = true;
                    body.transform.parent = transform;
                }
            }
        }
    }

    // A projectile that clears every scoring prop around the point where it lands, awarding their
    // points, and disappears.
    public class CollectorProjectile : Projectile
    {
        public GameObject CollectEffectPrefab;
        public GameObject ImpactEffectPrefab;
        // World units.
        public float CollectRadius;
        public int TriggerLayers;

        // Only the props' layer is collected from.
        const int kPropLayerMask = 1 << 9;

        protected override void Start()
        {
            base.Start();
            TriggerLayers = ImpactMask.Build();
        }

        protected override void OnCollisionEnter(Collision collision)
        {
            GameObject other = collision.gameObject;
            if (other == null)
                return;
            PhysicsProp prop = other.GetComponent<PhysicsProp>();
            bool lands = prop != null && prop.Kind != 2 ? true : ((1 << (other.layer & 31)) & TriggerLayers) != 0;
            if (!lands)
                return;
            Collect();
            Rigidbody body = rigidbody;
            if (ImpactEffectPrefab != null && Spawner.Instance != null)
                Spawner.Instance.Spawn(ImpactEffectPrefab, body != null ? body.position : transform.position, Quaternion.identity);
            Destroy(gameObject);
        }

        public void Collect()
        {
            PropActions.Report("CollectorProjectile");
            Rigidbody own = rigidbody;
            Vector3 centre = own != null ? own.position : transform.position;
            int collected = 0;
            foreach (Collider hit in Physics.OverlapSphere(centre, CollectRadius, kPropLayerMask))
            {
                PhysicsProp prop = hit.gameObject.GetComponent<PhysicsProp>();
                if (prop == null || prop.Points <= 0)
                    continue;
                if (CollectEffectPrefab != null && Spawner.Instance != null)
                {
                    // One sound for the whole catch: the sparkles of every prop sounded the same clip
                    // in the same sample, and five of them drove the mix into full scale.
                    GameObject made = Spawner.Instance.Spawn(CollectEffectPrefab, prop.transform.position, Quaternion.identity);
                    SoundPlayer sound = collected > 0 && made != null ? made.GetComponent<SoundPlayer>() : null;
                    if (sound != null)
                        sound.enabled = false;
                }
                collected += 1;
                prop.AwardAtGround();
                prop.ReportFinished();
                Destroy(prop.gameObject);
            }
        }

        void OnDrawGizmos()
        {
            Gizmos.color = Color.blue;
            Gizmos.DrawWireSphere(transform.position, CollectRadius);
        }
    }
}
