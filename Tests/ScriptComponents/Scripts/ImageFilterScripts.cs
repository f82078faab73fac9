using IlvarEngine;
using IlvarTests;

namespace ScriptTests
{
    // Image effects on a camera: each call records what it was handed.
    public class FinalImageFilter : MonoBehaviour
    {
        void OnRenderImage(RenderTexture source, RenderTexture destination)
        {
            Trace.Record("final " + (source != null ? "texture" : "null") + " -> " + (destination != null ? "texture" : "screen"));
        }
    }

    public class OpaqueImageFilter : MonoBehaviour
    {
        [ImageEffectOpaque]
        void OnRenderImage(RenderTexture source, RenderTexture destination)
        {
            Trace.Record("opaque " + (source != null ? "texture" : "null") + " -> " + (destination != null ? "texture" : "screen"));
        }
    }
}
