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
