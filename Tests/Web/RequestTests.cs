using System;
using System.Collections;
using System.Collections.Generic;
using System.Text;
using IlvarEngine;

namespace IlvarTests
{
    public static class RequestTests
    {
        public static void GetAndPostReachTheServer()
        {
            WWW get = WebHost.Done(new WWW(WebHost.ServerURL("/text")));
            Check.Equal("hello", get.text, "the body as text");
            Check.Equal("hello", get.data, "data is the text");
            Check.Equal("GET /text", WebHost.LastRequestLine("/text"), "a GET");
            get.Dispose();

            WWWForm form = new WWWForm();
            form.AddField("a b", "x y");
            WWW posted = WebHost.Done(new WWW(WebHost.ServerURL("/echo"), form));
            Check.Equal("POST /echo", WebHost.LastRequestLine("/echo"), "a form goes as a POST");
            Check.Equal("a+b=x+y", Encoding.ASCII.GetString(WebHost.LastBody("/echo")), "with its body");
            Check.Equal("application/x-www-form-urlencoded", WebHost.LastHeader("/echo", "Content-Type"), "and its content type");
            posted.Dispose();

            WWWForm files = new WWWForm();
            // Python's parser turns CRLF in a payload into LF: the bytes hold none.
            files.AddBinaryData("blob", new byte[] {0, 255, 7, 10});
            WWW multipart = WebHost.Done(new WWW(WebHost.ServerURL("/echo"), files));
            string type = WebHost.LastHeader("/echo", "Content-Type");
            Check.True(type.StartsWith("multipart/form-data; boundary=\""), "the multipart type: " + type);
            Check.Equal("multipart\nblob|blob.dat|application/octet-stream|00ff070a\n", WebHost.ParseMultipart(WebHost.LastBody("/echo"), type),
                        "the server got every byte");
            multipart.Dispose();

            byte[] bytes = { 1, 2, 3, 200 };
            WWW raw = WebHost.Done(new WWW(WebHost.ServerURL("/echo"), bytes));
            Check.Equal("POST /echo", WebHost.LastRequestLine("/echo"), "bytes go as a POST");
            Check.Equal("010203c8", WebHost.Hex(WebHost.LastBody("/echo")), "the bytes");
            raw.Dispose();

            WWW nullBody = WebHost.Done(new WWW(WebHost.ServerURL("/echo"), (byte[])null));
            Check.Equal("GET /echo", WebHost.LastRequestLine("/echo"), "a null body is a GET");
            nullBody.Dispose();
        }

        public static void HeaderTablesFlattenToPairs()
        {
            Hashtable headers = new Hashtable();
            headers["X-One"] = "1";
            headers["X-Two"] = 2;
            WWW two = WebHost.Done(new WWW(WebHost.ServerURL("/echo"), new byte[] {1}, headers));
            Check.Equal("1 2", WebHost.LastHeader("/echo", "X-One") + " " + WebHost.LastHeader("/echo", "X-Two"), "both entries, values as text");
            two.Dispose();
            WWW none = WebHost.Done(new WWW(WebHost.ServerURL("/echo"), new byte[] {1}, null));
            Check.Equal("<none>", WebHost.LastHeader("/echo", "X-One"), "a null table: no extra headers");
            none.Dispose();

            string[] flattened = (string[])typeof(WWW).GetMethod("FlattenedHeadersFrom", System.Reflection.BindingFlags.Static | System.Reflection.BindingFlags.NonPublic)
                                     .Invoke(null, new object[] { headers });
            Check.Equal(4, flattened.Length, "two entries: four strings");
            Check.True(flattened[0] + flattened[1] == "X-One1" || flattened[0] + flattened[1] == "X-Two2", "key then value: " + string.Join(",", flattened));
        }

        public static void HeaderTextParsesIntoUpperCasedNames()
        {
            Dictionary<string, string> three = WWW.ParseHeaderText("HTTP/1.1 200 OK\nContent-Type: text/html\ncontent-type: text/plain");
            Check.Equal(2, three.Count, "the status line and one content type");
            Check.Equal("HTTP/1.1 200 OK", three["STATUS"], "the status line whole");
            Check.Equal("text/plain", three["CONTENT-TYPE"], "the later line wins, its name upper-cased");

            object[][] cases = {
                // text, keys and values in key order
                new object[] {"X-A: 1\r\nbroken line\r\nX-B:2\r\nX-C: a: b", "X-A=1 X-C=a: b"},
                new object[] {"HTTP/1.0 404\nHTTP/1.1 200: OK", "HTTP/1.1 200=OK STATUS=HTTP/1.0 404"},
                new object[] {"X: \nY:  two", "X= Y= two"},
                new object[] {"", ""},
            };
            foreach (object[] c in cases)
            {
                List<string> entries = new List<string>();
                foreach (KeyValuePair<string, string> e in WWW.ParseHeaderText((string)c[0]))
                    entries.Add(e.Key + "=" + e.Value);
                entries.Sort(string.CompareOrdinal);
                Check.Equal(c[1], string.Join(" ", entries.ToArray()), "parse of " + c[0]);
            }
            Check.Throws<ArgumentException>(() => WWW.ParseHeaderText(null), "null text");

            // Names are upper-cased the same under any culture: Turkish would dot the capital I.
            System.Threading.Thread.CurrentThread.CurrentCulture = new System.Globalization.CultureInfo("tr-TR");
            Dictionary<string, string> turkish = WWW.ParseHeaderText("HTTP/1.1 200 OK\nLocation: /next\nset-cookie: a=1\nContent-Disposition: inline");
            foreach (string name in new[] {"LOCATION", "SET-COOKIE", "CONTENT-DISPOSITION"})
                Check.True(turkish.ContainsKey(name), name + " under tr-TR, keys: " + string.Join(",", new List<string>(turkish.Keys).ToArray()));
            System.Threading.Thread.CurrentThread.CurrentCulture = System.Globalization.CultureInfo.InvariantCulture;

            WWW request = WebHost.Done(new WWW(WebHost.ServerURL("/text")));
            Dictionary<string, string> received = request.responseHeaders;
            Check.Equal("yes", received["X-REPLY"], "the response's own header");
            request.Dispose();
        }

