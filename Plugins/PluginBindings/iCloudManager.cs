using System;
using System.Collections;
using System.Collections.Generic;

// Receives the iCloud plugin's messages (object "iCloudManager") and raises them as class-wide
// events. A message whose event has no handlers is dropped before its text is decoded. Main thread.
public class iCloudManager : CallbackManagerBase
{
    static Action<IList> s_KeyValueStoreChanged;
    static Action s_EntitlementsMissing;
    static Action<List<iCloudDocument>> s_DocumentStoreUpdated;

    static iCloudManager()
    {
        CallbackManagerBase.InitializeManager(typeof(iCloudManager));
    }

    // The keys another device changed; no object when the plugin's text is not a list.
    public static event Action<IList> KeyValueStoreChanged
    {
        add { s_KeyValueStoreChanged = (Action<IList>)Delegate.Combine(s_KeyValueStoreChanged, value); }
        remove { s_KeyValueStoreChanged = (Action<IList>)Delegate.Remove(s_KeyValueStoreChanged, value); }
    }

    public static event Action EntitlementsMissing
    {
        add { s_EntitlementsMissing = (Action)Delegate.Combine(s_EntitlementsMissing, value); }
        remove { s_EntitlementsMissing = (Action)Delegate.Remove(s_EntitlementsMissing, value); }
    }

    public static event Action<List<iCloudDocument>> DocumentStoreUpdated
    {
        add { s_DocumentStoreUpdated = (Action<List<iCloudDocument>>)Delegate.Combine(s_DocumentStoreUpdated, value); }
        remove { s_DocumentStoreUpdated = (Action<List<iCloudDocument>>)Delegate.Remove(s_DocumentStoreUpdated, value); }
    }

    public void keyValueStoreDidChange(string text)
    {
        Action<IList> handlers = s_KeyValueStoreChanged;
        if (handlers != null)
            handlers(PluginJson.DecodeList(text));
    }

    public void entitlementsMissing(string text)
    {
        Action handlers = s_EntitlementsMissing;
        if (handlers != null)
            handlers();
    }

    // A text that is not a list, or an entry that is not an object, fails the whole message.
    public void documentStoreUpdated(string text)
    {
        Action<List<iCloudDocument>> handlers = s_DocumentStoreUpdated;
        if (handlers == null)
            return;
        ArrayList entries = PluginJson.DecodeList(text);
        List<iCloudDocument> documents = new List<iCloudDocument>(entries.Count);
        foreach (object entry in entries)
            documents.Add(new iCloudDocument((Hashtable)entry));
        handlers(documents);
    }
}
