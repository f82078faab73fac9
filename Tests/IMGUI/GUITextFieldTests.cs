using System;
using System.Reflection;
using IlvarEngine;

namespace IlvarTests
{
    public static class KeyboardProbe
    {
        [System.Runtime.CompilerServices.MethodImpl(System.Runtime.CompilerServices.MethodImplOptions.InternalCall)]
        public static extern void Type(string text);

        [System.Runtime.CompilerServices.MethodImpl(System.Runtime.CompilerServices.MethodImplOptions.InternalCall)]
        public static extern void Done();

        [System.Runtime.CompilerServices.MethodImpl(System.Runtime.CompilerServices.MethodImplOptions.InternalCall)]
        public static extern string Describe();
    }

    public static class GUITextFieldTests
    {
        static readonly GUIStyle Style = new GUIStyle();
        static readonly Rect A = new Rect(0, 0, 100, 20), B = new Rect(0, 30, 100, 20);

        // One behaviour's pass with two fields; answers both texts.
        static string[] TwoFields(EventType type, float x, float y, string a, string b)
        {
            return Passes.Run(type, x, y, () => new[] { GUI.TextField(A, a, Style), GUI.TextField(B, b, Style) });
        }

        static void Reset()
        {
            typeof(GUI).GetField("keyboardFieldId", BindingFlags.Static | BindingFlags.NonPublic).SetValue(null, -1);
            GUIUtility.keyboardControl = 0;
            GUIUtility.hotControl = 0;
        }

        public static void AMaximumLengthCutsTheText()
        {
            EventType[] events = { EventType.Layout, EventType.Repaint, EventType.MouseDrag, EventType.MouseUp };
            foreach (EventType type in events)
                Check.Equal("abcde", Passes.Run(type, 500, 500, () => GUI.TextField(A, "abcdefg", 5, Style)), type.ToString());
        }

        public static void TappingAFieldOpensTheKeyboardWithItsText()
        {
            Reset();
            string a = "alpha", b = "beta";
            string[] texts = TwoFields(EventType.MouseDown, 10, 10, a, b);
            Check.Equal("alpha single plain autocorrect", KeyboardProbe.Describe(), "A's keyboard");
            KeyboardProbe.Type("!");
            GUI.changed = false;
            texts = TwoFields(EventType.Repaint, 500, 500, a, b);
            Check.Equal("alpha!", texts[0], "the repaint shows the keyboard's text");
            Check.False(GUI.changed, "not done yet");
            a = texts[0];

            TwoFields(EventType.MouseDown, 10, 40, a, b);
            Check.Equal("beta single plain autocorrect", KeyboardProbe.Describe(), "B's keyboard with B's text");
            KeyboardProbe.Type("?");
            texts = TwoFields(EventType.Repaint, 500, 500, a, b);
            Check.Equal("alpha!", texts[0], "A keeps what it had");
            Check.Equal("beta?", texts[1], "B follows its keyboard");
            KeyboardProbe.Done();
            GUI.changed = false;
            texts = TwoFields(EventType.Repaint, 500, 500, a, texts[1]);
            Check.True(GUI.changed, "done raises changed");
            GUI.changed = false;
            TwoFields(EventType.Repaint, 500, 500, a, texts[1]);
            Check.False(GUI.changed, "once");
            Reset();
        }

        public static void APasswordShowsItsMaskAndChangesWhenDone()
        {
            Reset();
            string password = "secret";
            Func<EventType, float, string> pass = (type, y) => Passes.Run(type, 10, y, () => GUI.PasswordField(A, password, '*', Style));
            MethodInfo display = typeof(GUI).GetMethod("PasswordDisplayText", BindingFlags.Static | BindingFlags.NonPublic);
            Check.Equal("******", Passes.Run(EventType.Repaint, 10, 10, () => (string)display.Invoke(null, new object[] { password, '*' })), "the mask on repaint");
            Check.Equal("secret", Passes.Run(EventType.Layout, 10, 10, () => (string)display.Invoke(null, new object[] { password, '*' })), "the text otherwise");
            pass(EventType.Repaint, 10);
            Check.Equal("******", GUIStyleProbe.LastNativeText(), "drawn masked, the keyboard closed");
            pass(EventType.MouseDown, 10);
            Check.Equal("secret single secure none", KeyboardProbe.Describe(), "the real text, secure, without autocorrection");
            KeyboardProbe.Type("2");
            Check.Equal("secret", pass(EventType.Repaint, 10), "unchanged until done");
            Check.Equal("*******", GUIStyleProbe.LastNativeText(), "drawn masked while typed");
            KeyboardProbe.Done();
            GUI.changed = false;
            Check.Equal("secret2", pass(EventType.Repaint, 10), "done");
            Check.True(GUI.changed, "changed");
            Check.Equal("*******", GUIStyleProbe.LastNativeText(), "drawn masked as the keyboard closes");
            Reset();
        }

        // While the keyboard edits an area, its caret is the text's end: the area scrolls to keep that
        // line in view (the caret drawn there); closed, it shows its text from the start again.
        public static void AnEditedAreaFollowsItsCaretAndAClosedOneShowsItsStart()
        {
            Reset();
            GUIStyle style = new GUIStyle();
            style.font = GUIStyleProbe.MakeFont(10f);
            Rect box = new Rect(0, 0, 100, 40);
            string text = "first";
            for (int i = 2; i <= 100; ++i)
                text += "\nline " + i;
            Passes.Run(EventType.MouseDown, 10, 10, () => GUI.TextArea(box, text, style));
            TextEditor editor = (TextEditor)GUIUtility.GetControlState(typeof(TextEditor), GUIUtility.keyboardControl);
            KeyboardProbe.Type("\nend");
            string shown = Passes.Run(EventType.Repaint, 500, 500, () => GUI.TextArea(box, text, style));
            Check.Equal(text + "\nend", shown, "the keyboard's text");
            Check.Equal(shown.Length, editor.cursorIndex, "the caret at the end");
            // The caret's line (the 101st, 10 high) ends inside the box.
            float caretTop = editor.graphicalCursor.y - editor.scrollOffset.y;
            Check.True(editor.scrollOffset.y > 900f, "scrolled down: " + editor.scrollOffset.y + " caret " + editor.graphicalCursor + " height " + style.CalcHeight(new GUIContent(shown), 100f) + " line " + style.lineHeight);
            Check.True(caretTop >= 0f && caretTop + 10f <= box.height, "the caret's line in view: " + caretTop);
            KeyboardProbe.Done();
            Passes.Run(EventType.Repaint, 500, 500, () => GUI.TextArea(box, shown, style));
            Check.Equal(Vector2.zero, editor.scrollOffset, "closed: from the start");
            Reset();
        }

        public static void TheOddOverloadsOpenTheOtherKeyboard()
        {
            // (field, expected keyboard)
            Func<string>[] fields = {
                () => GUI.TextField(A, "t", Style),
                () => GUI.TextField(A, "t", 10, Style),
                () => GUI.TextArea(A, "t", Style),
                () => GUI.TextArea(A, "t", 10, Style),
            };
            string[] expected = { "t single plain autocorrect", "t multiline plain autocorrect", "t multiline plain autocorrect", "t single plain autocorrect" };
            for (int i = 0; i < fields.Length; ++i)
            {
                Reset();
                Passes.Run(EventType.MouseDown, 10, 10, fields[i]);
                Check.Equal(expected[i], KeyboardProbe.Describe(), "overload " + i);
                KeyboardProbe.Done();
            }
            Reset();
        }
    }
}
