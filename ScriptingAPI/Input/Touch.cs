using System;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace IlvarEngine
{
    public enum TouchPhase
    {
        Began = 0,
        Moved = 1,
        Stationary = 2,
        Ended = 3,
        Canceled = 4,
    }

    // One finger on the screen in the current frame, in screen pixels (origin at the bottom left).
    // The layout of the engine's touch record.
    [StructLayout(LayoutKind.Sequential)]
    public struct Touch
    {
        private int m_FingerId;
        private Vector2 m_Position;
        private Vector2 m_PositionDelta;
        private float m_TimeDelta;
        private int m_TapCount;
        private TouchPhase m_Phase;

        public int fingerId { get { return m_FingerId; } }
        public Vector2 position { get { return m_Position; } }
        // Movement since the last frame, pixels.
        public Vector2 deltaPosition { get { return m_PositionDelta; } }
        // Seconds between the last two changes of this touch.
        public float deltaTime { get { return m_TimeDelta; } }
        public int tapCount { get { return m_TapCount; } }
        public TouchPhase phase { get { return m_Phase; } }

        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern object Internal_GetPtr(IntPtr ptr);
    }
}
