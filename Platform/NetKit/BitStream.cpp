/*
 * Packs values into a growing byte vector bit by bit and reads them back through a separate
 * position. Writes extend the storage and advance m_WriteBit, which also marks where reading must
 * stop; reads advance m_ReadBit, which never passes it. The typed calls are built on the bit and
 * byte calls, so a value may start at any bit. Nothing in the stream records types or lengths, so
 * the reader must ask for the same types in the same order as the writer.
 */
#include "Platform/NetKit/BitStream.h"

namespace netkit
{
BitStream::BitStream(const uint8_t* data, size_t bytes) : BitStream(data, bytes, bytes * 8) {}

BitStream::BitStream(const uint8_t* data, size_t bytes, size_t bits)
{
    // Keeps m_WriteBit within the storage, which the reads rely on: 3 bytes with 20 bits leave 20
    // readable, and 100 bits are cut to 24.
    if (bits > bytes * 8)
        bits = bytes * 8;
    if (bytes)
        m_Data.assign(data, data + bytes);
    m_WriteBit = bits;
}

void BitStream::Reset()
{
    m_Data.clear();
    m_WriteBit = 0;
    m_ReadBit = 0;
}

// Makes room but does not move m_WriteBit; the callers do. The sum is rounded up to whole bytes:
// at bit 13, 8 more bits need (13 + 8 + 7) / 8 = 3 bytes.
void BitStream::Grow(size_t bits)
{
    size_t need = (m_WriteBit + bits + 7) / 8;
    if (m_Data.size() < need)
        m_Data.resize(need, 0);
}

void BitStream::Write0()
{
    Grow(1);
    // The bit is cleared explicitly, as a stream built with fewer bits than its bytes hold may
    // have ones past the write position. At bit 10 this is byte 1 with mask 0x20.
    m_Data[m_WriteBit >> 3] &= static_cast<uint8_t>(~(0x80u >> (m_WriteBit & 7)));
    ++m_WriteBit;
}

void BitStream::Write1()
{
    Grow(1);
    m_Data[m_WriteBit >> 3] |= static_cast<uint8_t>(0x80u >> (m_WriteBit & 7));
    ++m_WriteBit;
}

bool BitStream::ReadBit(bool& bit)
{
    if (m_ReadBit >= m_WriteBit)
        return false;
    bit = (m_Data[m_ReadBit >> 3] & (0x80u >> (m_ReadBit & 7))) != 0;
    ++m_ReadBit;
    return true;
}

void BitStream::WriteBits(const uint8_t* in, size_t bits)
{
    Grow(bits);
    size_t byteIndex = 0;
    while (bits > 0)
    {
        size_t take = bits >= 8 ? 8 : bits;
        uint8_t v = in[byteIndex++];
        // Goes from the highest taken bit down, so a partial byte gives its low bits. Writing 12
        // bits of AB 0C to an empty stream stores AB C0.
        for (size_t i = take; i-- > 0;)
        {
            if ((v >> i) & 1u)
                m_Data[m_WriteBit >> 3] |= static_cast<uint8_t>(0x80u >> (m_WriteBit & 7));
            else
                m_Data[m_WriteBit >> 3] &= static_cast<uint8_t>(~(0x80u >> (m_WriteBit & 7)));
            ++m_WriteBit;
        }
        bits -= take;
    }
}

bool BitStream::ReadBits(uint8_t* out, size_t bits)
{
    // Checked once for the whole request, so a failed read moves nothing and leaves out untouched.
    // The buffer needs one byte for each 8 bits begun.
    if (bits > GetNumberOfUnreadBits())
        return false;
    size_t byteIndex = 0;
    while (bits > 0)
    {
        size_t take = bits >= 8 ? 8 : bits;
        uint8_t v = 0;
        for (size_t i = 0; i < take; ++i)
        {
            v = static_cast<uint8_t>((v << 1) | ((m_Data[m_ReadBit >> 3] >> (7 - (m_ReadBit & 7))) & 1u));
            ++m_ReadBit;
        }
        out[byteIndex++] = v;
        bits -= take;
    }
    return true;
}

void BitStream::WriteBytes(const void* data, size_t bytes)
{
    const uint8_t* p = static_cast<const uint8_t*>(data);
    // On a byte boundary the stored bytes equal the source bytes, so a plain copy gives the same
    // result as the bit loop below.
    if ((m_WriteBit & 7) == 0)
    {
        Grow(bytes * 8);
        if (bytes)
            std::memcpy(m_Data.data() + (m_WriteBit >> 3), p, bytes);
        m_WriteBit += bytes * 8;
        return;
    }
    for (size_t i = 0; i < bytes; ++i)
        WriteBits(p + i, 8);
}

bool BitStream::ReadBytes(void* data, size_t bytes)
{
    // Dividing the unread bits, rather than multiplying bytes, cannot overflow. With 15 bits left,
    // a request for 2 bytes fails because 15 / 8 is 1.
    if (bytes > GetNumberOfUnreadBits() / 8)
        return false;
    uint8_t* p = static_cast<uint8_t*>(data);
    if ((m_ReadBit & 7) == 0)
    {
        if (bytes)
            std::memcpy(p, m_Data.data() + (m_ReadBit >> 3), bytes);
        m_ReadBit += bytes * 8;
        return true;
    }
    for (size_t i = 0; i < bytes; ++i)
        ReadBits(p + i, 8);
    return true;
}

// The other stream must not be this one: each byte read would append another, and the loop would
// not end.
void BitStream::WriteUnreadFrom(BitStream& other)
{
    while (other.GetNumberOfUnreadBits() >= 8)
    {
        uint8_t b;
        other.ReadBits(&b, 8);
        WriteBits(&b, 8);
    }
    // At most 7 bits are left here and go over singly, so no padding gets in between.
    bool bit;
    while (other.ReadBit(bit))
        WriteBit(bit);
}

void BitStream::Write(uint16_t v)
{
    // Shifting the value apart gives the same order on any processor: 0x1234 is sent as 12 34.
    uint8_t b[2] = {uint8_t(v >> 8), uint8_t(v)};
    WriteBytes(b, 2);
}

void BitStream::Write(uint32_t v)
{
    uint8_t b[4] = {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)};
    WriteBytes(b, 4);
}

