using System;

namespace IlvarEngine
{
    // The automatically laid-out forms of the GUI controls: each asks the layout for the next rect,
    // sized from its content, style and options, and runs the GUI control there. The layout event
    // only records the requests; the event after it gets the rects in the same order.
    public class GUILayout
    {
        // ---- Labels, boxes, buttons and toggles ----

        public static void Label(Texture image, params LayoutOption[] options) { DoLabel(GUIContent.Temp(image), GUI.skin.labelStyle, options); }
        public static void Label(string text, params LayoutOption[] options) { DoLabel(GUIContent.Temp(text), GUI.skin.labelStyle, options); }
        public static void Label(GUIContent content, params LayoutOption[] options) { DoLabel(content, GUI.skin.labelStyle, options); }
        public static void Label(Texture image, GUIStyle style, params LayoutOption[] options) { DoLabel(GUIContent.Temp(image), style, options); }
        public static void Label(string text, GUIStyle style, params LayoutOption[] options) { DoLabel(GUIContent.Temp(text), style, options); }
        public static void Label(GUIContent content, GUIStyle style, params LayoutOption[] options) { DoLabel(content, style, options); }

        private static void DoLabel(GUIContent content, GUIStyle style, LayoutOption[] options)
        {
            GUI.Label(GUILayoutUtility.ReserveRect(content, style, options), content, style);
        }

        public static void Box(Texture image, params LayoutOption[] options) { DoBox(GUIContent.Temp(image), GUI.skin.boxStyle, options); }
        public static void Box(string text, params LayoutOption[] options) { DoBox(GUIContent.Temp(text), GUI.skin.boxStyle, options); }
        public static void Box(GUIContent content, params LayoutOption[] options) { DoBox(content, GUI.skin.boxStyle, options); }
        public static void Box(Texture image, GUIStyle style, params LayoutOption[] options) { DoBox(GUIContent.Temp(image), style, options); }
        public static void Box(string text, GUIStyle style, params LayoutOption[] options) { DoBox(GUIContent.Temp(text), style, options); }
        public static void Box(GUIContent content, GUIStyle style, params LayoutOption[] options) { DoBox(content, style, options); }

        private static void DoBox(GUIContent content, GUIStyle style, LayoutOption[] options)
        {
            GUI.Box(GUILayoutUtility.ReserveRect(content, style, options), content, style);
        }

        public static bool Button(Texture image, params LayoutOption[] options) { return DoButton(GUIContent.Temp(image), GUI.skin.buttonStyle, options); }
        public static bool Button(string text, params LayoutOption[] options) { return DoButton(GUIContent.Temp(text), GUI.skin.buttonStyle, options); }
        public static bool Button(GUIContent content, params LayoutOption[] options) { return DoButton(content, GUI.skin.buttonStyle, options); }
        public static bool Button(Texture image, GUIStyle style, params LayoutOption[] options) { return DoButton(GUIContent.Temp(image), style, options); }
        public static bool Button(string text, GUIStyle style, params LayoutOption[] options) { return DoButton(GUIContent.Temp(text), style, options); }
        public static bool Button(GUIContent content, GUIStyle style, params LayoutOption[] options) { return DoButton(content, style, options); }

        private static bool DoButton(GUIContent content, GUIStyle style, LayoutOption[] options)
        {
            return GUI.Button(GUILayoutUtility.ReserveRect(content, style, options), content, style);
        }

        public static bool RepeatButton(Texture image, params LayoutOption[] options) { return DoRepeatButton(GUIContent.Temp(image), GUI.skin.buttonStyle, options); }
        public static bool RepeatButton(string text, params LayoutOption[] options) { return DoRepeatButton(GUIContent.Temp(text), GUI.skin.buttonStyle, options); }
        public static bool RepeatButton(GUIContent content, params LayoutOption[] options) { return DoRepeatButton(content, GUI.skin.buttonStyle, options); }
        public static bool RepeatButton(Texture image, GUIStyle style, params LayoutOption[] options) { return DoRepeatButton(GUIContent.Temp(image), style, options); }
        public static bool RepeatButton(string text, GUIStyle style, params LayoutOption[] options) { return DoRepeatButton(GUIContent.Temp(text), style, options); }
        public static bool RepeatButton(GUIContent content, GUIStyle style, params LayoutOption[] options) { return DoRepeatButton(content, style, options); }

