using System;
using System.Collections.Generic;
using System.IO;
using System.Net;
using System.Security.Cryptography;
using System.Text;

// One client's OAuth 1.0 protocol parameters: signs requests with HMAC-SHA1 into an Authorization
// header value, and fetches request and access tokens over blocking HTTP requests. Not thread-safe:
// one thread at a time per signer.
public class OAuth1Signer
{
    // The protocol parameters' names without their "oauth_" prefix.
    public const string ConsumerKey = "consumer_key";
    public const string ConsumerSecret = "consumer_secret";
    public const string Timestamp = "timestamp";
    public const string Nonce = "nonce";
    public const string SignatureMethod = "signature_method";
    public const string Signature = "signature";
    public const string Token = "token";
    public const string TokenSecret = "token_secret";
    public const string Version = "version";
    public const string Verifier = "verifier";

    public const string HmacSha1 = "HMAC-SHA1";
    private const string kPrefix = "oauth_";
    private const string kUnreserved = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_.~";
    private static readonly DateTime s_Epoch = new DateTime(1970, 1, 1, 0, 0, 0, DateTimeKind.Utc);

    // Sorted by name in ordinal order, which is the header's order.
    private readonly SortedDictionary<string, string> m_Parameters = new SortedDictionary<string, string>(StringComparer.Ordinal);
    private readonly Random m_Random = new Random();

    // Milliseconds a token request may take to connect, and to wait for each read of its answer.
    public int TimeoutMilliseconds = 30000;

    public OAuth1Signer()
    {
        m_Parameters[ConsumerKey] = "";
        m_Parameters[ConsumerSecret] = "";
        m_Parameters[Timestamp] = NewTimestamp();
        m_Parameters[Nonce] = NewNonce();
        m_Parameters[SignatureMethod] = HmacSha1;
        m_Parameters[Signature] = "";
        m_Parameters[Token] = "";
        m_Parameters[TokenSecret] = "";
        m_Parameters[Version] = "1.0";
    }

    public OAuth1Signer(string consumerKey, string consumerSecret, string token, string tokenSecret) : this()
    {
        m_Parameters[ConsumerKey] = consumerKey ?? "";
        m_Parameters[ConsumerSecret] = consumerSecret ?? "";
        m_Parameters[Token] = token ?? "";
        m_Parameters[TokenSecret] = tokenSecret ?? "";
    }

    // Only the names the signer holds; another raises ArgumentException naming it.
    public string this[string name]
    {
        get
        {
            string value;
            if (name == null || !m_Parameters.TryGetValue(name, out value))
                throw new ArgumentException("The OAuth signer has no parameter " + name, name);
            return value;
        }
        set
        {
            if (name == null || !m_Parameters.ContainsKey(name))
                throw new ArgumentException("The OAuth signer has no parameter " + name, name);
            m_Parameters[name] = value ?? "";
        }
    }

    public void NewRequest()
    {
        m_Parameters[Nonce] = NewNonce();
        m_Parameters[Timestamp] = NewTimestamp();
    }

    public string AuthorizationHeader(string url, string method)
    {
        NewRequest();
        return SignedHeader(url, method, null);
    }

    public string AuthorizationHeader(string url, string method, string realm)
    {
        NewRequest();
        return SignedHeader(url, method, realm);
    }

    // With the current nonce and timestamp.
    public string CurrentHeader(string url, string method)
    {
        return SignedHeader(url, method, null);
    }

    // Signs, keeps the signature, and lists every non-empty parameter but the secrets.
    public string SignedHeader(string url, string method, string realm)
    {
        if (m_Parameters[ConsumerKey].Length == 0)
            throw new ArgumentException("The OAuth consumer key is empty", ConsumerKey);
        if (m_Parameters[SignatureMethod].Length == 0)
            throw new ArgumentException("The OAuth signature method is empty", SignatureMethod);
        m_Parameters[Signature] = Sign(url, method);

        StringBuilder header = new StringBuilder(realm == null ? "OAuth " : "OAuth realm=\"" + realm + "\", ");
        foreach (KeyValuePair<string, string> entry in m_Parameters)
        {
            if (entry.Value.Length == 0 || entry.Key.EndsWith("secret", StringComparison.Ordinal))
                continue;
            header.Append(kPrefix).Append(entry.Key).Append("=\"").Append(PercentEncode(entry.Value)).Append("\", ");
        }
        return header.ToString().TrimEnd(' ').TrimEnd(',');
    }

