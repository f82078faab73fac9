using System;
using System.Globalization;
using System.Text;
using IlvarEngine;

namespace IlvarGame
{
    // What a scrambled entry holds: the kind is not stored, an entry written as an int reads as one.
    public enum ValueKind
    {
        Float = 0,
        Int = 1,
        String = 2,
    }

    public delegate object PlainGetter(string key, string defaultText);
    public delegate object PlainSetter(string key, string text);

    // The scrambling both scrambled stores share. Every code unit XOR the key's unit at the cursor
    // lies in 50..120 after escaping ("$" adds 50, "#" takes 50 off), so "$" and "#" appear only as
    // escapes and every string unscrambles to itself. The cursor is the caller's (not reentrant).
    static class Scrambler
    {
        public static string Scramble(string text, string key, ref int cursor, bool warnAbove127)
        {
            if (text == "")
                return "";
            cursor = 0;
            StringBuilder result = new StringBuilder(text.Length);
            for (int i = 0; i < text.Length; ++i)
            {
                int x = text[i] ^ key[cursor];
                if (x < 50)
                {
                    result.Append('$');
                    result.Append((char)(x + 50));
                }
                else if (x > 120)
                {
                    if (warnAbove127 && x > 127)
                        Debug.LogWarning("Scrambled text outside the portable range: \"" + text + "\" at " + i + ", code " + x);
                    result.Append('#');
                    result.Append((char)(x - 50));
                }
                else
                {
                    result.Append((char)x);
                }
                if (++cursor == key.Length)
                    cursor = 0;
            }
            return result.ToString();
        }

        // A text ending in an escape is malformed: IndexOutOfRangeException.
        public static string Unscramble(string text, string key, ref int cursor)
        {
            if (text == "")
                return "";
            cursor = 0;
            StringBuilder result = new StringBuilder(text.Length);
            for (int i = 0; i < text.Length; ++i)
            {
                int c = text[i];
                int v;
                if (c == '$')
                    v = CodeUnitAt(text, ++i) - 50;
                else if (c == '#')
                    v = CodeUnitAt(text, ++i) + 50;
                else
                    v = c;
                result.Append((char)(v ^ key[cursor]));
                if (++cursor == key.Length)
                    cursor = 0;
            }
            return result.ToString();
        }

        static int CodeUnitAt(string text, int i)
        {
            if (i >= text.Length)
                throw new IndexOutOfRangeException("scrambled text ends in an escape");
            return text[i];
        }

        public static string IntText(int value)
        {
            return value.ToString(CultureInfo.InvariantCulture);
        }

        public static string FloatText(float value)
        {
            return value.ToString("R", CultureInfo.InvariantCulture);
        }

        // A stored text that does not parse counts as absent: the default, with one log line.
        public static int ParseInt(string text, int fallback, string key)
        {
            int value;
            if (int.TryParse(text, NumberStyles.Integer, CultureInfo.InvariantCulture, out value))
                return value;
            Debug.Log("Preference " + key + " does not hold a whole number; using " + fallback);
            return fallback;
        }

        public static float ParseFloat(string text, float fallback, string key)
        {
            float value;
            if (float.TryParse(text, NumberStyles.Float, CultureInfo.InvariantCulture, out value))
                return value;
            Debug.Log("Preference " + key + " does not hold a number; using " + fallback);
            return fallback;
        }

        public static int TextInt(string text)
        {
            return text == "" ? 0 : int.Parse(text, CultureInfo.InvariantCulture);
        }

        public static float TextFloat(string text)
        {
            return text == "" ? 0f : float.Parse(text, CultureInfo.InvariantCulture);
        }
    }

    // Values under a scrambled key as a scrambled string in the player preferences, so that neither
    // key nor value can be read or edited in the preferences file. Main thread only.
    public static class ScrambledPrefs
    {
        public static string ScrambleKey;
        public static int ScrambleCursor;
        public static PlainGetter[] PlainGetters;
        public static PlainSetter[] PlainSetters;

