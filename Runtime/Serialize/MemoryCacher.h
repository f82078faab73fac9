#pragma once
// Block caches over memory: a list of equal blocks that the cacher does not own, and one growable
// byte array (not owned either) for reading and for writing in 256-byte blocks.

#include "Runtime/Serialize/CacheReader.h"
#include "Runtime/Serialize/CacheWriter.h"

#include <vector>

// Serialized files read from memory use 102400-byte blocks, clones 256.
class MemoryCacherReadBlocks : public CacheReaderBase
{
public:
    MemoryCacherReadBlocks(UInt8** blocks, size_t totalSize, size_t blockSize);

    void DirectRead(void* destination, size_t position, size_t size) override;
    void LockCacheBlock(int block, UInt8** start, UInt8** end) override;
    void UnlockCacheBlock(int) override {}
    size_t GetCacheSize() const override { return m_BlockSize; }
    std::string GetPathName() const override { return "none"; }
    size_t GetFileLength() const override { return m_TotalSize; }
    UInt8* GetAddressOfMemory() override { return m_Blocks != nullptr ? m_Blocks[0] : nullptr; }

private:
    UInt8** m_Blocks;
    size_t m_TotalSize;
    size_t m_BlockSize;
};

class MemoryCacheReader : public CacheReaderBase
{
public:
    enum { kBlockSize = 256 };
    explicit MemoryCacheReader(const std::vector<UInt8>& data) : m_Data(data) {}

    void DirectRead(void* destination, size_t position, size_t size) override;
    void LockCacheBlock(int block, UInt8** start, UInt8** end) override;
    void UnlockCacheBlock(int) override { --m_LockCount; }
    size_t GetCacheSize() const override { return kBlockSize; }
    std::string GetPathName() const override { return "MemoryStream"; }
    size_t GetFileLength() const override { return m_Data.size(); }
    UInt8* GetAddressOfMemory() override { return const_cast<UInt8*>(m_Data.data()); }

    int GetLockCount() const { return m_LockCount; }

private:
    const std::vector<UInt8>& m_Data;
    int m_LockCount = 0;
};

class MemoryCacheWriter : public CacheWriterBase
{
public:
    enum { kBlockSize = 256 };
    explicit MemoryCacheWriter(std::vector<UInt8>& data) : m_Data(data) {}

    // The array ends at size bytes, its capacity shrunk to fit.
    bool CompleteWriting(size_t size) override;
    // Grows the array to cover the block, its capacity at least doubling when short.
    void LockCacheBlock(int block, UInt8** start, UInt8** end) override;
    void UnlockCacheBlock(int) override { --m_LockCount; }
    size_t GetCacheSize() const override { return kBlockSize; }
    std::string GetPathName() const override { return "MemoryStream"; }
    size_t GetFileLength() const override { return m_Data.size(); }

    int GetLockCount() const { return m_LockCount; }

private:
    std::vector<UInt8>& m_Data;
    int m_LockCount = 0;
};
