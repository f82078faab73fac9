#pragma once
// The engine's pseudo-random generator: xorshift128 over four 32-bit words, seeded from one word.
// The scripting Random class, the level loader's generators and every particle stream use it, so a
// seed gives the same sequence everywhere. A plain value: not thread safe, each owner steps its own.

#include <cstdint>
#include <cstring>

class Rand
{
public:
    explicit Rand(uint32_t seed = 0) { SetSeed(seed); }

    // x = seed, and each further word 1812433253 times the previous plus 1 (modulo 2^32).
    void SetSeed(uint32_t seed)
    {
        x = seed;
        y = x * 1812433253u + 1u;
        z = y * 1812433253u + 1u;
        w = z * 1812433253u + 1u;
    }
    uint32_t GetSeed() const { return x; }

    // One step; the output is the new w.
    uint32_t Get()
    {
        const uint32_t t = x ^ (x << 11);
        x = y;
        y = z;
        z = w;
        w = w ^ (w >> 19) ^ t ^ (t >> 8);
        return w;
    }
    // In [0, 1], both ends reachable.
    float GetFloat() { return GetFloatFromInt(Get()); }
    // 0 to 255.
    uint8_t GetByte() { return GetByteFromInt(Get()); }

    // The low 23 bits times the float just above 2^-23 (0x34000001), so 23 one bits give exactly 1.
    static float GetFloatFromInt(uint32_t value)
    {
        const uint32_t scaleBits = 0x34000001u;
        float scale;
        std::memcpy(&scale, &scaleBits, sizeof(scale));
        return float(value & 0x007FFFFFu) * scale;
    }
    // Bits 15 to 22 of the output.
    static uint8_t GetByteFromInt(uint32_t value) { return uint8_t((value & 0x007FFFFFu) >> 15); }

    uint32_t x, y, z, w;
};
static_assert(sizeof(Rand) == 16, "Rand is its four words");
