// The kit's JSON facade: decoding that logs what did not decode, and encoding that always answers.
public static class JsonCodec
{
    private const string kDecodeFailure = "JSON text did not decode to a value: ";

    // Plain mode: objects as hash tables, arrays as array lists.
    public static object Decode(string text)
    {
        return Decode(text, false);
    }

    // genericMode: objects as Dictionary<string, object>, arrays as List<object>. Null, with one log
    // message holding the text, for malformed text, no text, or the literal null. Number text that
    // does not convert and \u escapes that are not hexadecimal raise FormatException, unlogged.
    public static object Decode(string text, bool genericMode)
    {
        object result = JsonTextParser.Parse(text, genericMode);
        if (result == null)
            DebugDump.LogObject(kDecodeFailure + text);
        return result;
    }

    // Never null: what fails inside the value is logged and left out.
    public static string Encode(object value)
    {
        return JsonTextBuilder.Write(value);
    }

    // The names the plugin bindings call.
    public static object DecodeJson(string text, bool genericMode)
    {
        return Decode(text, genericMode);
    }

    public static string ToJson(object value)
    {
        return Encode(value);
    }
}
