using System;
using System.Collections.Generic;

namespace IlvarEngine
{
    // The editing steps a key can be bound to.
    public enum TextEditOp
    {
        MoveLeft = 0,
        MoveRight = 1,
        MoveUp = 2,
        MoveDown = 3,
        MoveLineStart = 4,
        MoveLineEnd = 5,
        MoveTextStart = 6,
        MoveTextEnd = 7,
        Unhandled8 = 8,
        Unhandled9 = 9,
        MoveGraphicalLineStart = 10,
        MoveGraphicalLineEnd = 11,
        MoveWordLeft = 12,
        MoveWordRight = 13,
        MoveParagraphForward = 14,
        MoveParagraphBackward = 15,
        MoveToNextWordStart = 16,
        MoveToPreviousWordStart = 17,
        SelectLeft = 18,
        SelectRight = 19,
        SelectUp = 20,
        SelectDown = 21,
        SelectTextStart = 22,
        SelectTextEnd = 23,
        Unhandled24 = 24,
        Unhandled25 = 25,
        ExpandSelectGraphicalLineStart = 26,
        ExpandSelectGraphicalLineEnd = 27,
        SelectGraphicalLineStart = 28,
        SelectGraphicalLineEnd = 29,
        SelectWordLeft = 30,
        SelectWordRight = 31,
        SelectToPreviousWordStart = 32,
        SelectToNextWordStart = 33,
        SelectParagraphBackward = 34,
        SelectParagraphForward = 35,
        Delete = 36,
        Backspace = 37,
        DeleteWordBackward = 38,
        DeleteWordForward = 39,
        DeleteToLineStart = 40,
        Cut = 41,
        Copy = 42,
        Paste = 43,
        SelectAll = 44,
        SelectNone = 45,
    }

    // The editing state of one text control and every editing step on it: cursor and selection
    // movement by character, word, line and paragraph, deletion and insertion, the copy buffer,
    // undo to a backup, pointer selection with word or paragraph snapping, and drawing with the
    // cursor kept in view. Indices lie between UTF-16 code units, 0 to the text's length.
    public class TextEditor
    {
        public enum DragSnap : byte
        {
            Words = 0,
            Paragraphs = 1,
        }

        private enum CharacterClass
        {
            LetterLike = 0,
            Symbol = 1,
            WhiteSpace = 3,
        }

        private const char kLineBreak = '\n';

        public TouchScreenKeyboard touchKeyboard;
        public GUIContent content = new GUIContent();
        public GUIStyle style = GUIStyle.none;
        public string backupText;
        public int cursorIndex;
        public int selectIndex;
        public int controlID;
        public Rect position;
        public bool multiline;
        public bool keepGraphicalCursor;
        public bool isPassword;
        public bool hasFocus;
        public Vector2 scrollOffset;
        public Vector2 graphicalCursor;
        public Vector2 graphicalSelectCursor;
        internal bool dragSelectsWholeUnits;
        internal int dragAnchorIndex;
        internal DragSnap dragSnap = DragSnap.Words;
        internal bool wordJustSelected;
        internal int altCursorIndex = -1;
        internal int backupCursorIndex;
        internal int backupSelectIndex;

        private string text { get { return content.text ?? ""; } set { content.text = value; } }
        private int length { get { return text.Length; } }
        private int Smaller { get { return Math.Min(cursorIndex, selectIndex); } }
        private int Larger { get { return Math.Max(cursorIndex, selectIndex); } }

        // ---- State and focus ----

        public void ForgetGraphicalCursor()
        {
            keepGraphicalCursor = false;
            altCursorIndex = -1;
        }

        public void OnFocus()
        {
            if (multiline)
                cursorIndex = selectIndex = 0;
            else
                SelectAll();
            hasFocus = true;
        }

        public void OnLostFocus()
        {
            hasFocus = false;
            scrollOffset = Vector2.zero;
        }

        // Focus follows the keyboard control; the indices stay inside the text.
        public void SyncFocusAndClamp()
        {
            int keyboard = GUIUtility.keyboardControl;
            if (hasFocus && controlID != keyboard)
            {
                hasFocus = false;
                scrollOffset = Vector2.zero;
            }
            if (!hasFocus && controlID == keyboard)
                OnFocus();
            cursorIndex = Mathf.Clamp(cursorIndex, 0, length);
            selectIndex = Mathf.Clamp(selectIndex, 0, length);
            if (altCursorIndex > length)
                altCursorIndex = length;
        }

        public void SaveBackup()
        {
            backupText = text;
            backupCursorIndex = cursorIndex;
            backupSelectIndex = selectIndex;
        }

