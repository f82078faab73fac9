using System;
using System.Collections.Generic;
using System.Text;

namespace IlvarEngine
{
    // What a layout option sets. GUILayout's factories make the first eight; 13 sets a group's
    // spacing.
    public enum LayoutOptionKind
    {
        FixedWidth = 0,
        FixedHeight = 1,
        MinWidth = 2,
        MaxWidth = 3,
        MinHeight = 4,
        MaxHeight = 5,
        StretchWidth = 6,
        StretchHeight = 7,
        Spacing = 13,
    }

    // One limit or weight for the next laid-out control: a float for the size kinds, an integer for
    // the stretch kinds and the spacing. A value of the other number type is refused when applied.
    public sealed class LayoutOption
    {
        internal LayoutOptionKind kind;
        internal object value;

        internal LayoutOption(LayoutOptionKind kind, object value)
        {
            this.kind = kind;
            this.value = value;
        }
    }

    // One reserved control of the layout tree: its size limits, stretch weights and style, and after
    // layout its rect.
    internal class LayoutEntry
    {
        public float minWidth, maxWidth, minHeight, maxHeight;
        public Rect rect = new Rect(0, 0, 0, 0);
        public int stretchWidth, stretchHeight;
        private GUIStyle m_Style = GUIStyle.none;

        internal static Rect kPlaceholderRect = new Rect(0, 0, 1, 1);
        protected static int indent = 0;

        public GUIStyle style
        {
            get { return m_Style; }
            set { m_Style = value; ApplyStyleSettings(value); }
        }

        public LayoutEntry(float minWidth, float maxWidth, float minHeight, float maxHeight, GUIStyle style)
        {
            this.minWidth = minWidth;
            this.maxWidth = maxWidth;
            this.minHeight = minHeight;
            this.maxHeight = maxHeight;
            if (style == null)
                style = GUIStyle.none;
            this.style = style;
        }

        public LayoutEntry(float minWidth, float maxWidth, float minHeight, float maxHeight, GUIStyle style, LayoutOption[] options)
        {
            this.minWidth = minWidth;
            this.maxWidth = maxWidth;
            this.minHeight = minHeight;
            this.maxHeight = maxHeight;
            this.style = style;
            ApplyOptions(options);
        }

        public override string ToString() { return DebugString(); }

        public virtual void ApplyOptions(LayoutOption[] options)
        {
            if (options == null)
                return;
            foreach (LayoutOption option in options)
            {
                switch (option.kind)
                {
                    case LayoutOptionKind.FixedWidth:
                        minWidth = maxWidth = (float)option.value;
                        stretchWidth = 0;
                        break;
                    case LayoutOptionKind.FixedHeight:
                        minHeight = maxHeight = (float)option.value;
                        stretchHeight = 0;
                        break;
                    case LayoutOptionKind.MinWidth:
                        minWidth = (float)option.value;
                        if (maxWidth < minWidth)
                            maxWidth = minWidth;
                        break;
                    case LayoutOptionKind.MaxWidth:
                        maxWidth = (float)option.value;
                        if (minWidth > maxWidth)
                            minWidth = maxWidth;
                        stretchWidth = 0;
                        break;
                    case LayoutOptionKind.MinHeight:
                        minHeight = (float)option.value;
                        if (maxHeight < minHeight)
                            maxHeight = minHeight;
                        break;
                    case LayoutOptionKind.MaxHeight:
                        maxHeight = (float)option.value;
                        if (minHeight > maxHeight)
                            minHeight = maxHeight;
                        stretchHeight = 0;
                        break;
                    case LayoutOptionKind.StretchWidth:
                        stretchWidth = (int)option.value;
                        break;
                    case LayoutOptionKind.StretchHeight:
                        stretchHeight = (int)option.value;
                        break;
                }
            }
            // A maximum of 0 means none.
            if (maxWidth != 0 && maxWidth < minWidth)
                maxWidth = minWidth;
            if (maxHeight != 0 && maxHeight < minHeight)
                maxHeight = minHeight;
        }

