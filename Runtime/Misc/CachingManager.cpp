/*
 * Keeps unpacked archives on disk, one folder per archive name and version, and limits the space
 * they take. Each folder's "__info" records its files and last use. A scan thread rebuilds the
 * in-memory index of a Cache from these folders, while AddEntry, TouchEntry and RemoveEntry keep
 * it current; index and byte total are guarded by the cache's mutex. FreeSpace deletes folders
 * from the front of the index until enough room is left. CachingManager owns the active cache and
 * a lazily built list of the caches found on disk.
 */
#include "Runtime/Misc/CachingManager.h"

#include "Platform/Folders/HostFolders.h"
#include "Platform/Folders/NoBackupFlag.h"
#include "Runtime/Misc/AsyncCachedIlvarWebStream.h"
#include "Runtime/Misc/PreloadManager.h"
#include "Runtime/Misc/SHA1.h"
#include "Runtime/Utilities/File.h"
#include "Runtime/Utilities/Format.h"
#include "Runtime/Utilities/GUID.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/PathNameUtility.h"
#include "Runtime/Utilities/Word.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdlib>
#include <ctime>

namespace
{
const char kCacheRootName[] = "IlvarCache";
const char kTempFolderName[] = "Temp";
const char kActiveCacheName[] = "Shared";
const char kInfoFileName[] = "__info";
const char kLockFileName[] = "__lock";
const SInt64 kNoPracticalLimit = 0x7FFFFFFFFFFFFFFFLL;

// Read without the creation mutex: a cache that holds its own mutex asks for the manager too, and the
// manager's construction takes that cache mutex.
std::atomic<CachingManager*> gCachingManager{nullptr};

// Download threads reach the manager too; whoever comes first makes it.
Mutex& ManagerMutex()
{
    // Never deleted, so the mutex stays usable for a thread that asks for the manager while the
    // process shuts down.
    static Mutex* mutex = new Mutex();
    return *mutex;
}

SInt32 Now()
{
    // Clamped before the narrowing cast, so a clock past the 32-bit range stays at the maximum
    // instead of turning negative.
    return SInt32(std::min<time_t>(time(nullptr), INT_MAX));
}

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    SplitString(text.data(), text.size(), '\n', lines);
    return lines;
}

SInt64 ParseInteger(const std::string& text)
{
    return std::strtoll(text.c_str(), nullptr, 10);
}

// Replaced whole: another player on the same cache reads the old text or the new one, and a
// write that fails (a full disk) keeps the old one. The first failure of the process is logged.
bool WriteWholeFile(const std::string& path, const std::string& text)
{
    static std::atomic<bool> reported{false};
    std::string error;
    if (ReplaceFileWithBytes(text.data(), text.size(), path, &error))
        return true;
    if (!reported.exchange(true))
        WarningString("Could not write the cache's index " + path + " (" + error + "); the cache keeps the one it had");
    return false;
}

// Only builds the path and creates nothing. It is empty when there is no cache root, which callers
// test before they read "__info".
std::string CachedArchiveFolder(const std::string& url, int version)
{
    return GetCachingManager().GetActiveCache().GetPath(GetCachedFolderName(url, version), false);
}

// Each file a valid "__info" of the archive's folder lists.
void ForEachCachedFile(const std::string& url, int version, void (*action)(const std::string& path))
{
    const std::string folder = CachedArchiveFolder(url, version);
    std::vector<std::string> names;
    if (folder.empty() || !ReadCachedFolderInfo(folder, nullptr, &names))
        return;
    for (const std::string& name : names)
        action(AppendPathName(folder, name));
}

void CleanTempCacheFolders()
{
    // Entries here are leftovers of unfinished downloads unless their lock is still held.
    const std::string temp = GetCachePath(kTempFolderName, false);
    std::set<std::string> entries;
    if (temp.empty() || !GetFolderContentsAtPath(temp, entries))
        return;
    for (const std::string& entry : entries)
    {
        // A download still writing holds a lock on its "__lock".
        if (IsFileCreated(AppendPathName(entry, kLockFileName)) && IsFileOrDirectoryInUse(entry))
            continue;
        DeleteFileOrDirectory(entry);
    }
}
// The space left under the limit. A script sets any limit, negative ones too: below the smallest
// 64-bit value the difference stays at it instead of overflowing into a large free space.
SInt64 FreeOf(SInt64 maximum, SInt64 used)
{
    SInt64 free = 0;
    return __builtin_sub_overflow(maximum, used, &free) ? (used > 0 ? LLONG_MIN : LLONG_MAX) : free;
}
} // namespace

