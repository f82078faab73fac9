using System;
using IlvarEngine;

namespace EndToEndTests
{
    // Captures the scene at the quality level the data starts with, switches to level 1 and captures
    // again, printing what the texture module holds at each level.
    public class QualityLevels : MonoBehaviour
    {
        private int m_Updates;

        void Report()
        {
            Console.WriteLine("Level " + QualitySettings.GetQualityLevel() + " texture limit " + Texture.masterTextureLimit +
                              " anisotropic " + (int)Texture.anisotropicFiltering);
        }

        void Update()
        {
            ++m_Updates;
            if (m_Updates == 2)
            {
                Report();
                Application.CaptureScreenshot("level start.png");
            }
            else if (m_Updates == 3)
            {
                QualitySettings.SetQualityLevel(1, true);
                Report();
            }
            else if (m_Updates == 5)
                Application.CaptureScreenshot("level changed.png");
            else if (m_Updates == 6)
                Application.Quit();
        }
    }
}
