using IlvarEngine;

namespace Fireworks
{
    // A rocket in flight: pushed by the show's wind in every physics step, it bursts at the top of
    // its climb (when it starts to fall), where the show makes the stars, the smoke, the flash and
    // the bang, and goes.
    public class Rocket : MonoBehaviour
    {
        public Rigidbody body;

        public FireworksShow show;
        public Color colour;
        // Where the launch guide said it would burst.
        public Vector3 target;

        bool m_Burst;

        void FixedUpdate()
        {
            if (m_Burst || show == null)
                return;
            body.AddForce(new Vector3(show.RocketWindAcceleration, 0f, 0f), ForceMode.Acceleration);
            if (body.velocity.y <= 0f)
            {
                m_Burst = true;
                show.Burst(this, transform.position);
                Destroy(gameObject);
            }
        }
    }
}