        public virtual void ApplyStyleSettings(GUIStyle style)
        {
            stretchWidth = style.fixedWidth == 0 && style.stretchWidth ? 1 : 0;
            stretchHeight = style.fixedHeight == 0 && style.stretchHeight ? 1 : 0;
            m_Style = style;
        }

        public virtual void SetVertical(float y, float height)
        {
            rect.y = y;
            rect.height = height;
        }

        public virtual void SetHorizontal(float x, float width)
        {
            rect.x = x;
            rect.width = width;
        }

        public virtual void CalcHeight() {}

        public virtual void CalcWidth() {}

        public virtual RectOffset margin { get { return style.margin; } }

        // The margin's sides along one axis: the margin getter's values, read without making a
        // handle for a group's own margin.
        internal virtual void HorizontalMargins(out int left, out int right)
        {
            RectOffset m = style.margin;
            left = m.left;
            right = m.right;
        }

        internal virtual void VerticalMargins(out int top, out int bottom)
        {
            RectOffset m = style.margin;
            top = m.top;
            bottom = m.bottom;
        }

        // min and max keep the second value when the two are equal.
        internal static float Min(float a, float b) { return a < b ? a : b; }
        internal static float Max(float a, float b) { return a > b ? a : b; }
        internal static int Min(int a, int b) { return a < b ? a : b; }
        internal static int Max(int a, int b) { return a > b ? a : b; }

        // Below lo gives lo; then above hi gives hi (hi wins when lo > hi).
        internal static float Clamp(float v, float lo, float hi)
        {
            if (v < lo)
                v = lo;
            if (v > hi)
                v = hi;
            return v;
        }

        internal static float Lerp(float a, float b, float t)
        {
            return a + (b - a) * Clamp(t, 0f, 1f);
        }

        // Nearest integer, halves to the even neighbour.
        internal static float Round(float v) { return (float)Math.Round((double)v); }

        internal static string Indentation()
        {
            StringBuilder text = new StringBuilder();
            for (int i = 0; i < indent; ++i)
                text.Append(GUILayoutTexts.Indent);
            return text.ToString();
        }

        // One line: style name, class, placed edges, then the width and height ranges with a mark for
        // each stretching axis.
        internal virtual string DebugString()
        {
            string styleName = style != null ? style.name : GUILayoutTexts.NoStyle;
            return Indentation() + string.Format(System.Globalization.CultureInfo.InvariantCulture,
                "{0} '{1}' x {2}..{3} y {4}..{5} width {6}..{7}{8} height {9}..{10}{11}", GetType().Name, styleName, rect.x, rect.xMax,
                rect.y, rect.yMax, minWidth, maxWidth, stretchWidth != 0 ? GUILayoutTexts.StretchMark : "", minHeight, maxHeight,
                stretchHeight != 0 ? GUILayoutTexts.StretchMark : "");
        }
    }

    // An entry holding entries, stacked top to bottom (isVertical) or left to right. Sizes itself from
    // its children in the width and height passes and places them in SetHorizontal and SetVertical.
    internal class LayoutGroup : LayoutEntry
    {
        public List<LayoutEntry> entries = new List<LayoutEntry>();
        // The group's own margin; ownMargin hands it out as a RectOffset.
        internal int ownLeft, ownRight, ownTop, ownBottom;
        private RectOffset m_OwnMargin;
        public bool isVertical = true;
        public bool resetOrigin = false;
        public float spacing = 0;
        public bool isWindow = false;
        public int windowID = -1;
        public int cursor = 0;
        public int stretchTotalX = 100, stretchTotalY = 100;
        public bool heightOptionGiven = false;
        public bool widthOptionGiven = false;
        public float childrenMinWidth = 100, childrenMaxWidth = 100, childrenMinHeight = 100, childrenMaxHeight = 100;

        public LayoutGroup() : base(0, 0, 0, 0, GUIStyle.none) {}

        public LayoutGroup(GUIStyle style, LayoutOption[] options) : base(0, 0, 0, 0, style)
        {
            if (options != null)
                ApplyOptions(options);
            RectOffset m = style.margin;
            ownLeft = m.left;
            ownRight = m.right;
            ownTop = m.top;
            ownBottom = m.bottom;
        }

