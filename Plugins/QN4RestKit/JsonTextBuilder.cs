using System;
using System.Collections;
using System.Collections.Generic;
using System.Globalization;
using System.Reflection;
using System.Text;

// Writes any value as JSON text. A value that fails while it is written (a property that throws,
// nesting past the limit, a collection that holds itself) is logged once and left out; the rest of
// the text is still written, so the result is never null. One writer per call.
public class JsonTextBuilder
{
    // Deeper nesting is refused for that value: each level is a native stack frame, and a value that
    // holds itself would otherwise recurse until the process ends.
    public const int kMaxDepth = 512;

    private const string kSeparator = ", ";
    private const string kFailureFormat = "JSON could not encode {0}: {1}";
    // The storage fields the compiler makes for automatic properties carry this in their names.
    private const string kBackingFieldMarker = "k__BackingField";
    private const BindingFlags kInstanceMembers = BindingFlags.Instance | BindingFlags.Public | BindingFlags.NonPublic;
    private static readonly DateTime s_Epoch = new DateTime(1970, 1, 1);

    private readonly StringBuilder m_Builder = new StringBuilder();
    // The lists, dictionaries and objects being written, outermost first.
    private readonly List<object> m_Open = new List<object>();

    private JsonTextBuilder()
    {
    }

    public static string Write(object value)
    {
        JsonTextBuilder builder = new JsonTextBuilder();
        // A value that fails whole is null, so that the text still reads back.
        if (!builder.WriteValue(value))
            builder.m_Builder.Append("null");
        return builder.m_Builder.ToString();
    }

    // False (with what it wrote taken back) when the value failed.
    private bool WriteValue(object value)
    {
        int start = m_Builder.Length;
        try
        {
            WriteValueUnchecked(value);
            return true;
        }
        catch (Exception e)
        {
            m_Builder.Length = start;
            LogFailure(value, e);
            return false;
        }
    }

    private void WriteValueUnchecked(object value)
    {
        if (value == null)
        {
            m_Builder.Append("null");
            return;
        }
        string text = value as string;
        if (text != null)
        {
            WriteString(text);
            return;
        }
        if (value is IList)
        {
            Nested(value, () => WriteList((IList)value));
            return;
        }
        if (value is IDictionary)
        {
            Nested(value, () => WriteDictionary((IDictionary)value));
            return;
        }
        if (value is bool)
        {
            m_Builder.Append((bool)value ? "true" : "false");
            return;
        }
        if (value.GetType().IsPrimitive)
        {
            WritePrimitive(value);
            return;
        }
        if (value is DateTime)
        {
            // Milliseconds from 1970-01-01 00:00:00 to the clock reading as it stands, as a string.
            double milliseconds = new TimeSpan(((DateTime)value).Ticks - s_Epoch.Ticks).TotalMilliseconds;
            WriteString(milliseconds.ToString("G15", CultureInfo.InvariantCulture));
            return;
        }
        Nested(value, () => WriteObject(value));
    }

    // Lists, dictionaries and objects: refused past the depth limit, and when they hold themselves
    // (the same reference, or a value type equal to one that holds it: a property giving an equal
    // copy of its owner).
    private void Nested(object value, Action write)
    {
        if (m_Open.Count >= kMaxDepth)
            throw new InvalidOperationException("it nests deeper than " + kMaxDepth + " levels");
        bool valueType = value.GetType().IsValueType;
        foreach (object open in m_Open)
        {
            if (ReferenceEquals(open, value) || (valueType && open.GetType() == value.GetType() && open.Equals(value)))
                throw new InvalidOperationException("it holds itself");
        }
        m_Open.Add(value);
        try
        {
            write();
        }
        finally
        {
            m_Open.RemoveAt(m_Open.Count - 1);
        }
    }

    private void WriteList(IList list)
    {
        m_Builder.Append('[');
        bool first = true;
        foreach (object element in list)
        {
            int start = m_Builder.Length;
            if (!first)
                m_Builder.Append(kSeparator);
            if (WriteValue(element))
                first = false;
            else
                m_Builder.Length = start;
        }
        m_Builder.Append(']');
    }

    private void WriteDictionary(IDictionary dictionary)
    {
        m_Builder.Append('{');
        bool first = true;
        foreach (DictionaryEntry entry in dictionary)
        {
            // A value that fails leaves its key out too.
            int start = m_Builder.Length;
            if (!first)
                m_Builder.Append(kSeparator);
            WriteString(Convert.ToString(entry.Key, CultureInfo.InvariantCulture));
            m_Builder.Append(':');
            if (WriteValue(entry.Value))
                first = false;
            else
                m_Builder.Length = start;
        }
        m_Builder.Append('}');
    }

