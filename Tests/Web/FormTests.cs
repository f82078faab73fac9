using System;
using System.Collections;
using System.Text;
using IlvarEngine;

namespace IlvarTests
{
    public static class FormTests
    {
        static readonly byte[] kPngSignature = { 0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A };

        static string Ascii(byte[] bytes)
        {
            return Encoding.ASCII.GetString(bytes);
        }

        // Python's parser reads CRLF in a payload (the PNG signature holds one) as LF.
        static string ParsedHex(byte[] bytes)
        {
            return WebHost.Hex(bytes).Replace("0d0a", "0a");
        }

        static string Boundary(WWWForm form)
        {
            string type = (string)form.headers["Content-Type"];
            int start = type.IndexOf("boundary=\"") + 10;
            return type.Substring(start, type.Length - start - 1);
        }

        public static void UrlEncodedFormsEscapeNamesAndValues()
        {
            string[][] cases = {
                // name, value, body
                new[] {"a b", "x y", "a+b=x+y"},
                new[] {"line", "1\n2", "line=1%0a2"},
                new[] {"e", "\u00e9", "e=%c3%a9"},
                new[] {"q", "a&b=c?d#e%f+g\"h", "q=a%26b%3dc%3fd%23e%25f%2bg%22h"},
                new[] {"path", "/x:y;z", "path=%2fx%3ay%3bz"},
                new[] {"plain", "AZaz09-_.!*~'", "plain=AZaz09-_.!*~'"},
            };
            foreach (string[] c in cases)
            {
                WWWForm form = new WWWForm();
                form.AddField(c[0], c[1]);
                Check.Equal(c[2], Ascii(form.data), "body of " + c[0]);
                Check.Equal("application/x-www-form-urlencoded", form.headers["Content-Type"], "plain fields: url-encoded");
                Check.Equal(1, form.headers.Count, "one header");
            }
            WWWForm two = new WWWForm();
            two.AddField("a", "1");
            two.AddField("n", 42);
            two.AddField("l", "\u00e9", Encoding.GetEncoding("iso-8859-1"));
            Check.Equal("a=1&n=42&l=%e9", Ascii(two.data), "fields in order, the number in decimal, the value in its encoding");
            Check.Equal("", Ascii(new WWWForm().data), "an empty form");
        }

        public static void TheTranscoderEscapesAndDecodes()
        {
            Check.Equal("%c3%a9", WWWTranscoder.URLEncode("\u00e9"), "URL: lower-case digits");
            Check.Equal("=C3=A9", WWWTranscoder.QuotedPrintableEncode("\u00e9"), "quoted-printable: upper-case digits");
            Check.Equal("a_b=3D=3F=5F=22=5C", WWWTranscoder.QuotedPrintableEncode("a b=?_\"\\"), "the encoded word's own characters");
            string[][] decodes = {
                // input, URL-decoded
                new[] {"%4", "%4"},
                new[] {"%zz1", "?1"},
                new[] {"a+b", "a b"},
                new[] {"%41%62", "Ab"},
                new[] {"%c3%A9", "\u00e9"},
                new[] {"x%", "x%"},
                new[] {"%4g", "?"},
            };
            foreach (string[] d in decodes)
                Check.Equal(d[1], WWWTranscoder.URLDecode(d[0]), "URLDecode " + d[0]);
            Check.Equal("a b\u00e9", WWWTranscoder.QuotedPrintableDecode("a_b=C3=A9"), "quoted-printable decode");
            Check.True(WWWTranscoder.AllPrintableAscii("A ~"), "printable");
            Check.False(WWWTranscoder.AllPrintableAscii("tab\t"), "a control character");
            Check.False(WWWTranscoder.AllPrintableAscii("\u00e9"), "above 126");
            Check.Equal("ff", Ascii(WWWTranscoder.ByteToHexPair(255, Encoding.ASCII.GetBytes("0123456789abcdef"))), "hex pair");
            Check.Equal(171, WWWTranscoder.HexPairToByte(Encoding.ASCII.GetBytes("xAb"), 1), "a pair at an offset");
        }

        public static void BinaryDataMakesAMultipartForm()
        {
            WWWForm form = new WWWForm();
            Check.Equal("application/x-www-form-urlencoded", form.headers["Content-Type"], "before binary data");
            form.AddField("field", "v a");
            byte[] png = new byte[9];
            Array.Copy(kPngSignature, png, 8);
            form.AddBinaryData("image", png);
            form.AddBinaryData("bare", (byte[])kPngSignature.Clone());
            form.AddBinaryData("named", new byte[] {1, 2}, "n.bin", "application/x-test");
            string type = (string)form.headers["Content-Type"];
            string boundary = Boundary(form);
            Check.Equal("multipart/form-data; boundary=\"" + boundary + "\"", type, "after binary data: the boundary in quotes");
            Check.Equal(40, boundary.Length, "40 bytes");
            foreach (char ch in boundary)
                Check.True(char.IsLetterOrDigit(ch) && ch < 128, "letters and digits only: " + boundary);
            Check.False(boundary == Boundary(new WWWForm()), "two forms differ");

            string parsed = WebHost.ParseMultipart(form.data, type);
            Check.Equal("multipart\n" + "field|None|text/plain|" + WebHost.Hex(Encoding.UTF8.GetBytes("v a")) + "\n" +
                        "image|image.png|image/png|" + ParsedHex(png) + "\n" +
                        "bare|bare.dat|application/octet-stream|" + ParsedHex(kPngSignature) + "\n" +
                        "named|n.bin|application/x-test|0102\n", parsed, "the parts parse back; the bare signature is not PNG");

            string body = Encoding.UTF8.GetString(form.data);
            Check.True(body.StartsWith("\r\n--" + boundary + "\r\nContent-Type: text/plain; charset=\"utf-8\"\r\ncontent-disposition: form-data; name=\"field\"\r\n\r\nv a"),
                       "the first part's layout: " + body);
            Check.True(body.EndsWith("\r\n--" + boundary + "--\r\n"), "the closing boundary");
        }

        public static void UnusualNamesGoAsEncodedWords()
        {
            string[][] cases = {
                // field name, as it appears in the body, as Python reads it back
                new[] {"plain", "name=\"plain\"", "plain"},
                new[] {"caf\u00e9", "name=\"=?utf-8?Q?caf=C3=A9?=\"", "caf\u00e9"},
                new[] {"a=?b", "name=\"=?utf-8?Q?a=3D=3Fb?=\"", "a=?b"},
                new[] {"a\"; filename=\"x", "name=\"=?utf-8?Q?a=22;_filename=3D=22x?=\"", "a\"; filename=\"x"},
                new[] {"back\\slash", "name=\"=?utf-8?Q?back=5Cslash?=\"", "back\\slash"},
            };
            foreach (string[] c in cases)
            {
                WWWForm form = new WWWForm();
                form.AddField(c[0], "v");
                form.AddBinaryData("f", new byte[] {7}, "file " + c[0]);
                string body = Encoding.UTF8.GetString(form.data);
                Check.True(body.Contains("content-disposition: form-data; " + c[1] + "\r\n"), "encoded " + c[0] + ": " + body);
                string parsed = WebHost.ParseMultipart(form.data, (string)form.headers["Content-Type"]);
                string[] lines = parsed.Split('\n');
                Check.Equal(c[2] + "|None|text/plain|76", lines[1], "a field, not a file: " + parsed);
                Check.Equal("f|file " + c[2] + "|application/octet-stream|07", lines[2], "the file name decoded: " + parsed);
            }
        }
    }
}