        public override void ApplyOptions(LayoutOption[] options)
        {
            if (options == null)
                return;
            base.ApplyOptions(options);
            foreach (LayoutOption option in options)
            {
                switch (option.kind)
                {
                    case LayoutOptionKind.FixedWidth:
                    case LayoutOptionKind.MinWidth:
                    case LayoutOptionKind.MaxWidth:
                        widthOptionGiven = true;
                        break;
                    case LayoutOptionKind.FixedHeight:
                    case LayoutOptionKind.MinHeight:
                    case LayoutOptionKind.MaxHeight:
                        heightOptionGiven = true;
                        break;
                    case LayoutOptionKind.Spacing:
                        spacing = (int)option.value;
                        break;
                }
            }
        }

        public override void ApplyStyleSettings(GUIStyle style)
        {
            base.ApplyStyleSettings(style);
            RectOffset m = style.margin;
            ownLeft = m.left;
            ownRight = m.right;
            ownTop = m.top;
            ownBottom = m.bottom;
        }

        public override void SetVertical(float y, float height)
        {
            base.SetVertical(y, height);
            int count = entries.Count;
            if (count == 0)
                return;
            if (resetOrigin)
                y = 0;
            GUIStyle own = style;
            bool styled = !ReferenceEquals(own, GUIStyle.none);
            RectOffset padding = own.padding;
            GUIStyle space = GUILayoutUtility.s_SpaceStyle;
            if (isVertical)
            {
                if (styled)
                {
                    float padT = padding.top, padB = padding.bottom;
                    int firstTop, firstBottom, lastTop, lastBottom;
                    entries[0].VerticalMargins(out firstTop, out firstBottom);
                    entries[count - 1].VerticalMargins(out lastTop, out lastBottom);
                    padT = Max(padT, (float)firstTop);
                    padB = Max(padB, (float)lastBottom);
                    y += padT;
                    height -= padB + padT;
                }
                float avail = height - spacing * (count - 1);
                float t = 0;
                if (childrenMinHeight != childrenMaxHeight)
                    t = Clamp((avail - childrenMinHeight) / (childrenMaxHeight - childrenMinHeight), 0f, 1f);
                float perWeight = 0;
                if (avail > childrenMaxHeight && stretchTotalY > 0)
                    perWeight = (avail - childrenMaxHeight) / stretchTotalY;
                int lastM = 0;
                bool first = true;
                foreach (LayoutEntry c in entries)
                {
                    float h = Lerp(c.minHeight, c.maxHeight, t) + perWeight * c.stretchHeight;
                    if (!ReferenceEquals(c.style, space))
                    {
                        int mTop, mBottom;
                        c.VerticalMargins(out mTop, out mBottom);
                        int near = first ? 0 : mTop;
                        first = false;
                        y += Max(lastM, near);
                        lastM = mBottom;
                    }
                    c.SetVertical(Round(y), Round(h));
                    y += h + spacing;
                }
            }
            else if (styled)
            {
                foreach (LayoutEntry c in entries)
                {
                    int mTop, mBottom;
                    c.VerticalMargins(out mTop, out mBottom);
                    float top = Max((float)mTop, (float)padding.top);
                    float cy = y + top;
                    float ch = height - Max((float)mBottom, (float)padding.bottom) - top;
                    c.SetVertical(cy, c.stretchHeight != 0 ? ch : Clamp(ch, c.minHeight, c.maxHeight));
                }
            }
            else
            {
                float y0 = y - ownTop;
                float h0 = height + (ownTop + ownBottom);
                foreach (LayoutEntry c in entries)
                {
                    int mTop, mBottom;
                    c.VerticalMargins(out mTop, out mBottom);
                    int top = mTop;
                    float cy = y0 + top;
                    float ch = h0 - (top + mBottom);
                    c.SetVertical(cy, c.stretchHeight != 0 ? ch : Clamp(ch, c.minHeight, c.maxHeight));
                }
            }
        }

