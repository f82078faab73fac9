using System;
using System.Reflection;
using IlvarEngine;

namespace IlvarTests
{
    public static class GUIBindingProbe
    {
        // Sets the native tooltips; null leaves one unset.
        [System.Runtime.CompilerServices.MethodImpl(System.Runtime.CompilerServices.MethodImplOptions.InternalCall)]
        public static extern void SetTooltips(string mouse, string keyboard);

        [System.Runtime.CompilerServices.MethodImpl(System.Runtime.CompilerServices.MethodImplOptions.InternalCall)]
        public static extern void SetCompositionString(string text);

        // The screen size the shell reports.
        [System.Runtime.CompilerServices.MethodImpl(System.Runtime.CompilerServices.MethodImplOptions.InternalCall)]
        public static extern void SetScreenSize(int width, int height);

        // Opens (and closes) a GUI call over a fresh event of the type with the mouse at (x, y).
        [System.Runtime.CompilerServices.MethodImpl(System.Runtime.CompilerServices.MethodImplOptions.InternalCall)]
        public static extern void BeginCall(int eventType, float x, float y);

        [System.Runtime.CompilerServices.MethodImpl(System.Runtime.CompilerServices.MethodImplOptions.InternalCall)]
        public static extern void EndCall();

        // "rect forceRect modal" of the window with the ID, or "none".
        [System.Runtime.CompilerServices.MethodImpl(System.Runtime.CompilerServices.MethodImplOptions.InternalCall)]
        public static extern string DescribeWindow(int id);

        [System.Runtime.CompilerServices.MethodImpl(System.Runtime.CompilerServices.MethodImplOptions.InternalCall)]
        public static extern void DropWindows();

        // A texture of the size, as the engine makes it (no device).
        [System.Runtime.CompilerServices.MethodImpl(System.Runtime.CompilerServices.MethodImplOptions.InternalCall)]
        public static extern Texture2D MakeTexture(int width, int height);

        // The engine's copy buffer as the host shell reads it.
        [System.Runtime.CompilerServices.MethodImpl(System.Runtime.CompilerServices.MethodImplOptions.InternalCall)]
        public static extern string NativeCopyBuffer();
    }

    public static class GUIBindingTests
    {
        static object CallStatic(Type type, string method, params object[] arguments)
        {
            MethodInfo m = type.GetMethod(method, BindingFlags.Static | BindingFlags.NonPublic | BindingFlags.Public);
            try
            {
                return m.Invoke(null, arguments);
            }
            catch (TargetInvocationException e)
            {
                throw e.InnerException;
            }
        }

        static readonly Type ClipType = typeof(GUI).Assembly.GetType("IlvarEngine.GUIClip");

        static object Clip(string method, object argument)
        {
            MethodInfo m = ClipType.GetMethod(method, BindingFlags.Static | BindingFlags.NonPublic | BindingFlags.Public, null, new[] { argument.GetType() }, null);
            return m.Invoke(null, new[] { argument });
        }

        static Rect TopRect()
        {
            object[] arguments = { null };
            ClipType.GetMethod("GetTopRect", BindingFlags.Static | BindingFlags.NonPublic).Invoke(null, arguments);
            return (Rect)arguments[0];
        }

        static Rect WindowRect(int id)
        {
            Rect rect;
            GUILayoutUtility.Internal_GetWindowRect(id, out rect);
            return rect;
        }

        static bool EndGUIFromException(Exception e)
        {
            return (bool)typeof(GUIUtility).GetMethod("EndGUIFromException", BindingFlags.Static | BindingFlags.NonPublic).Invoke(null, new object[] { e });
        }

        static object GetStatic(Type type, string property)
        {
            return type.GetProperty(property, BindingFlags.Static | BindingFlags.NonPublic | BindingFlags.Public).GetValue(null, null);
        }

        public static void StateCallsRoundTrip()
        {
            Color c = new Color(0.25f, 0.5f, 0.75f, 1f);
            GUI.color = c;
            GUI.backgroundColor = new Color(0, 1, 0, 0.5f);
            GUI.contentColor = new Color(1, 0, 0, 1);
            Check.Equal(c, GUI.color, "color");
            Check.Equal(new Color(0, 1, 0, 0.5f), GUI.backgroundColor, "background colour");
            Check.Equal(new Color(1, 0, 0, 1), GUI.contentColor, "content colour");
            GUI.color = GUI.backgroundColor = GUI.contentColor = Color.white;
            GUI.changed = true;
            Check.True(GUI.changed, "changed");
            GUI.changed = false;
            GUI.enabled = false;
            Check.False(GUI.enabled, "enabled");
            GUI.enabled = true;
            GUI.depth = -3;
            Check.Equal(-3, GUI.depth, "depth");
            GUI.depth = 0;
            Check.True((bool)GetStatic(typeof(GUI), "usePageScrollbars"), "page scrollbars");
            int first = (int)CallStatic(typeof(GUIUtility), "GetPermanentControlID");
            Check.Equal(first + 1, (int)CallStatic(typeof(GUIUtility), "GetPermanentControlID"), "permanent IDs count up");
            GUIUtility.keyboardControl = 42;
            Check.Equal(42, GUIUtility.keyboardControl, "keyboard control");
            GUIUtility.keyboardControl = 0;
            GUIUtility.hotControl = 7;
            Check.Equal(7, GUIUtility.hotControl, "hot control");
            GUIUtility.hotControl = 0;
            GUIUtility.systemCopyBuffer = "copied \u00e9";
            Check.Equal("copied \u00e9", GUIUtility.systemCopyBuffer, "copy buffer");
            Check.Equal("copied \u00e9", GUIBindingProbe.NativeCopyBuffer(), "the engine's copy buffer");
            GUIUtility.systemCopyBuffer = "";
            Check.Equal(null, CallStatic(typeof(GUIUtility), "LoadSkin", 1), "skin 1 is none");
        }

