using System;
using System.Collections;
using System.Collections.Generic;
using System.IO;
using IlvarEngine;

namespace IlvarTests
{
    public static class TwitterTests
    {
        const string kLogin = "oauth_token=tk-1&oauth_token_secret=Ts3cret&user_id=5&screen_name=alice";

        // Every event as one line: "name" or "name argument".
        sealed class Heard : IDisposable
        {
            public readonly List<string> Lines = new List<string>();
            readonly Action m_LoginSucceeded;
            readonly Action<string> m_LoginFailed;
            readonly Action m_PostSucceeded;
            readonly Action<string> m_PostFailed;
            readonly Action<List<object>> m_Timeline;
            readonly Action<string> m_TimelineFailed;
            readonly Action<object> m_Request;
            readonly Action<bool> m_Sheet;

            public Heard()
            {
                m_LoginSucceeded = () => Lines.Add("loginSucceeded");
                m_LoginFailed = e => Lines.Add("loginFailed " + e);
                m_PostSucceeded = () => Lines.Add("postSucceeded");
                m_PostFailed = e => Lines.Add("postFailed " + e);
                m_Timeline = l => Lines.Add("timeline " + Plugins.Describe(l));
                m_TimelineFailed = e => Lines.Add("timelineFailed " + e);
                m_Request = r => Lines.Add("request " + Plugins.Describe(r));
                m_Sheet = s => Lines.Add("sheet " + s);
                TwitterManager.TwitterLoginSucceeded += m_LoginSucceeded;
                TwitterManager.TwitterLoginFailed += m_LoginFailed;
                TwitterManager.TwitterPostSucceeded += m_PostSucceeded;
                TwitterManager.TwitterPostFailed += m_PostFailed;
                TwitterManager.TwitterHomeTimelineReceived += m_Timeline;
                TwitterManager.TwitterHomeTimelineFailed += m_TimelineFailed;
                TwitterManager.TwitterRequestCompleted += m_Request;
                TwitterManager.TweetSheetCompleted += m_Sheet;
            }

            public string Take()
            {
                string text = string.Join(" | ", Lines.ToArray());
                Lines.Clear();
                return text;
            }

            public void Dispose()
            {
                TwitterManager.TwitterLoginSucceeded -= m_LoginSucceeded;
                TwitterManager.TwitterLoginFailed -= m_LoginFailed;
                TwitterManager.TwitterPostSucceeded -= m_PostSucceeded;
                TwitterManager.TwitterPostFailed -= m_PostFailed;
                TwitterManager.TwitterHomeTimelineReceived -= m_Timeline;
                TwitterManager.TwitterHomeTimelineFailed -= m_TimelineFailed;
                TwitterManager.TwitterRequestCompleted -= m_Request;
                TwitterManager.TweetSheetCompleted -= m_Sheet;
            }
        }

        // A fresh case whose Twitter address is a loopback server with these routes (below "/twitter/");
        // answers the server's base address.
        static string WithServer(string routes)
        {
            PluginHost.NewCase();
            string server = PluginHost.StartServer(routes);
            Check.True(server.Length > 0, "the server runs");
            PluginHost.WriteSettings("{\"twitter\": {\"apiAddress\": \"" + server + "/twitter/\"}}");
            TwitterBinding.Init("ck-1", "Cs3cret");
            return server;
        }

        static void Answer()
        {
            Check.True(PluginHost.FinishRequests(), "the requests ended");
            PluginHost.RunFrame();
        }

        static string LoginRoute(string body)
        {
            return "\"/twitter/oauth/access_token\": {\"body\": \"" + body + "\"}";
        }

        public static void SignedOutEveryRequestFailsAsAPost()
        {
            PluginHost.NewCase();
            using (Heard heard = new Heard())
            {
                Check.Equal("", TwitterBinding.LoggedInUsername(), "nobody signed in");
                Check.False(TwitterBinding.IsLoggedIn() || TwitterBinding.CanUserTweet(), "signed out");
                TwitterBinding.GetHomeTimeline();
                TwitterBinding.PostStatusUpdate("hi");
                TwitterBinding.PerformRequest("get", "1.1/account/settings.json", null);
                PluginHost.RunFrame();
                Check.Equal("postFailed User is not logged in | postFailed User is not logged in | postFailed User is not logged in", heard.Take(),
                            "the posting failure, for every request");

                PluginHost.SetOnDevice(false);
                try
                {
                    TwitterBinding.PostStatusUpdate("hi");
                    Check.Equal(0, PluginHost.QueuedMessageCount(), "off the device nothing is reached");
                }
                finally
                {
                    PluginHost.SetOnDevice(true);
                }
            }
        }

