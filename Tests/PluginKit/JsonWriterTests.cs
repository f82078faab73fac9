using System;
using System.Collections;
using System.Collections.Generic;
using System.Globalization;
using System.Threading;

namespace IlvarTests
{
    public class WrittenFields
    {
        public int a = 1;
        private string b = "x";
        public int Auto { get; set; }
        private int Explicit { get { return 3; } }
        public int this[int index] { get { return index; } }

        public WrittenFields()
        {
            Auto = 2;
        }

        public string B { set { b = value; } }

        public string ReadB()
        {
            return b;
        }
    }

    public class ThrowingProperty
    {
        public int first = 1;
        public int Bad { get { throw new InvalidOperationException("the getter failed"); } }
        public int Last { get { return 3; } }
    }

    public class SelfHolder
    {
        public SelfHolder next;
        public int n = 5;
    }

    public static class JsonWriterTests
    {
        // Value, its JSON text. Under a comma-decimal culture: numbers still write '.'.
        public static void TheTableOfValues()
        {
            Thread.CurrentThread.CurrentCulture = new CultureInfo("de-DE");
            Hashtable numberKey = new Hashtable();
            numberKey[7] = "x";
            ArrayList mixed = new ArrayList { true, 2, null };
            Dictionary<string, object> generic = new Dictionary<string, object> { { "l", new List<object> { 1.5, "s" } } };
            object[][] cases = {
                new object[] { null, "null" },
                new object[] { numberKey, "{\"7\":\"x\"}" },
                new object[] { "\u00e9", "\"\\u00e9\"" },
                new object[] { "\t", "\"\\t\"" },
                new object[] { "/", "\"/\"" },
                new object[] { "q\"b\\\b\f\n\r\u0001\u007f~", "\"q\\\"b\\\\\\b\\f\\n\\r\\u0001\\u007f~\"" },
                new object[] { "\U0001F600", "\"\U0001F600\"" },
                new object[] { mixed, "[true, 2, null]" },
                new object[] { generic, "{\"l\":[1.5, \"s\"]}" },
                new object[] { new int[] { 1, 2 }, "[1, 2]" },
                new object[] { new DateTime(1970, 1, 1, 0, 0, 1), "\"1000\"" },
                new object[] { new DateTime(1970, 1, 1, 0, 0, 1, DateTimeKind.Local), "\"1000\"" },
                new object[] { new DateTime(1970, 1, 2, 0, 0, 0, 500, DateTimeKind.Utc), "\"86400500\"" },
                new object[] { 1e20, "1E+20" },
                new object[] { 1.0 / 3.0, "0.3333333333333333" },
                new object[] { 1f / 3f, "0.33333334" },
                new object[] { double.NaN, "null" },
                new object[] { float.NegativeInfinity, "null" },
                new object[] { 0.1f, "0.1" },
                new object[] { 1.5, "1.5" },
                new object[] { -2.5e-10, "-2.5E-10" },
                new object[] { long.MaxValue, "9223372036854775807" },
                new object[] { (byte)200, "200" },
                new object[] { 'c', "\"c\"" },
                new object[] { false, "false" },
                new object[] { new WrittenFields(), "{\"a\":1, \"b\":\"x\", \"Auto\":2, \"Explicit\":3}" },
            };
            foreach (object[] row in cases)
                Check.Equal(row[1], JsonCodec.Encode(row[0]), Kit.Describe(row[0]));
            Check.Equal("[1]", JsonHelpers.ListToJson(new ArrayList { 1 }), "ListToJson");
            Check.Equal("{}", JsonHelpers.DictionaryToJson(new Hashtable()), "DictionaryToJson");
            Check.Equal("\"s\"", JsonHelpers.ObjectToJson("s"), "ObjectToJson");
            Check.Equal("true", JsonCodec.ToJson(true), "ToJson");
            Check.NothingLogged("all written");
        }

