#pragma once
// The net kit's bit stream: bits packed most significant bit first into consecutive bytes. Multi-byte
// integers and floats travel in network (big-endian) byte order. A read past the written bits fails
// (returns false) and leaves the read position where it was. Not thread-safe; one owner at a time.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace netkit
{
class BitStream
{
public:
    BitStream() = default;
    // Copies the bytes (bit count = bytes * 8 unless given).
    BitStream(const uint8_t* data, size_t bytes);
    BitStream(const uint8_t* data, size_t bytes, size_t bits);

    void Reset();
    void ResetReadPointer() { m_ReadBit = 0; }

    void Write0();
    void Write1();
    void WriteBit(bool bit) { bit ? Write1() : Write0(); }
    bool ReadBit(bool& bit);

    // n bits taken from a little-endian value in memory: bytes in memory order, 8 bits each, and the
    // last partial byte contributes its low bits. Reading reverses this exactly (unused high bits of the
    // last byte are zeroed).
    void WriteBits(const uint8_t* in, size_t bits);
    bool ReadBits(uint8_t* out, size_t bits);

    void WriteBytes(const void* data, size_t bytes);
    bool ReadBytes(void* data, size_t bytes);
    // Appends the unread bits of another stream, bit for bit; the other's read position moves to its end.
    void WriteUnreadFrom(BitStream& other);

    void Write(uint8_t v) { WriteBits(&v, 8); }
    void Write(uint16_t v);
    void Write(uint32_t v);
    void Write(uint64_t v);
    void Write(int32_t v) { Write(static_cast<uint32_t>(v)); }
    void Write(int16_t v) { Write(static_cast<uint16_t>(v)); }
    void Write(int64_t v) { Write(static_cast<uint64_t>(v)); }
    void Write(float v);
    bool Read(uint8_t& v) { return ReadBits(&v, 8); }
    bool Read(uint16_t& v);
    bool Read(uint32_t& v);
    bool Read(uint64_t& v);
    bool Read(int32_t& v);
    bool Read(int16_t& v);
    bool Read(int64_t& v);
    bool Read(float& v);

    // A 32-bit number that drops leading zero bytes (small counts take few bits).
    void WriteCompressed(uint32_t v);
    bool ReadCompressed(uint32_t& v);

    size_t GetNumberOfBitsUsed() const { return m_WriteBit; }
    size_t GetNumberOfBytesUsed() const { return (m_WriteBit + 7) / 8; }
    size_t GetNumberOfUnreadBits() const { return m_WriteBit - m_ReadBit; }
    size_t GetReadOffset() const { return m_ReadBit; }
    void SetReadOffset(size_t bit) { m_ReadBit = bit <= m_WriteBit ? bit : m_WriteBit; }
    const uint8_t* GetData() const { return m_Data.data(); }

private:
    void Grow(size_t bits);
    std::vector<uint8_t> m_Data;
    size_t m_WriteBit = 0;
    size_t m_ReadBit = 0;
};
} // namespace netkit
