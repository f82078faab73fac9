using System;
using System.Collections;
using System.Collections.Generic;
using System.Globalization;
using System.Text;

// A recursive-descent JSON reader over the text's characters, peeking and consuming tokens in place.
// Lenient where the kit's callers rely on it: commas between members and elements are optional and
// may repeat, a missing value reads as null, and whatever follows the first value is ignored.
// Malformed text gives null; two faults raise FormatException instead: number text that does not
// convert, and a \u escape that is not four hexadecimal digits. One reader per call.
public class JsonTextParser
{
    // Deeper nesting is refused as malformed: each level is a native stack frame, and a body of a
    // million '[' would otherwise end the process.
    public const int kMaxDepth = 512;

    private const string kWhitespace = " \t\n\r";
    private const string kNumberCharacters = "0123456789+-.eE";

    private readonly char[] m_Text;
    // false: hash tables and array lists; true: Dictionary<string, object> and List<object>.
    private readonly bool m_GenericMode;
    private int m_Depth;

    private JsonTextParser(string text, bool genericMode)
    {
        m_Text = text.ToCharArray();
        m_GenericMode = genericMode;
    }

    public static object Parse(string text, bool genericMode)
    {
        if (text == null)
            return null;
        JsonTextParser parser = new JsonTextParser(text, genericMode);
        int index = 0;
        bool success = true;
        object value = parser.ParseValue(ref index, ref success);
        return success ? value : null;
    }

    public static object ParseGeneric(string text)
    {
        return Parse(text, true);
    }

    private object ParseValue(ref int index, ref bool success)
    {
        switch (PeekToken(index))
        {
            case JsonTokenKind.String:
                return ParseString(ref index, ref success);
            case JsonTokenKind.Number:
                return ParseNumber(ref index);
            case JsonTokenKind.ObjectOpen:
                return ParseObject(ref index, ref success);
            case JsonTokenKind.ArrayOpen:
                return ParseArray(ref index, ref success);
            case JsonTokenKind.True:
                NextToken(ref index);
                return true;
            case JsonTokenKind.False:
                NextToken(ref index);
                return false;
            case JsonTokenKind.Null:
                NextToken(ref index);
                return null;
            default:
                return null;
        }
    }

    private object ParseObject(ref int index, ref bool success)
    {
        if (++m_Depth > kMaxDepth)
        {
            success = false;
            return null;
        }
        IDictionary result = m_GenericMode ? (IDictionary)new Dictionary<string, object>() : new Hashtable();
        NextToken(ref index);
        while (true)
        {
            JsonTokenKind token = PeekToken(index);
            if (token == JsonTokenKind.None)
                break;
            if (token == JsonTokenKind.Comma)
            {
                NextToken(ref index);
                continue;
            }
            if (token == JsonTokenKind.ObjectClose)
            {
                NextToken(ref index);
                --m_Depth;
                return result;
            }
            string key = ParseString(ref index, ref success);
            if (!success)
                return null;
            if (NextToken(ref index) != JsonTokenKind.Colon)
                break;
            object value = ParseValue(ref index, ref success);
            if (!success)
                return null;
            result[key] = value;
        }
        success = false;
        return null;
    }

    private object ParseArray(ref int index, ref bool success)
    {
        if (++m_Depth > kMaxDepth)
        {
            success = false;
            return null;
        }
        IList result = m_GenericMode ? (IList)new List<object>() : new ArrayList();
        // The '[' first, then each ',' that ends a pass.
        NextToken(ref index);
        while (true)
        {
            JsonTokenKind token = PeekToken(index);
            if (token == JsonTokenKind.None || token == JsonTokenKind.ObjectClose || token == JsonTokenKind.Colon)
                break;
            if (token == JsonTokenKind.Comma)
            {
                NextToken(ref index);
                continue;
            }
            if (token == JsonTokenKind.ArrayClose)
            {
                NextToken(ref index);
                --m_Depth;
                return result;
            }
            object value = ParseValue(ref index, ref success);
            if (!success)
                return null;
            result.Add(value);
        }
        success = false;
        return null;
    }

