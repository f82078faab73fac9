using System;
using System.Collections;
using System.Collections.Generic;
using System.IO;
using System.Threading;
using IlvarEngine;

namespace IlvarTests
{
    public static class iCloudMessageTests
    {
        static string DescribeDocuments(List<iCloudDocument> documents)
        {
            if (documents == null)
                return "null";
            List<string> texts = new List<string>();
            foreach (iCloudDocument document in documents)
                texts.Add(document.FileName + " " + document.IsDownloaded + " " + document.ContentChangedDate.ToString("yyyy-MM-dd HH:mm:ss") + " " +
                          document.ContentChangedDate.Kind);
            return "[" + string.Join("; ", texts.ToArray()) + "]";
        }

        public static void DocumentStoreUpdatedBuildsTheDocumentList()
        {
            PluginHost.NewCase();
            List<string> raised = new List<string>();
            Action<List<iCloudDocument>> handler = documents => raised.Add(DescribeDocuments(documents));
            iCloudManager.DocumentStoreUpdated += handler;
            try
            {
                // text, the list raised (null: the message fails, nothing raised)
                string[][] cases = {
                    new[] { "[]", "[]" },
                    new[] { "[{\"filename\":\"a.txt\",\"isDownloaded\":true,\"contentChangedDate\":86400}]", "[a.txt True 1970-01-02 00:00:00 Utc]" },
                    new[] { "[{\"filename\":\"b\",\"isDownloaded\":false,\"contentChangedDate\":1.5}]", "[b False 1970-01-01 00:00:01 Utc]" },
                    new[] { "[{\"filename\":\"c\"}]", "[c False 0001-01-01 00:00:00 Unspecified]" },
                    new[] { "[{\"filename\":\"d\"},7]", null },
                    new[] { "{\"filename\":\"e\"}", null },
                };
                foreach (string[] row in cases)
                {
                    raised.Clear();
                    Plugins.Logs();
                    PluginHost.PostMessage("iCloudManager", "documentStoreUpdated", row[0]);
                    PluginHost.RunFrame();
                    string[] logs = Plugins.Logs();
                    if (row[1] != null)
                        Check.Equal(row[1], string.Join(" | ", raised.ToArray()), row[0]);
                    else
                        Check.True(raised.Count == 0 && Plugins.CountStartingWith(logs, "[Exception] ") + Plugins.CountStartingWith(logs, "[Error] ") >= 1,
                                   "the message fails: " + row[0] + " " + string.Join(" | ", logs));
                }
            }
            finally
            {
                iCloudManager.DocumentStoreUpdated -= handler;
            }
        }

        public static void KeyValueStoreDidChangeRaisesTheKeysOrNoObject()
        {
            PluginHost.NewCase();
            List<string> raised = new List<string>();
            Action<IList> handler = keys => raised.Add(Plugins.Describe(keys));
            iCloudManager.KeyValueStoreChanged += handler;
            try
            {
                string[][] cases = {
                    new[] { "[\"a\",\"é\"]", "ArrayList[\"a\", \"é\"]" },
                    new[] { "{\"a\":1}", "null" },
                    new[] { "", "null" },
                };
                foreach (string[] row in cases)
                {
                    raised.Clear();
                    PluginHost.PostMessage("iCloudManager", "keyValueStoreDidChange", row[0]);
                    PluginHost.RunFrame();
                    Check.Equal(row[1], string.Join(" | ", raised.ToArray()), row[0]);
                }
                // A malformed escape: the bindings' reader gives no object, which is raised as such.
                raised.Clear();
                PluginHost.PostMessage("iCloudManager", "keyValueStoreDidChange", "[\"\\uzzzz\"]");
                PluginHost.RunFrame();
                Check.Equal("null", string.Join(" | ", raised.ToArray()), "a malformed escape");
            }
            finally
            {
                iCloudManager.KeyValueStoreChanged -= handler;
            }
            Plugins.Logs();
        }

