using System;
using System.Reflection;
using IlvarEngine;

namespace IlvarTests
{
    public static class TextEditorTests
    {
        static TextEditor Editor(string text, int cursor, int select)
        {
            TextEditor e = new TextEditor();
            e.content.text = text;
            e.cursorIndex = cursor;
            e.selectIndex = select;
            return e;
        }

        static int Boundary(TextEditor e, string method, params object[] arguments)
        {
            return (int)typeof(TextEditor).GetMethod(method, BindingFlags.Instance | BindingFlags.NonPublic).Invoke(e, arguments);
        }

        static int AltCursor(TextEditor e)
        {
            return (int)typeof(TextEditor).GetField("altCursorIndex", BindingFlags.Instance | BindingFlags.NonPublic).GetValue(e);
        }

        static void SetAltCursor(TextEditor e, int i)
        {
            typeof(TextEditor).GetField("altCursorIndex", BindingFlags.Instance | BindingFlags.NonPublic).SetValue(e, i);
        }

        public static void WordAndRunBoundaries()
        {
            // (text, method, start, expected)
            object[][] rows = {
                new object[] { "don't stop", "FindEndOfNextWord", 0, 5 },
                new object[] { "don't stop", "FindNextRunStart", 0, 6 },
                new object[] { "don't stop", "FindStartOfPreviousWord", 10, 6 },
                new object[] { "don't stop", "FindStartOfPreviousWord", 0, 0 },
                new object[] { "don't stop", "FindPreviousRunStart", 6, 0 },
                new object[] { "a\rb", "FindNextRunStart", 1, 1 },
                new object[] { "a\tb", "FindNextRunStart", 1, 2 },
                new object[] { "a\nb", "FindNextRunStart", 1, 2 },
                new object[] { "ab;;cd", "FindNextRunStart", 2, 4 },
                new object[] { "ab;;cd", "FindPreviousRunStart", 4, 2 },
                new object[] { "ab", "FindNextRunStart", 2, 2 },
            };
            foreach (object[] r in rows)
                Check.Equal((int)r[3], Boundary(Editor((string)r[0], 0, 0), (string)r[1], r[2]), r[1] + " of '" + r[0] + "' from " + r[2]);
            Check.Equal(0, Boundary(Editor("ab  cd", 0, 0), "FindRunEnd", 1, -1), "FindRunEnd back gives the run's start");
            Check.Equal(2, Boundary(Editor("ab  cd", 0, 0), "FindRunEnd", 0, 1), "FindRunEnd forward gives its end");
        }

        public static void EditingAtTheEnds()
        {
            // (text, cursor, select, operation, result, text after, cursor, select)
            object[][] rows = {
                new object[] { "abc", 0, 0, "Backspace", false, "abc", 0, 0 },
                new object[] { "abc", 3, 3, "Delete", false, "abc", 3, 3 },
                new object[] { "abc", 3, 3, "DeleteWordForward", false, "abc", 3, 3 },
                new object[] { "abc", 2, 2, "Backspace", true, "ac", 1, 1 },
                new object[] { "ab cd", 5, 5, "DeleteWordBackward", true, "ab ", 3, 3 },
                new object[] { "ab\ncd", 5, 5, "DeleteToLineStart", true, "ab\n", 3, 3 },
                new object[] { "ab\ncd", 3, 3, "DeleteToLineStart", false, "ab\ncd", 3, 3 },
                new object[] { "abcdef", 1, 4, "Delete", true, "aef", 1, 1 },
                new object[] { "abcdef", 9, 2, "DeleteSelection", true, "ab", 2, 2 },
            };
            foreach (object[] r in rows)
            {
                TextEditor e = Editor((string)r[0], (int)r[1], (int)r[2]);
                bool result = (bool)typeof(TextEditor).GetMethod((string)r[3]).Invoke(e, null);
                string what = r[3] + " on '" + r[0] + "'";
                Check.Equal((bool)r[4], result, what);
                Check.Equal((string)r[5], e.content.text, what + ": text");
                Check.Equal((int)r[6], e.cursorIndex, what + ": cursor");
                Check.Equal((int)r[7], e.selectIndex, what + ": select");
            }
        }

