using System;
using System.Collections;
using System.Collections.Generic;
using System.Runtime.CompilerServices;

namespace IlvarTests
{
    // The local back ends and the frame loop (Tests/PluginBindings/PluginBindingsTests.cpp).
    public static class PluginHost
    {
        // A fresh data folder on the device, the iCloud store available and empty; returns the folder.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern string NewCase();

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void SetOnDevice(bool onDevice);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void SetCloudAvailability(bool keyValueStore, bool documentStore);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void ReportEntitlementsMissing();

        // The iCloud entry points called since the last take: "name(arguments)".
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern string[] TakeCloudCalls();

        // "<name> timed" or "<name> untimed", in order.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern string[] TakeAnalyticsEvents();

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern string StoreFilePath();

        // Writes what changed and forgets the store, as at exit.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void CloseStore();

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern bool WriteStoreFromAnotherProcess(string text);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern bool WaitForMessages(int count);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern int QueuedMessageCount();

        // Plugin messages, then the behaviours' Update.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void RunFrame();

        // Through the plugins' entry point SendMessageToManaged.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void PostMessage(string objectName, string methodName, string text);

        // The general plugin's screens up, oldest first: "kind|title|message|button,button".
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern string[] Screens();

        // Taps a button of the oldest screen, with the prompt fields' texts.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern bool Tap(int button, string[] fieldTexts);

        // "pause" and "resume" as the general plugin asked for them.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern string[] TakePauses();

        // The Game Center, general and analytics back ends' recorded calls.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern string[] TakePluginCalls();

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern string Outbox();

        // The analytics user attribute last set: "age", "gender", "userId", "reportOnClose", "reportOnPause".
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern string AnalyticsAttribute(string name);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void SetNotificationTypes(int types);

        // Sets the one other player of the local Game Center store.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void AddGameCenterPlayer(string playerId, string alias, bool isFriend);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern bool WaitForStore();

        // Forgets what the store holds in memory, as a new run does.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void RestartStore();

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void WaitForPhotos();

        // A one-colour PNG of that size at the path.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern bool WritePhoto(string path, int width, int height);

        // "x,y,width,height url", or "" when not shown.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern string InlineWebView();

        // The oldest screen's colour fractions joined by " " (three decimals).
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern string ScreenColors();

        // Replaces the services settings file of the case's library folder.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void WriteSettings(string json);

        // A loopback server with the routes (path to {"status", "body"}); returns its base address,
        // "http://127.0.0.1:port". A new case stops it.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern string StartServer(string routesJson);

        // "METHOD path|Authorization header|body", in arrival order.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern string[] ServerRequests();

        // Every later OAuth header of the back ends uses these; empty texts: fresh ones again.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void FixOAuthNonceAndTimestamp(string nonce, string timestamp);

        // Waits for the back ends' web requests to end (their answers wait for the next frame).
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern bool FinishRequests();

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern string LibraryFolder();

        // The file's permission bits; -1 when it does not exist.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern int FileMode(string path);
    }

    public static class Plugins
    {
        public static string Calls()
        {
            return string.Join(" ", PluginHost.TakeCloudCalls());
        }

        public static string[] Logs()
        {
            return TestHost.TakeLogMessages();
        }

        public static int CountStartingWith(string[] logs, string prefix)
        {
            int count = 0;
            foreach (string entry in logs)
            {
                if (entry.StartsWith(prefix))
                    ++count;
            }
            return count;
        }

        // Runs a class-wide constructor again, as at the class's first use in a new run.
        public static void Restart(Type type)
        {
            type.TypeInitializer.Invoke(null, null);
        }

        public static string Describe(object value)
        {
            if (value == null)
                return "null";
            if (value is string)
                return "\"" + value + "\"";
            if (value is bool)
                return (bool)value ? "true" : "false";
            if (value is double)
                return ((double)value).ToString("R", System.Globalization.CultureInfo.InvariantCulture);
            if (value is float)
                return ((float)value).ToString("R", System.Globalization.CultureInfo.InvariantCulture) + "f";
            IDictionary dictionary = value as IDictionary;
            if (dictionary != null)
            {
                List<string> members = new List<string>();
                foreach (DictionaryEntry entry in dictionary)
                    members.Add(entry.Key + ": " + Describe(entry.Value));
                members.Sort(string.CompareOrdinal);
                return value.GetType().Name + "{" + string.Join(", ", members.ToArray()) + "}";
            }
            IList list = value as IList;
            if (list != null)
            {
                List<string> elements = new List<string>();
                foreach (object element in list)
                    elements.Add(Describe(element));
                return value.GetType().Name + "[" + string.Join(", ", elements.ToArray()) + "]";
            }
            return value.ToString();
        }
    }
}
