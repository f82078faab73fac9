#pragma once
// A whole file as bytes, for tests that damage files on purpose.

#include "Runtime/Serialize/SerializeTypes.h"
#include "Runtime/Utilities/File.h"

#include <gtest/gtest.h>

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