        public static void MovesAndSelections()
        {
            TextEditor e = Editor("don't stop", 0, 0);
            SetAltCursor(e, 3);
            e.MoveWordRight();
            Check.Equal(5, e.cursorIndex, "after the first word");
            Check.Equal(-1, AltCursor(e), "MoveWordRight forgets the alternate cursor");
            e.cursorIndex = e.selectIndex = 10;
            SetAltCursor(e, 3);
            e.MoveWordLeft();
            Check.Equal(6, e.cursorIndex, "the start of the last word");
            Check.Equal(3, AltCursor(e), "MoveWordLeft keeps it");

            TextEditor empty = Editor("", 0, 0);
            empty.SelectCurrentWord();
            Check.False((bool)typeof(TextEditor).GetField("wordJustSelected", BindingFlags.Instance | BindingFlags.NonPublic).GetValue(empty),
                        "nothing to select in an empty text");
            TextEditor end = Editor("ab cd", 5, 5);
            end.SelectCurrentWord();
            Check.Equal(5, end.cursorIndex, "at the end: the last run's end");
            Check.Equal(3, end.selectIndex, "and its start");

            foreach (int start in new[] { 0, 1 })
            {
                TextEditor p = Editor("a\nb", start, 3);
                p.SelectParagraphBackward();
                Check.Equal(0, p.cursorIndex, "paragraph back from " + start);
                Check.Equal(3, p.selectIndex, "keeps the other end");
            }
            TextEditor para = Editor("ab\ncd\nef", 4, 4);
            para.MoveParagraphForward();
            Check.Equal(5, para.cursorIndex, "the next line break");
            para.MoveParagraphBackward();
            Check.Equal(3, para.cursorIndex, "after the previous one");
            para.MoveLineEnd();
            Check.Equal(5, para.cursorIndex, "line end");
            para.MoveLineStart();
            Check.Equal(3, para.cursorIndex, "line start");

            TextEditor moved = Editor("hello world", 0, 5);
            SetAltCursor(moved, 11);
            moved.MoveSelectionToAltCursor();
            Check.Equal(" worldhello", moved.content.text, "the selection moves to the alternate cursor");
        }

        public static void CopyBufferAndPasswords()
        {
            GUIUtility.systemCopyBuffer = "";
            TextEditor e = Editor("secret", 0, 6);
            Check.False(e.Paste(), "an empty paste");
            Check.Equal("secret", e.content.text, "changes nothing");
            e.isPassword = true;
            e.Copy();
            Check.Equal("", GUIUtility.systemCopyBuffer, "a password is not copied");
            Check.False(e.Cut(), "nor cut");
            Check.Equal("secret", e.content.text, "and stays");
            e.isPassword = false;
            Check.True(e.Cut(), "a cut");
            Check.Equal("secret", GUIUtility.systemCopyBuffer, "copied");
            Check.True(e.CanPaste() && e.Paste(), "pasted back");
            Check.Equal("secret", e.content.text, "the text again");
            GUIUtility.systemCopyBuffer = "";
        }

