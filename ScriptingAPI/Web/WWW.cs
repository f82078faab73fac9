using System;
using System.Collections;
using System.Collections.Generic;
using System.IO;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;
using System.Text;

namespace IlvarEngine
{
    // A web request: constructing one starts the download (a GET, or a POST with body bytes); the
    // object then reports progress, completion, the error and the result. Yielded from a coroutine,
    // it resumes the coroutine once done. Dispose (or the finalizer) ends it; afterwards every call
    // raises NullReferenceException "WWW class has already been disposed.".
    [StructLayout(LayoutKind.Sequential)]
    public sealed class WWW : IDisposable
    {
        // The engine's download; zero once disposed.
        internal IntPtr m_Ptr;

        public WWW(string url)
        {
            InitWWW(url, null, null);
        }

        // A null body is a GET.
        public WWW(string url, byte[] postData)
        {
            InitWWW(url, postData, null);
        }

        // A POST of the form's body with its content type.
        public WWW(string url, WWWForm form)
        {
            InitWWW(url, form.data, FlattenedHeadersFrom(form.headers));
        }

        public WWW(string url, byte[] postData, Hashtable headers)
        {
            InitWWW(url, postData, FlattenedHeadersFrom(headers));
        }

        // Served from the download cache when that version is cached there; otherwise downloaded
        // into it. Its data is reachable only as an asset bundle.
        [MethodImpl(MethodImplOptions.InternalCall)]
        internal extern WWW(string url, int version, uint crc);

        public static WWW LoadFromCacheOrDownload(string url, int version)
        {
            return LoadFromCacheOrDownload(url, version, 0);
        }

        public static WWW LoadFromCacheOrDownload(string url, int version, uint crc)
        {
            return new WWW(url, version, crc);
        }

        ~WWW()
        {
            DestroyWWW(false);
        }

        // Stops a running transfer.
        public void Dispose()
        {
            DestroyWWW(true);
        }

