using System;
using IlvarEngine;
using IlvarGame;
using IlvarGame.Presentation;

namespace IlvarTests
{
    public static class BootstrapTests
    {
        static int Copies(string name)
        {
            int count = 0;
            foreach (GameObject found in IlvarEngine.Object.FindObjectsOfType(typeof(GameObject)))
                count += found.name == name + "(Clone)" ? 1 : 0;
            return count;
        }

        static AppBootstrap Boot(GameObject prefab, GameObject parent, bool flagB)
        {
            return Scene.Add<AppBootstrap>("Bootstrap", b =>
            {
                b.servicePrefabs = new[] { prefab, null };
                b.prefabParent = parent;
                b.pluginFlagA = false;
                b.pluginFlagB = flagB;
            });
        }

        public static void TheFirstInstanceStaysAndALaterOneDestroysItself()
        {
            PresentationHost.NewCase();
            AppBootstrap.Instance = null;
            ServiceManager services = Scene.Add<ServiceManager>("Services", null);
            GameObject prefab = new GameObject("ServicePrefab");
            GameObject parent = new GameObject("Parent");
            Scene.PluginCalls();
            PresentationHost.TakeAnalyticsEvents();

            AppBootstrap first = Boot(prefab, parent, true);
            Check.True(AppBootstrap.Instance == first, "the shared instance");
            Check.Equal(1, Copies("ServicePrefab"), "one copy, the empty entry skipped");
            Check.Equal(1, parent.transform.childCount, "under the parent");
            string calls = Scene.PluginCalls();
            Check.True(calls.StartsWith("StartSession()"), "the analytics session starts: " + calls);
            Check.True(calls.Contains("AuthenticateLocalPlayer()"), "the online services start: " + calls);
            string[] events = PresentationHost.TakeAnalyticsEvents();
            Check.True(events.Length == 1 && events[0] == PresentationTexts.DeviceModelEventPrefix + SystemInfo.deviceModel,
                       "the device model recorded: " + string.Join("|", events));
            Check.True(AnalyticsLog.Enabled && !AnalyticsLog.Trace, "the two switches copied");

            AppBootstrap second = Boot(prefab, parent, true);
            Check.True(second == null, "the new object is destroyed at once");
            Check.True(AppBootstrap.Instance == first, "the first stays the instance");
            Check.Equal(1, Copies("ServicePrefab"), "no prefab copied twice");
            Check.True(Scene.PluginCalls().Contains("AuthenticateLocalPlayer()"), "the online services are still asked");

            Scene.Destroy(first);
            Scene.Destroy(services);
            IlvarEngine.Object.DestroyImmediate(prefab);
            IlvarEngine.Object.DestroyImmediate(parent);
            AnalyticsLog.Enabled = true;
            TestHost.TakeLogMessages();
        }

        // The types of the last push registration the plugin was asked for; 0 when none.
        public static int RequestedNotificationTypes(string[] calls)
        {
            const string prefix = "RegisterForRemoteNotifications(";
            int types = 0;
            foreach (string call in calls)
            {
                if (call.StartsWith(prefix))
                    types = int.Parse(call.Substring(prefix.Length, call.Length - prefix.Length - 1));
            }
            return types;
        }

        public static void NotificationsOffWithNoStoredChoiceStoreOne()
        {
            // enabled notification types, stored choice before (-1 none), stored afterwards (-1 none),
            // the types registered for (0: no registration)
            int[][] cases = { new[] { 0, -1, 1, 7 }, new[] { 0, 0, 0, 0 }, new[] { 4, -1, -1, 0 }, new[] { 4, 1, 1, 7 } };
            foreach (int[] row in cases)
            {
                PresentationHost.NewCase();
                AppBootstrap.Instance = null;
                PresentationHost.TakePluginCalls();
                PresentationHost.SetNotificationTypes(row[0]);
                if (row[1] >= 0)
                    PrefStore.SetInt(PresentationTexts.NotificationPrefKey, row[1]);
                AppBootstrap boot = Boot(null, null, false);
                string what = "types " + row[0] + ", stored " + row[1];
                Check.Equal(row[2], PrefStore.HasKey(PresentationTexts.NotificationPrefKey)
                                        ? PrefStore.GetInt(PresentationTexts.NotificationPrefKey, -9) : -1, what);
                Check.Equal(row[3], RequestedNotificationTypes(PresentationHost.TakePluginCalls()), what + ": registration");
                Check.Equal(0, PresentationHost.TakeAnalyticsEvents().Length, what + ": analytics off sends nothing");
                Scene.Destroy(boot);
                PresentationHost.SetNotificationTypes(0);
            }
            AppBootstrap.Instance = null;
            AnalyticsLog.Enabled = true;
            TestHost.TakeLogMessages();
        }
    }
}
