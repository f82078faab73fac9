using System.Collections;
using System.Collections.Generic;
using IlvarEngine;

// The game's preference store: every value goes to the player preferences and, while iCloud is in
// use, first to the iCloud key-value store, from which reads then come. Once the plugin reports the
// entitlements missing, reads and writes use the player preferences only. Main thread.
public static class MirroredPrefs
{
    static bool s_UsesCloud;
    static bool s_DocumentStoreAvailable;
    static EntitlementsListener s_Listener;

    sealed class EntitlementsListener
    {
        public void OnMissing()
        {
            OnCloudEntitlementsMissing();
        }
    }

    static MirroredPrefs()
    {
        s_DocumentStoreAvailable = iCloudBinding.IsDocumentStoreAvailable();
        s_UsesCloud = iCloudBinding.IsCloudAvailable();
        if (s_Listener == null)
            s_Listener = new EntitlementsListener();
        // Subscribed once, however often the constructor runs.
        iCloudManager.EntitlementsMissing -= s_Listener.OnMissing;
        iCloudManager.EntitlementsMissing += s_Listener.OnMissing;
    }

    public static bool UsesCloud
    {
        get { return s_UsesCloud; }
    }

    public static bool DocumentStoreAvailable
    {
        get { return s_DocumentStoreAvailable; }
    }

    public static void OnCloudEntitlementsMissing()
    {
        s_UsesCloud = false;
        Debug.Log("iCloud entitlements are missing: preferences are kept on this device only");
    }

    public static bool Synchronize()
    {
        if (s_UsesCloud)
            return iCloudBinding.Synchronize();
        PlayerPrefs.Save();
        return true;
    }

    public static bool HasKey(string key)
    {
        return s_UsesCloud ? iCloudBinding.HasKey(key) : PlayerPrefs.HasKey(key);
    }

    public static List<object> GetAllKeys()
    {
        return s_UsesCloud ? iCloudBinding.GetAllKeys() : new List<object>();
    }

    public static void DeleteKey(string key)
    {
        if (s_UsesCloud)
            iCloudBinding.RemoveObject(key);
        PlayerPrefs.DeleteKey(key);
    }

    public static void DeleteAll()
    {
        if (s_UsesCloud)
            iCloudBinding.RemoveAll();
        PlayerPrefs.DeleteAll();
    }

    public static void SetInt(string key, int value)
    {
        if (s_UsesCloud)
            iCloudBinding.SetInt(value, key);
        PlayerPrefs.SetInt(key, value);
    }

    public static int GetInt(string key)
    {
        return s_UsesCloud ? iCloudBinding.GetInt(key) : PlayerPrefs.GetInt(key);
    }

    public static void SetFloat(string key, float value)
    {
        if (s_UsesCloud)
            iCloudBinding.SetDouble(value, key);
        PlayerPrefs.SetFloat(key, value);
    }

    public static float GetFloat(string key)
    {
        return s_UsesCloud ? iCloudBinding.GetDouble(key) : PlayerPrefs.GetFloat(key);
    }

    public static void SetString(string key, string value)
    {
        if (s_UsesCloud)
            iCloudBinding.SetString(value, key);
        PlayerPrefs.SetString(key, value);
    }

    public static string GetString(string key)
    {
        return s_UsesCloud ? iCloudBinding.GetString(key) : PlayerPrefs.GetString(key);
    }

    public static void SetBool(string key, bool value)
    {
        if (s_UsesCloud)
            iCloudBinding.SetBool(value, key);
        PlayerPrefs.SetInt(key, value ? 1 : 0);
    }

    public static bool GetBool(string key)
    {
        return s_UsesCloud ? iCloudBinding.GetBool(key) : PlayerPrefs.GetInt(key) == 1;
    }

    public static void SetDictionary(string key, IDictionary dictionary)
    {
        string text = JsonCodec.Encode(dictionary);
        if (s_UsesCloud)
            iCloudBinding.SetDictionary(text, key);
        PlayerPrefs.SetString(key, text);
    }

    public static IDictionary GetDictionary(string key)
    {
        return s_UsesCloud ? iCloudBinding.GetDictionary(key) : JsonHelpers.ParseDictionary(PlayerPrefs.GetString(key));
    }
}
