using System.Runtime.InteropServices;
using IlvarEngine;

// The analytics plugin's event call (the rest of its binding comes with the other plugins).
public static class FlurryBinding
{
    [DllImport("__Internal")]
    static extern void _flurryLogEvent(string eventName, [MarshalAs(UnmanagedType.I1)] bool isTimed);

    public static void LogEvent(string eventName, bool isTimed)
    {
        if (Application.platform == RuntimePlatform.IPhonePlayer)
            _flurryLogEvent(eventName, isTimed);
    }
}