        private static bool DoRepeatButton(GUIContent content, GUIStyle style, LayoutOption[] options)
        {
            return GUI.RepeatButton(GUILayoutUtility.ReserveRect(content, style, options), content, style);
        }

        public static bool Toggle(bool value, Texture image, params LayoutOption[] options) { return DoToggle(value, GUIContent.Temp(image), GUI.skin.toggleStyle, options); }
        public static bool Toggle(bool value, string text, params LayoutOption[] options) { return DoToggle(value, GUIContent.Temp(text), GUI.skin.toggleStyle, options); }
        public static bool Toggle(bool value, GUIContent content, params LayoutOption[] options) { return DoToggle(value, content, GUI.skin.toggleStyle, options); }
        public static bool Toggle(bool value, Texture image, GUIStyle style, params LayoutOption[] options) { return DoToggle(value, GUIContent.Temp(image), style, options); }
        public static bool Toggle(bool value, string text, GUIStyle style, params LayoutOption[] options) { return DoToggle(value, GUIContent.Temp(text), style, options); }
        public static bool Toggle(bool value, GUIContent content, GUIStyle style, params LayoutOption[] options) { return DoToggle(value, content, style, options); }

        private static bool DoToggle(bool value, GUIContent content, GUIStyle style, LayoutOption[] options)
        {
            return GUI.Toggle(GUILayoutUtility.ReserveRect(content, style, options), value, content, style);
        }

        // ---- Text fields ----

        public static string TextField(string text, params LayoutOption[] options) { return DoTextField(text, -1, false, GUI.skin.singleLineTextStyle, options); }
        public static string TextField(string text, int maxLength, params LayoutOption[] options) { return DoTextField(text, maxLength, false, GUI.skin.singleLineTextStyle, options); }
        public static string TextField(string text, GUIStyle style, params LayoutOption[] options) { return DoTextField(text, -1, false, style, options); }
        // This form edits several lines.
        public static string TextField(string text, int maxLength, GUIStyle style, params LayoutOption[] options) { return DoTextField(text, maxLength, true, style, options); }

        public static string TextArea(string text, params LayoutOption[] options) { return DoTextField(text, -1, true, GUI.skin.multiLineTextStyle, options); }
        public static string TextArea(string text, int maxLength, params LayoutOption[] options) { return DoTextField(text, maxLength, true, GUI.skin.multiLineTextStyle, options); }
        public static string TextArea(string text, GUIStyle style, params LayoutOption[] options) { return DoTextField(text, -1, true, style, options); }
        public static string TextArea(string text, int maxLength, GUIStyle style, params LayoutOption[] options) { return DoTextField(text, maxLength, true, style, options); }

        // The focused field is measured with the composition the user is typing, so it grows with it;
        // the field itself gets the committed text only.
        private static string DoTextField(string text, int maxLength, bool multiline, GUIStyle style, LayoutOption[] options)
        {
            int id = GUIUtility.GetControlID(0, FocusType.Keyboard);
            GUIContent content = GUIContent.Temp(text);
            bool focused = GUIUtility.keyboardControl == id;
            if (focused)
                content = GUIContent.Temp(text + Input.compositionString);
            Rect rect = GUILayoutUtility.ReserveRect(content, style, options);
            if (focused)
                content = GUIContent.Temp(text);
            GUI.DoTextField(rect, id, content, multiline, maxLength, style, null);
            return content.text;
        }

        public static string PasswordField(string password, char maskChar, params LayoutOption[] options)
        {
            return DoPasswordField(password, maskChar, -1, GUI.skin.singleLineTextStyle, options);
        }

        public static string PasswordField(string password, char maskChar, int maxLength, params LayoutOption[] options)
        {
            return DoPasswordField(password, maskChar, maxLength, GUI.skin.singleLineTextStyle, options);
        }

