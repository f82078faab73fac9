using IlvarEngine;

namespace EndToEndTests
{
    // Captures the scene, moves the object named "Caster" 2 units along -z, captures again, quits.
    public class ShadowCapture : MonoBehaviour
    {
        private int m_Updates;

        void Update()
        {
            ++m_Updates;
            if (m_Updates == 2)
                Application.CaptureScreenshot("shadow before.png");
            else if (m_Updates == 3)
                GameObject.Find("Caster").transform.position = new Vector3(0.0f, 1.0f, -2.0f);
            else if (m_Updates == 5)
                Application.CaptureScreenshot("shadow after.png");
            else if (m_Updates == 6)
                Application.Quit();
        }
    }
}
