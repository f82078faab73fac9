namespace IlvarEngine
{
    // One slider or scroll-bar control of the immediate-mode GUI, as its drawing and input code
    // pass it along.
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
    }

    // The clock of the GUI slider's repeat timing.
    internal sealed class SystemClock
    {
        private SystemClock() {}

        // Local date and time.
        public static System.DateTime now
        {
            get { return System.DateTime.Now; }
        }
    }
}
