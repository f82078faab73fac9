using System;
using System.Collections.Generic;

// A token endpoint's answer: name=value pairs joined by '&', form-encoded.
public class OAuth1Response
{
    public readonly string Text;
    public readonly Dictionary<string, string> Values = new Dictionary<string, string>();

    // A piece without '=' raises FormatException. Names and values are form-decoded ("s%2F2" is the
    // secret "s/2" that the server signs with).
    public OAuth1Response(string text)
    {
        Text = text;
        foreach (string piece in text.Split('&'))
        {
            int equals = piece.IndexOf('=');
            if (equals < 0)
                throw new FormatException("The token response piece \"" + piece + "\" has no '='");
            Values[OAuth1Signer.FormDecode(piece.Substring(0, equals))] = OAuth1Signer.FormDecode(piece.Substring(equals + 1));
        }
    }

    // The value of the name; null when the response lacks it.
    public string this[string name]
    {
        get
        {
            string value;
            return Values.TryGetValue(name, out value) ? value : null;
        }
    }
}
