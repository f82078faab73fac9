using System;
using System.Collections;
using System.Collections.Generic;
using System.Text;
using IlvarEngine;

namespace IlvarGame.Presentation
{
    public enum ELanguageID
    {
        None = 0,
        English = 1,
        Polish = 2,
        Italian = 3,
        Spanish = 4,
        French = 5,
        German = 6,
        Russian = 7,
        Japanese = 8,
        Chinese = 9,
        Korean = 10,
        Portuguese = 11,
        ChineseTraditional = 12,
        Turkish = 13,
    }

    // The game's text table (a row per key, a column per language), the language in force and the
    // one dynamic font whose texture is kept holding the glyphs of that language. Main thread.
    public class LocalizationManager : MonoBehaviour
    {
        const int kLargestLanguage = 13;

        [Serializable]
        public class LanguageData
        {
            public string name = "";
            public string characters = "";
            public ELanguageID id;
            public bool usesSharedCharacters;
            public string note = "";
        }

        // Cell 0 the key, cell L + 1 the text of language L.
        [Serializable]
        public class TextEntry
        {
            public string[] cells = new string[0];
        }

        // Indexed by the language value itself.
        [Serializable]
        public class TextureEntry
        {
            public Texture[] textures = new Texture[0];
            public string key = "";
        }

        public LanguageData[] languages = new LanguageData[0];
        public TextEntry[] textEntries = new TextEntry[0];
        public TextureEntry[] textureEntries = new TextureEntry[0];
        public string sharedCharacters = "";
        public Texture baseTexture;
        public ELanguageID[] languageCycle = new ELanguageID[] { ELanguageID.English };
        public Font font;
        public Material[] fontMaterials = new Material[0];
        public TextMesh warmUpText;
        public float textureScale = 2.0f;
        public float largeTextureScale = 4.0f;
        public int languageIndex;
        public bool sharedCharactersShown;
        public ELanguageID currentLanguage = ELanguageID.English;

        Dictionary<ELanguageID, LanguageData> languageTable = new Dictionary<ELanguageID, LanguageData>();
        Dictionary<string, TextEntry> textTable = new Dictionary<string, TextEntry>();
        Dictionary<string, TextureEntry> textureTable = new Dictionary<string, TextureEntry>();

        public static LocalizationManager Instance;

        static Action<ELanguageID> s_LanguageChanged;

        public static event Action<ELanguageID> LanguageChanged
        {
            add { s_LanguageChanged = (Action<ELanguageID>)Delegate.Combine(s_LanguageChanged, value); }
            remove { s_LanguageChanged = (Action<ELanguageID>)Delegate.Remove(s_LanguageChanged, value); }
        }

        void Awake()
        {
            if (fontMaterials != null && fontMaterials.Length > 0 && fontMaterials[0] != null &&
                fontMaterials[0].HasProperty(PresentationTexts.FontTextureProperty))
                baseTexture = fontMaterials[0].GetTexture(PresentationTexts.FontTextureProperty);
            ChooseStartLanguage();
            Instance = this;
            BuildTables();
        }

        void OnDestroy()
        {
            if (Instance == this)
                Instance = null;
        }

        void ChooseStartLanguage()
        {
            int cycleLength = languageCycle != null ? languageCycle.Length : 0;
            languageIndex = PrefStore.GetInt(PresentationTexts.LanguageIndexKey, -1);
            if (languageIndex >= cycleLength)
                languageIndex = 0;
            if (languageIndex < 0)
            {
                currentLanguage = GetSystemLanguage();
                for (int i = 0; i < cycleLength; ++i)
                {
                    if (languageCycle[i] == currentLanguage)
                        languageIndex = i;
                }
                if (languageIndex < 0)
                {
                    languageIndex = 0;
                    currentLanguage = ELanguageID.English;
                }
                PrefStore.SetInt(PresentationTexts.LanguageIndexKey, languageIndex);
            }
            if ((int)currentLanguage > kLargestLanguage)
            {
                languageIndex = 0;
                currentLanguage = ELanguageID.English;
            }
            if (cycleLength > 0)
                currentLanguage = languageCycle[languageIndex];
        }