        public static void TooltipsPreferTheMouseOne()
        {
            string[,] rows = { { "m", "k", "m", "m" }, { null, "k", "k", null }, { "m", null, "m", "m" }, { null, null, "", null } };
            for (int i = 0; i < rows.GetLength(0); ++i)
            {
                GUIBindingProbe.SetTooltips(rows[i, 0], rows[i, 1]);
                Check.Equal(rows[i, 2], GUI.tooltip, "tooltip, row " + i);
                Check.Equal(rows[i, 3], GetStatic(typeof(GUI), "mouseTooltip"), "mouse tooltip, row " + i);
            }
            GUI.tooltip = "both";
            Check.Equal("both", GetStatic(typeof(GUI), "mouseTooltip"), "setting sets the mouse one");
            GUIBindingProbe.SetTooltips(null, "both");
            Check.Equal("both", GUI.tooltip, "and the keyboard one");
            GUIBindingProbe.SetTooltips(null, null);
        }

        static void NoWindow(int id) {}

        public static void ModalWindowsForceTheirRect()
        {
            GUIBindingProbe.BeginCall((int)EventType.Layout, 0, 0);
            try
            {
                GUIStyle style = new GUIStyle();
                Rect r = (Rect)CallStatic(typeof(GUI), "DoModalWindow", 5, new Rect(1, 2, 30, 40), (GUI.WindowCallback)NoWindow, GUIContent.none, style, null);
                Check.Equal(new Rect(1, 2, 30, 40), r, "the modal window's rect");
                Check.Equal("(1 2 30 40) forceRect modal", GUIBindingProbe.DescribeWindow(5), "forced and modal");
                Check.True(GUIUtility.hasModalWindow, "a modal window exists");
                CallStatic(typeof(GUI), "DoWindow", 6, new Rect(5, 5, 10, 10), (GUI.WindowCallback)NoWindow, GUIContent.none, style, null, false);
                Check.Equal("(5 5 10 10)", GUIBindingProbe.DescribeWindow(6), "a plain window");
                Check.Equal(new Rect(5, 5, 10, 10), WindowRect(6), "its rect");
                GUILayoutUtility.Internal_MoveWindow(6, new Rect(7, 8, 10, 10));
                Check.Equal(new Rect(7, 8, 10, 10), WindowRect(6), "moved");
                Check.Equal(new Rect(0, 0, 0, 0), WindowRect(99), "no such window");
            }
            finally
            {
                GUIBindingProbe.EndCall();
                GUIBindingProbe.DropWindows();
            }
            Check.False(GUIUtility.hasModalWindow, "none after dropping");
        }

        public static void ClipCallsMoveTheEventsMouse()
        {
            GUIBindingProbe.BeginCall((int)EventType.MouseDown, 50, 60);
            try
            {
                Check.Equal(new Vector2(50, 60), Event.current.mousePosition, "outside any group");
                CallStatic(ClipType, "Push", new Rect(10, 20, 100, 100), new Vector2(0, 5), Vector2.zero, false);
                Check.Equal(new Vector2(40, 35), Event.current.mousePosition, "in the group, scrolled by 5");
                Check.Equal(new Rect(10, 20, 100, 100), TopRect(), "top rect");
                Check.True((bool)GetStatic(ClipType, "enabled"), "the mouse is inside");
                Check.Equal(new Vector2(50, 60), Clip("Unclip", new Vector2(40, 35)), "unclip");
                Check.Equal(new Vector2(40, 35), Clip("Clip", new Vector2(50, 60)), "clip");
                Check.Equal(new Vector2(50, 60), CallStatic(ClipType, "GetAbsoluteMousePosition"), "absolute mouse");
                CallStatic(ClipType, "SetMatrix", Matrix4x4.Scale(new Vector3(2, 2, 1)));
                Check.Equal(Matrix4x4.Scale(new Vector3(2, 2, 1)), GUI.matrix, "the matrix");
                Check.Equal(new Vector2(15, 5), Event.current.mousePosition, "the matrix applies to the mouse");
                GUI.matrix = Matrix4x4.identity;
                CallStatic(ClipType, "Pop");
                Check.Equal(new Vector2(50, 60), Event.current.mousePosition, "popped");
            }
            finally
            {
                GUIBindingProbe.EndCall();
            }
        }