    // The Base64 HMAC-SHA1 of the signature base under the signing key.
    public string Sign(string url, string method)
    {
        if (m_Parameters[SignatureMethod] != HmacSha1)
            throw new NotImplementedException("The OAuth signature method " + m_Parameters[SignatureMethod] + " is not supported");
        using (HMACSHA1 hmac = new HMACSHA1(Encoding.ASCII.GetBytes(SigningKey())))
            return Convert.ToBase64String(hmac.ComputeHash(Encoding.ASCII.GetBytes(SignatureBase(url, method))));
    }

    // The method as given, the normalized URL and the parameter string, each percent-encoded.
    public string SignatureBase(string url, string method)
    {
        return method + "&" + PercentEncode(NormalizedUrl(url)) + "&" + PercentEncode(ParameterString(url));
    }

    public string SigningKey()
    {
        return PercentEncode(m_Parameters[ConsumerSecret]) + "&" + PercentEncode(m_Parameters[TokenSecret]);
    }

    // Scheme, host, the port unless it is the scheme's own, and the path; no query.
    public static string NormalizedUrl(string url)
    {
        Uri uri = new Uri(url);
        string result = uri.Scheme + "://" + uri.Host;
        bool defaultPort = (uri.Scheme == "http" && uri.Port == 80) || (uri.Scheme == "https" && uri.Port == 443);
        if (!defaultPort)
            result += ":" + uri.Port;
        return result + uri.AbsolutePath;
    }

    // The query's parameters (form-decoded; "oauth_" ones left to the signer's own) and the non-empty
    // protocol parameters but the secrets and the signature, all percent-encoded alike, sorted by
    // encoded name and then value, joined as name=value&...
    public string ParameterString(string url)
    {
        List<KeyValuePair<string, string>> parameters = new List<KeyValuePair<string, string>>();
        foreach (string piece in RawQuery(url).Split('&'))
        {
            if (piece.Length == 0)
                continue;
            int equals = piece.IndexOf('=');
            string name = FormDecode(equals < 0 ? piece : piece.Substring(0, equals));
            string value = equals < 0 ? "" : FormDecode(piece.Substring(equals + 1));
            if (name.StartsWith(kPrefix, StringComparison.Ordinal))
                continue;
            parameters.Add(new KeyValuePair<string, string>(PercentEncode(name), PercentEncode(value)));
        }
        foreach (KeyValuePair<string, string> entry in m_Parameters)
        {
            if (entry.Value.Length == 0 || entry.Key.EndsWith("_secret", StringComparison.Ordinal) || entry.Key.EndsWith(Signature, StringComparison.Ordinal))
                continue;
            parameters.Add(new KeyValuePair<string, string>(PercentEncode(kPrefix + entry.Key), PercentEncode(entry.Value)));
        }
        parameters.Sort((a, b) => {
            int byName = string.CompareOrdinal(a.Key, b.Key);
            return byName != 0 ? byName : string.CompareOrdinal(a.Value, b.Value);
        });

        StringBuilder result = new StringBuilder();
        foreach (KeyValuePair<string, string> parameter in parameters)
            result.Append(parameter.Key).Append('=').Append(parameter.Value).Append('&');
        return result.ToString().TrimEnd('&');
    }

    public OAuth1Response AcquireRequestToken(string url, string method)
    {
        return RequestToken(url, method);
    }

    // The verifier stays in the signer and is signed with this and later requests.
    public OAuth1Response AcquireAccessToken(string url, string method, string verifier)
    {
        m_Parameters[Verifier] = verifier ?? "";
        return RequestToken(url, method);
    }

    // The request's parameters with the non-empty protocol parameters but the secrets, "oauth_" named.
    public SortedDictionary<string, string> MergeParameters(IDictionary<string, string> parameters)
    {
        SortedDictionary<string, string> result = new SortedDictionary<string, string>(StringComparer.Ordinal);
        if (parameters != null)
        {
            foreach (KeyValuePair<string, string> entry in parameters)
                result[entry.Key] = entry.Value;
        }
        foreach (KeyValuePair<string, string> entry in m_Parameters)
        {
            if (entry.Value.Length != 0 && !entry.Key.EndsWith("secret", StringComparison.Ordinal))
                result[kPrefix + entry.Key] = entry.Value;
        }
        return result;
    }

    // PercentEncode(name)=PercentEncode(value) pairs joined by ", ", as UTF-8 bytes.
    public static byte[] FormBody(IDictionary<string, string> parameters)
    {
        List<string> pairs = new List<string>();
        foreach (KeyValuePair<string, string> entry in parameters)
            pairs.Add(PercentEncode(entry.Key) + "=" + PercentEncode(entry.Value));
        return Encoding.UTF8.GetBytes(string.Join(", ", pairs.ToArray()));
    }