        public void Undo()
        {
            text = backupText;
            cursorIndex = backupCursorIndex;
            selectIndex = backupSelectIndex;
        }

        public bool HasSelection() { return cursorIndex != selectIndex; }

        public string SelectedText()
        {
            cursorIndex = Math.Min(cursorIndex, length);
            selectIndex = Math.Min(selectIndex, length);
            if (cursorIndex == selectIndex)
                return "";
            return text.Substring(Smaller, Larger - Smaller);
        }

        public void UpdateGraphicalCursor()
        {
            if (!keepGraphicalCursor)
            {
                graphicalCursor = style.GetCursorPixelPosition(position, content, cursorIndex);
                graphicalSelectCursor = style.GetCursorPixelPosition(position, content, selectIndex);
            }
            keepGraphicalCursor = false;
        }

        private int IndexAt(Vector2 point) { return style.GetCursorStringIndex(position, content, point); }

        // ---- Cursor movement ----

        public void MoveLeft()
        {
            if (HasSelection())
                cursorIndex = selectIndex = Smaller;
            else
                cursorIndex = selectIndex = Math.Max(cursorIndex - 1, 0);
            ForgetGraphicalCursor();
        }

        public void MoveRight()
        {
            ForgetGraphicalCursor();
            if (HasSelection())
            {
                cursorIndex = selectIndex = Larger;
                return;
            }
            cursorIndex++;
            SyncFocusAndClamp();
            selectIndex = cursorIndex;
        }

        public void MoveUp()
        {
            cursorIndex = selectIndex = Larger;
            UpdateGraphicalCursor();
            Vector2 p = graphicalCursor;
            p.y -= 1;
            cursorIndex = selectIndex = IndexAt(p);
            if (cursorIndex <= 0)
                ForgetGraphicalCursor();
        }

        public void MoveDown()
        {
            cursorIndex = selectIndex = Smaller;
            UpdateGraphicalCursor();
            Vector2 p = graphicalCursor;
            p.y += style.lineHeight + 5;
            cursorIndex = selectIndex = IndexAt(p);
            if (cursorIndex == length)
                ForgetGraphicalCursor();
        }

        public void MoveLineStart()
        {
            int i = Smaller;
            while (i > 0 && text[i - 1] != kLineBreak)
                i--;
            cursorIndex = selectIndex = i;
        }

        public void MoveLineEnd()
        {
            int i = Larger;
            while (i < length && text[i] != kLineBreak)
                i++;
            cursorIndex = selectIndex = i;
        }

        public void MoveGraphicalLineStart() { cursorIndex = selectIndex = GetGraphicalLineStart(Smaller); }
        public void MoveGraphicalLineEnd() { cursorIndex = selectIndex = GetGraphicalLineEnd(Larger); }
        public void MoveTextStart() { cursorIndex = selectIndex = 0; }
        public void MoveTextEnd() { cursorIndex = selectIndex = length; }

        public void MoveParagraphForward()
        {
            cursorIndex = Larger;
            if (cursorIndex < length)
                cursorIndex = selectIndex = NextLineBreakOrLength(cursorIndex + 1);
        }

        public void MoveParagraphBackward()
        {
            int i = Smaller;
            cursorIndex = selectIndex = i < 2 ? 0 : 1 + LastLineBreak(i - 2);
        }

        public void MoveWordRight()
        {
            cursorIndex = selectIndex = FindEndOfNextWord(Larger);
            ForgetGraphicalCursor();
        }

        public void MoveWordLeft()
        {
            cursorIndex = selectIndex = FindStartOfPreviousWord(Smaller);
        }

        public void MoveToNextWordStart()
        {
            ForgetGraphicalCursor();
            if (HasSelection())
                MoveRight();
            else
                cursorIndex = selectIndex = FindNextRunStart(cursorIndex);
        }

        public void MoveToPreviousWordStart()
        {
            ForgetGraphicalCursor();
            if (HasSelection())
                MoveLeft();
            else
                cursorIndex = selectIndex = FindPreviousRunStart(cursorIndex);
        }


        // ---- Selection ----

        public void SelectLeft()
        {
            if (wordJustSelected && selectIndex < cursorIndex)
                Swap();
            wordJustSelected = false;
            cursorIndex = Math.Max(cursorIndex - 1, 0);
        }

        public void SelectRight()
        {
            if (wordJustSelected && cursorIndex < selectIndex)
                Swap();
            wordJustSelected = false;
            cursorIndex = Math.Min(cursorIndex + 1, length);
        }

        private void Swap()
        {
            int t = cursorIndex;
            cursorIndex = selectIndex;
            selectIndex = t;
        }

