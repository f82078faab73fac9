/*
 * Reads bools, strings and raw blocks out of the block cache, with string and raw-block lengths
 * checked against the bytes left before storage is sized from them. A string is copied straight
 * from the current block when that holds it whole, otherwise gathered across blocks.
 */
#include "Runtime/Serialize/TransferFunctions/StreamReader.h"

void StreamReader::TransferBasicData(bool& data)
{
    // Read through a byte because stored values other than 0 and 1 are not valid bools; a stored 2
    // becomes true.
    UInt8 value;
    m_Cache.Read(value);
    data = value != 0;
}

size_t StreamReader::CheckElementCount(SInt32 count, size_t elementSize)
{
    if (count == 0)
        return 0;
    // Going through UInt32 turns a count of -1 into 4294967295, so the range check below is handed
    // a huge size.
    const size_t needed = size_t(UInt32(count)) * (elementSize > 0 ? elementSize : 1);
    if (count < 0 || needed > m_Cache.GetBytesLeft())
    {
        // Logs the corruption message and sets the out-of-bounds flag.
        m_Cache.CheckRange(m_Cache.GetPosition(), needed);
        return 0;
    }
    return size_t(count);
}

void StreamReader::TransferString(std::string& data)
{
    const size_t length = ReadElementCount(1);
    if (const UInt8* bytes = m_Cache.TakeInBlock(length))
        data.assign(reinterpret_cast<const char*>(bytes), length);
    else
    {
        data.resize(length);
        if (length != 0)
            m_Cache.ReadBytesAcrossBlocks(&data[0], length);
    }
    m_Cache.Align();
}

void StreamReader::ReadRawBlockSize(UInt32* byteSize)
{
    *byteSize = UInt32(ReadElementCount(1));
}

const UInt8* StreamReader::ReadResourceImageBlock(UInt32& byteSize)
{
    UInt32 offset = 0;
    m_Cache.Read(byteSize);
    m_Cache.Read(offset);
    return m_Cache.GetResourceImagePointer(offset, byteSize);
}

void StreamReader::ReadRawBlockData(UInt32 byteSize, void* data)
{
    if (byteSize == 0)
        return;
    if (data != nullptr)
        m_Cache.ReadBytes(data, byteSize);
    else
        m_Cache.Skip(byteSize);
    m_Cache.Align();
}
