using System;
using System.Reflection;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

// Classes the engine looks up by name from its table of common classes before their areas of the
// scripting API exist. Each is the smallest form the look-up needs; it moves to its area's file,
// with its members, when that area lands.
namespace IlvarEngine
{
    // The members the mouse events read; the camera API adds the rest.
    public sealed class Camera : Behaviour
    {
        // Enabled cameras of active game objects: those drawing to the screen, then those with a
        // target texture, each by depth. A camera that no longer resolves is a null element.
        public static extern Camera[] allCameras { [MethodImpl(MethodImplOptions.InternalCall)] get; }

        public extern RenderTexture targetTexture { [MethodImpl(MethodImplOptions.InternalCall)] get; }

        // Pixels of the target, origin at the bottom left.
        public Rect pixelRect
        {
            get
            {
                Rect value;
                INTERNAL_get_pixelRect(out value);
                return value;
            }
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern void INTERNAL_get_pixelRect(out Rect value);

        // Layers whose colliders take mouse events through this camera.
        public extern int eventMask { [MethodImpl(MethodImplOptions.InternalCall)] get; }

        public extern float farClipPlane { [MethodImpl(MethodImplOptions.InternalCall)] get; }

        public extern int cullingMask { [MethodImpl(MethodImplOptions.InternalCall)] get; }

        public extern CameraClearFlags clearFlags { [MethodImpl(MethodImplOptions.InternalCall)] get; }

        // From the near clip plane through the screen point; its z is ignored.
        public Ray ScreenPointToRay(Vector3 position)
        {
            Ray value;
            INTERNAL_CALL_ScreenPointToRay(this, ref position, out value);
            return value;
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void INTERNAL_CALL_ScreenPointToRay(Camera self, ref Vector3 position, out Ray value);

        // Renders the camera now (even when disabled), restoring the device state afterwards.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void Render();

        // The same with a replacement shader chosen per material by the tag ("" draws every material
        // with the shader's first subshader); no "OnPreRender", "OnPostRender" or GUI layer.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void RenderWithShader(Shader shader, string replacementTag);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void RenderDontRestore();

        // Makes the camera current with its target, viewport and matrices; null: no current camera
        // and the screen as target.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void SetupCurrent(Camera cur);

        // Faces of the mask (bit i = face i, all 63) into a cube render texture; false when refused.
        public bool RenderToCubemap(RenderTexture cubemap, int faceMask = 63)
        {
            return Internal_RenderToCubemapRT(cubemap, faceMask);
        }

        public bool RenderToCubemap(Cubemap cubemap, int faceMask = 63)
        {
            return Internal_RenderToCubemapTexture(cubemap, faceMask);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern bool Internal_RenderToCubemapRT(RenderTexture cubemap, int faceMask);

        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern bool Internal_RenderToCubemapTexture(Cubemap cubemap, int faceMask);

        // Clears the camera's view as its clear flags say.
        [MethodImpl(MethodImplOptions.InternalCall)]
        internal extern void DoClear();
    }

    // A shader asset; the shader API adds the rest.
    public sealed class Shader : Object
    {
        // Draws every loaded shader's program variants once, so that the device compiles them now.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void WarmupAllShaders();
    }

    // What a camera clears its view to before drawing.
    public enum CameraClearFlags
    {
        Skybox = 1,
        SolidColor = 2,
        Depth = 3,
        Nothing = 4,
    }

    // The camera component that draws the GUI elements; the GUI element API adds the rest.
    public sealed class GUILayer : Behaviour
    {
        // The front-most element under the screen point, or null.
        public GUIElement HitTest(Vector3 screenPosition)
        {
            return INTERNAL_CALL_HitTest(this, ref screenPosition);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern GUIElement INTERNAL_CALL_HitTest(GUILayer self, ref Vector3 screenPosition);
    }

    public sealed class Light : Behaviour {}
    public sealed class Animation : Behaviour {}
    public class Renderer : Component {}
    public class GUIElement : Behaviour {}
    public sealed class GUIText : GUIElement {}
    public sealed class GUITexture : GUIElement {}
    public sealed class NetworkView : Behaviour {}
    public class ParticleEmitter : Component {}
    public class Motion : Object {}
    public sealed class AnimationClip : Motion {}
    public class Texture : Object {}
    public sealed class RenderTexture : Texture {}
    public class Texture2D : Texture {}
    public sealed class Cubemap : Texture2D {}
    // The mesh asset as the mesh collider names it; the mesh API adds its members.
    public sealed class Mesh : Object {}

    // Formats of render textures, by the codes with a fixed role.
    public enum RenderTextureFormat
    {
        ARGB32 = 0,
        Depth = 1,
        ARGBHalf = 2,
        Shadowmap = 3,
        Default = 7,
        DefaultHDR = 9,
    }

    // One colour or depth surface: the render texture owning it (0 for the screen) and the
    // device's surface handle.
    [StructLayout(LayoutKind.Sequential)]
    public struct RenderBuffer
    {
        internal int m_RenderTextureInstanceID;
        internal IntPtr m_BufferPtr;
    }
    public sealed class Font : Object
    {
        private static void InvokeFontTextureRebuildCallback_Internal() {}
    }

    public struct Resolution {}
    public struct Particle {}
    public struct CharacterInfo {}
    public struct Keyframe {}
    public struct BoneWeight {}
    public struct GradientColorKey {}
    public struct GradientAlphaKey {}
    public struct AnimatorStateInfo {}
    public struct AnimatorTransitionInfo {}
    public struct AnimationInfo {}

    public class GUIUtility
    {
        // The control that has the mouse (0 = none) and the one with keyboard focus.
        public static int hotControl { get { return Internal_GetHotControl(); } set { Internal_SetHotControl(value); } }
        public static extern int keyboardControl
        {
            [System.Runtime.CompilerServices.MethodImpl(System.Runtime.CompilerServices.MethodImplOptions.InternalCall)] get;
            [System.Runtime.CompilerServices.MethodImpl(System.Runtime.CompilerServices.MethodImplOptions.InternalCall)] set;
        }

        [System.Runtime.CompilerServices.MethodImpl(System.Runtime.CompilerServices.MethodImplOptions.InternalCall)]
        private static extern int Internal_GetHotControl();

        [System.Runtime.CompilerServices.MethodImpl(System.Runtime.CompilerServices.MethodImplOptions.InternalCall)]
        private static extern void Internal_SetHotControl(int value);

        internal static void BeginGUI(int skinMode, int instanceID, int useGUILayout) {}
        internal static void EndGUI(int layoutType) {}

        // Leaves the current OnGUI at once; the engine ends the GUI frame without reporting it.
        public static void ExitGUI()
        {
            throw new ExitGUIException();
        }

        // True when the exception (or the one it wraps) is the GUI's exit.
        internal static bool EndGUIFromException(Exception exception)
        {
            while (exception is TargetInvocationException && exception.InnerException != null)
                exception = exception.InnerException;
            return exception is ExitGUIException;
        }
    }

    public sealed class ExitGUIException : Exception
    {
    }


    public class GUI
    {
        public delegate void WindowFunction(int id);

        // Runs one window function for the current event; the engine calls it for each window it
        // serves.
        internal static void CallWindowDelegate(WindowFunction func, int id, GUISkin skin, int forceRect, float width, float height, GUIStyle style)
        {
            if (func != null)
                func(id);
        }
    }
}
