using System.Runtime.CompilerServices;
using System.Runtime.InteropServices;

namespace IlvarEngine
{
    // One folder of the download cache: its name, the bytes its files take and when it expires
    // (seconds since 1970), as the cache reports them.
    [StructLayout(LayoutKind.Sequential)]
    public struct CacheIndex
    {
        public string name;
        public int bytesUsed;
        public int expires;
    }

    // The download cache of asset bundles fetched with WWW.LoadFromCacheOrDownload: its disk use
    // and limit, how long unused entries live, which versions are cached, cleaning.
    public sealed class Caching
    {
        // Deletes every cached file of the active cache.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern bool CleanCache();

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern bool CleanNamedCache(string name);

        // Single entries cannot be deleted: always false.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern bool DeleteFromCache(string url);

        // Always -1.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern int GetVersionFromCache(string url);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern bool IsVersionCached(string url, int version);

        // Marks the cached version as used now; false when it is not cached.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern bool MarkAsUsed(string url, int version);

        public static extern CacheIndex[] index { [MethodImpl(MethodImplOptions.InternalCall)] get; }

        // Bytes: the limit minus what is used.
        public static extern long spaceFree { [MethodImpl(MethodImplOptions.InternalCall)] get; }

        public static extern long spaceAvailable { [MethodImpl(MethodImplOptions.InternalCall)] get; }

        public static extern long maximumAvailableDiskSpace
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
            [MethodImpl(MethodImplOptions.InternalCall)]
            set;
        }

        public static extern long spaceOccupied { [MethodImpl(MethodImplOptions.InternalCall)] get; }

        public static extern long spaceUsed { [MethodImpl(MethodImplOptions.InternalCall)] get; }

        // Seconds an unused entry is kept, at most 12960000 (150 days).
        public static extern int expirationDelay
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
            [MethodImpl(MethodImplOptions.InternalCall)]
            set;
        }

        // Whether downloads go through the cache.
        public static extern bool enabled
        {
            [MethodImpl(MethodImplOptions.InternalCall)]
            get;
            [MethodImpl(MethodImplOptions.InternalCall)]
            set;
        }

        // The cache's index has been read and the cache can be used.
        public static extern bool ready { [MethodImpl(MethodImplOptions.InternalCall)] get; }

        // Excludes the entry's files from the device's backup, or includes them again.
        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void SetNoBackupFlag(string url, int version);

        [MethodImpl(MethodImplOptions.InternalCall)]
        public static extern void ResetNoBackupFlag(string url, int version);
    }
}