        public override void SetHorizontal(float x, float width)
        {
            base.SetHorizontal(x, width);
            if (resetOrigin)
                x = 0;
            int count = entries.Count;
            GUIStyle own = style;
            bool styled = !ReferenceEquals(own, GUIStyle.none);
            RectOffset padding = own.padding;
            GUIStyle space = GUILayoutUtility.s_SpaceStyle;
            if (isVertical)
            {
                if (styled)
                {
                    foreach (LayoutEntry c in entries)
                    {
                        int mLeft, mRight;
                        c.HorizontalMargins(out mLeft, out mRight);
                        float left = Max((float)mLeft, (float)padding.left);
                        float cx = x + left;
                        float cw = width - Max((float)mRight, (float)padding.right) - left;
                        c.SetHorizontal(cx, c.stretchWidth != 0 ? cw : Clamp(cw, c.minWidth, c.maxWidth));
                    }
                }
                else
                {
                    float x0 = x - ownLeft;
                    float w0 = width + (ownLeft + ownRight);
                    foreach (LayoutEntry c in entries)
                    {
                        int mLeft, mRight;
                        c.HorizontalMargins(out mLeft, out mRight);
                        int left = mLeft;
                        float cx = x0 + left;
                        float cw = w0 - (left + mRight);
                        c.SetHorizontal(cx, c.stretchWidth != 0 ? cw : Clamp(cw, c.minWidth, c.maxWidth));
                    }
                }
                return;
            }
            if (styled)
            {
                float padL = padding.left, padR = padding.right;
                if (count > 0)
                {
                    int firstLeft, firstRight, lastLeft, lastRight;
                    entries[0].HorizontalMargins(out firstLeft, out firstRight);
                    entries[count - 1].HorizontalMargins(out lastLeft, out lastRight);
                    padL = Max(padL, (float)firstLeft);
                    padR = Max(padR, (float)lastRight);
                }
                x += padL;
                width -= padR + padL;
            }
            float avail = width - spacing * (count - 1);
            float t = 0;
            if (childrenMinWidth != childrenMaxWidth)
                t = Clamp((avail - childrenMinWidth) / (childrenMaxWidth - childrenMinWidth), 0f, 1f);
            float perWeight = 0;
            if (avail > childrenMaxWidth && stretchTotalX > 0)
                perWeight = (avail - childrenMaxWidth) / stretchTotalX;
            int lastMargin = 0;
            bool firstChild = true;
            foreach (LayoutEntry c in entries)
            {
                float w = Lerp(c.minWidth, c.maxWidth, t) + perWeight * c.stretchWidth;
                if (!ReferenceEquals(c.style, space))
                {
                    int mLeft, mRight;
                    c.HorizontalMargins(out mLeft, out mRight);
                    int near = firstChild ? 0 : mLeft;
                    firstChild = false;
                    x += Max(lastMargin, near);
                    lastMargin = mRight;
                }
                c.SetHorizontal(Round(x), Round(w));
                x += w + spacing;
            }
        }

