using System;
using System.Net;

namespace IlvarTests
{
    // Against the loopback server of Tests/PluginKit/PluginKitTests.cpp, whose token routes answer
    // fixed bodies.
    public static class OAuthTokenTests
    {
        private static OAuth1Signer Signer(string token, string tokenSecret)
        {
            OAuth1Signer signer = new OAuth1Signer("ck", "cs", token, tokenSecret);
            signer.TimeoutMilliseconds = 5000;
            return signer;
        }

        public static void ARequestTokenIsFetchedAndStoredFormDecoded()
        {
            OAuth1Signer signer = Signer("", "");
            OAuth1Response response = signer.AcquireRequestToken(KitHost.ServerURL("/request_token"), "POST");
            Check.Equal("oauth_token=rt1&oauth_token_secret=s%2F2&oauth_callback_confirmed=true", response.Text, "the whole body");
            Check.Equal("true", response["oauth_callback_confirmed"], "its other values");
            Check.Equal("rt1", signer[OAuth1Signer.Token], "the token stored");
            Check.Equal("s/2", signer[OAuth1Signer.TokenSecret], "the secret stored decoded");
            Check.Equal("POST", KitHost.ReceivedMethod("/request_token"), "the method");
            string header = KitHost.ReceivedHeader("/request_token", "Authorization");
            Check.True(header.StartsWith("OAuth oauth_consumer_key=\"ck\", oauth_nonce=\"") && header.Contains("oauth_signature=\""), "signed: " + header);
            Check.False(header.Contains("oauth_token="), "no token yet: " + header);
        }

        // The verifier goes into the header and the signature base, encoded as the protocol wants.
        public static void AnAccessTokenSignsTheVerifier()
        {
            OAuth1Signer signer = Signer("rt1", "s/2");
            string url = KitHost.ServerURL("/access_token");
            OAuth1Response response = signer.AcquireAccessToken(url, "GET", "v/1");
            Check.Equal("7", response["user_id"], "the response's values");
            Check.Equal("at+1", signer[OAuth1Signer.Token], "the access token stored");
            Check.Equal("as2", signer[OAuth1Signer.TokenSecret], "its secret stored");
            string header = KitHost.ReceivedHeader("/access_token", "Authorization");
            Check.True(header.Contains("oauth_token=\"rt1\"") && header.Contains("oauth_verifier=\"v%2F1\""), "the request token and verifier sent: " + header);

            // The header the server got is the one the signer makes for that nonce and timestamp.
            string nonce = Between(header, "oauth_nonce=\"", "\"");
            string timestamp = Between(header, "oauth_timestamp=\"", "\"");
            signer[OAuth1Signer.Token] = "rt1";
            signer[OAuth1Signer.TokenSecret] = "s/2";
            signer[OAuth1Signer.Nonce] = nonce;
            signer[OAuth1Signer.Timestamp] = timestamp;
            Check.Equal(header, signer.CurrentHeader(url, "GET"), "signed over the verifier");

            // GET&http%3A%2F%2Fexample.com%2Fr&oauth_consumer_key%3Dck%26oauth_nonce%3Dn0nce123%26
            // oauth_signature_method%3DHMAC-SHA1%26oauth_timestamp%3D1300000000%26oauth_token%3Dtk%26
            // oauth_verifier%3Dv%252F1%26oauth_version%3D1.0%26q%3Da%2520b%26s%3Da%252Fb%26u%3D%2521,
            // key "cs&ts" (openssl dgst -sha1 -hmac).
            signer[OAuth1Signer.Token] = "tk";
            signer[OAuth1Signer.TokenSecret] = "ts";
            signer[OAuth1Signer.Nonce] = "n0nce123";
            signer[OAuth1Signer.Timestamp] = "1300000000";
            const string query = "http://example.com/r?q=a+b&s=a%2fb&u=!";
            string parameters = signer.ParameterString(query);
            foreach (string encoded in new[] { "q=a%20b", "s=a%2Fb", "u=%21", "oauth_verifier=v%2F1" })
                Check.True(parameters.Contains(encoded), encoded + " in " + parameters);
            Check.Equal("WyndCumQ5RuzbCIqnGGD8Z/CqZY=", signer.Sign(query, "GET"), "the signature servers check");
        }

        public static void FailuresRaise()
        {
            OAuth1Signer signer = Signer("", "");
            Check.Throws<FormatException>(() => signer.AcquireRequestToken(KitHost.ServerURL("/no_equals"), "GET"), "a piece without '='");
            Check.Throws<FormatException>(() => signer.AcquireRequestToken(KitHost.ServerURL("/no_token"), "GET"), "no token in the answer");
            Check.Throws<WebException>(() => signer.AcquireRequestToken(KitHost.ServerURL("/denied"), "GET"), "an error status");
            Check.Throws<WebException>(() => signer.AcquireRequestToken(KitHost.RefusedURL("/request_token"), "GET"), "a refused connection");
            Check.Equal("", signer[OAuth1Signer.Token], "nothing stored");

            signer.TimeoutMilliseconds = 1000;
            try
            {
                signer.AcquireRequestToken(KitHost.ServerURL("/stall"), "GET");
                Check.Fail("a stalled answer: nothing raised");
            }
            catch (WebException e)
            {
                Check.Equal(WebExceptionStatus.Timeout, e.Status, "a stalled answer times out");
            }
            Check.Equal("", signer[OAuth1Signer.Token], "still nothing stored");
        }

        private static string Between(string text, string before, string after)
        {
            int start = text.IndexOf(before);
            if (start < 0)
                return "";
            start += before.Length;
            int end = text.IndexOf(after, start);
            return end < 0 ? "" : text.Substring(start, end - start);
        }
    }
}