// ---- Cache ----

Cache::Cache() = default;

Cache::~Cache()
{
    // The scan loop leaves as soon as it sees the ready flag, so the wait lasts at most for the
    // folder in hand. The thread works on this object and must be gone before the members are.
    m_Ready.store(true, std::memory_order_release);
    m_ScanThread.WaitForExit(true);
    Mutex::AutoLock lock(m_Mutex);
    m_Index.clear();
}

void Cache::Init(const std::string& name, bool scan)
{
    m_Name = name;
    // A default for a cache without a readable "__info"; the stored expiry, when there is one,
    // replaces it below.
    m_ExpirationTime.store(SInt32(std::min<SInt64>(SInt64(Now()) + GetExpirationDelay(), INT_MAX)), std::memory_order_relaxed);
    std::string text;
    SInt64 expiration = 0;
    if (ReadStringFromFile(&text, GetPath(kInfoFileName, false)) && !Lines(text).empty())
    {
        ParseCacheInfo(text, &expiration, nullptr);
        m_ExpirationTime.store(SInt32(std::clamp<SInt64>(expiration, INT_MIN, INT_MAX)), std::memory_order_relaxed);
    }
    if (!scan)
    {
        m_Ready.store(true, std::memory_order_release);
        return;
    }
    // Must be false before the thread starts: the scan takes a set ready flag as the sign to stop
    // and would index nothing.
    m_Ready.store(false, std::memory_order_release);
    {
        Mutex::AutoLock lock(m_Mutex);
        m_BytesUsed = 0;
        m_Index.clear();
    }
    m_ScanThread.SetName("IlvarCacheScan");
    m_ScanThread.Run(&Cache::ScanThread, this);
}

int32_t Cache::ScanThread(void* data)
{
    Cache& cache = *static_cast<Cache*>(data);
    std::set<std::string> entries;
    // Lists the cache's own folder. Its "__info" file is in the listing too and is passed over by
    // the directory test.
    GetFolderContentsAtPath(cache.GetPath("", false), entries);
    for (const std::string& entry : entries)
    {
        if (cache.IsReady() || cache.m_ScanThread.IsQuitSignaled())
            break;
        // The size is added up before IndexFolder takes the mutex, so a walk through a large
        // folder does not hold up other users of the index.
        if (IsDirectoryCreated(entry))
            cache.IndexFolder(entry, UInt32(GetFolderSizeRecursive(entry)), true);
    }
    // WriteCacheInfo takes the same mutex again, so the mutex has to be re-entrant. The ready flag
    // is set under it, after the file is written, so whoever sees it set finds the scan's entries
    // in the index.
    Mutex::AutoLock lock(cache.m_Mutex);
    cache.WriteCacheInfo(false);
    cache.m_Ready.store(true, std::memory_order_release);
    return 0;
}

void Cache::AddEntry(const std::string& folder, UInt32 size)
{
    IndexFolder(folder, size, false);
}

// Records one archive folder, or deletes it when it has expired. With unlessIndexed an entry
// already present wins; without it the new entry replaces the old one and its size is taken off
// the total first.
void Cache::IndexFolder(const std::string& folder, UInt32 size, bool unlessIndexed)
{
    SInt32 lastUsed = 0;
    // A folder without a readable "__info" counts as used at time 0, which the expiry test below
    // passes over. With a delay of 100 at time 1000, a last use of 899 expires and one of 900
    // stays.
    if (!ReadCachedFolderInfo(folder, &lastUsed, nullptr))
        lastUsed = 0;
    // Archives unused for longer than the delay expire at the next scan.
    if (lastUsed > 0 && SInt64(lastUsed) < SInt64(Now()) - GetExpirationDelay())
    {
        DeleteFileOrDirectory(folder);
        return;
    }
    Mutex::AutoLock lock(m_Mutex);
    // Downloads may commit into the cache while the scan runs: a folder committed after the scan
    // started is indexed by its commit, and the scan, listing it too, must not count it twice.
    // The scan may also list a folder between its move into place and its commit's entry: the
    // commit's entry then takes the place of the scan's.
    for (auto entry = m_Index.begin(); entry != m_Index.end(); ++entry)
    {
        if (entry->path != folder)
            continue;
        if (unlessIndexed)
            return;
        m_BytesUsed -= entry->size;
        m_Index.erase(entry);
        break;
    }
    m_BytesUsed += size;
    m_Index.insert(CacheEntry{folder, size, lastUsed});
}

