#pragma once
// The file streams that write a web archive's files into the download cache while it arrives: into
// a temporary folder with a locked "__lock", each file under its directory name, and on Finish the
// folder is committed (its "__info" written, renamed into the active cache and indexed). A stream
// destroyed uncommitted deletes its folder. Download thread only.

#include "Runtime/Serialize/FileStream.h"
#include "Runtime/Utilities/File.h"

#include <string>
#include <vector>

// The temporary folder of one cached download and the cache file being written.
class CachedFolderWriter
{
public:
    CachedFolderWriter(const std::string& url, int version);
    // Deletes the folder when it was not committed.
    ~CachedFolderWriter();
    CachedFolderWriter(const CachedFolderWriter&) = delete;
    CachedFolderWriter& operator=(const CachedFolderWriter&) = delete;

    // Room for the archive's bytes in the active cache, evicting least recently used archives.
    bool MakeRoom(SInt64 bytes, std::string& error);
    // Every name may become a file of the cached folder (no path out of it, no clash with its own
    // files, no name twice).
    static bool AreValidNames(const std::vector<FileEntry>& entries);
    // Writes archive bytes [position, position + count) into the files of the entries they belong to.
    bool WritePiece(const std::vector<FileEntry>& entries, size_t position, const UInt8* bytes, size_t count, std::string& error);
    // "__info", then the folder renamed into the active cache in place of an older copy.
    bool Commit(const std::vector<FileEntry>& entries, std::string& error);

private:
    File m_CacheFile;
    File m_LockFile;
    std::string m_OpenName;
    std::string m_TempFolder;
    std::string m_URL;
    UInt32 m_Version;
    SInt32 m_BytesWritten = 0;
};

// Kind 1: decoded output written to the cache.
class CompressedFileStreamDiskCache : public CompressedFileStream
{
public:
    CompressedFileStreamDiskCache(const std::string& url, int version);
    // Every entry, without blocks.
    void AddFile(const std::string& name, UInt32 begin, UInt32 end) override;
    void Finish() override;
    int GetKind() const override { return kCompressedDiskCache; }
    void StoreOutput(size_t count) override;

private:
    CachedFolderWriter m_Writer;
    bool m_DirectoryRead = false;
};

// Kind 3: stored archive data written to the cache in pieces of at most 262144 bytes, straight from
// the bytes fed.
class UncompressedFileStreamDiskCache : public UncompressedFileStream
{
public:
    UncompressedFileStreamDiskCache(const std::string& url, int version);
    void AddFile(const std::string& name, UInt32 begin, UInt32 end) override;
    void Finish() override;
    void Feed(const UInt8* bytes, size_t count) override;
    int GetKind() const override { return kUncompressedDiskCache; }

private:
    CachedFolderWriter m_Writer;
    bool m_DirectoryRead = false;
};