        public void SelectUp()
        {
            UpdateGraphicalCursor();
            Vector2 p = graphicalCursor;
            p.y -= 1;
            cursorIndex = IndexAt(p);
        }

        public void SelectDown()
        {
            UpdateGraphicalCursor();
            Vector2 p = graphicalCursor;
            p.y += style.lineHeight + 5;
            cursorIndex = IndexAt(p);
        }

        public void SelectTextStart() { cursorIndex = 0; }
        public void SelectTextEnd() { cursorIndex = length; }

        public void SelectGraphicalLineStart()
        {
            ForgetGraphicalCursor();
            cursorIndex = GetGraphicalLineStart(cursorIndex);
        }

        public void SelectGraphicalLineEnd()
        {
            ForgetGraphicalCursor();
            cursorIndex = GetGraphicalLineEnd(cursorIndex);
        }

        public void ExpandSelectGraphicalLineStart()
        {
            ForgetGraphicalCursor();
            if (cursorIndex < selectIndex)
                cursorIndex = GetGraphicalLineStart(cursorIndex);
            else
            {
                int old = cursorIndex;
                cursorIndex = GetGraphicalLineStart(selectIndex);
                selectIndex = old;
            }
        }

        public void ExpandSelectGraphicalLineEnd()
        {
            ForgetGraphicalCursor();
            if (selectIndex < cursorIndex)
                cursorIndex = GetGraphicalLineEnd(cursorIndex);
            else
            {
                int old = cursorIndex;
                cursorIndex = GetGraphicalLineEnd(selectIndex);
                selectIndex = old;
            }
        }

        public void SelectParagraphForward()
        {
            ForgetGraphicalCursor();
            bool behind = cursorIndex < selectIndex;
            if (cursorIndex < length)
            {
                cursorIndex = NextLineBreakOrLength(cursorIndex + 1);
                if (behind && cursorIndex > selectIndex)
                    cursorIndex = selectIndex;
            }
        }

        public void SelectParagraphBackward()
        {
            ForgetGraphicalCursor();
            bool ahead = cursorIndex > selectIndex;
            if (cursorIndex < 2)
                cursorIndex = 0;
            else
            {
                cursorIndex = 1 + LastLineBreak(cursorIndex - 2);
                if (ahead && cursorIndex < selectIndex)
                    cursorIndex = selectIndex;
            }
        }

        public void SelectWordRight()
        {
            ForgetGraphicalCursor();
            int s = selectIndex;
            bool before = cursorIndex < s;
            selectIndex = cursorIndex;
            MoveWordRight();
            selectIndex = s;
            if (before)
                cursorIndex = Math.Min(cursorIndex, s);
        }

        public void SelectWordLeft()
        {
            ForgetGraphicalCursor();
            int s = selectIndex;
            bool after = cursorIndex > s;
            selectIndex = cursorIndex;
            MoveWordLeft();
            selectIndex = s;
            if (after)
                cursorIndex = Math.Max(cursorIndex, s);
        }

        public void SelectToNextWordStart()
        {
            ForgetGraphicalCursor();
            cursorIndex = FindNextRunStart(cursorIndex);
        }

        public void SelectToPreviousWordStart()
        {
            ForgetGraphicalCursor();
            cursorIndex = FindPreviousRunStart(cursorIndex);
        }


        public void SelectAll()
        {
            cursorIndex = 0;
            selectIndex = length;
            ForgetGraphicalCursor();
        }

        public void SelectNone()
        {
            selectIndex = cursorIndex;
            ForgetGraphicalCursor();
        }

        // The run under the cursor: the cursor at its end, the other end at its start.
        public void SelectCurrentWord()
        {
            ForgetGraphicalCursor();
            selectIndex = cursorIndex;
            if (length == 0)
                return;
            if (cursorIndex >= length)
                cursorIndex = length - 1;
            if (selectIndex >= length)
                selectIndex--;
            if (cursorIndex < selectIndex)
            {
                cursorIndex = FindRunEnd(cursorIndex, -1);
                selectIndex = FindRunEnd(selectIndex, 1);
            }
            else
            {
                cursorIndex = FindRunEnd(cursorIndex, 1);
                selectIndex = FindRunEnd(selectIndex, -1);
            }
            wordJustSelected = true;
        }

        public void SelectCurrentParagraph()
        {
            ForgetGraphicalCursor();
            if (cursorIndex < length)
            {
                int next = NextLineBreak(cursorIndex);
                cursorIndex = next >= 0 ? next + 1 : length;
                if (selectIndex != 0)
                    selectIndex = 1 + LastLineBreak(selectIndex - 1);
            }
        }

