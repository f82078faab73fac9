using System;
using System.IO;
using IlvarEngine;
using IlvarGame.Presentation;

namespace IlvarTests
{
    public static class NewsBannerTests
    {
        // A 1 x 1 PNG.
        const string Png = "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR4nGP4z8DwHwAFAAH/iZk9HQAAAABJRU5ErkJggg==";

        static int s_Loaded;
        static int s_LoadedNumber;
        static int s_Failed;

        static void OnLoaded(int number)
        {
            ++s_Loaded;
            s_LoadedNumber = number;
        }

        static void OnFailed()
        {
            ++s_Failed;
        }

        // Starts the news server: the number's text and the page's text, the image from a file.
        static string Serve(string root, string number, int numberStatus, string page, bool imageDecodes = true)
        {
            string image = Path.Combine(root, "banner.png");
            File.WriteAllBytes(image, imageDecodes ? Convert.FromBase64String(Png) : new byte[] { 1, 2, 3, 4 });
            string routes = "{\"/number.txt\": {\"status\": " + numberStatus + ", \"body\": \"" + number + "\"}, " +
                            "\"/link.txt\": {\"body\": \"" + page + "\"}, \"/banner.png\": {\"body_file\": \"" + image + "\"}}";
            return PresentationHost.StartServer(routes);
        }

        static NewsBanner Banner(string server)
        {
            s_Loaded = s_Failed = 0;
            s_LoadedNumber = -99;
            NewsBanner.BannerLoaded += OnLoaded;
            NewsBanner.BannerFailed += OnFailed;
            return Scene.Add<NewsBanner>("Banner", b =>
            {
                b.gameObject.AddComponent<MeshRenderer>();
                b.gameObject.AddComponent<BoxCollider>();
                b.bannerRenderer = b.renderer;
                b.bannerCollider = b.collider;
                b.newBadge = new GameObject("Badge");
                b.imageUrl = server + "/banner.png";
                b.numberUrl = server + "/number.txt";
                b.linkUrl = server + "/link.txt";
            });
        }

        // Frames until the condition holds (downloads finish on their own threads); false after 5 s.
        static bool Until(Func<bool> condition)
        {
            for (int i = 0; i < 500 && !condition(); ++i)
            {
                PresentationHost.RunFrame();
                PresentationHost.Sleep(10);
            }
            return condition();
        }

        static void Done(NewsBanner banner)
        {
            NewsBanner.BannerLoaded -= OnLoaded;
            NewsBanner.BannerFailed -= OnFailed;
            IlvarEngine.Object.DestroyImmediate(banner.newBadge);
            Scene.Destroy(banner);
            TestHost.TakeLogMessages();
        }

        public static void TheFirstRunStoresTheNumberAndShowsTheImage()
        {
            string root = PresentationHost.NewCase();
            NewsBanner banner = Banner(Serve(root, "4", 200, " https://example.com/news \\n"));
            PresentationHost.RunFrame();
            Check.False(banner.bannerRenderer.enabled || banner.bannerCollider.enabled, "hidden until the image");
            Check.True(Until(() => s_Loaded + s_Failed > 0 && banner.pageUrl != PresentationTexts.DefaultPageUrl), "loaded");
            Check.Equal(1, s_Loaded, "BannerLoaded");
            Check.Equal(4, s_LoadedNumber, "with the number");
            Check.Equal(0, s_Failed, "no failure");
            Check.Equal(4, PlayerPrefs.GetInt(PresentationTexts.SeenNewsKey, -1), "the first number stored as seen");
            Check.False(banner.newBadge.activeSelf, "no badge on a first run");
            Check.True(banner.bannerRenderer.enabled && banner.bannerCollider.enabled && banner.imageLoaded, "shown and clickable");
            Check.Equal("https://example.com/news", banner.pageUrl, "the page address, trimmed");
            string[] requests = PresentationHost.ServerRequests();
            Check.Equal(3, requests.Length, "three downloads");
            Check.True(requests.Length == 3 && requests[0] != requests[1] && requests[1] != requests[2] && requests[0] != requests[2],
                       "all addresses differ: " + string.Join(" ", requests));

            banner.Refresh();
            Until(() => PresentationHost.ServerRequests().Length > 3);
            Scene.Frames(5);
            Check.Equal(4, PresentationHost.ServerRequests().Length, "the same number again downloads nothing more");
            Scene.PluginCalls();
            banner.OpenPage();
            Check.Equal("ShowWebPage(https://example.com/news, false)", Scene.PluginCalls(), "the page opens without controls");
            Done(banner);
        }

        public static void ANewerNumberShowsTheBadgeUntilDismissed()
        {
            string root = PresentationHost.NewCase();
            PlayerPrefs.SetInt(PresentationTexts.SeenNewsKey, 3);
            NewsBanner banner = Banner(Serve(root, "5", 200, "javascript:alert(1)"));
            Check.True(Until(() => s_Loaded > 0 && PresentationHost.ServerRequests().Length == 3), "loaded");
            Scene.Frames(3);
            Check.True(banner.newBadge.activeSelf, "seen 3, served 5: the badge");
            Check.Equal(PresentationTexts.DefaultPageUrl, banner.pageUrl, "a script address is refused");
            banner.Dismiss();
            Check.Equal(5, PlayerPrefs.GetInt(PresentationTexts.SeenNewsKey, -1), "Dismiss stores 5");
            Check.False(banner.newBadge.activeSelf, "and hides the badge");
            Done(banner);
        }

        public static void FailuresAreReported()
        {
            // number text, status, reachable
            object[][] cases = { new object[] { "abc", 200, true }, new object[] { "7", 404, true }, new object[] { "7", 200, false },
                                 new object[] { new string('9', 100000), 200, true } };
            foreach (object[] row in cases)
            {
                string root = PresentationHost.NewCase();
                PresentationHost.SetReachable((bool)row[2]);
                NewsBanner banner = Banner(Serve(root, (string)row[0], (int)row[1], "http://example.com/"));
                string number = (string)row[0];
                string what = (number.Length > 10 ? number.Length + " digits" : number) + " " + row[1] + " " + row[2];
                Check.True(Until(() => s_Failed > 0), what + ": BannerFailed");
                Scene.Frames(3);
                // The server's text is quoted in the log, a long one cut.
                foreach (string line in TestHost.TakeLogMessages())
                    Check.True(line.Length < 1000, what + ": a log line of " + line.Length);
                Check.Equal(0, s_Loaded, what + ": nothing loaded");
                Check.Equal(-1, banner.latestNumber, what + ": no number");
                Check.False(banner.newBadge.activeSelf || banner.bannerRenderer.enabled, what + ": no badge, no image");
                Check.Equal((bool)row[2] ? 1 : 0, PresentationHost.ServerRequests().Length, what + ": only the number asked for");
                Scene.PluginCalls();
                banner.OpenPage();
                Check.Equal("", Scene.PluginCalls(), what + ": OpenPage at -1 does nothing");
                Done(banner);
            }

            // An image that does not decode is a failure, not a banner.
            string folder = PresentationHost.NewCase();
            PresentationHost.SetReachable(true);
            NewsBanner broken = Banner(Serve(folder, "7", 200, "http://example.com/", false));
            Check.True(Until(() => s_Failed > 0 || s_Loaded > 0), "the image answered");
            Check.Equal(0, s_Loaded, "not loaded");
            Check.Equal(1, s_Failed, "BannerFailed");
            Check.False(broken.imageLoaded || broken.bannerRenderer.enabled, "no image shown");
            Done(broken);
        }
    }
}
