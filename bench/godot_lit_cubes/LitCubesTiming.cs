using System;
using IlvarEngine;

namespace LitCubesBench
{
    // Frames unpaced at 1280 x 720: vertical sync off, no target frame rate. Times the frames after
    // a warm-up and prints the mean frame time, then quits.
    public class LitCubesTiming : MonoBehaviour
    {
        private const int kWarmupFrames = 60;
        private const int kTimedFrames = 300;
        private int m_Frames;
        private float m_Start;

        void Awake()
        {
            QualitySettings.vSyncCount = 0;
            Application.targetFrameRate = -1;
            Screen.SetResolution(1280, 720, true);
        }

        void Update()
        {
            ++m_Frames;
            if (m_Frames == kWarmupFrames)
                m_Start = Time.realtimeSinceStartup;
            else if (m_Frames == kWarmupFrames + kTimedFrames)
            {
                float ms = (Time.realtimeSinceStartup - m_Start) * 1000f / kTimedFrames;
                Console.WriteLine("Player frame ms: " + ms.ToString("F3") + " at " + Screen.width + "x" + Screen.height);
                Application.Quit();
            }
        }
    }
}