        // ---- Editing ----

        public bool DeleteSelection()
        {
            cursorIndex = Math.Min(cursorIndex, length);
            selectIndex = Math.Min(selectIndex, length);
            if (cursorIndex == selectIndex)
                return false;
            int from = Smaller;
            text = text.Remove(from, Larger - from);
            cursorIndex = selectIndex = from;
            ForgetGraphicalCursor();
            return true;
        }

        public void ReplaceSelection(string replacement)
        {
            DeleteSelection();
            text = text.Insert(cursorIndex, replacement);
            cursorIndex = selectIndex = cursorIndex + replacement.Length;
            ForgetGraphicalCursor();
        }

        public void Insert(char c) { ReplaceSelection(c.ToString()); }

        public bool Delete()
        {
            if (HasSelection())
                return DeleteSelection();
            if (cursorIndex < length)
            {
                text = text.Remove(cursorIndex, 1);
                return true;
            }
            return false;
        }

        public bool Backspace()
        {
            if (HasSelection())
                return DeleteSelection();
            if (cursorIndex < 1)
                return false;
            text = text.Remove(cursorIndex - 1, 1);
            cursorIndex = selectIndex = cursorIndex - 1;
            ForgetGraphicalCursor();
            return true;
        }

        public bool DeleteWordBackward()
        {
            if (HasSelection())
                return DeleteSelection();
            int p = FindPreviousRunStart(cursorIndex);
            if (p == cursorIndex)
                return false;
            text = text.Remove(p, cursorIndex - p);
            cursorIndex = selectIndex = p;
            return true;
        }

        public bool DeleteWordForward()
        {
            if (HasSelection())
                return DeleteSelection();
            int p = FindNextRunStart(cursorIndex);
            if (cursorIndex < length)
            {
                text = text.Remove(cursorIndex, p - cursorIndex);
                return true;
            }
            return false;
        }


        public bool DeleteToLineStart()
        {
            if (HasSelection())
                return DeleteSelection();
            int p = cursorIndex;
            while (p > 0 && text[p - 1] != kLineBreak)
                p--;
            if (p == cursorIndex)
                return false;
            text = text.Remove(p, cursorIndex - p);
            cursorIndex = selectIndex = p;
            return true;
        }


        public void MoveSelectionToAltCursor()
        {
            if (altCursorIndex == -1)
                return;
            int p = altCursorIndex;
            string moved = SelectedText();
            text = text.Insert(p, moved);
            if (p < cursorIndex)
            {
                cursorIndex += moved.Length;
                selectIndex += moved.Length;
            }
            DeleteSelection();
            cursorIndex = selectIndex = p;
            ForgetGraphicalCursor();
        }

        public bool Cut()
        {
            if (isPassword)
                return false;
            Copy();
            return DeleteSelection();
        }

        public void Copy()
        {
            if (HasSelection() && !isPassword)
                GUIUtility.systemCopyBuffer = SelectedText();
        }

        public bool Paste()
        {
            string s = GUIUtility.systemCopyBuffer;
            if (string.IsNullOrEmpty(s))
                return false;
            ReplaceSelection(s);
            return true;
        }

        public bool CanPaste() { return !string.IsNullOrEmpty(GUIUtility.systemCopyBuffer); }

        // ---- Pointer and layout ----

        public void MoveCursorToPoint(Vector2 point)
        {
            selectIndex = IndexAt(point + scrollOffset);
            if ((Event.current.modifiers & EventModifiers.Shift) == 0)
                cursorIndex = selectIndex;
            SyncFocusAndClamp();
        }


        public void MoveAltCursorToPoint(Vector2 point)
        {
            altCursorIndex = IndexAt(point + scrollOffset);
            SyncFocusAndClamp();
        }


        public bool IsPointOverSelection(Vector2 point)
        {
            int i = IndexAt(point + scrollOffset);
            return i > Smaller && i < Larger;
        }


        public void SelectToPoint(Vector2 point)
        {
            int i = IndexAt(point + scrollOffset);
            if (!dragSelectsWholeUnits)
            {
                cursorIndex = i;
                return;
            }
            int a = dragAnchorIndex;
            if (dragSnap == DragSnap.Words)
            {
                if (i < a)
                {
                    cursorIndex = FindRunEnd(i, -1);
                    selectIndex = FindRunEnd(a, 1);
                }
                else
                {
                    if (i >= length)
                        i = length - 1;
                    cursorIndex = FindRunEnd(i, 1);
                    selectIndex = FindRunEnd(a - 1, -1);
                }
                return;
            }
            if (i < a)
            {
                cursorIndex = i < 1 ? 0 : 1 + LastLineBreak(i - 2);
                selectIndex = Math.Max(LastLineBreak(a), 0);
            }
            else
            {
                cursorIndex = i < length ? NextLineBreakOrLength(i + 1, 1) : length;
                selectIndex = 1 + LastLineBreak(a - 2);
            }
        }


