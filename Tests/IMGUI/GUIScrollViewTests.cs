using System;
using System.Reflection;
using IlvarEngine;

namespace IlvarTests
{
    public static class GUIScrollViewTests
    {
        static readonly Type ClipType = typeof(GUI).Assembly.GetType("IlvarEngine.GUIClip");
        static int s_Hint = 7000;

        static bool MouseUsed
        {
            get { return (bool)typeof(GUIUtility).GetProperty("mouseUsed", BindingFlags.Static | BindingFlags.NonPublic).GetValue(null, null); }
            set { typeof(GUIUtility).GetProperty("mouseUsed", BindingFlags.Static | BindingFlags.NonPublic).SetValue(null, value, null); }
        }

        static Rect TopRect()
        {
            object[] arguments = { null };
            ClipType.GetMethod("GetTopRect", BindingFlags.Static | BindingFlags.NonPublic).Invoke(null, arguments);
            return (Rect)arguments[0];
        }

        static int NewIDs(Action body)
        {
            GUIUtility.GetControlID(++s_Hint, FocusType.Passive);
            MethodInfo permanent = typeof(GUIUtility).GetMethod("GetPermanentControlID", BindingFlags.Static | BindingFlags.NonPublic);
            int before = (int)permanent.Invoke(null, null);
            body();
            return (int)permanent.Invoke(null, null) - before - 1;
        }

        static GUIStyle HorizontalBar()
        {
            GUIStyle bar = Passes.Fixed(0, 15);
            bar.name = "hbar";
            return bar;
        }

        static GUIStyle VerticalBar()
        {
            GUIStyle bar = Passes.Fixed(15, 0);
            bar.name = "vbar";
            return bar;
        }

        // (view width, expected clip) for a 100 x 100 view over content 300 high.
        public static void BarsShowWhereTheContentDoesNotFit()
        {
            Passes.WithSkin(() => {
                Rect position = new Rect(0, 0, 100, 100);
                object[][] rows = { new object[] { 85f, new Rect(0, 0, 85, 100) }, new object[] { 100f, new Rect(0, 0, 85, 85) } };
                foreach (object[] row in rows)
                {
                    Rect clip = Passes.Run(EventType.Repaint, 50, 50, () => {
                        GUI.BeginScrollView(position, new Vector2(0, 10), new Rect(0, 0, (float)row[0], 300), HorizontalBar(), VerticalBar());
                        Rect top = TopRect();
                        GUI.EndScrollView();
                        return top;
                    });
                    Check.Equal((Rect)row[1], clip, "content " + row[0] + " wide");
                }
                // The content is drawn offset by the scroll position.
                Vector2 mouse = Passes.Run(EventType.MouseMove, 50, 50, () => {
                    GUI.BeginScrollView(position, new Vector2(0, 10.4f), new Rect(0, 0, 85, 300), HorizontalBar(), VerticalBar());
                    Vector2 m = Event.current.mousePosition;
                    GUI.EndScrollView();
                    return m;
                });
                Check.Equal(new Vector2(50, 60), mouse, "offset by the rounded scroll position");
            });
        }

        public static void TheWheelScrollsAndIsUsed()
        {
            Passes.WithSkin(() => {
                Rect position = new Rect(0, 0, 100, 100);
                Rect view = new Rect(0, 0, 85, 300);
                bool used = Passes.Run(EventType.Scroll, 50, 50, () => {
                    Event.current.delta = new Vector2(0, 3);
                    GUI.BeginScrollView(position, Vector2.zero, view, HorizontalBar(), VerticalBar());
                    GUI.EndScrollView();
                    return Event.current.type == EventType.Used;
                });
                Check.True(used, "the wheel is used");
                Vector2 next = Passes.Run(EventType.Layout, 50, 50, () => {
                    Vector2 p = GUI.BeginScrollView(position, Vector2.zero, view, HorizontalBar(), VerticalBar());
                    GUI.EndScrollView();
                    return p;
                });
                Check.Equal(new Vector2(0, 60), next, "the next pass takes the wheel's 3 steps of 20");
                for (int i = 0; i < 5; ++i)
                {
                    Passes.Run(EventType.Scroll, 50, 50, () => {
                        Event.current.delta = new Vector2(0, 3);
                        GUI.BeginScrollView(position, Vector2.zero, view, HorizontalBar(), VerticalBar());
                        GUI.EndScrollView();
                        return 0;
                    });
                }
                Vector2 clamped = Passes.Run(EventType.Layout, 50, 50, () => {
                    Vector2 p = GUI.BeginScrollView(position, Vector2.zero, view, HorizontalBar(), VerticalBar());
                    GUI.EndScrollView();
                    return p;
                });
                Check.Equal(new Vector2(0, 200), clamped, "clamped to the content less the visible height");
            });
        }

        public static void WithoutABarStyleThePositionIsClamped()
        {
            Passes.WithSkin(() => {
                Vector2 p = Passes.Run(EventType.Repaint, 50, 50, () => {
                    Vector2 r = GUI.BeginScrollView(new Rect(0, 0, 100, 100), new Vector2(500, 0), new Rect(0, 0, 300, 100), GUIStyle.none, VerticalBar());
                    GUI.EndScrollView();
                    return r;
                });
                Check.Equal(200f, p.x, "clamped to the content less the width");
            });
        }

        public static void ControlIDsAndEmptyStacks()
        {
            Passes.WithSkin(() => {
                Rect position = new Rect(0, 0, 100, 100);
                Action view = () => {
                    GUI.BeginScrollView(position, Vector2.zero, new Rect(0, 0, 100, 300), HorizontalBar(), VerticalBar());
                    GUI.EndScrollView();
                };
                Check.Equal(7, Passes.Run(EventType.Layout, 50, 50, () => NewIDs(view)), "a layout pass: the view's and six");
                Check.Equal(0, Passes.Run(EventType.Used, 50, 50, () => NewIDs(view)), "a used event: none");
                Check.Equal(7, Passes.Run(EventType.Repaint, 500, 500, () => NewIDs(view)), "two bars take as many");
            });
            Passes.Run(EventType.Layout, 0, 0, () => { GUI.ScrollTo(new Rect(0, 0, 10, 10)); return 0; });
            Check.Throws<InvalidOperationException>(() => Passes.Run(EventType.Layout, 0, 0, () => { GUI.EndScrollView(); return 0; }), "nothing open");
        }

        public static void APlainGroupDrawsNothingAndLeavesTheMouse()
        {
            Func<GUIContent, bool> used = content => Passes.Run(EventType.MouseDown, 20, 20, () => {
                MouseUsed = false;
                GUI.BeginGroup(new Rect(10, 10, 50, 50), content, GUIStyle.none);
                Vector2 m = Event.current.mousePosition;
                GUI.EndGroup();
                Check.Equal(new Vector2(10, 10), m, "the group's own coordinates");
                return MouseUsed;
            });
            Check.False(used(GUIContent.none), "a plain group leaves the mouse");
            Check.True(used(new GUIContent("x")), "one with content takes it");
            MouseUsed = false;
        }
    }
}
