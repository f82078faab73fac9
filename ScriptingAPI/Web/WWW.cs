using System;
using System.Collections;
using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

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

        // The response as UTF-8 text (a leading byte-order mark dropped); empty while not done.
        public string text
        {
            get
            {
                byte[] data = bytes;
                if (data == null || data.Length == 0)
                    return "";
                int start = data.Length >= 3 && data[0] == 0xEF && data[1] == 0xBB && data[2] == 0xBF ? 3 : 0;
                return System.Text.Encoding.UTF8.GetString(data, start, data.Length - start);
            }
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
