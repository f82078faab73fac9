using System;
using IlvarEngine;

namespace EndToEndTests
{
    // Captures at 25 frames a second and drops a ball on the ground, whose collision callback tries to
    // destroy the ground (see GroundDestroyer); prints how many frames missed the capture step and
    // whether the ground is gone, then quits.
    public class CallbackDestroyer : MonoBehaviour
    {
        private const int kFrames = 40;
        private const float kCaptureStep = 0.04f;
        private int m_Frames;
        private int m_OffStep;

        // Before the reset of the clock that follows the first scene's load.
        void Awake()
        {
            Time.captureFramerate = 25;
        }

        void Start()
        {
            GameObject ball = new GameObject("Ball");
            ball.transform.position = new Vector3(0f, 1.5f, 0f);
            ball.AddComponent("SphereCollider");
            ball.AddComponent(typeof(Rigidbody));
            ball.AddComponent(typeof(GroundDestroyer));
        }

        void Update()
        {
            ++m_Frames;
            if (Mathf.Abs(Time.deltaTime - kCaptureStep) > 1e-4f)
                ++m_OffStep;
            if (m_Frames != kFrames)
                return;
            Console.WriteLine("Frames off the capture step: " + m_OffStep);
            Console.WriteLine("Ground gone: " + (GroundDestroyer.s_Hit && GroundDestroyer.s_Ground == null));
            Application.Quit();
        }
    }

    // On the ball: at the first touch, destroys the touched collider and its game object immediately
    // (refused inside the callback) and then deferred.
    public class GroundDestroyer : MonoBehaviour
    {
        internal static bool s_Hit;
        internal static GameObject s_Ground;

        void OnCollisionEnter(Collision collision)
        {
            if (s_Hit)
                return;
            s_Hit = true;
            s_Ground = collision.gameObject;
            Collider collider = collision.collider;
            DestroyImmediate(collider);
            DestroyImmediate(s_Ground);
            Console.WriteLine("Alive after DestroyImmediate: " + (collider != null && s_Ground != null));
            Destroy(s_Ground);
        }
    }
}
