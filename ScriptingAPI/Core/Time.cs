using System.Runtime.CompilerServices;

namespace IlvarEngine
{
    // Frame timing as the time manager reports it.
    public sealed class Time
    {
        private Time() {}

        // Seconds covered by the current step: the frame's scaled delta time, or the fixed time
        // step while the fixed-step loop runs. Meaningful on the main thread only.
        public static extern float deltaTime
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }
    }
}
