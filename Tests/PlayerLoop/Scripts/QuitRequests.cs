using IlvarEngine;

namespace PlayerTests
{
    // The quit request as scripts make it, called from the native tests.
    public static class QuitRequests
    {
        public static void Quit()
        {
            Application.Quit();
        }

        public static void QuitThenCancel()
        {
            Application.Quit();
            Application.CancelQuit();
        }

        public static bool IsPlaying()
        {
            return Application.isPlaying;
        }
    }
}
