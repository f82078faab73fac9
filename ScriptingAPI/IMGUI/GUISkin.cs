using System;
using System.Collections;
using System.Collections.Generic;

namespace IlvarEngine
{
    // The styles of all built-in controls, any number of custom styles, a font and the text-editing
    // settings. Controls draw with a fixed slot of the current skin and find further styles by name.
    [Serializable]
    public sealed class GUISkin : ScriptableObject, IEnumerable
    {
        [SerializeField] private Font m_Font;
        [SerializeField] private GUIStyle m_box;
        [SerializeField] private GUIStyle m_button;
        [SerializeField] private GUIStyle m_toggle;
        [SerializeField] private GUIStyle m_label;
        [SerializeField] private GUIStyle m_textField;
        [SerializeField] private GUIStyle m_textArea;
        [SerializeField] private GUIStyle m_window;
        [SerializeField] private GUIStyle m_horizontalSlider;
        [SerializeField] private GUIStyle m_horizontalSliderThumb;
        [SerializeField] private GUIStyle m_verticalSlider;
        [SerializeField] private GUIStyle m_verticalSliderThumb;
        [SerializeField] private GUIStyle m_horizontalScrollbar;
        [SerializeField] private GUIStyle m_horizontalScrollbarThumb;
        [SerializeField] private GUIStyle m_horizontalScrollbarLeftButton;
        [SerializeField] private GUIStyle m_horizontalScrollbarRightButton;
        [SerializeField] private GUIStyle m_verticalScrollbar;
        [SerializeField] private GUIStyle m_verticalScrollbarThumb;
        [SerializeField] private GUIStyle m_verticalScrollbarUpButton;
        [SerializeField] private GUIStyle m_verticalScrollbarDownButton;
        [SerializeField] private GUIStyle m_ScrollView;
        [SerializeField] internal GUIStyle[] m_CustomStyles;
        [SerializeField] private GUISettings m_Settings = new GUISettings();
        [NonSerialized] private Dictionary<string, GUIStyle> m_Styles;

        // Name lookups ignore letter case.
        private static readonly StringComparer s_Comparer = StringComparer.OrdinalIgnoreCase;
        private static GUIStyle s_Error;
        internal static GUISkin current;

        public GUISkin()
        {
            m_CustomStyles = new GUIStyle[1];
        }

        public Font font
        {
            get { return m_Font; }
            set
            {
                m_Font = value;
                if (current == this)
                    GUIStyle.SetDefaultFont(m_Font);
                Apply();
            }
        }

        public GUIStyle boxStyle { get { return m_box; } set { m_box = value; Apply(); } }
        public GUIStyle labelStyle { get { return m_label; } set { m_label = value; Apply(); } }
        public GUIStyle singleLineTextStyle { get { return m_textField; } set { m_textField = value; Apply(); } }
        public GUIStyle multiLineTextStyle { get { return m_textArea; } set { m_textArea = value; Apply(); } }
        public GUIStyle buttonStyle { get { return m_button; } set { m_button = value; Apply(); } }
        public GUIStyle toggleStyle { get { return m_toggle; } set { m_toggle = value; Apply(); } }
        public GUIStyle windowStyle { get { return m_window; } set { m_window = value; Apply(); } }
        public GUIStyle horizontalSliderTrackStyle { get { return m_horizontalSlider; } set { m_horizontalSlider = value; Apply(); } }
        public GUIStyle horizontalSliderThumbStyle { get { return m_horizontalSliderThumb; } set { m_horizontalSliderThumb = value; Apply(); } }
        public GUIStyle verticalSliderTrackStyle { get { return m_verticalSlider; } set { m_verticalSlider = value; Apply(); } }
        public GUIStyle verticalSliderThumbStyle { get { return m_verticalSliderThumb; } set { m_verticalSliderThumb = value; Apply(); } }
        public GUIStyle horizontalScrollbarTrackStyle { get { return m_horizontalScrollbar; } set { m_horizontalScrollbar = value; Apply(); } }
        public GUIStyle horizontalScrollbarThumbStyle { get { return m_horizontalScrollbarThumb; } set { m_horizontalScrollbarThumb = value; Apply(); } }
        public GUIStyle horizontalScrollbarStartButtonStyle { get { return m_horizontalScrollbarLeftButton; } set { m_horizontalScrollbarLeftButton = value; Apply(); } }
        public GUIStyle horizontalScrollbarEndButtonStyle { get { return m_horizontalScrollbarRightButton; } set { m_horizontalScrollbarRightButton = value; Apply(); } }
        public GUIStyle verticalScrollbarTrackStyle { get { return m_verticalScrollbar; } set { m_verticalScrollbar = value; Apply(); } }
        public GUIStyle verticalScrollbarThumbStyle { get { return m_verticalScrollbarThumb; } set { m_verticalScrollbarThumb = value; Apply(); } }
        public GUIStyle verticalScrollbarStartButtonStyle { get { return m_verticalScrollbarUpButton; } set { m_verticalScrollbarUpButton = value; Apply(); } }
        public GUIStyle verticalScrollbarEndButtonStyle { get { return m_verticalScrollbarDownButton; } set { m_verticalScrollbarDownButton = value; Apply(); } }
        public GUIStyle scrollViewStyle { get { return m_ScrollView; } set { m_ScrollView = value; Apply(); } }
        public GUIStyle[] customStyles { get { return m_CustomStyles; } set { m_CustomStyles = value; Apply(); } }
        public GUISettings settings { get { return m_Settings; } }