        public static void APostIsSignedAsTheSignerSignsItWithTheSameNonceAndTimestamp()
        {
            string server = WithServer("{" + LoginRoute(kLogin) + ", \"/twitter/1.1/statuses/update.json\": {\"body\": \"{\\\"id\\\": 1}\"}}");
            using (Heard heard = new Heard())
            {
                PluginHost.FixOAuthNonceAndTimestamp("n0nce123", "1700000000");
                TwitterBinding.Login("alice", "pa ss&word");
                Answer();
                Check.Equal("loginSucceeded", heard.Take(), "signed in");
                Check.Equal("alice", TwitterBinding.LoggedInUsername(), "the stored user");
                Check.Equal(600, Convert.ToInt32(Convert.ToString(PluginHost.FileMode(PluginHost.LibraryFolder() + "/TwitterLogin"), 8)), "user-only");

                string status = "Hello, world & more: 100% ü";
                TwitterBinding.PostStatusUpdate(status);
                Answer();
                Check.Equal("postSucceeded", heard.Take(), "posted");

                string[] requests = PluginHost.ServerRequests();
                Check.Equal(2, requests.Length, "two requests");
                string[] login = requests[0].Split('|');
                string[] post = requests[1].Split('|');
                Check.Equal("POST /twitter/1.1/statuses/update.json", post[0], "the post's address");
                Check.Equal("status=" + OAuth1Signer.PercentEncode(status), post[2], "the post's body");

                // The signer takes the request's own parameters from the address' query.
                OAuth1Signer signer = new OAuth1Signer("ck-1", "Cs3cret", "tk-1", "Ts3cret");
                signer[OAuth1Signer.Nonce] = "n0nce123";
                signer[OAuth1Signer.Timestamp] = "1700000000";
                string url = server + "/twitter/1.1/statuses/update.json";
                Check.Equal(signer.CurrentHeader(url + "?status=" + OAuth1Signer.PercentEncode(status), "POST"), post[1], "the post's header");

                OAuth1Signer consumer = new OAuth1Signer("ck-1", "Cs3cret", "", "");
                consumer[OAuth1Signer.Nonce] = "n0nce123";
                consumer[OAuth1Signer.Timestamp] = "1700000000";
                Check.Equal(consumer.CurrentHeader(server + "/twitter/oauth/access_token?" + login[2], "POST"), login[1], "the sign-in's header");
                Check.False(login[1].Contains("secret") || login[1].Contains("Cs3cret"), "no secret in a header");
                Check.True(login[2].Contains("x_auth_mode=client_auth") && login[2].Contains("x_auth_password=pa%20ss%26word"), "the sign-in's body: " + login[2]);

                // A GET is signed too: its header reaches the service.
                TwitterBinding.GetHomeTimeline();
                Answer();
                heard.Take();
                requests = PluginHost.ServerRequests();
                Check.Equal(3, requests.Length, "the timeline's request");
                string[] timeline = requests[2].Split('|');
                Check.Equal("GET /twitter/1.1/statuses/home_timeline.json", timeline[0], "the timeline's address");
                Check.Equal(signer.CurrentHeader(server + "/twitter/1.1/statuses/home_timeline.json", "GET"), timeline[1], "the timeline's header");

                TwitterBinding.Logout();
                Check.False(TwitterBinding.IsLoggedIn(), "signed out");
            }
        }

        public static void AnswersDecideTheEvents()
        {
            string[][] cases = {
                // route body, what is heard
                new[] { "{\\\"error\\\": \\\"Status is a duplicate.\\\"}", "postFailed Status is a duplicate." },
                new[] { "The \\\"error\\\" is yours", "postFailed The \\\"error\\\" is yours" },
                new[] { "{\\\"text\\\": \\\"fine\\\"}", "postSucceeded" },
                // A refusal is a failure with the service's message, whatever the body says.
                new[] { "{\\\"errors\\\": [{\\\"message\\\": \\\"Invalid or expired token.\\\", \\\"code\\\": 89}]}", "postFailed Invalid or expired token.", "401" },
                new[] { "{\\\"text\\\": \\\"fine\\\"}", "postFailed HTTP 500: {\\\"text\\\": \\\"fine\\\"}", "500" },
            };
            foreach (string[] row in cases)
            {
                string status = row.Length > 2 ? ", \"status\": " + row[2] : "";
                WithServer("{" + LoginRoute(kLogin) + ", \"/twitter/1.1/statuses/update.json\": {\"body\": \"" + row[0] + "\"" + status + "}}");
                using (Heard heard = new Heard())
                {
                    TwitterBinding.Login("alice", "pw");
                    Answer();
                    heard.Take();
                    TwitterBinding.PostStatusUpdate("x");
                    Answer();
                    Check.Equal(row[1].Replace("\\\"", "\""), heard.Take(), row[0]);
                }
            }

            // Signed in, but without the application's key (none given to Init) nothing is sent.
            WithServer("{" + LoginRoute(kLogin) + ", \"/twitter/1.1/statuses/update.json\": {\"body\": \"{}\"}}");
            using (Heard heard = new Heard())
            {
                TwitterBinding.Login("alice", "pw");
                Answer();
                heard.Take();
                TwitterBinding.Init("", "");
                int sent = PluginHost.ServerRequests().Length;
                TwitterBinding.PostStatusUpdate("x");
                Answer();
                Check.True(heard.Take().StartsWith("postFailed Twitter is not initialized"), "a post before Init fails");
                Check.Equal(sent, PluginHost.ServerRequests().Length, "and is not sent");
            }

            WithServer("{" + LoginRoute("oauth_token=a&oauth_token_secret=b") +
                       ", \"/twitter/1.1/statuses/home_timeline.json\": {\"body\": \"{\\\"errors\\\": []}\"}}");
            using (Heard heard = new Heard())
            {
                TwitterBinding.Login("alice", "pw");
                Answer();
                Check.Equal("loginFailed oauth_token=a&oauth_token_secret=b", heard.Take(), "an answer naming no user is not stored");
                Check.Equal("", TwitterBinding.LoggedInUsername(), "still signed out");

                File.WriteAllText(PluginHost.LibraryFolder() + "/TwitterLogin", "oauth_token=a&oauth_token_secret=b");
                Check.Equal(null, TwitterBinding.LoggedInUsername(), "a stored login naming no user");
                TwitterBinding.GetHomeTimeline();
                Answer();
                Check.Equal("timeline null", heard.Take(), "an object is no timeline");
            }
        }