        public void SetDragSelectsWholeUnits(bool on)
        {
            dragSelectsWholeUnits = on;
            dragAnchorIndex = cursorIndex;
        }

        public void SetDragSnap(DragSnap unit) { dragSnap = unit; }

        public int GetGraphicalLineStart(int i)
        {
            Vector2 p = style.GetCursorPixelPosition(position, content, i);
            p.x = 0;
            return IndexAt(p);
        }

        public int GetGraphicalLineEnd(int i)
        {
            Vector2 p = style.GetCursorPixelPosition(position, content, i);
            p.x += 5000;
            return IndexAt(p);
        }

        // Draws the text with its selection (and the input method's composition), keeping the
        // cursor in view.
        public void DrawCursor(string newText)
        {
            string kept = text;
            string composition = Input.compositionString ?? "";
            if (composition.Length == 0)
                text = newText;
            else
                text = newText.Substring(0, Math.Min(cursorIndex, newText.Length)) + composition + newText.Substring(Math.Min(selectIndex, newText.Length));
            float lineHeight = style.lineHeight;
            graphicalCursor = style.GetCursorPixelPosition(new Rect(0, 0, position.width, position.height), content, cursorIndex);
            Input.compositionCursorPos = graphicalCursor + new Vector2(position.x, position.y + lineHeight);
            RectOffset padding = style.padding;
            Rect inner = padding.Remove(position);
            Vector2 textSize = new Vector2(style.CalcSize(content).x, style.CalcHeight(content, position.width));

            if (!(textSize.x < position.width))
            {
                if (scrollOffset.x + inner.width < graphicalCursor.x + 1)
                    scrollOffset.x = graphicalCursor.x - inner.width;
                if (graphicalCursor.x < scrollOffset.x + padding.left)
                    scrollOffset.x = graphicalCursor.x - padding.left;
            }
            else
                scrollOffset.x = 0;
            if (!(textSize.y < inner.height))
            {
                if (scrollOffset.y + inner.height + padding.top < graphicalCursor.y + lineHeight)
                    scrollOffset.y = graphicalCursor.y - inner.height - padding.top + lineHeight;
                if (graphicalCursor.y < scrollOffset.y + padding.top)
                    scrollOffset.y = graphicalCursor.y - padding.top;
            }
            else
                scrollOffset.y = 0;
            if (scrollOffset.y > 0 && textSize.y - scrollOffset.y < inner.height)
                scrollOffset.y = textSize.y - inner.height - padding.top - padding.bottom;
            if (scrollOffset.y < 0)
                scrollOffset.y = 0;

            Vector2 savedOffset = style.contentOffset;
            style.contentOffset = savedOffset - scrollOffset;
            style.Internal_clipOffset = scrollOffset;
            if (composition.Length == 0)
                style.DrawWithTextSelection(position, content, controlID, cursorIndex, selectIndex);
            else
                style.DrawWithTextSelection(position, content, controlID, cursorIndex, cursorIndex + composition.Length, true);
            if (altCursorIndex != -1)
                style.DrawCursor(position, content, controlID, altCursorIndex);
            style.contentOffset = savedOffset;
            style.Internal_clipOffset = Vector2.zero;
            text = kept;
        }

        // ---- Operations and the key map ----

        private static Dictionary<Event, TextEditOp> keyMap;

        // The key descriptions, numbered in the order of their first use.
        private static readonly string[] kKeys = {
            null,
            "left",
            "right",
            "up",
            "down",
            "#left",
            "#right",
            "#up",
            "#down",
            "delete",
            "backspace",
            "#backspace",
            "home",
            "end",
            "^left",
            "^right",
            "^up",
            "^down",
            "%left",
            "%right",
            "^home",
            "^end",
            "#^home",
            "#^end",
            "#home",
            "#end",
            "#^up",
            "#^down",
            "#^left",
            "#^right",
            "#&up",
            "#&down",
            "#%left",
            "#%right",
            "#%up",
            "#%down",
            "^a",
            "^x",
            "^c",
            "^v",
            "^d",
            "^h",
            "^b",
            "^f",
            "%a",
            "%e",
            "&delete",
            "&backspace",
            "%backspace",
            "&home",
            "&end",
            "&up",
            "&down",
            "^delete",
            "^backspace",
            "%x",
            "%c",
            "%v",
            "#delete",
            "^insert",
            "#insert",
        };

