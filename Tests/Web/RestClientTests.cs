using System;
using System.Collections;
using System.Collections.Generic;
using System.Text;
using IlvarEngine;

namespace IlvarTests
{
    public static class RestClientTests
    {
        static RestClientBase Client()
        {
            RestClientBase client = new RestClientBase();
            client.BaseUrl = WebHost.ServerURL("/");
            return client;
        }

        // Runs a request's routine by hand; the answers it hands over, as text.
        static string Run(RestClientBase client, string path, HttpMethodKind method, Dictionary<string, object> parameters)
        {
            List<string> answers = new List<string>();
            IEnumerator routine = client.Send(path, method, parameters, (error, result) => answers.Add(Describe(error, result)));
            WebHost.Drive(routine, 10);
            return string.Join(" | ", answers.ToArray());
        }

        static string Describe(string error, object result)
        {
            if (error != null)
                return "error " + error + (result == null ? ", null" : ", a result");
            if (result is Hashtable)
            {
                List<string> members = new List<string>();
                foreach (DictionaryEntry e in (Hashtable)result)
                    members.Add(e.Key + ":" + e.Value);
                members.Sort(string.CompareOrdinal);
                return "table {" + string.Join(",", members.ToArray()) + "}";
            }
            if (result is IList)
                return "list " + ((IList)result).Count;
            return result.GetType().Name + " " + result;
        }

        public static void PathsAndParametersMakeTheURL()
        {
            RestClientBase client = Client();
            Check.Equal("String seen", Run(client, "/echo", HttpMethodKind.Get, null), "B/ + /me: the leading slash goes");
            Check.Equal("GET /echo", WebHost.LastRequestLine("/echo"), "no double slash");

            object[][] cases = {
                // path, parameters (key, value...), the request line
                new object[] {"echo?q=1", new object[] {"a", "b"}, "GET /echo?q=1&a=b"},
                new object[] {"echo", new object[] {"s p", "x y&z"}, "GET /echo?" + WWW.EscapeURL("s p") + "=" + WWW.EscapeURL("x y&z")},
                new object[] {"echo", new object[] {"n", 5.0, "t", "v"}, "GET /echo?t=v"},
                new object[] {"echo", new object[] {"n", 5.0}, "GET /echo"},
            };
            foreach (object[] c in cases)
            {
                Dictionary<string, object> parameters = new Dictionary<string, object>();
                object[] pairs = (object[])c[1];
                for (int i = 0; i < pairs.Length; i += 2)
                    parameters[(string)pairs[i]] = pairs[i + 1];
                Run(client, (string)c[0], HttpMethodKind.Get, parameters);
                Check.Equal(c[2], WebHost.LastRequestLine("/echo"), "URL of " + c[0]);
            }
        }

        public static void PostAndPutSendTheirForm()
        {
            RestClientBase client = Client();
            Dictionary<string, object> parameters = new Dictionary<string, object>();
            parameters["f"] = "v 1";
            parameters["b"] = new byte[] {9, 8};
            parameters["skipped"] = 3.0;
            Run(client, "echo", HttpMethodKind.Post, parameters);
            Check.Equal("POST /echo", WebHost.LastRequestLine("/echo"), "POST");
            string type = WebHost.LastHeader("/echo", "Content-Type");
            Check.Equal("multipart\nf|None|text/plain|" + WebHost.Hex(Encoding.UTF8.GetBytes("v 1")) + "\nb|b.dat|application/octet-stream|0908\n",
                        WebHost.ParseMultipart(WebHost.LastBody("/echo"), type), "fields and bytes; other values skipped");

            Dictionary<string, object> fields = new Dictionary<string, object>();
            fields["k"] = "v";
            Run(client, "echo", HttpMethodKind.Put, fields);
            Check.Equal("POST /echo", WebHost.LastRequestLine("/echo"), "PUT goes as a POST");
            Check.Equal("k=v", Encoding.ASCII.GetString(WebHost.LastBody("/echo")), "with the form");

            Hashtable put = client.HeadersForMethod(HttpMethodKind.Put);
            Check.Equal(1, put.Count, "PUT: one override header");
            Check.True(client.HeadersForMethod(HttpMethodKind.Get) == null && client.HeadersForMethod(HttpMethodKind.Post) == null, "others: none");
        }

