/*
 * Hashes a byte range to 64 bits: whole 8-byte blocks are mixed in first, then up to seven tail
 * bytes, then a final scramble.
 */
#include "Runtime/Utilities/MurmurHash.h"

#include <cstring>

uint64_t MurmurHash64A(const void* key, size_t length, uint64_t seed)
{
    const uint64_t m = 0xc6a4a7935bd1e995ull;
    const int r = 47;
    uint64_t h = seed ^ (static_cast<uint64_t>(length) * m);

    const unsigned char* data = static_cast<const unsigned char*>(key);
    const unsigned char* end = data + (length / 8) * 8;
    for (; data != end; data += 8)
    {
        uint64_t k;
        // Copying permits unaligned keys; the word is taken in host byte order, so the hash
        // depends on endianness.
        memcpy(&k, data, sizeof(k));
        k *= m;
        k ^= k >> r;
        k *= m;
        h ^= k;
        h *= m;
    }

    // For length 13, one block is already consumed and cases 5 down to 1 fold in the last five
    // bytes; a multiple of 8 skips this.
    switch (length & 7)
    {
    case 7: h ^= static_cast<uint64_t>(data[6]) << 48; [[fallthrough]];
    case 6: h ^= static_cast<uint64_t>(data[5]) << 40; [[fallthrough]];
    case 5: h ^= static_cast<uint64_t>(data[4]) << 32; [[fallthrough]];
    case 4: h ^= static_cast<uint64_t>(data[3]) << 24; [[fallthrough]];
    case 3: h ^= static_cast<uint64_t>(data[2]) << 16; [[fallthrough]];
    case 2: h ^= static_cast<uint64_t>(data[1]) << 8; [[fallthrough]];
    case 1:
        h ^= static_cast<uint64_t>(data[0]);
        h *= m;
        break;
    default: break;
    }

    h ^= h >> r;
    h *= m;
    h ^= h >> r;
    return h;
}
