using System.Collections;
using System.Globalization;
using System.Text;
using IlvarEngine;

// Logs any value (a scalar, a list, a dictionary, nested) as indented text in one log message: one
// line per scalar, lists one indent unit deeper than what holds them. Main thread (it logs).
public static class DebugDump
{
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
        if (!(value is string) && value is IList)
            AppendList(builder, (IList)value, indent + kIndentUnit);
        else if (value is IDictionary)
            AppendDictionary(builder, (IDictionary)value, indent);
        else
            builder.AppendFormat(CultureInfo.InvariantCulture, kScalarLine, indent, Text(value));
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
