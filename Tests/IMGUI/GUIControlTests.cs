using System;
using System.Reflection;
using IlvarEngine;

namespace IlvarTests
{
    public static class GUIControlTests
    {
        static GUIStyle WithMargins(int m)
        {
            GUIStyle style = new GUIStyle();
            style.margin = new RectOffset(m, m, m, m);
            return style;
        }

        static object CallGUI(string method, params object[] arguments)
        {
            foreach (MethodInfo m in typeof(GUI).GetMethods(BindingFlags.Static | BindingFlags.NonPublic | BindingFlags.Public))
            {
                if (m.Name == method && m.GetParameters().Length == arguments.Length)
                {
                    try
                    {
                        return m.Invoke(null, arguments);
                    }
                    catch (TargetInvocationException e)
                    {
                        throw e.InnerException;
                    }
                }
            }
            throw new MissingMethodException(method);
        }

        public static void GridButtonsSnapToPixelsAndSpaceByMargins()
        {
            GUIStyle s = WithMargins(4);
            Rect[] rects = (Rect[])CallGUI("ButtonGridRects", new Rect(0, 0, 300, 20), 3, 3, (300f - 8f) / 3f, 20f, s, s, s, s, false);
            Check.Equal(8, (int)CallGUI("TotalHorizontalSpacing", 3, s, s, s, s), "spacing");
            Check.Equal(new Rect(0, 0, 97, 20), rects[0], "first");
            Check.Equal(new Rect(101, 0, 98, 20), rects[1], "second");
            Check.Equal(new Rect(203, 0, 97, 20), rects[2], "third ends at 300");

            Rect[] grid = (Rect[])CallGUI("ButtonGridRects", new Rect(0, 0, 100, 68), 5, 2, 48f, 20f, s, s, s, s, false);
            Check.Equal(new Rect(0, 48, 48, 20), grid[4], "five by two: the fifth alone on the third row");
            Check.Equal(1, (int)CallGUI("ButtonGridHitTest", grid, new Vector2(1000, 2), true), "the nearest");
            Check.Equal(-1, (int)CallGUI("ButtonGridHitTest", grid, new Vector2(1000, 2), false), "none under the point");
        }

        public static void AGridSelectsOnTheReleaseNearestTheFinger()
        {
            Passes.WithSkin(() => {
                GUIStyle s = WithMargins(4);
                string[] three = { "a", "b", "c" };
                Rect bar = new Rect(0, 0, 300, 20);
                Check.Equal(0, Passes.Run(EventType.MouseDown, 20, 10, () => GUI.Toolbar(bar, 0, three, s)), "the press selects nothing yet");
                Check.True(GUIUtility.hotControl != 0, "the toolbar is hot");
                GUI.changed = false;
                Check.Equal(2, Passes.Run(EventType.MouseUp, 1000, 500, () => GUI.Toolbar(bar, 0, three, s)), "released outside: the nearest");
                Check.True(GUI.changed, "and changed");
                Check.Equal(-1, Passes.Run(EventType.Repaint, 20, 10, () => GUI.Toolbar(bar, -1, three, s)), "none selected draws");
                Check.Equal(4, Passes.Run(EventType.Repaint, 20, 10, () => GUI.SelectionGrid(bar, 4, new string[0], 2, s)), "an empty grid");
                Check.Raises<DivideByZeroException>(() => Passes.Run(EventType.Repaint, 20, 10, () => GUI.SelectionGrid(bar, 0, three, 0, s)),
                                                    "The grid's xCount is 0: it needs at least one column.", "no columns");
                // Fewer than none drew nothing in sight, and a press and release still picked a button.
                foreach (int columns in new int[] { -1, int.MinValue })
                {
                    foreach (EventType type in new EventType[] { EventType.Repaint, EventType.MouseDown })
                        Check.Throws<ArgumentOutOfRangeException>(() => Passes.Run(type, 20, 10, () => GUI.SelectionGrid(bar, 0, three, columns, s)),
                                                                  columns + " columns, " + type);
                    Check.Equal(0, GUIUtility.hotControl, "no press taken with " + columns + " columns");
                }
            });
        }

