using System;
using System.Collections.Generic;
using System.Diagnostics;
using System.Runtime.CompilerServices;

namespace IlvarEngine
{
    // The immediate-mode controls scripts draw and operate from OnGUI, with the GUI's colours, flags,
    // tooltip, skin and matrix. Every control is called again on each pass (layout, then the event)
    // and identified by the control ID it takes in call order.
    public class GUI
    {
        internal static float scrollStepSize = 10f;
        internal static int activeStepButtonId = 0;
        internal static int keyboardFieldId = -1;
        private static GUISkin s_Skin;
        private static Rect s_ToolTipRect;
        internal static readonly int boxHint = "GUI.Box".GetHashCode();
        internal static readonly int repeatButtonHint = "GUI.RepeatButton".GetHashCode();
        internal static readonly int toggleHint = "GUI.Toggle".GetHashCode();
        internal static readonly int buttonGridHint = "GUI.ButtonGrid".GetHashCode();
        internal static readonly int sliderHint = "GUI.Slider".GetHashCode();
        internal static readonly int groupHint = "GUI.Group".GetHashCode();
        internal static readonly int scrollViewHint = "GUI.ScrollView".GetHashCode();
        // Open scroll views, innermost on top.
        internal static readonly Stack<ScrollViewState> scrollViewStack = new Stack<ScrollViewState>();

        public delegate void WindowCallback(int id);

        // Auto-repeat of held trough and step buttons: the earliest time of the next step, in
        // milliseconds of a monotonic clock (a clock set back on the wall would stop the repeat), and
        // the thumb side the trough was pressed on (-1 before, 1 after, 0 none).
        internal static double nextStepTime = Now();
        internal static int troughSide = 0;
        // Tests set a clock of their own (milliseconds); null is the monotonic one.
        internal static Func<double> clock;

        internal static double Now()
        {
            if (clock != null)
                return clock();
            return Stopwatch.GetTimestamp() * 1000.0 / Stopwatch.Frequency;
        }

        // ---- State ----

        // The current skin; null installs the default one.
        public static GUISkin skin
        {
            get { GUIUtility.RequireGUIPass(); return s_Skin; }
            set { GUIUtility.RequireGUIPass(); DoSetSkin(value); }
        }

        internal static void DoSetSkin(GUISkin newSkin)
        {
            if (!newSkin)
                newSkin = GUIUtility.GetDefaultSkin();
            s_Skin = newSkin;
            if (newSkin != null)
                newSkin.MakeCurrent();
            else
                GUISkin.current = null;
        }

        // The skin field as the unchecked controls read it.
        internal static GUISkin currentSkin { get { return s_Skin; } }

        public static Color color
        {
            get { Color c; INTERNAL_get_color(out c); return c; }
            set { INTERNAL_set_color(ref value); }
        }

        public static Color backgroundColor
        {
            get { Color c; INTERNAL_get_backgroundColor(out c); return c; }
            set { INTERNAL_set_backgroundColor(ref value); }
        }

        public static Color contentColor
        {
            get { Color c; INTERNAL_get_contentColor(out c); return c; }
            set { INTERNAL_set_contentColor(ref value); }
        }

