using System;
using System.Collections.Generic;
using System.Runtime.InteropServices;
using IlvarEngine;

namespace EndToEndTests
{
    // Beside the autoplayer: prints the distinct real-time steps of 30 frames, posts a scripted
    // touch down and up and prints what the next frames' touches show, prints the acceleration the
    // autoplayer laid flat and a scripted tilt as the next frame and 20 frames later read it, then
    // loads the menu scene.
    public class ScriptedPlay : MonoBehaviour
    {
        [DllImport("__Internal")] static extern int ilvar_PostScriptedTouch(int phase, float x, float y);
        [DllImport("__Internal")] static extern int ilvar_PostScriptedAcceleration(float x, float y, float z);

        int m_Frame;
        float m_Last;
        readonly List<string> m_Steps = new List<string>();

        void Update()
        {
            ++m_Frame;
            float now = Time.realtimeSinceStartup;
            if (m_Frame > 2 && m_Frame <= 32)
            {
                string step = (now - m_Last).ToString("F4");
                if (!m_Steps.Contains(step))
                    m_Steps.Add(step);
            }
            m_Last = now;
            if (m_Frame == 5)
                Console.WriteLine("Posted down: " + ilvar_PostScriptedTouch(0, 100f, 200f));
            if (m_Frame == 6 || m_Frame == 8)
                Console.WriteLine("Touches: " + DescribeTouches());
            if (m_Frame == 7)
                Console.WriteLine("Posted up: " + ilvar_PostScriptedTouch(2, 100f, 200f) + ", again: " + ilvar_PostScriptedTouch(2, 100f, 200f));
            if (m_Frame == 9)
                Console.WriteLine("Acceleration: " + Describe(Input.acceleration));
            if (m_Frame == 10)
                Console.WriteLine("Posted tilt: " + ilvar_PostScriptedAcceleration(0.5f, -0.25f, -0.75f) + ", not finite: " +
                                  ilvar_PostScriptedAcceleration(float.NaN, 0f, 0f));
            if (m_Frame == 11)
                Console.WriteLine("Acceleration: " + Describe(Input.acceleration));
            if (m_Frame == 31)
                Console.WriteLine("Acceleration 20 frames on: " + Describe(Input.acceleration));
            if (m_Frame == 40)
            {
                Console.WriteLine("Real-time steps: " + string.Join(" ", m_Steps.ToArray()));
                Console.WriteLine("Capture frame rate: " + Time.captureFramerate);
                Application.LoadLevel("Menu");
            }
        }

        static string Describe(Vector3 v)
        {
            return v.x.ToString("F2") + " " + v.y.ToString("F2") + " " + v.z.ToString("F2");
        }

        static string DescribeTouches()
        {
            string text = Input.touchCount.ToString();
            for (int i = 0; i < Input.touchCount; ++i)
            {
                Touch touch = Input.GetTouch(i);
                text += " " + touch.phase + " at " + touch.position.x.ToString("F0") + " " + touch.position.y.ToString("F0");
            }
            return text;
        }
    }
}
