using IlvarEngine;

namespace EndToEndTests
{
    // Kept with the camera through level loads: loads the second level, then the third, and
    // captures the third level's first frame ("level start.png") before quitting.
    public class LevelHopShot : MonoBehaviour
    {
        private int m_Updates;
        private int m_SinceThirdLevel = -1;

        void Awake()
        {
            DontDestroyOnLoad(gameObject);
            GameObject camera = GameObject.Find("Camera");
            if (camera != null)
                DontDestroyOnLoad(camera);
        }

        void OnLevelWasLoaded(int level)
        {
            if (level == 1)
                Application.LoadLevel(2);
            else if (level == 2)
                m_SinceThirdLevel = 0;
        }

        void Update()
        {
            if (++m_Updates == 2)
                Application.LoadLevel(1);
            if (m_SinceThirdLevel < 0)
                return;
            ++m_SinceThirdLevel;
            if (m_SinceThirdLevel == 1)
                Application.CaptureScreenshot("level start.png");
            else if (m_SinceThirdLevel == 2)
                Application.Quit();
        }
    }
}