        // The sign-in's password goes only over https or to this machine: over plain http to another
        // host anyone on the way would read it. Nothing is sent; loopback servers (the cases above) are
        // reached as before.
        public static void ThePasswordGoesOnlyOverHttpsOrToThisMachine()
        {
            string[] addresses = { "http://twitter.example.invalid/", "http://127.0.0.1.example.invalid:8767/", "http://user@10.0.0.1/", "ftp://127.0.0.1/" };
            foreach (string address in addresses)
            {
                PluginHost.NewCase();
                PluginHost.WriteSettings("{\"twitter\": {\"apiAddress\": \"" + address + "\"}}");
                TwitterBinding.Init("ck-1", "Cs3cret");
                using (Heard heard = new Heard())
                {
                    TwitterBinding.Login("alice", "pw");
                    Answer();
                    Check.Equal("loginFailed The sign-in's password is sent only over https or to this machine, not to " + address, heard.Take(), address);
                }
            }
        }

        // A server that answers without end fails the request once the answer passes what is read.
        public static void AnEndlessAnswerFailsTheRequest()
        {
            WithServer("{" + LoginRoute(kLogin) + ", \"/twitter/1.1/statuses/home_timeline.json\": {\"raw\": \"HTTP/1.1 200 OK\\r\\n\\r\\n\", " +
                       "\"raw_repeat\": \"" + new string('x', 65536) + "\"}}");
            using (Heard heard = new Heard())
            {
                TwitterBinding.Login("alice", "pw");
                Answer();
                heard.Take();
                TwitterBinding.GetHomeTimeline();
                Answer();
                Check.Equal("timelineFailed the service's answer is longer than the 16 MB that are read", heard.Take(), "the endless answer");
            }
        }

        // A timeline or a request answer that does not decode (a number out of range, an escape that is
        // not hexadecimal) is no value, as any undecodable answer: the listeners still hear.
        public static void AnUndecodableAnswerIsHeardAsNoValue()
        {
            foreach (string body in new[] { "[1e999]", "[\\\"\\\\uzzzz\\\"]" })
            {
                WithServer("{" + LoginRoute(kLogin) + ", \"/twitter/1.1/statuses/home_timeline.json\": {\"body\": \"" + body + "\"}, " +
                           "\"/twitter/1.1/account/settings.json\": {\"body\": \"" + body + "\"}}");
                using (Heard heard = new Heard())
                {
                    TwitterBinding.Login("alice", "pw");
                    Answer();
                    heard.Take();
                    TwitterBinding.GetHomeTimeline();
                    Answer();
                    Check.Equal("timeline null", heard.Take(), body);
                    TwitterBinding.PerformRequest("get", "1.1/account/settings.json", null);
                    Answer();
                    Check.Equal("request null", heard.Take(), body);
                }
            }
        }

        public static void TheSignInPageAndTheSheetAnswerCancelAndSent()
        {
            WithServer("{" + LoginRoute(kLogin) + "}");
            using (Heard heard = new Heard())
            {
                TwitterBinding.ShowOauthLoginDialog();
                Check.Equal("twitterLogin|Login to Twitter|User name and password|Cancel,Sign In", string.Join(" / ", PluginHost.Screens()), "the page");
                PluginHost.Tap(0, null);
                PluginHost.RunFrame();
                Check.Equal("loginFailed cancelled", heard.Take(), "cancelled");
                TwitterBinding.ShowOauthLoginDialog();
                PluginHost.Tap(1, new[] { "alice", "pw" });
                Answer();
                Check.Equal("loginSucceeded", heard.Take(), "signed in from the page");
                Check.Equal("pause resume pause resume", string.Join(" ", PluginHost.TakePauses()), "paused while the page was up");

                TwitterBinding.ShowTweetComposer("one");
                PluginHost.Tap(1, null);
                TwitterBinding.ShowTweetComposer("two", null, "http://example.invalid/");
                PluginHost.Tap(0, null);
                PluginHost.RunFrame();
                Check.Equal("sheet True | sheet False", heard.Take(), "sent, then cancelled");
                Check.Equal(1, Directory.GetFiles(PluginHost.Outbox(), "*.tweet.json").Length, "the sent tweet in the outbox");
            }
        }
    }
}
