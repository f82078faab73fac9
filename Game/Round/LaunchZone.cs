using IlvarEngine;

namespace IlvarGame
{
    // The trigger a thrown projectile crosses: it counts the throw once. Its three markers are fitted
    // to the screen's aspect ratio at start (4:3 is the layout's reference).
    public class LaunchZone : MonoBehaviour
    {
        public GameObject leftMarker;
        public GameObject rightMarker;
        public GameObject centreMarker;
        public string projectileLayer = RoundTexts.ProjectileLayer;

        void Start()
        {
            float ratio = ((float)Screen.width / Screen.height) / 0.75f;
            float shift = Mathf.Max(0f, 0.2f * (1f - ratio) * 4f);
            Move(leftMarker, shift);
            Move(rightMarker, -shift);
            Move(centreMarker, ratio);
        }

        static void Move(GameObject marker, float dx)
        {
            if (marker == null)
                return;
            Vector3 position = marker.transform.position;
            position.x += dx;
            marker.transform.position = position;
        }

        void OnTriggerEnter(Collider other)
        {
            if (other == null || other.gameObject.layer != LayerMask.NameToLayer(projectileLayer))
                return;
            Projectile projectile = other.gameObject.GetComponent<Projectile>();
            if (projectile == null || projectile.CountedAsThrown)
                return;
            projectile.CountedAsThrown = true;
            if (RoundController.Instance != null)
                RoundController.Instance.ProjectileLaunched();
        }
    }
}
