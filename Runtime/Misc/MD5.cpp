/*
 * Computes an MD5 digest in one call over a complete buffer and can format it as hexadecimal text.
 * ComputeMD5 feeds whole 64-byte blocks to ProcessBlock, then a padded tail, and writes out the
 * four state words. The state is local to each call and the tables are constant, so calls share
 * nothing that changes.
 */
#include "Runtime/Misc/MD5.h"

#include <cstdint>
#include <cstring>

namespace
{
const uint32_t kSines[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391,
};

// One row for each group of sixteen steps. The amounts stay between 4 and 23, within what
// RotateLeft can take.
const int kShifts[64] = {
    7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22, 7, 12, 17, 22,
    5, 9, 14, 20, 5, 9, 14, 20, 5, 9, 14, 20, 5, 9, 14, 20,
    4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23, 4, 11, 16, 23,
    6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21, 6, 10, 15, 21,
};

// The count must be 1 to 31: at 0 the right shift would be by 32, which is undefined for a 32-bit
// value.
uint32_t RotateLeft(uint32_t value, int count)
{
    return (value << count) | (value >> (32 - count));
}

// One 64-byte block; words are little-endian whatever the host's byte order.
void ProcessBlock(uint32_t state[4], const unsigned char* block)
{
    uint32_t words[16];
    // Bytes 01 02 03 04 become 0x04030201.
    for (int i = 0; i < 16; ++i)
        words[i] = uint32_t(block[i * 4]) | uint32_t(block[i * 4 + 1]) << 8 | uint32_t(block[i * 4 + 2]) << 16 |
                   uint32_t(block[i * 4 + 3]) << 24;

    uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
    for (int i = 0; i < 64; ++i)
    {
        uint32_t f;
        int g;
        if (i < 16)
        {
            f = (b & c) | (~b & d);
            g = i;
        }
        else if (i < 32)
        {
            f = (d & b) | (~d & c);
            // The factor is odd, so the sixteen steps read each word once: i = 16 gives word 1, i
            // = 17 word 6.
            g = (5 * i + 1) & 15;
        }
        else if (i < 48)
        {
            f = b ^ c ^ d;
            g = (3 * i + 5) & 15;
        }
        else
        {
            f = c ^ (b | ~d);
            g = (7 * i) & 15;
        }
        // The sums wrap modulo 2^32, as the algorithm requires. The result is held aside because b
        // still has to move into c.
        const uint32_t rotated = b + RotateLeft(a + f + kSines[i] + words[g], kShifts[i]);
        a = d;
        d = c;
        c = b;
        b = rotated;
    }
    // Each block adds to the state left by the one before, so blocks must be processed in order.
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
}
} // namespace

void ComputeMD5(const void* data, size_t length, unsigned char digest[16])
{
    uint32_t state[4] = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476};
    const unsigned char* bytes = static_cast<const unsigned char*>(data);
    size_t offset = 0;
    for (; length - offset >= 64; offset += 64)
        ProcessBlock(state, bytes + offset);

    // The tail, the 0x80 marker, zeros, and the message length in bits: one or two blocks.
    unsigned char tail[128] = {};
    const size_t rest = length - offset;
    // An empty rest skips the copy, so null data with length 0 never reaches memcpy.
    if (rest > 0)
        std::memcpy(tail, bytes + offset, rest);
    tail[rest] = 0x80;
    // The marker takes 1 byte and the length 8: a rest of 55 fills 64 bytes exactly, while 56
    // needs a second block.
    const size_t tailSize = rest < 56 ? 64 : 128;
    const uint64_t bitLength = uint64_t(length) * 8;
    // Lowest byte first: a 3-byte message has 24 bits, so byte 56 of the tail is 0x18.
    for (int i = 0; i < 8; ++i)
        tail[tailSize - 8 + size_t(i)] = static_cast<unsigned char>(bitLength >> (8 * i));
    ProcessBlock(state, tail);
    if (tailSize == 128)
        ProcessBlock(state, tail + 64);

    for (int i = 0; i < 16; ++i)
        digest[i] = static_cast<unsigned char>(state[i / 4] >> (8 * (i % 4)));
}

std::string ComputeMD5Hex(const std::string& text)
{
    static const char kDigits[] = "0123456789abcdef";
    unsigned char digest[16];
    ComputeMD5(text.data(), text.size(), digest);
    std::string hex(32, '0');
    for (int i = 0; i < 16; ++i)
    {
        // Byte 0xd4 becomes 'd' then '4'.
        hex[size_t(i) * 2] = kDigits[digest[i] >> 4];
        hex[size_t(i) * 2 + 1] = kDigits[digest[i] & 15];
    }
    return hex;
}
