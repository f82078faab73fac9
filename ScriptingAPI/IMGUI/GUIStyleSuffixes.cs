namespace IlvarEngine
{
    // What the controls append to a style's name to find the styles that come with it: a toolbar's
    // segments, a scrollbar's thumb and step buttons, a named scroll view's bars. The data builder
    // writes the built-in skin's custom styles under the same names (Tools/databuilder/BuiltinSkin.h).
    internal static class GUIStyleSuffixes
    {
        internal const string SegmentFirst = "-first";
        internal const string SegmentMiddle = "-middle";
        internal const string SegmentLast = "-last";
        internal const string ScrollbarThumb = "-thumb";
        internal const string ScrollbarLeft = "-left";
        internal const string ScrollbarRight = "-right";
        internal const string ScrollbarUp = "-up";
        internal const string ScrollbarDown = "-down";
        internal const string ScrollViewVertical = "-vertical";
        internal const string ScrollViewHorizontal = "-horizontal";
    }
}