        public static void AnotherProcessesWriteRaisesTheChangedKeys()
        {
            PluginHost.NewCase();
            iCloudBinding.SetInt(1, "same");
            iCloudBinding.SetInt(2, "changed");
            iCloudBinding.SetInt(3, "removed");
            Check.True(iCloudBinding.Synchronize(), "our write");
            // Our own write is no change from another device.
            Thread.Sleep(200);
            PluginHost.RunFrame();
            List<string> raised = new List<string>();
            Action<IList> handler = keys => raised.Add(Plugins.Describe(keys));
            iCloudManager.KeyValueStoreChanged += handler;
            try
            {
                Check.True(PluginHost.WriteStoreFromAnotherProcess("{\"same\":1,\"changed\":5,\"added\":\"é\"}"), "the other process ran");
                Check.True(PluginHost.WaitForMessages(1), "a change message");
                PluginHost.RunFrame();
                Check.Equal("ArrayList[\"added\", \"changed\", \"removed\"]", string.Join(" | ", raised.ToArray()), "the changed keys once");
                Check.Equal(5, iCloudBinding.GetInt("changed"), "the other device's value");
                Check.Equal("é", iCloudBinding.GetString("added"), "a new key");
                Check.False(iCloudBinding.HasKey("removed"), "a removed key");
            }
            finally
            {
                iCloudManager.KeyValueStoreChanged -= handler;
            }
            Plugins.Calls();
        }

        public static void EntitlementsMissingIsRaisedOncePerMessage()
        {
            PluginHost.NewCase();
            int raised = 0;
            Action handler = () => ++raised;
            iCloudManager.EntitlementsMissing += handler;
            try
            {
                PluginHost.ReportEntitlementsMissing();
                PluginHost.PostMessage("iCloudManager", "entitlementsMissing", "any text");
                PluginHost.RunFrame();
                Check.Equal(2, raised, "once per message");
            }
            finally
            {
                iCloudManager.EntitlementsMissing -= handler;
            }
        }

        public static void WithoutHandlersAMessageIsDroppedUndecoded()
        {
            PluginHost.NewCase();
            // The manager exists from the first use of its class.
            iCloudManager.EntitlementsMissing += () => { };
            Check.True(GameObject.Find("iCloudManager") != null, "the manager object");
            Plugins.Logs();
            PluginHost.PostMessage("iCloudManager", "documentStoreUpdated", "[7]");
            PluginHost.PostMessage("iCloudManager", "keyValueStoreDidChange", "[\"\\uzzzz\"]");
            PluginHost.RunFrame();
            Check.NothingLogged("text that would fail is not decoded");
        }

        public static void AddingAFileMovesItIntoTheStoreAndReportsTheDocuments()
        {
            PluginHost.NewCase();
            List<string> raised = new List<string>();
            Action<List<iCloudDocument>> handler = documents =>
            {
                foreach (iCloudDocument document in documents)
                    raised.Add(document.FileName + " " + document.IsDownloaded + " " + (Math.Abs((DateTime.UtcNow - document.ContentChangedDate).TotalMinutes) < 5));
            };
            iCloudManager.DocumentStoreUpdated += handler;
            try
            {
                string source = Path.Combine(Application.persistentDataPath, "save.dat");
                File.WriteAllText(source, "progress");
                Check.True(iCloudBinding.AddFile("save.dat"), "added");
                Check.False(File.Exists(source), "moved out of the data folder");
                Check.Equal("progress", File.ReadAllText(Path.Combine(iCloudBinding.GetDocumentsDirectory(), "save.dat")), "into the store's");
                PluginHost.RunFrame();
                Check.Equal("save.dat True True", string.Join(" | ", raised.ToArray()), "documentStoreUpdated with the file");
                Check.False(iCloudBinding.AddFile("../escape"), "a name outside the folder");
            }
            finally
            {
                iCloudManager.DocumentStoreUpdated -= handler;
            }
            Plugins.Calls();
        }
    }
}
