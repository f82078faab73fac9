using IlvarEngine;
using Random = IlvarEngine.Random;

namespace IlvarGame
{
    // One piece of a breakable prop: a child with its own rigid body, collider and renderer,
    // hidden until the prop breaks.
    public class BreakPiece : MonoBehaviour
    {
    }

    // A marker under a centre-break prop whose referenced object stays hidden until the burst.
    public class BreakMarker : MonoBehaviour
    {
        public GameObject Hidden;
    }

    // A prop (kind 3) that shatters into its pieces when hit harder than its break speed by a
    // powered projectile (at once), by an explosion or by another behaviour (after a delay of real
    // frame time scaled by the time scale): the pieces fly on with the prop's motion plus an impulse
    // at the hit point, the break bonus joins its points, they are awarded and the prop goes.
    public class ShatterProp : PhysicsProp
    {
        public BreakPiece[] Pieces = new BreakPiece[0];
        public GameObject ShatterEffectPrefab;
        // Units per second of the hit velocity above which the prop breaks.
        public float BreakSpeed;
        public float PieceImpulseScale;
        public int BreakBonus;
        // Seconds.
        public float BreakDelay;
        public Vector3 HitPoint;
        public Vector3 HitVelocity;
        public bool Breaking;

        const int kBreakCounter = 11;
        // The smallest positive normal float: a delay at or below it breaks at once.
        const float kNoDelay = 1.1754944e-38f;

        public ShatterProp()
        {
            BreakSpeed = float.PositiveInfinity;
            PieceImpulseScale = 5f;
            BreakBonus = 50;
            BreakDelay = 0.1f;
        }

        protected override void Start()
        {
            Breaking = false;
            Kind = 3;
            Pieces = GetComponentsInChildren<BreakPiece>(true);
            if (renderer != null)
                renderer.enabled = true;
            foreach (BreakPiece piece in Pieces)
            {
                if (piece.gameObject == gameObject)
                    continue;
                if (piece.rigidbody != null)
                    piece.rigidbody.useConeFriction = false;
                piece.gameObject.SetActive(false);
            }
            PropStart();
        }

        protected override void OnCollisionEnter(Collision collision)
        {
            if (Breaking)
                return;
            GameObject other = collision.gameObject;
            if (other == null || !other.CompareTag(RoundTexts.ProjectileTag))
                return;
            Projectile projectile = other.GetComponent<Projectile>();
            if (projectile == null || !projectile.Powered)
                return;
            ContactPoint[] contacts = collision.contacts;
            Vector3 point = contacts != null && contacts.Length > 0 ? contacts[0].point : transform.position;
            if (ShatterEffectPrefab != null && collision.relativeVelocity.magnitude > BreakSpeed && Spawner.Instance != null)
                ShatterEffectPrefab = Spawner.Instance.Spawn(ShatterEffectPrefab, point, Quaternion.identity);
            BreakDelay = 0f;
            Hit(point, collision.relativeVelocity);
        }

        protected override void Update()
        {
            PropUpdate();
            RoundController round = RoundController.Instance;
            if (!Breaking || (round != null && round.paused))
                return;
            if (BreakDelay > 0f)
                BreakDelay -= RoundController.RealDeltaTime * Time.timeScale;
            if (BreakDelay <= 0f)
                Break(HitPoint, HitVelocity);
        }

        public void Hit(Vector3 point, Vector3 velocity)
        {
            if (!(velocity.magnitude > BreakSpeed))
                return;
            if (BreakDelay <= kNoDelay)
            {
                Break(point, velocity);
                return;
            }
            HitPoint = point;
            HitVelocity = velocity;
            Breaking = true;
            if (ShatterEffectPrefab != null && Spawner.Instance != null)
                ShatterEffectPrefab = Spawner.Instance.Spawn(ShatterEffectPrefab, point, Quaternion.identity);
        }