        public static extern bool changed { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public static extern bool enabled { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }
        public static extern int depth { [MethodImpl(MethodImplOptions.InternalCall)] get; [MethodImpl(MethodImplOptions.InternalCall)] set; }

        public static Matrix4x4 matrix
        {
            get { Matrix4x4 value; GUIClip.GetMatrix(out value); return value; }
            set { GUIClip.SetMatrix(value); }
        }

        // Never null: the empty string when there is no tooltip.
        public static string tooltip
        {
            get { string t = Internal_GetTooltip(); return t != null ? t : ""; }
            set { Internal_SetTooltip(value); }
        }

        // The tooltip of the control under the mouse, or null.
        internal static string mouseTooltip { get { return Internal_GetMouseTooltip(); } }

        internal static Rect tooltipRect { get { return s_ToolTipRect; } set { s_ToolTipRect = value; } }

        internal static extern Material blendMaterial { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        internal static extern Material blitMaterial { [MethodImpl(MethodImplOptions.InternalCall)] get; }
        internal static extern bool usePageScrollbars { [MethodImpl(MethodImplOptions.InternalCall)] get; }

        // ---- Labels, boxes, buttons and toggles ----

        public static void Label(Rect position, string text) { Label(position, GUIContent.Temp(text), s_Skin.labelStyle); }
        public static void Label(Rect position, Texture image) { Label(position, GUIContent.Temp(image), s_Skin.labelStyle); }
        public static void Label(Rect position, GUIContent content) { Label(position, content, s_Skin.labelStyle); }
        public static void Label(Rect position, string text, GUIStyle style) { Label(position, GUIContent.Temp(text), style); }
        public static void Label(Rect position, Texture image, GUIStyle style) { Label(position, GUIContent.Temp(image), style); }
        public static void Label(Rect position, GUIContent content, GUIStyle style) { DoLabel(position, content, style.m_Ptr); }

        public static void Box(Rect position, string text) { Box(position, GUIContent.Temp(text), s_Skin.boxStyle); }
        public static void Box(Rect position, Texture image) { Box(position, GUIContent.Temp(image), s_Skin.boxStyle); }
        public static void Box(Rect position, GUIContent content) { Box(position, content, s_Skin.boxStyle); }
        public static void Box(Rect position, string text, GUIStyle style) { Box(position, GUIContent.Temp(text), style); }
        public static void Box(Rect position, Texture image, GUIStyle style) { Box(position, GUIContent.Temp(image), style); }

        // A box never takes events: a control under it still gets the press.
        public static void Box(Rect position, GUIContent content, GUIStyle style)
        {
            GUIUtility.RequireGUIPass();
            int id = GUIUtility.GetControlID(boxHint, FocusType.Passive);
            if (Event.current.type == EventType.Repaint)
                style.Draw(position, content, id);
        }

        public static bool Button(Rect position, string text) { return Button(position, GUIContent.Temp(text), s_Skin.buttonStyle); }
        public static bool Button(Rect position, Texture image) { return Button(position, GUIContent.Temp(image), s_Skin.buttonStyle); }
        public static bool Button(Rect position, GUIContent content) { return Button(position, content, s_Skin.buttonStyle); }
        public static bool Button(Rect position, string text, GUIStyle style) { return Button(position, GUIContent.Temp(text), style); }
        public static bool Button(Rect position, Texture image, GUIStyle style) { return Button(position, GUIContent.Temp(image), style); }
        public static bool Button(Rect position, GUIContent content, GUIStyle style) { return DoButton(position, content, style.m_Ptr); }

        public static bool RepeatButton(Rect position, string text) { return DoRepeatButton(position, GUIContent.Temp(text), s_Skin.buttonStyle, FocusType.Native); }
        public static bool RepeatButton(Rect position, Texture image) { return DoRepeatButton(position, GUIContent.Temp(image), s_Skin.buttonStyle, FocusType.Native); }
        public static bool RepeatButton(Rect position, GUIContent content) { return DoRepeatButton(position, content, s_Skin.buttonStyle, FocusType.Native); }
        public static bool RepeatButton(Rect position, string text, GUIStyle style) { return DoRepeatButton(position, GUIContent.Temp(text), style, FocusType.Native); }
        public static bool RepeatButton(Rect position, Texture image, GUIStyle style) { return DoRepeatButton(position, GUIContent.Temp(image), style, FocusType.Native); }
        public static bool RepeatButton(Rect position, GUIContent content, GUIStyle style) { return DoRepeatButton(position, content, style, FocusType.Native); }

        // True on every repaint while held with the mouse inside, and on a release inside.
        internal static bool DoRepeatButton(Rect position, GUIContent content, GUIStyle style, FocusType focusType)
        {
            GUIUtility.RequireGUIPass();
            int id = GUIUtility.GetControlID(repeatButtonHint, focusType, position);
            Event e = Event.current;
            switch (e.GetTypeForControl(id))
            {
                case EventType.MouseDown:
                    if (position.Contains(e.mousePosition))
                    {
                        GUIUtility.hotControl = id;
                        e.Use();
                    }
                    return false;
                case EventType.MouseUp:
                    if (GUIUtility.hotControl == id)
                    {
                        GUIUtility.hotControl = 0;
                        e.Use();
                        return position.Contains(e.mousePosition);
                    }
                    return false;
                case EventType.Repaint:
                    style.Draw(position, content, id);
                    return id == GUIUtility.hotControl && position.Contains(e.mousePosition);
                default:
                    return false;
            }
        }

        public static bool Toggle(Rect position, bool value, string text) { return Toggle(position, value, GUIContent.Temp(text), s_Skin.toggleStyle); }
        public static bool Toggle(Rect position, bool value, Texture image) { return Toggle(position, value, GUIContent.Temp(image), s_Skin.toggleStyle); }
        public static bool Toggle(Rect position, bool value, GUIContent content) { return Toggle(position, value, content, s_Skin.toggleStyle); }
        public static bool Toggle(Rect position, bool value, string text, GUIStyle style) { return Toggle(position, value, GUIContent.Temp(text), style); }
        public static bool Toggle(Rect position, bool value, Texture image, GUIStyle style) { return Toggle(position, value, GUIContent.Temp(image), style); }
        public static bool Toggle(Rect position, bool value, GUIContent content, GUIStyle style)
        {
            return DoToggle(position, GUIUtility.GetControlID(toggleHint, FocusType.Native, position), value, content, style.m_Ptr);
        }

        internal static void DoLabel(Rect position, GUIContent content, IntPtr style) { INTERNAL_CALL_DoLabel(ref position, content, style); }
        internal static bool DoButton(Rect position, GUIContent content, IntPtr style) { return INTERNAL_CALL_DoButton(ref position, content, style); }
        internal static bool DoToggle(Rect position, int id, bool value, GUIContent content, IntPtr style)
        {
            return INTERNAL_CALL_DoToggle(ref position, id, value, content, style);
        }

        // ---- Textures ----

        public static void DrawTexture(Rect position, Texture image) { DrawTexture(position, image, ScaleMode.StretchToFill, true, 0f); }
        public static void DrawTexture(Rect position, Texture image, ScaleMode scaleMode) { DrawTexture(position, image, scaleMode, true, 0f); }
        public static void DrawTexture(Rect position, Texture image, ScaleMode scaleMode, bool alphaBlend) { DrawTexture(position, image, scaleMode, alphaBlend, 0f); }

        // On repaint only; the scale mode decides where the image goes and which part of it.
        public static void DrawTexture(Rect position, Texture image, ScaleMode scaleMode, bool alphaBlend, float imageAspect)
        {
            Internal_DrawTextureArguments arguments;
            if (TextureDrawFor(position, image, scaleMode, alphaBlend, imageAspect, out arguments))
                Graphics.DrawTexture(ref arguments);
        }

        // The texture record DrawTexture hands the graphics drawing API; false when nothing is drawn.
        internal static bool TextureDrawFor(Rect position, Texture image, ScaleMode scaleMode, bool alphaBlend, float imageAspect,
                                            out Internal_DrawTextureArguments record)
        {
            record = new Internal_DrawTextureArguments();
            if (Event.current.type != EventType.Repaint)
                return false;
            if (image == null)
            {
                Debug.LogError("GUI.DrawTexture: the texture is missing");
                return false;
            }
            if (imageAspect == 0f)
                imageAspect = (float)image.width / (float)image.height;
            record.mat = alphaBlend ? blendMaterial : blitMaterial;
            float d = position.width / position.height;
            record.texture = image;
            record.color = color;
            switch (scaleMode)
            {
                case ScaleMode.StretchToFill:
                    record.screenRect = position;
                    record.sourceRect = new Rect(0, 0, 1, 1);
                    return true;
                case ScaleMode.ScaleAndCrop:
                    record.screenRect = position;
                    if (imageAspect < d)
                    {
                        float s = imageAspect / d;
                        record.sourceRect = new Rect(0, (1 - s) * 0.5f, 1, s);
                    }
                    else
                    {
                        float s = d / imageAspect;
                        record.sourceRect = new Rect(0.5f - s * 0.5f, 0, s, 1);
                    }
                    return true;
                case ScaleMode.ScaleToFit:
                    record.sourceRect = new Rect(0, 0, 1, 1);
                    if (imageAspect < d)
                    {
                        float s = imageAspect / d;
                        record.screenRect = new Rect(position.x + position.width * (1 - s) * 0.5f, position.y, s * position.width, position.height);
                    }
                    else
                    {
                        float s = d / imageAspect;
                        record.screenRect = new Rect(position.x, position.y + position.height * (1 - s) * 0.5f, position.width, s * position.height);
                    }
                    return true;
                default:
                    return false;
            }
        }

        public static void DrawTextureWithTexCoords(Rect position, Texture image, Rect texCoords) { DrawTextureWithTexCoords(position, image, texCoords, true); }

        public static void DrawTextureWithTexCoords(Rect position, Texture image, Rect texCoords, bool alphaBlend)
        {
            Internal_DrawTextureArguments record = new Internal_DrawTextureArguments();
            if (Event.current.type != EventType.Repaint)
                return;
            record.mat = alphaBlend ? blendMaterial : blitMaterial;
            record.texture = image;
            record.color = color;
            record.screenRect = position;
            record.sourceRect = texCoords;
            Graphics.DrawTexture(ref record);
        }

        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void SetNextControlName(string name);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern string GetNameOfFocusedControl();
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void FocusControl(string name);

        // ---- Toolbars and selection grids ----

        public static int Toolbar(Rect position, int selected, string[] texts) { return Toolbar(position, selected, GUIContent.Temp(texts), s_Skin.buttonStyle); }
        public static int Toolbar(Rect position, int selected, Texture[] images) { return Toolbar(position, selected, GUIContent.Temp(images), s_Skin.buttonStyle); }
        public static int Toolbar(Rect position, int selected, GUIContent[] contents) { return Toolbar(position, selected, contents, s_Skin.buttonStyle); }
        public static int Toolbar(Rect position, int selected, string[] texts, GUIStyle style) { return Toolbar(position, selected, GUIContent.Temp(texts), style); }
        public static int Toolbar(Rect position, int selected, Texture[] images, GUIStyle style) { return Toolbar(position, selected, GUIContent.Temp(images), style); }
        public static int Toolbar(Rect position, int selected, GUIContent[] contents, GUIStyle style)
        {
            GUIStyle first, mid, last;
            FindSegmentStyles(ref style, out first, out mid, out last, GUIStyleSuffixes.SegmentFirst, GUIStyleSuffixes.SegmentMiddle, GUIStyleSuffixes.SegmentLast);
            return DoButtonGrid(position, selected, contents, contents.Length, style, first, mid, last);
        }

        public static int SelectionGrid(Rect position, int selected, string[] texts, int xCount) { return SelectionGrid(position, selected, GUIContent.Temp(texts), xCount, null); }
        public static int SelectionGrid(Rect position, int selected, Texture[] images, int xCount) { return SelectionGrid(position, selected, GUIContent.Temp(images), xCount, null); }
        public static int SelectionGrid(Rect position, int selected, GUIContent[] content, int xCount) { return SelectionGrid(position, selected, content, xCount, null); }
        public static int SelectionGrid(Rect position, int selected, string[] texts, int xCount, GUIStyle style) { return SelectionGrid(position, selected, GUIContent.Temp(texts), xCount, style); }
        public static int SelectionGrid(Rect position, int selected, Texture[] images, int xCount, GUIStyle style) { return SelectionGrid(position, selected, GUIContent.Temp(images), xCount, style); }
        public static int SelectionGrid(Rect position, int selected, GUIContent[] contents, int xCount, GUIStyle style)
        {
            if (style == null)
                style = s_Skin.buttonStyle;
            return DoButtonGrid(position, selected, contents, xCount, style, style, style, style);
        }

        // The segment styles found by the style's name and the suffixes; missing ones are the middle one,
        // a missing middle one the style itself.
        internal static void FindSegmentStyles(ref GUIStyle style, out GUIStyle first, out GUIStyle mid, out GUIStyle last, string firstSuffix,
                                               string midSuffix, string lastSuffix)
        {
            if (style == null)
                style = skin.buttonStyle;
            string name = style.name;
            mid = skin.FindStyle(name + midSuffix);
            if (mid == null)
                mid = style;
            first = skin.FindStyle(name + firstSuffix);
            if (first == null)
                first = mid;
            last = skin.FindStyle(name + lastSuffix);
            if (last == null)
                last = mid;
        }

        internal static int TotalHorizontalSpacing(int xCount, GUIStyle style, GUIStyle first, GUIStyle mid, GUIStyle last)
        {
            if (xCount < 2)
                return 0;
            if (xCount == 2)
                return Mathf.Max(first.margin.right, last.margin.left);
            int inner = Mathf.Max(mid.margin.left, mid.margin.right);
            return Mathf.Max(first.margin.right, mid.margin.left) + Mathf.Max(mid.margin.right, last.margin.left) + inner * (xCount - 3);
        }

        internal static Rect[] ButtonGridRects(Rect position, int count, int xCount, float w, float h, GUIStyle style, GUIStyle first, GUIStyle mid,
                                               GUIStyle last, bool addBorders)
        {
            float x = position.x, y = position.y;
            int column = 0;
            Rect[] rects = new Rect[count];
            GUIStyle current = count > 1 ? first : style;
            for (int i = 0; i < count; ++i)
            {
                Rect r = new Rect(x, y, w, h);
                if (addBorders)
                    r = current.margin.Add(r);
                // Snapped to whole pixels, halves to even.
                r.width = (float)(Math.Round((double)(r.x + r.width)) - Math.Round((double)r.x));
                r.x = (float)Math.Round((double)r.x);
                rects[i] = r;
                GUIStyle next = i == count - 2 ? last : mid;
                x += w + Mathf.Max(current.margin.right, next.margin.left);
                current = next;
                if (++column >= xCount)
                {
                    column = 0;
                    y += h + Mathf.Max(style.margin.top, style.margin.bottom);
                    x = position.x;
                }
            }
            return rects;
        }

        // The button under the point; with findNearest, else the nearest one.
        internal static int ButtonGridHitTest(Rect[] rects, Vector2 point, bool findNearest)
        {
            for (int i = 0; i < rects.Length; ++i)
            {
                if (rects[i].Contains(point))
                    return i;
            }
            if (!findNearest)
                return -1;
            float best = 10000000f;
            int nearest = -1;
            for (int i = 0; i < rects.Length; ++i)
            {
                Rect r = rects[i];
                Vector2 clamped = new Vector2(Mathf.Clamp(point.x, r.xMin, r.xMax), Mathf.Clamp(point.y, r.yMin, r.yMax));
                float distance = (point - clamped).sqrMagnitude;
                if (distance < best)
                {
                    best = distance;
                    nearest = i;
                }
            }
            return nearest;
        }

        // One control for all the buttons: a press makes it hot, the release selects the nearest button.
        internal static int DoButtonGrid(Rect position, int selected, GUIContent[] contents, int xCount, GUIStyle style, GUIStyle first, GUIStyle mid, GUIStyle last)
        {
            GUIUtility.RequireGUIPass();
            int count = contents.Length;
            if (count == 0)
                return selected;
            int id = GUIUtility.GetControlID(buttonGridHint, FocusType.Native, position);
            // No columns fail as the division by them would, with a word of which number it is; fewer
            // than none laid the buttons out backwards, out of sight, and the grid still took presses.
            if (xCount == 0)
                throw new DivideByZeroException("The grid's xCount is 0: it needs at least one column.");
            if (xCount < 0)
                throw new ArgumentOutOfRangeException("xCount", xCount, "The grid needs at least one column.");
            int rows = count / xCount;
            if (count % xCount != 0)
                rows++;
            float hSpacing = TotalHorizontalSpacing(xCount, style, first, mid, last);
            float vSpacing = Mathf.Max(style.margin.top, style.margin.bottom) * (rows - 1);
            float w = (position.width - hSpacing) / xCount;
            float h = (position.height - vSpacing) / rows;
            if (style.fixedWidth != 0f)
                w = style.fixedWidth;
            if (style.fixedHeight != 0f)
                h = style.fixedHeight;
            Event e = Event.current;
            switch (e.GetTypeForControl(id))
            {
                case EventType.MouseDown:
                    if (position.Contains(e.mousePosition) &&
                        ButtonGridHitTest(ButtonGridRects(position, count, xCount, w, h, style, first, mid, last, false), e.mousePosition, true) != -1)
                    {
                        GUIUtility.hotControl = id;
                        e.Use();
                    }
                    break;
                case EventType.MouseDrag:
                    if (GUIUtility.hotControl == id)
                        e.Use();
                    break;
                case EventType.MouseUp:
                    if (GUIUtility.hotControl == id)
                    {
                        GUIUtility.hotControl = 0;
                        e.Use();
                        int picked = ButtonGridHitTest(ButtonGridRects(position, count, xCount, w, h, style, first, mid, last, false), e.mousePosition, true);
                        changed = true;
                        return picked;
                    }
                    break;
                case EventType.Repaint:
                    DrawButtonGrid(position, selected, contents, xCount, style, first, mid, last, id, w, h);
                    break;
            }
            return selected;
        }

        private static void DrawButtonGrid(Rect position, int selected, GUIContent[] contents, int xCount, GUIStyle style, GUIStyle first, GUIStyle mid,
                                           GUIStyle last, int id, float w, float h)
        {
            int count = contents.Length;
            GUIClip.Push(position, Vector2.zero, Vector2.zero, false);
            try
            {
                position = new Rect(0, 0, position.width, position.height);
                Rect[] rects = ButtonGridRects(position, count, xCount, w, h, style, first, mid, last, false);
                Vector2 mouse = Event.current.mousePosition;
                int hot = GUIUtility.hotControl;
                int over = ButtonGridHitTest(rects, mouse, id == hot);
                GUIUtility.mouseUsed |= position.Contains(mouse);
                GUIStyle selectedStyle = null;
                for (int i = 0; i < count; ++i)
                {
                    GUIStyle s = i != 0 ? mid : first;
                    if (i == count - 1)
                        s = last;
                    if (count == 1)
                        s = style;
                    if (i == selected)
                    {
                        selectedStyle = s;
                        continue;
                    }
                    bool hover = i == over && (enabled || id == hot) && (id == hot || hot == 0);
                    s.Draw(rects[i], contents[i], hover, id == hot && enabled, false, false);
                }
                if (selected >= 0 && selected < count)
                {
                    bool hover = selected == over && (enabled || id == hot) && (id == hot || hot == 0);
                    bool active = id == hot || (selected == over && hot == 0);
                    selectedStyle.Draw(rects[selected], contents[selected], hover, active, true, false);
                }
            }
            finally
            {
                GUIClip.Pop();
            }
        }

        // ---- Text fields: edited on the on-screen keyboard ----

        public static string TextField(Rect position, string text) { return TextField(position, text, -1, skin.singleLineTextStyle, false); }
        public static string TextField(Rect position, string text, int maxLength) { return TextField(position, text, maxLength, skin.singleLineTextStyle, false); }
        public static string TextField(Rect position, string text, GUIStyle style) { return TextField(position, text, -1, style, false); }
        // This overload opens a multi-line keyboard.
        public static string TextField(Rect position, string text, int maxLength, GUIStyle style) { return TextField(position, text, maxLength, style, true); }

        public static string TextArea(Rect position, string text) { return TextField(position, text, -1, skin.multiLineTextStyle, true); }
        public static string TextArea(Rect position, string text, int maxLength) { return TextField(position, text, maxLength, skin.multiLineTextStyle, true); }
        public static string TextArea(Rect position, string text, GUIStyle style) { return TextField(position, text, -1, style, true); }
        // This overload opens a single-line keyboard.
        public static string TextArea(Rect position, string text, int maxLength, GUIStyle style) { return TextField(position, text, maxLength, style, false); }

        private static string TextField(Rect position, string text, int maxLength, GUIStyle style, bool multiline)
        {
            GUIContent content = GUIContent.Temp(text);
            DoTextField(position, GUIUtility.GetControlID(FocusType.Keyboard, position), content, multiline, maxLength, style, null);
            return content.text;
        }

        public static string PasswordField(Rect position, string password, char maskChar)
        {
            return PasswordField(position, password, maskChar, -1, skin.singleLineTextStyle);
        }

        public static string PasswordField(Rect position, string password, char maskChar, int maxLength)
        {
            return PasswordField(position, password, maskChar, maxLength, skin.singleLineTextStyle);
        }

        public static string PasswordField(Rect position, string password, char maskChar, GUIStyle style)
        {
            return PasswordField(position, password, maskChar, -1, style);
        }

        // Shows the mask; the keyboard edits the real text in secure mode; the password changes when
        // the keyboard is done.
        public static string PasswordField(Rect position, string password, char maskChar, int maxLength, GUIStyle style)
        {
            GUIContent content = GUIContent.Temp(PasswordDisplayText(password, maskChar));
            bool wasChanged = changed;
            changed = false;
            int id = GUIUtility.GetControlID(FocusType.Keyboard);
            DoTextField(position, id, content, false, maxLength, style, password, maskChar);
            string result = changed ? content.text : password;
            changed = changed || wasChanged;
            return result;
        }

        internal static string PasswordDisplayText(string password, char maskChar)
        {
            EventType type = Event.current.type;
            if (type == EventType.Repaint || type == EventType.MouseDown)
                return new string(maskChar, password.Length);
            return password;
        }

        // A tap opens the keyboard with the field's text; every repaint shows the keyboard's text and
        // the edit completes (GUI.changed) when the keyboard is done.
        // What a secure field draws: its mask, never the text (the field's content keeps the text).
        static readonly GUIContent s_MaskedContent = new GUIContent();

        internal static void DoTextField(Rect position, int id, GUIContent content, bool multiline, int maxLength, GUIStyle style, string secureText,
                                         char maskChar = '*')
        {
            if (maxLength >= 0 && content.text.Length > maxLength)
                content.text = content.text.Substring(0, maxLength);
            GUIUtility.RequireGUIPass();
            TextEditor editor = (TextEditor)GUIUtility.GetControlState(typeof(TextEditor), id);
            editor.content.text = content.text;
            editor.SaveBackup();
            editor.position = position;
            editor.style = style;
            editor.multiline = multiline;
            editor.controlID = id;
            editor.SyncFocusAndClamp();
            Event e = Event.current;
            switch (e.type)
            {
                case EventType.MouseDown:
                    if (!position.Contains(e.mousePosition))
                        break;
                    GUIUtility.hotControl = id;
                    if (keyboardFieldId != -1 && keyboardFieldId != id)
                        ((TextEditor)GUIUtility.GetControlState(typeof(TextEditor), keyboardFieldId)).touchKeyboard = null;
                    keyboardFieldId = id;
                    if (GUIUtility.keyboardControl != id)
                        GUIUtility.keyboardControl = id;
                    // A secure keyboard never learns the text: autocorrection off.
                    bool secure = secureText != null;
                    editor.touchKeyboard = TouchScreenKeyboard.Open(secure ? secureText : content.text, TouchScreenKeyboardType.Default, !secure,
                                                                    multiline, secure);
                    e.Use();
                    break;
                case EventType.Repaint:
                    if (editor.touchKeyboard != null)
                    {
                        content.text = editor.touchKeyboard.text;
                        if (maxLength >= 0 && content.text.Length > maxLength)
                            content.text = content.text.Substring(0, maxLength);
                        if (editor.touchKeyboard.done)
                        {
                            editor.touchKeyboard = null;
                            changed = true;
                        }
                    }
                    string shown = secureText != null ? new string(maskChar, content.text.Length) : content.text;
                    if (editor.touchKeyboard != null)
                    {
                        // The keyboard types at the text's end: the field scrolls to keep that caret
                        // in view and draws it (the text editor's cursor drawing).
                        editor.content.text = shown;
                        editor.cursorIndex = editor.selectIndex = shown.Length;
                        editor.DrawCursor(shown);
                        break;
                    }
                    // Closed, the field shows its text from the start.
                    editor.scrollOffset = Vector2.zero;
                    if (secureText != null)
                    {
                        s_MaskedContent.text = shown;
                        style.Draw(position, s_MaskedContent, id, false);
                    }
                    else
                        style.Draw(position, content, id, false);
                    break;
            }
        }

        // ---- Groups and scroll views ----

        public static void BeginGroup(Rect position) { BeginGroup(position, GUIContent.none, GUIStyle.none); }
        public static void BeginGroup(Rect position, string text) { BeginGroup(position, GUIContent.Temp(text), GUIStyle.none); }
        public static void BeginGroup(Rect position, Texture image) { BeginGroup(position, GUIContent.Temp(image), GUIStyle.none); }
        public static void BeginGroup(Rect position, GUIContent content) { BeginGroup(position, content, GUIStyle.none); }
        public static void BeginGroup(Rect position, GUIStyle style) { BeginGroup(position, GUIContent.none, style); }
        public static void BeginGroup(Rect position, string text, GUIStyle style) { BeginGroup(position, GUIContent.Temp(text), style); }
        public static void BeginGroup(Rect position, Texture image, GUIStyle style) { BeginGroup(position, GUIContent.Temp(image), style); }

        // Controls until EndGroup are placed relative to the group and clipped to it.
        public static void BeginGroup(Rect position, GUIContent content, GUIStyle style)
        {
            GUIUtility.RequireGUIPass();
            int id = GUIUtility.GetControlID(groupHint, FocusType.Passive);
            if (!ReferenceEquals(content, GUIContent.none) || !ReferenceEquals(style, GUIStyle.none))
            {
                if (Event.current.type == EventType.Repaint)
                    style.Draw(position, content, id);
                else if (position.Contains(Event.current.mousePosition))
                    GUIUtility.mouseUsed = true;
            }
            GUIClip.Push(position, Vector2.zero, Vector2.zero, false);
        }

        public static void EndGroup()
        {
            GUIUtility.RequireGUIPass();
            GUIClip.Pop();
        }

        public static Vector2 BeginScrollView(Rect position, Vector2 scrollPosition, Rect viewRect)
        {
            return BeginScrollView(position, scrollPosition, viewRect, false, false, skin.horizontalScrollbarTrackStyle, skin.verticalScrollbarTrackStyle,
                                   skin.scrollViewStyle);
        }

        public static Vector2 BeginScrollView(Rect position, Vector2 scrollPosition, Rect viewRect, bool alwaysShowHorizontal, bool alwaysShowVertical)
        {
            return BeginScrollView(position, scrollPosition, viewRect, alwaysShowHorizontal, alwaysShowVertical, skin.horizontalScrollbarTrackStyle,
                                   skin.verticalScrollbarTrackStyle, skin.scrollViewStyle);
        }

        public static Vector2 BeginScrollView(Rect position, Vector2 scrollPosition, Rect viewRect, GUIStyle horizontalScrollbar, GUIStyle verticalScrollbar)
        {
            return BeginScrollView(position, scrollPosition, viewRect, false, false, horizontalScrollbar, verticalScrollbar, skin.scrollViewStyle);
        }

        public static Vector2 BeginScrollView(Rect position, Vector2 scrollPosition, Rect viewRect, bool alwaysShowHorizontal, bool alwaysShowVertical,
                                              GUIStyle horizontalScrollbar, GUIStyle verticalScrollbar)
        {
            return BeginScrollView(position, scrollPosition, viewRect, alwaysShowHorizontal, alwaysShowVertical, horizontalScrollbar, verticalScrollbar, null);
        }

        // The content (viewRect) scrolled by scrollPosition inside position, with bars where it does
        // not fit; answers the scroll position to keep.
        internal static Vector2 BeginScrollView(Rect position, Vector2 scrollPosition, Rect viewRect, bool alwaysShowHorizontal, bool alwaysShowVertical,
                                                GUIStyle horizontalScrollbar, GUIStyle verticalScrollbar, GUIStyle background)
        {
            GUIUtility.RequireGUIPass();
            int id = GUIUtility.GetControlID(scrollViewHint, FocusType.Passive);
            ScrollViewState state = (ScrollViewState)GUIUtility.GetControlState(typeof(ScrollViewState), id);
            if (state.applyPending)
            {
                scrollPosition = state.scrollPosition;
                state.applyPending = false;
            }
            state.position = position;
            state.scrollPosition = scrollPosition;
            state.visibleRect = state.viewRect = viewRect;
            state.visibleRect.width = position.width;
            state.visibleRect.height = position.height;
            scrollViewStack.Push(state);
            Rect clip = position;
            EventType type = Event.current.type;
            if (type == EventType.Layout)
            {
                TakeScrollbarIDs();
                TakeScrollbarIDs();
            }
            else if (type != EventType.Used)
            {
                bool needH = alwaysShowHorizontal, needV = alwaysShowVertical;
                if (needH || viewRect.width > clip.width)
                {
                    state.visibleRect.height = position.height - horizontalScrollbar.fixedHeight + horizontalScrollbar.margin.top;
                    clip.height -= horizontalScrollbar.fixedHeight + horizontalScrollbar.margin.top;
                    needH = true;
                }
                if (needV || viewRect.height > clip.height)
                {
                    state.visibleRect.width = position.width - verticalScrollbar.fixedWidth + verticalScrollbar.margin.left;
                    clip.width -= verticalScrollbar.fixedWidth + verticalScrollbar.margin.left;
                    needV = true;
                    if (!needH && viewRect.width > clip.width)
                    {
                        state.visibleRect.height = position.height - horizontalScrollbar.fixedHeight + horizontalScrollbar.margin.top;
                        clip.height -= horizontalScrollbar.fixedHeight + horizontalScrollbar.margin.top;
                        needH = true;
                    }
                }
                if (type == EventType.Repaint && !ReferenceEquals(background, GUIStyle.none) && background != null)
                    background.Draw(position, position.Contains(Event.current.mousePosition), false, needH && needV, false);
                if (needH && !ReferenceEquals(horizontalScrollbar, GUIStyle.none))
                {
                    scrollPosition.x = HorizontalScrollbar(new Rect(position.x, position.yMax - horizontalScrollbar.fixedHeight, clip.width, horizontalScrollbar.fixedHeight),
                                                           scrollPosition.x, clip.width, 0, viewRect.width, horizontalScrollbar);
                }
                else
                {
                    TakeScrollbarIDs();
                    scrollPosition.x = !ReferenceEquals(horizontalScrollbar, GUIStyle.none)
                        ? 0f : Mathf.Clamp(scrollPosition.x, 0f, Mathf.Max(viewRect.width - position.width, 0f));
                }
                if (needV && !ReferenceEquals(verticalScrollbar, GUIStyle.none))
                {
                    scrollPosition.y = VerticalScrollbar(new Rect(clip.xMax + verticalScrollbar.margin.left, clip.y, verticalScrollbar.fixedWidth, clip.height),
                                                         scrollPosition.y, clip.height, 0, viewRect.height, verticalScrollbar);
                }
                else
                {
                    TakeScrollbarIDs();
                    scrollPosition.y = !ReferenceEquals(verticalScrollbar, GUIStyle.none)
                        ? 0f : Mathf.Clamp(scrollPosition.y, 0f, Mathf.Max(viewRect.height - position.height, 0f));
                }
            }
            GUIClip.Push(clip, new Vector2((float)Math.Round((double)(-scrollPosition.x - viewRect.x)), (float)Math.Round((double)(-scrollPosition.y - viewRect.y))),
                         Vector2.zero, false);
            return scrollPosition;
        }

        // The IDs a scrollbar takes, for the passes that show none.
        private static void TakeScrollbarIDs()
        {
            GUIUtility.GetControlID(sliderHint, FocusType.Passive);
            GUIUtility.GetControlID(repeatButtonHint, FocusType.Passive);
            GUIUtility.GetControlID(repeatButtonHint, FocusType.Passive);
        }

        public static void EndScrollView() { EndScrollView(true); }

        // The wheel over the view scrolls it by 20 pixels a step; the next BeginScrollView takes it.
        public static void EndScrollView(bool handleScrollWheel)
        {
            ScrollViewState state = scrollViewStack.Peek();
            GUIUtility.RequireGUIPass();
            GUIClip.Pop();
            scrollViewStack.Pop();
            Event e = Event.current;
            if (handleScrollWheel && e.type == EventType.Scroll && state.position.Contains(e.mousePosition))
            {
                state.scrollPosition.x = Mathf.Clamp(state.scrollPosition.x + e.delta.x * 20f, 0f, state.viewRect.width - state.visibleRect.width);
                state.scrollPosition.y = Mathf.Clamp(state.scrollPosition.y + e.delta.y * 20f, 0f, state.viewRect.height - state.visibleRect.height);
                state.applyPending = true;
                e.Use();
            }
        }

        public static void ScrollTo(Rect position)
        {
            ScrollViewState top = TopScrollViewState();
            if (top != null)
                top.ScrollTo(GUIClip.Unclip(position));
        }

        internal static ScrollViewState TopScrollViewState()
        {
            return scrollViewStack.Count != 0 ? scrollViewStack.Peek() : null;
        }

        // ---- Sliders and scrollbars ----

        public static float HorizontalSlider(Rect position, float value, float leftValue, float rightValue)
        {
            return HorizontalSlider(position, value, leftValue, rightValue, skin.horizontalSliderTrackStyle, skin.horizontalSliderThumbStyle);
        }

        public static float HorizontalSlider(Rect position, float value, float leftValue, float rightValue, GUIStyle slider, GUIStyle thumb)
        {
            return Slider(position, value, 0f, leftValue, rightValue, slider, thumb, true, GUIUtility.GetControlID(sliderHint, FocusType.Native, position));
        }

        public static float VerticalSlider(Rect position, float value, float topValue, float bottomValue)
        {
            return VerticalSlider(position, value, topValue, bottomValue, skin.verticalSliderTrackStyle, skin.verticalSliderThumbStyle);
        }

        public static float VerticalSlider(Rect position, float value, float topValue, float bottomValue, GUIStyle slider, GUIStyle thumb)
        {
            return Slider(position, value, 0f, topValue, bottomValue, slider, thumb, false, GUIUtility.GetControlID(sliderHint, FocusType.Native, position));
        }

        public static float Slider(Rect position, float value, float size, float start, float end, GUIStyle slider, GUIStyle thumb, bool horiz, int id)
        {
            GUIUtility.RequireGUIPass();
            return new SliderHandler(position, value, size, start, end, slider, thumb, horiz, id).Handle();
        }

        public static float HorizontalScrollbar(Rect position, float value, float size, float leftValue, float rightValue)
        {
            GUISkin s = skin;
            return DoScrollbar(position, value, size, leftValue, rightValue, s.horizontalScrollbarTrackStyle, s.horizontalScrollbarThumbStyle,
                               s.horizontalScrollbarStartButtonStyle, s.horizontalScrollbarEndButtonStyle, true);
        }

        // The thumb and button styles come with the style, found by its name and their suffixes.
        public static float HorizontalScrollbar(Rect position, float value, float size, float leftValue, float rightValue, GUIStyle style)
        {
            GUISkin s = skin;
            return DoScrollbar(position, value, size, leftValue, rightValue, style, s.GetStyle(style.name + GUIStyleSuffixes.ScrollbarThumb),
                               s.GetStyle(style.name + GUIStyleSuffixes.ScrollbarLeft), s.GetStyle(style.name + GUIStyleSuffixes.ScrollbarRight), true);
        }

        public static float VerticalScrollbar(Rect position, float value, float size, float topValue, float bottomValue)
        {
            GUISkin s = skin;
            return DoScrollbar(position, value, size, topValue, bottomValue, s.verticalScrollbarTrackStyle, s.verticalScrollbarThumbStyle,
                               s.verticalScrollbarStartButtonStyle, s.verticalScrollbarEndButtonStyle, false);
        }

        public static float VerticalScrollbar(Rect position, float value, float size, float topValue, float bottomValue, GUIStyle style)
        {
            GUISkin s = skin;
            return DoScrollbar(position, value, size, topValue, bottomValue, style, s.GetStyle(style.name + GUIStyleSuffixes.ScrollbarThumb),
                               s.GetStyle(style.name + GUIStyleSuffixes.ScrollbarUp), s.GetStyle(style.name + GUIStyleSuffixes.ScrollbarDown), false);
        }

        internal static float DoScrollbar(Rect position, float value, float size, float leftValue, float rightValue, GUIStyle style, GUIStyle thumbStyle,
                                          GUIStyle leftButton, GUIStyle rightButton, bool horiz)
        {
            GUIUtility.RequireGUIPass();
            int id = GUIUtility.GetControlID(sliderHint, FocusType.Passive, position);
            Rect trough, minButton, maxButton;
            if (horiz)
            {
                trough = new Rect(position.x + leftButton.fixedWidth, position.y, position.width - leftButton.fixedWidth - rightButton.fixedWidth, position.height);
                minButton = new Rect(position.x, position.y, leftButton.fixedWidth, position.height);
                maxButton = new Rect(position.xMax - rightButton.fixedWidth, position.y, rightButton.fixedWidth, position.height);
            }
            else
            {
                trough = new Rect(position.x, position.y + leftButton.fixedHeight, position.width, position.height - leftButton.fixedHeight - rightButton.fixedHeight);
                minButton = new Rect(position.x, position.y, position.width, leftButton.fixedHeight);
                maxButton = new Rect(position.x, position.yMax - rightButton.fixedHeight, position.width, rightButton.fixedHeight);
            }
            value = Slider(trough, value, size, leftValue, rightValue, style, thumbStyle, horiz, id);
            bool wasMouseUp = Event.current.type == EventType.MouseUp;
            float sign = leftValue < rightValue ? 1f : -1f;
            if (ScrollbarStepButton(id, minButton, leftButton))
                value -= scrollStepSize * sign;
            if (ScrollbarStepButton(id, maxButton, rightButton))
                value += scrollStepSize * sign;
            if (wasMouseUp && Event.current.type == EventType.Used)
                activeStepButtonId = 0;
            if (leftValue < rightValue)
                return Mathf.Clamp(value, leftValue, rightValue - size);
            return Mathf.Clamp(value, rightValue, leftValue - size);
        }

        // One step now: at the first repaint a button is held, again 250 ms later, then every 30 ms.
        // Both buttons of a scrollbar step under its ID.
        internal static bool ScrollbarStepButton(int scrollbarId, Rect rect, GUIStyle style)
        {
            bool changed = false;
            if (DoRepeatButton(rect, GUIContent.none, style, FocusType.Passive))
            {
                bool first = activeStepButtonId != scrollbarId;
                activeStepButtonId = scrollbarId;
                double now = Now();
                if (first)
                {
                    changed = true;
                    nextStepTime = now + 250;
                }
                else if (now >= nextStepTime)
                {
                    changed = true;
                    nextStepTime = now + 30;
                }
                if (Event.current.type == EventType.Repaint)
                    InternalRepaintEditorWindow();
            }
            return changed;
        }

        // ---- Windows ----

        public static Rect Window(int id, Rect clientRect, WindowCallback func, string text) { return Window(id, clientRect, func, GUIContent.Temp(text), skin.windowStyle); }
        public static Rect Window(int id, Rect clientRect, WindowCallback func, Texture image) { return Window(id, clientRect, func, GUIContent.Temp(image), skin.windowStyle); }
        public static Rect Window(int id, Rect clientRect, WindowCallback func, GUIContent content) { return Window(id, clientRect, func, content, skin.windowStyle); }
        public static Rect Window(int id, Rect clientRect, WindowCallback func, string text, GUIStyle style) { return Window(id, clientRect, func, GUIContent.Temp(text), style); }
        public static Rect Window(int id, Rect clientRect, WindowCallback func, Texture image, GUIStyle style) { return Window(id, clientRect, func, GUIContent.Temp(image), style); }
        public static Rect Window(int id, Rect clientRect, WindowCallback func, GUIContent title, GUIStyle style)
        {
            return DoWindow(id, clientRect, func, title, style, skin, true);
        }

        public static Rect ModalWindow(int id, Rect clientRect, WindowCallback func, string text) { return ModalWindow(id, clientRect, func, GUIContent.Temp(text), skin.windowStyle); }
        public static Rect ModalWindow(int id, Rect clientRect, WindowCallback func, Texture image) { return ModalWindow(id, clientRect, func, GUIContent.Temp(image), skin.windowStyle); }
        public static Rect ModalWindow(int id, Rect clientRect, WindowCallback func, GUIContent content) { return ModalWindow(id, clientRect, func, content, skin.windowStyle); }
        public static Rect ModalWindow(int id, Rect clientRect, WindowCallback func, string text, GUIStyle style) { return ModalWindow(id, clientRect, func, GUIContent.Temp(text), style); }
        public static Rect ModalWindow(int id, Rect clientRect, WindowCallback func, Texture image, GUIStyle style) { return ModalWindow(id, clientRect, func, GUIContent.Temp(image), style); }
        public static Rect ModalWindow(int id, Rect clientRect, WindowCallback func, GUIContent content, GUIStyle style)
        {
            return DoModalWindow(id, clientRect, func, content, style, skin);
        }

        internal static Rect DoWindow(int id, Rect clientRect, WindowCallback func, GUIContent title, GUIStyle style, GUISkin skin, bool forceRectOnLayout)
        {
            Rect value;
            INTERNAL_CALL_DoWindow(id, ref clientRect, func, title, style, skin, forceRectOnLayout, out value);
            return value;
        }

        internal static Rect DoModalWindow(int id, Rect clientRect, WindowCallback func, GUIContent content, GUIStyle style, GUISkin skin)
        {
            Rect value;
            INTERNAL_CALL_DoModalWindow(id, ref clientRect, func, content, style, skin, out value);
            return value;
        }

        // Inside a window function: dragging within position (window coordinates) moves the window.
        public static void DragWindow(Rect position) { INTERNAL_CALL_DragWindow(ref position); }
        public static void DragWindow() { DragWindow(new Rect(0, 0, 10000, 10000)); }

        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void BringWindowToFront(int windowID);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void BringWindowToBack(int windowID);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void FocusWindow(int windowID);
        [MethodImpl(MethodImplOptions.InternalCall)] public static extern void UnfocusWindow();

        // Runs one window function for the current event; the engine calls it for each window it
        // serves. The caller's skin comes back afterwards, also when the function throws.
        internal static void CallWindowDelegate(WindowCallback func, int id, GUISkin skin, int forceRect, float width, float height, GUIStyle style)
        {
            GUILayoutUtility.SelectCache(id, true);
            GUISkin saved = s_Skin;
            try
            {
                if (Event.current.type == EventType.Layout)
                {
                    // A forced window lays its content out to the window's size.
                    LayoutOption[] options = null;
                    if (forceRect != 0)
                        options = new LayoutOption[] { GUILayout.Width(width), GUILayout.Height(height) };
                    GUILayoutUtility.BeginWindowPass(id, style, options);
                }
                DoSetSkin(skin);
                if (func != null)
                    func(id);
                if (Event.current.type == EventType.Layout)
                    GUILayoutUtility.LayoutPass();
            }
            finally
            {
                DoSetSkin(saved);
            }
        }

        // Bracket the native window pass, whose window functions select their own layout caches: the
        // caller's layout state comes back afterwards. The two arguments have no effect.
        internal static void BeginWindows(int skinMode, int editorWindowInstanceID)
        {
            GUILayoutUtility.LayoutCache active = GUILayoutUtility.activeCache;
            LayoutGroup current = active.currentGroup;
            Stack<LayoutGroup> open = active.openGroups;
            LayoutGroup floating = active.floatingGroups;
            Matrix4x4 saved = matrix;
            Internal_BeginWindows();
            matrix = saved;
            active.currentGroup = current;
            active.openGroups = open;
            active.floatingGroups = floating;
        }

        internal static void EndWindows()
        {
            GUILayoutUtility.LayoutCache active = GUILayoutUtility.activeCache;
            LayoutGroup current = active.currentGroup;
            Stack<LayoutGroup> open = active.openGroups;
            LayoutGroup floating = active.floatingGroups;
            Internal_EndWindows();
            active.currentGroup = current;
            active.openGroups = open;
            active.floatingGroups = floating;
        }

        // ---- Internal calls ----

        [MethodImpl(MethodImplOptions.InternalCall)] private static extern void INTERNAL_get_color(out Color value);
        [MethodImpl(MethodImplOptions.InternalCall)] private static extern void INTERNAL_set_color(ref Color value);
        [MethodImpl(MethodImplOptions.InternalCall)] private static extern void INTERNAL_get_backgroundColor(out Color value);
        [MethodImpl(MethodImplOptions.InternalCall)] private static extern void INTERNAL_set_backgroundColor(ref Color value);
        [MethodImpl(MethodImplOptions.InternalCall)] private static extern void INTERNAL_get_contentColor(out Color value);
        [MethodImpl(MethodImplOptions.InternalCall)] private static extern void INTERNAL_set_contentColor(ref Color value);
        [MethodImpl(MethodImplOptions.InternalCall)] private static extern string Internal_GetTooltip();
        [MethodImpl(MethodImplOptions.InternalCall)] private static extern void Internal_SetTooltip(string value);
        [MethodImpl(MethodImplOptions.InternalCall)] private static extern string Internal_GetMouseTooltip();
        [MethodImpl(MethodImplOptions.InternalCall)] private static extern void INTERNAL_CALL_DoLabel(ref Rect position, GUIContent content, IntPtr style);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void InitializeGUIClipTexture();
        [MethodImpl(MethodImplOptions.InternalCall)] private static extern bool INTERNAL_CALL_DoButton(ref Rect position, GUIContent content, IntPtr style);
        [MethodImpl(MethodImplOptions.InternalCall)] private static extern bool INTERNAL_CALL_DoToggle(ref Rect position, int id, bool value, GUIContent content, IntPtr style);
        [MethodImpl(MethodImplOptions.InternalCall)] internal static extern void InternalRepaintEditorWindow();
        [MethodImpl(MethodImplOptions.InternalCall)] private static extern void INTERNAL_CALL_DoModalWindow(int id, ref Rect clientRect, WindowCallback func, GUIContent content, GUIStyle style, GUISkin skin, out Rect value);
        [MethodImpl(MethodImplOptions.InternalCall)] private static extern void INTERNAL_CALL_DoWindow(int id, ref Rect clientRect, WindowCallback func, GUIContent title, GUIStyle style, GUISkin skin, bool forceRectOnLayout, out Rect value);
        [MethodImpl(MethodImplOptions.InternalCall)] private static extern void INTERNAL_CALL_DragWindow(ref Rect position);
        [MethodImpl(MethodImplOptions.InternalCall)] private static extern void Internal_BeginWindows();
        [MethodImpl(MethodImplOptions.InternalCall)] private static extern void Internal_EndWindows();
    }
}
