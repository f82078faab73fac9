using System;
using IlvarEngine;

namespace EndToEndTests
{
    // Asks for a screenshot in its first frame and quits in the next: the file must be written by
    // the time the player has exited.
    public class ScreenshotTaker : MonoBehaviour
    {
        private int m_Updates;

        void Update()
        {
            if (++m_Updates == 1)
            {
                Application.CaptureScreenshot("end to end shot.png");
                Console.WriteLine("Screenshot requested");
            }
            else if (m_Updates == 2)
                Application.Quit();
        }
    }
}