        public override void CalcHeight()
        {
            GUIStyle own = style;
            if (entries.Count == 0)
            {
                maxHeight = minHeight = own.padding.vertical;
                return;
            }
            childrenMinHeight = childrenMaxHeight = 0;
            int topM = 0, bottomM = 0;
            stretchTotalY = 0;
            GUIStyle space = GUILayoutUtility.s_SpaceStyle;
            if (isVertical)
            {
                int lastM = 0;
                bool first = true;
                foreach (LayoutEntry c in entries)
                {
                    c.CalcHeight();
                    if (!ReferenceEquals(c.style, space))
                    {
                        int mTop, mBottom;
                        c.VerticalMargins(out mTop, out mBottom);
                        int gap = first ? 0 : Max(lastM, mTop);
                        first = false;
                        childrenMinHeight += c.minHeight + spacing + gap;
                        childrenMaxHeight += c.maxHeight + spacing + gap;
                        lastM = mBottom;
                    }
                    else
                    {
                        childrenMinHeight += c.minHeight;
                        childrenMaxHeight += c.maxHeight;
                    }
                    stretchTotalY += c.stretchHeight;
                }
                childrenMinHeight -= spacing;
                childrenMaxHeight -= spacing;
                int firstBottom;
                entries[0].VerticalMargins(out topM, out firstBottom);
                bottomM = lastM;
            }
            else
            {
                bool first = true;
                foreach (LayoutEntry c in entries)
                {
                    c.CalcHeight();
                    if (!ReferenceEquals(c.style, space))
                    {
                        int mTop, mBottom;
                        c.VerticalMargins(out mTop, out mBottom);
                        int top = mTop, bottom = mBottom;
                        if (first)
                        {
                            topM = top;
                            bottomM = bottom;
                            first = false;
                        }
                        else
                        {
                            topM = Min(top, topM);
                            bottomM = Min(bottom, bottomM);
                        }
                        childrenMinHeight = Max(c.minHeight, childrenMinHeight);
                        childrenMaxHeight = Max(c.maxHeight, childrenMaxHeight);
                    }
                    stretchTotalY += c.stretchHeight;
                }
            }
            float padT, padB;
            if (!ReferenceEquals(own, GUIStyle.none) || widthOptionGiven)
            {
                RectOffset padding = own.padding;
                padT = Max(padding.top, topM);
                padB = Max(padding.bottom, bottomM);
            }
            else
            {
                padT = padB = 0;
                ownTop = topM;
                ownBottom = bottomM;
            }
            minHeight = Max(minHeight, childrenMinHeight + padT + padB);
            if (maxHeight == 0)
            {
                stretchHeight += stretchTotalY + (own.stretchHeight ? 1 : 0);
                maxHeight = childrenMaxHeight + padT + padB;
            }
            else
                stretchHeight = 0;
            maxHeight = Max(maxHeight, minHeight);
            float fixedHeight = own.fixedHeight;
            if (fixedHeight != 0)
            {
                maxHeight = minHeight = fixedHeight;
                stretchHeight = 0;
            }
        }

        public override void CalcWidth()
        {
            GUIStyle own = style;
            if (entries.Count == 0)
            {
                maxWidth = minWidth = own.padding.horizontal;
                return;
            }
            childrenMinWidth = childrenMaxWidth = 0;
            int leftM = 0, rightM = 0;
            stretchTotalX = 0;
            GUIStyle space = GUILayoutUtility.s_SpaceStyle;
            if (isVertical)
            {
                bool first = true;
                foreach (LayoutEntry c in entries)
                {
                    c.CalcWidth();
                    if (!ReferenceEquals(c.style, space))
                    {
                        int mLeft, mRight;
                        c.HorizontalMargins(out mLeft, out mRight);
                        int left = mLeft, right = mRight;
                        if (first)
                        {
                            leftM = left;
                            rightM = right;
                            first = false;
                        }
                        else
                        {
                            leftM = Min(left, leftM);
                            rightM = Min(right, rightM);
                        }
                        int horizontal = left + right;
                        childrenMinWidth = Max(c.minWidth + horizontal, childrenMinWidth);
                        childrenMaxWidth = Max(c.maxWidth + horizontal, childrenMaxWidth);
                    }
                    stretchTotalX += c.stretchWidth;
                }
                childrenMinWidth -= leftM + rightM;
                childrenMaxWidth -= leftM + rightM;
            }
            else
            {
                int lastM = 0;
                bool first = true;
                foreach (LayoutEntry c in entries)
                {
                    c.CalcWidth();
                    if (!ReferenceEquals(c.style, space))
                    {
                        int mLeft, mRight;
                        c.HorizontalMargins(out mLeft, out mRight);
                        int gap = first ? 0 : Max(lastM, mLeft);
                        first = false;
                        childrenMinWidth += c.minWidth + spacing + gap;
                        childrenMaxWidth += c.maxWidth + spacing + gap;
                        lastM = mRight;
                    }
                    else
                    {
                        childrenMinWidth += c.minWidth;
                        childrenMaxWidth += c.maxWidth;
                    }
                    stretchTotalX += c.stretchWidth;
                }
                childrenMinWidth -= spacing;
                childrenMaxWidth -= spacing;
                int firstRight;
                entries[0].HorizontalMargins(out leftM, out firstRight);
                rightM = lastM;
            }
            float padL, padR;
            if (!ReferenceEquals(own, GUIStyle.none) || heightOptionGiven)
            {
                RectOffset padding = own.padding;
                padL = Max(padding.left, leftM);
                padR = Max(padding.right, rightM);
            }
            else
            {
                padL = padR = 0;
                ownLeft = leftM;
                ownRight = rightM;
            }
            minWidth = Max(minWidth, childrenMinWidth + padL + padR);
            if (maxWidth == 0)
            {
                stretchWidth += stretchTotalX + (own.stretchWidth ? 1 : 0);
                maxWidth = childrenMaxWidth + padL + padR;
            }
            else
                stretchWidth = 0;
            maxWidth = Max(maxWidth, minWidth);
            float fixedWidth = own.fixedWidth;
            if (fixedWidth != 0)
            {
                maxWidth = minWidth = fixedWidth;
                stretchWidth = 0;
            }
        }

