#pragma once
// Reading a byte source through fixed-size blocks. A CacheReaderBase hands out blocks of a file or of
// memory; a BlockCacheReader is the cursor of one object read over it: reads inside the locked block
// are a compare and a copy, crossings and byte runs take the slow paths. A read outside the object's
// range or past the source logs the corruption message once per failed check, yields zeros from then
// on in the slow paths, and never stops the transfer.
// Cursors and cachers are not shared between threads.

#include "Runtime/Serialize/SerializeTypes.h"

#include <cstring>
#include <string>

class ResourceImage;

class CacheReaderBase
{
public:
    virtual ~CacheReaderBase() = default;

    // Copies size bytes at position without going through the cache.
    virtual void DirectRead(void* destination, size_t position, size_t size) = 0;
    // Makes block index available as [*start, *end); shorter than the block size only for the last
    // block, empty (start == end) past the end of the source.
    virtual void LockCacheBlock(int block, UInt8** start, UInt8** end) = 0;
    virtual void UnlockCacheBlock(int block) = 0;
    virtual size_t GetCacheSize() const = 0;
    virtual std::string GetPathName() const = 0;
    virtual size_t GetFileLength() const = 0;
    // The whole content where the source is one memory block; the base logs and answers null.
    virtual UInt8* GetAddressOfMemory();
};

// Copies [position, position + size) block by block through the cacher's lock and unlock.
void ReadFromCacheBlocks(CacheReaderBase& cacher, void* destination, size_t position, size_t size);

class BlockCacheReader
{
public:
    BlockCacheReader();

    // Prepares a read of the bytes [position, position + size) of the cacher. A block still locked
    // from the previous read of the same cacher serves the read when it holds its first byte.
    void InitRead(CacheReaderBase& cacher, size_t position, size_t size)
    {
        // The kept block serves the read when it holds its first byte: no lock and no division.
        // That byte lies in the source and in the range, so the range check holds.
        if (m_Block != -1 && m_Cacher == &cacher && position >= m_BlockPosition && position - m_BlockPosition < size_t(m_LockedEnd - m_BlockStart))
        {
            m_RangeStart = position;
            m_RangeEnd = position + size;
            m_OutOfBounds = false;
            m_ActiveResourceImage = nullptr;
            LimitBlockToRange();
            m_Cursor = m_BlockStart + (position - m_BlockPosition);
        }
        else
            InitReadInNewBlock(cacher, position, size);
    }
    // Releases the locked block; answers the absolute position reached.
    size_t EndRead();
    // The same, the block kept locked for the next InitRead: a reader that reads one object after
    // another of a file (the next mostly in the same block) locks each block once. The block is
    // released by the next read that starts elsewhere or by ReleaseKeptBlock, which its owner calls
    // before the cacher goes. The cacher keeps its length meanwhile.
    size_t EndReadKeepingBlock()
    {
        const size_t position = GetPosition();
        // Inside the range (which lies in the source when it was opened) nothing is to report.
        if (m_OutOfBounds || position < m_RangeStart || position > m_RangeEnd || position > m_SourceLength)
            CheckRange(position, 0);
        return position;
    }
    void ReleaseKeptBlock();

