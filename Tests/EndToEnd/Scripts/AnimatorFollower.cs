using System;
using IlvarEngine;

namespace EndToEndTests
{
    // At a capture frame rate of 10, prints the game time and the local position of the child
    // "Hips" after the frame's animators, one line per frame, and quits after 30 frames.
    public class AnimatorFollower : MonoBehaviour
    {
        private int m_Frames;

        void Awake()
        {
            Time.captureFramerate = 10;
        }

        void LateUpdate()
        {
            Vector3 p = transform.Find("Hips").localPosition;
            Console.WriteLine("Hips at " + Time.time.ToString("R") + ": " + p.x.ToString("R") + " " + p.y.ToString("R"));
            if (++m_Frames == 30)
                Application.Quit();
        }
    }
}
