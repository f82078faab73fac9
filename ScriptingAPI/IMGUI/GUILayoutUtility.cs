using System.Runtime.CompilerServices;

namespace IlvarEngine
{
    // Automatic layout's caches and passes. Until automatic layout lands the cache and pass calls do
    // nothing; the window calls reach the native windows.
    public class GUILayoutUtility
    {
        // Makes the layout cache of the script (or window) with this ID the active one.
        internal static void SelectCache(int instanceID, bool isWindow) {}
        internal static void BeginPass(int instanceID) {}
        internal static void LayoutPass() {}
        internal static void LayoutToScreen() {}
        internal static void BeginWindowPass(int windowID, GUIStyle style) {}

        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern Rect Internal_GetWindowRect(int windowID);

        internal static Rect GetWindowRect(int windowID) { return Internal_GetWindowRect(windowID); }

        internal static void MoveWindow(int windowID, Rect r)
        {
            INTERNAL_CALL_Internal_MoveWindow(windowID, ref r);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void INTERNAL_CALL_Internal_MoveWindow(int windowID, ref Rect r);

        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern Rect GetWindowsBounds();
    }
}
