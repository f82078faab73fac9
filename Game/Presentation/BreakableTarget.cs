using IlvarEngine;
using Object = IlvarEngine.Object;
using Random = IlvarEngine.Random;

namespace IlvarGame.Presentation
{
    // One piece of a breakable target with the visual shown for it; the target hides the visuals
    // of its pieces at start-up and when it shatters.
    public class BreakablePart : MonoBehaviour
    {
        public BreakableTarget owner;
        public GameObject visual;
    }

    // A round target of rigid pieces, judged by how far from its centre (in its x-y plane) a
    // projectile struck: the centre shatters it, the rings knock it loose, a miss leaves it up.
    // Each hit spawns a marker 4 units in front of the contact. Main thread only.
    public class BreakableTarget : MonoBehaviour
    {
        public Rigidbody[] pieces;
        public BreakablePart[] partMarkers;
        public GameObject bullseyePrefab;
        public GameObject innerRingPrefab;
        public GameObject outerRingPrefab;
        public GameObject missPrefab;
        // A ring or centre hit happened: later collisions are ignored.
        public bool hit;
        // Radius unit of the rings.
        public float ringScale = 1f;
        // Added to the position every frame while time runs (per frame, not per second).
        public Vector3 drift = Vector3.zero;
        public bool fallen;
        // World y below which the target is destroyed.
        public float killHeight = -15f;
        // Destroyed when it leaves −10 < x < 10 while standing.
        public bool destroyOffscreen;

        // Ring radii in units of ringScale: centre, inner, outer.
        const float kCentre = 0.7f;
        const float kInner = 1.4f;
        const float kOuter = 2.2f;
        // Markers are placed this far towards the camera from the contact.
        static readonly Vector3 kMarkerShift = new Vector3(0f, 0f, 4f);

        void Start()
        {
            pieces = GetComponentsInChildren<Rigidbody>();
            foreach (Rigidbody piece in pieces)
                piece.isKinematic = true;
            if (rigidbody != null)
                rigidbody.isKinematic = true;
            partMarkers = GetComponentsInChildren<BreakablePart>();
            foreach (BreakablePart part in partMarkers)
            {
                if (part.gameObject != gameObject)
                    HideVisual(part);
            }
            transform.Rotate(Vector3.forward, (Random.value - 0.5f) * 20f);
        }

        static void HideVisual(BreakablePart part)
        {
            if (part.visual != null && part.visual.renderer != null)
                part.visual.renderer.enabled = false;
        }

        void Update()
        {
            Vector3 position = transform.position;
            if (position.y < killHeight)
                Object.Destroy(gameObject);
            if (!fallen && destroyOffscreen && (position.x < -10f || position.x > 10f))
                Object.Destroy(gameObject);
            if (Time.timeScale > 0f)
                transform.position = position + drift;
        }

        void OnCollisionEnter(Collision collision)
        {
            if (hit || collision.gameObject.tag != RoundTexts.ProjectileTag)
                return;
            ContactPoint[] contacts = collision.contacts;
            if (contacts == null || contacts.Length == 0)
                return;
            Vector3 c = contacts[0].point;
            Vector3 centre = transform.position;
            float d = Vector3.Distance(new Vector3(centre.x, centre.y, 0f), new Vector3(c.x, c.y, 0f));
            float s = ringScale;
            if (d < kCentre * s)
            {
                hit = true;
                drift = Vector3.zero;
                fallen = true;
                killHeight = -30f;
                if (collider != null)
                    collider.isTrigger = true;
                ShareMeshesWithColliders();
                foreach (Rigidbody piece in pieces)
                {
                    if (piece == null)
                        continue;
                    piece.isKinematic = false;
                    piece.AddExplosionForce(500f, centre, 6f, 0f);
                }
                foreach (BreakablePart part in partMarkers)
                {
                    if (part != null)
                        HideVisual(part);
                }
                PlaceMarker(bullseyePrefab, c);
            }
            else if (d < kInner * s)
            {
                hit = true;
                drift = Vector3.zero;
                fallen = true;
                KnockLoose(collision.rigidbody);
                PlaceMarker(innerRingPrefab, c);
            }
            else if (d < kOuter * s)
            {
                fallen = true;
                hit = true;
                KnockLoose(collision.rigidbody);
                PlaceMarker(outerRingPrefab, c);
            }
            else
            {
                PlaceMarker(missPrefab, c);
            }
            PropActions.Report("BreakableTarget");
        }

        // The whole target comes loose with the projectile's velocity (none for a bodiless one)
        // and a random spin.
        void KnockLoose(Rigidbody projectile)
        {
            Rigidbody body = rigidbody;
            if (body != null)
            {
                body.isKinematic = false;
                body.velocity = projectile != null ? projectile.velocity : Vector3.zero;
                body.angularVelocity = Random.onUnitSphere;
            }
            if (collider != null)
                collider.isTrigger = false;
        }

        void PlaceMarker(GameObject prefab, Vector3 contact)
        {
            Spawner spawner = Spawner.Instance;
            if (spawner == null || prefab == null)
                return;
            GameObject marker = spawner.Spawn(prefab);
            if (marker != null)
                marker.transform.position = contact - kMarkerShift;
        }

        public void ShareMeshesWithColliders()
        {
            foreach (MeshCollider meshCollider in GetComponentsInChildren<MeshCollider>())
            {
                MeshFilter filter = meshCollider.GetComponent<MeshFilter>();
                if (filter != null)
                    meshCollider.sharedMesh = filter.sharedMesh;
            }
        }
    }

    // Switches on its colliders at start-up.
    public class ColliderEnabler : MonoBehaviour
    {
        public Collider[] colliders;

        void Start()
        {
            if (colliders == null)
                return;
            bool enabled = false;
            foreach (Collider c in colliders)
            {
                if (c != null)
                {
                    c.enabled = true;
                    enabled = true;
                }
            }
            if (enabled)
                PropActions.Report("ColliderEnabler");
        }
    }

    // Holds one reference for the scenes that carry it; does nothing.
    public class PlaceholderBehaviour : MonoBehaviour
    {
        public GameObject reference;

        void Start()
        {
        }
    }
}
