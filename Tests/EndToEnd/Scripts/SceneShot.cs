using IlvarEngine;

namespace EndToEndTests
{
    // Captures the scene once effects that fade in over a few frames (lens flares) are at full
    // strength, then quits.
    public class SceneShot : MonoBehaviour
    {
        private int m_Updates;

        void Update()
        {
            ++m_Updates;
            if (m_Updates == 40)
                Application.CaptureScreenshot("scene.png");
            else if (m_Updates == 41)
                Application.Quit();
        }
    }
}
