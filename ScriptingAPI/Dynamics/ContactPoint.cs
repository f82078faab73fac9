using System.Runtime.InteropServices;

namespace IlvarEngine
{
    // One contact of a collision, as the receiving side sees it.
    [StructLayout(LayoutKind.Sequential)]
    public struct ContactPoint
    {
        internal Vector3 m_Point;
        internal Vector3 m_Normal;
        internal Collider m_ThisCollider;
        internal Collider m_OtherCollider;

        public Vector3 point { get { return m_Point; } }

        // Points from the other side towards the receiving side.
        public Vector3 normal { get { return m_Normal; } }

        public Collider thisCollider { get { return m_ThisCollider; } }

        public Collider otherCollider { get { return m_OtherCollider; } }
    }
}
