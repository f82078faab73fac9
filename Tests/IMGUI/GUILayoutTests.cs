using System;
using IlvarEngine;

namespace IlvarTests
{
    // The GUILayout forms, through a behaviour's layout event and the event after it.
    public static class GUILayoutTests
    {
        static int s_NextID = 6000;

        // A skin of default styles as the current one in the laid-out calls.
        static void WithLayoutSkin(Action<GUISkin> body)
        {
            GUIStyleProbe.RegisterScript(typeof(GUISkin));
            GUISkin skin = ScriptableObject.CreateInstance<GUISkin>();
            skin.FindStyle("boxStyle");
            LayoutPasses.skin = skin;
            try
            {
                body(skin);
            }
            finally
            {
                LayoutPasses.skin = null;
                LayoutPasses.DropCaches();
                typeof(GUI).GetField("s_Skin", System.Reflection.BindingFlags.Static | System.Reflection.BindingFlags.NonPublic).SetValue(null, null);
                GUIUtility.hotControl = 0;
                GUIUtility.keyboardControl = 0;
            }
        }

        // The entries the layout event records for the calls, in the root's order.
        static LayoutGroup Recorded(Action onGUI)
        {
            int id = ++s_NextID;
            LayoutPasses.Call(EventType.Layout, id, onGUI);
            return LayoutPasses.Root(id);
        }

        static int FirstKeyboardID()
        {
            return Passes.Run(EventType.Layout, 0, 0, () => GUIUtility.GetControlID(0, FocusType.Keyboard));
        }

        public static void TextFieldFormsChooseLinesAndMeasureTheComposition()
        {
            WithLayoutSkin(skin => {
                GUIStyle style = new GUIStyle();
                // (form, multi-line)
                object[][] rows = {
                    new object[] { (Action)(() => GUILayout.TextField("t", 5, style)), true, "text, maxLength, style" },
                    new object[] { (Action)(() => GUILayout.TextField("t", style)), false, "text, style" },
                    new object[] { (Action)(() => GUILayout.TextField("t", 5)), false, "text, maxLength" },
                    new object[] { (Action)(() => GUILayout.TextArea("t")), true, "a text area" },
                };
                foreach (object[] row in rows)
                {
                    int id = FirstKeyboardID();
                    Recorded((Action)row[0]);
                    TextEditor editor = (TextEditor)GUIUtility.FindControlState(typeof(TextEditor), id);
                    Check.True(editor != null && editor.multiline == (bool)row[1], (string)row[2]);
                }

                // One pixel per character wide: the padding is the text's stand-in in a host without fonts,
                // so measure by the content the entry was made from instead.
                GUIStyle measured = new GUIStyle();
                measured.wordWrap = true;
                int field = FirstKeyboardID();
                GUIUtility.keyboardControl = field;
                GUIBindingProbe.SetCompositionString("ka");
                string result = null;
                LayoutGroup root = Recorded(() => result = GUILayout.TextField("abc", measured));
                WordWrapEntry entry = (WordWrapEntry)root.entries[0];
                Check.Equal("abcka", entry.content.text, "measured with the composition");
                Check.Equal("abc", result, "the result holds the committed text only");
                GUIUtility.keyboardControl = 0;
                root = Recorded(() => GUILayout.TextField("abc", measured));
                Check.Equal("abc", ((WordWrapEntry)root.entries[0]).content.text, "an unfocused field is measured without it");
                GUIBindingProbe.SetCompositionString("");
            });
        }

        public static void PasswordsAndToolbarsReserveTheirOwnSizes()
        {
            WithLayoutSkin(skin => {
                skin.singleLineTextStyle.fixedWidth = 123;
                LayoutGroup root = Recorded(() => GUILayout.PasswordField("secret", '*', Passes.Fixed(5, 5)));
                Check.Equal(123f, root.entries[0].minWidth, "measured with the skin's text field style");
                skin.singleLineTextStyle.fixedWidth = 0;

                GUIStyle bar = Passes.Fixed(20, 10);
                bar.margin = new RectOffset(3, 5, 0, 0);
                root = Recorded(() => {
                    GUILayout.Toolbar(0, new string[0], bar);
                    GUILayout.Toolbar(0, new[] { "a" }, bar);
                });
                LayoutEntry empty = root.entries[0], one = root.entries[1];
                Check.Equal(new Vector2(3, 0), new Vector2(empty.maxWidth, empty.maxHeight), "no contents: the left margin by 0");
                Check.Equal(new Vector2(28, 10), new Vector2(one.maxWidth, one.maxHeight), "one content: its size and both margins");
            });
        }

