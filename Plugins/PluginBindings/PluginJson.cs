using System;
using System.Collections;
using System.Collections.Generic;
using System.Globalization;
using System.Text;

// The plugins' JSON: decodes into Hashtable, ArrayList, string, double, bool and null, and writes
// those kinds (plus text dictionaries, characters, decimals and primitive numbers) back. Lenient on
// commas, ignores text after the first value, and answers null for anything it cannot read or
// write. Stateless; any thread.
public static class PluginJson
{
    enum Token
    {
        None,
        ObjectOpen,
        ObjectClose,
        ArrayOpen,
        ArrayClose,
        Colon,
        Comma,
        String,
        Number,
        True,
        False,
        Null,
    }

    // Deeper documents are refused rather than risking the thread's stack.
    public const int MaxDepth = 512;
    const int kBuilderCapacity = 2000;
    const string kSeparator = ", ";

    // Thrown inside the reader and caught at its entry: any failure fails the whole decode.
    sealed class DecodeFailure : Exception
    {
    }

    sealed class Reader
    {
        readonly string m_Text;
        int m_Position;
        int m_Depth;

        public Reader(string text)
        {
            m_Text = text;
        }

        static bool IsWhitespace(char c)
        {
            return c == ' ' || c == '\t' || c == '\n' || c == '\r';
        }

        void SkipWhitespace()
        {
            while (m_Position < m_Text.Length && IsWhitespace(m_Text[m_Position]))
                ++m_Position;
        }

        bool Remains(string word)
        {
            return m_Text.Length - m_Position >= word.Length && string.CompareOrdinal(m_Text, m_Position, word, 0, word.Length) == 0;
        }

        Token NextToken()
        {
            SkipWhitespace();
            if (m_Position == m_Text.Length)
                return Token.None;
            char c = m_Text[m_Position++];
            switch (c)
            {
            case '{': return Token.ObjectOpen;
            case '}': return Token.ObjectClose;
            case '[': return Token.ArrayOpen;
            case ']': return Token.ArrayClose;
            case ':': return Token.Colon;
            case ',': return Token.Comma;
            case '"': return Token.String;
            case '-': return Token.Number;
            }
            if (c >= '0' && c <= '9')
                return Token.Number;
            --m_Position;
            if (Remains("false"))
            {
                m_Position += 5;
                return Token.False;
            }
            if (Remains("true"))
            {
                m_Position += 4;
                return Token.True;
            }
            if (Remains("null"))
            {
                m_Position += 4;
                return Token.Null;
            }
            return Token.None;
        }

        Token LookAhead()
        {
            int saved = m_Position;
            Token token = NextToken();
            m_Position = saved;
            return token;
        }

        public object ReadValue()
        {
            switch (LookAhead())
            {
            case Token.String: return ReadString();
            case Token.Number: return ReadNumber();
            case Token.ObjectOpen: return ReadObject();
            case Token.ArrayOpen: return ReadArray();
            case Token.True: NextToken(); return true;
            case Token.False: NextToken(); return false;
            case Token.Null: NextToken(); return null;
            }
            throw new DecodeFailure();
        }

        void Enter()
        {
            if (++m_Depth > MaxDepth)
                throw new DecodeFailure();
        }

        Hashtable ReadObject()
        {
            Enter();
            NextToken();
            Hashtable table = new Hashtable();
            while (true)
            {
                switch (LookAhead())
                {
                case Token.None:
                    throw new DecodeFailure();
                case Token.Comma:
                    NextToken();
                    continue;
                case Token.ObjectClose:
                    NextToken();
                    --m_Depth;
                    return table;
                }
                string key = ReadString();
                if (NextToken() != Token.Colon)
                    throw new DecodeFailure();
                table[key] = ReadValue();
            }
        }

        ArrayList ReadArray()
        {
            Enter();
            NextToken();
            ArrayList list = new ArrayList();
            while (true)
            {
                switch (LookAhead())
                {
                case Token.None:
                    throw new DecodeFailure();
                case Token.Comma:
                    NextToken();
                    continue;
                case Token.ArrayClose:
                    NextToken();
                    --m_Depth;
                    return list;
                }
                list.Add(ReadValue());
            }
        }

        int ReadHexCode()
        {
            if (m_Text.Length - m_Position < 4)
                throw new DecodeFailure();
            int code;
            if (!int.TryParse(m_Text.Substring(m_Position, 4), NumberStyles.AllowHexSpecifier, CultureInfo.InvariantCulture, out code))
                throw new DecodeFailure();
            m_Position += 4;
            return code;
        }

        string ReadString()
        {
            SkipWhitespace();
            ++m_Position;
            StringBuilder text = new StringBuilder();
            while (true)
            {
                if (m_Position >= m_Text.Length)
                    throw new DecodeFailure();
                char c = m_Text[m_Position++];
                if (c == '"')
                    return text.ToString();
                if (c != '\\')
                {
                    text.Append(c);
                    continue;
                }
                if (m_Position >= m_Text.Length)
                    throw new DecodeFailure();
                char escape = m_Text[m_Position++];
                switch (escape)
                {
                case '"':
                case '\\':
                case '/':
                    text.Append(escape);
                    break;
                case 'b': text.Append('\b'); break;
                case 'f': text.Append('\f'); break;
                case 'n': text.Append('\n'); break;
                case 'r': text.Append('\r'); break;
                case 't': text.Append('\t'); break;
                case 'u':
                    AppendCodeUnitEscape(text);
                    break;
                }
            }
        }

