using System;
using System.Collections;
using System.Collections.Generic;
using System.Globalization;
using System.Runtime.CompilerServices;
using System.Text;

namespace IlvarTests
{
    // The loopback server of the token-request group (Tests/PluginKit/PluginKitTests.cpp).
    public static class KitHost
    {
        // "http://127.0.0.1:<port><path>"; null without a server.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern string ServerURL(string path);

        // The header of the path's first request; "<none>" or "<no request>".
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern string ReceivedHeader(string path, string name);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern string ReceivedMethod(string path);

        // A loopback URL where nothing listens.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern string RefusedURL(string path);
    }

    public static class Kit
    {
        // A decoded value as text that shows its kinds: strings quoted, numbers in their shortest
        // round-trip form, members sorted by key.
        public static string Describe(object value)
        {
            if (value == null)
                return "null";
            if (value is string)
                return "\"" + value + "\"";
            if (value is bool)
                return (bool)value ? "true" : "false";
            if (value is double)
                return ((double)value).ToString("R", CultureInfo.InvariantCulture);
            IDictionary dictionary = value as IDictionary;
            if (dictionary != null)
            {
                List<string> members = new List<string>();
                foreach (DictionaryEntry entry in dictionary)
                    members.Add(entry.Key + ": " + Describe(entry.Value));
                members.Sort(string.CompareOrdinal);
                return "{" + string.Join(", ", members.ToArray()) + "}";
            }
            IList list = value as IList;
            if (list != null)
            {
                List<string> elements = new List<string>();
                foreach (object element in list)
                    elements.Add(Describe(element));
                return "[" + string.Join(", ", elements.ToArray()) + "]";
            }
            return value.GetType().Name + " " + value;
        }

        // The log entries since the last take.
        public static string[] Logs()
        {
            return TestHost.TakeLogMessages();
        }

        public static string Repeat(string text, int count)
        {
            StringBuilder builder = new StringBuilder(text.Length * count);
            for (int i = 0; i < count; ++i)
                builder.Append(text);
            return builder.ToString();
        }

        public static int CountOf(string text, char c)
        {
            int count = 0;
            foreach (char each in text)
            {
                if (each == c)
                    ++count;
            }
            return count;
        }
    }
}
