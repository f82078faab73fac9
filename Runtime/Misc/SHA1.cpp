/*
 * Computes SHA-1 over a buffer held in memory and can present the result as hexadecimal text.
 * Whole 64-byte blocks are consumed straight from the input, and the rest is copied into a local
 * buffer, padded and processed last. The five state words carry the result from block to block, so
 * blocks must be processed in order. Nothing is shared between calls.
 */
#include "Runtime/Misc/SHA1.h"

#include <cstdint>
#include <cstring>

namespace
{
// The count must be from 1 to 31, since shifting a 32-bit value by 32 is undefined. The callers
// use 1, 5 and 30.
uint32_t RotateLeft(uint32_t value, int bits)
{
    return (value << bits) | (value >> (32 - bits));
}

// One 64-byte block into the five state words.
void ProcessBlock(uint32_t state[5], const unsigned char block[64])
{
    uint32_t w[80];
    // Bytes are assembled with the highest first, so the result does not depend on the host's byte
    // order. The casts keep the shift by 24 out of signed arithmetic.
    for (int i = 0; i < 16; ++i)
        w[i] = (uint32_t(block[4 * i]) << 24) | (uint32_t(block[4 * i + 1]) << 16) | (uint32_t(block[4 * i + 2]) << 8) | uint32_t(block[4 * i + 3]);
    for (int i = 16; i < 80; ++i)
        w[i] = RotateLeft(w[i - 3] ^ w[i - 8] ^ w[i - 14] ^ w[i - 16], 1);

    // The rounds work on copies, because the old state is added back at the end.
    uint32_t a = state[0], b = state[1], c = state[2], d = state[3], e = state[4];
    for (int i = 0; i < 80; ++i)
    {
        uint32_t f, k;
        if (i < 20)
        {
            f = (b & c) | (~b & d);
            k = 0x5A827999u;
        }
        else if (i < 40)
        {
            f = b ^ c ^ d;
            k = 0x6ED9EBA1u;
        }
        else if (i < 60)
        {
            f = (b & c) | (b & d) | (c & d);
            k = 0x8F1BBCDCu;
        }
        else
        {
            f = b ^ c ^ d;
            k = 0xCA62C1D6u;
        }
        // Computed before the words shift along, since it needs the old values of all five.
        const uint32_t temp = RotateLeft(a, 5) + f + e + k + w[i];
        e = d;
        d = c;
        c = RotateLeft(b, 30);
        b = a;
        a = temp;
    }
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
    state[4] += e;
}
} // namespace

void ComputeSHA1(const void* data, size_t length, unsigned char digest[20])
{
    uint32_t state[5] = {0x67452301u, 0xEFCDAB89u, 0x98BADCFEu, 0x10325476u, 0xC3D2E1F0u};
    const unsigned char* bytes = static_cast<const unsigned char*>(data);
    size_t remaining = length;
    while (remaining >= 64)
    {
        ProcessBlock(state, bytes);
        bytes += 64;
        remaining -= 64;
    }
    // Padding: a 1 bit, zeros, and the message length in bits as a big-endian 64-bit number.
    unsigned char tail[128] = {};
    // Skipped for an empty rest, so a null pointer with length 0 never reaches memcpy.
    if (remaining > 0)
        std::memcpy(tail, bytes, remaining);
    tail[remaining] = 0x80;
    // The marker byte and the 8 length bytes must fit after the rest: 55 + 1 + 8 = 64 fills one
    // block, while 56 would need 65 and takes two.
    const size_t tailLength = remaining < 56 ? 64 : 128;
    const uint64_t bits = uint64_t(length) * 8;
    // Writes from the last byte backwards. A 3-byte message has 24 bits, so the final byte is 0x18
    // and the seven before it are zero.
    for (int i = 0; i < 8; ++i)
        tail[tailLength - 1 - i] = (unsigned char)(bits >> (8 * i));
    ProcessBlock(state, tail);
    if (tailLength == 128)
        ProcessBlock(state, tail + 64);
    for (int i = 0; i < 5; ++i)
    {
        // Highest byte first again, matching how the words were read.
        digest[4 * i] = (unsigned char)(state[i] >> 24);
        digest[4 * i + 1] = (unsigned char)(state[i] >> 16);
        digest[4 * i + 2] = (unsigned char)(state[i] >> 8);
        digest[4 * i + 3] = (unsigned char)state[i];
    }
}

std::string GetSHA1HexDigest(const std::string& text)
{
    static const char kDigits[] = "0123456789abcdef";
    unsigned char digest[20];
    ComputeSHA1(text.data(), text.size(), digest);
    std::string hex(40, '0');
    for (int i = 0; i < 20; ++i)
    {
        // The high nibble comes first: 0xA9 becomes "a9".
        hex[2 * i] = kDigits[digest[i] >> 4];
        hex[2 * i + 1] = kDigits[digest[i] & 0xF];
    }
    return hex;
}
