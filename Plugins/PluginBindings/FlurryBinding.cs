using System.Runtime.InteropServices;
using IlvarEngine;

// The analytics plugin's session start and event call.
public static class FlurryBinding
{
    [DllImport("__Internal")]
    static extern void _flurryStartSession(string apiKey);

    public static void StartSession(string apiKey)
    {
        if (Application.platform == RuntimePlatform.IPhonePlayer)
            _flurryStartSession(apiKey);
    }

    [DllImport("__Internal")]
    static extern void _flurryLogEvent(string eventName, [MarshalAs(UnmanagedType.I1)] bool isTimed);

    public static void LogEvent(string eventName, bool isTimed)
    {
        if (Application.platform == RuntimePlatform.IPhonePlayer)
            _flurryLogEvent(eventName, isTimed);
    }
}