        // Runs one operation; only the edits answer whether the text changed.
        public bool PerformOperation(TextEditOp operation)
        {
            switch (operation)
            {
                case TextEditOp.MoveLeft: MoveLeft(); return false;
                case TextEditOp.MoveRight: MoveRight(); return false;
                case TextEditOp.MoveUp: MoveUp(); return false;
                case TextEditOp.MoveDown: MoveDown(); return false;
                case TextEditOp.MoveLineStart: MoveLineStart(); return false;
                case TextEditOp.MoveLineEnd: MoveLineEnd(); return false;
                case TextEditOp.MoveTextStart: MoveTextStart(); return false;
                case TextEditOp.MoveTextEnd: MoveTextEnd(); return false;
                case TextEditOp.MoveGraphicalLineStart: MoveGraphicalLineStart(); return false;
                case TextEditOp.MoveGraphicalLineEnd: MoveGraphicalLineEnd(); return false;
                case TextEditOp.MoveWordLeft: MoveWordLeft(); return false;
                case TextEditOp.MoveWordRight: MoveWordRight(); return false;
                case TextEditOp.MoveParagraphForward: MoveParagraphForward(); return false;
                case TextEditOp.MoveParagraphBackward: MoveParagraphBackward(); return false;
                case TextEditOp.MoveToNextWordStart: MoveToNextWordStart(); return false;
                case TextEditOp.MoveToPreviousWordStart: MoveToPreviousWordStart(); return false;
                case TextEditOp.SelectLeft: SelectLeft(); return false;
                case TextEditOp.SelectRight: SelectRight(); return false;
                case TextEditOp.SelectUp: SelectUp(); return false;
                case TextEditOp.SelectDown: SelectDown(); return false;
                case TextEditOp.SelectTextStart: SelectTextStart(); return false;
                case TextEditOp.SelectTextEnd: SelectTextEnd(); return false;
                case TextEditOp.ExpandSelectGraphicalLineStart: ExpandSelectGraphicalLineStart(); return false;
                case TextEditOp.ExpandSelectGraphicalLineEnd: ExpandSelectGraphicalLineEnd(); return false;
                case TextEditOp.SelectGraphicalLineStart: SelectGraphicalLineStart(); return false;
                case TextEditOp.SelectGraphicalLineEnd: SelectGraphicalLineEnd(); return false;
                case TextEditOp.SelectWordLeft: SelectWordLeft(); return false;
                case TextEditOp.SelectWordRight: SelectWordRight(); return false;
                case TextEditOp.SelectToPreviousWordStart: SelectToPreviousWordStart(); return false;
                case TextEditOp.SelectToNextWordStart: SelectToNextWordStart(); return false;
                case TextEditOp.SelectParagraphBackward: SelectParagraphBackward(); return false;
                case TextEditOp.SelectParagraphForward: SelectParagraphForward(); return false;
                case TextEditOp.Delete: return Delete();
                case TextEditOp.Backspace: return Backspace();
                case TextEditOp.DeleteWordBackward: return DeleteWordBackward();
                case TextEditOp.DeleteWordForward: return DeleteWordForward();
                case TextEditOp.DeleteToLineStart: return DeleteToLineStart();
                case TextEditOp.Cut: return Cut();
                case TextEditOp.Copy: Copy(); return false;
                case TextEditOp.Paste: return Paste();
                case TextEditOp.SelectAll: SelectAll(); return false;
                case TextEditOp.SelectNone: SelectNone(); return false;
                default:
                    Debug.Log("Unimplemented: " + (int)operation);
                    return false;
            }
        }

        // Runs the operation the key is bound to; caps lock does not change the binding.
        public bool HandleKeyEvent(Event e)
        {
            BuildKeyMap();
            EventModifiers kept = e.modifiers;
            e.modifiers &= ~EventModifiers.CapsLock;
            bool bound = false;
            TextEditOp operation;
            if (keyMap.TryGetValue(e, out operation))
            {
                PerformOperation(operation);
                bound = true;
            }
            e.modifiers = kept;
            return bound;
        }

        // A later equal key replaces the earlier binding.
        private static void MapKey(string key, TextEditOp action)
        {
            keyMap[Event.FromKeyDescription(key)] = action;
        }

