namespace IlvarEngine
{
    // One scroll view's record, kept under its control ID from pass to pass.
    internal sealed class ScrollViewState
    {
        internal Rect position;
        // Origin: the content's; size: the part of it that can be seen.
        internal Rect visibleRect;
        internal Rect viewRect;
        internal Vector2 scrollPosition;
        // scrollPosition changed here; the next BeginScrollView takes it instead of its argument.
        internal bool applyPending;

        // Scrolls just enough to bring target (screen space) into the visible rect.
        internal void ScrollTo(Rect target)
        {
            float rx = visibleRect.x + scrollPosition.x, ry = visibleRect.y + scrollPosition.y;
            if (rx + visibleRect.width < target.xMax)
                scrollPosition.x += target.xMax - (rx + visibleRect.width);
            if (target.x < rx)
                scrollPosition.x -= rx - target.x;
            if (ry + visibleRect.height < target.yMax)
                scrollPosition.y += target.yMax - (ry + visibleRect.height);
            if (target.y < ry)
                scrollPosition.y -= ry - target.y;
            applyPending = true;
        }
    }
}
