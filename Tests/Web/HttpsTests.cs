using System;
using System.Collections;
using System.Collections.Generic;
using IlvarEngine;

namespace IlvarTests
{
    // Against the HTTPS server of Tests/Web/WebTests.cpp.
    public static class HttpsTests
    {
        public static void TheRestClientAndFormsWorkOverHttps()
        {
            string url = WebHost.ServerURL("/json");
            Check.True(url.StartsWith("https://"), "an HTTPS server: " + url);
            RestClientBase client = new RestClientBase();
            client.BaseUrl = WebHost.ServerURL("/");
            object answer = null;
            string failure = null;
            WebHost.Drive(client.Send("json", HttpMethodKind.Get, null, (error, result) => { failure = error; answer = result; }), 10);
            Check.True(failure == null, "no error: " + failure);
            Check.True(answer is Hashtable && (double)((Hashtable)answer)["a"] == 1.0, "decoded JSON");

            WWWForm form = new WWWForm();
            form.AddField("k", "v w");
            WWW posted = WebHost.Done(new WWW(WebHost.ServerURL("/echo"), form));
            Check.Equal("seen", posted.text, "answered");
            Check.Equal("k=v+w", System.Text.Encoding.ASCII.GetString(WebHost.LastBody("/echo")), "the form arrived");
            posted.Dispose();
        }
    }
}
