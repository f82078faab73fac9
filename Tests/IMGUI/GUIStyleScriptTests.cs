using System;
using System.Reflection;
using IlvarEngine;

namespace IlvarTests
{
    public static class GUIStyleProbe
    {
        // The shared native content after converting content: text, then "|", then the tooltip,
        // then "|" and the image's instance ID.
        [System.Runtime.CompilerServices.MethodImpl(System.Runtime.CompilerServices.MethodImplOptions.InternalCall)]
        public static extern string ContentToNative(GUIContent content);

        // A font whose line spacing is the value, as the engine makes it.
        [System.Runtime.CompilerServices.MethodImpl(System.Runtime.CompilerServices.MethodImplOptions.InternalCall)]
        public static extern Font MakeFont(float lineSpacing);

        // The text of the shared native content the last style draw used.
        [System.Runtime.CompilerServices.MethodImpl(System.Runtime.CompilerServices.MethodImplOptions.InternalCall)]
        public static extern string LastNativeText();

        [System.Runtime.CompilerServices.MethodImpl(System.Runtime.CompilerServices.MethodImplOptions.InternalCall)]
        public static extern void RegisterScript(Type type);
    }

    public static class GUIStyleScriptTests
    {
        static void SetPtr(object handle, IntPtr value)
        {
            handle.GetType().GetField("m_Ptr", BindingFlags.Instance | BindingFlags.NonPublic).SetValue(handle, value);
        }

        static GUIContent Temp(string text)
        {
            MethodInfo temp = typeof(GUIContent).GetMethod("Temp", BindingFlags.Static | BindingFlags.NonPublic, null, new[] { typeof(string) }, null);
            return (GUIContent)temp.Invoke(null, new object[] { text });
        }

        static Color CursorColor(GUISettings settings, double t)
        {
            MethodInfo method = typeof(GUIStyle).GetMethod("CursorColor", BindingFlags.Static | BindingFlags.NonPublic);
            return (Color)method.Invoke(null, new object[] { settings, t });
        }

        static PropertyInfo ClipOffset()
        {
            return typeof(GUIStyle).GetProperty("Internal_clipOffset", BindingFlags.Instance | BindingFlags.NonPublic);
        }

        static void CallPrivate(object target, string method)
        {
            target.GetType().GetMethod(method, BindingFlags.Instance | BindingFlags.NonPublic).Invoke(target, null);
        }

        public static void RectOffsetsGrowAndShrinkRects()
        {
            RectOffset o = new RectOffset(2, 3, 4, 5);
            Check.Equal(new Rect(8, 6, 105, 59), o.Add(new Rect(10, 10, 100, 50)), "Add");
            Check.Equal(new Rect(10, 10, 100, 50), o.Remove(new Rect(8, 6, 105, 59)), "Remove");
            Check.Equal(5, o.horizontal, "horizontal");
            Check.Equal(9, o.vertical, "vertical");
            RectOffset negative = new RectOffset(-2, 1, 0, 0);
            Check.Equal(-1, negative.horizontal, "a plain sum");
            Check.Equal(new Rect(12, 10, 99, 50), negative.Add(new Rect(10, 10, 100, 50)), "negative values shrink on their side");
            Check.Equal(0, new RectOffset().left, "a new offset is zero");
        }

        public static void SettingsDefaultsAndTheFlashSpeed()
        {
            GUISettings s = new GUISettings();
            Check.True(s.doubleClickSelectsWord && s.tripleClickSelectsLine, "both flags true");
            Check.Equal(new Color(1, 1, 1, 1), s.cursorColor, "cursor colour");
            Check.Equal(new Color(0.5f, 0.5f, 1, 1), s.selectionColor, "selection colour");
            Check.Equal(2.0f, s.cursorFlashSpeed, "-1 reads the platform's");
            s.cursorFlashSpeed = 0;
            Check.Equal(0f, s.cursorFlashSpeed, "0 stays");
            s.cursorFlashSpeed = float.NaN;
            Check.Equal(2.0f, s.cursorFlashSpeed, "not a number reads the platform's");
        }

