using System;
using IlvarEngine;

namespace EndToEndTests
{
    // Prints the screen's size in Awake; on an object named "Resolution 1280x720" asks for that
    // resolution in Start. Captures the 20th frame as "lit.png", printing the screen's size then,
    // and quits in the 22nd.
    public class LitResolutionShot : MonoBehaviour
    {
        private int m_Frames;

        void Awake()
        {
            Console.WriteLine("Awake screen " + Screen.width + " " + Screen.height);
        }

        void Start()
        {
            if (gameObject.name == "Resolution 1280x720")
                Screen.SetResolution(1280, 720, true);
        }

        void Update()
        {
            if (++m_Frames == 20)
            {
                Console.WriteLine("Captured screen " + Screen.width + " " + Screen.height);
                Application.CaptureScreenshot("lit.png");
            }
            else if (m_Frames == 22)
                Application.Quit();
        }
    }
}
