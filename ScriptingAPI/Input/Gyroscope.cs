using System.Runtime.CompilerServices;

namespace IlvarEngine
{
    // The device's gyroscope and device-motion readings of the current frame (Input.gyro).
    public sealed class Gyroscope
    {
        private int m_GyroIndex;

        internal Gyroscope(int index)
        {
            m_GyroIndex = index;
        }

        // Radians per second.
        public Vector3 rotationRate { get { Vector3 value; rotationRate_Internal(m_GyroIndex, out value); return value; } }
        public Vector3 rotationRateUnbiased { get { Vector3 value; rotationRateUnbiased_Internal(m_GyroIndex, out value); return value; } }
        // In g.
        public Vector3 gravity { get { Vector3 value; gravity_Internal(m_GyroIndex, out value); return value; } }
        public Vector3 userAcceleration { get { Vector3 value; userAcceleration_Internal(m_GyroIndex, out value); return value; } }
        // The identity until the first reading.
        public Quaternion attitude { get { Quaternion value; attitude_Internal(m_GyroIndex, out value); return value; } }

        public bool enabled
        {
            get { return getEnabled_Internal(m_GyroIndex); }
            set { setEnabled_Internal(m_GyroIndex, value); }
        }

        // Seconds between readings, kept within [1/60, 1].
        public float updateInterval
        {
            get { return getUpdateInterval_Internal(m_GyroIndex); }
            set { setUpdateInterval_Internal(m_GyroIndex, value); }
        }

        [MethodImpl(MethodImplOptions.InternalCall)] private static extern void rotationRate_Internal(int idx, out Vector3 value);

        [MethodImpl(MethodImplOptions.InternalCall)] private static extern void rotationRateUnbiased_Internal(int idx, out Vector3 value);

        [MethodImpl(MethodImplOptions.InternalCall)] private static extern void gravity_Internal(int idx, out Vector3 value);

        [MethodImpl(MethodImplOptions.InternalCall)] private static extern void userAcceleration_Internal(int idx, out Vector3 value);

        [MethodImpl(MethodImplOptions.InternalCall)] private static extern void attitude_Internal(int idx, out Quaternion value);

        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern bool getEnabled_Internal(int idx);

        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void setEnabled_Internal(int idx, bool enabled);

        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern float getUpdateInterval_Internal(int idx);

        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void setUpdateInterval_Internal(int idx, float interval);
    }
}
