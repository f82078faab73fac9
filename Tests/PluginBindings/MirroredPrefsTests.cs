using System;
using System.Collections;
using System.IO;
using IlvarEngine;

namespace IlvarTests
{
    public static class MirroredPrefsTests
    {
        // A new run of the game: the mirror starts in the state the back end gives now.
        static string Start(bool onDevice)
        {
            string root = PluginHost.NewCase();
            PluginHost.SetOnDevice(onDevice);
            Plugins.Restart(typeof(MirroredPrefs));
            Plugins.Calls();
            Plugins.Logs();
            return root;
        }

        static string PreferencesFile(string root)
        {
            return root + "/Library/Preferences/application.defaults";
        }

        public static void OffTheDeviceThePlayerPreferencesAnswer()
        {
            string root = Start(false);
            Check.False(MirroredPrefs.UsesCloud, "local");
            Check.False(MirroredPrefs.DocumentStoreAvailable, "no document store");
            PlayerPrefs.SetInt("plain", 4);
            Check.True(MirroredPrefs.HasKey("plain"), "HasKey from the preferences");
            MirroredPrefs.SetInt("n", 9);
            Check.Equal(9, MirroredPrefs.GetInt("n"), "SetInt, GetInt");
            MirroredPrefs.SetBool("flag", true);
            Check.Equal(1, PlayerPrefs.GetInt("flag"), "SetBool stores 1");
            // GetBool is true only for exactly 1.
            int[] stored = { 1, 0, 2, -1 };
            bool[] expected = { true, false, false, false };
            for (int i = 0; i < stored.Length; ++i)
            {
                PlayerPrefs.SetInt("flag", stored[i]);
                Check.Equal(expected[i], MirroredPrefs.GetBool("flag"), "GetBool of " + stored[i]);
            }
            Check.Equal(0, MirroredPrefs.GetAllKeys().Count, "no key list");
            Check.True(MirroredPrefs.Synchronize(), "Synchronize answers true");
            Check.True(File.Exists(PreferencesFile(root)), "and saves the preferences");
            Check.Equal("", Plugins.Calls(), "iCloud is never called");
        }

        public static void WhileMirroringWritesGoToBothAndReadsComeFromiCloud()
        {
            string root = Start(true);
            Check.True(MirroredPrefs.UsesCloud, "mirroring");
            Check.True(MirroredPrefs.DocumentStoreAvailable, "document store");
            PlayerPrefs.SetInt("local only", 5);
            Check.Equal(0, MirroredPrefs.GetInt("local only"), "a key only in the preferences reads 0 from iCloud");
            Plugins.Calls();

            // operation, the iCloud call, the preferences' value afterwards
            MirroredPrefs.SetInt("i", 7);
            Check.Equal("_iCloudSetInt(7, i)", Plugins.Calls(), "SetInt to iCloud");
            Check.Equal(7, PlayerPrefs.GetInt("i"), "SetInt to the preferences");
            MirroredPrefs.SetFloat("f", 0.1f);
            Check.Equal("_iCloudSetDouble(0.10000000149011612, f)", Plugins.Calls(), "the double nearest the float in iCloud");
            Check.Equal(0.1f, PlayerPrefs.GetFloat("f"), "the float locally");
            Check.Equal(0.1f, MirroredPrefs.GetFloat("f"), "read back from iCloud");
            Check.Equal("_iCloudDoubleForKey(f)", Plugins.Calls(), "GetFloat from iCloud");
            MirroredPrefs.SetBool("b", true);
            Check.Equal("_iCloudSetBool(true, b)", Plugins.Calls(), "SetBool to iCloud");
            Check.Equal(1, PlayerPrefs.GetInt("b"), "SetBool stores 1");
            Check.True(MirroredPrefs.GetBool("b"), "GetBool from iCloud");
            Check.Equal("_iCloudBoolForKey(b)", Plugins.Calls(), "GetBool reaches iCloud");
            MirroredPrefs.SetString("s", "vé");
            Check.Equal("_iCloudSetString(vé, s)", Plugins.Calls(), "SetString to iCloud");
            Check.Equal("vé", PlayerPrefs.GetString("s"), "and locally");

            Hashtable dictionary = new Hashtable();
            dictionary["level"] = 3;
            MirroredPrefs.SetDictionary("d", dictionary);
            string text = PlayerPrefs.GetString("d");
            Check.Equal("_iCloudSetDictionary(" + text + ", d)", Plugins.Calls(), "one text in both");
            Check.Equal("Dictionary`2{level: 3}", Plugins.Describe(MirroredPrefs.GetDictionary("d")), "read back");
            Check.True(MirroredPrefs.HasKey("d"), "HasKey from iCloud");
            Check.Equal(5, MirroredPrefs.GetAllKeys().Count, "iCloud's keys");
            Plugins.Calls();

            MirroredPrefs.DeleteKey("i");
            Check.Equal("_iCloudRemoveObjectForKey(i)", Plugins.Calls(), "DeleteKey in iCloud");
            Check.False(PlayerPrefs.HasKey("i"), "and locally");

            Check.True(MirroredPrefs.Synchronize(), "iCloud's answer");
            Check.Equal("_iCloudSynchronize()", Plugins.Calls(), "Synchronize reaches iCloud");
            Check.False(File.Exists(PreferencesFile(root)), "the preferences are not saved");

            MirroredPrefs.DeleteAll();
            Check.Equal("_iCloudRemoveAll()", Plugins.Calls(), "DeleteAll in iCloud");
            Check.False(PlayerPrefs.HasKey("s"), "and locally");
        }

        public static void AfterMissingEntitlementsTheLocalCopyAnswers()
        {
            Start(true);
            MirroredPrefs.SetString("s", "kept");
            Plugins.Calls();
            PluginHost.ReportEntitlementsMissing();
            PluginHost.RunFrame();
            Check.False(MirroredPrefs.UsesCloud, "mirroring stopped");
            string[] logs = Plugins.Logs();
            Check.Equal(1, logs.Length, "one line logged");
            Check.Equal("kept", MirroredPrefs.GetString("s"), "the preferences' copy");
            MirroredPrefs.SetInt("n", 1);
            Check.Equal(1, MirroredPrefs.GetInt("n"), "local writes and reads");
            Check.Equal("", Plugins.Calls(), "iCloud no longer called");
        }
    }
}