        // A surrogate half is accepted only as the high half of a pair whose low half follows as the
        // next escape, which is how the writer emits characters beyond the basic plane.
        void AppendCodeUnitEscape(StringBuilder text)
        {
            int code = ReadHexCode();
            if (code < 0xD800 || code > 0xDFFF)
            {
                text.Append((char)code);
                return;
            }
            if (code > 0xDBFF || !Remains("\\u"))
                throw new DecodeFailure();
            m_Position += 2;
            int low = ReadHexCode();
            if (low < 0xDC00 || low > 0xDFFF)
                throw new DecodeFailure();
            text.Append((char)code);
            text.Append((char)low);
        }

        static bool IsNumberChar(char c)
        {
            return (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.' || c == 'e' || c == 'E';
        }

        double ReadNumber()
        {
            SkipWhitespace();
            int start = m_Position;
            while (m_Position < m_Text.Length && IsNumberChar(m_Text[m_Position]))
                ++m_Position;
            double value;
            if (!double.TryParse(m_Text.Substring(start, m_Position - start), NumberStyles.Float, CultureInfo.InvariantCulture, out value))
                throw new DecodeFailure();
            return value;
        }
    }

    public static object Decode(string text)
    {
        if (text == null)
            return null;
        try
        {
            return new Reader(text).ReadValue();
        }
        catch (DecodeFailure)
        {
            return null;
        }
    }

    public static ArrayList DecodeList(string text)
    {
        return Decode(text) as ArrayList;
    }

    public static Hashtable DecodeDictionary(string text)
    {
        return Decode(text) as Hashtable;
    }

    public static string Encode(object value)
    {
        StringBuilder builder = new StringBuilder(kBuilderCapacity);
        return WriteValue(value, builder, 0) ? builder.ToString() : null;
    }

    public static string EncodeTable(Hashtable table)
    {
        return Encode(table);
    }

    public static string EncodeDictionary(Dictionary<string, string> dictionary)
    {
        return Encode(dictionary);
    }

    static bool WriteValue(object value, StringBuilder builder, int depth)
    {
        if (value == null)
        {
            builder.Append("null");
            return true;
        }
        if (depth > MaxDepth)
            return false;
        Array array = value as Array;
        if (array != null)
            return WriteList(array, builder, depth);
        string text = value as string;
        if (text != null)
        {
            WriteString(text, builder);
            return true;
        }
        if (value is char)
        {
            WriteString(((char)value).ToString(), builder);
            return true;
        }
        if (value is decimal)
        {
            WriteString(((decimal)value).ToString(CultureInfo.InvariantCulture), builder);
            return true;
        }
        Hashtable table = value as Hashtable;
        if (table != null)
        {
            builder.Append('{');
            bool first = true;
            foreach (DictionaryEntry entry in table)
            {
                if (!first)
                    builder.Append(kSeparator);
                first = false;
                WriteString(Convert.ToString(entry.Key, CultureInfo.InvariantCulture), builder);
                builder.Append(':');
                if (!WriteValue(entry.Value, builder, depth + 1))
                    return false;
            }
            builder.Append('}');
            return true;
        }
        IDictionary<string, string> texts = value as IDictionary<string, string>;
        if (texts != null)
        {
            builder.Append('{');
            bool first = true;
            foreach (KeyValuePair<string, string> entry in texts)
            {
                if (!first)
                    builder.Append(kSeparator);
                first = false;
                WriteString(entry.Key, builder);
                builder.Append(':');
                if (entry.Value == null)
                    builder.Append("null");
                else
                    WriteString(entry.Value, builder);
            }
            builder.Append('}');
            return true;
        }
        IList list = value as IList;
        if (list != null)
            return WriteList(list, builder, depth);
        if (value is bool)
        {
            builder.Append((bool)value ? "true" : "false");
            return true;
        }
        if (value.GetType().IsPrimitive && !(value is IntPtr) && !(value is UIntPtr))
        {
            double number = Convert.ToDouble(value, CultureInfo.InvariantCulture);
            // JSON has no text for these.
            if (double.IsNaN(number) || double.IsInfinity(number))
                return false;
            builder.Append(number.ToString("G15", CultureInfo.InvariantCulture));
            return true;
        }
        return false;
    }

    static bool WriteList(IEnumerable elements, StringBuilder builder, int depth)
    {
        builder.Append('[');
        bool first = true;
        foreach (object element in elements)
        {
            if (!first)
                builder.Append(kSeparator);
            first = false;
            if (!WriteValue(element, builder, depth + 1))
                return false;
        }
        builder.Append(']');
        return true;
    }

    static void WriteString(string text, StringBuilder builder)
    {
        builder.Append('"');
        foreach (char c in text)
        {
            switch (c)
            {
            case '"': builder.Append("\\\""); break;
            case '\\': builder.Append("\\\\"); break;
            case '\b': builder.Append("\\b"); break;
            case '\f': builder.Append("\\f"); break;
            case '\n': builder.Append("\\n"); break;
            case '\r': builder.Append("\\r"); break;
            case '\t': builder.Append("\\t"); break;
            default:
                if (c >= 0x20 && c <= 0x7E)
                    builder.Append(c);
                else
                    builder.Append("\\u").Append(((int)c).ToString("x4", CultureInfo.InvariantCulture));
                break;
            }
        }
        builder.Append('"');
    }
}
