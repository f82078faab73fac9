#pragma once
// Writing a byte sink through fixed-size blocks: CacheWriterBase hands out blocks to write into,
// BlockCacheWriter is the cursor of one transfer over it. Not shared between threads.

#include "Runtime/Serialize/SerializeTypes.h"

#include <cstring>
#include <string>

class CacheWriterBase
{
public:
    virtual ~CacheWriterBase() = default;

    // The sink ends at size bytes. True on success.
    virtual bool CompleteWriting(size_t size) = 0;
    // Makes block index writable as [*start, *end), always a whole block.
    virtual void LockCacheBlock(int block, UInt8** start, UInt8** end) = 0;
    virtual void UnlockCacheBlock(int block) = 0;
    virtual size_t GetCacheSize() const = 0;
    virtual std::string GetPathName() const = 0;
    // Bytes written so far.
    virtual size_t GetFileLength() const = 0;
    // No writer of this engine is one memory block: logs and answers null.
    virtual UInt8* GetAddressOfMemory();
};

class BlockCacheWriter
{
public:
    BlockCacheWriter();

    // Positions at byte 0 of the sink.
    void InitWrite(CacheWriterBase& cacher);
    // Releases the block and completes the sink at the position reached.
    bool CompleteWriting();

    template<class T>
    void Write(const T& data)
    {
        if (m_BlockEnd - m_Cursor > ptrdiff_t(sizeof(T)))
        {
            std::memcpy(m_Cursor, &data, sizeof(T));
            m_Cursor += sizeof(T);
        }
        else
            WriteAcrossBlocks(&data, sizeof(T));
    }
    void WriteAcrossBlocks(const void* data, size_t size);
    void WriteBytes(const void* data, size_t size);
    // Zero bytes up to the next multiple of 4 from the block start.
    void Align();

    size_t GetPosition() const { return m_BlockPosition + size_t(m_Cursor - m_BlockStart); }
    CacheWriterBase* GetCacher() const { return m_Cacher; }

private:
    void Seek(size_t position);

    UInt8* m_Cursor;
    UInt8* m_BlockStart;
    UInt8* m_BlockEnd;
    CacheWriterBase* m_Cacher = nullptr;
    int m_Block = -1;
    size_t m_BlockPosition = 0;
    size_t m_CacheSize = 0;
};
