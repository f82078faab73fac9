using System;
using IlvarEngine;

namespace EndToEndTests
{
    // Adds a primitive cube below the scene's objects and reports how it was filled in, warms the
    // shaders up and renders the camera once on demand; captures the second frame and quits in the
    // third.
    public class FirstPixels : MonoBehaviour
    {
        private int m_Updates;

        void Start()
        {
            GameObject cube = GameObject.CreatePrimitive(PrimitiveType.Cube);
            cube.transform.position = new Vector3(0.0f, -1.6f, 0.0f);
            BoxCollider box = cube.GetComponent<BoxCollider>();
            Console.WriteLine("Primitive box " + box.size.x + " " + box.size.y + " " + box.size.z);
            Shader.WarmupAllShaders();
            // An on-demand render of the scene's camera, then its state as before.
            Camera camera = GameObject.Find("Camera").GetComponent<Camera>();
            camera.Render();
            Console.WriteLine("Rendered on demand");
        }

        void Update()
        {
            if (++m_Updates == 2)
                Application.CaptureScreenshot("first pixels.png");
            else if (m_Updates == 3)
                Application.Quit();
        }
    }
}