// Moves an entry to the place its new time gives it. The elements of an ordered set cannot be
// changed in place, hence the copy, erase and insert; a folder not in the index is ignored.
void Cache::TouchEntry(const std::string& folder, SInt32 time)
{
    Mutex::AutoLock lock(m_Mutex);
    for (auto entry = m_Index.begin(); entry != m_Index.end(); ++entry)
    {
        if (entry->path != folder)
            continue;
        CacheEntry touched = *entry;
        touched.lastUsed = time;
        m_Index.erase(entry);
        m_Index.insert(touched);
        return;
    }
}

// Drops the folder from the index and the byte total only; the files on disk are left alone. The
// index is not sorted by path, so the search is linear.
void Cache::RemoveEntry(const std::string& folder)
{
    Mutex::AutoLock lock(m_Mutex);
    for (auto entry = m_Index.begin(); entry != m_Index.end();)
    {
        if (entry->path == folder)
        {
            m_BytesUsed -= entry->size;
            entry = m_Index.erase(entry);
        }
        else
            ++entry;
    }
}

// Evicts from the front of the index, where the oldest use stands. With a limit of 100, 90 used
// and 30 needed, dropping a 25-byte entry leaves 35 free and ends the loop. Folders in use or
// impossible to delete are skipped, and what was evicted stays evicted even when the answer is
// false.
bool Cache::FreeSpace(SInt64 needed)
{
    Mutex::AutoLock lock(m_Mutex);
    for (auto entry = m_Index.begin(); FreeOf(m_MaximumBytes, m_BytesUsed) < needed && entry != m_Index.end();)
    {
        // A folder deleted behind the cache's back only leaves the index.
        const bool gone = !IsDirectoryCreated(entry->path);
        if (gone || (!IsFileOrDirectoryInUse(entry->path) && DeleteFileOrDirectory(entry->path)))
        {
            m_BytesUsed -= entry->size;
            entry = m_Index.erase(entry);
        }
        else
            ++entry;
    }
    return FreeOf(m_MaximumBytes, m_BytesUsed) >= needed;
}

bool Cache::Clean()
{
    // Stops a running scan first; otherwise it could index folders again while they are being
    // deleted.
    if (!IsReady())
        m_ScanThread.WaitForExit(true);
    Mutex::AutoLock lock(m_Mutex);
    // On failure, for instance when a file is in use, index and byte total stay as they were.
    if (!CleanNamedCache(m_Name))
        return false;
    m_BytesUsed = 0;
    m_Index.clear();
    return true;
}

void Cache::SetExpirationDelay(SInt32 seconds)
{
    if (seconds > kMaximumExpirationDelay)
    {
        ErrorString(Format("Cache expiration may not be higher then %d", kMaximumExpirationDelay));
        seconds = kMaximumExpirationDelay;
    }
    // Stored before the write: the refresh computes the new expiry from this delay, so a delay of
    // 500 set at time 1000 makes the cache expire at 1500.
    m_ExpirationDelay.store(seconds, std::memory_order_relaxed);
    WriteCacheInfo(true);
}

// Writes the expiry, a constant 1 and the oldest last use, one per line, as ParseCacheInfo reads
// them. With refresh the expiry first moves to now plus the delay; the scan passes false and so
// does not extend it. Without a cache folder nothing happens, not even the refresh.
void Cache::WriteCacheInfo(bool refresh)
{
    const std::string folder = GetPath("", false);
    if (folder.empty() || !IsDirectoryCreated(folder))
        return;
    Mutex::AutoLock lock(m_Mutex);
    if (refresh)
        m_ExpirationTime.store(SInt32(std::min<SInt64>(SInt64(Now()) + GetExpirationDelay(), INT_MAX)), std::memory_order_relaxed);
    // The front of the index holds the oldest use; 0 stands for an empty index.
    const long long oldest = m_Index.empty() ? 0 : m_Index.begin()->lastUsed;
    const std::string text = Format("%llu\n%d\n%llu\n", (unsigned long long)(long long)GetExpirationTime(), 1, (unsigned long long)oldest);
    WriteWholeFile(AppendPathName(folder, kInfoFileName), text);
}

