using System;
using System.Collections;
using System.Collections.Generic;
using System.Globalization;
using System.Text;
using IlvarEngine;

// Logs any value (a scalar, a list, a dictionary, nested) as indented text in one log message: one
// line per scalar, lists one indent unit deeper than what holds them. A list or dictionary that
// holds itself, or one nested deeper than the JSON writer's limit, is one line saying so in place of
// its contents. Main thread (it logs).
public static class DebugDump
{
    private const string kHoldsItselfLine = "{0}(holds itself)\n";
    private const string kTooDeepLine = "{0}(nested deeper than {1} levels)\n";

    // The lists and dictionaries being dumped, outermost first.
    [ThreadStatic]
    private static List<object> s_Open;

    private const string kIndentUnit = "\t";
    private const string kScalarLine = "{0}{1}\n";
    private const string kListSeparator = "\n";
    private const string kDictionaryHeading = "{0}Dictionary\n";
    private const string kListValueLine = "{0}List\n";
    private const string kKeyLine = "{0}{1}:\n";

    public static void LogObject(object value)
    {
        StringBuilder builder = new StringBuilder();
        if (value != null)
            AppendValue(builder, value, "");
        Debug.Log(builder.ToString());
    }

    public static void AppendValue(StringBuilder builder, object value, string indent)
    {
        bool list = !(value is string) && value is IList;
        if (!list && !(value is IDictionary))
        {
            builder.AppendFormat(CultureInfo.InvariantCulture, kScalarLine, indent, Text(value));
            return;
        }
        if (s_Open == null)
            s_Open = new List<object>();
        if (s_Open.Count >= JsonTextBuilder.kMaxDepth)
        {
            builder.AppendFormat(CultureInfo.InvariantCulture, kTooDeepLine, indent, JsonTextBuilder.kMaxDepth);
            return;
        }
        foreach (object open in s_Open)
        {
            if (ReferenceEquals(open, value))
            {
                builder.AppendFormat(CultureInfo.InvariantCulture, kHoldsItselfLine, indent);
                return;
            }
        }
        s_Open.Add(value);
        try
        {
            if (list)
                AppendList(builder, (IList)value, indent + kIndentUnit);
            else
                AppendDictionary(builder, (IDictionary)value, indent);
        }
        finally
        {
            s_Open.RemoveAt(s_Open.Count - 1);
        }
    }

    public static void AppendList(StringBuilder builder, IList list, string indent)
    {
        builder.Append(kListSeparator);
        foreach (object element in list)
            AppendValue(builder, element, indent);
    }

    public static void AppendDictionary(StringBuilder builder, IDictionary dictionary, string indent)
    {
        builder.AppendFormat(CultureInfo.InvariantCulture, kDictionaryHeading, indent);
        foreach (object key in dictionary.Keys)
        {
            object value = dictionary[key];
            if (!(value is string) && value is IList)
                builder.AppendFormat(CultureInfo.InvariantCulture, kListValueLine, indent);
            builder.AppendFormat(CultureInfo.InvariantCulture, kKeyLine, indent, Text(key));
            AppendValue(builder, value, indent);
        }
    }

    private static string Text(object value)
    {
        return value != null ? System.Convert.ToString(value, CultureInfo.InvariantCulture) : "null";
    }
}
