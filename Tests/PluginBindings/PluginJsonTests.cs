using System;
using System.Collections;
using System.Collections.Generic;

namespace IlvarTests
{
    public static class PluginJsonTests
    {
        public static void DecodesLenientlyAndRefusesBrokenText()
        {
            // text, the decoded value as Plugins.Describe writes it ("null" also for a failed decode)
            string[][] cases = {
                new[] { "12.5", "12.5" },
                new[] { "-3e2", "-300" },
                new[] { "\"hi\"", "\"hi\"" },
                new[] { " true", "true" },
                new[] { "nullx", "null" },
                new[] { "[]", "ArrayList[]" },
                new[] { "{}", "Hashtable{}" },
                new[] { "[1 2]", "ArrayList[1, 2]" },
                new[] { "[1,,2,]", "ArrayList[1, 2]" },
                new[] { "{\"a\":1 \"b\":2,,}", "Hashtable{a: 1, b: 2}" },
                new[] { "{\"a\":1,\"a\":2}", "Hashtable{a: 2}" },
                new[] { "[1] trailing {", "ArrayList[1]" },
                new[] { "\"abc", "null" },
                new[] { "[1, 2", "null" },
                new[] { "{\"a\":1", "null" },
                new[] { "[[1], {\"a\":\"b}]", "null" },
                new[] { "[[1], [2]", "null" },
                new[] { "{\"a\" 1}", "null" },
                new[] { "[-]", "null" },
                new[] { "[1+-2]", "null" },
                new[] { "[}", "null" },
                new[] { "", "null" },
                new[] { "\"a\\qb\"", "\"ab\"" },
                new[] { "\"\\t\\u00e9\\/\\\"\\\\\"", "\"\t\u00e9/\"\\\"" },
                new[] { "\"\\u00E9\"", "\"\u00e9\"" },
                new[] { "\"\\u12\"", "null" },
                new[] { "\"\\uzzzz\"", "null" },
                new[] { "\"\\ud83d\\ude00\"", "\"\U0001F600\"" },
                new[] { "\"\\ud83d\"", "null" },
                new[] { "\"\\ude00\"", "null" },
                new[] { "\"\\ud83dx\"", "null" },
            };
            foreach (string[] row in cases)
                Check.Equal(row[1], Plugins.Describe(PluginJson.Decode(row[0])), row[0]);
            Check.True(PluginJson.Decode(null) == null, "null text");
            Check.True(PluginJson.DecodeList("{}") == null && PluginJson.DecodeList("[1]").Count == 1, "DecodeList only lists");
            Check.True(PluginJson.DecodeDictionary("[]") == null && PluginJson.DecodeDictionary("{\"k\":null}").ContainsKey("k"), "DecodeDictionary only tables");
        }

        public static void NestingPastTheLimitFailsWithoutExhaustingTheStack()
        {
            // depth, decodes
            object[][] cases = { new object[] { PluginJson.MaxDepth, true }, new object[] { PluginJson.MaxDepth + 1, false }, new object[] { 100000, false } };
            foreach (object[] row in cases)
            {
                int depth = (int)row[0];
                string text = new string('[', depth) + new string(']', depth);
                Check.Equal((bool)row[1], PluginJson.Decode(text) != null, "depth " + depth);
            }
        }

        class Unsupported
        {
        }

        public static void EncodesTheKindsItKnowsAndNothingElse()
        {
            Hashtable one = new Hashtable();
            one["k"] = new ArrayList { 1, "x" };
            Dictionary<string, string> texts = new Dictionary<string, string>();
            texts["a"] = "1";
            Hashtable bad = new Hashtable();
            bad["fine"] = 1;
            bad["object"] = new Unsupported();
            // value, text (null: not encodable)
            object[][] cases = {
                new object[] { null, "null" },
                new object[] { "a\tb/\u00e9\"\\\u0001", "\"a\\tb/\\u00e9\\\"\\\\\\u0001\"" },
                new object[] { "\U0001F600", "\"\\ud83d\\ude00\"" },
                new object[] { 'c', "\"c\"" },
                new object[] { 1.25m, "\"1.25\"" },
                new object[] { 0.1f, "0.100000001490116" },
                new object[] { 3, "3" },
                new object[] { (byte)7, "7" },
                new object[] { 1e20, "1E+20" },
                new object[] { 0.99, "0.99" },
                new object[] { true, "true" },
                new object[] { new[] { 1, 2 }, "[1, 2]" },
                new object[] { new List<string> { "a", null }, "[\"a\", null]" },
                new object[] { one, "{\"k\":[1, \"x\"]}" },
                new object[] { texts, "{\"a\":\"1\"}" },
                new object[] { new Dictionary<string, string>(), "{}" },
                new object[] { bad, null },
                new object[] { new object[] { 1, new Unsupported() }, null },
                new object[] { double.NaN, null },
                new object[] { double.PositiveInfinity, null },
                new object[] { new ArrayList { float.NegativeInfinity }, null },
                new object[] { new Unsupported(), null },
            };
            foreach (object[] row in cases)
                Check.Equal((string)row[1], PluginJson.Encode(row[0]), Plugins.Describe(row[0]));
            Check.Equal("{\"a\":\"1\"}", PluginJson.EncodeDictionary(texts), "EncodeDictionary");
            Check.Equal("{\"k\":[1, \"x\"]}", PluginJson.EncodeTable(one), "EncodeTable");
        }

        public static void WhatItWritesItReadsBack()
        {
            Hashtable table = new Hashtable();
            table["text"] = "line\nnext \U0001F600 \u00e9";
            table["list"] = new ArrayList { 1.5, false, null, "" };
            table["nested"] = new Hashtable { { "n", -2e-7 } };
            string text = PluginJson.Encode(table);
            Check.Equal(Plugins.Describe(table), Plugins.Describe(PluginJson.Decode(text)), text);
        }
    }
}