        static ScrambledPrefs()
        {
            ScrambleKey = GameTexts.ScrambleKey;
            ScrambleCursor = 0;
            PlainGetters = new PlainGetter[3];
            PlainSetters = new PlainSetter[3];
            PlainGetters[2] = (key, defaultText) => PlayerPrefs.GetString(key, defaultText);
            PlainSetters[2] = (key, text) => { PlayerPrefs.SetString(key, text); return text; };
            PlainGetters[1] = (key, defaultText) => PlayerPrefs.GetInt(key, Scrambler.TextInt(defaultText));
            PlainSetters[1] = (key, text) => { int v = Scrambler.TextInt(text); PlayerPrefs.SetInt(key, v); return v; };
            PlainGetters[0] = (key, defaultText) => PlayerPrefs.GetFloat(key, Scrambler.TextFloat(defaultText));
            PlainSetters[0] = (key, text) => { float v = Scrambler.TextFloat(text); PlayerPrefs.SetFloat(key, v); return v; };
        }

        public static string Scramble(string text)
        {
            return Scrambler.Scramble(text, ScrambleKey, ref ScrambleCursor, false);
        }

        public static string Unscramble(string text)
        {
            return Scrambler.Unscramble(text, ScrambleKey, ref ScrambleCursor);
        }

        public static bool HasKey(string key)
        {
            return PlayerPrefs.HasKey(Scramble(key));
        }

        public static bool HasKey(string key, bool alsoPlain)
        {
            return PlayerPrefs.HasKey(Scramble(key)) || (alsoPlain && PlayerPrefs.HasKey(key));
        }

        public static void DeleteKey(string key)
        {
            DeleteKey(key, true);
        }

        public static void DeleteKey(string key, bool alsoPlain)
        {
            string scrambled = Scramble(key);
            if (PlayerPrefs.HasKey(scrambled))
                PlayerPrefs.DeleteKey(scrambled);
            if (alsoPlain && PlayerPrefs.HasKey(key))
                PlayerPrefs.DeleteKey(key);
        }

        public static void SetInt(string key, int value)
        {
            SetValue(key, Scrambler.IntText(value), ValueKind.Int);
        }

        public static int GetInt(string key, int defaultValue)
        {
            return Scrambler.ParseInt(GetValue(key, Scrambler.IntText(defaultValue), ValueKind.Int), defaultValue, key);
        }

        public static void SetFloat(string key, float value)
        {
            SetValue(key, Scrambler.FloatText(value), ValueKind.Float);
        }

        public static float GetFloat(string key, float defaultValue)
        {
            return Scrambler.ParseFloat(GetValue(key, Scrambler.FloatText(defaultValue), ValueKind.Float), defaultValue, key);
        }

        public static void SetString(string key, string value)
        {
            SetValue(key, value, ValueKind.String);
        }

        public static string GetString(string key, string defaultValue)
        {
            return GetValue(key, defaultValue, ValueKind.String);
        }

        public static void SetValue(string key, string text, ValueKind kind)
        {
            PlayerPrefs.SetString(Scramble(key), Scramble(text));
        }

        // A stored text that does not unscramble counts as absent: the default, with one log line.
        public static string GetValue(string key, string defaultText, ValueKind kind)
        {
            string scrambled = Scramble(key);
            if (!PlayerPrefs.HasKey(scrambled))
                return defaultText;
            try
            {
                return Unscramble(PlayerPrefs.GetString(scrambled, ""));
            }
            catch (IndexOutOfRangeException)
            {
                Debug.Log("Preference " + key + " is damaged; using its default");
                return defaultText;
            }
        }

        public static object Protect(string key, ValueKind kind)
        {
            if (!PlayerPrefs.HasKey(key))
                return null;
            object value = PlainGetters[(int)kind](key, "");
            PlayerPrefs.DeleteKey(key);
            SetValue(key, ValueText(value), kind);
            return value;
        }

        public static object Unprotect(string key, ValueKind kind)
        {
            if (!HasKey(key, false))
                return null;
            string text = GetValue(key, "", kind);
            object value = PlainSetters[(int)kind](key, text);
            DeleteKey(key, false);
            return value;
        }