        // The lookup tables from the serialized arrays; a repeated key keeps its first record.
        void BuildTables()
        {
            languageTable = new Dictionary<ELanguageID, LanguageData>();
            textTable = new Dictionary<string, TextEntry>();
            textureTable = new Dictionary<string, TextureEntry>();
            if (languages != null)
            {
                foreach (LanguageData data in languages)
                {
                    if (data != null)
                        Enter(languageTable, data.id, data);
                }
            }
            if (textEntries != null)
            {
                foreach (TextEntry entry in textEntries)
                {
                    if (entry != null && entry.cells != null && entry.cells.Length > 0 && entry.cells[0] != null)
                        Enter(textTable, entry.cells[0], entry);
                }
            }
            if (textureEntries != null)
            {
                foreach (TextureEntry entry in textureEntries)
                {
                    if (entry != null && entry.key != null)
                        Enter(textureTable, entry.key, entry);
                }
            }
        }

        static void Enter<TKey, TValue>(Dictionary<TKey, TValue> table, TKey key, TValue value)
        {
            if (table.ContainsKey(key))
                Debug.LogError(string.Format(PresentationTexts.DuplicateKeyFormat, key));
            else
                table.Add(key, value);
        }

        // ---- Lookups ----

        // The text of the key in the language in force, through the live manager; "" when the key
        // has no text (the failure is logged). A scene without a manager (tools, bare test scenes)
        // shows the keys themselves.
        public static string GetText(string key)
        {
            LocalizationManager manager = Instance;
            if (manager == null)
                return key ?? "";
            return manager.Text(key);
        }

        public string Text(string key)
        {
            try
            {
                return textTable[key].cells[(int)currentLanguage + 1];
            }
            catch (Exception e)
            {
                Debug.LogError(e.Message + PresentationTexts.TextLookupSeparator + key);
                return "";
            }
        }

        public string GetText(ELanguageID language, string key)
        {
            try
            {
                return textTable[key].cells[(int)language + 1];
            }
            catch (Exception)
            {
                Debug.LogError(string.Format(PresentationTexts.LanguageLookupFormat, language, key));
                return "";
            }
        }

        // Searches the serialized rows (usable before the tables are built).
        public string FindText(ELanguageID language, string key)
        {
            TextEntry entry = FindEntry(0, key);
            return entry != null ? entry.cells[(int)language + 1] : "";
        }

        public string TranslateText(string text, int resultColumn, int searchColumn)
        {
            TextEntry entry = FindEntry(searchColumn, text);
            return entry != null ? entry.cells[resultColumn] : "";
        }

        public void SetText(ELanguageID language, string key, string value)
        {
            TextEntry entry = FindEntry(0, key);
            if (entry != null)
                entry.cells[(int)language + 1] = value;
        }

        TextEntry FindEntry(int column, string text)
        {
            if (textEntries == null)
                return null;
            foreach (TextEntry entry in textEntries)
            {
                if (entry != null && entry.cells != null && column < entry.cells.Length && entry.cells[column] == text)
                    return entry;
            }
            return null;
        }

        // Every row's text of the language but the header row's, in table order.
        public string GetAllText(ELanguageID language)
        {
            StringBuilder all = new StringBuilder();
            for (int i = 1; textEntries != null && i < textEntries.Length; ++i)
                all.Append(textEntries[i].cells[(int)language + 1]);
            return all.ToString();
        }

        public Texture GetTexture(string key)
        {
            return textureTable[key].textures[(int)currentLanguage];
        }

        public LanguageData GetLanguageData(ELanguageID language)
        {
            return languageTable[language];
        }

        public LanguageData FindLanguageData(ELanguageID language)
        {
            if (languages == null)
                return null;
            foreach (LanguageData data in languages)
            {
                if (data != null && data.id == language)
                    return data;
            }
            return null;
        }

        public ELanguageID CurrentLanguage()
        {
            return currentLanguage;
        }

        // ---- Language control ----

        public void NextLanguage()
        {
            ++languageIndex;
            if (languageIndex >= languageCycle.Length)
                languageIndex = 0;
            SetLanguage(languageCycle[languageIndex]);
        }

        public void SetLanguage(ELanguageID language)
        {
            currentLanguage = language;
            PrefStore.SetInt(PresentationTexts.LanguageIndexKey, languageIndex);
            Action<ELanguageID> changed = s_LanguageChanged;
            if (changed != null)
            {
                ApplyLanguage();
                changed(language);
            }
        }

