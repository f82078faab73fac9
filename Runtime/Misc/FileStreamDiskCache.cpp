/*
 * Splits the bytes of an arriving web archive into files in a temporary cache folder and moves
 * that folder into the active cache at the end. Both streams read the archive's directory first,
 * check its names and make room, then pass each run of bytes with its archive position to the
 * folder writer they own. Positions must rise without gaps, because a file that continues past one
 * piece stays open for the next. Finish commits only when no error was set; otherwise the folder
 * stays temporary and goes away with the writer.
 */
#include "Runtime/Misc/FileStreamDiskCache.h"

#include "Platform/Folders/NoBackupFlag.h"
#include "Runtime/Misc/CachingManager.h"
#include "Runtime/Misc/WWW.h"
#include "Runtime/Serialize/WebArchive.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/PathNameUtility.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <ctime>
#include <set>
#include <sys/file.h>

namespace
{
const char kNoRoomError[] = "Not enough space in cache to write file.";
const char kWriteError[] = "Couldn't write to cache file!";
const char kLockFileName[] = "__lock";
// Pieces of stored archive data written at a time.
const size_t kStoredPieceSize = 262144;
} // namespace

// ---- CachedFolderWriter ----

CachedFolderWriter::CachedFolderWriter(const std::string& url, int version) : m_URL(url), m_Version(UInt32(version))
{
    // An empty path means that no folder could be made. The constructor reports nothing;
    // WritePiece and Commit test for the empty path and turn it into an error. The lock lasts as
    // long as m_LockFile stays open.
    m_TempFolder = CreateTempCacheFolder();
    // The lock marks the folder as in use, so clean-ups of abandoned downloads leave it alone.
    if (!m_TempFolder.empty() && m_LockFile.Open(AppendPathName(m_TempFolder, kLockFileName), kWritePermission, kFileOpenQuiet))
        flock(fileno(m_LockFile.GetHandle()), LOCK_EX | LOCK_NB);
}

CachedFolderWriter::~CachedFolderWriter()
{
    // Commit empties m_TempFolder after its rename, so a committed folder is left alone here.
    // After a failed Commit the path is still set and the folder is deleted.
    if (m_TempFolder.empty() || !IsDirectoryCreated(m_TempFolder))
        return;
    m_CacheFile.Close();
    m_LockFile.Close();
    DeleteFileOrDirectory(m_TempFolder);
}

bool CachedFolderWriter::MakeRoom(SInt64 bytes, std::string& error)
{
    Cache& cache = GetCachingManager().GetActiveCache();
    // Eviction is tried only when the free bytes do not suffice, and it is asked for the full
    // size, not for the shortfall.
    if (cache.GetBytesFree() < bytes && !cache.FreeSpace(bytes))
    {
        error = kNoRoomError;
        return false;
    }
    return true;
}

bool CachedFolderWriter::AreValidNames(const std::vector<FileEntry>& entries)
{
    std::set<std::string> names;
    for (const FileEntry& entry : entries)
    {
        // The insert reports false for a name already in the set, so "a", "b", "a" fails at the
        // third entry. This has to pass before WritePiece, which appends the names to the folder
        // path as they are.
        if (!IsValidCachedFileName(entry.name) || !names.insert(entry.name).second)
            return false;
    }
    return true;
}