        // The style returned for names that are not found: red text.
        internal static GUIStyle error
        {
            get
            {
                if (s_Error == null)
                    s_Error = new GUIStyle();
                return s_Error;
            }
        }

        internal void Apply()
        {
            if (m_CustomStyles == null)
                Debug.Log("SkinApply: the custom styles are null");
            BuildStyleCache();
        }

        // The style registered under the name, or null.
        public GUIStyle FindStyle(string styleName)
        {
            if (this == null)
            {
                Debug.LogError("GUISkin is NULL");
                return null;
            }
            if (m_Styles == null)
                BuildStyleCache();
            GUIStyle style;
            if (styleName != null && m_Styles.TryGetValue(styleName, out style))
                return style;
            return null;
        }

        // Like FindStyle, but never null: a missing name warns and gives the error style.
        public GUIStyle GetStyle(string styleName)
        {
            GUIStyle style = FindStyle(styleName);
            if (style != null)
                return style;
            // Outside a GUI pass there is no current event to name.
            Event current = Event.current;
            Debug.LogWarning("Unable to find style '" + styleName + "' in skin '" + name + "' " + (current != null ? current.type.ToString() : ""));
            return error;
        }

        internal GUIStyle FindStyleByName(string styleName) { return FindStyle(styleName); }
        internal GUIStyle StyleByName(string styleName) { return GetStyle(styleName); }

        // This skin becomes current; its font becomes the default font of all styles.
        internal void MakeCurrent()
        {
            current = this;
            GUIStyle.SetDefaultFont(font);
        }

        internal void ActivateSkin() { MakeCurrent(); }

        public IEnumerator GetEnumerator()
        {
            if (m_Styles == null)
                BuildStyleCache();
            return m_Styles.Values.GetEnumerator();
        }

        // Drops the lookup and builds it again.
        internal void RebuildStyleLookupFromScratch()
        {
            m_Styles = null;
            BuildStyleCache();
        }

        private void BuildStyleCache()
        {
            if (m_box == null) m_box = new GUIStyle();
            if (m_button == null) m_button = new GUIStyle();
            if (m_toggle == null) m_toggle = new GUIStyle();
            if (m_label == null) m_label = new GUIStyle();
            if (m_window == null) m_window = new GUIStyle();
            if (m_textField == null) m_textField = new GUIStyle();
            if (m_textArea == null) m_textArea = new GUIStyle();
            if (m_horizontalSlider == null) m_horizontalSlider = new GUIStyle();
            if (m_horizontalSliderThumb == null) m_horizontalSliderThumb = new GUIStyle();
            if (m_verticalSlider == null) m_verticalSlider = new GUIStyle();
            if (m_verticalSliderThumb == null) m_verticalSliderThumb = new GUIStyle();
            if (m_horizontalScrollbar == null) m_horizontalScrollbar = new GUIStyle();
            if (m_horizontalScrollbarThumb == null) m_horizontalScrollbarThumb = new GUIStyle();
            if (m_horizontalScrollbarLeftButton == null) m_horizontalScrollbarLeftButton = new GUIStyle();
            if (m_horizontalScrollbarRightButton == null) m_horizontalScrollbarRightButton = new GUIStyle();
            if (m_verticalScrollbar == null) m_verticalScrollbar = new GUIStyle();
            if (m_verticalScrollbarThumb == null) m_verticalScrollbarThumb = new GUIStyle();
            if (m_verticalScrollbarUpButton == null) m_verticalScrollbarUpButton = new GUIStyle();
            if (m_verticalScrollbarDownButton == null) m_verticalScrollbarDownButton = new GUIStyle();
            if (m_ScrollView == null) m_ScrollView = new GUIStyle();

            m_Styles = new Dictionary<string, GUIStyle>(s_Comparer);
            Register("boxStyle", m_box);
            Register("buttonStyle", m_button);
            Register("toggleStyle", m_toggle);
            Register("labelStyle", m_label);
            Register("windowStyle", m_window);
            Register("singleLineTextStyle", m_textField);
            Register("multiLineTextStyle", m_textArea);
            Register("horizontalSliderTrackStyle", m_horizontalSlider);
            Register("horizontalSliderThumbStyle", m_horizontalSliderThumb);
            Register("verticalSliderTrackStyle", m_verticalSlider);
            Register("verticalSliderThumbStyle", m_verticalSliderThumb);
            Register("horizontalScrollbarTrackStyle", m_horizontalScrollbar);
            Register("horizontalScrollbarThumbStyle", m_horizontalScrollbarThumb);
            Register("horizontalScrollbarStartButtonStyle", m_horizontalScrollbarLeftButton);
            Register("horizontalScrollbarEndButtonStyle", m_horizontalScrollbarRightButton);
            Register("verticalScrollbarTrackStyle", m_verticalScrollbar);
            Register("verticalScrollbarThumbStyle", m_verticalScrollbarThumb);
            Register("verticalScrollbarStartButtonStyle", m_verticalScrollbarUpButton);
            Register("verticalScrollbarEndButtonStyle", m_verticalScrollbarDownButton);
            Register("scrollViewStyle", m_ScrollView);
            if (m_CustomStyles != null)
            {
                foreach (GUIStyle style in m_CustomStyles)
                {
                    // A style without a name counts as not found rather than failing the lookup.
                    if (style != null && style.name != null)
                        m_Styles[style.name] = style;
                }
            }
            error.stretchHeight = true;
            error.normal.textColor = new Color(1f, 0f, 0f, 1f);
        }

        private void Register(string key, GUIStyle style)
        {
            m_Styles[key] = style;
            style.name = key;
        }
    }
}