void BitStream::Write(uint64_t v)
{
    // High half first, which keeps the eight bytes in big-endian order.
    Write(static_cast<uint32_t>(v >> 32));
    Write(static_cast<uint32_t>(v));
}

void BitStream::Write(float v)
{
    uint32_t u;
    // Sends the float's bit pattern unchanged, copied by memcpy because a pointer cast would break
    // the aliasing rules.
    std::memcpy(&u, &v, 4);
    Write(u);
}

bool BitStream::Read(uint16_t& v)
{
    uint8_t b[2];
    if (!ReadBytes(b, 2))
        return false;
    v = static_cast<uint16_t>((b[0] << 8) | b[1]);
    return true;
}

bool BitStream::Read(uint32_t& v)
{
    uint8_t b[4];
    if (!ReadBytes(b, 4))
        return false;
    v = (uint32_t(b[0]) << 24) | (uint32_t(b[1]) << 16) | (uint32_t(b[2]) << 8) | b[3];
    return true;
}

bool BitStream::Read(uint64_t& v)
{
    // Tested for both halves at once; otherwise a stream with 32 to 63 bits left would lose its
    // high half before failing.
    if (GetNumberOfUnreadBits() < 64)
        return false;
    uint32_t hi, lo;
    Read(hi);
    Read(lo);
    v = (uint64_t(hi) << 32) | lo;
    return true;
}

bool BitStream::Read(int32_t& v)
{
    uint32_t u;
    if (!Read(u))
        return false;
    v = static_cast<int32_t>(u);
    return true;
}

bool BitStream::Read(int16_t& v)
{
    uint16_t u;
    if (!Read(u))
        return false;
    v = static_cast<int16_t>(u);
    return true;
}

bool BitStream::Read(int64_t& v)
{
    uint64_t u;
    if (!Read(u))
        return false;
    v = static_cast<int64_t>(u);
    return true;
}

bool BitStream::Read(float& v)
{
    uint32_t u;
    if (!Read(u))
        return false;
    std::memcpy(&v, &u, 4);
    return true;
}

// Leading zero bytes cost one bit each; the first non-zero byte ends the run and the rest is written
// whole. The last byte drops a zero high nibble the same way.
void BitStream::WriteCompressed(uint32_t v)
{
    // 300 (0x12C) is written as 1, 1, 0 and then 01 2C, 19 bits in all; a value with a non-zero
    // top byte takes 33.
    for (int shift = 24; shift >= 8; shift -= 8)
    {
        uint8_t b = static_cast<uint8_t>(v >> shift);
        if (b == 0)
        {
            Write1();
            continue;
        }
        Write0();
        for (int s = shift; s >= 0; s -= 8)
            Write(static_cast<uint8_t>(v >> s));
        return;
    }
    // Reached only when the upper three bytes are zero, with three 1 bits already written. So 5
    // takes 3 + 1 + 4 = 8 bits, and 200 takes 3 + 1 + 8 = 12.
    uint8_t last = static_cast<uint8_t>(v);
    if ((last & 0xF0) == 0)
    {
        Write1();
        WriteBits(&last, 4);
    }
    else
    {
        Write0();
        Write(last);
    }
}

bool BitStream::ReadCompressed(uint32_t& v)
{
    // The flags are consumed one by one, so each failure below goes back to this position. v is
    // assigned only on success.
    size_t start = m_ReadBit;
    uint32_t result = 0;
    for (int shift = 24; shift >= 8; shift -= 8)
    {
        bool zero;
        if (!ReadBit(zero))
            return m_ReadBit = start, false;
        if (zero)
            continue;
        // A 0 flag means that this byte and all lower ones follow whole, zero bytes included, just
        // as the writer sent them.
        for (int s = shift; s >= 0; s -= 8)
        {
            uint8_t b;
            if (!Read(b))
                return m_ReadBit = start, false;
            result |= uint32_t(b) << s;
        }
        v = result;
        return true;
    }
    bool small;
    uint8_t last = 0;
    // The short form fills only the low four bits; ReadBits leaves the high ones zero, which is
    // what the writer dropped.
    if (!ReadBit(small) || !ReadBits(&last, small ? 4 : 8))
        return m_ReadBit = start, false;
    v = last;
    return true;
}
} // namespace netkit
