#pragma once
// One object's stream form in memory, through the stream writer and reader over memory caches.

#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Serialize/MemoryCacher.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"

#include <gtest/gtest.h>

#include <vector>

inline std::vector<UInt8> WriteObjectBytes(Object& object, UInt32 flags = 0)
{
    std::vector<UInt8> bytes;
    MemoryCacheWriter cacher(bytes);
    StreamWriter writer(flags);
    writer.GetCache().InitWrite(cacher);
    object.TransferWrite(writer);
    EXPECT_TRUE(writer.GetCache().CompleteWriting());
    return bytes;
}

// Reads the object from the first size bytes (all of them by default); answers the end position.
inline size_t ReadObjectBytes(Object& object, const std::vector<UInt8>& bytes, UInt32 flags = 0, size_t size = size_t(-1))
{
    MemoryCacheReader cacher(bytes);
    StreamReader reader(flags);
    reader.GetCache().InitRead(cacher, 0, size < bytes.size() ? size : bytes.size());
    object.TransferRead(reader);
    return reader.GetCache().EndRead();
}
