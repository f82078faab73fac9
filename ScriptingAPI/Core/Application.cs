using System.Runtime.CompilerServices;

namespace IlvarEngine
{
    // The running player: quitting it, and whether its world plays.
    public sealed class Application
    {
        private Application() {}

        // Asks the player to quit: after the current frame it sends OnApplicationQuit, cleans up and
        // ends the process with status 0.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void Quit();

        // Withdraws a quit request, also from OnApplicationQuit of a quit that is not forced.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void CancelQuit();

        // True while the world runs: always in the player.
        public static extern bool isPlaying
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
        }

        // The engine's log entries reach scripts through here once log callbacks exist.
        private static void CallLogCallback(string logString, string stackTrace, int type, bool invokedOnMainThread) {}
    }
}
