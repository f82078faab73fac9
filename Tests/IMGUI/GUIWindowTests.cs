using System;
using System.Reflection;
using IlvarEngine;

namespace IlvarTests
{
    public static class GUIWindowTests
    {
        static bool s_UseFirst;
        static Rect s_Drag;

        static void Draggable(int id)
        {
            if (s_UseFirst && Event.current.type == EventType.MouseDown)
                Event.current.Use();
            if (s_Drag.width > 0)
                GUI.DragWindow(s_Drag);
            else
                GUI.DragWindow();
        }

        // The window pass around a behaviour's declaration of the window at rect, in the GUI
        // manager's order; answers what the declaration returned.
        static Rect Pass(EventType type, float x, float y, Rect rect, GUIStyle style)
        {
            return Passes.Run(type, x, y, () => {
                typeof(GUI).GetMethod("BeginWindows", BindingFlags.Static | BindingFlags.NonPublic).Invoke(null, new object[] { 0, 0 });
                Rect r = GUI.Window(1, rect, Draggable, "w", style);
                typeof(GUI).GetMethod("EndWindows", BindingFlags.Static | BindingFlags.NonPublic).Invoke(null, null);
                return r;
            });
        }

        // Each event after a layout pass, as the GUI manager sends them; the script keeps the rect
        // the window answers.
        static Rect DragBy20(Rect start, float grabX, float grabY, GUIStyle style)
        {
            Rect rect = start;
            EventType[] events = { EventType.MouseDown, EventType.MouseDrag, EventType.MouseUp };
            foreach (EventType type in events)
            {
                float x = type == EventType.MouseDown ? grabX : grabX + 20;
                rect = Pass(EventType.Layout, x, grabY, rect, style);
                rect = Pass(type, x, grabY, rect, style);
            }
            rect = Pass(EventType.Layout, grabX + 20, grabY, rect, style);
            Check.Equal(start, Pass(EventType.Layout, grabX + 20, grabY, start, style), "the old rect passed again moves it back");
            return rect;
        }

        static int s_FirstCalls, s_SecondCalls;
        static void First(int id) { ++s_FirstCalls; GUI.DragWindow(new Rect(float.NaN, 0, float.PositiveInfinity, 20)); }
        static void Second(int id) { ++s_SecondCalls; GUI.DragWindow(); }

        // Two windows a pass declares under one ID, windows at rects that are not finite and IDs at
        // the ends of the range: every event of the pass answers a rect without throwing, and the
        // window list holds one window per ID.
        public static void ClashingIDsAndAbsurdRectsAnswerEveryEvent()
        {
            Passes.WithSkin(() => {
                GUIStyle style = new GUIStyle();
                Rect[] answers = new Rect[4];
                try
                {
                    EventType[] events = { EventType.Layout, EventType.Repaint, EventType.Layout, EventType.MouseDown, EventType.Layout, EventType.MouseDrag };
                    foreach (EventType type in events)
                    {
                        Passes.Run(type, 15f, 15f, () => {
                            typeof(GUI).GetMethod("BeginWindows", BindingFlags.Static | BindingFlags.NonPublic).Invoke(null, new object[] { 0, 0 });
                            answers[0] = GUI.Window(1, new Rect(10, 10, 100, 80), First, "first", style);
                            answers[1] = GUI.Window(1, new Rect(200, 10, 50, 50), Second, "second", style);
                            answers[2] = GUI.Window(int.MinValue, new Rect(float.NaN, float.NaN, float.NaN, float.NaN), Second, "NaN", style);
                            answers[3] = GUI.Window(int.MaxValue, new Rect(float.NegativeInfinity, 0, float.PositiveInfinity, 1e30f), Second, "infinite", style);
                            typeof(GUI).GetMethod("EndWindows", BindingFlags.Static | BindingFlags.NonPublic).Invoke(null, null);
                            return 0;
                        });
                    }
                    Check.True(s_FirstCalls + s_SecondCalls > 0, "the window functions ran");
                    Check.True(GUIBindingProbe.DescribeWindow(1).StartsWith("("), "one window of ID 1: " + GUIBindingProbe.DescribeWindow(1));
                    Check.Equal(10f, answers[0].x, "the first declaration's rect");
                }
                finally
                {
                    GUIBindingProbe.DropWindows();
                    GUIUtility.hotControl = 0;
                }
            });
        }

        public static void DraggingMovesTheReturnedRect()
        {
            Passes.WithSkin(() => {
                GUIStyle style = new GUIStyle();
                Rect start = new Rect(10, 10, 100, 80);
                try
                {
                    // (drag rect, press point, use the press first, expected rect)
                    object[][] rows = {
                        new object[] { new Rect(0, 0, 0, 0), 50f, 50f, false, new Rect(30, 10, 100, 80), "the whole window" },
                        new object[] { new Rect(0, 0, 100, 20), 50f, 15f, false, new Rect(30, 10, 100, 80), "by its title" },
                        new object[] { new Rect(0, 0, 100, 20), 50f, 50f, false, start, "outside the drag rect" },
                        new object[] { new Rect(0, 0, 0, 0), 50f, 50f, true, start, "a press already used" },
                    };
                    foreach (object[] row in rows)
                    {
                        s_Drag = (Rect)row[0];
                        s_UseFirst = (bool)row[3];
                        Check.Equal((Rect)row[4], DragBy20(start, (float)row[1], (float)row[2], style), (string)row[5]);
                        GUIBindingProbe.DropWindows();
                        GUIUtility.hotControl = 0;
                    }
                }
                finally
                {
                    s_UseFirst = false;
                    s_Drag = new Rect();
                    GUIBindingProbe.DropWindows();
                }
            });
        }

        public static void TheCallersSkinComesBackAfterTheWindowFunction()
        {
            GUIStyleProbe.RegisterScript(typeof(GUISkin));
            GUISkin caller = ScriptableObject.CreateInstance<GUISkin>();
            GUISkin window = ScriptableObject.CreateInstance<GUISkin>();
            MethodInfo call = typeof(GUI).GetMethod("CallWindowDelegate", BindingFlags.Static | BindingFlags.NonPublic);
            FieldInfo skinField = typeof(GUI).GetField("s_Skin", BindingFlags.Static | BindingFlags.NonPublic);
            bool[] throws = { false, true };
            foreach (bool fails in throws)
            {
                GUISkin seen = null;
                GUI.WindowCallback function = id => {
                    seen = (GUISkin)skinField.GetValue(null);
                    if (fails)
                        GUIUtility.ExitGUI();
                };
                Passes.Run(EventType.Repaint, 0, 0, () => {
                    GUI.skin = caller;
                    try
                    {
                        call.Invoke(null, new object[] { function, 3, window, 0, 10f, 10f, new GUIStyle() });
                    }
                    catch (TargetInvocationException e)
                    {
                        Check.True(e.InnerException is ExitGUIException, "the window's exit goes on");
                    }
                    return 0;
                });
                Check.True(ReferenceEquals(seen, window), "the window's skin while it runs, throwing " + fails);
                Check.True(ReferenceEquals(skinField.GetValue(null), caller), "the caller's afterwards, throwing " + fails);
            }
            skinField.SetValue(null, null);
        }
    }
}
