using System;
using System.Collections;
using System.Runtime.InteropServices;
using IlvarEngine;

// The system share sheet with a list of items: texts, addresses ("http...") and files ("/..."). Only
// on the iPhone player; the outcome comes as SharingManager's events. Main thread.
public static class SharingBinding
{
    [DllImport("__Internal")]
    static extern void _sharingShareItems(string itemsJson, string excludedActivityTypesJson);

    public static void ShareItems(string[] items)
    {
        if (Application.platform == RuntimePlatform.IPhonePlayer)
            _sharingShareItems(JsonHelpers.ObjectToJson(items), null);
    }

    public static void ShareItems(string[] items, string[] excludedActivityTypes)
    {
        if (Application.platform == RuntimePlatform.IPhonePlayer)
            _sharingShareItems(JsonHelpers.ObjectToJson(items), JsonHelpers.ObjectToJson(excludedActivityTypes));
    }
}

// Receives the share sheet's outcome on the object "SharingManager". Main thread.
public class SharingManager : CallbackManagerBase
{
    static SharingManager()
    {
        CallbackManagerBase.Initialize(typeof(SharingManager));
    }

    // The identifier of the activity the user completed.
    public static event Action<string> SharingFinished;
    public static event Action SharingCancelled;

    public void sharingFinishedWithActivityType(string activityType) { Fire(SharingFinished, activityType); }
    public void sharingCancelled(string empty) { Fire(SharingCancelled); }
}
