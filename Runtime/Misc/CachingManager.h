#pragma once
// The download cache: downloaded web archives kept unpacked into their files under the user's
// Library folder ("IlvarCache"), so that a later request for the same archive and version loads from
// disk. The CachingManager owns the active cache ("Shared"), with its index of cached archives by
// last use, its space limit and its expiration rules; disk-cache file streams write into it, cached
// loads read from it.
//
// On disk:
//   <root>/Temp/<GUID>            a download in progress: "__lock" and the files as they are written
//   <root>/<cache name>/__info    "<expiration>\n1\n<oldest last use>\n"
//   <root>/<cache name>/<SHA-1>   one archive: "__info" ("-1\n<last use>\n<count>\n" and one name per
//                                 line) and its files under their directory names
// Times are seconds since 1970.
//
// Threads: a cache's scan thread builds its index; download threads (room, new entries), the
// loading thread (cached loads) and the main thread use the active cache at the same time. The
// cache's mutex guards the bytes used and the index, and is held during a whole eviction walk.

#include "Runtime/Serialize/SerializeTypes.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Threads/Thread.h"

#include <atomic>
#include <memory>
#include <set>
#include <string>
#include <vector>

class AsyncCachedIlvarWebStream;

struct CacheEntry
{
    // The cached archive's folder.
    std::string path;
    UInt32 size;
    SInt32 lastUsed;
};

class Cache
{
public:
    // 150 days, also the largest delay allowed.
    static constexpr SInt32 kMaximumExpirationDelay = 12960000;

    Cache();
    // Ends the scan (its loop stops at the next folder) and waits for it.
    ~Cache();
    Cache(const Cache&) = delete;
    Cache& operator=(const Cache&) = delete;

    // Sets the name and the expiration time (now + delay, or line 1 of the folder's "__info"); with
    // scan the index is built again by the scan thread, otherwise the cache is ready at once.
    void Init(const std::string& name, bool scan);
    // Only the name, for writing "__info" before Init.
    void SetName(const std::string& name) { m_Name = name; }

    // Evicts least recently used archives (those not in use) until needed bytes are free.
    bool FreeSpace(SInt64 needed);
    // Indexes an archive folder; one whose last use is older than the expiration delay is deleted.
    // The index holds a folder once: an entry it already had for the folder is replaced.
    void AddEntry(const std::string& folder, UInt32 size);
    // The same, and with unlessIndexed nothing for a folder the index already holds (the scan's
    // way: a download may have committed the folder since the scan listed it).
    void IndexFolder(const std::string& folder, UInt32 size, bool unlessIndexed);
    void TouchEntry(const std::string& folder, SInt32 time);
    // Forgets a folder that was deleted (its bytes no longer count).
    void RemoveEntry(const std::string& folder);
    // Stops a running scan, deletes the cache's folder (nothing in it may be in use) and empties
    // the index. Main thread.
    bool Clean();
    // Above the maximum: logged and clamped. Rewrites "__info" with a fresh expiration time.
    void SetExpirationDelay(SInt32 seconds);
    SInt32 GetExpirationDelay() const { return m_ExpirationDelay.load(std::memory_order_relaxed); }
    // Only when the cache's folder exists; refresh moves the expiration time to now + delay.
    void WriteCacheInfo(bool refresh);

    // The cache's folder joined with name ("" for the folder itself).
    std::string GetPath(const std::string& name, bool create) const;
    const std::string& GetName() const { return m_Name; }
    SInt32 GetExpirationTime() const { return m_ExpirationTime.load(std::memory_order_relaxed); }
    SInt64 GetBytesUsed();
    SInt64 GetMaximumBytes();
    void SetMaximumBytes(SInt64 bytes);
    // Maximum minus used.
    SInt64 GetBytesFree();
    // The scan has ended.
    bool IsReady() const { return m_Ready.load(std::memory_order_acquire); }
    // A copy of the index, oldest first.
    std::vector<CacheEntry> GetEntries();

private:
    struct OlderFirst
    {
        bool operator()(const CacheEntry& a, const CacheEntry& b) const { return a.lastUsed < b.lastUsed; }
    };

    static int32_t ScanThread(void* cache);

