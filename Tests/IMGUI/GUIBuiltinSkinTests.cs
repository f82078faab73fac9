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
