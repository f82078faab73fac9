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

    // Destroys the camera's FinalImageFilter from inside its own call and passes the image on.
    public class RemovingImageFilter : MonoBehaviour
    {
        void OnRenderImage(RenderTexture source, RenderTexture destination)
        {
            FinalImageFilter next = GetComponent<FinalImageFilter>();
            Trace.Record("removing " + (next != null ? "the next filter" : "nothing"));
            if (next != null)
                Object.DestroyImmediate(next);
            Graphics.Blit(source, destination);
        }
    }

    // Blits the image through a material of its own that inverts the colours.
    public class InvertingImageFilter : MonoBehaviour
    {
        Material invert;

        void OnRenderImage(RenderTexture source, RenderTexture destination)
        {
            if (invert == null)
                invert = new Material("Shader \"Test/Invert\" { Properties { _MainTex (\"Base\", 2D) = \"white\" {} } " +
                    "SubShader { Pass { ZTest Always Cull Off ZWrite Off " +
                    "BindChannels { Bind \"vertex\", vertex Bind \"texcoord\", texcoord } " +
                    "SetTexture [_MainTex] { combine one - texture } } } }");
            Graphics.Blit(source, destination, invert);
            Trace.Record("inverted " + (destination != null ? "into texture" : "onto screen"));
        }
    }
}
