using System;
using System.Reflection;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

// Classes the engine looks up by name from its table of common classes before their areas of the
// scripting API exist. Each is the smallest form the look-up needs; it moves to its area's file,
// with its members, when that area lands.
namespace IlvarEngine
{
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

}
