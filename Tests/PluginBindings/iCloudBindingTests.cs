using System;
using System.Collections;
using System.Collections.Generic;
using System.IO;
using IlvarTests;

namespace IlvarTests
{
    public static class iCloudBindingTests
    {
        public static void EachOperationCallsItsEntryPointOncePassingTheAnswerOn()
        {
            string root = PluginHost.NewCase();
            string documents = root + "/cloud/bindings.documents";
            // operation, the one entry-point call, the answer (null: no answer)
            object[][] cases = {
                new object[] { (Func<object>)(() => iCloudBinding.IsCloudAvailable()), "_iCloudIsiCloudAvailable()", "true" },
                new object[] { (Func<object>)(() => { iCloudBinding.SetString("vé ✓ 日本", "k"); return null; }), "_iCloudSetString(vé ✓ 日本, k)", null },
                new object[] { (Func<object>)(() => iCloudBinding.GetString("k")), "_iCloudStringForKey(k)", "\"vé ✓ 日本\"" },
                new object[] { (Func<object>)(() => iCloudBinding.GetString("absent")), "_iCloudStringForKey(absent)", "\"\"" },
                new object[] { (Func<object>)(() => { iCloudBinding.SetInt(-7, "i"); return null; }), "_iCloudSetInt(-7, i)", null },
                new object[] { (Func<object>)(() => iCloudBinding.GetInt("i")), "_iCloudIntForKey(i)", "-7" },
                new object[] { (Func<object>)(() => { iCloudBinding.SetDouble(0.1, "d"); return null; }), "_iCloudSetDouble(0.10000000000000001, d)", null },
                new object[] { (Func<object>)(() => iCloudBinding.GetDouble("d")), "_iCloudDoubleForKey(d)", "0.1f" },
                new object[] { (Func<object>)(() => { iCloudBinding.SetBool(true, "b"); return null; }), "_iCloudSetBool(true, b)", null },
                new object[] { (Func<object>)(() => iCloudBinding.GetBool("b")), "_iCloudBoolForKey(b)", "true" },
                new object[] { (Func<object>)(() => iCloudBinding.GetBool("absent")), "_iCloudBoolForKey(absent)", "false" },
                new object[] { (Func<object>)(() => { iCloudBinding.SetDictionary("{\"n\":1,\"é\":[true]}", "m"); return null; }), "_iCloudSetDictionary({\"n\":1,\"é\":[true]}, m)", null },
                new object[] { (Func<object>)(() => iCloudBinding.GetDictionary("m")), "_iCloudDictionaryForKey(m)", "Dictionary`2{n: 1, é: List`1[true]}" },
                new object[] { (Func<object>)(() => iCloudBinding.HasKey("k")), "_iCloudHasKey(k)", "true" },
                new object[] { (Func<object>)(() => iCloudBinding.GetAllKeys()), "_iCloudAllKeys()", "List`1[\"b\", \"d\", \"i\", \"k\", \"m\"]" },
                new object[] { (Func<object>)(() => { iCloudBinding.RemoveObject("k"); return null; }), "_iCloudRemoveObjectForKey(k)", null },
                new object[] { (Func<object>)(() => iCloudBinding.HasKey("k")), "_iCloudHasKey(k)", "false" },
                new object[] { (Func<object>)(() => iCloudBinding.Synchronize()), "_iCloudSynchronize()", "true" },
                new object[] { (Func<object>)(() => { iCloudBinding.RemoveAll(); return null; }), "_iCloudRemoveAll()", null },
                new object[] { (Func<object>)(() => iCloudBinding.GetAllKeys()), "_iCloudAllKeys()", "List`1[]" },
                new object[] { (Func<object>)(() => iCloudBinding.IsDocumentStoreAvailable()), "_iCloudDocumentStoreAvailable()", "true" },
                new object[] { (Func<object>)(() => iCloudBinding.GetDocumentsDirectory()), "_iCloudDocumentsDirectory()", "\"" + documents + "\"" },
                new object[] { (Func<object>)(() => iCloudBinding.IsFileInCloud("a.txt")), "_iCloudIsFileInCloud(a.txt)", "false" },
                new object[] { (Func<object>)(() => iCloudBinding.IsFileDownloaded("a.txt")), "_iCloudIsFileDownloaded(a.txt)", "false" },
                new object[] { (Func<object>)(() => iCloudBinding.AddFile("a.txt")), "_iCloudAddFile(a.txt)", "false" },
                new object[] { (Func<object>)(() => { File.WriteAllText(Path.Combine(IlvarEngine.Application.persistentDataPath, "a.txt"), "x"); return iCloudBinding.AddFile("a.txt"); }), "_iCloudAddFile(a.txt)", "true" },
                new object[] { (Func<object>)(() => iCloudBinding.IsFileInCloud("a.txt")), "_iCloudIsFileInCloud(a.txt)", "true" },
                new object[] { (Func<object>)(() => { iCloudBinding.EvictFile("a.txt"); return null; }), "_iCloudEvictFile(a.txt)", null },
                new object[] { (Func<object>)(() => iCloudBinding.IsFileDownloaded("a.txt")), "_iCloudIsFileDownloaded(a.txt)", "false" },
            };
            foreach (object[] row in cases)
            {
                object answer = ((Func<object>)row[0])();
                Check.Equal((string)row[1], Plugins.Calls(), "one call of " + row[1]);
                if (row[2] != null)
                    Check.Equal((string)row[2], Plugins.Describe(answer), "the answer of " + row[1]);
            }
            PluginHost.RunFrame();
        }

