using System;
using System.IO;
using System.Text;
using IlvarEngine;

// Files of the game kept in the iCloud documents folder when the document store is available, else
// in the persistent data folder. Names are relative to the folder: a rooted name or one with a ".."
// component is refused (false, or null for reads, with one error). Main thread.
public static class DocumentStore
{
    static LocalDocumentFolder s_Folder;

    static DocumentStore()
    {
        if (MirroredPrefs.DocumentStoreAvailable)
            s_Folder = new CloudDocumentFolder(iCloudBinding.GetDocumentsDirectory());
        else
            s_Folder = new LocalDocumentFolder(Application.persistentDataPath);
    }

    public static LocalDocumentFolder Folder
    {
        get { return s_Folder; }
    }

    public static bool Exists(string name) { return s_Folder.Exists(name); }
    public static bool Delete(string name) { return s_Folder.Delete(name); }
    public static bool WriteBytes(string name, byte[] bytes) { return s_Folder.WriteBytes(name, bytes); }
    public static bool WriteText(string name, string text) { return s_Folder.WriteText(name, text); }
    public static byte[] ReadBytes(string name) { return s_Folder.ReadBytes(name); }
    public static string ReadText(string name) { return s_Folder.ReadText(name); }
    public static string[] ListFiles() { return s_Folder.ListFiles(); }
}

public class LocalDocumentFolder
{
    // Without a byte-order mark.
    protected static readonly Encoding s_Text = new UTF8Encoding(false);

    public readonly string Root;

    public LocalDocumentFolder(string root)
    {
        Root = root;
    }

    // The name joined with the root; null (with one error) when the name would leave the folder.
    public string PathOf(string name)
    {
        if (!IsSafeName(name))
        {
            Debug.LogError("Refused a document name outside the document folder: " + name);
            return null;
        }
        return Path.Combine(Root, name);
    }

    public static bool IsSafeName(string name)
    {
        if (string.IsNullOrEmpty(name) || Path.IsPathRooted(name))
            return false;
        foreach (string part in name.Split('/', '\\'))
        {
            if (part == "..")
                return false;
        }
        return true;
    }

    public bool Exists(string name)
    {
        string path = PathOf(name);
        return path != null && File.Exists(path);
    }

    public bool Delete(string name)
    {
        string path = PathOf(name);
        if (path == null)
            return false;
        File.Delete(path);
        return true;
    }

    public virtual bool WriteBytes(string name, byte[] bytes)
    {
        string path = PathOf(name);
        return path != null && WriteWhole(path, bytes);
    }

    public virtual bool WriteText(string name, string text)
    {
        string path = PathOf(name);
        return path != null && WriteWhole(path, s_Text.GetBytes(text));
    }

    public byte[] ReadBytes(string name)
    {
        string path = PathOf(name);
        return path != null && File.Exists(path) ? File.ReadAllBytes(path) : null;
    }

    public string ReadText(string name)
    {
        string path = PathOf(name);
        return path != null && File.Exists(path) ? File.ReadAllText(path, s_Text) : null;
    }

    public string[] ListFiles()
    {
        return Directory.Exists(Root) ? Directory.GetFiles(Root) : new string[0];
    }

    // A temporary file renamed over the old one: a failed write leaves the old contents whole and
    // removes the temporary file. The name's folders are made; a write that fails anyway is false,
    // with its reason in the log.
    protected static bool WriteWhole(string path, byte[] bytes)
    {
        string temporary = path + ".tmp";
        try
        {
            string folder = Path.GetDirectoryName(path);
            if (!string.IsNullOrEmpty(folder))
                Directory.CreateDirectory(folder);
            File.WriteAllBytes(temporary, bytes);
            if (File.Exists(path))
                File.Replace(temporary, path, null);
            else
                File.Move(temporary, path);
            return true;
        }
        catch (Exception error)
        {
            if (error is IOException || error is UnauthorizedAccessException || error is NotSupportedException)
            {
                RemoveQuietly(temporary);
                Debug.LogError("The document " + path + " could not be written: " + error.Message);
                return false;
            }
            throw;
        }
    }

    static void RemoveQuietly(string path)
    {
        try
        {
            if (File.Exists(path))
                File.Delete(path);
        }
        catch (Exception error)
        {
            if (!(error is IOException || error is UnauthorizedAccessException))
                throw;
        }
    }
}

// Writes of a file not yet in the cloud go to the persistent data folder and are handed to the
// plugin, whose answer is the result.
public class CloudDocumentFolder : LocalDocumentFolder
{
    public CloudDocumentFolder(string root) : base(root)
    {
    }

    public override bool WriteBytes(string name, byte[] bytes)
    {
        string path = PathOf(name);
        if (path == null)
            return false;
        if (File.Exists(path))
            return WriteWhole(path, bytes);
        if (!WriteWhole(Path.Combine(Application.persistentDataPath, name), bytes))
            return false;
        return iCloudBinding.AddFile(name);
    }

    public override bool WriteText(string name, string text)
    {
        return WriteBytes(name, s_Text.GetBytes(text));
    }
}
