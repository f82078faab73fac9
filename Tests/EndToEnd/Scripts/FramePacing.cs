using System;
using IlvarEngine;

namespace EndToEndTests
{
    // Over a fixed number of frames at the default target frame rate (no capture frame rate):
    // prints the real and the game milliseconds that passed between the Updates of the first and
    // the last frame, and whether game time ever ran ahead of real time, then quits. The frames
    // start at the first tick: the two frames before it run back to back, and the one after the
    // load advances a nominal step.
    public class FramePacing : MonoBehaviour
    {
        private const int kIntervals = 30;
        private const int kFramesBeforeTheFirstTick = 2;
        // Time.time is read at the frame's start, the real clock later in the frame: only a
        // reading error may put game time ahead.
        private const float kTolerance = 0.002f;
        private int m_Updates;
        private float m_GameStart;
        private float m_RealStart;
        private bool m_Ahead;

        void Update()
        {
            float real = Time.realtimeSinceStartup;
            if (++m_Updates <= kFramesBeforeTheFirstTick)
                return;
            if (m_Updates == kFramesBeforeTheFirstTick + 1)
            {
                m_GameStart = Time.time;
                m_RealStart = real;
                return;
            }
            float game = Time.time - m_GameStart;
            float elapsed = real - m_RealStart;
            if (game > elapsed + kTolerance)
                m_Ahead = true;
            if (m_Updates != kFramesBeforeTheFirstTick + 1 + kIntervals)
                return;
            Console.WriteLine("Frame intervals: " + kIntervals);
            Console.WriteLine("Real ms: " + (int)(elapsed * 1000f));
            Console.WriteLine("Game ms: " + (int)(game * 1000f));
            Console.WriteLine("Game time ahead of real time: " + m_Ahead);
            Application.Quit();
        }
    }
}
