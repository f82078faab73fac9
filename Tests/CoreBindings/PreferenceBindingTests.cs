using System;
using System.Text;
using IlvarEngine;
using Object = IlvarEngine.Object;

namespace IlvarTests
{
    // Script classes of the scriptable-object checks.
    public sealed class NotAScriptableObject : MonoBehaviour {}
    public sealed class PreferenceAsset : ScriptableObject {}

    public static class PreferenceBindingTests
    {
        public static void PreferencesRoundTripAndAnswerDefaultsForMissingKeys()
        {
            PlayerPrefs.DeleteAll();
            PlayerPrefs.SetInt("count", 7);
            PlayerPrefs.SetFloat("volume", 0.25f);
            PlayerPrefs.SetString("name", "caf\u00e9");
            PlayerPrefs.SetString("empty", "");
            Check.Equal(7, PlayerPrefs.GetInt("count", 1), "int");
            Check.Equal(0.25f, PlayerPrefs.GetFloat("volume", 1f), "float");
            Check.Equal("caf\u00e9", PlayerPrefs.GetString("name", "x"), "string");
            Check.Equal("", PlayerPrefs.GetString("empty", "default"), "a stored empty string");
            // Half a surrogate pair is stored as U+FFFD, the rest of the text with it.
            PlayerPrefs.SetString("half\uD800", "cut \uD83D");
            Check.Equal("cut \uFFFD", PlayerPrefs.GetString("half\uFFFD", "lost"), "a lone surrogate in the key and the value");
            PlayerPrefs.DeleteKey("half\uFFFD");

            Check.Equal(5, PlayerPrefs.GetInt("missing", 5), "missing int");
            Check.Equal(2.5f, PlayerPrefs.GetFloat("missing", 2.5f), "missing float");
            Check.Equal("d", PlayerPrefs.GetString("missing", "d"), "missing string");
            Check.True(PlayerPrefs.GetString("missing", null) == null, "a null default stays null");
            Check.Equal("", PlayerPrefs.GetString("missing"), "the managed default");
            // A value reads back only through the getter of its kind.
            Check.Equal(3, PlayerPrefs.GetInt("name", 3), "a string read as an int");
            Check.Equal("other", PlayerPrefs.GetString("count", "other"), "an int read as a string");

            Check.True(PlayerPrefs.HasKey("count"), "has count");
            PlayerPrefs.DeleteKey("count");
            Check.False(PlayerPrefs.HasKey("count"), "deleted");
            PlayerPrefs.Save();
            PlayerPrefs.DeleteAll();
            foreach (string key in new string[] { "volume", "name", "empty" })
                Check.False(PlayerPrefs.HasKey(key), "after DeleteAll: " + key);
        }

        // Keys and values a script gets wrong by mistake are stored as given and read back as
        // stored, the file saved with them reads back, and the other keys stay.
        public static void HugeEmptyAndNotFiniteEntriesRoundTrip()
        {
            PlayerPrefs.DeleteAll();
            PlayerPrefs.SetInt("kept", 42);
            string hugeKey = new string('k', 1 << 20);
            string hugeValue = new string('v', 1 << 22) + "\u00e9";
            object[][] cases = {
                new object[] { "a huge key", hugeKey, "text" },
                new object[] { "a huge value", "huge", hugeValue },
                new object[] { "an empty key", "", "empty key" },
                new object[] { "a key of control characters", "\0\n\t", "controls" },
            };
            foreach (object[] row in cases)
                PlayerPrefs.SetString((string)row[1], (string)row[2]);
            float[] floats = { float.NaN, float.PositiveInfinity, float.NegativeInfinity, float.MaxValue, -0f, float.Epsilon };
            for (int i = 0; i < floats.Length; ++i)
                PlayerPrefs.SetFloat("float " + i, floats[i]);
            PlayerPrefs.SetInt("int min", int.MinValue);
            Check.NothingLogged("stored without a word");
            PlayerPrefs.Save();
            Check.NothingLogged("saved without a word");
            foreach (object[] row in cases)
                Check.True((string)row[2] == PlayerPrefs.GetString((string)row[1], "lost"), (string)row[0] + " reads back");
            for (int i = 0; i < floats.Length; ++i)
                Check.Equal(Check.Bits(floats[i]), Check.Bits(PlayerPrefs.GetFloat("float " + i, 1f)), "float " + floats[i] + " reads back bit for bit");
            Check.Equal(int.MinValue, PlayerPrefs.GetInt("int min", 0), "int min");
            Check.Equal(42, PlayerPrefs.GetInt("kept", 0), "the other key stays");
            PlayerPrefs.DeleteKey(hugeKey);
            Check.False(PlayerPrefs.HasKey(hugeKey), "a huge key is deleted");
            PlayerPrefs.DeleteAll();
        }

