using System;
using System.IO;
using IlvarEngine;
using Object = IlvarEngine.Object;

namespace IlvarTests
{
    public static class BundleBindingTests
    {
        private const double kTimeout = 20.0;

        private static void CheckContent(AssetBundle bundle, string what)
        {
            GameObject main = bundle.mainAsset as GameObject;
            Check.True(main != null && main.name == "Crate", what + ": main asset");
            Check.True(bundle.Contains("CRATE") && bundle.Contains("notes"), what + ": names in any case");
            Check.False(bundle.Contains("nothing"), what + ": no such name");
            Check.True(bundle.Load("crate", typeof(GameObject)) == main, what + ": the game object");
            Transform transform = bundle.Load("crate", typeof(Transform)) as Transform;
            Check.True(transform != null && transform.gameObject == main, what + ": its component");
            TextAsset notes = bundle.Load("notes", typeof(TextAsset)) as TextAsset;
            Check.True(notes != null && notes.text == "more", what + ": the text");
            Check.True(bundle.Load("nothing", typeof(Object)) == null, what + ": no asset");
            Check.Equal(1, bundle.LoadAll(typeof(TextAsset)).Length, what + ": every text");
            Check.Equal(typeof(Object[]), bundle.LoadAll().GetType(), what + ": an Object array");
            Check.Raises<NullReferenceException>(() => bundle.Load("crate", null), "(null)", what + ": Load with a null type");
            Check.Raises<NullReferenceException>(() => bundle.LoadAll(null), "(null)", what + ": LoadAll with a null type");
        }

        public static void ABundleFileThroughEveryCall()
        {
            string path = BindingHost.BundleFolder() + "/crates.bundle";
            Check.True(AssetBundle.CreateFromFile(BindingHost.BundleFolder() + "/none.bundle") == null, "no file");
            AssetBundle bundle = AssetBundle.CreateFromFile(path);
            Check.True(bundle != null, "opened");
            if (bundle == null)
                return;
            CheckContent(bundle, "file");

            AssetBundleRequest request = bundle.LoadAsync("crate", typeof(GameObject));
            Check.True(BindingHost.PumpUntil(() => request.isDone, kTimeout), "loaded in the background");
            Check.True(request.asset is GameObject && request.asset.name == "Crate", "the request's asset");

            GameObject crate = (GameObject)bundle.mainAsset;
            bundle.Unload(true);
            Check.True(bundle == null, "the bundle is gone");
            Check.True(crate == null, "and the objects loaded from it");
            Check.Raises<NullReferenceException>(() => bundle.Contains("crate"), "", "a missing bundle");
            Check.Raises<NullReferenceException>(() => { Object main = bundle.mainAsset; }, "", "a missing bundle's main asset");
        }

        public static void ABundleFromMemory()
        {
            Check.True(AssetBundle.CreateFromMemory(null) == null, "null bytes");
            TestHost.TakeLogMessages();
            // Another signature (ended by its NUL): not an archive at all.
            byte[] garbage = new byte[100];
            for (int i = 0; i < garbage.Length; ++i)
                garbage[i] = 0x41;
            garbage[8] = 0;
            AssetBundleCreateRequest bad = AssetBundle.CreateFromMemory(garbage);
            Check.True(bad.isDone && bad.assetBundle == null, "not a bundle: finished without one");
            Check.Equal("[Error] Error parsing asset bundle", BindingHost.Log(), "the header");

            byte[] bytes = File.ReadAllBytes(BindingHost.BundleFolder() + "/crates.ilvarweb");
            AssetBundleCreateRequest request = AssetBundle.CreateFromMemory(bytes);
            Check.True(BindingHost.PumpUntil(() => request.isDone, kTimeout), "made");
            AssetBundle bundle = request.assetBundle;
            Check.True(bundle != null, "a bundle");
            if (bundle != null)
            {
                CheckContent(bundle, "memory");
                bundle.Unload(false);
            }
            Check.Raises<NullReferenceException>(() => { AssetBundle b = new AssetBundleCreateRequest().assetBundle; }, "", "no engine request");
        }

