using IlvarEngine;

namespace Arena
{
    // Turns a label to face the same way as the main camera, so that it reads left to right.
    public class Billboard : MonoBehaviour
    {
        void LateUpdate()
        {
            Camera camera = Camera.main;
            if (camera != null)
                transform.rotation = camera.transform.rotation;
        }
    }
}
