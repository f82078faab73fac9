#include "Runtime/Utilities/MurmurHash.h"

#include <gtest/gtest.h>

#include <cstring>

// The published verification of the 64-bit MurmurHash2: hash the keys {}, {0}, {0, 1} ... {0..254}
// with seeds 256 - length, then hash the 256 results (seed 0); the low four bytes of that hash,
// little-endian, are 0x1F0D3804.
TEST(MurmurHash64A, MatchesThePublishedVerificationValue)
{
    unsigned char key[256] = {};
    unsigned char hashes[256 * 8] = {};
    for (int i = 0; i < 256; ++i)
    {
        key[i] = static_cast<unsigned char>(i);
        const uint64_t hash = MurmurHash64A(key, static_cast<size_t>(i), static_cast<uint64_t>(256 - i));
        for (int b = 0; b < 8; ++b)
            hashes[i * 8 + b] = static_cast<unsigned char>(hash >> (8 * b));
    }
    const uint64_t final = MurmurHash64A(hashes, sizeof(hashes), 0);
    EXPECT_EQ(static_cast<uint32_t>(final), 0x1F0D3804u);
    EXPECT_EQ(MurmurHash64A(nullptr, 0, 0), 0u);
}