        public static void AButtonUnderABoxGetsThePress()
        {
            GUIStyle style = new GUIStyle();
            Rect r = new Rect(10, 10, 50, 20);
            Func<bool> pass = () => {
                GUI.Box(r, GUIContent.none, style);
                return GUI.Button(r, GUIContent.none, style);
            };
            Check.False(Passes.Run(EventType.MouseDown, 20, 20, pass), "pressed");
            Check.True(GUIUtility.hotControl != 0, "the button took the press");
            Check.True(Passes.Run(EventType.MouseUp, 20, 20, pass), "a click");
            Check.Equal(0, GUIUtility.hotControl, "released");
        }

        public static void ARepeatButtonIsTrueWhileHeldInside()
        {
            GUIStyle style = new GUIStyle();
            Rect r = new Rect(10, 10, 50, 20);
            Func<bool> pass = () => GUI.RepeatButton(r, GUIContent.none, style);
            Check.False(Passes.Run(EventType.MouseDown, 20, 20, pass), "the press");
            for (int i = 0; i < 3; ++i)
                Check.True(Passes.Run(EventType.Repaint, 20, 20, pass), "held inside, repaint " + i);
            Check.False(Passes.Run(EventType.Repaint, 200, 20, pass), "held, dragged outside");
            Check.False(Passes.Run(EventType.MouseUp, 200, 20, pass), "released outside");
            Check.Equal(0, GUIUtility.hotControl, "released");
            Check.False(Passes.Run(EventType.MouseDown, 200, 20, pass), "pressed outside");
            Check.Equal(0, GUIUtility.hotControl, "never hot");
            Check.False(Passes.Run(EventType.Repaint, 20, 20, pass), "not held");
        }
    }
}

namespace IlvarTests
{
    public static class GUITextureTests
    {
        // What DrawTexture hands the graphics drawing API: "screen x y w h source x y w h", or "" for nothing.
        static string Draw(EventType type, Rect position, Texture image, ScaleMode mode)
        {
            MethodInfo draw = typeof(GUI).GetMethod("TextureDrawFor", BindingFlags.Static | BindingFlags.NonPublic);
            object[] arguments = { position, image, mode, true, 0f, null };
            bool drawn = Passes.Run(type, 0, 0, () => (bool)draw.Invoke(null, arguments));
            if (!drawn)
                return "";
            object record = arguments[5];
            Rect screen = (Rect)record.GetType().GetField("screenRect").GetValue(record);
            Rect source = (Rect)record.GetType().GetField("sourceRect").GetValue(record);
            return string.Format("screen {0} {1} {2} {3} source {4} {5} {6} {7}", screen.x, screen.y, screen.width, screen.height, source.x, source.y,
                                 source.width, source.height);
        }

        public static void ScaleModesPlaceTheImage()
        {
            Texture2D image = GUIBindingProbe.MakeTexture(256, 128);
            Check.True(image != null, "a texture");
            Rect r = new Rect(10, 20, 100, 100);
            // (mode, event, handed on)
            object[][] rows = {
                new object[] { ScaleMode.ScaleToFit, EventType.Repaint, "screen 10 45 100 50 source 0 0 1 1" },
                new object[] { ScaleMode.ScaleAndCrop, EventType.Repaint, "screen 10 20 100 100 source 0.25 0 0.5 1" },
                new object[] { ScaleMode.StretchToFill, EventType.Repaint, "screen 10 20 100 100 source 0 0 1 1" },
                new object[] { (ScaleMode)3, EventType.Repaint, "" },
                new object[] { ScaleMode.ScaleToFit, EventType.Layout, "" },
            };
            TestHost.TakeLogMessages();
            foreach (object[] row in rows)
                Check.Equal((string)row[2], Draw((EventType)row[1], r, image, (ScaleMode)row[0]), row[0] + " on " + row[1]);
            Check.Equal(0, TestHost.TakeLogMessages().Length, "nothing logged");
            Check.Equal("", Draw(EventType.Repaint, r, null, ScaleMode.StretchToFill), "no image draws nothing");
            Check.Equal(1, TestHost.TakeLogMessages().Length, "and logs once");
        }
    }
}