        public static void ResponsesDecodeWhenTheyAreJson()
        {
            string[][] cases = {
                // route, force JSON, what the completion gets
                new[] {"json", "no", "table {a:1}"},
                new[] {"json-list", "no", "list 2"},
                new[] {"plain-json", "no", "String {\"a\":1}"},
                new[] {"plain-json", "yes", "table {a:1}"},
                new[] {"ok", "yes", "String ok"},
                new[] {"ok", "no", "String ok"},
                new[] {"json-malformed", "no", "String {\"a\":"},
                new[] {"json-bad-number", "no", "String {\"a\":1e999}"},
                new[] {"missing", "no", "error 404 Not Found, null"},
            };
            foreach (string[] c in cases)
            {
                RestClientBase client = Client();
                client.TreatResponseAsJson = c[1] == "yes";
                string answer = Run(client, c[0], HttpMethodKind.Get, null);
                TestHost.TakeLogMessages();
                Check.True(answer == c[2] || (c[0] == "missing" && answer.StartsWith("error ") && answer.EndsWith(", null")), c[0] + " " + c[1] + ": " + answer);
            }
        }

        // A player's culture changes nothing in what the client takes for JSON: Turkish lowers "I"
        // to a dotless i.
        public static void ResponsesDecodeAsJsonUnderTheTurkishCulture()
        {
            System.Threading.Thread.CurrentThread.CurrentCulture = new System.Globalization.CultureInfo("tr-TR");
            string[][] cases = {
                // route, what the completion gets
                new[] {"json-upper", "list 2"},
                new[] {"json", "table {a:1}"},
            };
            foreach (string[] c in cases)
                Check.Equal(c[1], Run(Client(), c[0], HttpMethodKind.Get, null), c[0] + " under tr-TR");
        }

        static List<WWW> RequestsOf(List<IEnumerator> routines)
        {
            List<WWW> requests = new List<WWW>();
            foreach (IEnumerator r in routines)
                requests.Add(((RestRequestRoutine)r).Request);
            return requests;
        }

        public static void TheRequestIsDisposedHoweverTheRoutineEnds()
        {
            RestClientBase client = Client();
            string[] paths = { "echo", "missing", "json-bad-number" };
            foreach (string path in paths)
            {
                RestRequestRoutine routine = (RestRequestRoutine)client.Send(path, HttpMethodKind.Get, null, null);
                Check.True(routine.MoveNext(), "yields the request");
                WWW request = (WWW)routine.Current;
                WebHost.Done(request);
                Check.False(routine.MoveNext(), "ends");
                Check.Throws<NullReferenceException>(() => { bool done = request.isDone; }, "without a callback still disposed: " + path);
            }
            RestRequestRoutine throwing = (RestRequestRoutine)client.Send("echo", HttpMethodKind.Get, null, (e, r) => { throw new InvalidOperationException("callback"); });
            throwing.MoveNext();
            WWW held = (WWW)throwing.Current;
            WebHost.Done(held);
            Check.Throws<InvalidOperationException>(() => throwing.MoveNext(), "the callback's exception passes");
            Check.Throws<NullReferenceException>(() => { bool done = held.isDone; }, "disposed all the same");
            TestHost.TakeLogMessages();
        }

        public static void StartedRequestsRunOnTheHostBehaviour()
        {
            RestClientBase client = Client();
            client.LogRequests = true;
            List<string> answers = new List<string>();
            TestHost.TakeLogMessages();
            client.StartGet("/json", (error, result) => answers.Add(Describe(error, result)));
            client.StartPost("echo", new Dictionary<string, object> { { "a", "1" } }, (error, result) => answers.Add(Describe(error, result)));
            client.StartPut("echo", (error, result) => answers.Add(Describe(error, result)));
            Check.True(WebHost.FramesUntil(() => answers.Count == 3), "three answers: " + string.Join(" | ", answers.ToArray()));
            answers.Sort(string.CompareOrdinal);
            Check.Equal("String seen | String seen | table {a:1}", string.Join(" | ", answers.ToArray()), "through the coroutines");
            Check.True(GameObject.Find(RestClientBase.HostObjectName) == client.HostObject, "the host object found by its name");
            Check.True(client.HostBehaviour is RestClientHost && client.HostBehaviour.gameObject == client.HostObject, "the behaviour on it");

            RestClientBase second = Client();
            Check.True(second.HostObject == client.HostObject, "shared by every client");
            string log = WebHost.Log();
            Check.True(log.Contains("REST request: " + WebHost.ServerURL("/json")) && log.Contains("CONTENT-TYPE: application/json"), "logged: " + log);
        }
    }
}
