using IlvarEngine;
using IlvarGame.Presentation;

namespace IlvarGame
{
    // Sounds when a moving projectile (or, with projectilesOnly off, anything) touches the object.
    public class ImpactSound : MonoBehaviour
    {
        public SoundSet player = new SoundSet();
        public bool projectilesOnly = true;

        void Awake()
        {
            if (audio == null)
                gameObject.AddComponent(typeof(AudioSource));
        }

        void OnTriggerEnter(Collider other)
        {
            Touched(other);
        }

        void OnCollisionEnter(Collision collision)
        {
            ContactPoint[] contacts = collision.contacts;
            Touched(contacts != null && contacts.Length > 0 ? contacts[0].otherCollider : collision.collider);
        }

        void Touched(Collider other)
        {
            if (projectilesOnly)
            {
                if (other == null || other.gameObject.tag != RoundTexts.ProjectileTag)
                    return;
                Rigidbody body = other.attachedRigidbody;
                if (body == null || body.velocity.sqrMagnitude <= 1f)
                    return;
            }
            if (player != null && player.clips != null && player.clips.Length > 0 && audio != null)
            {
                player.Play(audio);
                PropActions.Report("ImpactSound");
            }
        }
    }
}