        public static void SpacesReserveAlongTheGroupAndAFlexibleSpaceOutweighsAStretch()
        {
            WithLayoutSkin(skin => {
                GUIBindingProbe.SetScreenSize(1000, 500);
                LayoutGroup root = Recorded(() => {
                    GUILayout.BeginHorizontal(GUILayout.Width(1000));
                    GUILayout.Space(7);
                    GUILayoutUtility.ReserveRect(10, 10, GUILayout.ExpandWidth(true));
                    GUILayout.FlexibleSpace();
                    GUILayoutUtility.ReserveRect(10, 10, GUILayout.ExpandWidth(false));
                    GUILayout.EndHorizontal();
                    GUILayout.Space(9);
                });
                LayoutGroup row = (LayoutGroup)root.entries[0];
                LayoutEntry across = row.entries[0], down = root.entries[1];
                Check.Equal(new Vector4(7, 7, 0, 0), new Vector4(across.minWidth, across.maxWidth, across.minHeight, across.maxHeight), "a row's space is a width");
                Check.Equal(new Vector4(0, 0, 9, 9), new Vector4(down.minWidth, down.maxWidth, down.minHeight, down.maxHeight), "a column's space a height");
                Check.Equal(10000, row.entries[2].stretchWidth, "a flexible space weighs 10000");
                Check.Equal(0, row.entries[3].stretchWidth, "ExpandWidth(false) weighs 0");
                Check.Equal(10f, row.entries[1].rect.width, "the stretched control gets almost nothing of the free space");
                Check.True(row.entries[2].rect.width > 960, "the flexible space almost all: " + row.entries[2].rect.width);
            });
        }

        public static void GroupsAreasAndScrollViewsOpenTheirGroups()
        {
            WithLayoutSkin(skin => {
                GUIStyle list = new GUIStyle();
                list.name = "list";
                GUIStyle listBar = new GUIStyle();
                listBar.name = "list" + "-vertical";
                skin.customStyles = new[] { listBar };
                GUIStyle plain = new GUIStyle();
                plain.name = "plain";
                LayoutGroup root = Recorded(() => {
                    GUILayout.BeginScrollView(Vector2.zero, plain);
                    GUILayout.EndScrollView();
                    GUILayout.BeginScrollView(Vector2.zero, list);
                    GUILayout.EndScrollView();
                });
                ScrollLayoutGroup first = (ScrollLayoutGroup)root.entries[0], second = (ScrollLayoutGroup)root.entries[1];
                Check.True(ReferenceEquals(first.verticalScrollbar, skin.verticalScrollbarTrackStyle) &&
                           ReferenceEquals(first.horizontalScrollbar, skin.horizontalScrollbarTrackStyle), "no variants: the plain bars");
                Check.True(ReferenceEquals(second.verticalScrollbar, skin.FindStyle("list-vertical")), "the named style's own bar");
                Check.True(ReferenceEquals(second.horizontalScrollbar, skin.horizontalScrollbarTrackStyle), "and the plain one it lacks");
                Check.True(first.resetOrigin && first.stretchWidth > 0 && first.stretchHeight > 0, "a scroll view stretches from its origin");

                int id = ++s_NextID;
                LayoutPasses.Call(EventType.Layout, id, () => { GUILayout.BeginArea(new Rect(0, 0, 50, 50)); GUILayout.EndArea(); });
                LayoutGroup area = null;
                LayoutPasses.Call(EventType.Used, id, () => {
                    GUILayout.BeginArea(new Rect(0, 0, 50, 50));
                    area = GUILayoutUtility.currentGroup;
                    GUILayout.EndArea();
                    Check.True(ReferenceEquals(area, GUILayoutUtility.currentGroup), "EndArea in a used event pops nothing");
                    GUIClip.Pop();
                });
                Check.True(ReferenceEquals(LayoutPasses.Root(id), GUILayoutUtility.currentGroup), "the root after the call");

                // An End too many names the mistake and leaves the root in place.
                Action[] ends = { GUILayout.EndHorizontal, GUILayout.EndVertical, GUILayout.EndScrollView, GUILayout.EndArea };
                foreach (Action end in ends)
                {
                    string told = null;
                    LayoutGroup top = null;
                    Recorded(() => {
                        GUILayout.BeginHorizontal();
                        GUILayout.EndHorizontal();
                        top = GUILayoutUtility.currentGroup;
                        try { end(); }
                        catch (InvalidOperationException e) { told = e.Message; }
                        Check.True(ReferenceEquals(top, GUILayoutUtility.currentGroup), end.Method.Name + " keeps the root");
                    });
                    Check.True(told == "GUILayout: more End calls than Begin calls (an EndHorizontal, EndVertical, EndScrollView or EndArea " +
                               "without its Begin)", end.Method.Name + ": " + told);
                }

                GUIStyle boxed = Passes.Fixed(10, 10);
                root = Recorded(() => {
                    GUILayout.BeginHorizontal(boxed, GUILayout.Width(40));
                    GUILayout.EndHorizontal();
                    GUILayout.BeginVertical();
                    GUILayout.EndVertical();
                });
                Check.False(((LayoutGroup)root.entries[0]).isVertical, "a row");
                Check.True(((LayoutGroup)root.entries[0]).widthOptionGiven, "with its options");
                Check.True(((LayoutGroup)root.entries[1]).isVertical, "a column");
            });
        }

