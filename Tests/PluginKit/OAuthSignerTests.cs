using System;
using System.Collections.Generic;
using System.Text;

namespace IlvarTests
{
    // Expected signatures are HMAC-SHA1 values computed with openssl over the signature base shown.
    public static class OAuthSignerTests
    {
        private static OAuth1Signer Fixed(string token, string tokenSecret)
        {
            OAuth1Signer signer = new OAuth1Signer("ck", "cs", token, tokenSecret);
            signer[OAuth1Signer.Nonce] = "abc";
            signer[OAuth1Signer.Timestamp] = "1";
            return signer;
        }

        public static void PercentEncoding()
        {
            string[][] cases = {
                new[] { "a b~", "a%20b~" },
                new[] { "\u00e9", "%C3%A9" },
                new[] { "AZaz09-_.~", "AZaz09-_.~" },
                new[] { "!*'();:@&=+$,/?#[]%", "%21%2A%27%28%29%3B%3A%40%26%3D%2B%24%2C%2F%3F%23%5B%5D%25" },
                new[] { "\U0001F600", "%F0%9F%98%80" },
                new[] { "", "" },
            };
            foreach (string[] row in cases)
                Check.Equal(row[1], OAuth1Signer.PercentEncode(row[0]), row[0]);
        }

        public static void NormalizedUrlAndParameterString()
        {
            string[][] urls = {
                new[] { "https://Example.com:443/p?b=2&a=1", "https://example.com/p" },
                new[] { "http://example.com:80/a/b", "http://example.com/a/b" },
                new[] { "http://example.com:8080/", "http://example.com:8080/" },
                new[] { "https://example.com:80/p", "https://example.com:80/p" },
                new[] { "http://example.com", "http://example.com/" },
            };
            foreach (string[] row in urls)
                Check.Equal(row[1], OAuth1Signer.NormalizedUrl(row[0]), row[0]);

            OAuth1Signer signer = Fixed("", "");
            string[][] queries = {
                new[] { "https://example.com:443/p?b=2&a=1", "a=1&b=2&oauth_consumer_key=ck&oauth_nonce=abc&oauth_signature_method=HMAC-SHA1&oauth_timestamp=1&oauth_version=1.0" },
                // Form-decoded, then encoded as the protocol requires; names given twice sort by value.
                new[] { "http://h/r?q=a+b&s=a%2fb&u=!&z=2&z=1&oauth_token=t&e", "e=&oauth_consumer_key=ck&oauth_nonce=abc&oauth_signature_method=HMAC-SHA1&oauth_timestamp=1&oauth_version=1.0&q=a%20b&s=a%2Fb&u=%21&z=1&z=2" },
                new[] { "http://h/r?n=%C3%A9#fragment=1", "n=%C3%A9&oauth_consumer_key=ck&oauth_nonce=abc&oauth_signature_method=HMAC-SHA1&oauth_timestamp=1&oauth_version=1.0" },
            };
            foreach (string[] row in queries)
                Check.Equal(row[1], signer.ParameterString(row[0]), row[0]);
        }

