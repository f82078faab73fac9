using System.Collections.Generic;

// The query part of a URL as names and values.
public static class UrlQuery
{
    // The text after the one '?' (the whole text when there is none, or more than one), split at '&'
    // into name=value pieces; a piece without '=' is a name with an empty value; text after a second
    // '=' is dropped. Nothing is unescaped. A name given twice keeps its last value.
    public static Dictionary<string, string> Parse(string url)
    {
        Dictionary<string, string> result = new Dictionary<string, string>();
        if (url == null)
            return result;
        string[] pieces = url.Split('?');
        string query = pieces.Length == 2 ? pieces[1] : url;
        foreach (string piece in query.Split('&'))
        {
            string[] parts = piece.Split('=');
            result[parts[0]] = parts.Length > 1 ? parts[1] : "";
        }
        return result;
    }
}