        // Once per process; the platform chooses the second set of bindings.
        private static void BuildKeyMap()
        {
            if (keyMap != null)
                return;
            keyMap = new Dictionary<Event, TextEditOp>();
                MapKey(kKeys[1], TextEditOp.MoveLeft);
                MapKey(kKeys[2], TextEditOp.MoveRight);
                MapKey(kKeys[3], TextEditOp.MoveUp);
                MapKey(kKeys[4], TextEditOp.MoveDown);
                MapKey(kKeys[5], TextEditOp.SelectLeft);
                MapKey(kKeys[6], TextEditOp.SelectRight);
                MapKey(kKeys[7], TextEditOp.SelectUp);
                MapKey(kKeys[8], TextEditOp.SelectDown);
                MapKey(kKeys[9], TextEditOp.Delete);
                MapKey(kKeys[10], TextEditOp.Backspace);
                MapKey(kKeys[11], TextEditOp.Backspace);
            int platform = (int)Application.platform;
            if (platform == 2 || platform == 5 || platform == 7)
            {
                    MapKey(kKeys[49], TextEditOp.MoveGraphicalLineStart);
                    MapKey(kKeys[50], TextEditOp.MoveGraphicalLineEnd);
                    MapKey(kKeys[18], TextEditOp.MoveWordLeft);
                    MapKey(kKeys[19], TextEditOp.MoveWordRight);
                    MapKey(kKeys[20], TextEditOp.MoveParagraphBackward);
                    MapKey(kKeys[21], TextEditOp.MoveParagraphForward);
                    MapKey(kKeys[12], TextEditOp.MoveToPreviousWordStart);
                    MapKey(kKeys[13], TextEditOp.MoveToNextWordStart);
                    MapKey(kKeys[51], TextEditOp.MoveParagraphBackward);
                    MapKey(kKeys[52], TextEditOp.MoveParagraphForward);
                    MapKey(kKeys[24], TextEditOp.SelectToPreviousWordStart);
                    MapKey(kKeys[25], TextEditOp.SelectToNextWordStart);
                    MapKey(kKeys[26], TextEditOp.SelectParagraphBackward);
                    MapKey(kKeys[27], TextEditOp.SelectParagraphForward);
                    MapKey(kKeys[22], TextEditOp.SelectGraphicalLineStart);
                    MapKey(kKeys[23], TextEditOp.SelectGraphicalLineEnd);
                    MapKey(kKeys[53], TextEditOp.DeleteWordForward);
                    MapKey(kKeys[54], TextEditOp.DeleteWordBackward);
                    MapKey(kKeys[48], TextEditOp.DeleteToLineStart);
                    MapKey(kKeys[44], TextEditOp.SelectAll);
                    MapKey(kKeys[55], TextEditOp.Cut);
                    MapKey(kKeys[56], TextEditOp.Copy);
                    MapKey(kKeys[57], TextEditOp.Paste);
                    MapKey(kKeys[58], TextEditOp.Cut);
                    MapKey(kKeys[59], TextEditOp.Copy);
                    MapKey(kKeys[60], TextEditOp.Paste);
            }
            else
            {
                    MapKey(kKeys[12], TextEditOp.MoveGraphicalLineStart);
                    MapKey(kKeys[13], TextEditOp.MoveGraphicalLineEnd);
                    MapKey(kKeys[14], TextEditOp.MoveWordLeft);
                    MapKey(kKeys[15], TextEditOp.MoveWordRight);
                    MapKey(kKeys[16], TextEditOp.MoveParagraphBackward);
                    MapKey(kKeys[17], TextEditOp.MoveParagraphForward);
                    MapKey(kKeys[18], TextEditOp.MoveGraphicalLineStart);
                    MapKey(kKeys[19], TextEditOp.MoveGraphicalLineEnd);
                    MapKey(kKeys[20], TextEditOp.MoveTextStart);
                    MapKey(kKeys[21], TextEditOp.MoveTextEnd);
                    MapKey(kKeys[22], TextEditOp.SelectTextStart);
                    MapKey(kKeys[23], TextEditOp.SelectTextEnd);
                    MapKey(kKeys[24], TextEditOp.ExpandSelectGraphicalLineStart);
                    MapKey(kKeys[25], TextEditOp.ExpandSelectGraphicalLineEnd);
                    MapKey(kKeys[26], TextEditOp.SelectParagraphBackward);
                    MapKey(kKeys[27], TextEditOp.SelectParagraphForward);
                    MapKey(kKeys[28], TextEditOp.SelectWordLeft);
                    MapKey(kKeys[29], TextEditOp.SelectWordRight);
                    MapKey(kKeys[30], TextEditOp.SelectParagraphBackward);
                    MapKey(kKeys[31], TextEditOp.SelectParagraphForward);
                    MapKey(kKeys[32], TextEditOp.ExpandSelectGraphicalLineStart);
                    MapKey(kKeys[33], TextEditOp.ExpandSelectGraphicalLineEnd);
                    MapKey(kKeys[34], TextEditOp.SelectTextStart);
                    MapKey(kKeys[35], TextEditOp.SelectTextEnd);
                    MapKey(kKeys[36], TextEditOp.SelectAll);
                    MapKey(kKeys[37], TextEditOp.Cut);
                    MapKey(kKeys[38], TextEditOp.Copy);
                    MapKey(kKeys[39], TextEditOp.Paste);
                    MapKey(kKeys[40], TextEditOp.Delete);
                    MapKey(kKeys[41], TextEditOp.Backspace);
                    MapKey(kKeys[42], TextEditOp.MoveLeft);
                    MapKey(kKeys[43], TextEditOp.MoveRight);
                    MapKey(kKeys[44], TextEditOp.MoveLineStart);
                    MapKey(kKeys[45], TextEditOp.MoveLineEnd);
                    MapKey(kKeys[46], TextEditOp.DeleteWordForward);
                    MapKey(kKeys[47], TextEditOp.DeleteWordBackward);
                    MapKey(kKeys[48], TextEditOp.DeleteToLineStart);
            }
        }

