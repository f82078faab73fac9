using System;
using System.Collections.Generic;
using System.IO;
using IlvarEngine;

namespace IlvarTests
{
    public static class DocumentStoreTests
    {
        static void Start(bool onDevice)
        {
            PluginHost.NewCase();
            PluginHost.SetOnDevice(onDevice);
            Plugins.Restart(typeof(MirroredPrefs));
            Plugins.Restart(typeof(DocumentStore));
            Plugins.Calls();
            Plugins.Logs();
        }

        public static void LocallyFilesLiveInThePersistentDataFolder()
        {
            Start(false);
            string root = Application.persistentDataPath;
            Check.Equal("LocalDocumentFolder", DocumentStore.Folder.GetType().Name, "the local folder");
            Check.Equal(root, DocumentStore.Folder.Root, "on the persistent data folder");
            Check.True(DocumentStore.ReadText("missing.txt") == null, "a missing file reads no object");
            Check.True(DocumentStore.ReadBytes("missing.txt") == null, "nor its bytes");
            Check.True(DocumentStore.WriteText("a.txt", "é"), "written");
            Check.Equal("C3-A9", BitConverter.ToString(File.ReadAllBytes(Path.Combine(root, "a.txt"))), "UTF-8 without a byte-order mark");
            Check.Equal("é", DocumentStore.ReadText("a.txt"), "read back");
            Check.True(DocumentStore.WriteText("a.txt", "second"), "overwritten");
            Check.Equal("second", DocumentStore.ReadText("a.txt"), "whole");
            Check.True(DocumentStore.WriteBytes("b.bin", new byte[] { 0, 255 }), "bytes");
            Check.Equal("00-FF", BitConverter.ToString(DocumentStore.ReadBytes("b.bin")), "bytes back");
            List<string> files = new List<string>(DocumentStore.ListFiles());
            files.Sort(string.CompareOrdinal);
            Check.Equal(Path.Combine(root, "a.txt") + " " + Path.Combine(root, "b.bin"), string.Join(" ", files.ToArray()), "full paths");
            Check.True(DocumentStore.Exists("a.txt"), "exists");
            Check.True(DocumentStore.Delete("a.txt"), "deleted");
            Check.False(DocumentStore.Exists("a.txt"), "gone");
            Check.NothingLogged("no errors");
            Check.Equal("", Plugins.Calls(), "iCloud never called");

            Check.True(DocumentStore.WriteText("sub/dir/n.txt", "deep"), "a name's folders are made");
            Check.Equal("deep", DocumentStore.ReadText("sub/dir/n.txt"), "read back");
            // A folder part that is a file: the write fails with its reason, nothing escapes.
            Check.False(DocumentStore.WriteText("b.bin/n.txt", "x"), "refused");
            Check.Equal(1, Plugins.CountStartingWith(Plugins.Logs(), "[Error] The document "), "its reason logged");
            // A name that is a folder: refused with its reason, and the bytes written for it go too.
            Check.False(DocumentStore.WriteText("sub/dir", "x"), "a folder's name refused");
            Check.Equal(1, Plugins.CountStartingWith(Plugins.Logs(), "[Error] The document "), "its reason logged");
            Check.Equal("dir", string.Join(" ", Array.ConvertAll(Directory.GetFileSystemEntries(Path.Combine(root, "sub")), Path.GetFileName)), "nothing left beside it");
        }

        public static void NamesOutsideTheFolderAreRefused()
        {
            Start(false);
            string[] names = { "../outside.txt", "a/../../outside.txt", "/tmp/rooted.txt", "" };
            foreach (string name in names)
            {
                Check.False(DocumentStore.WriteText(name, "x"), "write " + name);
                Check.True(DocumentStore.ReadText(name) == null, "read " + name);
                Check.False(DocumentStore.Exists(name), "exists " + name);
                Check.False(DocumentStore.Delete(name), "delete " + name);
                Check.Equal(4, Plugins.CountStartingWith(Plugins.Logs(), "[Error] "), "one error per refused call: " + name);
            }
            Check.False(File.Exists(Path.Combine(Path.GetDirectoryName(Application.persistentDataPath), "outside.txt")), "nothing written outside");
        }

        public static void InTheCloudANewFileIsAddedAndAnExistingOneOverwrittenInPlace()
        {
            Start(true);
            List<string> raised = new List<string>();
            Action<List<iCloudDocument>> handler = documents =>
            {
                foreach (iCloudDocument document in documents)
                    raised.Add(document.FileName);
            };
            iCloudManager.DocumentStoreUpdated += handler;
            try
            {
                string cloud = iCloudBinding.GetDocumentsDirectory();
                Plugins.Calls();
                Check.Equal("CloudDocumentFolder", DocumentStore.Folder.GetType().Name, "the cloud folder");
                Check.Equal(cloud, DocumentStore.Folder.Root, "on the iCloud documents folder");

                Check.True(DocumentStore.WriteText("new.txt", "first"), "a new file: AddFile's answer");
                Check.Equal("_iCloudAddFile(new.txt)", Plugins.Calls(), "handed to the plugin");
                Check.False(File.Exists(Path.Combine(Application.persistentDataPath, "new.txt")), "moved from the data folder");
                Check.Equal("first", DocumentStore.ReadText("new.txt"), "read from the cloud folder");
                PluginHost.RunFrame();
                Check.Equal("new.txt", string.Join(" ", raised.ToArray()), "the manager hears documentStoreUpdated");

                Check.True(DocumentStore.WriteText("new.txt", "second"), "an existing file");
                Check.Equal("", Plugins.Calls(), "overwritten in place");
                Check.Equal("second", File.ReadAllText(Path.Combine(cloud, "new.txt")), "its new contents");

                PluginHost.SetCloudAvailability(true, false);
                Check.False(DocumentStore.WriteText("refused.txt", "x"), "AddFile's false");
            }
            finally
            {
                iCloudManager.DocumentStoreUpdated -= handler;
            }
            Plugins.Calls();
        }
    }
}
