using System;
using IlvarEngine;

namespace IlvarGame
{
    // Throws a ball at the boxes named "Box0".."Box<n-1>" and, after a fixed number of physics steps
    // (0.02 s each), prints how many of them left their start and how often the ball touched one;
    // once the stack has settled it captures the frame as "demo.png" and quits in the next frame.
    // Steps, not frames: how many steps a frame runs follows the frame rate.
    public class BallThrower : MonoBehaviour
    {
        private const int kSteps = 120;
        // The stack has settled by then.
        private const int kCaptureSteps = 300;
        private const float kMoved = 0.05f;
        private const float kThrowSpeed = 25f;
        private GameObject[] m_Boxes;
        private Vector3[] m_Starts;
        private int m_Steps;
        private bool m_Captured;

        void Start()
        {
            int count = 0;
            while (GameObject.Find("Box" + count) != null)
                ++count;
            m_Boxes = new GameObject[count];
            m_Starts = new Vector3[count];
            for (int i = 0; i < count; ++i)
            {
                m_Boxes[i] = GameObject.Find("Box" + i);
                m_Starts[i] = m_Boxes[i].transform.position;
            }

            // A built-in sphere: its mesh, the default material and a sphere collider of radius 0.5.
            GameObject ball = GameObject.CreatePrimitive(PrimitiveType.Sphere);
            ball.name = "Ball";
            Rigidbody body = (Rigidbody)ball.AddComponent(typeof(Rigidbody));
            ball.AddComponent(typeof(BallHits));
            // Heavy enough to bring the stack down.
            body.mass = 5f;
            // Along the ray through the middle of the screen, as a touch there would throw it; fast
            // enough that it still reaches the stack after falling.
            Camera camera = Camera.main;
            if (camera != null)
            {
                Ray ray = camera.ScreenPointToRay(new Vector3(Screen.width * 0.5f, Screen.height * 0.5f, 0f));
                ball.transform.position = ray.origin + ray.direction * 2f;
                body.velocity = ray.direction * kThrowSpeed;
                Console.WriteLine("Aimed through the middle of the main camera's view");
            }
            else
            {
                ball.transform.position = new Vector3(-6f, 1.5f, 0f);
                body.velocity = new Vector3(15f, 1f, 0f);
            }
            Console.WriteLine("Threw the ball at " + count + " boxes");
        }

        void FixedUpdate()
        {
            ++m_Steps;
            if (m_Steps == kCaptureSteps)
            {
                Application.CaptureScreenshot("demo.png");
                m_Captured = true;
            }
            if (m_Steps != kSteps)
                return;
            int moved = 0;
            for (int i = 0; i < m_Boxes.Length; ++i)
            {
                if ((m_Boxes[i].transform.position - m_Starts[i]).magnitude > kMoved)
                    ++moved;
            }
            Console.WriteLine("Boxes moved: " + moved);
            Console.WriteLine("Ball hits: " + BallHits.s_Hits);
        }

        void Update()
        {
            if (m_Captured && m_Steps > kCaptureSteps)
                Application.Quit();
        }
    }

    // On the ball: counts the boxes it starts touching.
    public class BallHits : MonoBehaviour
    {
        internal static int s_Hits;

        void OnCollisionEnter(Collision collision)
        {
            if (collision.gameObject.name.StartsWith("Box"))
                ++s_Hits;
        }
    }
}