        internal static string ValueText(object value)
        {
            if (value is float)
                return Scrambler.FloatText((float)value);
            if (value is int)
                return Scrambler.IntText((int)value);
            return (string)value;
        }
    }

    // The same over MirroredPrefs: values also go to iCloud while it is in use. Both classes scramble
    // with one key, so a mirrored write replaces the local scrambled entry of the same key, and
    // without iCloud a mirrored read sees that local entry. Main thread only.
    public static class ScrambledMirroredPrefs
    {
        public static string ScrambleKey;
        public static int ScrambleCursor;
        public static PlainGetter[] PlainGetters;
        public static PlainSetter[] PlainSetters;

        static ScrambledMirroredPrefs()
        {
            ScrambleKey = GameTexts.ScrambleKey;
            ScrambleCursor = 0;
            PlainGetters = new PlainGetter[3];
            PlainSetters = new PlainSetter[3];
            PlainGetters[2] = (key, defaultText) => MirroredPrefs.HasKey(key) ? MirroredPrefs.GetString(key) : defaultText;
            PlainSetters[2] = (key, text) => { MirroredPrefs.SetString(key, text); return text; };
            PlainGetters[1] = (key, defaultText) =>
            {
                int d = Scrambler.TextInt(defaultText);
                return MirroredPrefs.HasKey(key) ? MirroredPrefs.GetInt(key) : d;
            };
            PlainSetters[1] = (key, text) => { int v = Scrambler.TextInt(text); MirroredPrefs.SetInt(key, v); return v; };
            PlainGetters[0] = (key, defaultText) =>
            {
                float d = Scrambler.TextFloat(defaultText);
                return MirroredPrefs.HasKey(key) ? MirroredPrefs.GetFloat(key) : d;
            };
            PlainSetters[0] = (key, text) => { float v = Scrambler.TextFloat(text); MirroredPrefs.SetFloat(key, v); return v; };
        }

        public static string Scramble(string text)
        {
            return Scrambler.Scramble(text, ScrambleKey, ref ScrambleCursor, true);
        }

        public static string Unscramble(string text)
        {
            return Scrambler.Unscramble(text, ScrambleKey, ref ScrambleCursor);
        }

        // Unlike ScrambledPrefs.HasKey (key), the plain key counts too.
        public static bool HasKey(string key)
        {
            return HasKey(key, true);
        }

        public static bool HasKey(string key, bool alsoPlain)
        {
            return MirroredPrefs.HasKey(Scramble(key)) || (alsoPlain && MirroredPrefs.HasKey(key));
        }

        public static void DeleteKey(string key)
        {
            DeleteKey(key, true);
        }

        public static void DeleteKey(string key, bool alsoPlain)
        {
            string scrambled = Scramble(key);
            if (MirroredPrefs.HasKey(scrambled))
                MirroredPrefs.DeleteKey(scrambled);
            if (alsoPlain && MirroredPrefs.HasKey(key))
                MirroredPrefs.DeleteKey(key);
        }

        public static void SetInt(string key, int value)
        {
            SetValue(key, Scrambler.IntText(value), ValueKind.Int);
        }

        public static int GetInt(string key, int defaultValue)
        {
            return Scrambler.ParseInt(GetValue(key, Scrambler.IntText(defaultValue), ValueKind.Int), defaultValue, key);
        }

        public static void SetFloat(string key, float value)
        {
            SetValue(key, Scrambler.FloatText(value), ValueKind.Float);
        }

        public static float GetFloat(string key, float defaultValue)
        {
            return Scrambler.ParseFloat(GetValue(key, Scrambler.FloatText(defaultValue), ValueKind.Float), defaultValue, key);
        }

        public static void SetString(string key, string value)
        {
            SetValue(key, value, ValueKind.String);
        }

        public static string GetString(string key, string defaultValue)
        {
            return GetValue(key, defaultValue, ValueKind.String);
        }

