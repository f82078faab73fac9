using IlvarEngine;

namespace Arena
{
    // A shot flies straight on until it hits something (a crate takes the hit) or its time is up,
    // and then destroys its game object.
    public class Shot : MonoBehaviour
    {
        public float speed = 18f;
        public float lifetime = 1.5f;

        public static int Alive { get; private set; }
        public static int Hits { get; private set; }

        float m_Age;

        void OnEnable() { ++Alive; }
        void OnDisable() { --Alive; }

        void Update()
        {
            float step = speed * Time.deltaTime;
            RaycastHit hit;
            if (Physics.Raycast(transform.position, transform.forward, out hit, step))
            {
                Crate crate = hit.collider.GetComponent<Crate>();
                if (crate != null)
                {
                    crate.Hit();
                    ++Hits;
                }
                Destroy(gameObject);
                return;
            }
            transform.position += transform.forward * step;
            m_Age += Time.deltaTime;
            if (m_Age > lifetime)
                Destroy(gameObject);
        }
    }
}