        public static string PasswordField(string password, char maskChar, GUIStyle style, params LayoutOption[] options)
        {
            return DoPasswordField(password, maskChar, -1, style, options);
        }

        public static string PasswordField(string password, char maskChar, int maxLength, GUIStyle style, params LayoutOption[] options)
        {
            return DoPasswordField(password, maskChar, maxLength, style, options);
        }

        // Measured with the skin's text field style whatever the style.
        private static string DoPasswordField(string password, char maskChar, int maxLength, GUIStyle style, LayoutOption[] options)
        {
            GUIContent shown = GUIContent.Temp(GUI.PasswordDisplayText(password, maskChar));
            Rect rect = GUILayoutUtility.ReserveRect(shown, GUI.skin.singleLineTextStyle, options);
            return GUI.PasswordField(rect, password, maskChar, maxLength, style);
        }

        // ---- Toolbars and grids ----

        public static int Toolbar(int selected, string[] texts, params LayoutOption[] options) { return DoToolbar(selected, GUIContent.Temp(texts), GUI.skin.buttonStyle, options); }
        public static int Toolbar(int selected, Texture[] images, params LayoutOption[] options) { return DoToolbar(selected, GUIContent.Temp(images), GUI.skin.buttonStyle, options); }
        public static int Toolbar(int selected, GUIContent[] contents, params LayoutOption[] options) { return DoToolbar(selected, contents, GUI.skin.buttonStyle, options); }
        public static int Toolbar(int selected, string[] texts, GUIStyle style, params LayoutOption[] options) { return DoToolbar(selected, GUIContent.Temp(texts), style, options); }
        public static int Toolbar(int selected, Texture[] images, GUIStyle style, params LayoutOption[] options) { return DoToolbar(selected, GUIContent.Temp(images), style, options); }
        public static int Toolbar(int selected, GUIContent[] contents, GUIStyle style, params LayoutOption[] options) { return DoToolbar(selected, contents, style, options); }

        // As wide as its widest button times the count, with the segments' margins between them.
        private static int DoToolbar(int selected, GUIContent[] contents, GUIStyle style, LayoutOption[] options)
        {
            GUIStyle first, mid, last;
            GUI.FindSegmentStyles(ref style, out first, out mid, out last, GUIStyleSuffixes.SegmentFirst, GUIStyleSuffixes.SegmentMiddle, GUIStyleSuffixes.SegmentLast);
            int n = contents.Length;
            GUIStyle measure, next, lastStyle;
            if (n < 2)
                measure = next = lastStyle = style;
            else
            {
                measure = first;
                next = mid;
                lastStyle = last;
            }
            int spacing = measure.margin.left;
            Vector2 size = Vector2.zero;
            for (int i = 0; i < n; ++i)
            {
                if (i == n - 2)
                {
                    measure = next;
                    next = lastStyle;
                }
                if (i == n - 1)
                    measure = lastStyle;
                Vector2 s = measure.CalcSize(contents[i]);
                if (s.x > size.x)
                    size.x = s.x;
                if (s.y > size.y)
                    size.y = s.y;
                if (i == n - 1)
                    spacing += measure.margin.right;
                else
                    spacing += Math.Max(measure.margin.right, next.margin.left);
            }
            float width = size.x * n + spacing;
            Rect rect = GUILayoutUtility.ReserveRect(width, size.y, style, options);
            return GUI.Toolbar(rect, selected, contents, style);
        }

        public static int SelectionGrid(int selected, string[] texts, int xCount, params LayoutOption[] options)
        {
            return DoSelectionGrid(selected, GUIContent.Temp(texts), xCount, GUI.skin.buttonStyle, options);
        }

        public static int SelectionGrid(int selected, Texture[] images, int xCount, params LayoutOption[] options)
        {
            return DoSelectionGrid(selected, GUIContent.Temp(images), xCount, GUI.skin.buttonStyle, options);
        }

