using System.Runtime.InteropServices;

namespace IlvarEngine
{
    // Half-line origin + t * direction, t >= 0, with the direction kept normalised. The layout
    // (origin, direction) is the one the native ray tests read.
    [StructLayout(LayoutKind.Sequential)]
    public struct Ray
    {
        private Vector3 m_Origin;
        private Vector3 m_Direction;

        // A direction of length 1e-5 or less becomes the zero vector.
        public Ray(Vector3 origin, Vector3 direction)
        {
            m_Origin = origin;
            m_Direction = direction.normalized;
        }

        public Vector3 origin { get { return m_Origin; } set { m_Origin = value; } }

        public Vector3 direction
        {
            get { return m_Direction; }
            set { m_Direction = value.normalized; }
        }

        public Vector3 GetPoint(float distance)
        {
            return m_Origin + m_Direction * distance;
        }

        public override string ToString()
        {
            return StringUtil.Format("Origin: {0}, Direction: {1}", m_Origin, m_Direction);
        }

        public string ToString(string format)
        {
            return StringUtil.Format("Origin: {0}, Direction: {1}", m_Origin.ToString(format), m_Direction.ToString(format));
        }
    }
}
