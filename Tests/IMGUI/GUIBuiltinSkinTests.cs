using System;
using System.Reflection;
using IlvarEngine;

namespace IlvarTests
{
    // Over the built-in resources file of the data builder (the native test loads it).
    public static class GUIBuiltinSkinTests
    {
        static GUISkin LoadSkin(int number)
        {
            return (GUISkin)typeof(GUIUtility).GetMethod("LoadSkin", BindingFlags.Static | BindingFlags.NonPublic).Invoke(null, new object[] { number });
        }

        public static void TheBuiltinSkinHasItsSlotsFontAndDerivedStyles()
        {
            GUISkin skin = LoadSkin(0);
            Check.True(skin != null, "skin 0 loads");
            if (skin == null)
                return;
            Check.Equal("GameSkin", skin.name, "its name");
            Check.True(ReferenceEquals(skin, LoadSkin(0)), "one object");
            Check.Equal(null, LoadSkin(1), "skin 1 is none");
            Check.Equal("Arial", skin.font != null ? skin.font.name : null, "the built-in font");
            Check.Equal("buttonStyle", skin.buttonStyle.name, "slots are named after their keys");
            Texture2D background = skin.buttonStyle.normal.background;
            Check.True(background != null, "the button has its background");
            if (background != null)
                Check.Equal(16, background.width, "the background's width");
            Check.Equal(6, skin.buttonStyle.border.left, "the nine-slice border");
            Check.Equal(12f, skin.horizontalSliderTrackStyle.fixedHeight, "the slider track's height");

            // Every name a control derives from a slot style's name is in the skin.
            string[][] derived = {
                new[] { skin.buttonStyle.name, GUIStyleSuffixesOf("SegmentFirst"), GUIStyleSuffixesOf("SegmentMiddle"), GUIStyleSuffixesOf("SegmentLast") },
                new[] { skin.horizontalScrollbarTrackStyle.name, GUIStyleSuffixesOf("ScrollbarThumb"), GUIStyleSuffixesOf("ScrollbarLeft"), GUIStyleSuffixesOf("ScrollbarRight") },
                new[] { skin.verticalScrollbarTrackStyle.name, GUIStyleSuffixesOf("ScrollbarThumb"), GUIStyleSuffixesOf("ScrollbarUp"), GUIStyleSuffixesOf("ScrollbarDown") },
                new[] { skin.scrollViewStyle.name, GUIStyleSuffixesOf("ScrollViewVertical"), GUIStyleSuffixesOf("ScrollViewHorizontal") },
            };
            foreach (string[] row in derived)
                for (int i = 1; i < row.Length; ++i)
                    Check.True(skin.FindStyle(row[0] + row[i]) != null, row[0] + row[i]);
            Check.Equal(15f, skin.FindStyle("scrollViewStyle" + GUIStyleSuffixesOf("ScrollViewVertical")).fixedWidth, "the scroll view's bar is the scrollbar");
        }

        static string GUIStyleSuffixesOf(string name)
        {
            Type suffixes = typeof(GUI).Assembly.GetType("IlvarEngine.GUIStyleSuffixes");
            return (string)suffixes.GetField(name, BindingFlags.Static | BindingFlags.NonPublic).GetValue(null);
        }
    }

    public static class DrawProbe
    {
        [System.Runtime.CompilerServices.MethodImpl(System.Runtime.CompilerServices.MethodImplOptions.InternalCall)]
        public static extern void BeginCall(int eventType);

        [System.Runtime.CompilerServices.MethodImpl(System.Runtime.CompilerServices.MethodImplOptions.InternalCall)]
        public static extern void EndCall();

        [System.Runtime.CompilerServices.MethodImpl(System.Runtime.CompilerServices.MethodImplOptions.InternalCall)]
        public static extern int TakeDrawCalls();
    }

    // With the built-in skin current and GL calls recorded.
    public static class GUITextDrawingEvents
    {
        public static void TheCursorDrawsOnRepaintOnlyTheSelectionOnEveryEvent()
        {
            GUISkin skin = (GUISkin)typeof(GUISkin).GetField("current", BindingFlags.Static | BindingFlags.NonPublic).GetValue(null);
            Check.True(skin != null, "the built-in skin is current");
            if (skin == null)
                return;
            skin.settings.cursorFlashSpeed = 0;
            GUIStyle field = skin.singleLineTextStyle;
            GUIContent content = new GUIContent("abc");
            Rect position = new Rect(8, 8, 48, 20);
            EventType[] events = { EventType.Layout, EventType.MouseDown, EventType.KeyDown, EventType.Repaint };
            foreach (EventType type in events)
            {
                DrawProbe.BeginCall((int)type);
                DrawProbe.TakeDrawCalls();
                field.DrawCursor(position, content, 5, 1);
                int cursor = DrawProbe.TakeDrawCalls();
                field.DrawWithTextSelection(position, content, 5, 0, 2);
                int selection = DrawProbe.TakeDrawCalls();
                DrawProbe.EndCall();
                if (type == EventType.Repaint)
                    Check.True(cursor > 0, "the cursor draws on repaint");
                else
                    Check.Equal(0, cursor, "no cursor on " + type);
                Check.True(selection > 0, "the selection draws on " + type);
            }
            skin.settings.cursorFlashSpeed = -1;
        }
    }

