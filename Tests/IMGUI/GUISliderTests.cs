using System;
using System.Reflection;
using IlvarEngine;

namespace IlvarTests
{
    // One GUI pass of an event over the whole screen, with an injected clock for the auto-repeat.
    internal static class Passes
    {
        internal static double now;
        static readonly Type ClipType = typeof(GUI).Assembly.GetType("IlvarEngine.GUIClip");

        internal static void UseTestClock()
        {
            typeof(GUI).GetField("clock", BindingFlags.Static | BindingFlags.NonPublic).SetValue(null, (Func<double>)(() => now));
        }

        internal static void UseRealClock()
        {
            typeof(GUI).GetField("clock", BindingFlags.Static | BindingFlags.NonPublic).SetValue(null, null);
        }

        internal static T Run<T>(EventType type, float x, float y, Func<T> pass)
        {
            GUIBindingProbe.BeginCall((int)type, x, y);
            MethodInfo push = ClipType.GetMethod("Push", BindingFlags.Static | BindingFlags.NonPublic);
            push.Invoke(null, new object[] { new Rect(0, 0, 4000, 4000), Vector2.zero, Vector2.zero, false });
            try
            {
                return pass();
            }
            finally
            {
                ClipType.GetMethod("Pop", BindingFlags.Static | BindingFlags.NonPublic).Invoke(null, null);
                GUIBindingProbe.EndCall();
            }
        }

        // With a skin of default styles current (no built-in skin in this host).
        internal static void WithSkin(Action body)
        {
            GUIStyleProbe.RegisterScript(typeof(GUISkin));
            GUISkin skin = ScriptableObject.CreateInstance<GUISkin>();
            Run(EventType.Layout, 0, 0, () => { GUI.skin = skin; return 0; });
            try
            {
                body();
            }
            finally
            {
                typeof(GUI).GetField("s_Skin", BindingFlags.Static | BindingFlags.NonPublic).SetValue(null, null);
                GUIUtility.hotControl = 0;
            }
        }

        internal static GUIStyle Fixed(float width, float height)
        {
            GUIStyle style = new GUIStyle();
            style.fixedWidth = width;
            style.fixedHeight = height;
            return style;
        }
    }

    public static class GUISliderTests
    {
        static readonly GUIStyle Trough = new GUIStyle();
        static readonly Rect Track = new Rect(0, 0, 110, 20);

        static float Slide(EventType type, float x, float value, float start, float end, GUIStyle thumb, int id)
        {
            return Passes.Run(type, x, 10, () => GUI.Slider(Track, value, 0f, start, end, Trough, thumb, true, id));
        }