        public static int SelectionGrid(int selected, GUIContent[] contents, int xCount, params LayoutOption[] options)
        {
            return DoSelectionGrid(selected, contents, xCount, GUI.skin.buttonStyle, options);
        }

        public static int SelectionGrid(int selected, string[] texts, int xCount, GUIStyle style, params LayoutOption[] options)
        {
            return DoSelectionGrid(selected, GUIContent.Temp(texts), xCount, style, options);
        }

        public static int SelectionGrid(int selected, Texture[] images, int xCount, GUIStyle style, params LayoutOption[] options)
        {
            return DoSelectionGrid(selected, GUIContent.Temp(images), xCount, style, options);
        }

        public static int SelectionGrid(int selected, GUIContent[] contents, int xCount, GUIStyle style, params LayoutOption[] options)
        {
            return DoSelectionGrid(selected, contents, xCount, style, options);
        }

        private static int DoSelectionGrid(int selected, GUIContent[] contents, int xCount, GUIStyle style, LayoutOption[] options)
        {
            Rect rect = GridEntry.ReserveGridRect(contents, xCount, style, options);
            return GUI.SelectionGrid(rect, selected, contents, xCount, style);
        }

        // ---- Sliders and scrollbars ----

        public static float HorizontalSlider(float value, float leftValue, float rightValue, params LayoutOption[] options)
        {
            return HorizontalSlider(value, leftValue, rightValue, GUI.skin.horizontalSliderTrackStyle, GUI.skin.horizontalSliderThumbStyle, options);
        }

        public static float HorizontalSlider(float value, float leftValue, float rightValue, GUIStyle slider, GUIStyle thumb, params LayoutOption[] options)
        {
            Rect rect = GUILayoutUtility.ReserveRect(GUIContent.Temp(GUILayoutTexts.HorizontalSample), slider, options);
            return GUI.HorizontalSlider(rect, value, leftValue, rightValue, slider, thumb);
        }

        public static float VerticalSlider(float value, float topValue, float bottomValue, params LayoutOption[] options)
        {
            return VerticalSlider(value, topValue, bottomValue, GUI.skin.verticalSliderTrackStyle, GUI.skin.verticalSliderThumbStyle, options);
        }

        public static float VerticalSlider(float value, float topValue, float bottomValue, GUIStyle slider, GUIStyle thumb, params LayoutOption[] options)
        {
            Rect rect = GUILayoutUtility.ReserveRect(GUIContent.Temp(GUILayoutTexts.VerticalSliderSample), slider, options);
            return GUI.VerticalSlider(rect, value, topValue, bottomValue, slider, thumb);
        }

        public static float HorizontalScrollbar(float value, float size, float leftValue, float rightValue, params LayoutOption[] options)
        {
            return HorizontalScrollbar(value, size, leftValue, rightValue, GUI.skin.horizontalScrollbarTrackStyle, options);
        }

        public static float HorizontalScrollbar(float value, float size, float leftValue, float rightValue, GUIStyle style, params LayoutOption[] options)
        {
            Rect rect = GUILayoutUtility.ReserveRect(GUIContent.Temp(GUILayoutTexts.HorizontalSample), style, options);
            return GUI.HorizontalScrollbar(rect, value, size, leftValue, rightValue, style);
        }

        public static float VerticalScrollbar(float value, float size, float topValue, float bottomValue, params LayoutOption[] options)
        {
            return VerticalScrollbar(value, size, topValue, bottomValue, GUI.skin.verticalScrollbarTrackStyle, options);
        }

        public static float VerticalScrollbar(float value, float size, float topValue, float bottomValue, GUIStyle style, params LayoutOption[] options)
        {
            Rect rect = GUILayoutUtility.ReserveRect(GUIContent.Temp(GUILayoutTexts.VerticalScrollbarSample), style, options);
            return GUI.VerticalScrollbar(rect, value, size, topValue, bottomValue, style);
        }

        // ---- Spaces ----

