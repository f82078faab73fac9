/*
 * Strings go out as an SInt32 length, the characters, then alignment; raw block bytes follow a
 * size written separately.
 */
#include "Runtime/Serialize/TransferFunctions/StreamWriter.h"

void StreamWriter::TransferString(std::string& data)
{
    m_Cache.Write(SInt32(data.size()));
    m_Cache.WriteBytes(data.data(), data.size());
    m_Cache.Align();
}

void StreamWriter::WriteRawBlockData(UInt32 byteSize, const void* data)
{
    if (byteSize == 0)
        return;
    m_Cache.WriteBytes(data, byteSize);
    m_Cache.Align();
}