std::string Cache::GetPath(const std::string& name, bool create) const
{
    return GetCachePath(name.empty() ? m_Name : AppendPathName(m_Name, name), create);
}

SInt64 Cache::GetBytesUsed()
{
    Mutex::AutoLock lock(m_Mutex);
    return m_BytesUsed;
}

SInt64 Cache::GetMaximumBytes()
{
    Mutex::AutoLock lock(m_Mutex);
    return m_MaximumBytes;
}

void Cache::SetMaximumBytes(SInt64 bytes)
{
    Mutex::AutoLock lock(m_Mutex);
    m_MaximumBytes = bytes;
}

SInt64 Cache::GetBytesFree()
{
    Mutex::AutoLock lock(m_Mutex);
    return FreeOf(m_MaximumBytes, m_BytesUsed);
}

// Returns a copy, so the caller can walk it without the mutex while the index goes on changing.
std::vector<CacheEntry> Cache::GetEntries()
{
    Mutex::AutoLock lock(m_Mutex);
    return std::vector<CacheEntry>(m_Index.begin(), m_Index.end());
}

// ---- CachingManager ----

CachingManager::CachingManager()
{
    SetActiveCache(kActiveCacheName, kNoPracticalLimit);
    CleanTempCacheFolders();
    m_Enabled.store(true, std::memory_order_relaxed);
}

CachingManager::~CachingManager()
{
    DestroyCacheList();
    m_ActiveCache.reset();
}

void CachingManager::SetActiveCache(const std::string& name, SInt64 maximumBytes)
{
    // The old cache goes first, and its destructor waits for its scan to end.
    m_ActiveCache.reset();
    std::unique_ptr<Cache> cache(new Cache());
    // The order matters: WriteCacheInfo builds its path from the name, and it runs before Init so
    // that Init reads back the renewed expiry instead of the one from an earlier run.
    cache->SetName(name);
    cache->WriteCacheInfo(true);
    cache->SetMaximumBytes(maximumBytes);
    cache->Init(name, true);
    m_ActiveCache = std::move(cache);
}

bool CachingManager::IsVersionCached(const std::string& url, int version)
{
    const std::string folder = CachedArchiveFolder(url, version);
    // Asking for the names makes the parser check them as well. The listed files themselves are
    // not looked up on disk.
    std::vector<std::string> names;
    return !folder.empty() && ReadCachedFolderInfo(folder, nullptr, &names);
}

bool CachingManager::MarkAsUsed(const std::string& url, int version)
{
    const std::string folder = CachedArchiveFolder(url, version);
    // The names are read because the file is replaced whole and has to list them again.
    std::vector<std::string> names;
    if (folder.empty() || !ReadCachedFolderInfo(folder, nullptr, &names))
        return false;
    // One time value goes to both the file and the index, so a later scan gives the entry the same
    // time.
    const SInt32 now = Now();
    WriteCachedFolderInfo(folder, names, now);
    m_ActiveCache->TouchEntry(folder, now);
    return true;
}

void CachingManager::SetNoBackupFlag(const std::string& url, int version)
{
    ForEachCachedFile(url, version, &ExcludeFromBackup);
}

void CachingManager::ResetNoBackupFlag(const std::string& url, int version)
{
    ForEachCachedFile(url, version, &IncludeInBackup);
}

AsyncCachedIlvarWebStream* CachingManager::LoadCached(const std::string& url, int version, UInt32 crc)
{
    // The caller receives the operation's first reference and has to release it; the queue holds
    // its own.
    AsyncCachedIlvarWebStream* operation = new AsyncCachedIlvarWebStream(url, version, crc);
    GetPreloadManager().AddToQueue(operation);
    return operation;
}

bool CachingManager::CleanCache()
{
    return m_ActiveCache->Clean();
}

// Built on first use and kept until DestroyCacheList. CleanNamedCache calls that too, so pointers
// into the list must not be held across a clean. No lock is taken here.
const std::vector<std::unique_ptr<Cache>>& CachingManager::GetCacheList()
{
    if (!m_CacheListBuilt)
        BuildCacheIndex();
    return m_CacheList;
}