        public void Break(Vector3 point, Vector3 velocity)
        {
            // Once only: a second break in the frame of the first finds the prop already gone.
            if (!gameObject.active)
                return;
            Breaking = false;
            gameObject.active = false;
            if (ShatterEffectPrefab != null && Spawner.Instance != null)
                Spawner.Instance.Spawn(ShatterEffectPrefab, point, Quaternion.identity);
            if (collider != null)
                collider.enabled = false;
            if (renderer != null)
                renderer.enabled = false;
            Rigidbody own = rigidbody;
            if (own != null)
                own.detectCollisions = false;
            foreach (BreakPiece piece in Pieces)
            {
                if (piece == null || piece.gameObject == gameObject)
                    continue;
                Transform t = piece.transform;
                t.localScale = t.localScale * 0.95f;
                if (piece.renderer != null)
                    piece.renderer.enabled = true;
                piece.gameObject.active = true;
                Rigidbody body = piece.rigidbody;
                MeshCollider meshCollider = piece.collider as MeshCollider;
                MeshFilter filter = piece.GetComponent<MeshFilter>();
                if (meshCollider != null && filter != null)
                    meshCollider.sharedMesh = filter.sharedMesh;
                if (piece.collider != null)
                    piece.collider.enabled = true;
                if (body != null)
                {
                    body.isKinematic = false;
                    if (own != null)
                    {
                        body.velocity = own.velocity;
                        body.angularVelocity = own.angularVelocity;
                    }
                    body.interpolation = RigidbodyInterpolation.Interpolate;
                    body.collisionDetectionMode = CollisionDetectionMode.Discrete;
                    if (PieceImpulseScale != 0f)
                        body.AddForceAtPosition(velocity * PieceImpulseScale, point);
                }
                if (Spawner.Instance != null)
                    t.parent = Spawner.Instance.transform;
            }
            RoundStats.Raise(kBreakCounter);
            PropActions.Report("ShatterProp");
            Points += BreakBonus;
            AwardAtGround();
            Destroy(gameObject);
        }

        void BreakWithStoredHit()
        {
            Break(HitPoint, HitVelocity);
        }
    }

    // A flat prop facing the camera, not registered with the round. A far unpowered hit knocks it
    // loose; a powered hit near its centre bursts it into its pieces and shows its broken version;
    // any other hit only plays the knock effect.
    public class CenterBreakProp : PhysicsProp
    {
        public Rigidbody[] Pieces = new Rigidbody[0];
        public BreakMarker[] Markers = new BreakMarker[0];
        public GameObject BurstEffectPrefab;
        public GameObject KnockEffectPrefab;
        public GameObject LooseEffectPrefab;
        public GameObject Root;
        public GameObject BrokenVersion;
        public bool Struck;
        public bool AllowBurst;
        public float BurstForce;
        public bool RandomTilt;
        public bool Loose;
        // World units in the x-y plane.
        public float NearRadius;
        public float CenterRadius;

        // World units: effects show this far towards the camera from the contact.
        const float kEffectLead = 4f;
        const float kBurstRadius = 6f;
        // Degrees of the random tilt, either way.
        const float kTiltRange = 20f;

        public CenterBreakProp()
        {
            AllowBurst = true;
            BurstForce = 500f;
            NearRadius = 1.4f;
            CenterRadius = 0.9f;
        }

        protected override void Start()
        {
            GameObject root = Root != null ? Root : gameObject;
            Pieces = ChildBodies(root);
            if (BrokenVersion != null)
                BrokenVersion.SetActive(false);
            foreach (Rigidbody piece in Pieces)
            {
                piece.isKinematic = true;
                piece.gameObject.SetActive(false);
            }
            Markers = root.GetComponentsInChildren<BreakMarker>(true);
            foreach (BreakMarker marker in Markers)
            {
                if (marker.gameObject != root && marker.Hidden != null && marker.Hidden.renderer != null)
                    marker.Hidden.renderer.enabled = false;
            }
            if (RandomTilt)
                transform.Rotate(Vector3.forward, (Random.value - 0.5f) * kTiltRange);
        }

