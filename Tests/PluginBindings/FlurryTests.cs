using System;
using System.Collections.Generic;
using System.IO;

namespace IlvarTests
{
    public static class FlurryTests
    {
        static string Events()
        {
            return string.Join(" | ", PluginHost.TakeAnalyticsEvents());
        }

        public static void EventsReachThePluginWithTheirParametersAsJson()
        {
            PluginHost.NewCase();
            Dictionary<string, string> parameters = new Dictionary<string, string>();
            parameters["level"] = "3";
            parameters["price"] = "0.99";
            FlurryBinding.LogEvent("plain", false);
            FlurryBinding.LogEventWithParameters("none", null, true);
            FlurryBinding.LogEventWithParameters("some", parameters, false);
            FlurryBinding.EndTimedEvent("none");
            FlurryBinding.EndTimedEvent("some", parameters);
            FlurryBinding.EndTimedEvent("nulls", null);
            Check.Equal("plain untimed | none timed {} | some untimed {\"level\":\"3\", \"price\":\"0.99\"} | none ended {} | " +
                        "some ended {\"level\":\"3\", \"price\":\"0.99\"} | nulls ended {}", Events(), "the events in order");
            FlurryBinding.SetAge(31);
            FlurryBinding.SetGender("f");
            FlurryBinding.SetUserId("u1");
            FlurryBinding.SetSessionReportsOnCloseEnabled(true);
            FlurryBinding.SetSessionReportsOnPauseEnabled(false);
            string[][] attributes = { new[] { "age", "31" }, new[] { "gender", "f" }, new[] { "userId", "u1" }, new[] { "reportOnClose", "true" },
                                      new[] { "reportOnPause", "false" } };
            foreach (string[] row in attributes)
                Check.Equal(row[1], PluginHost.AnalyticsAttribute(row[0]), row[0]);
            // The local log file is off unless the settings turn it on.
            Check.False(File.Exists(Path.Combine(PluginHost.NewCase(), "Analytics.log")), "no log file by default");
        }

        public static void OffTheDeviceNothingReachesThePlugin()
        {
            PluginHost.NewCase();
            PluginHost.TakePluginCalls();
            PluginHost.SetOnDevice(false);
            try
            {
                FlurryBinding.StartSession("key");
                FlurryBinding.LogEvent("a", false);
                FlurryBinding.LogEventWithParameters("b", null, false);
                FlurryBinding.EndTimedEvent("c");
                FlurryBinding.SetAge(3);
                Check.Equal("", Events(), "no event");
                Check.Equal("", string.Join(" ", PluginHost.TakePluginCalls()), "no session");
                Check.Equal("", PluginHost.AnalyticsAttribute("age"), "no attribute");
            }
            finally
            {
                PluginHost.SetOnDevice(true);
            }
            FlurryBinding.StartSession("key");
            Check.Equal("StartSession(key)", string.Join(" ", PluginHost.TakePluginCalls()), "on the device the session starts");
        }

        public static void WithAnAddressTheServerGetsEachEvent()
        {
            PluginHost.NewCase();
            string address = PluginHost.StartServer("{\"/events\": {\"body\": \"ok\"}}") + "/events";
            PluginHost.WriteSettings("{\"analytics\": {\"address\": \"" + address + "\"}}");
            Dictionary<string, string> parameters = new Dictionary<string, string>();
            parameters["level"] = "3";
            FlurryBinding.LogEvent("opened", true);
            FlurryBinding.LogEventWithParameters("won", parameters, false);
            FlurryBinding.EndTimedEvent("opened");
            Check.True(PluginHost.FinishRequests(), "sent");
            string[] requests = PluginHost.ServerRequests();
            Array.Sort(requests, string.CompareOrdinal);
            Check.Equal("POST /events||{\"event\":\"opened\",\"kind\":\"end\",\"parameters\":{},\"timed\":false} | " +
                        "POST /events||{\"event\":\"opened\",\"kind\":\"log\",\"parameters\":{},\"timed\":true} | " +
                        "POST /events||{\"event\":\"won\",\"kind\":\"log\",\"parameters\":{\"level\":\"3\"},\"timed\":false}",
                        string.Join(" | ", requests), "one POST per event");
            Check.Equal(3, PluginHost.TakeAnalyticsEvents().Length, "and logged");
        }

        // The service's answer is not read: one sent without end holds no connection.
        public static void AnEndlessAnswerEndsThePostAtItsStatus()
        {
            PluginHost.NewCase();
            string address = PluginHost.StartServer("{\"/events\": {\"raw\": \"HTTP/1.1 200 OK\\r\\n\\r\\n\", \"raw_repeat\": \"" +
                                                    new string('x', 4096) + "\"}}") + "/events";
            PluginHost.WriteSettings("{\"analytics\": {\"address\": \"" + address + "\"}}");
            FlurryBinding.LogEvent("opened", false);
            Check.True(PluginHost.FinishRequests(), "the post ended");
            Check.Equal(1, PluginHost.ServerRequests().Length, "it was sent");
        }
    }
}