    // Instance fields, then instance properties, public or not. A member whose value cannot be read
    // is logged and left out whole.
    private void WriteObject(object value)
    {
        m_Builder.Append('{');
        bool first = true;
        Type type = value.GetType();
        foreach (FieldInfo field in type.GetFields(kInstanceMembers))
        {
            if (field.Name.Contains(kBackingFieldMarker))
                continue;
            WriteMember(value, field.Name, () => field.GetValue(value), ref first);
        }
        foreach (PropertyInfo property in type.GetProperties(kInstanceMembers))
        {
            if (!property.CanRead || property.GetIndexParameters().Length != 0)
                continue;
            WriteMember(value, property.Name, () => property.GetValue(value, null), ref first);
        }
        m_Builder.Append('}');
    }

    private void WriteMember(object owner, string name, Func<object> read, ref bool first)
    {
        object member;
        try
        {
            member = read();
        }
        catch (Exception e)
        {
            LogFailure(owner, e is TargetInvocationException && e.InnerException != null ? e.InnerException : e);
            return;
        }
        int start = m_Builder.Length;
        if (!first)
            m_Builder.Append(kSeparator);
        WriteString(name);
        m_Builder.Append(':');
        if (WriteValue(member))
            first = false;
        else
            m_Builder.Length = start;
    }

    // Integers in decimal digits; doubles and floats with the digits that read back as the same
    // value (15 digits may round past the largest double), NaN and the infinities as null (JSON has
    // no text for them); characters as one-character strings.
    private void WritePrimitive(object value)
    {
        if (value is double || value is float)
        {
            double number = value is double ? (double)value : (double)(float)value;
            if (double.IsNaN(number) || double.IsInfinity(number))
                m_Builder.Append("null");
            else if (value is double)
                m_Builder.Append(ShortestDigits(number, 15, 17, false));
            else
                m_Builder.Append(ShortestDigits(number, 7, 9, true));
        }
        else if (value is char)
            WriteString(((char)value).ToString());
        else
            m_Builder.Append(Convert.ToString(value, CultureInfo.InvariantCulture));
    }

    // The fewest significant digits, from least to most, whose text reads back as the same double
    // (or, for a float, as the same float).
    private static string ShortestDigits(double number, int least, int most, bool single)
    {
        string text = null;
        for (int digits = least; digits <= most; ++digits)
        {
            text = number.ToString("G" + digits, CultureInfo.InvariantCulture);
            // Rounded past the largest double, the text does not read at all.
            double back;
            if (double.TryParse(text, NumberStyles.Float, CultureInfo.InvariantCulture, out back) && (single ? (float)back == (float)number : back == number))
                break;
        }
        return text;
    }

    // Printable ASCII as it is (also '/'), the usual short escapes, characters beyond the basic plane
    // as themselves, everything else as \u and four lower-case hexadecimal digits.
    private void WriteString(string text)
    {
        m_Builder.Append('"');
        foreach (char c in text)
        {
            switch (c)
            {
                case '"': m_Builder.Append("\\\""); break;
                case '\\': m_Builder.Append("\\\\"); break;
                case '\b': m_Builder.Append("\\b"); break;
                case '\f': m_Builder.Append("\\f"); break;
                case '\n': m_Builder.Append("\\n"); break;
                case '\r': m_Builder.Append("\\r"); break;
                case '\t': m_Builder.Append("\\t"); break;
                default:
                    // Surrogate halves as themselves: the reader keeps an escaped half as its four
                    // digits, and reads a character it finds as that character.
                    if ((c >= 32 && c <= 126) || char.IsSurrogate(c))
                        m_Builder.Append(c);
                    else
                        m_Builder.Append("\\u").Append(((int)c).ToString("x4", CultureInfo.InvariantCulture));
                    break;
            }
        }
        m_Builder.Append('"');
    }

    private static void LogFailure(object value, Exception error)
    {
        DebugDump.LogObject(string.Format(CultureInfo.InvariantCulture, kFailureFormat, Describe(value), error.Message));
    }

    // A value's own ToString may fail as well.
    private static string Describe(object value)
    {
        try
        {
            return value != null ? value.ToString() : "null";
        }
        catch (Exception)
        {
            return value.GetType().FullName;
        }
    }
}