    // Text editor steps that measure with the built-in font (the built-in skin current).
    public static class TextEditorMeasuredTests
    {
        static TextEditor Editor(string text, int cursor, int select, Rect position)
        {
            GUISkin skin = (GUISkin)typeof(GUISkin).GetField("current", BindingFlags.Static | BindingFlags.NonPublic).GetValue(null);
            TextEditor e = new TextEditor();
            e.content.text = text;
            e.style = skin.multiLineTextStyle;
            e.multiline = true;
            e.position = position;
            e.cursorIndex = cursor;
            e.selectIndex = select;
            e.controlID = 4242;
            return e;
        }

        public static void VerticalMovesStartFromTheirEndOfTheSelection()
        {
            Rect r = new Rect(0, 0, 300, 200);
            TextEditor up = Editor("ab\ncd", 0, 5, r);
            up.MoveUp();
            Check.Equal(2, up.cursorIndex, "MoveUp from the larger index: the first line at the end's column");
            Check.Equal(2, up.selectIndex, "no selection");
            TextEditor down = Editor("ab\ncd", 5, 1, r);
            down.MoveDown();
            Check.Equal(4, down.cursorIndex, "MoveDown from the smaller index");
            TextEditor line = Editor("ab\ncd", 4, 4, r);
            line.MoveGraphicalLineStart();
            Check.Equal(3, line.cursorIndex, "the visual line's start");
            line.MoveGraphicalLineEnd();
            Check.Equal(5, line.cursorIndex, "its end");
        }

        public static void ParagraphDragsTowardsTheStartOfTheFirstParagraph()
        {
            Rect r = new Rect(0, 0, 300, 200);
            TextEditor e = Editor("abc def\nxyz", 3, 3, r);
            e.SetDragSelectsWholeUnits(true);
            e.SetDragSnap(TextEditor.DragSnap.Paragraphs);
            Vector2 at = e.style.GetCursorPixelPosition(r, e.content, 1) + new Vector2(1, 2);
            e.SelectToPoint(at);
            Check.Equal(0, e.cursorIndex, "an empty selection at 0");
            Check.Equal(0, e.selectIndex, "both ends");
        }

        public static void DrawingKeepsTheCursorInView()
        {
            TextEditor narrow = Editor("ab", 2, 2, new Rect(0, 0, 300, 40));
            narrow.scrollOffset = new Vector2(50, 0);
            narrow.DrawCursor(narrow.content.text);
            Check.Equal(0f, narrow.scrollOffset.x, "a text narrower than the rect: no horizontal scroll");

            string tall = "1\n2\n3\n4\n5\n6\n7\n8\n9\n10";
            TextEditor end = Editor(tall, tall.Length, tall.Length, new Rect(0, 0, 300, 40));
            end.DrawCursor(tall);
            RectOffset p = end.style.padding;
            float innerHeight = 40 - p.vertical;
            Check.True(end.scrollOffset.y > 0, "scrolled down: " + end.scrollOffset.y);
            Check.True(end.graphicalCursor.y + end.style.lineHeight <= end.scrollOffset.y + innerHeight + p.top + 0.01f,
                       "the cursor's line fully visible: " + end.graphicalCursor.y + " at " + end.scrollOffset.y);
            TextEditor start = Editor(tall, 0, 0, new Rect(0, 0, 300, 40));
            start.scrollOffset = new Vector2(0, -30);
            start.DrawCursor(tall);
            Check.Equal(0f, start.scrollOffset.y, "never below 0");
        }
    }

    // Run inside a repaint GUI call the native test opens.
    public static class GUIBuiltinSkinDrawing
    {
        public static void TheDefaultSkinsButtonDraws()
        {
            GUI.skin = null;
            Check.Equal("GameSkin", GUI.skin != null ? GUI.skin.name : null, "null installs the built-in skin");
            Check.False(GUI.Button(new Rect(8, 8, 48, 24), ""), "a repaint is no click");
        }

