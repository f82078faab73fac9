using System;
using System.Collections;
using System.Collections.Generic;
using System.Text;
using IlvarEngine;

namespace IlvarTests
{
    public static class GraphClientTests
    {
        static FacebookGraphClient Client()
        {
            FacebookGraphClient.GraphBaseAddress = WebHost.ServerURL("/graph/");
            FacebookGraphClient.LegacyRestBaseAddress = WebHost.ServerURL("/rest/");
            return new FacebookGraphClient();
        }

        static string Body(string path)
        {
            return Encoding.UTF8.GetString(WebHost.LastBody(path));
        }

        // Starts the request and runs frames until its completion was called; its answer as text.
        static string Await(Action<Action<string, object>> start)
        {
            string answer = null;
            start((error, result) => answer = error != null ? "error " + error : Describe(result));
            Check.True(WebHost.FramesUntil(() => answer != null), "answered");
            return answer;
        }

        static string Describe(object result)
        {
            if (result is IList)
                return "list " + ((IList)result).Count;
            if (result is IDictionary)
                return "object";
            return result == null ? "null" : result.GetType().Name + " " + result;
        }

        public static void RequestsCarryTheAccessTokenUnlessTheyHaveOne()
        {
            FacebookGraphClient client = Client();
            // token held, parameters given (key, value...), the request line
            object[][] cases = {
                new object[] { "T1", null, "GET /graph/me/feed?access_token=T1" },
                new object[] { "", null, "GET /graph/me/feed?access_token=" },
                new object[] { "T1", new[] { "access_token", "mine" }, "GET /graph/me/feed?access_token=mine" },
                new object[] { "T1", new[] { "q", "a b" }, "GET /graph/me/feed?q=a%20b&access_token=T1" },
            };
            foreach (object[] row in cases)
            {
                client.AccessToken = (string)row[0];
                Dictionary<string, object> parameters = null;
                string[] pairs = (string[])row[1];
                if (pairs != null)
                {
                    parameters = new Dictionary<string, object>();
                    for (int i = 0; i + 1 < pairs.Length; i += 2)
                        parameters[pairs[i]] = pairs[i + 1];
                }
                Check.Equal("object", Await(done => client.GraphRequest("me/feed", HttpMethodKind.Get, parameters, done)), "answer");
                Check.Equal(((string)row[2]).Replace("a%20b", WWW.EscapeURL("a b")), WebHost.LastRequestLine("/graph/me/feed"), (string)row[0]);
            }
            Check.True(FacebookGraphClient.Instance == FacebookGraphClient.Instance, "one shared client");
        }

        public static void LegacyRestCallsUseTheirOwnAddressOnce()
        {
            FacebookGraphClient client = Client();
            client.AccessToken = "T";
            string graphBase = client.BaseUrl;
            Check.Equal("list 1", Await(done => client.RestRequest("users.getInfo", HttpMethodKind.Get, null, done)), "answer");
            Check.Equal("GET /rest/method/users.getInfo?format=json&access_token=T", WebHost.LastRequestLine("/rest/method/users.getInfo"), "json format added");
            Check.Equal(graphBase, client.BaseUrl, "the base address restored");
            Dictionary<string, object> parameters = new Dictionary<string, object>();
            parameters["format"] = "xml";
            Await(done => client.RestRequest("users.getInfo", HttpMethodKind.Get, parameters, done));
            Check.Equal("GET /rest/method/users.getInfo?format=xml&access_token=T", WebHost.LastRequestLine("/rest/method/users.getInfo"), "format kept");
        }

        public static void BatchBodiesAreEscapedFormText()
        {
            // parameters (key, value...), body ("none": no body entry)
            string[][] cases = {
                new string[] { "none" },
                new string[] { "a=1&b=2", "a", "1", "b", "2" },
                new string[] { "m=x" + WWW.EscapeURL("&access_token=") + "evil", "m", "x&access_token=evil" },
            };
            foreach (string[] row in cases)
            {
                FacebookBatchRequest request = new FacebookBatchRequest("me/feed", "post");
                for (int i = 1; i + 1 < row.Length; i += 2)
                    request.AddParameter(row[i], row[i + 1]);
                Dictionary<string, object> description = request.ToRequestDictionary();
                Check.Equal("POST", description["method"], "method upper-cased");
                Check.Equal(row[0], description.ContainsKey("body") ? (string)description["body"] : "none", row[0]);
            }
            FacebookGraphClient client = Client();
            client.AccessToken = "T";
            Await(done => client.BatchRequest(new[] { new FacebookBatchRequest("me", "get") }, done));
            string sent = Uri.UnescapeDataString(Body("/graph/"));
            Check.True(sent.Contains("batch=[{") && sent.Contains("\"relative_url\":\"me\"") && sent.Contains("access_token=T"), sent);
        }

        public static void TokensAndScoresFollowTheirAnswers()
        {
            FacebookGraphClient client = Client();
            List<string> heard = new List<string>();
            client.AccessToken = null;
            client.ExtendAccessToken("app", "secret", date => heard.Add(date.HasValue ? "date" : "none"));
            Check.Equal("none", string.Join(" ", heard.ToArray()), "without a token: at once, no date");
            Check.Equal(0, WebHost.RequestCount("/graph/oauth/access_token"), "nothing sent");
            client.AccessToken = "OLD";
            DateTime before = DateTime.Now;
            client.ExtendAccessToken("app", "secret", date => heard.Add(date.HasValue && date.Value >= before.AddSeconds(59) ? "date" : "bad"));
            Check.True(WebHost.FramesUntil(() => heard.Count == 2), "extended");
            Check.Equal("none date", string.Join(" ", heard.ToArray()), "the expiry");
            Check.Equal("NEW", client.AccessToken, "the new token");
            Check.True(WebHost.LastRequestLine("/graph/oauth/access_token").Contains("fb_exchange_token=OLD"), "exchanged");

            heard.Clear();
            client.PostScore("u1", 42, ok => heard.Add("no app token " + ok));
            client.GetAppAccessToken("app", "secret", token => heard.Add("app " + token));
            Check.True(WebHost.FramesUntil(() => heard.Count == 2), "app token");
            Check.Equal("NEW&expires=60", client.AppAccessToken, "the prefix removed");
            // user, answer
            string[][] scores = { new[] { "u1", "False" }, new[] { "u2", "False" } };
            foreach (string[] row in scores)
            {
                bool? result = null;
                client.PostScore(row[0], 42, ok => result = ok);
                Check.True(WebHost.FramesUntil(() => result.HasValue), "posted");
                Check.Equal(row[1], result.Value.ToString(), row[0] + ": only a decoded true is true");
                string body = Uri.UnescapeDataString(Body("/graph/" + row[0] + "/scores"));
                Check.True(body.Contains("score=42") && body.Contains("access_token=NEW&expires=60"), body);
            }
            bool? noUser = null;
            client.PostScore(null, 1, ok => noUser = ok);
            Check.Equal(false, noUser, "no user");
            Check.Equal("no app token False | app NEW&expires=60", string.Join(" | ", heard.ToArray()), "answers");
            TestHost.TakeLogMessages();
        }
    }
}
