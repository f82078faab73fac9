using IlvarEngine;

namespace Arena
{
    // Circles the middle of the arena at its height, and breathes its light's range in and out.
    public class Orbit : MonoBehaviour
    {
        public float radius = 4f;
        public float speed = 40f;
        public float minRange = 3f;
        public float maxRange = 8f;

        float m_Height;

        void Start()
        {
            m_Height = transform.position.y;
        }

        void Update()
        {
            float angle = Time.time * speed * Mathf.Deg2Rad;
            transform.position = new Vector3(Mathf.Cos(angle) * radius, m_Height, Mathf.Sin(angle) * radius);
            if (light != null)
                light.range = Mathf.Lerp(minRange, maxRange, 0.5f + 0.5f * Mathf.Sin(Time.time));
        }
    }
}
