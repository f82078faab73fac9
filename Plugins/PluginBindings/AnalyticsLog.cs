// The one way the game reports named events to the analytics service; nothing is sent while
// Enabled is false. The game's start-up object sets both switches from its configuration.
public static class AnalyticsLog
{
    public static bool Enabled;
    public static bool Trace;

    static AnalyticsLog()
    {
        Enabled = true;
        Trace = false;
    }

    public static void LogEvent(string eventName, bool send)
    {
        if (Enabled && send)
            FlurryBinding.LogEvent(eventName, false);
    }
}