        // Key, value, key, value...; null for a null table.
        private static string[] FlattenedHeadersFrom(Hashtable headers)
        {
            if (headers == null)
                return null;
            string[] flattened = new string[headers.Count * 2];
            int i = 0;
            foreach (DictionaryEntry entry in headers)
            {
                flattened[i++] = entry.Key.ToString();
                flattened[i++] = entry.Value.ToString();
            }
            return flattened;
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern void InitWWW(string url, byte[] postData, string[] iHeaders);

        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern void DestroyWWW(bool cancel);

        // The response's header lines as received.
        public extern string responseHeadersString { [MethodImpl(MethodImplOptions.InternalCall)] get; }

        // Empty while not done.
        public extern byte[] bytes { [MethodImpl(MethodImplOptions.InternalCall)] get; }

        public extern int size { [MethodImpl(MethodImplOptions.InternalCall)] get; }

        // The response headers by upper-cased name, the status line under "STATUS".
        public Dictionary<string, string> responseHeaders
        {
            get
            {
                if (!isDone)
                    throw new IlvarException("WWW is not finished downloading yet");
                return ParseHeaderText(responseHeadersString);
            }
        }

        // The first line, when it is a status line, goes under "STATUS"; every other line splits at
        // its first ": " (a line without one is skipped), a later name replacing an earlier one. Names
        // are upper-cased by the invariant rules: a Turkish culture would make "Location" "LOCATİON".
        public static Dictionary<string, string> ParseHeaderText(string text)
        {
            if (text == null)
                throw new ArgumentException("The header text is null", "text");
            Dictionary<string, string> result = new Dictionary<string, string>();
            StringReader reader = new StringReader(text);
            bool first = true;
            string line;
            while ((line = reader.ReadLine()) != null)
            {
                if (first && line.StartsWith("HTTP", StringComparison.Ordinal))
                {
                    result["STATUS"] = line;
                    first = false;
                    continue;
                }
                first = false;
                int separator = line.IndexOf(": ", StringComparison.Ordinal);
                if (separator == -1)
                    continue;
                result[line.Substring(0, separator).ToUpperInvariant()] = line.Substring(separator + 2);
            }
            return result;
        }

        // The response decoded in its content type's charset (UTF-8 when it names none or an
        // unknown one).
        public string text
        {
            get
            {
                if (!isDone)
                    throw new IlvarException("WWW is not ready downloading yet");
                byte[] data = bytes;
                // A cache-backed request refuses its bytes (logged): no text either.
                if (data == null)
                    return null;
                return GetTextEncoder().GetString(data, 0, data.Length);
            }
        }

        public string data
        {
            get { return text; }
        }

        internal static Encoding DefaultEncoding
        {
            get { return Encoding.ASCII; }
        }

        private Encoding GetTextEncoder()
        {
            string contentType;
            if (!responseHeaders.TryGetValue("CONTENT-TYPE", out contentType))
                return Encoding.UTF8;
            int charsetStart = contentType.IndexOf("charset", StringComparison.OrdinalIgnoreCase);
            if (charsetStart == -1)
                return Encoding.UTF8;
            int equals = contentType.IndexOf('=', charsetStart);
            if (equals == -1)
                return Encoding.UTF8;
            // Quotes are trimmed before the cut at ';': «'utf-8'; x=1» names «utf-8'».
            string name = contentType.Substring(equals + 1).Trim().Trim('\'', '"').Trim();
            int semicolon = name.IndexOf(';');
            if (semicolon != -1)
                name = name.Substring(0, semicolon);
            try
            {
                return Encoding.GetEncoding(name);
            }
            catch (ArgumentException)
            {
                Debug.Log("Unsupported encoding: '" + name + "'");
                return Encoding.UTF8;
            }
            catch (NotSupportedException)
            {
                Debug.Log("Unsupported encoding: '" + name + "'");
                return Encoding.UTF8;
            }
        }

        // The texture of a new request, read at once (before the download has finished).
        public static Texture2D GetTextureFromURL(string url)
        {
            return new WWW(url).texture;
        }

        public static string EscapeURL(string s)
        {
            return EscapeURL(s, Encoding.UTF8);
        }

        public static string EscapeURL(string s, Encoding e)
        {
            if (s == null)
                return null;
            if (s == "")
                return "";
            if (e == null)
                return null;
            return WWWTranscoder.URLEncode(s, e);
        }

        public static string UnescapeURL(string s)
        {
            return UnescapeURL(s, Encoding.UTF8);
        }

        public static string UnescapeURL(string s, Encoding e)
        {
            if (s == null)
                return null;
            if (s.IndexOf('%') == -1 && s.IndexOf('+') == -1)
                return s;
            return WWWTranscoder.URLDecode(s, e);
        }

        // Null while there is none.
        public extern string error { [MethodImpl(MethodImplOptions.InternalCall)] get; }

        public Texture2D texture
        {
            get { return GetTexture(false); }
        }

        public Texture2D textureNonReadable
        {
            get { return GetTexture(true); }
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern Texture2D GetTexture(bool markNonReadable);

        public AudioClip audioClip
        {
            get { return GetAudioClip(true); }
        }

        public AudioClip GetAudioClip(bool threeD)
        {
            return GetAudioClip(threeD, false);
        }

        public AudioClip GetAudioClip(bool threeD, bool stream)
        {
            return GetAudioClip(threeD, stream, 0);
        }

        [MethodImpl(MethodImplOptions.InternalCall)]
        private extern AudioClip GetAudioClip(bool threeD, bool stream, int audioType);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void LoadImageIntoTexture(Texture2D tex);

        public extern bool isDone { [MethodImpl(MethodImplOptions.InternalCall)] get; }

        // The body of a download of the URL as far as it has arrived at once (usually empty).
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern string GetURL(string url);

        // 0 to 1.
        public extern float progress { [MethodImpl(MethodImplOptions.InternalCall)] get; }

        public extern float uploadProgress { [MethodImpl(MethodImplOptions.InternalCall)] get; }

        // Web-player files are not loaded by this player: the request is only logged.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public extern void LoadIlvarWeb();

        public extern AudioClip oggVorbis { [MethodImpl(MethodImplOptions.InternalCall)] get; }

        public extern string url { [MethodImpl(MethodImplOptions.InternalCall)] get; }

        // Null while not done.
        public extern AssetBundle assetBundle { [MethodImpl(MethodImplOptions.InternalCall)] get; }

        public extern ThreadPriority threadPriority
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
            [MethodImpl(MethodImplOptions.InternalCall)]
            set;
        }
    }
}