        public static void ContentsStartEmptyShareTemporariesAndHashByText()
        {
            foreach (GUIContent c in new[] { new GUIContent(), new GUIContent((Texture)null), new GUIContent("a", (string)null) })
            {
                Check.True(c.image == null, "no image");
            }
            GUIContent empty = new GUIContent();
            Check.Equal("", empty.text, "text");
            Check.Equal("", empty.tooltip, "tooltip");
            Check.Equal("", new GUIContent("t").tooltip, "tooltip of a text content");
            GUIContent first = Temp("one");
            GUIContent second = Temp("two");
            Check.True(ReferenceEquals(first, second), "one shared object");
            Check.Equal("two", first.text, "holding the second text");
            Check.Equal(new GUIContent("x", DetachedTexture()).GetHashCode(), new GUIContent("x").GetHashCode(), "images do not count");
            Check.Equal(0, new GUIContent((string)null).GetHashCode(), "null text");
            Check.Equal(0, new GUIContent("").GetHashCode(), "empty text");
            Check.Equal("x".GetHashCode() * 37, new GUIContent("x").GetHashCode(), "text hash times 37");
            GUIContent copy = new GUIContent(new GUIContent("c", "tip"));
            Check.Equal("c", copy.text, "copied text");
            Check.Equal("tip", copy.tooltip, "copied tooltip");
        }

        // A managed texture with no engine object behind it.
        static Texture2D DetachedTexture()
        {
            return (Texture2D)System.Runtime.Serialization.FormatterServices.GetUninitializedObject(typeof(Texture2D));
        }

        public static void ContentReachesTheEngineAsTextTooltipAndImage()
        {
            Check.Equal("Hi \u20AC|tip|0", GUIStyleProbe.ContentToNative(new GUIContent("Hi \u20AC", "tip")), "text and tooltip");
            // A managed texture without an engine object is no image.
            Check.Equal("a||0", GUIStyleProbe.ContentToNative(new GUIContent("a", DetachedTexture(), "")), "an image that does not resolve");
            Check.Equal("||0", GUIStyleProbe.ContentToNative(null), "no content");
        }

        public static void StateAndOffsetHandlesAreCachedAndAssignmentCopies()
        {
            GUIStyle a = new GUIStyle();
            GUIStyle b = new GUIStyle();
            Check.True(ReferenceEquals(a.normal, a.normal), "one handle");
            Check.True(ReferenceEquals(a.padding, a.padding), "one offset handle");
            b.normal.textColor = new Color(1, 0, 0, 1);
            a.normal = b.normal;
            Check.Equal(new Color(1, 0, 0, 1), a.normal.textColor, "copied");
            b.normal.textColor = new Color(0, 1, 0, 1);
            Check.Equal(new Color(1, 0, 0, 1), a.normal.textColor, "later changes do not follow");
            b.padding.left = 7;
            a.padding = b.padding;
            Check.Equal(7, a.padding.left, "offsets copy");
            // The offsets are border, margin, padding, overflow in the record.
            a.border.left = 1;
            a.margin.left = 2;
            a.overflow.left = 3;
            Check.Equal(1, a.border.left, "border");
            Check.Equal(2, a.margin.left, "margin");
            Check.Equal(7, a.padding.left, "padding");
            Check.Equal(3, a.overflow.left, "overflow");
        }

        public static void CopiesKeepTheNameWithIndependentStates()
        {
            GUIStyle a = new GUIStyle();
            a.name = "button";
            a.hover.textColor = new Color(0, 0, 1, 1);
            a.fixedWidth = 12.5f;
            a.wordWrap = true;
            a.contentOffset = new Vector2(3, 4);
            GUIStyle copy = new GUIStyle(a);
            Check.Equal("button", copy.name, "name");
            Check.Equal(12.5f, copy.fixedWidth, "values");
            Check.True(copy.wordWrap, "flags");
            Check.Equal(new Vector2(3, 4), copy.contentOffset, "content offset");
            copy.hover.textColor = new Color(1, 1, 1, 1);
            Check.Equal(new Color(0, 0, 1, 1), a.hover.textColor, "independent states");
            Check.Raises<NullReferenceException>(() => new GUIStyle(null), "", "copying null");
        }