    std::string m_Name;
    std::atomic<SInt32> m_ExpirationTime{0x7FFFFFFF};
    SInt64 m_BytesUsed = 0;
    SInt64 m_MaximumBytes = 0x7FFFFFFFFFFFFFFFLL;
    std::atomic<SInt32> m_ExpirationDelay{kMaximumExpirationDelay};
    Thread m_ScanThread;
    Mutex m_Mutex;
    std::atomic<bool> m_Ready{true};
    // Equal times keep insertion order.
    std::multiset<CacheEntry, OlderFirst> m_Index;
};

class CachingManager
{
public:
    // Makes the active cache "Shared" (no practical space limit) and clears abandoned downloads.
    CachingManager();
    ~CachingManager();
    CachingManager(const CachingManager&) = delete;
    CachingManager& operator=(const CachingManager&) = delete;

    // The archive's folder holds a valid "__info".
    bool IsVersionCached(const std::string& url, int version);
    // Rewrites the archive's "__info" with the time now and moves it to the end of the index.
    bool MarkAsUsed(const std::string& url, int version);
    // Sets or removes the do-not-back-up mark of each listed file.
    void SetNoBackupFlag(const std::string& url, int version);
    void ResetNoBackupFlag(const std::string& url, int version);
    // A queued cached load; the caller holds its reference. Any thread.
    AsyncCachedIlvarWebStream* LoadCached(const std::string& url, int version, UInt32 crc);

    bool GetEnabled() const { return m_Enabled.load(std::memory_order_relaxed); }
    void SetEnabled(bool enabled) { m_Enabled.store(enabled, std::memory_order_relaxed); }

    Cache& GetActiveCache() { return *m_ActiveCache; }
    void SetActiveCache(const std::string& name, SInt64 maximumBytes);
    // Cache::Clean of the active cache.
    bool CleanCache();

    // Every cache folder under the root except "Temp", each with its own scan; caches past their
    // expiration time are deleted as the list is made. Built on the first request.
    const std::vector<std::unique_ptr<Cache>>& GetCacheList();
    void DestroyCacheList();

private:
    void BuildCacheIndex();

    std::atomic<bool> m_Enabled{false};
    std::unique_ptr<Cache> m_ActiveCache;
    std::vector<std::unique_ptr<Cache>> m_CacheList;
    bool m_CacheListBuilt = false;
};

// Made on first use; lives until CleanupCachingManager (the player's shut-down, tests).
CachingManager& GetCachingManager();
CachingManager* GetCachingManagerPtr();
void CleanupCachingManager();

// When nothing under the cache's folder is in use: the cache list is destroyed and the folder
// deleted; whether the deletion succeeded.
bool CleanNamedCache(const std::string& name);

// The SHA-1 digest (40 lower-case hexadecimal digits) of the URL's last path component, cut at its
// first "?", with "@<version>" appended for versions other than 0: host and path take no part.
std::string GetCachedFolderName(const std::string& url, int version);
// Writes folder/"__info" for an archive; the text's length, or 0 when it could not be written.
int WriteCachedFolderInfo(const std::string& folder, const std::vector<std::string>& names, SInt32 time);
// Reads folder/"__info": false when it is missing or malformed (time and names then unchanged).
bool ReadCachedFolderInfo(const std::string& folder, SInt32* time, std::vector<std::string>* names);
// The same on the file's text.
bool ParseCachedFolderInfo(const std::string& text, SInt32* time, std::vector<std::string>* names);
// A cache's "__info" text: line 1 gives the expiration time when present; valid with exactly one
// line, or a positive line 2 and a line 3 (the oldest last use).
bool ParseCacheInfo(const std::string& text, SInt64* expiration, SInt64* oldest);
// A directory name that may become a file of a cached archive folder: not empty, relative, no empty,
// "." or ".." component, and no component "__info" or "__lock".
bool IsValidCachedFileName(const std::string& name);

// <root>/Temp/<new GUID>, made with its parents; empty when it cannot be made.
std::string CreateTempCacheFolder();
// The root itself for an empty relative path without create; else the root joined with it (made,
// with create). Empty when there is no Library folder or the folders cannot be made.
std::string GetCachePath(const std::string& relativePath, bool create);
// The user's Library folder joined with "IlvarCache"; empty without a Library folder.
std::string GetCacheRootPath();
// The bytes of a folder's files, recursively; 0 for anything that is not a folder.
SInt32 GetFolderSizeRecursive(const std::string& path);
