using System.Collections.Generic;
using System.Runtime.InteropServices;
using IlvarEngine;

// The analytics plugin's calls: the session, events (timed or not, with text parameters) and user
// attributes. Off the iPhone player nothing reaches the plugin; the plugin never answers. Main thread.
public static class FlurryBinding
{
    static bool OnDevice
    {
        get { return Application.platform == RuntimePlatform.IPhonePlayer; }
    }

    [DllImport("__Internal")]
    static extern void _flurryStartSession(string apiKey);
    [DllImport("__Internal")]
    static extern void _flurryLogEvent(string eventName, [MarshalAs(UnmanagedType.I1)] bool isTimed);
    [DllImport("__Internal")]
    static extern void _flurryLogEventWithParameters(string eventName, string parameters, [MarshalAs(UnmanagedType.I1)] bool isTimed);
    [DllImport("__Internal")]
    static extern void _flurryEndTimedEvent(string eventName, string parameters);
    [DllImport("__Internal")]
    static extern void _flurrySetAge(int age);
    [DllImport("__Internal")]
    static extern void _flurrySetGender(string gender);
    [DllImport("__Internal")]
    static extern void _flurrySetUserId(string userId);
    [DllImport("__Internal")]
    static extern void _flurrySetSessionReportsOnCloseEnabled([MarshalAs(UnmanagedType.I1)] bool enabled);
    [DllImport("__Internal")]
    static extern void _flurrySetSessionReportsOnPauseEnabled([MarshalAs(UnmanagedType.I1)] bool enabled);

    public static void StartSession(string apiKey)
    {
        if (OnDevice)
            _flurryStartSession(apiKey);
    }

    public static void LogEvent(string eventName, bool isTimed)
    {
        if (OnDevice)
            _flurryLogEvent(eventName, isTimed);
    }

    // Null parameters are sent as an empty object.
    public static void LogEventWithParameters(string eventName, Dictionary<string, string> parameters, bool isTimed)
    {
        if (parameters == null)
            parameters = new Dictionary<string, string>();
        if (OnDevice)
            _flurryLogEventWithParameters(eventName, PluginJson.EncodeDictionary(parameters), isTimed);
    }

    public static void EndTimedEvent(string eventName)
    {
        EndTimedEvent(eventName, new Dictionary<string, string>());
    }

    public static void EndTimedEvent(string eventName, Dictionary<string, string> parameters)
    {
        if (parameters == null)
            parameters = new Dictionary<string, string>();
        if (OnDevice)
            _flurryEndTimedEvent(eventName, PluginJson.EncodeDictionary(parameters));
    }

    public static void SetAge(int age)
    {
        if (OnDevice)
            _flurrySetAge(age);
    }

    public static void SetGender(string gender)
    {
        if (OnDevice)
            _flurrySetGender(gender);
    }

    public static void SetUserId(string userId)
    {
        if (OnDevice)
            _flurrySetUserId(userId);
    }

    public static void SetSessionReportsOnCloseEnabled(bool enabled)
    {
        if (OnDevice)
            _flurrySetSessionReportsOnCloseEnabled(enabled);
    }

    public static void SetSessionReportsOnPauseEnabled(bool enabled)
    {
        if (OnDevice)
            _flurrySetSessionReportsOnPauseEnabled(enabled);
    }
}
