using System.Collections;
using System.Collections.Generic;

// Typed decoding and encoding for the plugin bindings. A decoded value of another kind than the one
// promised gives null without a further log message (JsonCodec.Decode logs what did not decode).
public static class JsonHelpers
{
    public static string ListToJson(IList list)
    {
        return JsonCodec.Encode(list);
    }

    public static string DictionaryToJson(IDictionary dictionary)
    {
        return JsonCodec.Encode(dictionary);
    }

    public static string ObjectToJson(object value)
    {
        return JsonCodec.Encode(value);
    }

    public static List<object> ParseList(string text)
    {
        return JsonCodec.Decode(text, true) as List<object>;
    }

    public static Dictionary<string, object> ParseDictionary(string text)
    {
        return JsonCodec.Decode(text, true) as Dictionary<string, object>;
    }

    public static ArrayList ParseArrayList(string text)
    {
        return JsonCodec.Decode(text) as ArrayList;
    }

    public static Hashtable ParseHashtable(string text)
    {
        return JsonCodec.Decode(text) as Hashtable;
    }

    public static object ParseValue(string text)
    {
        return JsonCodec.Decode(text);
    }

    // The names the plugin bindings call.
    public static object ObjectFromJson(string text)
    {
        return ParseValue(text);
    }

    public static List<object> ListFromJson(string text)
    {
        return ParseList(text);
    }

    public static Dictionary<string, object> DictionaryFromJson(string text)
    {
        return ParseDictionary(text);
    }
}
