#pragma once
// A whole file as bytes, for tests that damage files on purpose.

#include "Runtime/Serialize/SerializeTypes.h"
#include "Runtime/Utilities/File.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

inline std::vector<UInt8> ReadWholeFile(const std::string& path)
{
    std::string text;
    EXPECT_TRUE(ReadStringFromFile(&text, path)) << path;
    return std::vector<UInt8>(text.begin(), text.end());
}

inline void WriteWholeFile(const std::vector<UInt8>& bytes, const std::string& path)
{
    ASSERT_TRUE(WriteBytesToFile(bytes.data(), bytes.size(), path)) << path;
}

// The file offset and length of a managed assembly's metadata stream of that name ("#~" for the
// tables, "#Blob"...); false when the assembly has none.
inline bool FindAssemblyMetadataStream(const std::vector<UInt8>& bytes, const std::string& name, size_t* offset, size_t* length)
{
    auto word = [&](size_t at) {
        UInt32 value = 0;
        memcpy(&value, bytes.data() + at, 4);
        return value;
    };
    const char signature[] = "BSJB";
    const auto root = std::search(bytes.begin(), bytes.end(), signature, signature + 4);
    if (root == bytes.end())
        return false;
    const size_t rootAt = size_t(root - bytes.begin());
    size_t at = rootAt + 16 + word(rootAt + 12);
    const size_t streams = bytes[at + 2] | (bytes[at + 3] << 8);
    at += 4;
    for (size_t i = 0; i < streams; ++i)
    {
        const std::string streamName(reinterpret_cast<const char*>(bytes.data() + at + 8));
        if (streamName == name)
        {
            *offset = rootAt + word(at);
            *length = word(at + 4);
            return true;
        }
        at = (at + 8 + streamName.size() + 1 + 3) & ~size_t(3);
    }
    return false;
}