        public static void FocusFollowsTheKeyboardControl()
        {
            TextEditor single = Editor("abc", 1, 1);
            single.controlID = 77;
            single.scrollOffset = new Vector2(5, 5);
            GUIUtility.keyboardControl = 77;
            single.SyncFocusAndClamp();
            Check.True(single.hasFocus, "focused");
            Check.Equal(0, single.cursorIndex, "single-line: all selected");
            Check.Equal(3, single.selectIndex, "to the end");
            single.cursorIndex = single.selectIndex = 2;
            single.SyncFocusAndClamp();
            Check.Equal(2, single.cursorIndex, "OnFocus only on the transition");
            GUIUtility.keyboardControl = 78;
            single.SyncFocusAndClamp();
            Check.False(single.hasFocus, "lost");
            Check.Equal(Vector2.zero, single.scrollOffset, "the scroll offset reset");

            TextEditor multi = Editor("abc\ndef", 5, 6);
            multi.multiline = true;
            multi.controlID = 78;
            multi.SyncFocusAndClamp();
            Check.Equal(0, multi.cursorIndex, "multi-line: the cursor at 0");
            Check.Equal(0, multi.selectIndex, "nothing selected");
            multi.cursorIndex = 99;
            multi.SyncFocusAndClamp();
            Check.Equal(7, multi.cursorIndex, "clamped to the length");
            GUIUtility.keyboardControl = 0;
        }

        public static void TheKeyMapBindsKeysToOperations()
        {
            TextEditor e = Editor("abc def", 2, 2);
            Event left = Event.FromKeyDescription("left");
            left.capsLock = true;
            EventModifiers before = left.modifiers;
            Check.True(e.HandleKeyEvent(left), "caps lock keeps the binding");
            Check.Equal(1, e.cursorIndex, "moved left");
            Check.Equal(before, left.modifiers, "and the modifiers");

            e.cursorIndex = e.selectIndex = 0;
            Check.True(e.HandleKeyEvent(Event.FromKeyDescription("backspace")), "bound even when nothing changes");
            Check.Equal("abc def", e.content.text, "nothing deleted at 0");
            e.cursorIndex = e.selectIndex = 3;
            Check.True(e.HandleKeyEvent(Event.FromKeyDescription("#backspace")), "a second key for backspace");
            Check.Equal("ab def", e.content.text, "deleted");
            Check.False(e.HandleKeyEvent(Event.FromKeyDescription("f9")), "an unbound key");

            // The device's platform takes the first set: ^a selects all, %a goes to the line start.
            Check.Equal(8, (int)Application.platform, "the device's platform");
            e.HandleKeyEvent(Event.FromKeyDescription("^a"));
            Check.Equal(0, e.cursorIndex, "select all: from 0");
            Check.Equal(6, e.selectIndex, "to the end");
            e.cursorIndex = e.selectIndex = 4;
            e.HandleKeyEvent(Event.FromKeyDescription("%a"));
            Check.Equal(0, e.cursorIndex, "the line start");

            MethodInfo mapKey = typeof(TextEditor).GetMethod("MapKey", BindingFlags.Static | BindingFlags.NonPublic);
            mapKey.Invoke(null, new object[] { "left", TextEditOp.MoveRight });
            // (an editor whose control is not the keyboard control, so MoveRight's sync does not focus it)
            e.controlID = 99;
            e.cursorIndex = e.selectIndex = 2;
            e.HandleKeyEvent(Event.FromKeyDescription("left"));
            Check.Equal(3, e.cursorIndex, "a later equal key replaces the binding");
            mapKey.Invoke(null, new object[] { "left", TextEditOp.MoveLeft });
        }

        public static void OperationsAnswerOnlyForEdits()
        {
            TextEditor e = Editor("abc", 1, 2);
            foreach (int op in new[] { 8, 46 })
            {
                Check.False(e.PerformOperation((TextEditOp)op), "no handler for " + op);
                Check.Equal("abc", e.content.text, "unchanged by " + op);
                Check.Equal(1, e.cursorIndex, "cursor kept by " + op);
            }
            TestHost.TakeLogMessages();
            GUIUtility.systemCopyBuffer = "";
            Check.False(e.PerformOperation(TextEditOp.Copy), "Copy answers false");
            Check.Equal("b", GUIUtility.systemCopyBuffer, "though it copied");
            Check.True(e.PerformOperation(TextEditOp.Delete), "Delete answers its result");
            Check.Equal("ac", e.content.text, "deleted");
            GUIUtility.systemCopyBuffer = "";
        }
    }
}
