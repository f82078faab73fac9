using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace IlvarEngine
{
    // Where a ray or sweep met a collider. The engine fills the fields one by one; the layout
    // mirrors the engine's record with the collider as a managed reference.
    [StructLayout(LayoutKind.Sequential)]
    public struct RaycastHit
    {
        private Vector3 m_Point;
        private Vector3 m_Normal;
        private int m_FaceID;
        private float m_Distance;
        private Vector2 m_UV;
        private Collider m_Collider;

        public Vector3 point { get { return m_Point; } set { m_Point = value; } }

        public Vector3 normal { get { return m_Normal; } set { m_Normal = value; } }

        // The weights of the hit triangle's three vertices.
        public Vector3 barycentricCoordinate
        {
            get { return new Vector3(1.0f - (m_UV.y + m_UV.x), m_UV.x, m_UV.y); }
            set { m_UV = new Vector2(value.y, value.z); }
        }

        public float distance { get { return m_Distance; } set { m_Distance = value; } }

        public int triangleIndex { get { return m_FaceID; } }

        private static Vector2 CalculateRaycastTexCoord(Collider collider, Vector2 uv, Vector3 point, int face, int textcoord)
        {
            Vector2 value;
            INTERNAL_CALL_CalculateRaycastTexCoord(out value, collider, ref uv, ref point, face, textcoord);
            return value;
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void INTERNAL_CALL_CalculateRaycastTexCoord(out Vector2 value, Collider collider, ref Vector2 uv, ref Vector3 point, int face, int textcoord);

        public Vector2 textureCoord { get { return CalculateRaycastTexCoord(collider, m_UV, m_Point, m_FaceID, 0); } }

        public Vector2 textureCoord2 { get { return CalculateRaycastTexCoord(collider, m_UV, m_Point, m_FaceID, 1); } }

        public Vector2 textureCoord1 { get { return CalculateRaycastTexCoord(collider, m_UV, m_Point, m_FaceID, 1); } }

        public Collider collider { get { return m_Collider; } }

        public Rigidbody rigidbody { get { return collider != null ? collider.attachedRigidbody : null; } }

        // The body's transform when the collider has one, else the collider's own.
        public Transform transform
        {
            get
            {
                Rigidbody body = rigidbody;
                if (body != null)
                    return body.transform;
                if (collider != null)
                    return collider.transform;
                return null;
            }
        }
    }
}