bool CachedFolderWriter::WritePiece(const std::vector<FileEntry>& entries, size_t position, const UInt8* bytes, size_t count,
                                    std::string& error)
{
    // All ranges are half open. With position 100, count 50 and an entry [120, 200), from is 120
    // and to is 150: 30 bytes, starting at bytes + 20, go to file offset 0. The file stays open,
    // and the next piece, at position 150, continues at offset 30. Bytes that belong to no entry
    // are skipped.
    const size_t end = position + count;
    // An entry is written at most once per piece; a pass that is blocked by another open file and
    // writes nothing means entries whose bytes overlap or are out of order.
    std::vector<bool> written(entries.size(), false);
    bool blocked = true;
    while (blocked)
    {
        blocked = false;
        bool wrote = false;
        for (size_t i = 0; i < entries.size(); ++i)
        {
            const FileEntry& entry = entries[i];
            if (written[i] || entry.begin >= end || entry.end <= position)
                continue;
            if (entry.name != m_OpenName)
            {
                if (!m_OpenName.empty())
                {
                    // Only one cache file is open at a time. This entry waits for another pass, by
                    // which time the open file may have received its last byte and been closed, so
                    // the directory need not list entries by position.
                    blocked = true;
                    continue;
                }
                if (m_TempFolder.empty() || !m_CacheFile.Open(AppendPathName(m_TempFolder, entry.name), kWritePermission, kFileOpenQuiet))
                {
                    error = kWriteError;
                    return false;
                }
                m_OpenName = entry.name;
            }
            const size_t from = std::max<size_t>(entry.begin, position);
            const size_t to = std::min<size_t>(entry.end, end);
            if (!m_CacheFile.Write(int64_t(from - entry.begin), bytes + (from - position), to - from))
            {
                error = kWriteError;
                return false;
            }
            // Added up in 64 bits and held at INT_MAX, so a huge archive cannot wrap the count to
            // a negative size.
            m_BytesWritten = SInt32(std::min<SInt64>(SInt64(m_BytesWritten) + SInt64(to - from), INT_MAX));
            written[i] = true;
            wrote = true;
            if (entry.end <= end)
            {
                m_CacheFile.Close();
                m_OpenName.clear();
            }
        }
        // Each repeated pass must have written something, which bounds the loop. Entries [0, 100)
        // and [50, 80) with a piece [0, 60) end here: the first stays open past 60, so the second
        // is blocked again in a pass without a write.
        if (blocked && !wrote)
        {
            error = kWriteError;
            return false;
        }
    }
    return true;
}

bool CachedFolderWriter::Commit(const std::vector<FileEntry>& entries, std::string& error)
{
    m_CacheFile.Close();
    m_OpenName.clear();
    Cache& cache = GetCachingManager().GetActiveCache();
    const std::string cacheFolder = cache.GetPath("", true);
    std::vector<std::string> names;
    for (const FileEntry& entry : entries)
        names.push_back(entry.name);
    // The info file is written while the folder is still temporary, so the folder never appears in
    // the cache without it. A result of 0 counts as failure; otherwise it is the size to add.
    const int infoBytes = m_TempFolder.empty() ? 0 : WriteCachedFolderInfo(m_TempFolder, names, SInt32(std::min<time_t>(time(nullptr), INT_MAX)));
    if (infoBytes == 0)
    {
        error = "Couldn't write cache header file.";
        return false;
    }
    m_BytesWritten = SInt32(std::min<SInt64>(SInt64(m_BytesWritten) + infoBytes, INT_MAX));
    const std::string destination = AppendPathName(cacheFolder, GetCachedFolderName(m_URL, int(m_Version)));
    // A rename cannot replace a directory that has files in it, so the older copy goes first. If a
    // later step fails, that copy is already lost.
    if (IsDirectoryCreated(destination) || IsFileCreated(destination))
    {
        if (!DeleteFileOrDirectory(destination))
        {
            error = "Couldn't remove existing cached file.";
            return false;
        }
        // The older copy is gone; the index must not count it any longer.
        cache.RemoveEntry(destination);
    }
    // The lock file must be gone before the rename, or it would become part of the cached folder.
    m_LockFile.Close();
    DeleteFileOrDirectory(AppendPathName(m_TempFolder, kLockFileName));
    if (cacheFolder.empty() || std::rename(PathToAbsolutePath(m_TempFolder).c_str(), PathToAbsolutePath(destination).c_str()) != 0)
    {
        error = "Couldn't move cache data into place.";
        return false;
    }
    // From here on the destructor has nothing to delete.
    m_TempFolder.clear();
    for (const std::string& name : names)
        ExcludeFromBackup(AppendPathName(destination, name));
    ConsolePrintf("%s cached to %s\n", StripURLCredentials(m_URL).c_str(), destination.c_str());
    cache.AddEntry(destination, UInt32(m_BytesWritten));
    return true;
}