void CachingManager::DestroyCacheList()
{
    m_CacheList.clear();
    m_CacheListBuilt = false;
}

void CachingManager::BuildCacheIndex()
{
    // Set before the early return, so a missing root is not searched again on each call.
    m_CacheListBuilt = true;
    std::set<std::string> folders;
    const std::string root = GetCacheRootPath();
    if (root.empty() || !GetFolderContentsAtPath(root, folders))
        return;
    for (const std::string& folder : folders)
    {
        const std::string name = GetLastPathNameComponent(folder);
        if (name == kTempFolderName || !IsDirectoryCreated(folder))
            continue;
        std::unique_ptr<Cache> cache(new Cache());
        // Init reads the expiry before it starts the scan, so the test that follows need not wait
        // for the scan. The active cache's folder is listed as well, as a separate Cache object.
        cache->Init(name, true);
        if (cache->GetExpirationTime() < Now())
        {
            // Its scan stops before the folder goes.
            cache.reset();
            DeleteFileOrDirectory(folder);
            continue;
        }
        m_CacheList.push_back(std::move(cache));
    }
}

CachingManager& GetCachingManager()
{
    if (CachingManager* manager = gCachingManager.load(std::memory_order_acquire))
        return *manager;
    Mutex::AutoLock lock(ManagerMutex());
    // Looked up again under the mutex, since another thread may have made the manager while this
    // one waited. The release store makes the finished object visible to the unlocked load above.
    CachingManager* manager = gCachingManager.load(std::memory_order_acquire);
    if (manager == nullptr)
    {
        manager = new CachingManager();
        gCachingManager.store(manager, std::memory_order_release);
    }
    return *manager;
}

CachingManager* GetCachingManagerPtr()
{
    return gCachingManager.load(std::memory_order_acquire);
}

void CleanupCachingManager()
{
    Mutex::AutoLock lock(ManagerMutex());
    // The pointer is cleared before the destructor runs, so GetCachingManagerPtr gives null
    // meanwhile.
    delete gCachingManager.exchange(nullptr, std::memory_order_acq_rel);
}

// ---- Helpers ----

bool CleanNamedCache(const std::string& name)
{
    const std::string folder = GetCachePath(name, false);
    if (folder.empty() || IsFileOrDirectoryInUse(folder))
        return false;
    // Destroying the list ends the scans of its caches, one of which may be reading the folder
    // about to be deleted.
    if (CachingManager* manager = GetCachingManagerPtr())
        manager->DestroyCacheList();
    return DeleteFileOrDirectory(folder);
}

// Only the last path component, without its query, and the version count: "files/a.bundle?x=1" in
// version 3 gives the digest of "a.bundle@3". The same name and version under another directory
// therefore shares the folder, and version 0 adds no suffix.
std::string GetCachedFolderName(const std::string& url, int version)
{
    const size_t slash = url.rfind('/');
    std::string name = slash == std::string::npos ? url : url.substr(slash + 1);
    const size_t query = name.find('?');
    if (query != std::string::npos)
        name.erase(query);
    if (version != 0)
        name += Format("@%d", version);
    return GetSHA1HexDigest(name);
}

// Two files a and b used at time 1000 give the lines -1, 1000, 2, a, b. Returns the length of the
// text, or 0 when the write failed.
int WriteCachedFolderInfo(const std::string& folder, const std::vector<std::string>& names, SInt32 time)
{
    std::string text = Format("-1\n%d\n%d\n", int(time), int(names.size()));
    for (const std::string& name : names)
        text += name + "\n";
    return WriteWholeFile(AppendPathName(folder, kInfoFileName), text) ? int(text.size()) : 0;
}

bool ReadCachedFolderInfo(const std::string& folder, SInt32* time, std::vector<std::string>* names)
{
    std::string text;
    if (!ReadStringFromFile(&text, AppendPathName(folder, kInfoFileName)))
        return false;
    return ParseCachedFolderInfo(text, time, names);
}

