using System;
using System.Collections;
using System.Collections.Generic;
using System.Globalization;
using System.Threading;

namespace IlvarTests
{
    public static class JsonReaderTests
    {
        private const string kFormatError = "FormatException";

        // Input, what it decodes to (Kit.Describe) or the error it raises, and the log messages of
        // JsonCodec.Decode.
        private static readonly object[][] kCases = {
            new object[] { "", "null", 1 },
            new object[] { " \t\n\r", "null", 1 },
            new object[] { "null", "null", 1 },
            new object[] { "{\"a\":1,\"a\":2}", "{a: 2}", 0 },
            new object[] { "[1,,2]", "[1, 2]", 0 },
            new object[] { "[,1]", "[1]", 0 },
            new object[] { "[1 2]", "[1, 2]", 0 },
            new object[] { "{\"a\":1 \"b\":2,,}", "{a: 1, b: 2}", 0 },
            new object[] { "[1,}]", "null", 1 },
            new object[] { "{\"a\" 1}", "null", 1 },
            new object[] { "{a:1}", "null", 1 },
            new object[] { "{1:2}", "null", 1 },
            new object[] { "[1, 2", "null", 1 },
            new object[] { "{\"a\":}", "{a: null}", 0 },
            new object[] { "[true, false, null]", "[true, false, null]", 0 },
            new object[] { "truex", "true", 0 },
            new object[] { "\"\\u00e9\"", "\"\u00e9\"", 0 },
            new object[] { "\"\\u00E9\"", "\"\u00e9\"", 0 },
            new object[] { "\"\\ud83d\\ude00\"", "\"d83dde00\"", 0 },
            new object[] { "\"a\\qb\"", "\"ab\"", 0 },
            new object[] { "\"\\\"\\\\\\/\\b\\f\\n\\r\\t\"", "\"\"\\/\b\f\n\r\t\"", 0 },
            new object[] { "\"ab\\u12", "null", 1 },
            new object[] { "\"abc", "null", 1 },
            new object[] { "\"\\uzzzz\"", kFormatError, 0 },
            new object[] { "[1-2]", kFormatError, 0 },
            new object[] { "[1e5e5]", kFormatError, 0 },
            new object[] { "1e400", kFormatError, 0 },
            new object[] { "123abc", "123", 0 },
            new object[] { "-2.5e3", "-2500", 0 },
            new object[] { "1.5", "1.5", 0 },
            new object[] { "[12,5]", "[12, 5]", 0 },
            new object[] { " {\"k\": [1, {\"n\": \"v\"}]} trailing", "{k: [1, {n: \"v\"}]}", 0 },
        };

        // Under a culture whose decimal separator is the comma: numbers still read with '.'.
        public static void TheTableOfTexts()
        {
            Thread.CurrentThread.CurrentCulture = new CultureInfo("de-DE");
            Kit.Logs();
            foreach (object[] row in kCases)
            {
                string text = (string)row[0];
                string got;
                try
                {
                    got = Kit.Describe(JsonCodec.Decode(text));
                }
                catch (Exception e)
                {
                    got = e.GetType().Name;
                }
                Check.Equal(row[1], got, text);
                Check.Equal((int)row[2], Kit.Logs().Length, text + ": log messages");
            }
        }

        public static void TheLogMessageHoldsTheText()
        {
            Kit.Logs();
            JsonCodec.Decode("[1,}]");
            string[] logs = Kit.Logs();
            Check.True(logs.Length == 1 && logs[0].StartsWith("[Log] ") && logs[0].Contains("[1,}]"), "one message with the text: " + string.Join(" | ", logs));
            Check.Equal(null, JsonTextParser.Parse("[1,}]", true), "the parser alone");
            Check.NothingLogged("the parser does not log");
        }