        public static void TextIsDecodedInTheNamedCharset()
        {
            string[][] cases = {
                // route, text, notice
                new[] {"/utf8", "caf\u00e9", ""},
                new[] {"/utf8-quoted", "caf\u00e9", ""},
                new[] {"/no-type", "caf\u00e9", ""},
                new[] {"/latin1", "caf\u00e9", ""},
                new[] {"/latin1-header", "caf\u00e9", ""},
                new[] {"/unknown-charset", "caf\u00e9", "nosuch"},
                new[] {"/single-quoted", "caf\u00e9", "utf-8'"},
            };
            foreach (string[] c in cases)
            {
                WWW request = WebHost.Done(new WWW(WebHost.ServerURL(c[0])));
                TestHost.TakeLogMessages();
                Check.Equal(c[1], request.text, "text of " + c[0]);
                string[] logs = TestHost.TakeLogMessages();
                if (c[2] == "")
                    Check.Equal(0, logs.Length, "no notice for " + c[0]);
                else
                    Check.True(logs.Length == 1 && logs[0].Contains("'" + c[2] + "'"), "one notice naming " + c[2] + ": " + string.Join(" | ", logs));
                request.Dispose();
            }
            WWW latin = WebHost.Done(new WWW(WebHost.ServerURL("/latin1")));
            Check.Equal(4, latin.bytes.Length, "latin-1: one byte for e-acute");
            latin.Dispose();
            // A header value's Latin-1 byte is read as Latin-1; the other headers are kept.
            WWW named = WebHost.Done(new WWW(WebHost.ServerURL("/latin1-header")));
            Check.Equal("attachment; filename=caf\u00e9.txt", named.responseHeaders["CONTENT-DISPOSITION"], "the Latin-1 header");
            named.Dispose();
            // So is one in the reason a download failed: the error is never an empty text.
            WWW odd = WebHost.Done(new WWW(WebHost.ServerURL("/odd-coding")));
            Check.True(odd.error != null && odd.error.EndsWith("x-caf\u00e9"), "the coding named: " + odd.error);
            odd.Dispose();
        }

        public static void TextAndHeadersBeforeTheEndRaise()
        {
            WWW slow = new WWW(WebHost.ServerURL("/slow"));
            Check.False(slow.isDone, "running");
            Check.Throws<IlvarException>(() => { string t = slow.text; }, "text");
            Check.Throws<IlvarException>(() => { string t = slow.data; }, "data");
            Check.Throws<IlvarException>(() => { Dictionary<string, string> h = slow.responseHeaders; }, "headers");
            Check.Equal(0, slow.bytes.Length, "bytes: empty");
            slow.Dispose();
        }

        public static void UrlEscaping()
        {
            Check.Equal("", WWW.EscapeURL(""), "empty");
            Check.True(WWW.EscapeURL(null) == null, "null");
            Check.True(WWW.EscapeURL("a", null) == null, "no encoding");
            Check.Equal("a+b%26c%3dd%c3%a9", WWW.EscapeURL("a b&c=d\u00e9"), "UTF-8 by default");
            Check.Equal("%e9", WWW.EscapeURL("\u00e9", Encoding.GetEncoding("iso-8859-1")), "in the given encoding");
            string plain = "abc/def.ghi";
            Check.True(ReferenceEquals(plain, WWW.UnescapeURL(plain)), "without '%' or '+': the same object");
            Check.True(WWW.UnescapeURL(null) == null, "null");
            Check.Equal("a b&\u00e9", WWW.UnescapeURL("a+b%26%c3%a9"), "decoded");
            Check.Equal("\u00e9", WWW.UnescapeURL("%e9", Encoding.GetEncoding("iso-8859-1")), "in the given encoding");
        }

        public static void ImagesLoadFromTheDownload()
        {
            WWW request = WebHost.Done(new WWW(WebHost.ServerURL("/picture.png")));
            Texture2D texture = request.texture;
            Check.Equal("3x2", texture.width + "x" + texture.height, "the picture");
            Texture2D target = new Texture2D(1, 1);
            request.LoadImageIntoTexture(target);
            Check.Equal("3x2", target.width + "x" + target.height, "loaded into a texture");
            request.Dispose();
            Texture2D early = WWW.GetTextureFromURL(WebHost.ServerURL("/picture.png"));
            Check.True(early == null || early.width != 3, "read at once: not the picture yet");
            TestHost.TakeLogMessages();
        }
    }
}