    // The opening quote is taken unchecked: a key that does not start with '"' reads to the end and
    // fails there.
    private string ParseString(ref int index, ref bool success)
    {
        SkipWhitespace(ref index);
        ++index;
        StringBuilder builder = new StringBuilder();
        while (index < m_Text.Length)
        {
            char c = m_Text[index++];
            if (c == '"')
                return builder.ToString();
            if (c != '\\')
            {
                builder.Append(c);
                continue;
            }
            if (index == m_Text.Length)
                break;
            c = m_Text[index++];
            switch (c)
            {
                case '"': builder.Append('"'); break;
                case '\\': builder.Append('\\'); break;
                case '/': builder.Append('/'); break;
                case 'b': builder.Append('\b'); break;
                case 'f': builder.Append('\f'); break;
                case 'n': builder.Append('\n'); break;
                case 'r': builder.Append('\r'); break;
                case 't': builder.Append('\t'); break;
                case 'u':
                    if (m_Text.Length - index < 4)
                    {
                        success = false;
                        return null;
                    }
                    AppendCodeUnit(builder, new string(m_Text, index, 4));
                    index += 4;
                    break;
                default:
                    // An unknown escape drops both characters.
                    break;
            }
        }
        success = false;
        return null;
    }

    // Four hexadecimal digits (either case, white space around them allowed). A surrogate half is
    // kept as its four digits: the reader never pairs halves.
    private static void AppendCodeUnit(StringBuilder builder, string digits)
    {
        int code = int.Parse(digits, NumberStyles.HexNumber, CultureInfo.InvariantCulture);
        if (code >= 0xD800 && code <= 0xDFFF)
            builder.Append(digits);
        else
            builder.Append((char)code);
    }

    // The whole run of number characters converts at once ("1-2" raises); '.' is the decimal point
    // whatever the thread's culture.
    private object ParseNumber(ref int index)
    {
        SkipWhitespace(ref index);
        int start = index;
        while (index < m_Text.Length && kNumberCharacters.IndexOf(m_Text[index]) >= 0)
            ++index;
        string text = new string(m_Text, start, index - start);
        try
        {
            return double.Parse(text, NumberStyles.AllowLeadingSign | NumberStyles.AllowDecimalPoint | NumberStyles.AllowExponent,
                                CultureInfo.InvariantCulture);
        }
        catch (OverflowException)
        {
            // Callers handle one kind of fault for number text that does not convert.
            throw new FormatException("The JSON number " + text + " is out of range");
        }
    }

    private void SkipWhitespace(ref int index)
    {
        while (index < m_Text.Length && kWhitespace.IndexOf(m_Text[index]) >= 0)
            ++index;
    }

    private JsonTokenKind PeekToken(int index)
    {
        return NextToken(ref index);
    }

    private JsonTokenKind NextToken(ref int index)
    {
        SkipWhitespace(ref index);
        if (index == m_Text.Length)
            return JsonTokenKind.None;
        char c = m_Text[index++];
        switch (c)
        {
            case '{': return JsonTokenKind.ObjectOpen;
            case '}': return JsonTokenKind.ObjectClose;
            case '[': return JsonTokenKind.ArrayOpen;
            case ']': return JsonTokenKind.ArrayClose;
            case ',': return JsonTokenKind.Comma;
            case ':': return JsonTokenKind.Colon;
            case '"': return JsonTokenKind.String;
            case '-': return JsonTokenKind.Number;
        }
        if (c >= '0' && c <= '9')
            return JsonTokenKind.Number;
        --index;
        // Words need no delimiter after them: "truex" is true followed by x.
        if (Matches(index, "false"))
        {
            index += 5;
            return JsonTokenKind.False;
        }
        if (Matches(index, "true"))
        {
            index += 4;
            return JsonTokenKind.True;
        }
        if (Matches(index, "null"))
        {
            index += 4;
            return JsonTokenKind.Null;
        }
        return JsonTokenKind.None;
    }

    private bool Matches(int index, string word)
    {
        if (m_Text.Length - index < word.Length)
            return false;
        for (int i = 0; i < word.Length; ++i)
        {
            if (m_Text[index + i] != word[i])
                return false;
        }
        return true;
    }
}
