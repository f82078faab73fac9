using System;
using System.Collections;
using System.Collections.Generic;

namespace IlvarTests
{
    public static class KitUtilityTests
    {
        public static void UrlQueryParsing()
        {
            string[][] cases = {
                new[] { "x?a=1&b=2", "{a: \"1\", b: \"2\"}" },
                new[] { "a=1", "{a: \"1\"}" },
                new[] { "x?a", "{a: \"\"}" },
                new[] { "x?a=1?b=2", "{x?a: \"1?b\"}" },
                new[] { "x?a=1=2&b=%20+", "{a: \"1\", b: \"%20+\"}" },
                new[] { "x?a=1&a=2", "{a: \"2\"}" },
            };
            foreach (string[] row in cases)
                Check.Equal(row[1], Kit.Describe(UrlQuery.Parse(row[0])), row[0]);
        }

        public static void RandomLettersSpanAToZ()
        {
            string five = RandomText.Letters(5);
            Check.Equal(5, five.Length, "five letters");
            Check.Equal("", RandomText.Letters(0), "none");
            Check.Equal("", RandomText.Letters(-3), "a negative count");
            Check.True(RandomText.Shared() == RandomText.Shared(), "one shared generator");
            // Every letter, and nothing else, comes up in a long run.
            bool[] seen = new bool[26];
            foreach (char c in five + RandomText.Letters(5000))
            {
                if (c < 'A' || c > 'Z')
                {
                    Check.Fail("not a capital letter: " + (int)c);
                    return;
                }
                seen[c - 'A'] = true;
            }
            Check.True(Array.TrueForAll(seen, s => s), "every letter from A to Z");
        }

        public static void EpochSecondsRoundHalvesToEven()
        {
            DateTime epoch = new DateTime(1970, 1, 1, 0, 0, 0, DateTimeKind.Utc);
            object[][] cases = {
                new object[] { epoch.AddMilliseconds(1500), 2L },
                new object[] { epoch.AddMilliseconds(2500), 2L },
                new object[] { epoch.AddMilliseconds(2501), 3L },
                new object[] { epoch.AddMilliseconds(499), 0L },
                new object[] { epoch.AddMilliseconds(-1500), -2L },
                new object[] { new DateTime(1970, 1, 1, 0, 0, 3, DateTimeKind.Local), 3L },
                new object[] { new DateTime(2001, 9, 9, 1, 46, 40), 1000000000L },
            };
            foreach (object[] row in cases)
                Check.Equal(row[1], EpochTime.Seconds((DateTime)row[0]), ((DateTime)row[0]).ToString("o"));
        }

        public static void DumpIndentsListsOneUnitDeeperThanKeys()
        {
            Kit.Logs();
            Hashtable value = new Hashtable();
            value["k"] = new ArrayList { 1, new ArrayList { "deep" } };
            DebugDump.LogObject(value);
            string[] logs = Kit.Logs();
            Check.Equal(1, logs.Length, "one message");
            if (logs.Length != 1)
                return;
            List<string> lines = new List<string>(logs[0].Substring("[Log] ".Length).Split('\n'));
            int key = lines.IndexOf("k:");
            Check.True(key >= 0, "the key line without indent: " + logs[0]);
            Check.True(lines.IndexOf("\t1") > key, "the element one unit deeper, after the key");
            Check.True(lines.Contains("\t\tdeep"), "a nested list's element one unit deeper again");

            DebugDump.LogObject("plain");
            DebugDump.LogObject(null);
            logs = Kit.Logs();
            Check.True(logs.Length == 2 && logs[0] == "[Log] plain\n" && logs[1] == "[Log] ", "a scalar, then nothing: " + string.Join(" | ", logs));

            // Values that would recurse until the stack ends the process: one message each.
            ArrayList alone = new ArrayList { 1 };
            alone.Add(alone);
            Hashtable table = new Hashtable();
            table["self"] = new ArrayList { table };
            ArrayList deep = new ArrayList();
            ArrayList inner = deep;
            for (int i = 0; i < 100000; ++i)
            {
                ArrayList next = new ArrayList();
                inner.Add(next);
                inner = next;
            }
            foreach (object held in new object[] { alone, table, deep })
                DebugDump.LogObject(held);
            logs = Kit.Logs();
            Check.Equal(3, logs.Length, "one message each");
            if (logs.Length == 3)
            {
                Check.True(logs[0].Contains("\t1\n") && logs[0].Contains("(holds itself)"), "the list's element, then the cycle: " + logs[0]);
                Check.True(logs[1].Contains("self:") && logs[1].Contains("(holds itself)"), "the dictionary through its list: " + logs[1]);
                Check.True(logs[2].Contains("(nested deeper than 512 levels)"), "the deep list cut off");
            }
        }
    }
}
