using System;
using System.Text;
using IlvarEngine;

namespace IlvarTests
{
    public static class DownloadBindingTests
    {
        private const double kTimeout = 20.0;
        private const string kDisposed = "WWW class has already been disposed.";

        // The internal call itself, with a header array as given.
        private static WWW StartWithHeaders(string url, string[] headers)
        {
            WWW request = (WWW)System.Runtime.Serialization.FormatterServices.GetUninitializedObject(typeof(WWW));
            BindingHost.Call(typeof(WWW), request, "InitWWW", url, Encoding.ASCII.GetBytes("body"), headers);
            return request;
        }

        public static void HeaderPairsTakeTheFirstCompletePairsAndTheLastValueOfAName()
        {
            WWW three = StartWithHeaders(BindingHost.ServerURL("/headers?three"), new string[] { "X-First", "1", "X-Odd" });
            WWW twice = StartWithHeaders(BindingHost.ServerURL("/headers?twice"), new string[] { "X-Name", "early", "X-Name", "late" });
            Check.True(BindingHost.PumpUntil(() => three.isDone && twice.isDone, kTimeout), "both done");
            Check.Equal("1", BindingHost.ReceivedHeader("/headers?three", "X-First"), "the pair");
            Check.Equal("<none>", BindingHost.ReceivedHeader("/headers?three", "X-Odd"), "the trailing name");
            Check.Equal("late", BindingHost.ReceivedHeader("/headers?twice", "X-Name"), "the later value");
            three.Dispose();
            twice.Dispose();
        }

        public static void BytesArriveOnlyOnceTheDownloadIsDone()
        {
            WWW slow = new WWW(BindingHost.ServerURL("/slow"));
            Check.False(slow.isDone, "running");
            Check.Equal(0, slow.bytes.Length, "no bytes before the end");
            Check.Equal(0, slow.size, "no size before the end");
            Check.True(BindingHost.PumpUntil(() => slow.isDone, kTimeout), "done");
            Check.Equal(3000, slow.bytes.Length, "every byte");
            Check.Equal(3000, slow.size, "size");
            slow.Dispose();

            string url = BindingHost.ServerURL("/text");
            WWW text = new WWW(url);
            Check.True(BindingHost.PumpUntil(() => text.isDone, kTimeout), "text done");
            Check.Equal("hello", Encoding.ASCII.GetString(text.bytes), "body");
            Check.True(text.error == null, "no error");
            Check.Equal(url, text.url, "url");
            Check.Equal(1f, text.progress, "progress");
            Check.True(text.responseHeadersString.Contains("X-Reply: yes"), "headers: " + text.responseHeadersString);
            Check.True(text.audioClip == null, "no clip before the audio module exists");

            TestHost.TakeLogMessages();
            text.LoadIlvarWeb();
            Check.Equal("[Log] Requested loading ilvar web file " + url + ". This will only be loaded in the web player.", BindingHost.Log(), "web file");

            Check.Equal(ThreadPriority.Normal, text.threadPriority, "default priority");
            text.threadPriority = ThreadPriority.Low;
            Check.Equal(ThreadPriority.Low, text.threadPriority, "priority");
            // The static form takes what arrived at once: nothing yet.
            Check.Equal("", WWW.GetURL(url), "GetURL");
            text.Dispose();
        }

        // Formats: 3 RGB24 (the 8 x 8 placeholder), 4 RGBA32, 5 ARGB32 (what a PNG decodes to), 10 DXT1.
        public static void TexturesComeFromTheDownloadedImage()
        {
            WWW picture = new WWW(BindingHost.ServerURL("/picture.png"));
            Check.Equal("8x8 3 readable", BindingHost.DescribeTexture(picture.texture), "the placeholder before the end");
            Check.True(BindingHost.PumpUntil(() => picture.isDone, kTimeout), "done");
            Check.Equal("3x2 5 readable", BindingHost.DescribeTexture(picture.texture), "texture");
            Check.Equal("3x2 5 unreadable", BindingHost.DescribeTexture(picture.textureNonReadable), "non-readable texture");
            Check.True(picture.texture != picture.texture, "a new texture each time");

            Texture2D target = BindingHost.MakeTexture(4);
            picture.LoadImageIntoTexture(target);
            Check.Equal("3x2 5 readable", BindingHost.DescribeTexture(target), "loaded into");
            // No compressor here: a compressed texture gets the decoded image uncompressed.
            Texture2D compressed = BindingHost.MakeTexture(10);
            picture.LoadImageIntoTexture(compressed);
            Check.Equal("3x2 5 readable", BindingHost.DescribeTexture(compressed), "loaded into a compressed texture");
            Check.Raises<NullReferenceException>(() => picture.LoadImageIntoTexture(null), "", "no texture");

            WWW text = new WWW(BindingHost.ServerURL("/text"));
            Check.True(BindingHost.PumpUntil(() => text.isDone, kTimeout), "text done");
            Check.Equal("8x8 3 readable", BindingHost.DescribeTexture(text.texture), "undecodable data gives the placeholder");
            Texture2D before = BindingHost.MakeTexture(4);
            WWW slow = new WWW(BindingHost.ServerURL("/slow"));
            slow.LoadImageIntoTexture(before);
            Check.Equal("4x4 4 readable", BindingHost.DescribeTexture(before), "nothing before the end");
            picture.Dispose();
            text.Dispose();
            slow.Dispose();
        }

        public static void ADisposedRequestRaisesOnEveryCall()
        {
            WWW request = new WWW(BindingHost.ServerURL("/text"));
            request.Dispose();
            request.Dispose();
            Action[] calls = {
                () => { byte[] b = request.bytes; },
                () => { int s = request.size; },
                () => { string e = request.error; },
                () => { string h = request.responseHeadersString; },
                () => { bool d = request.isDone; },
                () => { float p = request.progress; },
                () => { float p = request.uploadProgress; },
                () => { string u = request.url; },
                () => { Texture2D t = request.texture; },
                () => request.GetAudioClip(false, true),
                () => request.LoadImageIntoTexture(null),
                () => request.LoadIlvarWeb(),
                () => { ThreadPriority t = request.threadPriority; },
                () => request.threadPriority = ThreadPriority.High,
            };
            for (int i = 0; i < calls.Length; ++i)
                Check.Raises<NullReferenceException>(calls[i], kDisposed, "call " + i);

            // Ogg support is asked first: there is no audio module to stream it.
            TestHost.TakeLogMessages();
            Check.True(request.oggVorbis == null, "no clip");
            Check.Equal("[Error] Streaming of 'ogg' on this platform is not supported", BindingHost.Log(), "ogg");
        }

        public static void DroppedRequestsAreReleasedOnTheMainThread()
        {
            BindingHost.RunMainThreadReleases();
            Drop(BindingHost.ServerURL("/text"));
            GC.Collect();
            GC.WaitForPendingFinalizers();
            Check.True(BindingHost.QueuedReleases() > 0, "the finalizer queued its release");
            BindingHost.RunMainThreadReleases();
            Check.Equal(0, BindingHost.QueuedReleases(), "released");
        }

        private static void Drop(string url)
        {
            for (int i = 0; i < 4; ++i)
                new WWW(url);
        }
    }
}
