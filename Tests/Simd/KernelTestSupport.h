#pragma once
// Buffers and data for the vector kernel tests.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

namespace KernelTest
{
constexpr uint8_t kCanary = 0xA5;
constexpr size_t kGuardBytes = 32;

// A byte range with canary bytes on both sides; Data() is 16-byte aligned plus `offset`.
class GuardedBuffer
{
public:
    explicit GuardedBuffer(size_t size, size_t offset = 0)
        : m_Size(size), m_Offset(offset), m_Storage((kGuardBytes + offset + size + kGuardBytes + 15) / 16)
    {
        memset(m_Storage.data(), kCanary, m_Storage.size() * 16);
    }
    uint8_t* Data() { return Base() + kGuardBytes + m_Offset; }
    float* Floats() { return reinterpret_cast<float*>(Data()); }
    size_t Size() const { return m_Size; }
    std::vector<uint8_t> Bytes() { return std::vector<uint8_t>(Data(), Data() + m_Size); }

    // Bytes from `from` to the end of the range still hold the canary, and so do both guards.
    ::testing::AssertionResult UntouchedFrom(size_t from)
    {
        const uint8_t* base = Base();
        const size_t end = m_Storage.size() * 16;
        for (size_t i = 0; i < end; ++i)
        {
            const size_t inRange = i - (kGuardBytes + m_Offset);
            const bool outside = i < kGuardBytes + m_Offset || inRange >= from;
            if (outside && base[i] != kCanary)
                return ::testing::AssertionFailure() << "byte " << ptrdiff_t(i) - ptrdiff_t(kGuardBytes + m_Offset) << " of the range was written";
        }
        return ::testing::AssertionSuccess();
    }

private:
    struct alignas(16) Block
    {
        uint8_t bytes[16];
    };
    uint8_t* Base() { return m_Storage.data()->bytes; }

    size_t m_Size;
    size_t m_Offset;
    std::vector<Block> m_Storage;
};

inline void FillRandom(float* p, size_t count, std::mt19937& rng, float lo = -4.0f, float hi = 4.0f)
{
    std::uniform_real_distribution<float> dist(lo, hi);
    for (size_t i = 0; i < count; ++i)
        p[i] = dist(rng);
}

inline uint32_t Bits(float f)
{
    uint32_t u;
    memcpy(&u, &f, 4);
    return u;
}

inline float FromBits(uint32_t u)
{
    float f;
    memcpy(&f, &u, 4);
    return f;
}

// Column-major: element (row r, column c) at 4c + r.
inline void TranslationScale(float* m, float tx, float ty, float tz, float scale)
{
    memset(m, 0, 64);
    m[0] = m[5] = m[10] = scale;
    m[12] = tx;
    m[13] = ty;
    m[14] = tz;
    m[15] = 1.0f;
}
} // namespace KernelTest
