using System;

namespace IlvarEngine
{
    // The drag record of one slider or scrollbar, kept under its control ID.
    internal sealed class SliderDragState
    {
        internal float dragStartMouse;
        internal float dragStartValue;
        internal bool isDragging;
    }

    // One pass of a slider or of a scrollbar's thumb and trough: presses, drags and releases give
    // the new value, a held trough pages it, and the repaint draws trough and thumb. The value runs
    // from start to end in either order; size is the thumb's extent in value units (0 for a slider).
    internal struct SliderHandler
    {
        internal readonly Rect position;
        internal readonly float currentValue;
        internal readonly float size;
        internal readonly float start;
        internal readonly float end;
        internal readonly GUIStyle slider;
        internal readonly GUIStyle thumb;
        // Set for a horizontal control.
        internal readonly bool horiz;
        internal readonly int id;

        private const int kPagingDelayMilliseconds = 250;
        private const int kPagingIntervalMilliseconds = 30;
        private const float kThumbHitSize = 12f;

        public SliderHandler(Rect position, float currentValue, float size, float start, float end, GUIStyle slider, GUIStyle thumb, bool horiz, int id)
        {
            this.position = position;
            this.currentValue = currentValue;
            this.size = size;
            this.start = start;
            this.end = end;
            this.slider = slider;
            this.thumb = thumb;
            this.horiz = horiz;
            this.id = id;
        }

        internal float value { get { return currentValue; } }
        internal GUIStyle sliderStyle { get { return slider; } }
        internal GUIStyle thumbStyle { get { return thumb; } }
        internal bool horizontal { get { return horiz; } }

        internal float Handle()
        {
            if (slider == null || thumb == null)
                return currentValue;
            switch (Event.current.GetTypeForControl(id))
            {
                case EventType.MouseDown: return OnMouseDown();
                case EventType.MouseDrag: return OnMouseDrag();
                case EventType.MouseUp: return OnMouseUp();
                case EventType.Repaint: return OnRepaint();
                default: return currentValue;
            }
        }

        private float OnMouseDown()
        {
            Event e = Event.current;
            if (!position.Contains(e.mousePosition) || IsEmptyRange())
                return currentValue;
            GUI.troughSide = 0;
            GUIUtility.hotControl = id;
            e.Use();
            if (ThumbHitRect().Contains(e.mousePosition))
            {
                BeginDrag(ClampedValue());
                return currentValue;
            }
            GUI.changed = true;
            if (SupportsPaging())
            {
                DragState().isDragging = false;
                GUI.nextStepTime = GUI.Now() + kPagingDelayMilliseconds;
                GUI.troughSide = TroughSideOfMouse();
                return PageStepValue();
            }
            float v = ValueAtMouse();
            BeginDrag(v);
            return ClampValue(v);
        }

        private float OnMouseDrag()
        {
            if (GUIUtility.hotControl != id)
                return currentValue;
            SliderDragState state = DragState();
            if (!state.isDragging)
                return currentValue;
            GUI.changed = true;
            Event.current.Use();
            return ClampValue(state.dragStartValue + (MouseAlongAxis() - state.dragStartMouse) / PixelsPerUnit());
        }

        private float OnMouseUp()
        {
            if (GUIUtility.hotControl == id)
            {
                Event.current.Use();
                GUIUtility.hotControl = 0;
            }
            return currentValue;
        }

        private float OnRepaint()
        {
            slider.Draw(position, GUIContent.none, id);
            thumb.Draw(ThumbRect(), GUIContent.none, id);
            Event e = Event.current;
            if (GUIUtility.hotControl != id || !position.Contains(e.mousePosition) || IsEmptyRange())
                return currentValue;
            if (ThumbRect().Contains(e.mousePosition))
            {
                // The held trough has paged the thumb under the finger.
                if (GUI.troughSide != 0)
                    GUIUtility.hotControl = 0;
                return currentValue;
            }
            GUI.InternalRepaintEditorWindow();
            double now = GUI.Now();
            if (now < GUI.nextStepTime)
                return currentValue;
            if (TroughSideOfMouse() != GUI.troughSide)
                return currentValue;
            GUI.nextStepTime = now + kPagingIntervalMilliseconds;
            if (SupportsPaging())
            {
                DragState().isDragging = false;
                GUI.changed = true;
                return PageStepValue();
            }
            return ClampedValue();
        }

