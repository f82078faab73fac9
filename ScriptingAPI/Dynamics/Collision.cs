using System.Collections;
using System.Runtime.InteropServices;

namespace IlvarEngine
{
    // What the collision messages carry: the other body as the receiving side sees it. The engine
    // builds one per delivered message.
    [StructLayout(LayoutKind.Sequential)]
    public class Collision
    {
        internal Vector3 m_RelativeVelocity;
        internal Rigidbody m_Rigidbody;
        internal Collider m_Collider;
        internal ContactPoint[] m_Contacts;

        public Collision() {}

        // The other body's velocity minus the receiving body's.
        public Vector3 relativeVelocity { get { return m_RelativeVelocity; } }

        // Null when the other side is static.
        public Rigidbody rigidbody { get { return m_Rigidbody; } }

        // The other body's first collider; the colliders that touched are in the contacts.
        public Collider collider { get { return m_Collider; } }

        public Transform transform { get { return m_Rigidbody != null ? m_Rigidbody.transform : m_Collider.transform; } }

        public GameObject gameObject { get { return m_Rigidbody != null ? m_Rigidbody.gameObject : m_Collider.gameObject; } }

        public ContactPoint[] contacts { get { return m_Contacts; } }

        public virtual IEnumerator GetEnumerator()
        {
            return contacts.GetEnumerator();
        }

        public Vector3 impactForceSum { get { return relativeVelocity; } }

        public Vector3 frictionForceSum { get { return Vector3.zero; } }

        public Component other { get { return m_Rigidbody != null ? (Component)m_Rigidbody : (Component)m_Collider; } }
    }
}