    template<class T>
    void Read(T& data)
    {
        if (m_BlockEnd - m_Cursor >= ptrdiff_t(sizeof(T)))
        {
            std::memcpy(&data, m_Cursor, sizeof(T));
            m_Cursor += sizeof(T);
        }
        else
            ReadAcrossBlocks(&data, sizeof(T));
    }
    // The slow path of a fixed-size read; spans the locked block's end.
    void ReadAcrossBlocks(void* data, size_t size);
    // A byte run: whole blocks are read directly from the cacher, bypassing the cache.
    void ReadBytes(void* data, size_t count)
    {
        if (const UInt8* bytes = TakeInBlock(count))
            std::memcpy(data, bytes, count);
        else
            ReadBytesAcrossBlocks(data, count);
    }
    void ReadBytesAcrossBlocks(void* data, size_t count);
    // The next count bytes where the locked block holds them all (they lie in the read range and
    // the source), the cursor moved past them; null, nothing moved, otherwise.
    const UInt8* TakeInBlock(size_t count)
    {
        if (count > GetBytesInBlock())
            return nullptr;
        const UInt8* bytes = m_Cursor;
        m_Cursor += count;
        return bytes;
    }
    // Bytes from the cursor to the locked block's readable end, which lies in the read range and
    // the source: a read of at most that many needs no check.
    size_t GetBytesInBlock() const { return m_Cursor < m_BlockEnd ? size_t(m_BlockEnd - m_Cursor) : 0; }
    void Skip(size_t count);
    // To the next multiple of 4 from the start of the read range (the object), which equals the
    // source's alignment for files at aligned offsets and keeps files that start at any offset of
    // their source (the files of a web archive) readable.
    void Align()
    {
        const size_t offset = GetPosition() - m_RangeStart;
        m_Cursor += ((offset + 3) & ~size_t(3)) - offset;
    }

    size_t GetPosition() const { return m_BlockPosition + size_t(m_Cursor - m_BlockStart); }
    // Bytes between the position and the nearer of the range end and the source end.
    size_t GetBytesLeft() const;
    bool IsOutOfBounds() const { return m_OutOfBounds; }
    // Checks [position, position + size) against the source length and the read range; logs each
    // failed check and sets the out-of-bounds flag. False once the flag is set.
    bool CheckRange(size_t position, size_t size);

    CacheReaderBase* GetCacher() const { return m_Cacher; }

    // The companion resource images of the file being read, by slot (resG, res, resS); any may be
    // null. Without them no image is ever offered.
    void SetResourceImages(const ResourceImage* const* images);
    // The resource-image offer: makes the slot's image the active one for the next byte block when
    // the file has it held in memory; false (nothing active) otherwise.
    bool OfferResourceImage(int slot);
    bool HasActiveResourceImage() const { return m_ActiveResourceImage != nullptr; }
    // The active image's bytes [offset, offset + size), the image cleared. Without an active image
    // logs "Resource image for '<path>' couldn't be loaded!"; bytes past its end are reported as
    // corruption; both answer null.
    const UInt8* GetResourceImagePointer(size_t offset, size_t size);
    // The streamed companion (slot 2) of the file being read, or null: its data stays in the file
    // at that path for the object to stream itself.
    const ResourceImage* GetStreamedResourceImage() const;
    // The path name of the file being read (empty without a cacher).
    std::string GetReadPathName() const;

private:
    void Seek(size_t position);
    void LockBlock(int block);
    // InitRead where the kept block does not serve: the block of position is locked.
    void InitReadInNewBlock(CacheReaderBase& cacher, size_t position, size_t size);
    // The locked block's readable end: its end, or the read range's end when that comes first, so
    // that a read running past its range takes the checked path in every block.
    void LimitBlockToRange()
    {
        m_BlockEnd = m_LockedEnd;
        const size_t limit = m_RangeEnd > m_BlockPosition ? m_RangeEnd - m_BlockPosition : 0;
        if (size_t(m_BlockEnd - m_BlockStart) > limit)
            m_BlockEnd = m_BlockStart + limit;
    }

    UInt8* m_Cursor;
    UInt8* m_BlockStart;
    UInt8* m_BlockEnd;
    // The locked block's own end (m_BlockEnd stops at the read range).
    UInt8* m_LockedEnd;
    CacheReaderBase* m_Cacher = nullptr;
    int m_Block = -1;
    // Absolute position of m_BlockStart.
    size_t m_BlockPosition = 0;
    size_t m_CacheSize = 0;
    size_t m_RangeStart = 0;
    size_t m_RangeEnd = 0;
    // The source's length when the read began (sources keep their length while they are read).
    size_t m_SourceLength = 0;
    bool m_OutOfBounds = false;
    const ResourceImage* m_ResourceImages[3] = {};
    const ResourceImage* m_ActiveResourceImage = nullptr;
};