        public static void AccessorsRoundTrip()
        {
            GUIStyle s = new GUIStyle();
            Check.Equal("", s.name, "a new name");
            Check.Equal(TextClipping.Overflow, s.clipping, "default clipping");
            Check.True(s.richText && s.stretchWidth && !s.stretchHeight, "default flags");
            s.imagePosition = ImagePosition.ImageAbove;
            s.alignment = TextAnchor.LowerRight;
            s.clipping = TextClipping.Clip;
            s.fixedHeight = 3;
            s.fontSize = 20;
            s.fontStyle = FontStyle.Italic;
            s.stretchHeight = true;
            s.richText = false;
            ClipOffset().SetValue(s, new Vector2(1, 2));
            Check.Equal(ImagePosition.ImageAbove, s.imagePosition, "image position");
            Check.Equal(TextAnchor.LowerRight, s.alignment, "alignment");
            Check.Equal(TextClipping.Clip, s.clipping, "clipping");
            Check.Equal(3f, s.fixedHeight, "fixed height");
            Check.Equal(20, s.fontSize, "font size");
            Check.Equal(FontStyle.Italic, s.fontStyle, "font style");
            Check.True(s.stretchHeight && !s.richText, "flags");
            Check.Equal(new Vector2(1, 2), ClipOffset().GetValue(s), "clip offset");
            Check.True(s.font == null, "no font");
            s.font = new Font();
            Check.True(s.font == null, "a font without an engine object stores none");
            GUIStyleState state = new GUIStyleState();
            Check.Equal(new Color(0, 0, 0, 1), state.textColor, "a new state's colour");
            Check.True(state.background == null, "no background");
            state.background = DetachedTexture();
            Check.True(state.background == null, "a texture without an engine object stores none");
        }

        public static void AZeroPointerRaisesAndCleanupOnNullDoesNothing()
        {
            GUIStyle s = new GUIStyle();
            IntPtr saved = (IntPtr)typeof(GUIStyle).GetField("m_Ptr", BindingFlags.Instance | BindingFlags.NonPublic).GetValue(s);
            SetPtr(s, IntPtr.Zero);
            Check.Raises<NullReferenceException>(() => { string n = s.name; }, "", "get_name");
            Check.Raises<NullReferenceException>(() => { s.fixedWidth = 1; }, "", "set_fixedWidth");
            Check.Raises<NullReferenceException>(() => { var n = s.normal; }, "", "GetStyleStatePtr");
            CallPrivate(s, "Cleanup");
            SetPtr(s, saved);
            RectOffset o = new RectOffset();
            SetPtr(o, IntPtr.Zero);
            Check.Raises<NullReferenceException>(() => { int l = o.left; }, "", "get_left");
            CallPrivate(o, "Cleanup");
            GUIStyleState st = new GUIStyleState();
            SetPtr(st, IntPtr.Zero);
            Check.Raises<NullReferenceException>(() => { Color c = st.textColor; }, "", "INTERNAL_get_textColor");
            CallPrivate(st, "Cleanup");
        }

        public static void DrawingANullContentLogsAndDrawsNothing()
        {
            TestHost.TakeLogMessages();
            new GUIStyle().Draw(new Rect(0, 0, 10, 10), null, 5);
            string[] messages = TestHost.TakeLogMessages();
            Check.Equal(1, messages.Length, "one message");
        }