        public static ELanguageID GetSystemLanguage()
        {
            switch (Application.systemLanguage)
            {
                case SystemLanguage.English: return ELanguageID.English;
                case SystemLanguage.Polish: return ELanguageID.Polish;
                case SystemLanguage.Italian: return ELanguageID.Italian;
                case SystemLanguage.Spanish: return ELanguageID.Spanish;
                case SystemLanguage.French: return ELanguageID.French;
                case SystemLanguage.German: return ELanguageID.German;
                case SystemLanguage.Russian: return ELanguageID.Russian;
                case SystemLanguage.Japanese: return ELanguageID.Japanese;
                case SystemLanguage.Chinese: return ELanguageID.Chinese;
                case SystemLanguage.Korean: return ELanguageID.Korean;
                case SystemLanguage.Portuguese: return ELanguageID.Portuguese;
                default: return ELanguageID.English;
            }
        }

        // Re-applies the font for the language in force; the first call loads it.
        public void ApplyLanguage()
        {
            LanguageData data = FindLanguageData(currentLanguage);
            if (warmUpText != null && font != null && data != null && data.usesSharedCharacters && sharedCharactersShown)
                return;
            if (font != null)
                SundrixBinding.ShowBezelActivityViewWithLabel(GetText(PresentationTexts.BusyLabelKey));
            StartCoroutine("ReloadFont");
        }

        // Reloads the font and renders the language's characters into the hidden text mesh, so the
        // font texture holds them before a visible text needs them. Spread over three frames.
        IEnumerator ReloadFont()
        {
            yield return 0;
            ELanguageID language = currentLanguage;
            bool firstLoad = font == null;
            // The built-in font is shared with the engine's own texts: only the game's own is released.
            if (font != null && !m_BuiltinFont)
                Resources.UnloadAsset(font);
            if (warmUpText == null)
            {
                GameObject warmUp = new GameObject(PresentationTexts.WarmUpObjectName);
                warmUp.transform.parent = transform;
                warmUp.AddComponent<MeshRenderer>();
                warmUpText = warmUp.AddComponent<TextMesh>();
            }
            warmUpText.text = "";
            Renderer warmUpRenderer = warmUpText.renderer;
            if (warmUpRenderer != null)
                warmUpRenderer.enabled = false;
            font = LoadFont();
            if (font != null)
            {
                if (warmUpRenderer != null)
                    warmUpRenderer.sharedMaterial = font.material;
                warmUpText.font = font;
            }
            LanguageData data = FindLanguageData(language);
            if (data != null && data.usesSharedCharacters)
            {
                warmUpText.fontStyle = FontStyle.Normal;
                warmUpText.text = sharedCharacters;
                sharedCharactersShown = true;
            }
            else
            {
                warmUpText.fontStyle = FontStyle.Bold;
                warmUpText.text = data != null ? data.characters : "";
                sharedCharactersShown = false;
            }
            if (font != null && font.material != null && fontMaterials != null)
            {
                foreach (Material material in fontMaterials)
                {
                    if (material != null)
                        material.texture = font.material.texture;
                }
            }
            UpdateMaterialTextureScale();
            yield return 0;
            if (!firstLoad)
                SundrixBinding.HideActivityView();
            yield return 0;
        }

        bool m_BuiltinFont;

        // The game's own font resource, else the built-in one it is made from.
        Font LoadFont()
        {
            Font loaded = Resources.Load(PresentationTexts.FontResourcePath, typeof(Font)) as Font;
            m_BuiltinFont = loaded == null;
            if (loaded == null)
                loaded = Resources.GetBuiltinResource(typeof(Font), PresentationTexts.BuiltinFontName) as Font;
            return loaded;
        }

        public void UpdateMaterialTextureScale()
        {
            if (baseTexture == null || fontMaterials == null)
                return;
            float scale = currentLanguage == ELanguageID.Chinese || currentLanguage == ELanguageID.ChineseTraditional
                ? largeTextureScale : textureScale;
            foreach (Material material in fontMaterials)
            {
                if (material == null)
                    continue;
                Texture texture = material.texture;
                if (texture == null)
                    continue;
                material.SetTextureScale(PresentationTexts.FontTextureProperty,
                                         new Vector2((float)texture.width * scale / (float)baseTexture.width,
                                                     (float)texture.height * scale / (float)baseTexture.height));
            }
        }

