using IlvarEngine;

namespace PlayerTests
{
    // Tells the native test when the renderer of its game object comes into and goes out of view,
    // and when a camera finished drawing.
    public class VisibilityCounter : MonoBehaviour
    {
        void OnBecameVisible() { Record.Call("Script.OnBecameVisible"); }
        void OnBecameInvisible() { Record.Call("Script.OnBecameInvisible"); }
        void OnRenderObject() { Record.Call("Script.OnRenderObject"); }
    }
}
