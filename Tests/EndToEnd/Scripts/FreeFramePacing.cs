using System;
using IlvarEngine;

namespace EndToEndTests
{
    // Counts frames with vertical sync off: prints the real milliseconds that 30 frame intervals
    // took after the first two frames, then goes on to 300 frames in all, prints the real
    // milliseconds from the first frame to the last and quits.
    public class FreePacingCounter
    {
        private const int kIntervals = 30;
        private const int kFrames = 300;
        private int m_Updates;
        private float m_First;
        private float m_Start;

        public static void Begin(int targetFrameRate)
        {
            QualitySettings.vSyncCount = 0;
            Application.targetFrameRate = targetFrameRate;
        }

        public void Frame()
        {
            float real = Time.realtimeSinceStartup;
            ++m_Updates;
            if (m_Updates == 1)
                m_First = real;
            if (m_Updates == 3)
                m_Start = real;
            else if (m_Updates == 3 + kIntervals)
                Console.WriteLine("Real ms for " + kIntervals + " intervals: " + (int)((real - m_Start) * 1000f));
            if (m_Updates == kFrames)
            {
                Console.WriteLine("Real ms for " + kFrames + " frames: " + (int)((real - m_First) * 1000f));
                Console.WriteLine("Frames: " + m_Updates);
                Application.Quit();
            }
        }
    }

    // Frames as fast as they can be made.
    public class FreeFramePacing : MonoBehaviour
    {
        private FreePacingCounter m_Counter = new FreePacingCounter();
        void Awake() { FreePacingCounter.Begin(-1); }
        void Update() { m_Counter.Frame(); }
    }

    // 200 frames a second: above the display link's 60.
    public class FastFramePacing : MonoBehaviour
    {
        private FreePacingCounter m_Counter = new FreePacingCounter();
        void Awake() { FreePacingCounter.Begin(200); }
        void Update() { m_Counter.Frame(); }
    }
}