        // ---- Word and line boundaries ----

        private static CharacterClass ClassifyCharacter(char c)
        {
            if (IsWhiteSpace(c))
                return CharacterClass.WhiteSpace;
            if (char.IsLetterOrDigit(c) || c == '\'')
                return CharacterClass.LetterLike;
            return CharacterClass.Symbol;
        }

        private static bool IsWhiteSpace(char c)
        {
            return char.IsWhiteSpace(c) || c == '\u205F';
        }

        private static bool IsWordCharacter(char c)
        {
            return char.IsLetterOrDigit(c) || c == '\'';
        }

        internal int FindEndOfNextWord(int i)
        {
            string t = text;
            while (i < t.Length && !IsWordCharacter(t[i]))
                i++;
            while (i < t.Length && IsWordCharacter(t[i]))
                i++;
            return i;
        }

        internal int FindStartOfPreviousWord(int i)
        {
            string t = text;
            i--;
            while (i >= 1 && !IsWordCharacter(t[i]))
                i--;
            while (i >= 0 && IsWordCharacter(t[i]))
                i--;
            return i + 1;
        }

        internal int FindNextRunStart(int i)
        {
            string t = text;
            if (i >= t.Length)
                return i;
            char c = t[i];
            CharacterClass k = ClassifyCharacter(c);
            if (k == CharacterClass.WhiteSpace)
            {
                if (c == '\t' || c == '\n')
                    return i + 1;
            }
            else
            {
                while (i < t.Length && ClassifyCharacter(t[i]) == k)
                    i++;
            }
            if (i < t.Length && t[i] == ' ')
            {
                while (i < t.Length && IsWhiteSpace(t[i]))
                    i++;
            }
            return i;
        }

        internal int FindPreviousRunStart(int i)
        {
            string t = text;
            if (i <= 0)
                return 0;
            i--;
            while (i >= 1 && t[i] == ' ')
                i--;
            CharacterClass k = ClassifyCharacter(t[i]);
            if (k != CharacterClass.WhiteSpace)
            {
                while (i > 0 && ClassifyCharacter(t[i - 1]) == k)
                    i--;
            }
            return i;
        }

        internal int FindRunEnd(int i, int direction)
        {
            string t = text;
            if (i < 0 || i >= t.Length)
                return i;
            CharacterClass k = ClassifyCharacter(t[i]);
            do
            {
                i += direction;
                if (i < 0)
                    return 0;
                if (i >= t.Length)
                    return t.Length;
            } while (ClassifyCharacter(t[i]) == k);
            return direction == 1 ? i : i + 1;
        }

        // The smallest line break at or after k, or -1.
        private int NextLineBreak(int k)
        {
            return k < 0 ? text.IndexOf(kLineBreak) : (k >= length ? -1 : text.IndexOf(kLineBreak, k));
        }

        private int NextLineBreakOrLength(int k)
        {
            int j = NextLineBreak(k);
            return j >= 0 ? j : length;
        }

        // 1 + the next line break at or after k, or the length.
        private int NextLineBreakOrLength(int k, int plus)
        {
            int j = NextLineBreak(k);
            return j >= 0 ? j + plus : length;
        }

        // The largest line break at or before k (from the last character when k is past it), or -1.
        private int LastLineBreak(int k)
        {
            if (k < 0 || length == 0)
                return -1;
            return text.LastIndexOf(kLineBreak, Math.Min(k, length - 1));
        }
    }
}