        public RectOffset ownMargin
        {
            get
            {
                if (m_OwnMargin == null)
                    m_OwnMargin = new RectOffset();
                m_OwnMargin.left = ownLeft;
                m_OwnMargin.right = ownRight;
                m_OwnMargin.top = ownTop;
                m_OwnMargin.bottom = ownBottom;
                return m_OwnMargin;
            }
        }

        public override RectOffset margin { get { return ownMargin; } }

        internal override void HorizontalMargins(out int left, out int right)
        {
            left = ownLeft;
            right = ownRight;
        }

        internal override void VerticalMargins(out int top, out int bottom)
        {
            top = ownTop;
            bottom = ownBottom;
        }

        public void Add(LayoutEntry entry) { entries.Add(entry); }

        public void Rewind() { cursor = 0; }

        // The next entry of a placing event; asking past the entries means the layout event made
        // other calls.
        public LayoutEntry NextEntry()
        {
            if (cursor < entries.Count)
                return entries[cursor++];
            throw new ArgumentException(PastTheEntries());
        }

        public Rect PeekNextRect()
        {
            if (cursor < entries.Count)
                return entries[cursor].rect;
            throw new ArgumentException(PastTheEntries());
        }

        private string PastTheEntries()
        {
            return GUILayoutTexts.NextEntryStart + cursor + GUILayoutTexts.NextEntryCount + entries.Count + GUILayoutTexts.NextEntryEvent +
                   Event.current.rawType + GUILayoutTexts.NextEntryEnd;
        }

        public Rect LastRect()
        {
            if (cursor == 0)
            {
                Debug.LogError(GUILayoutTexts.LastRectNone);
                return kPlaceholderRect;
            }
            if (cursor <= entries.Count)
                return entries[cursor - 1].rect;
            Debug.LogError(GUILayoutTexts.LastRectStart + cursor + GUILayoutTexts.LastRectCount + entries.Count + GUILayoutTexts.LastRectEvent +
                           Event.current.type + GUILayoutTexts.LastRectEnd);
            return kPlaceholderRect;
        }

        internal override string DebugString()
        {
            StringBuilder text = new StringBuilder();
            string space = Indentation();
            text.Append(base.DebugString());
            text.Append(GUILayoutTexts.GroupSpacing);
            text.Append(spacing.ToString(System.Globalization.CultureInfo.InvariantCulture));
            text.Append(GUILayoutTexts.GroupOpen);
            text.Append(GUILayoutTexts.GroupSeparator);
            indent += 4;
            foreach (LayoutEntry entry in entries)
            {
                text.Append(entry.DebugString());
                text.Append(GUILayoutTexts.GroupSeparator);
            }
            text.Append(space);
            text.Append(GUILayoutTexts.GroupClose);
            indent -= 4;
            return text.ToString();
        }
    }
}