        // The rigid bodies below the root (the root's own left out).
        static Rigidbody[] ChildBodies(GameObject root)
        {
            System.Collections.Generic.List<Rigidbody> bodies = new System.Collections.Generic.List<Rigidbody>();
            foreach (Rigidbody body in root.GetComponentsInChildren<Rigidbody>(true))
            {
                if (body.gameObject != root)
                    bodies.Add(body);
            }
            return bodies.ToArray();
        }

        protected override void Update()
        {
        }

        public void EnablePieceColliders()
        {
            foreach (Rigidbody piece in Pieces)
            {
                MeshCollider meshCollider = piece.GetComponent<MeshCollider>();
                MeshFilter filter = piece.GetComponent<MeshFilter>();
                if (meshCollider == null)
                    continue;
                meshCollider.enabled = true;
                if (filter != null)
                    meshCollider.sharedMesh = filter.sharedMesh;
            }
        }

        protected override void OnCollisionEnter(Collision collision)
        {
            GameObject other = collision.gameObject;
            if ((BrokenVersion != null && BrokenVersion.activeSelf) || other == null || !other.CompareTag(RoundTexts.ProjectileTag))
                return;
            ContactPoint[] contacts = collision.contacts;
            Vector3 point = contacts != null && contacts.Length > 0 ? contacts[0].point : transform.position;
            Vector3 centre = transform.position;
            float d = Vector3.Distance(new Vector3(centre.x, centre.y, 0f), new Vector3(point.x, point.y, 0f));
            Projectile projectile = other.GetComponent<Projectile>();
            bool powered = projectile != null && projectile.Powered;
            Vector3 effectAt = point - Vector3.forward * kEffectLead;
            PropActions.Report("CenterBreakProp");
            if (d >= NearRadius && !powered)
            {
                Loose = true;
                Struck = true;
                if (rigidbody != null)
                    rigidbody.isKinematic = false;
                SpawnEffect(LooseEffectPrefab, effectAt);
                return;
            }
            if (AllowBurst && d < CenterRadius && powered)
            {
                Burst(effectAt);
                return;
            }
            Struck = true;
            Loose = true;
            SpawnEffect(KnockEffectPrefab, effectAt);
        }

        void Burst(Vector3 effectAt)
        {
            Struck = true;
            SavedVelocity = Vector3.zero;
            Loose = true;
            EnablePieceColliders();
            foreach (Rigidbody piece in Pieces)
            {
                if (Spawner.Instance != null)
                    piece.transform.parent = Spawner.Instance.transform;
                piece.gameObject.SetActive(true);
                piece.isKinematic = false;
                piece.interpolation = RigidbodyInterpolation.Interpolate;
                piece.collisionDetectionMode = CollisionDetectionMode.Discrete;
                piece.AddExplosionForce(BurstForce, transform.position, kBurstRadius, 0f);
            }
            SpawnEffect(BurstEffectPrefab, effectAt);
            if (BrokenVersion == null)
                return;
            if (renderer != null)
                renderer.enabled = false;
            BrokenVersion.SetActive(true);
            BoxCollider own = collider as BoxCollider;
            BoxCollider broken = BrokenVersion.GetComponent<BoxCollider>();
            if (own != null && broken != null)
            {
                own.size = broken.size * 0.5f * 2f;
                own.enabled = true;
            }
        }

        static void SpawnEffect(GameObject prefab, Vector3 at)
        {
            if (prefab == null || Spawner.Instance == null)
                return;
            GameObject copy = Spawner.Instance.Spawn(prefab);
            copy.transform.position = at;
        }

        void OnDrawGizmos()
        {
            Gizmos.color = Color.red;
            Gizmos.DrawWireSphere(transform.position, NearRadius);
            Gizmos.color = Color.blue;
            Gizmos.DrawWireSphere(transform.position, CenterRadius);
        }
    }
}
