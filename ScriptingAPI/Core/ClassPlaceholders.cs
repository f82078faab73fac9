using System;
using System.Reflection;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

// Classes the engine looks up by name from its table of common classes before their areas of the
// scripting API exist. Each is the smallest form the look-up needs; it moves to its area's file,
// with its members, when that area lands.
namespace IlvarEngine
{
    public sealed class NetworkView : Behaviour {}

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