        public static void TheProfilerIsOffAndItsSettersLogAnError()
        {
            TestHost.TakeLogMessages();
            Check.False(Profiler.supported, "supported");
            Check.True(Profiler.logFile == null, "log file");
            Check.Equal(0u, Profiler.usedHeapSize, "heap");
            Check.Equal(0u, Profiler.GetMonoHeapSize(), "runtime heap");
            Check.Equal(0u, Profiler.GetMonoUsedSize(), "runtime used");
            Check.Equal(0, Profiler.GetRuntimeMemorySize(null), "object size");
            Profiler.BeginSample("sample");
            Profiler.BeginSample("sample", null);
            Profiler.EndSample();
            Profiler.AddFramesFromFile("frames");
            Check.NothingLogged("samples");

            Profiler.enabled = true;
            Check.False(Profiler.enabled, "stays off");
            Profiler.enableBinaryLog = true;
            Check.False(Profiler.enableBinaryLog, "no binary log");
            Profiler.logFile = "profile.log";
            Check.True(Profiler.logFile == null, "no log file");
            string error = "[Error] Profiler is not supported in this build";
            Check.Equal(error + " | " + error + " | " + error, BindingHost.Log(), "three setters");
        }

        public static void LayerNamesAndNumbers()
        {
            TestHost.TakeLogMessages();
            Check.Equal("Default", LayerMask.LayerToName(0), "layer 0");
            Check.Equal("", LayerMask.LayerToName(31), "a layer without a name");
            Check.NothingLogged("in range");
            Check.Equal("", LayerMask.LayerToName(32), "layer 32");
            Check.Equal("", LayerMask.LayerToName(-1), "layer -1");
            Check.Equal("[Error] Layer index out of bounds | [Error] Layer index out of bounds", BindingHost.Log(), "out of bounds");
            Check.Equal(0, LayerMask.NameToLayer("Default"), "Default");
            Check.Equal(-1, LayerMask.NameToLayer("Nowhere"), "undefined name");
        }

        public static void TextAssetBytesKeepZeroBytes()
        {
            byte[] bytes = { 0x61, 0, 0x62, 0 };
            TextAsset asset = BindingHost.MakeTextAsset(bytes);
            Check.Equal(Convert.ToBase64String(bytes), Convert.ToBase64String(asset.bytes), "every byte");
            Object.DestroyImmediate(asset);
        }

        public static void ScriptableObjectsByNameReportWhyNoneWasMade()
        {
            BindingHost.RegisterScript(typeof(NotAScriptableObject));
            BindingHost.RegisterScript(typeof(PreferenceAsset));
            BindingHost.RegisterUncompiledScript("NeverCompiled");
            TestHost.TakeLogMessages();
            object[][] cases = {
                new object[] { "NoSuchScript", "[Log] Instance of NoSuchScript couldn't be created because there is no script with that name." },
                new object[] { "NotAScriptableObject", "[Log] Instance of NotAScriptableObject couldn't be created. The the script class needs to derive from ScriptableObject." },
                // A script whose class is not loaded has no kind either: the kind is asked first.
                new object[] { "NeverCompiled", "[Log] Instance of NeverCompiled couldn't be created. The the script class needs to derive from ScriptableObject." },
            };
            foreach (object[] c in cases)
            {
                Check.True(ScriptableObject.CreateInstance((string)c[0]) == null, "no instance of " + c[0]);
                Check.Equal((string)c[1], BindingHost.Log(), (string)c[0]);
            }
            ScriptableObject made = ScriptableObject.CreateInstance("PreferenceAsset");
            Check.True(made is PreferenceAsset, "made by name");
            made.SetDirty();
            Object.DestroyImmediate(made);
            Check.Raises<NullReferenceException>(() => made.SetDirty(), "", "a destroyed object");
        }

        public static void ReproductionIsForDevelopmentBuildsOnly()
        {
            Check.Raises<IlvarException>(() => IlvarEngineInternal.Reproduction.CaptureScreenshot(), "This method only works with internal development builds.", "capture");
        }
    }
}
