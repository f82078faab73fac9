using System.Runtime.InteropServices;

namespace IlvarEngine
{
    // One accelerometer sample: the acceleration in g and the seconds since the previous sample.
    [StructLayout(LayoutKind.Sequential)]
    public struct AccelerationEvent
    {
        private Vector3 m_Acceleration;
        private float m_TimeDelta;

        public Vector3 acceleration { get { return m_Acceleration; } }
        public float deltaTime { get { return m_TimeDelta; } }
    }
}
