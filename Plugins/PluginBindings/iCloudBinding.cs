using System.Collections;
using System.Collections.Generic;
using System.Runtime.InteropServices;
using IlvarEngine;

// The iCloud plugin's calls. Each reaches its entry point only on the iPhone player; elsewhere it
// answers the neutral value and does nothing. Setters take the value first, then the key.
public static class iCloudBinding
{
    const RuntimePlatform kDevice = RuntimePlatform.IPhonePlayer;

    static bool OnDevice
    {
        get { return Application.platform == kDevice; }
    }

    [DllImport("__Internal")]
    [return: MarshalAs(UnmanagedType.I1)]
    static extern bool _iCloudIsiCloudAvailable();

    public static bool IsCloudAvailable()
    {
        return OnDevice && _iCloudIsiCloudAvailable();
    }

    [DllImport("__Internal")]
    [return: MarshalAs(UnmanagedType.I1)]
    static extern bool _iCloudSynchronize();

    public static bool Synchronize()
    {
        return OnDevice && _iCloudSynchronize();
    }

    [DllImport("__Internal")]
    static extern void _iCloudRemoveObjectForKey(string key);

    public static void RemoveObject(string key)
    {
        if (OnDevice)
            _iCloudRemoveObjectForKey(key);
    }

    [DllImport("__Internal")]
    [return: MarshalAs(UnmanagedType.I1)]
    static extern bool _iCloudHasKey(string key);

    public static bool HasKey(string key)
    {
        return OnDevice && _iCloudHasKey(key);
    }

    [DllImport("__Internal")]
    static extern string _iCloudStringForKey(string key);

    public static string GetString(string key)
    {
        return OnDevice ? _iCloudStringForKey(key) : "";
    }

    [DllImport("__Internal")]
    static extern string _iCloudAllKeys();

    public static List<object> GetAllKeys()
    {
        return OnDevice ? JsonHelpers.ParseList(_iCloudAllKeys()) : new List<object>();
    }

    [DllImport("__Internal")]
    static extern void _iCloudRemoveAll();

    public static void RemoveAll()
    {
        if (OnDevice)
            _iCloudRemoveAll();
    }

    [DllImport("__Internal")]
    static extern void _iCloudSetString(string value, string key);

    public static void SetString(string value, string key)
    {
        if (OnDevice)
            _iCloudSetString(value, key);
    }

    [DllImport("__Internal")]
    static extern string _iCloudDictionaryForKey(string key);

    public static IDictionary GetDictionary(string key)
    {
        if (!OnDevice)
            return new Hashtable();
        return JsonHelpers.ParseDictionary(_iCloudDictionaryForKey(key));
    }

    [DllImport("__Internal")]
    static extern void _iCloudSetDictionary(string jsonText, string key);

    public static void SetDictionary(string jsonText, string key)
    {
        if (OnDevice)
            _iCloudSetDictionary(jsonText, key);
    }

    // The plugin answers a single-precision value.
    [DllImport("__Internal")]
    static extern float _iCloudDoubleForKey(string key);

    public static float GetDouble(string key)
    {
        return OnDevice ? _iCloudDoubleForKey(key) : 0.0f;
    }

    [DllImport("__Internal")]
    static extern void _iCloudSetDouble(double value, string key);

    public static void SetDouble(double value, string key)
    {
        if (OnDevice)
            _iCloudSetDouble(value, key);
    }

    [DllImport("__Internal")]
    static extern int _iCloudIntForKey(string key);

    public static int GetInt(string key)
    {
        return OnDevice ? _iCloudIntForKey(key) : 0;
    }

    [DllImport("__Internal")]
    static extern void _iCloudSetInt(int value, string key);

    public static void SetInt(int value, string key)
    {
        if (OnDevice)
            _iCloudSetInt(value, key);
    }

    [DllImport("__Internal")]
    [return: MarshalAs(UnmanagedType.I1)]
    static extern bool _iCloudBoolForKey(string key);

    public static bool GetBool(string key)
    {
        return OnDevice && _iCloudBoolForKey(key);
    }

    [DllImport("__Internal")]
    static extern void _iCloudSetBool([MarshalAs(UnmanagedType.I1)] bool value, string key);

    public static void SetBool(bool value, string key)
    {
        if (OnDevice)
            _iCloudSetBool(value, key);
    }

    [DllImport("__Internal")]
    [return: MarshalAs(UnmanagedType.I1)]
    static extern bool _iCloudDocumentStoreAvailable();

    public static bool IsDocumentStoreAvailable()
    {
        return OnDevice && _iCloudDocumentStoreAvailable();
    }

    [DllImport("__Internal")]
    static extern string _iCloudDocumentsDirectory();

    public static string GetDocumentsDirectory()
    {
        return OnDevice ? _iCloudDocumentsDirectory() : "";
    }

    [DllImport("__Internal")]
    [return: MarshalAs(UnmanagedType.I1)]
    static extern bool _iCloudIsFileInCloud(string fileName);

    public static bool IsFileInCloud(string fileName)
    {
        return OnDevice && _iCloudIsFileInCloud(fileName);
    }

    [DllImport("__Internal")]
    [return: MarshalAs(UnmanagedType.I1)]
    static extern bool _iCloudIsFileDownloaded(string fileName);

    public static bool IsFileDownloaded(string fileName)
    {
        return OnDevice && _iCloudIsFileDownloaded(fileName);
    }

    [DllImport("__Internal")]
    [return: MarshalAs(UnmanagedType.I1)]
    static extern bool _iCloudAddFile(string fileName);

    public static bool AddFile(string fileName)
    {
        return OnDevice && _iCloudAddFile(fileName);
    }

    [DllImport("__Internal")]
    static extern void _iCloudEvictFile(string fileName);

    public static void EvictFile(string fileName)
    {
        if (OnDevice)
            _iCloudEvictFile(fileName);
    }
}
