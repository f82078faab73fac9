using System;
using IlvarEngine;
using IlvarGame;

namespace IlvarTests
{
    public static class PrefStoreTests
    {
        static string Units(string text)
        {
            string[] units = new string[text.Length];
            for (int i = 0; i < text.Length; ++i)
                units[i] = ((int)text[i]).ToString();
            return string.Join(",", units);
        }

        public static void ScramblingEscapesOutsideTheSafeRangeAndRoundTrips()
        {
            Game.NewRun();
            string key = GameTexts.ScrambleKey;
            char k0 = key[0];
            // text, scrambled code units, warns in the mirrored variant
            string[] texts = { "", k0.ToString(), ((char)(k0 ^ 127)).ToString(), ((char)(k0 ^ 128)).ToString(), ((char)(k0 ^ 60)).ToString() };
            string[] units = { "", "36,50", "35,77", "35,78", "60" };
            bool[] warns = { false, false, false, true, false };
            for (int i = 0; i < texts.Length; ++i)
            {
                Check.Equal(units[i], Units(ScrambledPrefs.Scramble(texts[i])), "local scramble #" + i);
                TestHost.TakeLogMessages();
                Check.Equal(units[i], Units(ScrambledMirroredPrefs.Scramble(texts[i])), "mirrored scramble #" + i);
                Check.Equal(warns[i] ? 1 : 0, Game.CountStartingWith(TestHost.TakeLogMessages(), "[Warning]"), "warning #" + i);
            }
            Check.Equal(ScrambledPrefs.Scramble("same text"), ScrambledPrefs.Scramble("same text"), "each call starts at the key's start");

            string saved = ScrambledPrefs.ScrambleKey;
            ScrambledPrefs.ScrambleKey = "A";
            Check.Equal("36,53,36,52", Units(ScrambledPrefs.Scramble("BC")), "a one-unit key XORs every unit with it");
            string one = ScrambledPrefs.Scramble("z");
            Check.Equal(one + one + one, ScrambledPrefs.Scramble("zzz"), "and alike at every position");
            ScrambledPrefs.ScrambleKey = saved;

            // Every code unit round-trips.
            char[] all = new char[65536];
            for (int c = 0; c < all.Length; ++c)
                all[c] = (char)c;
            string text = new string(all);
            Check.True(ScrambledPrefs.Unscramble(ScrambledPrefs.Scramble(text)) == text, "all code units round-trip");
            string scrambled = ScrambledPrefs.Scramble(text);
            for (int i = 0; i < scrambled.Length; ++i)
            {
                char c = scrambled[i];
                if (c == '$' || c == '#')
                {
                    ++i;
                    continue;
                }
                if (c < 50 || c > 120)
                {
                    Check.Fail("unescaped code unit " + (int)c + " at " + i);
                    break;
                }
            }
            TestHost.TakeLogMessages();
        }

        public static void TypedValuesAndPlainKeys()
        {
            Game.NewRun();
            ScrambledPrefs.SetInt("seven", 7);
            Check.Equal(7, ScrambledPrefs.GetInt("seven", 0), "GetInt");
            Check.Equal("7", ScrambledPrefs.GetString("seven", ""), "GetString of the same entry");
            Check.False(PlayerPrefs.HasKey("seven"), "the plain key is not written");
            Check.True(PlayerPrefs.HasKey(ScrambledPrefs.Scramble("seven")), "the scrambled key is");
            Check.Equal(ScrambledPrefs.Scramble("7"), PlayerPrefs.GetString(ScrambledPrefs.Scramble("seven")), "as a scrambled text");
            ScrambledPrefs.SetFloat("f", 0.1f);
            Check.Equal(0.1f, ScrambledPrefs.GetFloat("f", 0f), "floats round-trip");
            Check.Equal(5, ScrambledPrefs.GetInt("absent", 5), "absent: the default");
            Check.Equal("dflt", ScrambledPrefs.GetValue("absent", "dflt", ValueKind.Int), "absent value: the default text unchanged");

            MirroredPrefs.SetInt("plain", 3);
            Check.False(ScrambledPrefs.HasKey("plain"), "local one-argument HasKey: scrambled key only");
            Check.True(ScrambledPrefs.HasKey("plain", true), "also plain");
            Check.True(ScrambledMirroredPrefs.HasKey("plain"), "mirrored one-argument HasKey accepts the plain key");

            Check.True(ScrambledPrefs.Protect("missing", ValueKind.Int) == null, "Protect of an absent key");
            Check.False(PlayerPrefs.HasKey(ScrambledPrefs.Scramble("missing")), "writes nothing");

            // kind, plain value
            ValueKind[] kinds = { ValueKind.Int, ValueKind.Float, ValueKind.String };
            object[] values = { 42, 2.5f, "words" };
            for (int i = 0; i < kinds.Length; ++i)
            {
                string key = "p" + i;
                if (kinds[i] == ValueKind.Int)
                    PlayerPrefs.SetInt(key, (int)values[i]);
                else if (kinds[i] == ValueKind.Float)
                    PlayerPrefs.SetFloat(key, (float)values[i]);
                else
                    PlayerPrefs.SetString(key, (string)values[i]);
                Check.Equal(values[i], ScrambledPrefs.Protect(key, kinds[i]), "Protect " + kinds[i]);
                Check.False(PlayerPrefs.HasKey(key), "protected: no plain key " + kinds[i]);
                Check.Equal(values[i], ScrambledPrefs.Unprotect(key, kinds[i]), "Unprotect " + kinds[i]);
                Check.False(ScrambledPrefs.HasKey(key), "unprotected: no scrambled key " + kinds[i]);
                object plain = kinds[i] == ValueKind.Int ? (object)PlayerPrefs.GetInt(key) : kinds[i] == ValueKind.Float ? (object)PlayerPrefs.GetFloat(key) : PlayerPrefs.GetString(key);
                Check.Equal(values[i], plain, "the plain value as before " + kinds[i]);
            }
            TestHost.TakeLogMessages();
        }

        public static void AMirroredWriteReplacesTheLocalEntry()
        {
            Game.NewRun();
            GameHost.SetCloudAvailable(false);
            Game.Restart(typeof(MirroredPrefs));
            ScrambledPrefs.SetInt("shared", 1);
            ScrambledMirroredPrefs.SetInt("shared", 9);
            Check.Equal(9, ScrambledPrefs.GetInt("shared", 0), "the same scrambled key");
            Check.Equal(9, ScrambledMirroredPrefs.GetInt("shared", 0), "without iCloud the mirrored read sees the local entry");
            Check.Equal(1, Game.CountStartingWith(TestHost.TakeLogMessages(), "[Log] Mirrored preference"), "one log line per mirrored write");
        }

        public static void StoredValuesThatDoNotDecodeCountAsAbsent()
        {
            Game.NewRun();
            // stored scrambled text (raw), how it is read
            PlayerPrefs.SetString(ScrambledPrefs.Scramble("escape"), "AB$");
            Check.Equal(4, ScrambledPrefs.GetInt("escape", 4), "a text ending in an escape");
            Check.Equal(1, TestHost.TakeLogMessages().Length, "one log line");
            ScrambledPrefs.SetString("words", "not a number");
            Check.Equal(6, ScrambledPrefs.GetInt("words", 6), "an unparsable int");
            Check.Equal(1.5f, ScrambledPrefs.GetFloat("words", 1.5f), "an unparsable float");
            Check.Equal(2, TestHost.TakeLogMessages().Length, "one log line each");
            Check.Equal("not a number", ScrambledPrefs.GetString("words", ""), "the text itself still reads");
        }
    }
}
