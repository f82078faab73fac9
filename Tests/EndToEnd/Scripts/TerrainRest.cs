using System;
using IlvarEngine;

namespace EndToEndTests
{
    // On a ball dropped on a terrain: after three seconds of 50 Hz capture frames prints where the
    // ball came to rest and how fast it still moves, then quits.
    public class TerrainRest : MonoBehaviour
    {
        private const int kFrames = 150;
        private int m_Frames;

        void Awake()
        {
            Time.captureFramerate = 50;
        }

        void Update()
        {
            if (++m_Frames != kFrames)
                return;
            Rigidbody body = GetComponent<Rigidbody>();
            Vector3 position = body.position;
            Console.WriteLine("Ball rests at: " + position.x.ToString("F3") + " " + position.y.ToString("F3") + " " + position.z.ToString("F3"));
            Console.WriteLine("Ball speed: " + body.velocity.magnitude.ToString("F3"));
            Application.Quit();
        }
    }
}
