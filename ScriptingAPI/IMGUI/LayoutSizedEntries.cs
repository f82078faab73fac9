namespace IlvarEngine
{
    // The group of a laid-out scroll view: its content may be larger than the space it gets, which
    // then shows through a scrollbar. The scroll view reads rect, clientWidth and clientHeight.
    internal sealed class ScrollLayoutGroup : LayoutGroup
    {
        public GUIStyle horizontalScrollbar, verticalScrollbar;
        public float naturalMinWidth, naturalMaxWidth, naturalMinHeight, naturalMaxHeight;
        public float clientWidth, clientHeight;
        public bool allowHorizontalScroll = true, allowVerticalScroll = true;
        public bool needsHorizontalScrollbar, needsVerticalScrollbar;

        public override void CalcWidth()
        {
            float optMin = minWidth, optMax = maxWidth;
            if (allowHorizontalScroll)
            {
                minWidth = 0;
                maxWidth = 0;
            }
            base.CalcWidth();
            naturalMinWidth = minWidth;
            naturalMaxWidth = maxWidth;
            if (allowHorizontalScroll)
                LimitScrolledSize(ref minWidth, ref maxWidth, ref stretchWidth, optMin, optMax);
        }

        // A scrolled axis is small enough for a surrounding group to shrink it; the options decide
        // otherwise.
        private static void LimitScrolledSize(ref float min, ref float max, ref int stretch, float optMin, float optMax)
        {
            if (min > 32)
                min = 32;
            if (optMin != 0)
                min = optMin;
            if (optMax != 0)
            {
                max = optMax;
                stretch = 0;
            }
        }

        public override void SetHorizontal(float x, float width)
        {
            float avail = width;
            if (needsVerticalScrollbar)
                avail -= verticalScrollbar.fixedWidth + verticalScrollbar.margin.left;
            if (allowHorizontalScroll && avail < naturalMinWidth)
            {
                needsHorizontalScrollbar = true;
                minWidth = naturalMinWidth;
                maxWidth = naturalMaxWidth;
                base.SetHorizontal(x, naturalMinWidth);
                rect.width = width;
                clientWidth = naturalMinWidth;
            }
            else
            {
                needsHorizontalScrollbar = false;
                if (allowHorizontalScroll)
                {
                    minWidth = naturalMinWidth;
                    maxWidth = naturalMaxWidth;
                }
                base.SetHorizontal(x, avail);
                rect.width = width;
                clientWidth = avail;
            }
        }

        public override void CalcHeight()
        {
            float optMin = minHeight, optMax = maxHeight;
            if (allowVerticalScroll)
            {
                minHeight = 0;
                maxHeight = 0;
            }
            base.CalcHeight();
            naturalMinHeight = minHeight;
            naturalMaxHeight = maxHeight;
            if (needsHorizontalScrollbar)
            {
                float bar = horizontalScrollbar.fixedHeight + horizontalScrollbar.margin.top;
                minHeight += bar;
                maxHeight += bar;
            }
            if (allowVerticalScroll)
                LimitScrolledSize(ref minHeight, ref maxHeight, ref stretchHeight, optMin, optMax);
        }

        public override void SetVertical(float y, float height)
        {
            float avail = height;
            if (needsHorizontalScrollbar)
                avail -= horizontalScrollbar.fixedHeight + horizontalScrollbar.margin.top;
            if (allowVerticalScroll && avail < naturalMinHeight)
            {
                if (!needsHorizontalScrollbar && !needsVerticalScrollbar)
                {
                    // The vertical bar will take room: lay the content out again that much narrower
                    // (it may wrap taller, or now need the horizontal bar too).
                    clientWidth = rect.width - verticalScrollbar.fixedWidth - verticalScrollbar.margin.left;
                    if (clientWidth < naturalMinWidth)
                        clientWidth = naturalMinWidth;
                    float width = rect.width;
                    SetHorizontal(rect.x, clientWidth);
                    CalcHeight();
                    rect.width = width;
                }
                float keptMin = minHeight, keptMax = maxHeight;
                minHeight = naturalMinHeight;
                maxHeight = naturalMaxHeight;
                base.SetVertical(y, naturalMinHeight);
                minHeight = keptMin;
                maxHeight = keptMax;
                rect.height = height;
                clientHeight = naturalMinHeight;
            }
            else
            {
                if (allowVerticalScroll)
                {
                    minHeight = naturalMinHeight;
                    maxHeight = naturalMaxHeight;
                }
                base.SetVertical(y, avail);
                rect.height = height;
                clientHeight = avail;
            }
        }
    }

    // A text whose height follows the width it is given (word wrap).
    internal sealed class WordWrapEntry : LayoutEntry
    {
        public GUIContent content;
        public float forcedMinHeight, forcedMaxHeight;

        public WordWrapEntry(GUIStyle style, GUIContent content, LayoutOption[] options) : base(0, 0, 0, 0, style)
        {
            this.content = new GUIContent(content);
            ApplyOptions(options);
            forcedMinHeight = minHeight;
            forcedMaxHeight = maxHeight;
        }

        public override void CalcWidth()
        {
            if (minWidth != 0 && maxWidth != 0)
                return;
            float min, max;
            style.CalcMinMaxWidth(content, out min, out max);
            if (minWidth == 0)
                minWidth = min;
            if (maxWidth == 0)
                maxWidth = max;
        }

        public override void CalcHeight()
        {
            if (forcedMinHeight != 0 && forcedMaxHeight != 0)
                return;
            float h = style.CalcHeight(content, rect.width);
            minHeight = forcedMinHeight != 0 ? forcedMinHeight : h;
            maxHeight = forcedMaxHeight != 0 ? forcedMaxHeight : h;
        }
    }

    // A rect of fixed width-to-height ratio; its width comes from its options and stretch.
    internal sealed class AspectEntry : LayoutEntry
    {
        public float aspect;

        public AspectEntry(float aspect, LayoutOption[] options) : base(0, 0, 0, 0, GUIStyle.none)
        {
            this.aspect = aspect;
            ApplyOptions(options);
        }

        public override void CalcHeight()
        {
            minHeight = maxHeight = rect.width / aspect;
        }
    }

    // The space of a grid of equal cells, xCount to a row; its sizes are final at construction.
    internal sealed class GridEntry : LayoutEntry
    {
        public int count, xCount;
        public float minCellWidth = -1, maxCellWidth = -1, minCellHeight = -1, maxCellHeight = -1;

        public int rows { get { return count / xCount + (count % xCount != 0 ? 1 : 0); } }

        public GridEntry(GUIContent[] contents, int xCount, GUIStyle cellStyle, LayoutOption[] options) : base(0, 0, 0, 0, GUIStyle.none)
        {
            count = contents.Length;
            this.xCount = xCount;
            ApplyStyleSettings(cellStyle);
            ApplyOptions(options);
            if (xCount == 0 || count == 0)
                return;
            RectOffset m = cellStyle.margin;
            int rowCount = rows;
            int hGap = Max(m.left, m.right) * (xCount - 1);
            int vGap = Max(m.top, m.bottom) * (rowCount - 1);
            if (cellStyle.fixedWidth != 0)
                minCellWidth = maxCellWidth = cellStyle.fixedWidth;
            if (cellStyle.fixedHeight != 0)
                minCellHeight = maxCellHeight = cellStyle.fixedHeight;
            if (minCellWidth == -1)
            {
                if (minWidth != 0)
                    minCellWidth = (minWidth - hGap) / xCount;
                if (maxWidth != 0)
                    maxCellWidth = (maxWidth - hGap) / xCount;
            }
            if (minCellHeight == -1)
            {
                if (minHeight != 0)
                    minCellHeight = (minHeight - vGap) / rowCount;
                if (maxHeight != 0)
                    maxCellHeight = (maxHeight - vGap) / rowCount;
            }
            if (minCellWidth == -1 || maxCellWidth == -1 || minCellHeight == -1 || maxCellHeight == -1)
            {
                float w = 0, h = 0;
                foreach (GUIContent content in contents)
                {
                    Vector2 size = cellStyle.CalcSize(content);
                    w = Max(w, size.x);
                    h = Max(h, size.y);
                }
                if (minCellWidth == -1)
                    minCellWidth = maxCellWidth != -1 ? Min(w, maxCellWidth) : w;
                if (maxCellWidth == -1)
                    maxCellWidth = minCellWidth != -1 ? Max(w, minCellWidth) : w;
                if (minCellHeight == -1)
                    minCellHeight = maxCellHeight != -1 ? Min(h, maxCellHeight) : h;
                if (maxCellHeight == -1)
                    maxCellHeight = minCellHeight != -1 ? Max(h, minCellHeight) : h;
            }
            minWidth = minCellWidth * xCount + hGap;
            maxWidth = maxCellWidth * xCount + hGap;
            minHeight = minCellHeight * rowCount + vGap;
            maxHeight = maxCellHeight * rowCount + vGap;
        }

        // The layout event adds the grid and answers an empty rect; the used event the placeholder.
        internal static Rect ReserveGridRect(GUIContent[] contents, int xCount, GUIStyle style, LayoutOption[] options)
        {
            EventType type = Event.current.type;
            if (type == EventType.Layout)
            {
                GUILayoutUtility.activeCache.currentGroup.Add(new GridEntry(contents, xCount, style, options));
                return new Rect(0, 0, 0, 0);
            }
            if (type == EventType.Used)
                return kPlaceholderRect;
            return GUILayoutUtility.activeCache.currentGroup.NextEntry().rect;
        }
    }
}