bool ParseCachedFolderInfo(const std::string& text, SInt32* time, std::vector<std::string>* names)
{
    const std::vector<std::string> lines = Lines(text);
    // A negative first line marks this layout.
    if (lines.size() < 2 || ParseInteger(lines[0]) >= 0)
        return false;
    // Without names only the three header lines are required; the count and the list go unchecked.
    if (names == nullptr)
    {
        if (lines.size() < 3)
            return false;
    }
    else
    {
        if (lines.size() < 3)
            return false;
        // Only as many names as lines follow are ever taken; a count of 0 still needs a line.
        const SInt64 count = ParseInteger(lines[2]);
        // A count of 2 with one line after the header is refused, so the copy below cannot run
        // past the end.
        const size_t following = lines.size() - 3;
        if (count < 0 || UInt64(count) > following || (count == 0 && following == 0))
            return false;
        std::vector<std::string> listed(lines.begin() + 3, lines.begin() + 3 + size_t(count));
        // A listed name that cannot be a file of the folder makes the archive count as not cached.
        if (!std::all_of(listed.begin(), listed.end(), &IsValidCachedFileName))
            return false;
        *names = std::move(listed);
    }
    // Reached only when the checks have passed, so a false answer leaves both outputs untouched.
    if (time != nullptr)
        *time = SInt32(std::clamp<SInt64>(ParseInteger(lines[1]), INT_MIN, INT_MAX));
    return true;
}

// Accepts a lone expiry line or the full three-line form. The expiry is handed out even when the
// answer is false, as with two lines; Init relies on the value and ignores the answer.
bool ParseCacheInfo(const std::string& text, SInt64* expiration, SInt64* oldest)
{
    const std::vector<std::string> lines = Lines(text);
    if (!lines.empty() && expiration != nullptr)
        *expiration = ParseInteger(lines[0]);
    if (lines.size() == 1)
        return true;
    if (lines.size() >= 3 && ParseInteger(lines[1]) > 0)
    {
        if (oldest != nullptr)
            *oldest = ParseInteger(lines[2]);
        return true;
    }
    return false;
}

// Accepts relative paths such as "data/a.txt" whose components are all ordinary names. Refusing
// "." and ".." keeps the joined path inside the archive's folder, and refusing the two reserved
// names keeps a listed file from standing for the cache's own.
bool IsValidCachedFileName(const std::string& name)
{
    if (name.empty() || IsAbsolutePath(name) || name.find('\n') != std::string::npos)
        return false;
    size_t start = 0;
    // The bound includes the size itself, so a trailing slash yields one more, empty component:
    // "a/" is refused, while "a" ends after one round.
    while (start <= name.size())
    {
        const size_t end = std::min(name.find('/', start), name.size());
        const std::string component = name.substr(start, end - start);
        if (component.empty() || component == "." || component == ".." || component == kInfoFileName || component == kLockFileName)
            return false;
        start = end + 1;
    }
    return true;
}

// A fresh GUID gives each download its own folder. The result is empty when the folder cannot be
// created.
std::string CreateTempCacheFolder()
{
    unsigned char bytes[16];
    CreateGUID(bytes);
    return GetCachePath(AppendPathName(kTempFolderName, GUIDToString(bytes)), true);
}

// Empty when there is no root or a requested folder cannot be made, so callers have one failure
// value to test. Without create the path may not exist.
std::string GetCachePath(const std::string& relativePath, bool create)
{
    const std::string root = GetCacheRootPath();
    if (root.empty())
        return std::string();
    if (relativePath.empty() && !create)
        return root;
    const std::string path = relativePath.empty() ? root : AppendPathName(root, relativePath);
    if (create && !CreateDirectoryRecursive(path))
        return std::string();
    return path;
}

std::string GetCacheRootPath()
{
    const std::string library = GetUserLibraryFolder();
    return library.empty() ? std::string() : AppendPathName(library, kCacheRootName);
}

SInt32 GetFolderSizeRecursive(const std::string& path)
{
    if (!IsDirectoryCreated(path))
        return 0;
    std::set<std::string> entries;
    GetFolderContentsAtPath(path, entries);
    SInt64 size = 0;
    // Summed in 64 bits and clamped only on return: two files of 1.5 GB report the 32-bit maximum
    // instead of a negative size. Subfolders come back clamped already.
    for (const std::string& entry : entries)
        size += IsDirectoryCreated(entry) ? GetFolderSizeRecursive(entry) : GetFileLength(entry);
    return SInt32(std::min<SInt64>(size, INT_MAX));
}
