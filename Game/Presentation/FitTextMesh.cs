using System;
using System.Globalization;
using IlvarEngine;

namespace IlvarGame.Presentation
{
    public enum TextCase
    {
        None = 0,
        Upper = 1,
        Lower = 2,
    }

    // A localized 3D text: fills its text mesh from the localization table, follows language
    // changes and scales the character size so the text fits `box` (world units). Main thread.
    public class FitTextMesh : MonoBehaviour
    {
        public TextMesh textMesh;
        public object[] formatArguments = new object[0];
        public string textKey = "";
        public Renderer textRenderer;
        public float maxCharacterSize = 1.0f;
        public Vector3 box = new Vector3(2f, 2f, 0f);
        public bool useColor;
        public Color color = Color.white;
        public TextCase textCase = TextCase.None;
        public Vector3 initialScale = Vector3.one;
        public bool layoutPending;
        public bool textLocked;
        public float valueChineseTraditional;
        public float valueChinese;
        public float valueJapanese;
        public float valueKorean;
        public float valueRussian;
        public float valueTurkish;
        public ELanguageID appliedLanguage = ELanguageID.None;

        bool m_Started;

        // Shown again after its start: a language chosen while it was hidden (the options page's
        // switch, with the main page's texts and the options' off markers inactive) reached no
        // listener, so the language in force is applied here, while the localization manager that
        // holds it is there. The first activation leaves it to Start.
        void OnEnable()
        {
            Subscribe();
            if (m_Started && LocalizationManager.Instance != null)
                ApplyCurrentLanguage();
        }

        void Start()
        {
            m_Started = true;
            ApplyCurrentLanguage();
        }

        void Update()
        {
            PollLayout();
        }

        void OnDisable()
        {
            Unsubscribe();
        }

        public void CacheTextMesh()
        {
            if (textMesh == null)
                textMesh = GetComponent<TextMesh>();
        }

        public void Subscribe()
        {
            CacheTextMesh();
            textLocked = false;
            textRenderer = textMesh != null ? textMesh.renderer : null;
            initialScale = transform.localScale;
            LocalizationManager.LanguageChanged += OnLanguageChanged;
        }

        public void ApplyCurrentLanguage()
        {
            LocalizationManager manager = LocalizationManager.Instance;
            OnLanguageChanged(manager != null ? manager.CurrentLanguage() : ELanguageID.English);
        }

        public void Unsubscribe()
        {
            LocalizationManager.LanguageChanged -= OnLanguageChanged;
        }

        public void PollLayout()
        {
            if (layoutPending)
            {
                layoutPending = false;
                UpdateLayout();
            }
        }

        public void OnLanguageChanged(ELanguageID language)
        {
            if (language == appliedLanguage)
                return;
            appliedLanguage = language;
            Refresh();
            layoutPending = true;
        }

        public void RefreshText()
        {
            Refresh();
        }

        public virtual void Refresh()
        {
            if (textMesh == null)
                return;
            bool heavy = appliedLanguage == ELanguageID.Japanese || appliedLanguage == ELanguageID.Chinese ||
                         appliedLanguage == ELanguageID.Korean || appliedLanguage == ELanguageID.ChineseTraditional;
            textMesh.fontStyle = heavy ? FontStyle.Bold : FontStyle.Normal;
            if (textLocked)
                return;
            string s = textMesh.text;
            if (!string.IsNullOrEmpty(textKey))
                s = LocalizationManager.GetText(textKey);
            if (s != null)
            {
                if (textCase == TextCase.Upper)
                    s = s.ToUpperInvariant();
                else if (textCase == TextCase.Lower)
                    s = s.ToLowerInvariant();
            }
            textMesh.text = s;
            if (s != null && formatArguments != null && formatArguments.Length > 0)
            {
                s = string.Format(CultureInfo.InvariantCulture, s, formatArguments);
                textMesh.text = s;
            }
            if (!string.IsNullOrEmpty(textMesh.text))
            {
                if (gameObject.activeInHierarchy)
                    UpdateLayout();
                else
                    layoutPending = true;
            }
            else
            {
                layoutPending = false;
            }
            if (useColor)
            {
                textMesh.text = string.Format(CultureInfo.InvariantCulture, PresentationTexts.ColorTemplate, s,
                                              (int)(color.r * 255f), (int)(color.g * 255f), (int)(color.b * 255f));
                textMesh.richText = true;
            }
        }

        public virtual string GetText()
        {
            return textMesh != null ? textMesh.text : "";
        }

        public virtual void SetText(string text)
        {
            if (textMesh == null)
                return;
            textMesh.text = text;
            UpdateLayout();
        }

        public void SetTextLocked(bool locked)
        {
            textLocked = locked;
        }

        public float GetLanguageValue(ELanguageID language)
        {
            switch (language)
            {
                case ELanguageID.ChineseTraditional: return valueChineseTraditional;
                case ELanguageID.Chinese: return valueChinese;
                case ELanguageID.Japanese: return valueJapanese;
                case ELanguageID.Korean: return valueKorean;
                case ELanguageID.Russian: return valueRussian;
                case ELanguageID.Turkish: return valueTurkish;
                default: return 0f;
            }
        }

        // The text's present look becomes its box and its largest character size.
        public void CaptureBox()
        {
            if (renderer != null)
                box = renderer.bounds.size;
            if (textMesh != null)
                maxCharacterSize = textMesh.characterSize;
        }

        // Scales the character size so the text spans the box's width, or 1.5 times its height when
        // that is smaller; never above maxCharacterSize. One pass: the size is linear in it.
        public void UpdateLayout()
        {
            if (textRenderer == null && textMesh != null)
                textRenderer = textMesh.renderer;
            if (textRenderer != null && textMesh != null)
            {
                Vector3 size = textRenderer.bounds.size;
                Vector3 scale = transform.localScale;
                if (scale.x != 0f)
                    size.x = size.x * initialScale.x / scale.x;
                if (scale.y != 0f)
                    size.y = size.y * initialScale.y / scale.y;
                if (size.x > 0f && size.y > 0f)
                {
                    float k = box.x / size.x;
                    float byHeight = box.y * 1.5f / size.y;
                    if (byHeight < k)
                        k = byHeight;
                    float characterSize = textMesh.characterSize * k;
                    if (characterSize > maxCharacterSize)
                        characterSize = maxCharacterSize;
                    textMesh.characterSize = characterSize;
                }
            }
            layoutPending = false;
        }
    }

    // A fitted text that code sets directly: the fitting without the table lookup.
    public class PlainFitTextMesh : FitTextMesh
    {
        public override void Refresh()
        {
        }
    }

    // Writes the game rules' texts, in capitals, into the object's text mesh.
    public class TextLabel : MonoBehaviour
    {
        public TextMesh textMesh;
        public string text = "";

        void Awake()
        {
            if (textMesh == null)
                textMesh = GetComponent<TextMesh>();
        }

        void Start()
        {
            textMesh = GetComponent<TextMesh>();
            FitTextMesh fit = GetComponent<FitTextMesh>();
            if (fit != null && textMesh != null)
                fit.maxCharacterSize = textMesh.characterSize;
        }

        public void SetText(string value)
        {
            text = value;
            Apply(value);
        }

        public void Apply(string value)
        {
            if (textMesh == null)
                return;
            text = value != null ? value.ToUpperInvariant() : "";
            textMesh.text = text;
        }

        public string GetText()
        {
            return text;
        }

        public static Vector3 GetRendererBoundsCenter(Component component)
        {
            return component.renderer.bounds.center;
        }
    }
}