        // Taller than its box: the box keeps its size at the top left.
        public static void TheDefaultSkinsToggleDraws()
        {
            Check.True(GUI.Toggle(new Rect(8, 36, 48, 26), true, ""), "a repaint keeps the value");
        }
    }
}

namespace IlvarTests
{
    // Controls given rects, values and texts a script gets wrong by mistake, each through a layout
    // and a repaint event with the built-in skin: none throws, hangs or leaves the clip stack or the
    // matrix unbalanced, and a sound button drawn afterwards still draws.
    public static class GUIAbsurdValueDrawing
    {
        static void Window(int id) { GUI.Label(new Rect(float.NaN, 0, 10, 10), "in a window"); }

        static void InEachEvent(string what, Action controls)
        {
            // Each event after a layout event, as the GUI manager sends them.
            foreach (EventType type in new EventType[] { EventType.Layout, EventType.Repaint, EventType.Layout, EventType.MouseDown })
            {
                DrawProbe.BeginCall((int)type);
                try
                {
                    controls();
                }
                catch (Exception e)
                {
                    Check.Fail(what + " on " + type + " threw " + e.GetType().Name + ": " + e.Message);
                }
                DrawProbe.EndCall();
            }
        }

        public static void ControlsTakeAbsurdRectsValuesAndTexts()
        {
            float nan = float.NaN, inf = float.PositiveInfinity;
            Rect nanRect = new Rect(nan, nan, nan, nan), infRect = new Rect(-inf, -inf, inf, inf), huge = new Rect(-1e30f, -1e30f, 2e30f, 2e30f);
            string hugeText = new string('W', 1 << 18) + " " + new string('x', 1 << 18);
            Texture2D texture = new Texture2D(2, 2);
            string[] none = new string[0];
            object[][] cases = {
                new object[] { "label at NaN", (Action)(() => GUI.Label(nanRect, "x")) },
                new object[] { "box at infinity", (Action)(() => GUI.Box(infRect, "x")) },
                new object[] { "button 1e30 wide", (Action)(() => GUI.Button(huge, "x")) },
                new object[] { "a label of half a million characters", (Action)(() => GUI.Label(new Rect(0, 0, 100, 20), hugeText)) },
                new object[] { "a wrapped label of half a million characters", (Action)(() => { GUIStyle wrap = new GUIStyle(GUI.skin.labelStyle); wrap.wordWrap = true; GUI.Label(new Rect(0, 0, 100, 20), hugeText, wrap); }) },
                new object[] { "a wrapped label in a NaN width", (Action)(() => { GUIStyle wrap = new GUIStyle(GUI.skin.labelStyle); wrap.wordWrap = true; GUI.Label(new Rect(0, 0, nan, 20), "a b c d e f", wrap); }) },
                new object[] { "a text field of half a million characters", (Action)(() => GUI.TextField(new Rect(0, 0, 100, 20), hugeText)) },
                new object[] { "a text field of length -1", (Action)(() => GUI.TextField(new Rect(0, 0, 100, 20), "abc", -1)) },
                new object[] { "a slider at NaN", (Action)(() => GUI.HorizontalSlider(new Rect(0, 0, 100, 20), nan, 0f, 1f)) },
                new object[] { "a slider over NaN to infinity", (Action)(() => GUI.HorizontalSlider(new Rect(0, 0, 100, 20), 0.5f, nan, inf)) },
                new object[] { "a scrollbar of NaN size", (Action)(() => GUI.VerticalScrollbar(new Rect(0, 0, 20, 100), nan, nan, 0f, 10f)) },
                new object[] { "a group at NaN", (Action)(() => { GUI.BeginGroup(nanRect); GUI.Label(new Rect(0, 0, 10, 10), "x"); GUI.EndGroup(); }) },
                new object[] { "a scroll view at NaN", (Action)(() => { GUI.BeginScrollView(new Rect(0, 0, 50, 50), new Vector2(nan, inf), new Rect(0, 0, inf, 1e30f)); GUI.Label(new Rect(0, 0, 10, 10), "x"); GUI.EndScrollView(); }) },
                new object[] { "a NaN matrix", (Action)(() => { Matrix4x4 kept = GUI.matrix; Matrix4x4 bad = Matrix4x4.identity; bad[0, 0] = nan; GUI.matrix = bad; GUI.Label(new Rect(0, 0, 10, 10), "x"); GUI.matrix = kept; }) },
                new object[] { "a layout of NaN and negative sizes", (Action)(() => { GUILayout.Label("x", GUILayout.Width(nan), GUILayout.Height(-5f)); GUILayout.Button("y", GUILayout.MinWidth(inf), GUILayout.MaxWidth(-inf)); }) },
                new object[] { "an area at NaN", (Action)(() => { GUILayout.BeginArea(nanRect); GUILayout.Label("x"); GUILayout.EndArea(); }) },
                new object[] { "a texture at NaN", (Action)(() => GUI.DrawTexture(nanRect, texture)) },
                new object[] { "a texture of NaN coordinates", (Action)(() => GUI.DrawTextureWithTexCoords(new Rect(0, 0, 10, 10), texture, nanRect)) },
                new object[] { "a toolbar of nothing at -5", (Action)(() => GUI.Toolbar(new Rect(0, 0, 100, 20), -5, none)) },
                new object[] { "a grid selecting 99", (Action)(() => GUI.SelectionGrid(new Rect(0, 0, 100, 20), 99, new string[] { "a", "b" }, 1)) },
                new object[] { "a tooltip and a name of half a million characters", (Action)(() => { GUI.SetNextControlName(hugeText); GUI.Button(new Rect(0, 0, 10, 10), new GUIContent("x", hugeText)); }) },
                new object[] { "labels in font sizes below 0, of 0 and past any glyph", (Action)(() => { foreach (int size in new int[] { -5, 0, 5000, 100000, int.MaxValue, int.MinValue }) { GUIStyle sized = new GUIStyle(GUI.skin.labelStyle); sized.fontSize = size; GUI.Label(new Rect(0, 0, 100, 20), "Sized " + size, sized); GUILayout.Label("Sized", sized); } }) },
                new object[] { "a label of 4000 different characters at size 300", (Action)(() => { GUIStyle sized = new GUIStyle(GUI.skin.labelStyle); sized.fontSize = 300; char[] many = new char[4000]; for (int i = 0; i < many.Length; ++i) many[i] = (char)(0x4E00 + i); GUI.Label(new Rect(0, 0, 100, 20), new string(many), sized); }) },
                new object[] { "rich text of absurd sizes and colours", (Action)(() => { GUIStyle rich = new GUIStyle(GUI.skin.labelStyle); rich.richText = true; GUI.Label(new Rect(0, 0, 100, 20), "<size=999999999>a</size><size=-5>b</size><color=#zzzzzz>c</color><b><i>d", rich); }) },
                new object[] { "styles of offsets at the int extremes", (Action)(() => { foreach (int end in new int[] { int.MaxValue, int.MinValue }) { GUIStyle wide = new GUIStyle(GUI.skin.buttonStyle); wide.padding = new RectOffset(end, end, end, end); wide.margin = new RectOffset(end, end, end, end); wide.overflow = new RectOffset(end, end, end, end); wide.border = new RectOffset(end, end, end, end); GUI.Button(new Rect(0, 0, 100, 20), "wide", wide); GUILayout.Button("wide", wide); GUILayout.Label("wrapped words", wide, GUILayout.Width(50)); } }) },
                new object[] { "null texts and contents", (Action)(() => { GUI.Label(new Rect(0, 0, 10, 10), (string)null); GUI.Button(new Rect(0, 0, 10, 10), (GUIContent)null); GUILayout.Label((string)null); GUI.Box(new Rect(0, 0, 10, 10), new GUIContent((string)null, (Texture)null, (string)null)); }) },
            };
            foreach (object[] row in cases)
                InEachEvent((string)row[0], (Action)row[1]);
            // Offsets at the int extremes sum to the end of the int range, not past it.
            RectOffset extreme = new RectOffset(int.MaxValue, int.MaxValue, int.MinValue, int.MinValue);
            Check.Equal(int.MaxValue, extreme.horizontal, "horizontal at the top of the int range");
            Check.Equal(int.MinValue, extreme.vertical, "vertical at the bottom of the int range");
            Check.Equal(-3, new RectOffset(-1, -2, 3, 4).horizontal, "a sound sum as it is");
            DrawProbe.BeginCall((int)EventType.Repaint);
            Check.True(GUI.matrix == Matrix4x4.identity, "the matrix is the identity again");
            DrawProbe.TakeDrawCalls();
            GUI.Button(new Rect(8, 8, 48, 24), "sound");
            Check.True(DrawProbe.TakeDrawCalls() > 0, "a sound button still draws");
            DrawProbe.EndCall();
            IlvarEngine.Object.DestroyImmediate(texture);
        }
    }
}
