using System;
using System.Reflection;
using IlvarEngine;

namespace IlvarTests
{
    // The layout passes of a behaviour's OnGUI, driven as the engine drives them: BeginGUI, the
    // calls, EndGUI, for the layout event and then the event itself.
    internal static class LayoutPasses
    {
        // Made current after BeginGUI when set (this host has no built-in skin).
        internal static GUISkin skin;

        internal static T Call<T>(EventType type, int instanceID, Func<T> onGUI)
        {
            return Passes.Run(type, 0, 0, () => {
                GUIUtility.BeginGUI(0, instanceID, 1);
                if (skin != null)
                    GUI.skin = skin;
                T result = onGUI();
                GUIUtility.EndGUI(1);
                return result;
            });
        }

        internal static void Call(EventType type, int instanceID, Action onGUI)
        {
            Call(type, instanceID, () => { onGUI(); return 0; });
        }

        internal static LayoutGroup Root(int instanceID) { return GUILayoutUtility.layoutCaches[instanceID].currentGroup; }

        // The caches live for the run and hold the styles of their last trees, as do the controls'
        // states: a test drops what it left there.
        internal static void DropCaches()
        {
            GUILayoutUtility.layoutCaches.Clear();
            GUILayoutUtility.windowCaches.Clear();
            GUILayoutUtility.SelectCache(int.MinValue, false);
            GUILayoutUtility.layoutCaches.Remove(int.MinValue);
            object states = typeof(GUIControlStateCache).GetField("s_States", BindingFlags.Static | BindingFlags.NonPublic).GetValue(null);
            states.GetType().GetMethod("Clear").Invoke(states, null);
        }

        // The window pass around the declarations, in the GUI manager's order.
        internal static T Windows<T>(EventType type, Func<T> declare)
        {
            return Passes.Run(type, 0, 0, () => {
                LayoutGroup callers = GUILayoutUtility.currentGroup;
                typeof(GUI).GetMethod("BeginWindows", BindingFlags.Static | BindingFlags.NonPublic).Invoke(null, new object[] { 0, 0 });
                T r = declare();
                typeof(GUI).GetMethod("EndWindows", BindingFlags.Static | BindingFlags.NonPublic).Invoke(null, null);
                Check.True(ReferenceEquals(callers, GUILayoutUtility.currentGroup), "the window pass gives the caller's layout state back");
                return r;
            });
        }
    }

    public static class GUILayoutUtilityTests
    {
        public static void LayoutAndUsedEventsAnswerThePlaceholderAndOnlyTheLayoutEventRecords()
        {
            try
            {
                GUIBindingProbe.SetScreenSize(300, 200);
                const int id = 5001;
                Rect seen = LayoutPasses.Call(EventType.Layout, id, () => GUILayoutUtility.ReserveRect(10, 20));
                Check.Equal(new Rect(0, 0, 1, 1), seen, "layout");
                LayoutGroup root = LayoutPasses.Root(id);
                Check.Equal(1, root.entries.Count, "one entry");
                LayoutEntry e = root.entries[0];
                Check.Equal(new Vector4(10, 10, 20, 20), new Vector4(e.minWidth, e.maxWidth, e.minHeight, e.maxHeight), "ReserveRect(10, 20)");
                Check.Equal(new Rect(0, 0, 1, 1), LayoutPasses.Call(EventType.Used, id, () => GUILayoutUtility.ReserveRect(10, 20)), "used");
                Check.Equal(1, LayoutPasses.Root(id).entries.Count, "the used event leaves the tree");
                Check.Equal(new Rect(0, 0, 10, 20), LayoutPasses.Call(EventType.Repaint, id, () => GUILayoutUtility.ReserveRect(10, 20)), "the rect laid out");
            }
            finally
            {
                LayoutPasses.DropCaches();
            }
        }

        public static void AScriptsRootFillsTheScreenAtMostAndAnAreaItsOwnSize()
        {
            try
            {
                GUIBindingProbe.SetScreenSize(300, 200);
                const int id = 5002;
                Action onGUI = () => {
                    GUILayoutUtility.ReserveRect(100, 500, 50, 50);
                    GUILayout.BeginArea(new Rect(10, 20, 200, 100));
                    GUILayoutUtility.ReserveRect(500, 500, 400, 400, GUILayout.ExpandWidth(false));
                    GUILayout.EndArea();
                };
                LayoutPasses.Call(EventType.Layout, id, onGUI);
                Check.Equal(new Rect(0, 0, 300, 50), LayoutPasses.Root(id).rect, "min(screen width, max width), min(screen height, max height)");
                LayoutGroup area = (LayoutGroup)GUILayoutUtility.layoutCaches[id].floatingGroups.entries[0];
                Check.Equal(new Rect(10, 20, 200, 100), area.rect, "the area's rect whatever its content wants");
                Check.Equal(new Rect(0, 0, 500, 400), area.entries[0].rect, "its content from its own corner");
                LayoutPasses.Call(EventType.Repaint, id, onGUI);
            }
            finally
            {
                LayoutPasses.DropCaches();
            }
        }