        public static void WrittenTextReadsBack()
        {
            Hashtable value = new Hashtable();
            value["list"] = new ArrayList { 1.25, "a\u00e9\n\u0001", false, null };
            value["text"] = "tab\there \"quoted\" back\\slash";
            value["nested"] = new Hashtable { { "n", -3.0 } };
            Check.Equal(Kit.Describe(value), Kit.Describe(JsonCodec.Decode(JsonCodec.Encode(value))), "the same value");

            // Value, what reads back (numbers read as doubles). Each text is whole JSON: the reader
            // neither raises nor logs.
            Hashtable failing = new Hashtable();
            failing["me"] = new ThrowingProperty();
            failing["self"] = failing;
            failing["kept"] = 1;
            object[][] cases = {
                new object[] { double.MaxValue, double.MaxValue },
                new object[] { -double.MaxValue, -double.MaxValue },
                new object[] { double.Epsilon, double.Epsilon },
                new object[] { 0.1, 0.1 },
                new object[] { 1.0 / 3.0, 1.0 / 3.0 },
                new object[] { 0.1f, 0.1f },
                new object[] { float.MaxValue, float.MaxValue },
                new object[] { 'c', "c" },
                new object[] { "\U0001F600 \u00e9", "\U0001F600 \u00e9" },
            };
            foreach (object[] row in cases)
            {
                string text = JsonCodec.Encode(new ArrayList { row[0] });
                ArrayList back = JsonCodec.Decode(text) as ArrayList;
                // A float reads back as the double nearest its digits: the same float.
                object got = back != null && back.Count == 1 && row[0] is float ? (object)(float)(double)back[0] : back != null && back.Count == 1 ? back[0] : null;
                Check.True(row[1].Equals(got), Kit.Describe(row[0]) + " as " + text);
            }
            Kit.Logs();
            foreach (object nonFinite in new object[] { double.NaN, double.PositiveInfinity, float.NaN })
            {
                ArrayList back = JsonCodec.Decode(JsonCodec.Encode(new ArrayList { nonFinite, 1 })) as ArrayList;
                Check.True(back != null && back.Count == 2 && back[0] == null, Kit.Describe(nonFinite) + " reads back as null");
            }
            Hashtable read = JsonCodec.Decode(JsonCodec.Encode(failing)) as Hashtable;
            Check.True(read != null && read.Count == 2 && read.ContainsKey("me") && !read.ContainsKey("self"), "the failing value left out whole: " + Kit.Describe(read));
        }

        public static void AThrowingPropertyLogsOnceAndTheRestIsWritten()
        {
            Kit.Logs();
            Check.Equal("{\"first\":1, \"Last\":3}", JsonCodec.Encode(new ThrowingProperty()), "without the failing member");
            string[] logs = Kit.Logs();
            Check.True(logs.Length == 1 && logs[0].Contains("the getter failed"), "one message with the error: " + string.Join(" | ", logs));
            Check.Equal("[1, {\"first\":1, \"Last\":3}, 2]", JsonCodec.Encode(new ArrayList { 1, new ThrowingProperty(), 2 }), "inside a list");
            Check.Equal(1, Kit.Logs().Length, "again once");
        }

        // A value holding itself would recurse until the stack ends the process.
        public static void CyclesAndDeepNestingLogOnceAndTheTextComesBack()
        {
            Kit.Logs();
            ArrayList alone = new ArrayList();
            alone.Add(alone);
            Check.Equal("[]", JsonCodec.Encode(alone), "a list holding itself");
            Check.Equal(1, Kit.Logs().Length, "logged once");

            ArrayList list = new ArrayList { 1 };
            list.Add(list);
            list.Add(list);
            list.Add(2);
            Check.Equal("[1, 2]", JsonCodec.Encode(list), "a list holding itself twice");
            Check.Equal(2, Kit.Logs().Length, "each refused element logged");

            Hashtable table = new Hashtable();
            table["self"] = table;
            Check.Equal("{}", JsonCodec.Encode(table), "a dictionary holding itself");
            SelfHolder holder = new SelfHolder();
            holder.next = holder;
            Check.Equal("{\"n\":5}", JsonCodec.Encode(holder), "an object holding itself");
            Check.Equal(2, Kit.Logs().Length, "one each");

            // Shared but not cyclic: written twice.
            ArrayList shared = new ArrayList { 1 };
            Check.Equal("[[1], [1]]", JsonCodec.Encode(new ArrayList { shared, shared }), "a shared list");
            Check.NothingLogged("sharing is no cycle");

            ArrayList deep = new ArrayList();
            ArrayList inner = deep;
            for (int i = 0; i < 100000; ++i)
            {
                ArrayList next = new ArrayList();
                inner.Add(next);
                inner = next;
            }
            string text = JsonCodec.Encode(deep);
            Check.Equal(512, Kit.CountOf(text, '['), "512 levels written");
            Check.Equal(512, Kit.CountOf(text, ']'), "and closed");
            string[] logs = Kit.Logs();
            Check.True(logs.Length == 1 && logs[0].Contains("512"), "one message: " + string.Join(" | ", logs));
        }
    }
}
