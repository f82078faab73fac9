using System;
using System.Reflection;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

// Classes the engine looks up by name from its table of common classes before their areas of the
// scripting API exist. Each is the smallest form the look-up needs; it moves to its area's file,
// with its members, when that area lands.
namespace IlvarEngine
{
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

    public sealed class Animation : Behaviour {}
    public class Renderer : Component {}
    public class GUIElement : Behaviour {}
    public sealed class GUIText : GUIElement {}
    public sealed class GUITexture : GUIElement {}
    public sealed class NetworkView : Behaviour {}
    public class ParticleEmitter : Component {}
    public class Motion : Object {}
    public sealed class AnimationClip : Motion {}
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

    public struct Particle {}
    public struct CharacterInfo {}
    public struct Keyframe {}
    public struct BoneWeight {}
    public struct GradientColorKey {}
    public struct GradientAlphaKey {}
    public struct AnimatorStateInfo {}
    public struct AnimatorTransitionInfo {}
    public struct AnimationInfo {}
}