        // Space along the current group only.
        public static void Space(float pixels)
        {
            GUIUtility.RequireGUIPass();
            if (!GUILayoutUtility.currentGroup.isVertical)
                GUILayoutUtility.ReserveRect(pixels, 0, GUILayoutUtility.spaceStyle, new LayoutOption[] { Width(pixels) });
            else
                GUILayoutUtility.ReserveRect(0, pixels, GUILayoutUtility.spaceStyle, new LayoutOption[] { Height(pixels) });
        }

        // Takes the free space along the group, far ahead of anything stretched with weight 1.
        public static void FlexibleSpace()
        {
            GUIUtility.RequireGUIPass();
            LayoutOption option = !GUILayoutUtility.currentGroup.isVertical ? ExpandWidth(true) : ExpandHeight(true);
            option.value = 10000;
            GUILayoutUtility.ReserveRect(0, 0, GUILayoutUtility.spaceStyle, new LayoutOption[] { option });
        }

        // ---- Groups ----

        public static void BeginHorizontal(params LayoutOption[] options) { BeginHorizontal(GUIContent.none, GUIStyle.none, options); }
        public static void BeginHorizontal(GUIStyle style, params LayoutOption[] options) { BeginHorizontal(GUIContent.none, style, options); }
        public static void BeginHorizontal(string text, GUIStyle style, params LayoutOption[] options) { BeginHorizontal(GUIContent.Temp(text), style, options); }
        public static void BeginHorizontal(Texture image, GUIStyle style, params LayoutOption[] options) { BeginHorizontal(GUIContent.Temp(image), style, options); }

        // A style or a content draws a box behind the row.
        public static void BeginHorizontal(GUIContent content, GUIStyle style, params LayoutOption[] options)
        {
            LayoutGroup g = GUILayoutUtility.OpenGroup(style, options, typeof(LayoutGroup));
            g.isVertical = false;
            if (!ReferenceEquals(style, GUIStyle.none) || !ReferenceEquals(content, GUIContent.none))
                GUI.Box(g.rect, content, style);
        }

        public static void EndHorizontal() { GUILayoutUtility.CloseGroup(); }

        public static void BeginVertical(params LayoutOption[] options) { BeginVertical(GUIContent.none, GUIStyle.none, options); }
        public static void BeginVertical(GUIStyle style, params LayoutOption[] options) { BeginVertical(GUIContent.none, style, options); }
        public static void BeginVertical(string text, GUIStyle style, params LayoutOption[] options) { BeginVertical(GUIContent.Temp(text), style, options); }
        public static void BeginVertical(Texture image, GUIStyle style, params LayoutOption[] options) { BeginVertical(GUIContent.Temp(image), style, options); }

        // Only a style draws a box behind the column.
        public static void BeginVertical(GUIContent content, GUIStyle style, params LayoutOption[] options)
        {
            LayoutGroup g = GUILayoutUtility.OpenGroup(style, options, typeof(LayoutGroup));
            g.isVertical = true;
            if (!ReferenceEquals(style, GUIStyle.none))
                GUI.Box(g.rect, content, style);
        }

        public static void EndVertical() { GUILayoutUtility.CloseGroup(); }

        // ---- Areas ----

        public static void BeginArea(Rect screenRect) { BeginArea(screenRect, GUIContent.none, GUIStyle.none); }
        public static void BeginArea(Rect screenRect, string text) { BeginArea(screenRect, GUIContent.Temp(text), GUIStyle.none); }
        public static void BeginArea(Rect screenRect, Texture image) { BeginArea(screenRect, GUIContent.Temp(image), GUIStyle.none); }
        public static void BeginArea(Rect screenRect, GUIContent content) { BeginArea(screenRect, content, GUIStyle.none); }
        public static void BeginArea(Rect screenRect, GUIStyle style) { BeginArea(screenRect, GUIContent.none, style); }
        public static void BeginArea(Rect screenRect, string text, GUIStyle style) { BeginArea(screenRect, GUIContent.Temp(text), style); }
        public static void BeginArea(Rect screenRect, Texture image, GUIStyle style) { BeginArea(screenRect, GUIContent.Temp(image), style); }