        private float MouseAlongAxis()
        {
            Vector2 mouse = Event.current.mousePosition;
            return horiz ? mouse.x - position.x : mouse.y - position.y;
        }

        private float ThumbExtent()
        {
            if (horiz)
                return thumb.fixedWidth != 0f ? thumb.fixedWidth : thumb.padding.horizontal;
            return thumb.fixedHeight != 0f ? thumb.fixedHeight : thumb.padding.vertical;
        }

        private float PixelsPerUnit()
        {
            if (horiz)
                return (position.width - slider.padding.horizontal - ThumbExtent()) / (end - start);
            return (position.height - slider.padding.vertical - ThumbExtent()) / (end - start);
        }

        private float MinValue() { return Mathf.Min(start, end); }
        private float MaxValue() { return Mathf.Max(start, end) - size; }

        private float ClampValue(float v)
        {
            if (v < MinValue())
                return MinValue();
            if (v > MaxValue())
                return MaxValue();
            return v;
        }

        private float ClampedValue() { return ClampValue(currentValue); }
        private bool IsEmptyRange() { return start == end; }
        private bool SupportsPaging() { return size != 0f && GUI.usePageScrollbars; }

        // An empty range puts the thumb at the trough's start.
        private Rect ThumbRect()
        {
            RectOffset p = slider.padding;
            float t = ThumbExtent();
            if (IsEmptyRange())
            {
                if (horiz)
                    return new Rect(position.x + p.left, position.y + p.top, t, position.height - p.vertical);
                return new Rect(position.x + p.left, position.y + p.top, position.width - p.horizontal, t);
            }
            float ppu = PixelsPerUnit();
            float c = ClampedValue();
            if (horiz)
            {
                float y = position.y + p.top, height = position.height - (p.top + p.bottom);
                if (start < end)
                    return new Rect((c - start) * ppu + position.x + p.left, y, size * ppu + t, height);
                return new Rect((c + size - start) * ppu + position.x + p.left, y, size * -ppu + t, height);
            }
            float x = position.x + p.left, width = position.width - (p.left + p.right);
            if (start < end)
                return new Rect(x, (c - start) * ppu + position.y + p.top, width, size * ppu + t);
            return new Rect(x, (c + size - start) * ppu + position.y + p.top, width, size * -ppu + t);
        }

        // The thumb grown to at least 12 by 12 pixels around its centre.
        private Rect ThumbHitRect()
        {
            Rect r = ThumbRect();
            if (r.width < kThumbHitSize)
            {
                r.x -= (kThumbHitSize - r.width) / 2f;
                r.width = kThumbHitSize;
            }
            if (r.height < kThumbHitSize)
            {
                r.y -= (kThumbHitSize - r.height) / 2f;
                r.height = kThumbHitSize;
            }
            return r;
        }

        private int TroughSideOfMouse()
        {
            Vector2 mouse = Event.current.mousePosition;
            Rect r = ThumbRect();
            return (horiz ? mouse.x > r.x : mouse.y > r.y) ? 1 : -1;
        }

        private float PageUpBound()
        {
            Rect r = ThumbRect();
            return horiz ? r.xMax - position.x : r.yMax - position.y;
        }

        private float PageStepValue()
        {
            float sign = start > end ? -1f : 1f;
            if (MouseAlongAxis() <= PageUpBound())
                return ClampValue(currentValue - size * sign * 0.9f);
            return ClampValue(currentValue + size * sign * 0.9f);
        }

        private float ValueAtMouse()
        {
            Rect r = ThumbRect();
            float extent = horiz ? r.width : r.height;
            return (MouseAlongAxis() - extent * 0.5f) / PixelsPerUnit() + start - size * 0.5f;
        }

        // Another type's state under the ID raises the runtime's invalid-cast error.
        private SliderDragState DragState()
        {
            return (SliderDragState)GUIUtility.GetControlState(typeof(SliderDragState), id);
        }

        private void BeginDrag(float v)
        {
            SliderDragState state = DragState();
            state.dragStartMouse = MouseAlongAxis();
            state.dragStartValue = v;
            state.isDragging = true;
        }
    }
}
