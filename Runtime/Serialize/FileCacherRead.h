#pragma once
// A block cache over a file on disk: at most maxBlocks blocks stay cached, least recently used
// unlocked blocks are evicted first, and while every cached block is locked the cache grows past its
// maximum. The persistent manager uses 7168-byte blocks and 2 of them per open file.

#include "Runtime/Serialize/CacheReader.h"

#include <map>
#include <memory>

class FileCacherRead : public CacheReaderBase
{
public:
    // A file that cannot be opened (also a folder or a named pipe in its place) logs "Could not
    // open file %s for read" and gives a cacher whose blocks and direct reads hold zeros.
    FileCacherRead(const std::string& path, size_t blockSize, size_t maxBlocks);
    ~FileCacherRead() override;
    FileCacherRead(const FileCacherRead&) = delete;
    FileCacherRead& operator=(const FileCacherRead&) = delete;

    void DirectRead(void* destination, size_t position, size_t size) override;
    void LockCacheBlock(int block, UInt8** start, UInt8** end) override;
    void UnlockCacheBlock(int block) override;
    size_t GetCacheSize() const override { return m_BlockSize; }
    std::string GetPathName() const override { return m_Path; }
    size_t GetFileLength() const override { return m_FileSize; }

    bool IsOpen() const { return m_File >= 0; }
    size_t GetCachedBlockCount() const { return m_Blocks.size(); }
    bool IsBlockCached(int block) const { return m_Blocks.count(block) != 0; }

private:
    struct CacheBlock
    {
        std::unique_ptr<UInt8[]> buffer;
        int lockCount = 0;
        UInt64 lastUse = 0;
    };
    typedef std::map<int, CacheBlock> Blocks;

    size_t BytesInBlock(int block) const;
    void ReadAt(void* destination, size_t position, size_t size);
    // A missing block's bytes: a block after the one read last comes out of the read-ahead
    // window, filled with the next kReadAheadBlocks blocks at a time.
    void ReadBlock(int block, UInt8* destination, size_t size);
    void EvictOne();
    // The block locked or unlocked last: an object's read locks and unlocks the block it lies in,
    // and the next object mostly lies in the same one.
    Blocks::iterator Find(int block);

    std::string m_Path;
    int m_File = -1;
    size_t m_FileSize = 0;
    size_t m_BlockSize;
    size_t m_MaxBlocks;
    UInt64 m_UsageCounter = 0;
    Blocks m_Blocks;
    Blocks::iterator m_Last = m_Blocks.end();
    // The buffer of the block evicted last, for the next block read: blocks come and go once per
    // block size read.
    std::unique_ptr<UInt8[]> m_SpareBuffer;
    // Files are mostly read front to back, one block after another: one read of the file serves
    // that many blocks. The window is made at the first such run.
    static constexpr size_t kReadAheadBlocks = 16;
    int m_LastReadBlock = -2;
    std::unique_ptr<UInt8[]> m_Window;
    size_t m_WindowStart = 0;
    size_t m_WindowBytes = 0;
};