        public static void HeadersWithAndWithoutRealm()
        {
            OAuth1Signer signer = new OAuth1Signer("ck", "C0nsumerS3cret", "tk/1", "T0kenS3cret");
            string plain = signer.AuthorizationHeader("http://example.com/", "GET");
            string nonce = signer[OAuth1Signer.Nonce];
            string plainSignature = signer[OAuth1Signer.Signature];
            string withRealm = signer.AuthorizationHeader("http://example.com/", "GET", "r");
            Check.True(plain.StartsWith("OAuth oauth_consumer_key=\"ck\", oauth_nonce=\""), plain);
            Check.True(withRealm.StartsWith("OAuth realm=\"r\", oauth_consumer_key=\"ck\", "), withRealm);
            Check.True(nonce != signer[OAuth1Signer.Nonce], "a new nonce per header");
            Check.True(plain.Contains("oauth_token=\"tk%2F1\"") && plain.Contains("oauth_version=\"1.0\""), "values percent-encoded");
            string[][] headers = { new[] { plain, plainSignature }, new[] { withRealm, signer[OAuth1Signer.Signature] } };
            foreach (string[] header in headers)
            {
                Check.False(header[0].Contains("secret") || header[0].Contains("S3cret"), "no secret in " + header[0]);
                Check.False(header[0].EndsWith(",") || header[0].EndsWith(" "), "no trailing separator in " + header[0]);
                Check.True(header[1].Length == 28 && header[0].Contains("oauth_signature=\"" + OAuth1Signer.PercentEncode(header[1]) + "\""), "the stored signature");
            }
            Check.Equal(8, nonce.Length, "eight nonce characters");
            foreach (char c in nonce)
                Check.True((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'), "lower-case letters and digits: " + nonce);
            long now = (long)(DateTime.UtcNow - new DateTime(1970, 1, 1, 0, 0, 0, DateTimeKind.Utc)).TotalSeconds;
            Check.True(Math.Abs(long.Parse(signer[OAuth1Signer.Timestamp]) - now) <= 2, "the timestamp is now");
        }

        // GET&http%3A%2F%2Fexample.com%2F&oauth_consumer_key%3Dck%26oauth_nonce%3Dabc%26
        // oauth_signature_method%3DHMAC-SHA1%26oauth_timestamp%3D1%26oauth_version%3D1.0, key "cs&".
        public static void AnEmptyTokenIsLeftOutAndTheKeyEndsInAnAmpersand()
        {
            OAuth1Signer signer = Fixed("", "");
            Check.Equal("cs&", signer.SigningKey(), "the key");
            string header = signer.CurrentHeader("http://example.com/", "GET");
            Check.False(header.Contains("oauth_token"), "no token: " + header);
            Check.Equal("SgDLquV9o2HeKsp/LHrzsmDE7K4=", signer[OAuth1Signer.Signature], "the signature");
            Check.Equal("abc", signer[OAuth1Signer.Nonce], "the current nonce kept");
        }

        public static void TheProtocolsOwnExample()
        {
            OAuth1Signer signer = new OAuth1Signer("dpf43f3p2l4k3l03", "kd94hf93k423kf44", "nnch734d00sl2jdk", "pfkkdhi9sl3r4s00");
            signer[OAuth1Signer.Nonce] = "chapoH";
            signer[OAuth1Signer.Timestamp] = "137131202";
            signer[OAuth1Signer.Version] = "";
            string header = signer.CurrentHeader("http://photos.example.net/photos?file=vacation.jpg&size=original", "GET");
            Check.Equal("OAuth oauth_consumer_key=\"dpf43f3p2l4k3l03\", oauth_nonce=\"chapoH\", oauth_signature=\"MdpQcU8iPSUjWoN%2FUDMsK2sui9I%3D\", " +
                        "oauth_signature_method=\"HMAC-SHA1\", oauth_timestamp=\"137131202\", oauth_token=\"nnch734d00sl2jdk\"", header, "the header");
        }

        public static void CheckedNamesAndRequiredParameters()
        {
            OAuth1Signer signer = new OAuth1Signer();
            Check.Equal("HMAC-SHA1", signer[OAuth1Signer.SignatureMethod], "the default method");
            Check.Equal("1.0", signer[OAuth1Signer.Version], "the default version");
            string[] empty = { OAuth1Signer.ConsumerKey, OAuth1Signer.ConsumerSecret, OAuth1Signer.Signature, OAuth1Signer.Token, OAuth1Signer.TokenSecret };
            foreach (string name in empty)
                Check.Equal("", signer[name], name + " empty");
            ArgumentRaised(() => { string unused = signer["unknown"]; }, "unknown");
            ArgumentRaised(() => signer["unknown"] = "x", "unknown");
            ArgumentRaised(() => signer.CurrentHeader("http://example.com/", "GET"), OAuth1Signer.ConsumerKey);
            signer[OAuth1Signer.ConsumerKey] = "ck";
            signer[OAuth1Signer.SignatureMethod] = "";
            ArgumentRaised(() => signer.CurrentHeader("http://example.com/", "GET"), OAuth1Signer.SignatureMethod);
            signer[OAuth1Signer.SignatureMethod] = "PLAINTEXT";
            Check.Throws<NotImplementedException>(() => signer.CurrentHeader("http://example.com/", "GET"), "another method");
        }

        public static void QueryParsingAndTheFormHelpers()
        {
            Check.Equal("{a: \"1\", b: \"%2f\", c: \"\"}", Kit.Describe(OAuth1Signer.ParseQuery("?b=%2f&&oauth_x=1&a=1=9&c")), "parsed as it stands");
            Check.Equal("{}", Kit.Describe(OAuth1Signer.ParseQuery("")), "empty");
            Check.Throws<ArgumentException>(() => OAuth1Signer.ParseQuery("a=1&a=2"), "a name twice");

            OAuth1Signer signer = Fixed("tk", "ts");
            SortedDictionary<string, string> merged = signer.MergeParameters(new Dictionary<string, string> { { "status", "hi there" } });
            Check.Equal("{oauth_consumer_key: \"ck\", oauth_nonce: \"abc\", oauth_signature_method: \"HMAC-SHA1\", oauth_timestamp: \"1\", oauth_token: \"tk\", " +
                        "oauth_version: \"1.0\", status: \"hi there\"}", Kit.Describe(merged), "merged without secrets");
            Check.Equal("a=1%202, %C3%A9=%2F", Encoding.UTF8.GetString(OAuth1Signer.FormBody(new SortedDictionary<string, string> { { "a", "1 2" }, { "\u00e9", "/" } })),
                        "the form body");
        }

        private static void ArgumentRaised(Action action, string name)
        {
            try
            {
                action();
                Check.Fail("nothing raised for " + name);
            }
            catch (ArgumentException e)
            {
                Check.Equal(name, e.ParamName, "the argument error names it");
                Check.True(e.Message.Contains(name), "the message names it: " + e.Message);
            }
        }
    }
}