        public static void BothModesCollectionTypes()
        {
            const string text = "{\"o\":{\"x\":1},\"l\":[1],\"n\":1,\"b\":false,\"s\":\"x\"}";
            IDictionary plain = (IDictionary)JsonCodec.Decode(text);
            Check.True(plain is Hashtable, "plain object");
            Check.True(plain["o"] is Hashtable, "plain nested object");
            Check.True(plain["l"] is ArrayList, "plain array");
            Check.True(plain["n"] is double && plain["b"] is bool && plain["s"] is string, "plain scalars");

            IDictionary generic = (IDictionary)JsonCodec.Decode(text, true);
            Check.True(generic is Dictionary<string, object>, "generic object");
            Check.True(generic["o"] is Dictionary<string, object>, "generic nested object");
            Check.True(generic["l"] is List<object>, "generic array");
            Check.True(generic["n"] is double && generic["b"] is bool && generic["s"] is string, "generic scalars");
            Check.True(JsonTextParser.ParseGeneric("[]") is List<object>, "ParseGeneric");
            Check.NothingLogged("all decoded");
        }

        public static void HelpersGiveNullForAnotherKindWithoutAFurtherLog()
        {
            Kit.Logs();
            Check.Equal(null, JsonHelpers.ParseList("{}"), "ParseList of an object");
            Check.Equal(null, JsonHelpers.ParseDictionary("[]"), "ParseDictionary of an array");
            Check.Equal(null, JsonHelpers.ParseArrayList("{}"), "ParseArrayList of an object");
            Check.Equal(null, JsonHelpers.ParseHashtable("[]"), "ParseHashtable of an array");
            Check.Equal(null, JsonHelpers.ListFromJson("\"s\""), "ListFromJson of a string");
            Check.Equal(null, JsonHelpers.DictionaryFromJson("1"), "DictionaryFromJson of a number");
            Check.NothingLogged("another kind");

            Check.Equal("[1]", Kit.Describe(JsonHelpers.ParseList("[1]")), "ParseList");
            Check.Equal("{a: 1}", Kit.Describe(JsonHelpers.ParseDictionary("{\"a\":1}")), "ParseDictionary");
            Check.True(JsonHelpers.ParseArrayList("[1]") is ArrayList, "ParseArrayList");
            Check.True(JsonHelpers.ParseHashtable("{}") is Hashtable, "ParseHashtable");
            Check.Equal(2.0, JsonHelpers.ParseValue("2"), "ParseValue");
            Check.Equal(true, JsonHelpers.ObjectFromJson("true"), "ObjectFromJson");
            Check.Equal("[]", Kit.Describe(JsonCodec.DecodeJson("[]", true)), "DecodeJson");
            Check.NothingLogged("the kinds promised");

            Check.Equal(null, JsonHelpers.ParseList("[1,}]"), "ParseList of malformed text");
            Check.Equal(1, Kit.Logs().Length, "only the decoder's message");
        }

        // Each level is a stack frame of the reader: deep text fails as malformed text does.
        public static void NestingStopsAt512Levels()
        {
            Kit.Logs();
            Check.Equal(null, JsonCodec.Decode(Kit.Repeat("[", 100000)), "100,000 '['");
            Check.Equal(1, Kit.Logs().Length, "logged as malformed");

            object deepest = JsonCodec.Decode(Kit.Repeat("[", 512) + Kit.Repeat("]", 512));
            int depth = 0;
            for (IList list = deepest as IList; list != null; list = list.Count > 0 ? list[0] as IList : null)
                ++depth;
            Check.Equal(512, depth, "512 levels read");
            Check.Equal(null, JsonCodec.Decode(Kit.Repeat("{\"a\":", 513) + "1" + Kit.Repeat("}", 513)), "513 levels of objects");
            Check.Equal(null, JsonCodec.Decode(Kit.Repeat("[", 513) + Kit.Repeat("]", 513)), "513 levels of arrays");
            Check.Equal(2, Kit.Logs().Length, "each logged");
        }
    }
}