        public static void ASliderFollowsPressesAndDrags()
        {
            GUIStyle thumb = Passes.Fixed(10, 0);
            const int id = 9001;
            // (event, x, value in, start, end, expected, what)
            object[][] rows = {
                new object[] { EventType.MouseDown, 55f, 0f, 0f, 100f, 50f, "a press in the trough centres the thumb under it" },
                new object[] { EventType.MouseDrag, 65f, 50f, 0f, 100f, 60f, "a drag moves by pixels per unit" },
                new object[] { EventType.MouseDrag, 500f, 60f, 0f, 100f, 100f, "clamped at the end" },
                new object[] { EventType.MouseUp, 500f, 100f, 0f, 100f, 100f, "released" },
                new object[] { EventType.MouseDown, 52f, 50f, 0f, 100f, 50f, "a press on the thumb (50-60) keeps the value" },
                new object[] { EventType.MouseDrag, 42f, 50f, 0f, 100f, 40f, "and drags from there" },
                new object[] { EventType.MouseUp, 42f, 40f, 0f, 100f, 40f, "released" },
                new object[] { EventType.MouseDown, 3f, 100f, 100f, 0f, 100f, "reversed: the thumb of 100 is at the left" },
                new object[] { EventType.MouseDrag, 13f, 100f, 100f, 0f, 90f, "dragging right decreases" },
                new object[] { EventType.MouseUp, 13f, 90f, 100f, 0f, 90f, "released" },
                new object[] { EventType.MouseDown, 15f, 50f, 100f, 0f, 90f, "a reversed press" },
                new object[] { EventType.MouseUp, 15f, 90f, 100f, 0f, 90f, "released" },
                new object[] { EventType.MouseDown, 55f, 7f, 5f, 5f, 7f, "an empty range never becomes hot" },
            };
            for (int i = 0; i < rows.Length; ++i)
            {
                object[] r = rows[i];
                float got = Slide((EventType)r[0], (float)r[1], (float)r[2], (float)r[3], (float)r[4], thumb, id);
                Check.Equal((float)r[5], got, "row " + i + ": " + r[6]);
            }
            Check.Equal(0, GUIUtility.hotControl, "nothing is hot afterwards");
            Check.Equal(7f, Slide(EventType.Repaint, 55f, 7f, 5f, 5f, thumb, id), "an empty range still draws");

            // A 4-pixel thumb (value 50 of 0-100 in a 104-pixel trough: x 50-54) is picked up within 12
            // pixels around its centre.
            GUIStyle thin = Passes.Fixed(4, 0);
            Rect track = new Rect(0, 0, 104, 20);
            float picked = Passes.Run(EventType.MouseDown, 47f, 10, () => GUI.Slider(track, 50f, 0f, 0f, 100f, Trough, thin, true, id));
            Passes.Run(EventType.MouseUp, 47f, 10, () => GUI.Slider(track, picked, 0f, 0f, 100f, Trough, thin, true, id));
            Check.Equal(50f, picked, "within the hit area");
            float jumped = Passes.Run(EventType.MouseDown, 45f, 10, () => GUI.Slider(track, 50f, 0f, 0f, 100f, Trough, thin, true, id));
            Passes.Run(EventType.MouseUp, 45f, 10, () => GUI.Slider(track, jumped, 0f, 0f, 100f, Trough, thin, true, id));
            Check.Equal(43f, jumped, "outside it the thumb jumps");
        }

        public static void AHeldTroughPagesUntilTheThumbCoversTheFinger()
        {
            Passes.UseTestClock();
            try
            {
                GUIStyle thumb = Passes.Fixed(10, 0);
                const int id = 9002;
                Passes.now = 1000;
                // Size 20 of 0-100: 1 pixel per unit, the thumb 30 pixels wide.
                float v = Passes.Run(EventType.MouseDown, 100f, 10, () => GUI.Slider(Track, 0f, 20f, 0f, 100f, Trough, thumb, true, id));
                Check.Equal(18f, v, "the press pages by 0.9 of the size");
                // (clock, expected after the repaint)
                double[][] steps = { new double[] { 1100, 18 }, new double[] { 1250, 36 }, new double[] { 1260, 36 }, new double[] { 1280, 54 },
                                     new double[] { 1310, 72 }, new double[] { 1340, 72 } };
                foreach (double[] step in steps)
                {
                    Passes.now = step[0];
                    float before = v;
                    v = Passes.Run(EventType.Repaint, 100f, 10, () => GUI.Slider(Track, before, 20f, 0f, 100f, Trough, thumb, true, id));
                    Check.Equal((float)step[1], v, "at " + step[0]);
                }
                Check.Equal(0, GUIUtility.hotControl, "the thumb reached the finger: released");
            }
            finally
            {
                Passes.UseRealClock();
                GUIUtility.hotControl = 0;
            }
        }

        static float Scrollbar(EventType type, float x, float value, float left, float right, GUIStyle button)
        {
            MethodInfo doScrollbar = typeof(GUI).GetMethod("DoScrollbar", BindingFlags.Static | BindingFlags.NonPublic);
            GUIStyle thumb = Passes.Fixed(0, 0);
            return Passes.Run(type, x, 10, () => (float)doScrollbar.Invoke(null, new object[] {
                new Rect(0, 0, 130, 20), value, 10f, left, right, Trough, thumb, button, button, true }));
        }