        // A fixed rect laid out on its own, with its contents placed from its corner.
        public static void BeginArea(Rect screenRect, GUIContent content, GUIStyle style)
        {
            GUIUtility.RequireGUIPass();
            LayoutGroup g = GUILayoutUtility.OpenArea(style, typeof(LayoutGroup));
            if (Event.current.type == EventType.Layout)
            {
                g.resetOrigin = true;
                g.minWidth = g.maxWidth = screenRect.width;
                g.minHeight = g.maxHeight = screenRect.height;
                g.rect.xMin = screenRect.x;
                g.rect.yMin = screenRect.y;
            }
            GUI.BeginGroup(g.rect, content, style);
        }

        public static void EndArea()
        {
            GUIUtility.RequireGUIPass();
            if (Event.current.type == EventType.Used)
                return;
            GUILayoutUtility.RequireOpenGroup();
            GUILayoutUtility.activeCache.openGroups.Pop();
            GUILayoutUtility.activeCache.currentGroup = GUILayoutUtility.activeCache.openGroups.Peek();
            GUI.EndGroup();
        }

        // ---- Scroll views ----

        public static Vector2 BeginScrollView(Vector2 scrollPosition, params LayoutOption[] options)
        {
            return BeginScrollView(scrollPosition, false, false, GUI.skin.horizontalScrollbarTrackStyle, GUI.skin.verticalScrollbarTrackStyle, GUI.skin.scrollViewStyle, options);
        }

        public static Vector2 BeginScrollView(Vector2 scrollPosition, bool alwaysShowHorizontal, bool alwaysShowVertical, params LayoutOption[] options)
        {
            return BeginScrollView(scrollPosition, alwaysShowHorizontal, alwaysShowVertical, GUI.skin.horizontalScrollbarTrackStyle, GUI.skin.verticalScrollbarTrackStyle,
                                   GUI.skin.scrollViewStyle, options);
        }

        public static Vector2 BeginScrollView(Vector2 scrollPosition, GUIStyle horizontalScrollbar, GUIStyle verticalScrollbar, params LayoutOption[] options)
        {
            return BeginScrollView(scrollPosition, false, false, horizontalScrollbar, verticalScrollbar, GUI.skin.scrollViewStyle, options);
        }

        public static Vector2 BeginScrollView(Vector2 scrollPosition, GUIStyle style)
        {
            return BeginScrollView(scrollPosition, style, null);
        }

        // A named style brings the skin's bars made for it (its name with the bar suffixes), else the
        // plain bars.
        public static Vector2 BeginScrollView(Vector2 scrollPosition, GUIStyle style, params LayoutOption[] options)
        {
            string name = style.name;
            GUISkin skin = GUI.skin;
            GUIStyle vertical = skin.FindStyle(name + GUIStyleSuffixes.ScrollViewVertical);
            if (vertical == null)
                vertical = skin.verticalScrollbarTrackStyle;
            GUIStyle horizontal = skin.FindStyle(name + GUIStyleSuffixes.ScrollViewHorizontal);
            if (horizontal == null)
                horizontal = skin.horizontalScrollbarTrackStyle;
            return BeginScrollView(scrollPosition, false, false, horizontal, vertical, style, options);
        }

        public static Vector2 BeginScrollView(Vector2 scrollPosition, bool alwaysShowHorizontal, bool alwaysShowVertical, GUIStyle horizontalScrollbar,
                                              GUIStyle verticalScrollbar, params LayoutOption[] options)
        {
            return BeginScrollView(scrollPosition, alwaysShowHorizontal, alwaysShowVertical, horizontalScrollbar, verticalScrollbar, GUI.skin.scrollViewStyle, options);
        }