        public void CaptureAllTextBoxes()
        {
            foreach (IlvarEngine.Object found in FindSceneObjectsOfType(typeof(FitTextMesh)))
            {
                FitTextMesh text = found as FitTextMesh;
                if (text != null)
                    text.CaptureBox();
            }
        }

        // ---- Table exchange (tools) ----

        public void SetTextRows(List<List<string>> rows)
        {
            if (rows == null || rows.Count == 0)
                return;
            textEntries = new TextEntry[rows.Count];
            for (int i = 0; i < rows.Count; ++i)
            {
                textEntries[i] = new TextEntry();
                textEntries[i].cells = rows[i] != null ? rows[i].ToArray() : new string[0];
            }
            BuildCharacterSets();
        }

        public List<List<string>> GetTextRows()
        {
            List<List<string>> rows = new List<List<string>>();
            if (textEntries != null)
            {
                foreach (TextEntry entry in textEntries)
                    rows.Add(new List<string>(entry != null && entry.cells != null ? entry.cells : new string[0]));
            }
            return rows;
        }

        public List<TextureEntry> GetTextureEntries()
        {
            return new List<TextureEntry>(textureEntries ?? new TextureEntry[0]);
        }

        public void SetTextureEntries(List<TextureEntry> entries)
        {
            if (entries == null || entries.Count == 0)
                return;
            textureEntries = new TextureEntry[entries.Count];
            for (int i = 0; i < entries.Count; ++i)
            {
                textureEntries[i] = new TextureEntry();
                textureEntries[i].textures = entries[i].textures != null ? (Texture[])entries[i].textures.Clone() : new Texture[0];
                textureEntries[i].key = entries[i].key;
            }
        }

        // The distinct characters of every language's column. Every language record collects its
        // column, the last one included; a row shorter than the table stops at its last cell.
        public void BuildCharacterSets()
        {
            sharedCharacters = "";
            if (languages == null)
                return;
            foreach (LanguageData data in languages)
            {
                if (data != null)
                    data.characters = "";
            }
            if (textEntries == null)
                return;
            int count = languages.Length;
            foreach (TextEntry entry in textEntries)
            {
                if (entry == null || entry.cells == null)
                    continue;
                for (int c = 1; c <= count && c < entry.cells.Length; ++c)
                {
                    LanguageData data = languages[c - 1];
                    if (data == null)
                        continue;
                    if (data.usesSharedCharacters)
                        AppendUniqueCharacters(ref sharedCharacters, entry.cells[c]);
                    else
                        AppendUniqueCharacters(ref data.characters, entry.cells[c]);
                }
            }
        }

        public static void AppendUniqueCharacters(ref string set, string text)
        {
            if (text == null)
                return;
            StringBuilder built = new StringBuilder(set ?? "");
            foreach (char c in text)
            {
                bool present = false;
                for (int i = 0; i < built.Length && !present; ++i)
                    present = built[i] == c;
                if (!present)
                    built.Append(c);
            }
            set = built.ToString();
        }
    }

    // A material texture that follows the language: the entry of textureKey for the language in force.
    public class LocalizedMaterialTexture : MonoBehaviour
    {
        public string textureKey = "";
        public Material material;

        void OnEnable()
        {
            Subscribe();
        }

        void OnDisable()
        {
            Unsubscribe();
        }

        // The texture of the language in force is set at once as well: an object made or activated
        // after the language was chosen (a later scene's, a page shown later) would otherwise show
        // its material's own texture (the English flag beside the German options) until the next
        // change of language.
        public void Subscribe()
        {
            if (renderer != null)
                material = renderer.material;
            LocalizationManager.LanguageChanged += OnLanguageChanged;
            if (LocalizationManager.Instance != null)
                Refresh();
        }

        public void Unsubscribe()
        {
            LocalizationManager.LanguageChanged -= OnLanguageChanged;
        }

        void OnLanguageChanged(ELanguageID language)
        {
            Refresh();
        }

        public virtual void Refresh()
        {
            if (material != null && LocalizationManager.Instance != null)
                material.SetTexture(PresentationTexts.LocalizedTextureProperty, LocalizationManager.Instance.GetTexture(textureKey));
        }
    }
}