        public static void OffTheiPhonePlayerEveryOperationAnswersTheNeutralValueWithoutANativeCall()
        {
            PluginHost.NewCase();
            PluginHost.SetOnDevice(false);
            object[][] cases = {
                new object[] { iCloudBinding.IsCloudAvailable(), "false" },
                new object[] { iCloudBinding.Synchronize(), "false" },
                new object[] { iCloudBinding.HasKey("k"), "false" },
                new object[] { iCloudBinding.GetString("k"), "\"\"" },
                new object[] { iCloudBinding.GetAllKeys(), "List`1[]" },
                new object[] { iCloudBinding.GetDictionary("k"), "Hashtable{}" },
                new object[] { iCloudBinding.GetDouble("k"), "0f" },
                new object[] { iCloudBinding.GetInt("k"), "0" },
                new object[] { iCloudBinding.GetBool("k"), "false" },
                new object[] { iCloudBinding.IsDocumentStoreAvailable(), "false" },
                new object[] { iCloudBinding.GetDocumentsDirectory(), "\"\"" },
                new object[] { iCloudBinding.IsFileInCloud("a"), "false" },
                new object[] { iCloudBinding.IsFileDownloaded("a"), "false" },
                new object[] { iCloudBinding.AddFile("a"), "false" },
            };
            for (int i = 0; i < cases.Length; ++i)
                Check.Equal((string)cases[i][1], Plugins.Describe(cases[i][0]), "row " + i);
            iCloudBinding.RemoveObject("k");
            iCloudBinding.RemoveAll();
            iCloudBinding.SetString("v", "k");
            iCloudBinding.SetDictionary("{}", "k");
            iCloudBinding.SetDouble(1.0, "k");
            iCloudBinding.SetInt(1, "k");
            iCloudBinding.SetBool(true, "k");
            iCloudBinding.EvictFile("a");
            Check.Equal("", Plugins.Calls(), "no native call");
        }

        public static void TheStoreFileIsWrittenBySynchronizeAndAtExitAndReadOnTheNextRun()
        {
            PluginHost.NewCase();
            string path = PluginHost.StoreFilePath();
            iCloudBinding.SetString("é", "text");
            Check.False(File.Exists(path), "nothing written before a synchronization");
            Check.True(iCloudBinding.Synchronize(), "synchronized");
            Check.Equal("Hashtable{text: \"é\"}", Plugins.Describe(JsonCodec.Decode(File.ReadAllText(path))), "the file after Synchronize");
            iCloudBinding.SetInt(3, "n");
            PluginHost.CloseStore();
            Check.Equal("Hashtable{n: 3, text: \"é\"}", Plugins.Describe(JsonCodec.Decode(File.ReadAllText(path))), "the file at exit");
            Check.Equal(3, iCloudBinding.GetInt("n"), "read again on the next run");
            Check.Equal("é", iCloudBinding.GetString("text"), "non-ASCII text read again");
            Check.Equal(0, Directory.GetFiles(Path.GetDirectoryName(path), "*.tmp*").Length, "no temporary file left");
            Plugins.Calls();
        }
    }
}