        public static void SetValue(string key, string text, ValueKind kind)
        {
            string scrambledKey = Scramble(key);
            string scrambledText = Scramble(text);
            Debug.Log(string.Format("Mirrored preference {0} ({1}) = {2} ({3})", scrambledKey, key, scrambledText, text));
            MirroredPrefs.SetString(scrambledKey, scrambledText);
        }

        public static string GetValue(string key, string defaultText, ValueKind kind)
        {
            string scrambled = Scramble(key);
            if (!MirroredPrefs.HasKey(scrambled))
                return defaultText;
            try
            {
                return Unscramble(MirroredPrefs.GetString(scrambled));
            }
            catch (IndexOutOfRangeException)
            {
                Debug.Log("Mirrored preference " + key + " is damaged; using its default");
                return defaultText;
            }
        }

        public static object Protect(string key, ValueKind kind)
        {
            if (!MirroredPrefs.HasKey(key))
                return null;
            object value = PlainGetters[(int)kind](key, "");
            MirroredPrefs.DeleteKey(key);
            SetValue(key, ScrambledPrefs.ValueText(value), kind);
            return value;
        }

        public static object Unprotect(string key, ValueKind kind)
        {
            if (!HasKey(key, false))
                return null;
            string text = GetValue(key, "", kind);
            object value = PlainSetters[(int)kind](key, text);
            DeleteKey(key, false);
            return value;
        }
    }

    // The game's entry points to its preferences: plain, scrambled local, scrambled mirrored.
    public static class PrefStore
    {
        public static bool HasKey(string key) { return PlayerPrefs.HasKey(key); }
        public static void DeleteKey(string key) { PlayerPrefs.DeleteKey(key); }
        public static void DeleteIfPresent(string key)
        {
            if (PlayerPrefs.HasKey(key))
                PlayerPrefs.DeleteKey(key);
        }
        public static void SetInt(string key, int value) { PlayerPrefs.SetInt(key, value); }
        public static int GetInt(string key, int defaultValue) { return PlayerPrefs.GetInt(key, defaultValue); }
        public static void SetFloat(string key, float value) { PlayerPrefs.SetFloat(key, value); }
        public static float GetFloat(string key, float defaultValue) { return PlayerPrefs.GetFloat(key, defaultValue); }
        public static void SetString(string key, string value) { PlayerPrefs.SetString(key, value); }
        public static string GetString(string key, string defaultValue) { return PlayerPrefs.GetString(key, defaultValue); }

        public static bool HasScrambledKey(string key) { return ScrambledPrefs.HasKey(key); }
        public static void DeleteScrambledKey(string key) { ScrambledPrefs.DeleteKey(key); }
        public static void SetScrambledInt(string key, int value) { ScrambledPrefs.SetInt(key, value); }
        public static int GetScrambledInt(string key, int defaultValue) { return ScrambledPrefs.GetInt(key, defaultValue); }
        public static void SetScrambledFloat(string key, float value) { ScrambledPrefs.SetFloat(key, value); }
        public static float GetScrambledFloat(string key, float defaultValue) { return ScrambledPrefs.GetFloat(key, defaultValue); }
        public static void SetScrambledString(string key, string value) { ScrambledPrefs.SetString(key, value); }
        public static string GetScrambledString(string key, string defaultValue) { return ScrambledPrefs.GetString(key, defaultValue); }

        public static void DeleteMirroredKey(string key) { ScrambledMirroredPrefs.DeleteKey(key); }
        public static void SetMirroredInt(string key, int value) { ScrambledMirroredPrefs.SetInt(key, value); }
        public static int GetMirroredInt(string key, int defaultValue) { return ScrambledMirroredPrefs.GetInt(key, defaultValue); }
        public static void SetMirroredFloat(string key, float value) { ScrambledMirroredPrefs.SetFloat(key, value); }
        public static float GetMirroredFloat(string key, float defaultValue) { return ScrambledMirroredPrefs.GetFloat(key, defaultValue); }
        public static void SetMirroredString(string key, string value) { ScrambledMirroredPrefs.SetString(key, value); }
        public static string GetMirroredString(string key, string defaultValue) { return ScrambledMirroredPrefs.GetString(key, defaultValue); }
    }
}
