/*
 * Turns reads at arbitrary positions into copies out of fixed-size blocks, of which the cursor
 * holds at most one locked at a time. Starting a read sets its range and locks the block of its
 * first byte; the slow paths check the range, then let Seek lock block after block. The position
 * is not stored but worked out from the block's position and the cursor, so those fields have to
 * change together. Resource images are a separate matter: an offer makes one active, and fetching
 * its bytes uses the offer up.
 */
#include "Runtime/Serialize/CacheReader.h"

#include "Runtime/Serialize/SerializedFile.h"
#include "Runtime/Utilities/Format.h"
#include "Runtime/Utilities/LogAssert.h"

#include <algorithm>

namespace
{
// Where the cursor points while no block is locked, so that cursor arithmetic stays inside an object.
UInt8 gNoBlock[4];
} // namespace

UInt8* CacheReaderBase::GetAddressOfMemory()
{
    ErrorString("GetAddressOfMemory called on CacheReaderBase which does not support it");
    return nullptr;
}

void ReadFromCacheBlocks(CacheReaderBase& cacher, void* destination, size_t position, size_t size)
{
    // With size 0 at position 0 the end - 1 below would wrap round to the largest size_t.
    if (size == 0)
        return;
    const size_t blockSize = cacher.GetCacheSize();
    UInt8* out = static_cast<UInt8*>(destination);
    const size_t end = position + size;
    // Using end - 1 keeps a run that stops on a block boundary from locking the block after it.
    // With 256-byte blocks, position 250 and size 10 copy 6 bytes from block 0 and 4 from block 1.
    for (size_t block = position / blockSize; block <= (end - 1) / blockSize; ++block)
    {
        UInt8* start;
        UInt8* blockEnd;
        cacher.LockCacheBlock(int(block), &start, &blockEnd);
        const size_t blockPosition = block * blockSize;
        const size_t from = std::max(position, blockPosition);
        const size_t to = std::min(end, blockPosition + size_t(blockEnd - start));
        if (to > from)
            std::memcpy(out + (from - position), start + (from - blockPosition), to - from);
        cacher.UnlockCacheBlock(int(block));
    }
}

BlockCacheReader::BlockCacheReader() : m_Cursor(gNoBlock), m_BlockStart(gNoBlock), m_BlockEnd(gNoBlock), m_LockedEnd(gNoBlock)
{
}

void BlockCacheReader::InitReadInNewBlock(CacheReaderBase& cacher, size_t position, size_t size)
{
    // Unlocked through the old cacher, so this has to come before m_Cacher is replaced.
    if (m_Block != -1)
        m_Cacher->UnlockCacheBlock(m_Block);
    m_Block = -1;
    m_Cacher = &cacher;
    m_CacheSize = cacher.GetCacheSize();
    m_SourceLength = cacher.GetFileLength();
    m_Cursor = m_BlockStart = m_BlockEnd = m_LockedEnd = gNoBlock;
    m_BlockPosition = position;
    m_RangeStart = position;
    m_RangeEnd = position + size;
    m_OutOfBounds = false;
    m_ActiveResourceImage = nullptr;
    if (!CheckRange(position, 0))
        return;

    LockBlock(int(position / m_CacheSize));
    // LockBlock has moved m_BlockPosition to the start of the block: position 1000 with 256-byte
    // blocks gives block 3, which starts at 768, and a cursor 232 bytes in.
    m_Cursor = m_BlockStart + (position - m_BlockPosition);
}

size_t BlockCacheReader::EndRead()
{
    // Taken while the cursor still points into the block. Storing it in m_BlockPosition afterwards
    // keeps GetPosition answering it once the block is gone.
    const size_t position = EndReadKeepingBlock();
    ReleaseKeptBlock();
    m_BlockPosition = position;
    return position;
}

void BlockCacheReader::ReleaseKeptBlock()
{
    if (m_Block != -1)
        m_Cacher->UnlockCacheBlock(m_Block);
    m_Block = -1;
    m_Cursor = m_BlockStart = m_BlockEnd = m_LockedEnd = gNoBlock;
}

void BlockCacheReader::LockBlock(int block)
{
    if (m_Block != -1)
        m_Cacher->UnlockCacheBlock(m_Block);
    UInt8* start = nullptr;
    UInt8* end = nullptr;
    m_Cacher->LockCacheBlock(block, &start, &end);
    if (start == nullptr || end < start)
        start = end = gNoBlock;
    m_Block = block;
    m_BlockPosition = size_t(block) * m_CacheSize;
    m_BlockStart = start;
    m_LockedEnd = end;
    // Works from the position, start and end set above, so it comes last.
    LimitBlockToRange();
}

void BlockCacheReader::Seek(size_t position)
{
    if (!CheckRange(position, 0))
        return;
    const int block = int(position / m_CacheSize);
    if (block != m_Block)
        LockBlock(block);
    m_Cursor = m_BlockStart + (position - m_BlockPosition);
}

bool BlockCacheReader::CheckRange(size_t position, size_t size)
{
    // Once set, the flag silences further checks until the next InitRead, so one broken object
    // does not flood the log.
    if (m_OutOfBounds)
        return false;
    const size_t end = position + size;
    const size_t length = m_SourceLength;
    const char* format = "The file '%s' is corrupted! Remove it and launch ilvar again!\n[Position out of bounds! %zu %s %zu]";
    if (end > length)
    {
        ErrorString(Format(format, m_Cacher->GetPathName().c_str(), end, ">", length));
        m_OutOfBounds = true;
    }
    if (end > m_RangeEnd)
    {
        ErrorString(Format(format, m_Cacher->GetPathName().c_str(), end, ">", m_RangeEnd));
        m_OutOfBounds = true;
    }
    if (position < m_RangeStart)
    {
        ErrorString(Format(format, m_Cacher->GetPathName().c_str(), end, "<", m_RangeStart));
        m_OutOfBounds = true;
    }
    return !m_OutOfBounds;
}

