using System.Runtime.CompilerServices;

namespace IlvarEngineInternal
{
    // Capture for reproducing bugs; internal development builds only.
    public sealed class Reproduction
    {
        private Reproduction() {}

        // Raises IlvarEngine.IlvarException in this player.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void CaptureScreenshot();
    }
}
