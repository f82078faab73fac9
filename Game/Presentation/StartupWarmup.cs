using IlvarEngine;

namespace IlvarGame.Presentation
{
    // Warms the presentation up at start; SoundActive is set once its sound side has started, and
    // the settings act on application pauses only from then on.
    public class StartupWarmup : MonoBehaviour
    {
        public static bool SoundActive;

        void Start()
        {
            SoundActive = true;
        }
    }
}