        public static void GUIUtilityCallsAndConversions()
        {
            Check.False(EndGUIFromException(null), "null is no exit");
            Check.False(EndGUIFromException(new InvalidOperationException()), "another exception");
            Check.True(EndGUIFromException(new ExitGUIException()), "the exit");
            Check.True(EndGUIFromException(new TargetInvocationException(new ExitGUIException())), "an inner exit");
            Check.Throws<ArgumentException>(() => CallStatic(typeof(GUIUtility), "RequireGUIPass"), "outside OnGUI");
            Check.Throws<ArgumentException>(() => { GUISkin s = GUI.skin; }, "GUI.skin outside OnGUI");

            GUIBindingProbe.BeginCall((int)EventType.Repaint, 0, 0);
            try
            {
                CallStatic(typeof(GUIUtility), "RequireGUIPass");
                CallStatic(ClipType, "Push", new Rect(10, 20, 100, 100), Vector2.zero, Vector2.zero, false);
                Check.Equal(new Rect(15, 27, 30, 40), GUIUtility.GUIRectToScreen(new Rect(5, 7, 30, 40)), "the origin moves, the size stays");
                Check.Equal(new Vector2(5, 7), GUIUtility.ScreenPointToGUI(new Vector2(15, 27)), "screen to GUI");

                // Under a scale of 2 in this group the pivot (1, 1) converts to (12, 22) with the
                // matrix and to (11, 21) without it.
                GUI.matrix = Matrix4x4.Scale(new Vector3(2, 2, 1));
                GUIUtility.ScaleAround(new Vector2(3, 3), new Vector2(1, 1));
                Vector3 p = GUI.matrix.MultiplyPoint(new Vector3(1, 1, 0));
                Check.Near(-18, p.x, 1e-4, "scaling about the pivot under the matrix: x");
                Check.Near(-38, p.y, 1e-4, "scaling about the pivot under the matrix: y");
                GUI.matrix = Matrix4x4.Scale(new Vector3(2, 2, 1));
                GUIUtility.RotateAround(180, new Vector2(1, 1));
                Vector3 q = GUI.matrix.MultiplyPoint(new Vector3(0, 0, 0));
                Check.Near(22, q.x, 1e-4, "rotation about the unscaled pivot: x");
                Check.Near(42, q.y, 1e-4, "rotation about the unscaled pivot: y");
                GUI.matrix = Matrix4x4.identity;
                CallStatic(ClipType, "Pop");
            }
            finally
            {
                GUIBindingProbe.EndCall();
            }
        }
    }
}

namespace IlvarTests
{
    public static class GUIPassTests
    {
        static void Call(string method, params object[] arguments)
        {
            try
            {
                typeof(GUIUtility).GetMethod(method, BindingFlags.Static | BindingFlags.NonPublic).Invoke(null, arguments);
            }
            catch (TargetInvocationException e)
            {
                throw e.InnerException;
            }
        }

        static int Static(string field)
        {
            return (int)typeof(GUIUtility).GetField(field, BindingFlags.Static | BindingFlags.NonPublic).GetValue(null);
        }

        public static void BeginAndEndGUIKeepTheCallsState()
        {
            GUIBindingProbe.BeginCall((int)EventType.Layout, 0, 0);
            try
            {
                GUI.changed = true;
                Call("BeginGUI", 3, 1234, 1);
                Check.Equal(3, Static("skinMode"), "the skin number");
                Check.Equal(1234, Static("originalID"), "the script's ID");
                Check.False(GUI.changed, "changed reset");
                Check.Equal(null, GUI.skin, "no built-in skin in this host: the default is none");
                // Layout types 0, 1, 2 and 5 in a layout event end without raising.
                foreach (int layoutType in new[] { 0, 1, 2, 5 })
                    Call("EndGUI", layoutType);
            }
            finally
            {
                GUIBindingProbe.EndCall();
            }
        }
    }
}

namespace IlvarTests
{
    // Drops what the GUI's statics still hold (the current skin, the shared empty and error styles,
    // the controls' state objects and the keyboards their editors keep), so that the finalizers free
    // the records at the end.
    public static class GUIStaticsCleanup
    {
        public static void DropTheGUIsStatics()
        {
            const BindingFlags statics = BindingFlags.Static | BindingFlags.NonPublic;
            typeof(GUI).GetField("s_Skin", statics).SetValue(null, null);
            typeof(GUISkin).GetField("current", statics).SetValue(null, null);
            // Made again on the next use.
            typeof(GUISkin).GetField("s_Error", statics).SetValue(null, null);
            typeof(GUIStyle).GetField("s_None", statics).SetValue(null, null);
            Type cache = typeof(GUI).Assembly.GetType("IlvarEngine.GUIControlStateCache");
            object states = cache.GetField("s_States", statics).GetValue(null);
            states.GetType().GetMethod("Clear").Invoke(states, null);
        }
    }
}