// ---- CompressedFileStreamDiskCache ----

CompressedFileStreamDiskCache::CompressedFileStreamDiskCache(const std::string& url, int version) : m_Writer(url, version)
{
}

void CompressedFileStreamDiskCache::AddFile(const std::string& name, UInt32 begin, UInt32 end)
{
    // The initializer follows the field order of FileEntry, in which the end comes before the
    // begin.
    m_Entries.push_back(FileEntry{name, end, nullptr, begin});
}

void CompressedFileStreamDiskCache::StoreOutput(size_t count)
{
    std::string error;
    if (!m_DirectoryRead)
    {
        if (!m_Writer.MakeRoom(GetSize(), error))
        {
            SetError(error);
            return;
        }
        if (ReadWebArchiveDirectory(*this, GetOutput(), count) != 1)
            return;
        if (!CachedFolderWriter::AreValidNames(GetEntries()))
        {
            SetError(kWebArchiveDirectoryError);
            return;
        }
        m_DirectoryRead = true;
    }
    // GetProcessed() serves as the archive position of the first output byte, so it must not yet
    // include these count bytes.
    if (!m_Writer.WritePiece(GetEntries(), size_t(GetProcessed()), GetOutput(), count, error))
        SetError(error);
}

void CompressedFileStreamDiskCache::Finish()
{
    std::string error;
    // After an error the commit is skipped, but the base class's Finish still runs.
    if (!HasError() && !m_Writer.Commit(GetEntries(), error))
        SetError(error);
    CompressedFileStream::Finish();
}

// ---- UncompressedFileStreamDiskCache ----

UncompressedFileStreamDiskCache::UncompressedFileStreamDiskCache(const std::string& url, int version) : m_Writer(url, version)
{
}

void UncompressedFileStreamDiskCache::AddFile(const std::string& name, UInt32 begin, UInt32 end)
{
    m_Entries.push_back(FileEntry{name, end, nullptr, begin});
}

void UncompressedFileStreamDiskCache::Feed(const UInt8* bytes, size_t count)
{
    if (count == 0 || GetProcessed() > m_ExpectedSize || HasError())
        return;
    std::string error;
    while (count > 0)
    {
        // Feeding 600000 bytes gives pieces of 262144, 262144 and 75712.
        const size_t piece = std::min(count, kStoredPieceSize);
        if (!m_DirectoryRead)
        {
            if (ReadWebArchiveDirectory(*this, bytes, piece) != 1)
                return;
            // Names are checked before room is made, so a rejected directory evicts nothing from
            // the cache.
            if (!CachedFolderWriter::AreValidNames(GetEntries()))
            {
                SetError(kWebArchiveDirectoryError);
                return;
            }
            if (!m_Writer.MakeRoom(GetSize(), error))
            {
                SetError(error);
                return;
            }
            m_DirectoryRead = true;
        }
        const SInt32 processed = GetProcessed();
        if (!m_Writer.WritePiece(GetEntries(), size_t(processed), bytes, piece, error))
        {
            SetError(error);
            return;
        }
        // Advanced only once the piece is written, and with release order, so a thread that reads
        // the count with acquire also sees the work before it. The next round takes its position
        // from this value.
        m_Processed.store(SInt32(std::min<SInt64>(SInt64(processed) + SInt64(piece), INT_MAX)), std::memory_order_release);
        bytes += piece;
        count -= piece;
    }
}

void UncompressedFileStreamDiskCache::Finish()
{
    std::string error;
    if (!HasError() && !m_Writer.Commit(GetEntries(), error))
        SetError(error);
}