        public static void DownloadsGiveTheirBundlesAndCachedDataOnlyAsABundle()
        {
            string url = BindingHost.ServerURL("/crates.ilvarweb");
            WWW plain = new WWW(url);
            Check.True(BindingHost.PumpUntil(() => plain.isDone, kTimeout), "plain download done");
            AssetBundle fromPlain = plain.assetBundle;
            Check.True(fromPlain != null && fromPlain.Contains("crate"), "the plain download's bundle");
            if (fromPlain != null)
                fromPlain.Unload(true);
            plain.Dispose();

            Caching.enabled = true;
            Check.True(BindingHost.PumpUntil(() => Caching.ready, kTimeout), "cache ready");
            WWW cached = WWW.LoadFromCacheOrDownload(url, 3);
            Check.True(cached.assetBundle == null || cached.isDone, "no bundle before the end");
            Check.True(BindingHost.PumpUntil(() => cached.isDone, kTimeout), "cached download done");
            TestHost.TakeLogMessages();
            Check.True(cached.bytes == null, "no bytes");
            Check.True(cached.texture == null, "no texture");
            Check.True(cached.text == null, "no text");
            string refused = "[Error] WWWCached data can only be accessed using the assetBundle property!";
            Check.Equal(refused + " | " + refused + " | " + refused, BindingHost.Log(), "refused each time");
            AssetBundle bundle = cached.assetBundle;
            Check.True(bundle != null && bundle.Contains("notes"), "the cached download's bundle");
            if (bundle != null)
                bundle.Unload(true);
            cached.Dispose();

            Check.True(Caching.IsVersionCached(url, 3), "that version is cached");
            Check.False(Caching.IsVersionCached(url, 4), "another is not");
            Check.True(Caching.MarkAsUsed(url, 3), "marked");
            Check.False(Caching.MarkAsUsed(url, 4), "nothing to mark");
            Caching.SetNoBackupFlag(url, 3);
            Caching.ResetNoBackupFlag(url, 3);

            // What is not a bundle ends with that error, not with nothing.
            WWW page = WWW.LoadFromCacheOrDownload(BindingHost.ServerURL("/page.html"), 1);
            Check.True(BindingHost.PumpUntil(() => page.isDone, kTimeout), "the page's download done");
            Check.True(page.error != null && page.error.Contains("is not an asset bundle"), "its error: " + page.error);
            TestHost.TakeLogMessages();
            page.Dispose();
        }

        public static void TheCachesSpaceAndDelay()
        {
            string url = BindingHost.ServerURL("/crates.ilvarweb");
            Check.Equal(-1, Caching.GetVersionFromCache(url), "no versions");
            Check.False(Caching.DeleteFromCache(url), "no single deletes");
            Check.True(Array.Exists(Caching.index, entry => entry.name == "Shared"), "the shared cache is listed");

            long occupied = Caching.spaceOccupied;
            Check.True(occupied > 0 && occupied == Caching.spaceUsed, "space used by the cached bundle");
            long maximum = Caching.maximumAvailableDiskSpace;
            Caching.maximumAvailableDiskSpace = occupied - 1;
            Check.Equal(-1L, Caching.spaceFree, "below what is used");
            Check.Equal(Caching.spaceFree, Caching.spaceAvailable, "free and available alike");
            Caching.maximumAvailableDiskSpace = maximum;

            TestHost.TakeLogMessages();
            int delay = Caching.expirationDelay;
            Caching.expirationDelay = 20000000;
            Check.Equal("[Error] Cache expiration may not be higher then 12960000", BindingHost.Log(), "too long");
            Check.Equal(12960000, Caching.expirationDelay, "clamped");
            Caching.expirationDelay = delay;
            // The smallest limit leaves the least free space, not a difference that overflowed.
            Caching.maximumAvailableDiskSpace = long.MinValue;
            Check.Equal(long.MinValue, Caching.spaceFree, "the smallest limit");
            Caching.maximumAvailableDiskSpace = maximum;

            Caching.enabled = false;
            Check.False(Caching.enabled, "disabled");
            Caching.enabled = true;
            Check.True(Caching.CleanCache(), "cleaned");
            Check.False(Caching.IsVersionCached(url, 3), "nothing cached after cleaning");
            Check.Equal(0L, Caching.spaceOccupied, "no space used");
        }
    }
}