        public static Vector2 BeginScrollView(Vector2 scrollPosition, bool alwaysShowHorizontal, bool alwaysShowVertical, GUIStyle horizontalScrollbar,
                                              GUIStyle verticalScrollbar, GUIStyle background, params LayoutOption[] options)
        {
            GUIUtility.RequireGUIPass();
            ScrollLayoutGroup g = (ScrollLayoutGroup)GUILayoutUtility.OpenGroup(background, null, typeof(ScrollLayoutGroup));
            if (Event.current.type == EventType.Layout)
            {
                g.resetOrigin = true;
                g.isVertical = true;
                g.stretchWidth = 1;
                g.stretchHeight = 1;
                g.verticalScrollbar = verticalScrollbar;
                g.horizontalScrollbar = horizontalScrollbar;
                g.needsVerticalScrollbar = alwaysShowVertical;
                g.needsHorizontalScrollbar = alwaysShowHorizontal;
                g.ApplyOptions(options);
            }
            return GUI.BeginScrollView(g.rect, scrollPosition, new Rect(0, 0, g.clientWidth, g.clientHeight), alwaysShowHorizontal, alwaysShowVertical,
                                       horizontalScrollbar, verticalScrollbar, background);
        }

        public static void EndScrollView() { EndScrollView(true); }

        public static void EndScrollView(bool handleScrollWheel)
        {
            GUILayoutUtility.CloseGroup();
            GUI.EndScrollView(handleScrollWheel);
        }

        // ---- Windows ----

        public static Rect Window(int id, Rect screenRect, GUI.WindowCallback func, string text, params LayoutOption[] options)
        {
            return DoWindow(id, screenRect, func, GUIContent.Temp(text), GUI.skin.windowStyle, options);
        }

        public static Rect Window(int id, Rect screenRect, GUI.WindowCallback func, Texture image, params LayoutOption[] options)
        {
            return DoWindow(id, screenRect, func, GUIContent.Temp(image), GUI.skin.windowStyle, options);
        }

        public static Rect Window(int id, Rect screenRect, GUI.WindowCallback func, GUIContent content, params LayoutOption[] options)
        {
            return DoWindow(id, screenRect, func, content, GUI.skin.windowStyle, options);
        }

        public static Rect Window(int id, Rect screenRect, GUI.WindowCallback func, string text, GUIStyle style, params LayoutOption[] options)
        {
            return DoWindow(id, screenRect, func, GUIContent.Temp(text), style, options);
        }

        public static Rect Window(int id, Rect screenRect, GUI.WindowCallback func, Texture image, GUIStyle style, params LayoutOption[] options)
        {
            return DoWindow(id, screenRect, func, GUIContent.Temp(image), style, options);
        }

        public static Rect Window(int id, Rect screenRect, GUI.WindowCallback func, GUIContent content, GUIStyle style, params LayoutOption[] options)
        {
            return DoWindow(id, screenRect, func, content, style, options);
        }

        // The window's function runs with the window's root group laid out from the wrapper.
        private static Rect DoWindow(int id, Rect screenRect, GUI.WindowCallback func, GUIContent content, GUIStyle style, LayoutOption[] options)
        {
            GUIUtility.RequireGUIPass();
            LaidOutWindow window = new LaidOutWindow(func, screenRect, content, options, style);
            return GUI.Window(id, screenRect, window.DoWindow, content, style);
        }

        // ---- Options ----

        public static LayoutOption Width(float width) { return new LayoutOption(LayoutOptionKind.FixedWidth, width); }
        public static LayoutOption Height(float height) { return new LayoutOption(LayoutOptionKind.FixedHeight, height); }
        public static LayoutOption MinWidth(float minWidth) { return new LayoutOption(LayoutOptionKind.MinWidth, minWidth); }
        public static LayoutOption MaxWidth(float maxWidth) { return new LayoutOption(LayoutOptionKind.MaxWidth, maxWidth); }
        public static LayoutOption MinHeight(float minHeight) { return new LayoutOption(LayoutOptionKind.MinHeight, minHeight); }
        public static LayoutOption MaxHeight(float maxHeight) { return new LayoutOption(LayoutOptionKind.MaxHeight, maxHeight); }
        public static LayoutOption ExpandWidth(bool expand) { return new LayoutOption(LayoutOptionKind.StretchWidth, expand ? 1 : 0); }
        public static LayoutOption ExpandHeight(bool expand) { return new LayoutOption(LayoutOptionKind.StretchHeight, expand ? 1 : 0); }
    }
}