    // The 66 unreserved characters as they are; every other character as its UTF-8 bytes, each %XX
    // in upper-case hexadecimal.
    public static string PercentEncode(string text)
    {
        if (string.IsNullOrEmpty(text))
            return "";
        StringBuilder result = new StringBuilder(text.Length);
        foreach (byte b in Encoding.UTF8.GetBytes(text))
        {
            if (b < 128 && kUnreserved.IndexOf((char)b) >= 0)
                result.Append((char)b);
            else
                result.Append('%').Append(b.ToString("X2"));
        }
        return result.ToString();
    }

    // A query's name=value pieces, as they stand (not decoded), sorted by name; a leading '?' is
    // dropped, empty pieces and "oauth_" ones are skipped, a piece without '=' is a name with an empty
    // value. A name given twice raises ArgumentException.
    public static SortedDictionary<string, string> ParseQuery(string query)
    {
        SortedDictionary<string, string> result = new SortedDictionary<string, string>(StringComparer.Ordinal);
        if (string.IsNullOrEmpty(query))
            return result;
        if (query[0] == '?')
            query = query.Substring(1);
        foreach (string piece in query.Split('&'))
        {
            if (piece.Length == 0 || piece.StartsWith(kPrefix, StringComparison.Ordinal))
                continue;
            if (piece.IndexOf('=') < 0)
            {
                result.Add(piece, "");
                continue;
            }
            string[] parts = piece.Split('=');
            result.Add(parts[0], parts[1]);
        }
        return result;
    }

    // application/x-www-form-urlencoded decoding: '+' is a space, %XX a byte of UTF-8 text; a '%' not
    // followed by two hexadecimal digits stays as it is.
    public static string FormDecode(string text)
    {
        List<byte> bytes = new List<byte>(text.Length);
        for (int i = 0; i < text.Length; ++i)
        {
            char c = text[i];
            int high, low;
            if (c == '+')
            {
                bytes.Add((byte)' ');
            }
            else if (c == '%' && i + 2 < text.Length && (high = HexValue(text[i + 1])) >= 0 && (low = HexValue(text[i + 2])) >= 0)
            {
                bytes.Add((byte)(high * 16 + low));
                i += 2;
            }
            else
            {
                bytes.AddRange(Encoding.UTF8.GetBytes(c.ToString()));
            }
        }
        return Encoding.UTF8.GetString(bytes.ToArray());
    }

    private static int HexValue(char c)
    {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return -1;
    }

    // The text between the first '?' and any '#'.
    private static string RawQuery(string url)
    {
        int fragment = url.IndexOf('#');
        string beforeFragment = fragment >= 0 ? url.Substring(0, fragment) : url;
        int question = beforeFragment.IndexOf('?');
        return question >= 0 ? beforeFragment.Substring(question + 1) : "";
    }

    // Whole seconds since 1970 UTC, halves to the even neighbour.
    private static string NewTimestamp()
    {
        return EpochTime.RoundHalfEven((DateTime.UtcNow - s_Epoch).TotalSeconds).ToString(System.Globalization.CultureInfo.InvariantCulture);
    }

    // Eight characters, each a lower-case letter one time in three, else a digit.
    private string NewNonce()
    {
        char[] nonce = new char[8];
        for (int i = 0; i < nonce.Length; ++i)
            nonce[i] = m_Random.Next(3) == 0 ? (char)('a' + m_Random.Next(26)) : (char)('0' + m_Random.Next(10));
        return new string(nonce);
    }

    // Blocks until the server answers or the time-out passes; network errors, refusals, error
    // statuses and answers without a token raise.
    private OAuth1Response RequestToken(string url, string method)
    {
        NewRequest();
        string header = CurrentHeader(url, method);
        HttpWebRequest request = (HttpWebRequest)WebRequest.Create(url);
        request.Method = method;
        request.Headers[HttpRequestHeader.Authorization] = header;
        request.Timeout = TimeoutMilliseconds;
        request.ReadWriteTimeout = TimeoutMilliseconds;
        if (method != "GET" && method != "HEAD")
            request.ContentLength = 0;

        string text;
        using (WebResponse response = request.GetResponse())
        using (StreamReader reader = new StreamReader(response.GetResponseStream(), Encoding.UTF8))
            text = reader.ReadToEnd();

        OAuth1Response answer = new OAuth1Response(text);
        string token = answer["oauth_token"];
        if (token == null)
            throw new FormatException("The token response has no oauth_token: " + text);
        m_Parameters[Token] = token;
        string secret = answer["oauth_token_secret"];
        if (secret != null)
            m_Parameters[TokenSecret] = secret;
        return answer;
    }
}
