using System;
using System.Reflection;
using System.Runtime.CompilerServices;

namespace IlvarEngine
{
    // How a control takes part in keyboard focus: plain controls, keyboard controls (text fields)
    // and passive ones that never take a control name.
    public enum FocusType
    {
        Native = 0,
        Keyboard = 1,
        Passive = 2,
    }

    // The managed half of every GUI call: the engine calls BeginGUI before a script's OnGUI and
    // EndGUI (or EndGUIFromException) after it. Hands out control IDs, holds the hot control and the
    // per-control state objects, loads the built-in skin and converts between GUI and screen space.
    public class GUIUtility
    {
        internal static int skinMode;
        internal static int originalID;

        public static int GetControlID(FocusType focus) { return GetControlID(0, focus); }
        public static int GetControlID(GUIContent contents, FocusType focus) { return GetControlID(contents.GetHashCode(), focus); }
        public static int GetControlID(FocusType focus, Rect position) { return Internal_GetNextControlID2(0, focus, position); }
        public static int GetControlID(int hint, FocusType focus, Rect position) { return Internal_GetNextControlID2(hint, focus, position); }
        public static int GetControlID(GUIContent contents, FocusType focus, Rect position)
        {
            return Internal_GetNextControlID2(contents.GetHashCode(), focus, position);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern int GetControlID(int hint, FocusType focus);

        private static int Internal_GetNextControlID2(int hint, FocusType focusType, Rect rect)
        {
            return INTERNAL_CALL_Internal_GetNextControlID2(hint, focusType, ref rect);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern int INTERNAL_CALL_Internal_GetNextControlID2(int hint, FocusType focusType, ref Rect rect);

        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern int GetPermanentControlID();

        // The control that has the mouse (0 = none) and the one with keyboard focus.
        public static int hotControl { get { return Internal_GetHotControl(); } set { Internal_SetHotControl(value); } }

        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern int Internal_GetHotControl();

        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void Internal_SetHotControl(int value);

        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern void UpdateUndoName();

        public static extern int keyboardControl { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }

        [MethodImpl(MethodImplOptions.InternalCall)]
        internal static extern void SetDidGUIWindowsEatLastEvent(bool value);

        // The text copied and pasted by text fields, shared with the platform.
        public static extern string systemCopyBuffer { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }

        // Answers whatever the built-in resource is; LoadSkin keeps it only when it is a skin.
        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern Object Internal_LoadSkin(int skinNo, Type type);

        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern void Internal_ExitGUI();

        [MethodImpl(MethodImplOptions.InternalCall)]
        private static extern int Internal_GetGUIDepth();

        internal static extern bool mouseUsed { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }

        public static extern bool hasModalWindow { [MethodImpl(MethodImplOptions.InternalCall)] get; }

        // Set while a text field has the keyboard, so the input manager leaves the keys to it.
        internal static extern bool textFieldInput { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }

        // The state object of a control, made on first use; FindControlState only looks.
        public static object GetControlState(Type t, int controlID) { return GUIControlStateCache.GetOrCreate(t, controlID); }
        public static object FindControlState(Type t, int controlID) { return GUIControlStateCache.Query(t, controlID); }

        internal static GUISkin LoadSkin(int skinNo)
        {
            return Internal_LoadSkin(skinNo, typeof(GUISkin)) as GUISkin;
        }

        internal static GUISkin GetDefaultSkin() { return LoadSkin(skinMode); }

        // Start of a GUI call: the engine has raised the GUI depth and reset the native state.
        internal static void BeginGUI(int skinMode, int instanceID, int useGUILayout)
        {
            GUIUtility.skinMode = skinMode;
            originalID = instanceID;
            GUI.DoSetSkin(null);
            if (useGUILayout != 0)
            {
                GUILayoutUtility.SelectCache(instanceID, false);
                GUILayoutUtility.BeginPass(instanceID);
            }
            GUI.changed = false;
        }

        // End of a GUI call that returned normally; layoutType 1 lays the call out, 2 lays it out
        // to the screen, anything else lays nothing out.
        internal static void EndGUI(int layoutType)
        {
            try
            {
                if (Event.current.type == EventType.Layout)
                {
                    switch (layoutType)
                    {
                        case 1: GUILayoutUtility.LayoutPass(); break;
                        case 2: GUILayoutUtility.LayoutToScreen(); break;
                    }
                }
                GUILayoutUtility.SelectCache(originalID, false);
            }
            finally
            {
                Internal_ExitGUI();
            }
        }

        // True when the exception (or the one it wraps) is the GUI's exit.
        internal static bool EndGUIFromException(Exception exception)
        {
            if (exception == null)
                return false;
            if (!(exception is ExitGUIException) && !(exception.InnerException is ExitGUIException))
                return false;
            Internal_ExitGUI();
            return true;
        }

        // Raises when no GUI call is in progress.
        internal static void RequireGUIPass()
        {
            if (Internal_GetGUIDepth() <= 0)
                throw new ArgumentException("GUI functions can only be called from inside OnGUI.");
        }

        // Leaves the current OnGUI at once; the engine ends the GUI frame without reporting it.
        public static void ExitGUI()
        {
            throw new ExitGUIException();
        }

        public static Vector2 GUIPointToScreen(Vector2 guiPoint) { return GUIClip.Unclip(guiPoint); }

        // The origin converted, the size kept.
        public static Rect GUIRectToScreen(Rect guiRect)
        {
            Vector2 origin = GUIPointToScreen(new Vector2(guiRect.x, guiRect.y));
            guiRect.x = origin.x;
            guiRect.y = origin.y;
            return guiRect;
        }

        public static Vector2 ScreenPointToGUI(Vector2 screenPoint) { return GUIClip.Clip(screenPoint); }

        // Rotates the GUI about a pivot given in GUI space; the pivot is converted with no matrix.
        public static void RotateAround(float angle, Vector2 pivotPoint)
        {
            Matrix4x4 m = GUI.matrix;
            GUI.matrix = Matrix4x4.identity;
            Vector2 p = GUIClip.Unclip(pivotPoint);
            Matrix4x4 rotated = Matrix4x4.TRS(p, Quaternion.Euler(0, 0, angle), Vector3.one) * Matrix4x4.TRS(-p, Quaternion.identity, Vector3.one);
            GUI.matrix = rotated * m;
        }

        // Scales the GUI about a pivot given in GUI space; the pivot is converted with the matrix.
        public static void ScaleAround(Vector2 scale, Vector2 pivotPoint)
        {
            Matrix4x4 m = GUI.matrix;
            Vector2 p = GUIClip.Unclip(pivotPoint);
            Matrix4x4 scaled = Matrix4x4.TRS(p, Quaternion.identity, new Vector3(scale.x, scale.y, 1)) * Matrix4x4.TRS(-p, Quaternion.identity, Vector3.one);
            GUI.matrix = scaled * m;
        }
    }

    // Thrown by GUIUtility.ExitGUI to leave OnGUI at once.
    public sealed class ExitGUIException : Exception
    {
    }
}