        public static void LineHeightRoundsHalvesToEvenAndControlSizesRoundUp()
        {
            GUIStyle s = new GUIStyle();
            s.font = GUIStyleProbe.MakeFont(14.5f);
            Check.Equal(14f, s.lineHeight, "14.5");
            s.font = GUIStyleProbe.MakeFont(15.5f);
            Check.Equal(16f, s.lineHeight, "15.5");
            s.padding = new RectOffset(1, 2, 3, 4);
            Check.Equal(new Vector2(14, 18), s.ContentSizeToControlSize(new Vector2(10.2f, 10.5f)), "rounded up with padding");
            s.fixedWidth = 50;
            Check.Equal(new Vector2(50, 18), s.ContentSizeToControlSize(new Vector2(10.2f, 10.5f)), "a fixed width wins");
            Check.False(s.heightDependsOnWidth, "no wrapping");
            s.wordWrap = true;
            Check.True(s.heightDependsOnWidth, "wrapping");
            s.imagePosition = ImagePosition.ImageOnly;
            Check.False(s.heightDependsOnWidth, "image only");
        }

        public static void TheCursorBlinksInTheFirstHalfOfEachPeriod()
        {
            GUISettings s = new GUISettings();
            Color shown = s.cursorColor, hidden = new Color(0, 0, 0, 0);
            Check.Equal(shown, CursorColor(s, 0.2), "first second");
            Check.Equal(hidden, CursorColor(s, 1.2), "second second");
            Check.Equal(shown, CursorColor(s, 2.9), "next period");
            Check.Equal(shown, CursorColor(s, -0.5), "truncated towards zero");
            s.cursorFlashSpeed = 0;
            Check.Equal(shown, CursorColor(s, 1.2), "speed 0 never blinks");
        }
    }
}

namespace IlvarTests
{
    public class ProbeState {}
    public class DerivedProbeState : ProbeState {}
    public class OtherProbeState {}

    public static class GUIControlStateTests
    {
        static object Call(string method, Type t, int id)
        {
            Type cache = typeof(GUIStyle).Assembly.GetType("IlvarEngine.GUIControlStateCache");
            return cache.GetMethod(method).Invoke(null, new object[] { t, id });
        }

        public static void OneObjectPerIDAndTypeAnotherTypeReplacesIt()
        {
            object first = Call("GetOrCreate", typeof(ProbeState), 91001);
            Check.True(first is ProbeState, "made of the type");
            Check.True(ReferenceEquals(first, Call("GetOrCreate", typeof(ProbeState), 91001)), "the same object again");
            object other = Call("GetOrCreate", typeof(OtherProbeState), 91001);
            Check.True(other is OtherProbeState, "a fresh object of the new type");
            Check.True(Call("Query", typeof(ProbeState), 91001) == null, "the old type is gone");
            Check.True(ReferenceEquals(other, Call("Query", typeof(OtherProbeState), 91001)), "the new one is found");
            Check.True(Call("Query", typeof(ProbeState), 91002) == null, "an ID without an entry");
        }

        public static void QueryAcceptsADerivedObject()
        {
            object derived = Call("GetOrCreate", typeof(DerivedProbeState), 91003);
            Check.True(ReferenceEquals(derived, Call("Query", typeof(ProbeState), 91003)), "derived from the type");
            Check.True(!ReferenceEquals(derived, Call("GetOrCreate", typeof(ProbeState), 91003)), "GetOrCreate wants the exact type");
        }
    }
}

namespace IlvarTests
{
    public static class GUISkinTests
    {
        static GUISkin NewSkin()
        {
            GUIStyleProbe.RegisterScript(typeof(GUISkin));
            return ScriptableObject.CreateInstance<GUISkin>();
        }

        static void MakeCurrent(GUISkin skin)
        {
            typeof(GUISkin).GetMethod("MakeCurrent", BindingFlags.Instance | BindingFlags.NonPublic).Invoke(skin, null);
        }

        static GUIStyle ErrorStyle()
        {
            return (GUIStyle)typeof(GUISkin).GetProperty("error", BindingFlags.Static | BindingFlags.NonPublic).GetValue(null, null);
        }