        public static void ScrollbarButtonsStepWhileHeld()
        {
            Passes.UseTestClock();
            try
            {
                GUIStyle button = Passes.Fixed(15, 0);
                // The right button spans 115-130. (event, clock, value in, expected)
                object[][] rows = {
                    new object[] { EventType.MouseDown, 1000.0, 50f, 50f },
                    new object[] { EventType.Repaint, 1000.0, 50f, 60f },
                    new object[] { EventType.Repaint, 1100.0, 60f, 60f },
                    new object[] { EventType.Repaint, 1250.0, 60f, 70f },
                    new object[] { EventType.Repaint, 1270.0, 70f, 70f },
                    new object[] { EventType.Repaint, 1280.0, 70f, 80f },
                    new object[] { EventType.Repaint, 1310.0, 80f, 90f },
                    new object[] { EventType.Repaint, 1340.0, 90f, 90f },
                    new object[] { EventType.MouseUp, 1350.0, 90f, 90f },
                };
                for (int i = 0; i < rows.Length; ++i)
                {
                    Passes.now = (double)rows[i][1];
                    Check.Equal((float)rows[i][3], Scrollbar((EventType)rows[i][0], 120f, (float)rows[i][2], 0f, 100f, button), "right button, row " + i);
                }
                Check.Equal(0, GUIUtility.hotControl, "released");

                // Reversed, the left button (0-15) increases.
                Passes.now = 2000;
                Check.Equal(50f, Scrollbar(EventType.MouseDown, 5f, 50f, 100f, 0f, button), "reversed press");
                Check.Equal(60f, Scrollbar(EventType.Repaint, 5f, 50f, 100f, 0f, button), "reversed first step");
                Scrollbar(EventType.MouseUp, 5f, 60f, 100f, 0f, button);
                Check.Equal(90f, Scrollbar(EventType.Layout, 5f, 95f, 100f, 0f, button), "clamped to the range less the size");

                // Buttons of no width: the trough takes the whole rect and a press at its left end is the
                // trough's (it pages down from 50 by 9).
                GUIStyle none = Passes.Fixed(0, 0);
                Check.Equal(41f, Scrollbar(EventType.MouseDown, 1f, 50f, 0f, 100f, none), "no button to press");
                Scrollbar(EventType.MouseUp, 1f, 41f, 0f, 100f, none);
            }
            finally
            {
                Passes.UseRealClock();
                GUIUtility.hotControl = 0;
            }
        }
    }
}

namespace IlvarTests
{
    public static class NativePointerReferenceTests
    {
        static NativePointerReference At(long address)
        {
            NativePointerReference r = new NativePointerReference();
            typeof(NativePointerReference).GetField("nativePointer", BindingFlags.Instance | BindingFlags.NonPublic).SetValue(r, new IntPtr(address));
            return r;
        }

        public static void EqualityFollowsTheAddress()
        {
            NativePointerReference zero = At(0), otherZero = At(0), a = At(64), sameA = At(64), b = At(128);
            Check.True(zero == null && null == zero, "a zero pointer equals null");
            Check.False(zero, "and is false");
            Check.True(zero == otherZero, "two zero pointers are equal");
            Check.True(a == sameA && !(a != sameA), "one address");
            Check.True(a != b && a != null, "different addresses, and null");
            Check.True(a, "a pointer is true");
            Check.True(zero.Equals("text"), "an unrelated object counts as null");
            Check.False(a.Equals("text"), "unless the pointer is set");
            Check.True(a.Equals(sameA) && !a.Equals(b), "Equals by address");
            Check.Equal(64, a.GetHashCode(), "hash of the address");
        }
    }
}
