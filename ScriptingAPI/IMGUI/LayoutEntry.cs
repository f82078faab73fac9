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
                        SetMinimum(ref minWidth, ref maxWidth, (float)option.value);
                        break;
                    case LayoutOptionKind.MaxWidth:
                        SetMaximum(ref minWidth, ref maxWidth, ref stretchWidth, (float)option.value);
                        break;
                    case LayoutOptionKind.MinHeight:
                        SetMinimum(ref minHeight, ref maxHeight, (float)option.value);
                        break;
                    case LayoutOptionKind.MaxHeight:
                        SetMaximum(ref minHeight, ref maxHeight, ref stretchHeight, (float)option.value);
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

        // A minimum option raises the maximum to it; a maximum option lowers the minimum to it and
        // ends the stretch along its axis.
        private static void SetMinimum(ref float min, ref float max, float value)
        {
            min = value;
            if (max < min)
                max = min;
        }

        private static void SetMaximum(ref float min, ref float max, ref int stretch, float value)
        {
            max = value;
            if (min > max)
                min = max;
            stretch = 0;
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

        // One axis of the entry (horizontal: the width), for the passes that treat both alike.
        internal float AxisMin(bool horizontal) { return horizontal ? minWidth : minHeight; }
        internal float AxisMax(bool horizontal) { return horizontal ? maxWidth : maxHeight; }
        internal int AxisStretch(bool horizontal) { return horizontal ? stretchWidth : stretchHeight; }

        internal void AxisMargins(bool horizontal, out int near, out int far)
        {
            if (horizontal)
                HorizontalMargins(out near, out far);
            else
                VerticalMargins(out near, out far);
        }

        internal void SetAxis(bool horizontal, float pos, float size)
        {
            if (horizontal)
                SetHorizontal(pos, size);
            else
                SetVertical(pos, size);
        }

        internal void CalcAxisSize(bool horizontal)
        {
            if (horizontal)
                CalcWidth();
            else
                CalcHeight();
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
            TakeOwnMargin(style);
        }

        private void TakeOwnMargin(GUIStyle style)
        {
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
            TakeOwnMargin(style);
        }

        public override void SetVertical(float y, float height)
        {
            base.SetVertical(y, height);
            if (resetOrigin)
                y = 0;
            PlaceChildren(false, y, height);
        }

        public override void SetHorizontal(float x, float width)
        {
            base.SetHorizontal(x, width);
            if (resetOrigin)
                x = 0;
            PlaceChildren(true, x, width);
        }

        // Places the children along one axis (horizontal: x and width) in the span pos..pos+size.
        // Along the stacking axis the span is shared out between them; across it each child gets the
        // whole span less its margins.
        private void PlaceChildren(bool horizontal, float pos, float size)
        {
            int count = entries.Count;
            if (count == 0)
                return;
            GUIStyle own = style;
            bool styled = !ReferenceEquals(own, GUIStyle.none);
            RectOffset padding = own.padding;
            int padNear = horizontal ? padding.left : padding.top;
            int padFar = horizontal ? padding.right : padding.bottom;
            GUIStyle space = GUILayoutUtility.s_SpaceStyle;
            if (isVertical != horizontal)
            {
                if (styled)
                {
                    float padN = padNear, padF = padFar;
                    int firstNear, firstFar, lastNear, lastFar;
                    entries[0].AxisMargins(horizontal, out firstNear, out firstFar);
                    entries[count - 1].AxisMargins(horizontal, out lastNear, out lastFar);
                    padN = Max(padN, (float)firstNear);
                    padF = Max(padF, (float)lastFar);
                    pos += padN;
                    size -= padF + padN;
                }
                float childMin = horizontal ? childrenMinWidth : childrenMinHeight;
                float childMax = horizontal ? childrenMaxWidth : childrenMaxHeight;
                int stretchTotal = horizontal ? stretchTotalX : stretchTotalY;
                float avail = size - spacing * (count - 1);
                float t = 0;
                if (childMin != childMax)
                    t = Clamp((avail - childMin) / (childMax - childMin), 0f, 1f);
                float perWeight = 0;
                if (avail > childMax && stretchTotal > 0)
                    perWeight = (avail - childMax) / stretchTotal;
                int lastMargin = 0;
                bool first = true;
                foreach (LayoutEntry c in entries)
                {
                    float s = Lerp(c.AxisMin(horizontal), c.AxisMax(horizontal), t) + perWeight * c.AxisStretch(horizontal);
                    if (!ReferenceEquals(c.style, space))
                    {
                        int mNear, mFar;
                        c.AxisMargins(horizontal, out mNear, out mFar);
                        int near = first ? 0 : mNear;
                        first = false;
                        pos += Max(lastMargin, near);
                        lastMargin = mFar;
                    }
                    c.SetAxis(horizontal, Round(pos), Round(s));
                    pos += s + spacing;
                }
            }
            else if (styled)
            {
                foreach (LayoutEntry c in entries)
                {
                    int mNear, mFar;
                    c.AxisMargins(horizontal, out mNear, out mFar);
                    float near = Max((float)mNear, (float)padNear);
                    float cp = pos + near;
                    float cs = size - Max((float)mFar, (float)padFar) - near;
                    c.SetAxis(horizontal, cp, c.AxisStretch(horizontal) != 0 ? cs : Clamp(cs, c.AxisMin(horizontal), c.AxisMax(horizontal)));
                }
            }
            else
            {
                int ownNear = horizontal ? ownLeft : ownTop;
                int ownFar = horizontal ? ownRight : ownBottom;
                float p0 = pos - ownNear;
                float s0 = size + (ownNear + ownFar);
                foreach (LayoutEntry c in entries)
                {
                    int mNear, mFar;
                    c.AxisMargins(horizontal, out mNear, out mFar);
                    int near = mNear;
                    float cp = p0 + near;
                    float cs = s0 - (near + mFar);
                    c.SetAxis(horizontal, cp, c.AxisStretch(horizontal) != 0 ? cs : Clamp(cs, c.AxisMin(horizontal), c.AxisMax(horizontal)));
                }
            }
        }

        public override void CalcHeight() { CalcAxis(false); }

        public override void CalcWidth() { CalcAxis(true); }

        // Sizes the group along one axis (horizontal: its width) from its children's sizes, margins
        // and stretch, then its own padding, options and style.
        private void CalcAxis(bool horizontal)
        {
            GUIStyle own = style;
            if (entries.Count == 0)
            {
                float empty = horizontal ? own.padding.horizontal : own.padding.vertical;
                if (horizontal)
                    maxWidth = minWidth = empty;
                else
                    maxHeight = minHeight = empty;
                return;
            }
            float childMin = 0, childMax = 0;
            int nearM = 0, farM = 0;
            int stretchTotal = 0;
            GUIStyle space = GUILayoutUtility.s_SpaceStyle;
            if (isVertical != horizontal)
            {
                int lastM = 0;
                bool first = true;
                foreach (LayoutEntry c in entries)
                {
                    c.CalcAxisSize(horizontal);
                    if (!ReferenceEquals(c.style, space))
                    {
                        int mNear, mFar;
                        c.AxisMargins(horizontal, out mNear, out mFar);
                        int gap = first ? 0 : Max(lastM, mNear);
                        first = false;
                        childMin += c.AxisMin(horizontal) + spacing + gap;
                        childMax += c.AxisMax(horizontal) + spacing + gap;
                        lastM = mFar;
                    }
                    else
                    {
                        childMin += c.AxisMin(horizontal);
                        childMax += c.AxisMax(horizontal);
                    }
                    stretchTotal += c.AxisStretch(horizontal);
                }
                childMin -= spacing;
                childMax -= spacing;
                int firstFar;
                entries[0].AxisMargins(horizontal, out nearM, out firstFar);
                farM = lastM;
            }
            else
            {
                // Across the stack a child's width counts its margins (the group keeps the ones all
                // children share as its own); its height does not.
                bool first = true;
                foreach (LayoutEntry c in entries)
                {
                    c.CalcAxisSize(horizontal);
                    if (!ReferenceEquals(c.style, space))
                    {
                        int near, far;
                        c.AxisMargins(horizontal, out near, out far);
                        if (first)
                        {
                            nearM = near;
                            farM = far;
                            first = false;
                        }
                        else
                        {
                            nearM = Min(near, nearM);
                            farM = Min(far, farM);
                        }
                        int counted = horizontal ? near + far : 0;
                        childMin = Max(c.AxisMin(horizontal) + counted, childMin);
                        childMax = Max(c.AxisMax(horizontal) + counted, childMax);
                    }
                    stretchTotal += c.AxisStretch(horizontal);
                }
                if (horizontal)
                {
                    childMin -= nearM + farM;
                    childMax -= nearM + farM;
                }
            }
            float padN, padF;
            if (!ReferenceEquals(own, GUIStyle.none) || (horizontal ? heightOptionGiven : widthOptionGiven))
            {
                RectOffset padding = own.padding;
                padN = Max(horizontal ? padding.left : padding.top, nearM);
                padF = Max(horizontal ? padding.right : padding.bottom, farM);
            }
            else
            {
                padN = padF = 0;
                if (horizontal)
                {
                    ownLeft = nearM;
                    ownRight = farM;
                }
                else
                {
                    ownTop = nearM;
                    ownBottom = farM;
                }
            }
            float min = Max(AxisMin(horizontal), childMin + padN + padF);
            float max = AxisMax(horizontal);
            int stretch = AxisStretch(horizontal);
            if (max == 0)
            {
                stretch += stretchTotal + ((horizontal ? own.stretchWidth : own.stretchHeight) ? 1 : 0);
                max = childMax + padN + padF;
            }
            else
                stretch = 0;
            max = Max(max, min);
            float fixedSize = horizontal ? own.fixedWidth : own.fixedHeight;
            if (fixedSize != 0)
            {
                max = min = fixedSize;
                stretch = 0;
            }
            if (horizontal)
            {
                childrenMinWidth = childMin;
                childrenMaxWidth = childMax;
                stretchTotalX = stretchTotal;
                minWidth = min;
                maxWidth = max;
                stretchWidth = stretch;
            }
            else
            {
                childrenMinHeight = childMin;
                childrenMaxHeight = childMax;
                stretchTotalY = stretchTotal;
                minHeight = min;
                maxHeight = max;
                stretchHeight = stretch;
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
