using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace IlvarEngine
{
    // Layout as Touch (32 bytes): finger, position, position delta, time delta, taps, phase.
    [StructLayout(LayoutKind.Sequential)]
    public struct iPhoneTouch
    {
        private int m_FingerId;
        private Vector2 m_Position;
        private Vector2 m_PositionDelta;
        private float m_TimeDelta;
        private int m_TapCount;
        private iPhoneTouchPhase m_Phase;

        public int fingerId { get { return m_FingerId; } }
        public Vector2 position { get { return m_Position; } }
        public Vector2 deltaPosition { get { return m_PositionDelta; } }
        public float deltaTime { get { return m_TimeDelta; } }
        public int tapCount { get { return m_TapCount; } }
        public iPhoneTouchPhase phase { get { return m_Phase; } }
        public Vector2 positionDelta { get { return m_PositionDelta; } }
        public float timeDelta { get { return m_TimeDelta; } }
    }

    // Layout as AccelerationEvent (16 bytes).
    [StructLayout(LayoutKind.Sequential)]
    public struct iPhoneAccelerationEvent
    {
        private Vector3 m_Acceleration;
        private float m_TimeDelta;

        public Vector3 acceleration { get { return m_Acceleration; } }
        public float deltaTime { get { return m_TimeDelta; } }
        public float timeDelta { get { return m_TimeDelta; } }
    }

    // The older touch, motion and location input.
    public sealed class iPhoneInput
    {
        // touchCount entries in index order; empty, never null, without touches.
        public static iPhoneTouch[] touches
        {
            get
            {
                int count = touchCount;
                iPhoneTouch[] result = new iPhoneTouch[count];
                for (int i = 0; i < count; ++i)
                    result[i] = GetTouch(i);
                return result;
            }
        }

        public static iPhoneTouch GetTouch(int index) { iPhoneTouch value; GetTouch(index, out value); return value; }
        [MethodImpl(MethodImplOptions.InternalCall)] private static extern void GetTouch(int index, out iPhoneTouch value);

        public static extern int touchCount { [MethodImpl(MethodImplOptions.InternalCall)] get; }

        public static extern bool multiTouchEnabled { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }

        public static iPhoneAccelerationEvent[] accelerationEvents
        {
            get
            {
                int count = accelerationEventCount;
                iPhoneAccelerationEvent[] result = new iPhoneAccelerationEvent[count];
                for (int i = 0; i < count; ++i)
                    result[i] = GetAccelerationEvent(i);
                return result;
            }
        }

        public static iPhoneAccelerationEvent GetAccelerationEvent(int index) { iPhoneAccelerationEvent value; GetAccelerationEvent(index, out value); return value; }
        [MethodImpl(MethodImplOptions.InternalCall)] private static extern void GetAccelerationEvent(int index, out iPhoneAccelerationEvent value);

        public static extern int accelerationEventCount { [MethodImpl(MethodImplOptions.InternalCall)] get; }

        public static Vector3 acceleration
        {
            get { Vector3 value; get_acceleration(out value); return value; }
        }
        [MethodImpl(MethodImplOptions.InternalCall)] private static extern void get_acceleration(out Vector3 value);

        public static extern iPhoneOrientation orientation { [MethodImpl(MethodImplOptions.InternalCall)] get; }

        public static LocationInfo lastLocation
        {
            get { LocationInfo value; get_lastLocation(out value); return value; }
        }
        [MethodImpl(MethodImplOptions.InternalCall)] private static extern void get_lastLocation(out LocationInfo value);
    }
}
