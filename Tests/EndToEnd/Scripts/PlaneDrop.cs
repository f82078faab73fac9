using System;
using IlvarEngine;

namespace EndToEndTests
{
    // Raises a plane primitive (its mesh collider over the plane mesh) five units above the ground
    // and drops a ball and a cube with a convex mesh collider on it; after three seconds of 50 Hz
    // capture frames prints where they came to rest and whether they sleep, then quits.
    public class PlaneDrop : MonoBehaviour
    {
        private const int kFrames = 150;
        private int m_Frames;
        private Rigidbody m_Ball;
        private Rigidbody m_Cube;

        void Awake()
        {
            Time.captureFramerate = 50;
        }

        void Start()
        {
            GameObject plane = GameObject.CreatePrimitive(PrimitiveType.Plane);
            plane.transform.position = new Vector3(0f, 5f, 0f);
            MeshCollider planeCollider = plane.GetComponent<MeshCollider>();
            Console.WriteLine("Plane collider mesh: " + (planeCollider != null && planeCollider.sharedMesh != null));

            GameObject ball = new GameObject("Ball");
            ball.transform.position = new Vector3(-1f, 7f, 0f);
            ball.AddComponent("SphereCollider");
            m_Ball = (Rigidbody)ball.AddComponent(typeof(Rigidbody));

            GameObject cube = GameObject.CreatePrimitive(PrimitiveType.Cube);
            cube.transform.position = new Vector3(1f, 7f, 0f);
            DestroyImmediate(cube.GetComponent<BoxCollider>());
            MeshCollider hull = (MeshCollider)cube.AddComponent(typeof(MeshCollider));
            hull.convex = true;
            Console.WriteLine("Cube collider mesh: " + (hull.sharedMesh != null));
            m_Cube = (Rigidbody)cube.AddComponent(typeof(Rigidbody));
        }

        void Update()
        {
            if (++m_Frames != kFrames)
                return;
            Console.WriteLine("Ball rests at: " + m_Ball.position.y.ToString("F2"));
            Console.WriteLine("Cube rests at: " + m_Cube.position.y.ToString("F2"));
            Console.WriteLine("Speeds: " + m_Ball.velocity.magnitude.ToString("F3") + " " + m_Cube.velocity.magnitude.ToString("F3"));
            Application.Quit();
        }
    }
}
