/*
 * Serves blocks and byte ranges from memory that the cachers point at but do not own.
 */
#include "Runtime/Serialize/MemoryCacher.h"

#include <algorithm>
#include <cstring>

MemoryCacherReadBlocks::MemoryCacherReadBlocks(UInt8** blocks, size_t totalSize, size_t blockSize)
    : m_Blocks(blocks), m_TotalSize(totalSize), m_BlockSize(blockSize)
{
}

void MemoryCacherReadBlocks::DirectRead(void* destination, size_t position, size_t size)
{
    ReadFromCacheBlocks(*this, destination, position, size);
}

void MemoryCacherReadBlocks::LockCacheBlock(int block, UInt8** start, UInt8** end)
{
    const size_t offset = size_t(block) * m_BlockSize;
    // Blocks starting at or past the end give null pointers, and the last one is cut short: 1000
    // bytes in 256-byte blocks leave block 3 the 232 bytes from 768.
    if (block < 0 || m_Blocks == nullptr || offset >= m_TotalSize)
    {
        *start = *end = nullptr;
        return;
    }
    *start = m_Blocks[block];
    *end = *start + std::min(m_BlockSize, m_TotalSize - offset);
}

void MemoryCacheReader::DirectRead(void* destination, size_t position, size_t size)
{
    // What lies past the array reads as zero: 10 bytes from position 250 of 256 copy 6 and clear
    // 4.
    const size_t available = position < m_Data.size() ? std::min(size, m_Data.size() - position) : 0;
    if (available > 0)
        std::memcpy(destination, m_Data.data() + position, available);
    std::memset(static_cast<UInt8*>(destination) + available, 0, size - available);
}

void MemoryCacheReader::LockCacheBlock(int block, UInt8** start, UInt8** end)
{
    ++m_LockCount;
    const size_t offset = size_t(block) * kBlockSize;
    if (block < 0 || offset >= m_Data.size())
    {
        *start = *end = nullptr;
        return;
    }
    *start = const_cast<UInt8*>(m_Data.data()) + offset;
    *end = *start + std::min(m_Data.size() - offset, size_t(kBlockSize));
}

bool MemoryCacheWriter::CompleteWriting(size_t size)
{
    // Cuts off the unused rest of the last block, since locking grows the array in whole blocks.
    m_Data.resize(size);
    m_Data.shrink_to_fit();
    return true;
}

void MemoryCacheWriter::LockCacheBlock(int block, UInt8** start, UInt8** end)
{
    ++m_LockCount;
    const size_t offset = size_t(block) * kBlockSize;
    // Growing may move the array, so pointers from an earlier lock hold only until a later lock
    // needs more capacity.
    const size_t size = std::max(m_Data.size(), offset + kBlockSize);
    if (size > m_Data.capacity())
        m_Data.reserve(std::max(size, 2 * m_Data.capacity()));
    m_Data.resize(size);
    *start = m_Data.data() + offset;
    *end = *start + kBlockSize;
}
