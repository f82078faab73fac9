/*
 * Spreads a run of writes over fixed-size blocks, locked one at a time from a CacheWriterBase.
 * InitWrite has to come first, as it locks block 0; small writes then copy straight into the
 * block, and the others go through WriteAcrossBlocks, which seeks from block to block.
 * CompleteWriting unlocks the last block and hands the sink its final size.
 */
#include "Runtime/Serialize/CacheWriter.h"

#include "Runtime/Utilities/LogAssert.h"

#include <algorithm>

namespace
{
UInt8 gNoWriterBlock[4];
} // namespace

UInt8* CacheWriterBase::GetAddressOfMemory()
{
    ErrorString("GetAddressOfMemory called on CacheWriterBase which does not support it");
    return nullptr;
}

BlockCacheWriter::BlockCacheWriter() : m_Cursor(gNoWriterBlock), m_BlockStart(gNoWriterBlock), m_BlockEnd(gNoWriterBlock)
{
}

void BlockCacheWriter::InitWrite(CacheWriterBase& cacher)
{
    m_Cacher = &cacher;
    m_CacheSize = cacher.GetCacheSize();
    m_Block = -1;
    m_BlockPosition = 0;
    m_Cursor = m_BlockStart = m_BlockEnd = gNoWriterBlock;
    Seek(0);
}

bool BlockCacheWriter::CompleteWriting()
{
    const size_t position = GetPosition();
    if (m_Block != -1)
        m_Cacher->UnlockCacheBlock(m_Block);
    m_Block = -1;
    m_BlockPosition = position;
    m_Cursor = m_BlockStart = m_BlockEnd = gNoWriterBlock;
    return m_Cacher->CompleteWriting(position);
}

void BlockCacheWriter::Seek(size_t position)
{
    const int block = int(position / m_CacheSize);
    if (block != m_Block)
    {
        if (m_Block != -1)
            m_Cacher->UnlockCacheBlock(m_Block);
        UInt8* start = nullptr;
        UInt8* end = nullptr;
        m_Cacher->LockCacheBlock(block, &start, &end);
        m_Block = block;
        m_BlockPosition = size_t(block) * m_CacheSize;
        m_BlockStart = start;
        m_BlockEnd = end;
    }
    m_Cursor = m_BlockStart + (position - m_BlockPosition);
}

void BlockCacheWriter::WriteAcrossBlocks(const void* data, size_t size)
{
    const UInt8* in = static_cast<const UInt8*>(data);
    size_t position = GetPosition();
    const size_t end = position + size;
    while (position < end)
    {
        Seek(position);
        const size_t count = std::min(end - position, size_t(m_BlockEnd - m_Cursor));
        std::memcpy(m_Cursor, in, count);
        in += count;
        m_Cursor += count;
        position += count;
    }
    // The block holding the position after the write is the locked one, also at a block boundary.
    Seek(end);
}

void BlockCacheWriter::WriteBytes(const void* data, size_t size)
{
    // An empty array may hand a null pointer.
    if (size == 0)
        return;
    // Strictly greater: a write that fills the block exactly takes the slow path, whose last Seek
    // locks the next block. With 256-byte blocks, 4 bytes at 252 end with block 1 locked and the
    // cursor at its start.
    if (m_BlockEnd - m_Cursor > ptrdiff_t(size))
    {
        std::memcpy(m_Cursor, data, size);
        m_Cursor += size;
    }
    else
        WriteAcrossBlocks(data, size);
}

void BlockCacheWriter::Align()
{
    // Counted from the block start, which matches the sink's own alignment as long as the block
    // size is a multiple of 4. An offset of 13 gets three zero bytes.
    while ((size_t(m_Cursor - m_BlockStart) & 3) != 0)
        Write(UInt8(0));
}