        public static void ALaidOutWindowGrowsToItsContentAndMovesTheNativeWindow()
        {
            try
            {
                Passes.WithSkin(() => {
                    GUIStyle style = new GUIStyle();
                    GUI.WindowCallback content = wid => GUILayoutUtility.ReserveRect(80, 20);
                    try
                    {
                        Rect rect = new Rect(10, 10, 50, 40);
                        rect = LayoutPasses.Windows(EventType.Layout, () => GUILayout.Window(3, rect, content, "w", style));
                        Check.Equal("(10 10 80 40) forceRect", GUIBindingProbe.DescribeWindow(3), "80 wide, the forced height kept");
                        LayoutGroup root = GUILayoutUtility.windowCaches[3].currentGroup;
                        Check.True(root.isWindow && root.windowID == 3 && root.resetOrigin, "the root knows its window");
                        Check.Equal(new Rect(0, 0, 80, 20), root.entries[0].rect, "the content from the window's corner");
                        Rect seen = new Rect();
                        content = wid => seen = GUILayoutUtility.ReserveRect(80, 20);
                        LayoutPasses.Windows(EventType.Repaint, () => GUILayout.Window(3, new Rect(10, 10, 80, 40), content, "w", style));
                        Check.Equal(new Rect(0, 0, 80, 20), seen, "the repaint gets the rect");
                    }
                    finally
                    {
                        GUIBindingProbe.DropWindows();
                    }
                });
            }
            finally
            {
                LayoutPasses.DropCaches();
            }
        }

        public static void AForcedWindowGetsFixedSizeOptionsInItsLayoutEvent()
        {
            try
            {
                MethodInfo call = typeof(GUI).GetMethod("CallWindowDelegate", BindingFlags.Static | BindingFlags.NonPublic);
                // (forceRect, expected limits of the root after the pass)
                int[] forced = { 1, 0 };
                foreach (int force in forced)
                {
                    LayoutGroup root = null;
                    GUI.WindowCallback function = wid => root = GUILayoutUtility.currentGroup;
                    Passes.Run(EventType.Layout, 0, 0, () => {
                        call.Invoke(null, new object[] { function, 8, null, force, 70f, 30f, GUIStyle.none });
                        return 0;
                    });
                    if (force != 0)
                        Check.True(root.widthOptionGiven && root.heightOptionGiven && root.rect.width == 70 && root.rect.height == 30, "forced: 70 x 30");
                    else
                        Check.True(!root.widthOptionGiven && !root.heightOptionGiven, "not forced: no options");
                    Check.Equal(8, root.windowID, "the window's ID");
                }
            }
            finally
            {
                LayoutPasses.DropCaches();
            }
        }

        public static void EndGUIReselectsTheRootAndBeginGUIWithoutLayoutLeavesTheCaches()
        {
            try
            {
                const int id = 5003;
                LayoutPasses.Call(EventType.Layout, id, () => {
                    GUILayout.BeginHorizontal();
                    Check.False(GUILayoutUtility.currentGroup.isVertical, "the row is current");
                });
                Check.True(ReferenceEquals(LayoutPasses.Root(id), GUILayoutUtility.currentGroup), "EndGUI makes the root current again, the row left open");

                LayoutGroup before = GUILayoutUtility.currentGroup;
                const int plain = 5004;
                Passes.Run(EventType.Layout, 0, 0, () => {
                    GUIUtility.BeginGUI(0, plain, 0);
                    Check.True(ReferenceEquals(before, GUILayoutUtility.currentGroup), "no layout: the caches are left");
                    Check.False(GUILayoutUtility.layoutCaches.ContainsKey(plain), "none made");
                    GUIUtility.EndGUI(0);
                    return 0;
                });
                Check.True(GUILayoutUtility.layoutCaches.ContainsKey(plain), "EndGUI selects (makes) the script's cache");

                GUILayoutUtility.spaceStyle.stretchWidth = true;
                Check.False(GUILayoutUtility.spaceStyle.stretchWidth, "the space style never stretches");
            }
            finally
            {
                LayoutPasses.DropCaches();
            }
        }

        public static void APlacingEventThatMakesOtherCallsRaises()
        {
            try
            {
                const int id = 5005;
                LayoutPasses.Call(EventType.Layout, id, () => GUILayoutUtility.ReserveRect(10, 10));
                try
                {
                    LayoutPasses.Call(EventType.Repaint, id, () => { GUILayoutUtility.ReserveRect(10, 10); GUILayoutUtility.ReserveRect(10, 10); });
                    Check.Fail("asking past the entries raises");
                }
                catch (ArgumentException e)
                {
                    Check.True(e.Message.Contains("entry 1 ") && e.Message.Contains("holds 1 ") && e.Message.Contains("Repaint"), e.Message);
                }
                try
                {
                    LayoutPasses.Call(EventType.Repaint, id, () => GUILayout.BeginVertical());
                    Check.Fail("a group where the layout reserved a control raises");
                }
                catch (ArgumentException e)
                {
                    Check.True(e.Message.Contains("Repaint"), "with the event type: " + e.Message);
                }
                Check.Throws<ArgumentException>(() => GUILayoutUtility.CreateGroup(typeof(LayoutEntry)), "not a group type");
                Check.True(GUILayoutUtility.CreateGroup(typeof(ScrollLayoutGroup)) is ScrollLayoutGroup, "a derived group type");
            }
            finally
            {
                LayoutPasses.DropCaches();
            }
        }
    }
}