size_t BlockCacheReader::GetBytesLeft() const
{
    if (m_Cacher == nullptr)
        return 0;
    const size_t limit = std::min(m_RangeEnd, m_SourceLength);
    const size_t position = GetPosition();
    return position < limit ? limit - position : 0;
}

void BlockCacheReader::ReadAcrossBlocks(void* data, size_t size)
{
    UInt8* out = static_cast<UInt8*>(data);
    size_t position = GetPosition();
    if (!CheckRange(position, size))
    {
        std::memset(out, 0, size);
        return;
    }
    const size_t end = position + size;
    while (position < end)
    {
        // A cursor at the end of its block stands for the first byte of the next one, and Seek
        // locks that block. With 256-byte blocks, a 4-byte read at 254 takes 2 bytes from block 0
        // and 2 from block 1.
        Seek(position);
        const size_t available = m_BlockEnd > m_Cursor ? size_t(m_BlockEnd - m_Cursor) : 0;
        if (available == 0)
        {
            // Only a source that shrank under the reader gets here.
            std::memset(out, 0, end - position);
            return;
        }
        const size_t count = std::min(end - position, available);
        std::memcpy(out, m_Cursor, count);
        out += count;
        m_Cursor += count;
        position += count;
    }
}

void BlockCacheReader::ReadBytesAcrossBlocks(void* data, size_t count)
{
    UInt8* out = static_cast<UInt8*>(data);
    size_t position = GetPosition();
    if (!CheckRange(position, count))
    {
        std::memset(out, 0, count);
        return;
    }
    size_t remaining = count;
    // The run is split into a head up to the block boundary, whole blocks and a tail. With
    // 256-byte blocks, 700 bytes at position 200 become 56, then 512 read directly, then 132.
    if (position % m_CacheSize != 0)
    {
        const size_t head = std::min(remaining, m_CacheSize - position % m_CacheSize);
        ReadAcrossBlocks(out, head);
        out += head;
        remaining -= head;
        position += head;
    }
    const size_t wholeBlocks = (std::min(m_SourceLength, position + remaining) - position) / m_CacheSize;
    if (wholeBlocks > 0)
    {
        const size_t direct = wholeBlocks * m_CacheSize;
        m_Cacher->DirectRead(out, position, direct);
        // The locked block is still the old one, but the tail takes its position from the cursor,
        // which therefore has to count the directly read bytes. The next Seek locks the block that
        // belongs to it.
        m_Cursor += direct;
        out += direct;
        remaining -= direct;
    }
    while (remaining > 0)
    {
        const size_t piece = std::min(remaining, m_CacheSize);
        ReadAcrossBlocks(out, piece);
        out += piece;
        remaining -= piece;
    }
}

void BlockCacheReader::Skip(size_t count)
{
    m_Cursor += count;
    if (m_Cursor > m_BlockEnd)
        Seek(GetPosition());
}

void BlockCacheReader::SetResourceImages(const ResourceImage* const* images)
{
    for (int slot = 0; slot < ResourceImage::kSlotCount; ++slot)
        m_ResourceImages[slot] = images != nullptr ? images[slot] : nullptr;
    // An offer made from the previous set must not outlast it. The images are kept as plain
    // pointers, so they have to outlive their use here.
    m_ActiveResourceImage = nullptr;
}

bool BlockCacheReader::OfferResourceImage(int slot)
{
    m_ActiveResourceImage = nullptr;
    if (slot < 0 || slot >= ResourceImage::kSlotCount || m_ResourceImages[slot] == nullptr || m_ResourceImages[slot]->IsStreamed())
        return false;
    m_ActiveResourceImage = m_ResourceImages[slot];
    return true;
}

const ResourceImage* BlockCacheReader::GetStreamedResourceImage() const
{
    const ResourceImage* image = m_ResourceImages[2];
    return image != nullptr && image->IsStreamed() ? image : nullptr;
}

std::string BlockCacheReader::GetReadPathName() const { return m_Cacher != nullptr ? m_Cacher->GetPathName() : std::string(); }

const UInt8* BlockCacheReader::GetResourceImagePointer(size_t offset, size_t size)
{
    const ResourceImage* image = m_ActiveResourceImage;
    // The offer is used up here, also when the call fails below.
    m_ActiveResourceImage = nullptr;
    const std::string path = m_Cacher != nullptr ? m_Cacher->GetPathName() : std::string();
    if (image == nullptr)
    {
        ErrorString("Resource image for '" + path + "' couldn't be loaded!");
        return nullptr;
    }
    // Two comparisons in place of offset + size, which could wrap. With an image of 100 bytes,
    // offset 90 and size 20 fail because only 10 bytes remain.
    if (offset > image->GetSize() || size > image->GetSize() - offset)
    {
        ErrorString(Format("The file '%s' is corrupted! Remove it and launch ilvar again!\n[Position out of bounds! %zu > %zu in %s]",
                           path.c_str(), offset + size, image->GetSize(), image->GetPath().c_str()));
        return nullptr;
    }
    return image->GetData() + offset;
}
