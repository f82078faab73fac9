using System;
using System.Globalization;

namespace IlvarEngine
{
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
