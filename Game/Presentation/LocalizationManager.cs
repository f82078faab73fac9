using System.Collections.Generic;
using IlvarEngine;

namespace IlvarGame.Presentation
{
    // The game's texts in the current language, by key. Until the language tables load, a key without
    // a text answers the key itself, so that a missing text shows as its key rather than as nothing.
    public class LocalizationManager : MonoBehaviour
    {
        public static LocalizationManager Instance;

        static readonly Dictionary<string, string> s_Texts = new Dictionary<string, string>();

        public static string GetText(string key)
        {
            string text;
            if (key != null && s_Texts.TryGetValue(key, out text))
                return text;
            return key;
        }

        // Sets the current language's text of a key (null removes it).
        public static void SetText(string key, string text)
        {
            if (text == null)
                s_Texts.Remove(key);
            else
                s_Texts[key] = text;
        }

        void Awake()
        {
            Instance = this;
        }

        void OnDestroy()
        {
            if (Instance == this)
                Instance = null;
        }
    }
}