        static int Count(GUISkin skin)
        {
            int n = 0;
            foreach (object o in skin)
                ++n;
            return n;
        }

        public static void ANewSkinHasTwentyStylesNamedAfterTheirSlotsAndOneNullCustomStyle()
        {
            GUISkin skin = NewSkin();
            Check.Equal(1, skin.customStyles.Length, "one custom style");
            Check.True(skin.customStyles[0] == null, "a null one");
            Check.Equal(20, Count(skin), "twenty styles after the first lookup");
            Check.Equal("buttonStyle", skin.buttonStyle.name, "named after the key");
            Check.True(ReferenceEquals(skin.buttonStyle, skin.FindStyle("BUTTONSTYLE")), "names ignore case");
            Check.True(skin.settings != null, "settings");
        }

        public static void LaterCustomStylesWinAndASlotNameIsShadowedOnlyByName()
        {
            GUISkin skin = NewSkin();
            GUIStyle first = new GUIStyle(); first.name = "custom";
            GUIStyle second = new GUIStyle(); second.name = "custom";
            GUIStyle shadow = new GUIStyle(); shadow.name = "labelStyle";
            GUIStyle label = skin.labelStyle;
            skin.customStyles = new GUIStyle[] { first, null, second, shadow };
            Check.True(ReferenceEquals(second, skin.FindStyle("custom")), "the later one");
            Check.True(ReferenceEquals(shadow, skin.FindStyle("labelStyle")), "the custom style by name");
            Check.True(skin.labelStyle != shadow, "the slot itself stays");
            Check.True(label == null || ReferenceEquals(label, skin.labelStyle), "the slot keeps its style");
        }

        public static void MissingNamesWarnAndGiveOneErrorStyle()
        {
            GUISkin skin = NewSkin();
            TestHost.TakeLogMessages();
            // Outside a GUI pass: no current event.
            Event before = Event.current;
            Event.current = null;
            GUIStyle a = skin.GetStyle("nothing");
            GUIStyle b = skin.GetStyle(null);
            Event.current = before;
            Check.True(ReferenceEquals(a, b), "the same error style");
            Check.True(ReferenceEquals(a, ErrorStyle()), "the class-wide one");
            Check.True(a.stretchHeight, "stretches");
            Check.Equal(new Color(1, 0, 0, 1), a.normal.textColor, "red text");
            Check.Equal(2, TestHost.TakeLogMessages().Length, "a warning each");
            Check.True(skin.FindStyle("nothing") == null, "FindStyle gives null");
        }

        public static void ADestroyedSkinLogsAnError()
        {
            GUISkin skin = NewSkin();
            IlvarEngine.Object.DestroyImmediate(skin);
            TestHost.TakeLogMessages();
            Check.True(skin.FindStyle("buttonStyle") == null, "no style");
            Check.Equal(1, TestHost.TakeLogMessages().Length, "an error");
        }

        public static void TheCurrentSkinsFontReachesStylesWithoutTheirOwn()
        {
            GUISkin one = NewSkin();
            GUISkin two = NewSkin();
            GUIStyle plain = new GUIStyle();
            GUIStyle own = new GUIStyle();
            own.font = GUIStyleProbe.MakeFont(30f);
            MakeCurrent(one);
            one.font = GUIStyleProbe.MakeFont(12f);
            Check.Equal(12f, plain.lineHeight, "at once");
            Check.Equal(30f, own.lineHeight, "its own font stays");
            two.font = GUIStyleProbe.MakeFont(20f);
            Check.Equal(12f, plain.lineHeight, "another skin's font waits");
            MakeCurrent(two);
            Check.Equal(20f, plain.lineHeight, "until it is current");
            // Strings convert through the current skin.
            GUIStyle named = "buttonStyle";
            Check.True(ReferenceEquals(two.buttonStyle, named), "string conversion");
            typeof(GUISkin).GetField("current", BindingFlags.Static | BindingFlags.NonPublic).SetValue(null, null);
        }
    }
}
