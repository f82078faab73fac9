using System.Runtime.CompilerServices;

namespace IlvarEngine
{
    // Game time as the time manager keeps it, in seconds. Meaningful on the main thread only.
    public sealed class Time
    {
        private Time() {}

        // The current frame's time, or the fixed step's inside a fixed update.
        public static extern float time { [MethodImpl(MethodImplOptions.InternalCall)] get; }

        public static extern float timeSinceLevelLoad { [MethodImpl(MethodImplOptions.InternalCall)] get; }

        // Seconds covered by the current step: the frame's scaled delta time, or the fixed time
        // step while the fixed-step loop runs.
        public static extern float deltaTime { [MethodImpl(MethodImplOptions.InternalCall)] get; }

        public static extern float fixedTime { [MethodImpl(MethodImplOptions.InternalCall)] get; }

        // Set: clamped to [0.0001, 10]; a smaller maximum delta time is raised to it.
        public static extern float fixedDeltaTime
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
            [MethodImpl(MethodImplOptions.InternalCall)]
            set;
        }

        public static extern float maximumDeltaTime
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
            [MethodImpl(MethodImplOptions.InternalCall)]
            set;
        }

        public static extern float smoothDeltaTime { [MethodImpl(MethodImplOptions.InternalCall)] get; }

        // Set: values of 100 and more are refused with an error.
        public static extern float timeScale
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
            [MethodImpl(MethodImplOptions.InternalCall)]
            set;
        }

        public static extern int frameCount { [MethodImpl(MethodImplOptions.InternalCall)] get; }

        public static extern int renderedFrameCount { [MethodImpl(MethodImplOptions.InternalCall)] get; }

        public static extern float realtimeSinceStartup { [MethodImpl(MethodImplOptions.InternalCall)] get; }

        public static extern int captureFramerate
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
            [MethodImpl(MethodImplOptions.InternalCall)]
            set;
        }
    }
}