        public static void ARowWithAContentDrawsABoxAndAColumnOnlyWithAStyle()
        {
            WithLayoutSkin(skin => {
                GUIContent tip = new GUIContent("x", "tip");
                // (opens the group with the content and the empty style, tooltip seen)
                object[][] rows = {
                    new object[] { (Action)(() => GUILayout.BeginHorizontal(tip, GUIStyle.none)), "tip", "a row draws the content as a box" },
                    new object[] { (Action)(() => GUILayout.BeginVertical(tip, GUIStyle.none)), null, "a column with only a content draws nothing" },
                };
                foreach (object[] row in rows)
                {
                    int id = ++s_NextID;
                    Action onGUI = () => {
                        ((Action)row[0])();
                        GUILayoutUtility.ReserveRect(40, 20);
                        GUILayoutUtility.CloseGroup();
                    };
                    LayoutPasses.Call(EventType.Layout, id, onGUI);
                    GUIBindingProbe.SetTooltips(null, null);
                    Passes.Run(EventType.Repaint, 5, 5, () => {
                        GUIUtility.BeginGUI(0, id, 1);
                        GUI.skin = skin;
                        onGUI();
                        Check.Equal(row[1], GUI.mouseTooltip, (string)row[2]);
                        GUIUtility.EndGUI(1);
                        return 0;
                    });
                    GUIBindingProbe.SetTooltips(null, null);
                }
            });
        }

        public static void AScrollViewLaidOutInTheLayoutEventGetsItsClientSize()
        {
            WithLayoutSkin(skin => {
                GUIBindingProbe.SetScreenSize(200, 100);
                int id = ++s_NextID;
                Action onGUI = () => {
                    GUILayout.BeginScrollView(Vector2.zero, GUIStyle.none, GUIStyle.none, GUILayout.Width(200), GUILayout.Height(100));
                    GUILayoutUtility.ReserveRect(150, 400);
                    GUILayout.EndScrollView();
                };
                LayoutPasses.Call(EventType.Layout, id, onGUI);
                ScrollLayoutGroup view = (ScrollLayoutGroup)LayoutPasses.Root(id).entries[0];
                Check.Equal(new Rect(0, 0, 200, 100), view.rect, "the view at its options' size");
                Check.Equal(400f, view.clientHeight, "the content's height");
                LayoutPasses.Call(EventType.Repaint, id, onGUI);
            });
        }
    }
}
