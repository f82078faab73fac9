using System;

namespace IlvarTests
{
    public static class AnalyticsLogTests
    {
        public static void EventsAreSentOnlyWhenEnabledAndAsked()
        {
            PluginHost.NewCase();
            Plugins.Restart(typeof(AnalyticsLog));
            Check.True(AnalyticsLog.Enabled, "enabled at first touch");
            Check.False(AnalyticsLog.Trace, "no trace at first touch");
            AnalyticsLog.LogEvent("before start-up", true);
            Check.Equal("before start-up untimed", string.Join(" | ", PluginHost.TakeAnalyticsEvents()), "sent before the start-up object ran");

            AnalyticsLog.LogEvent("x", false);
            Check.Equal(0, PluginHost.TakeAnalyticsEvents().Length, "not asked to send");
            AnalyticsLog.LogEvent("x", true);
            Check.Equal("x untimed", string.Join(" | ", PluginHost.TakeAnalyticsEvents()), "one untimed event");

            // The start-up object's configuration switch off.
            AnalyticsLog.Enabled = false;
            AnalyticsLog.LogEvent("x", true);
            Check.Equal(0, PluginHost.TakeAnalyticsEvents().Length, "switched off");

            AnalyticsLog.Enabled = true;
            PluginHost.SetOnDevice(false);
            AnalyticsLog.LogEvent("x", true);
            Check.Equal(0, PluginHost.TakeAnalyticsEvents().Length, "off the device nothing reaches the plugin");
        }
    }
}
