/*
 * Packs a view ID into 16 or 32 bits, unpacks it again and prints it for logs. The first bit tells
 * the long form from the short one, a long form has a second bit that Write leaves 0, and the bit
 * after that tells allocated from scene. Write and Read must agree on this order and on the field
 * widths, since Read has nothing else to go by.
 */
#include "Runtime/Network/NetworkViewID.h"

#include "Platform/NetKit/BitStream.h"

#include <cstdio>

namespace
{
void WriteNumber(netkit::BitStream& s, uint32_t v, size_t bits) { s.WriteBits(reinterpret_cast<const uint8_t*>(&v), bits); }
bool ReadNumber(netkit::BitStream& s, uint32_t& v, size_t bits)
{
    v = 0;
    return s.ReadBits(reinterpret_cast<uint8_t*>(&v), bits);
}
} // namespace

bool NetworkViewID::Write(netkit::BitStream& s) const
{
    if (m_Type == 1)
    {
        // Both fields must fit the short form: scene number 5 under prefix 20 takes 32 bits,
        // because 20 does not fit in 4.
        if (m_ID < 1024 && m_LevelPrefix <= 15)
        {
            s.Write0();
            s.Write0();
            WriteNumber(s, m_LevelPrefix, 4);
            WriteNumber(s, m_ID, 10);
            return true;
        }
        if (m_ID < 16384 && m_LevelPrefix < 32768)
        {
            s.Write1();
            s.Write0();
            s.Write0();
            WriteNumber(s, m_LevelPrefix, 15);
            WriteNumber(s, m_ID, 14);
            return true;
        }
        return false;
    }
    if (m_Type != 0)
        return false;
    if (m_ID < 16384)
    {
        s.Write0();
        s.Write1();
        // The level prefix is not sent for an allocated ID, so Read leaves it 0.
        WriteNumber(s, m_ID, 14);
        return true;
    }
    if (m_ID < (1u << 29))
    {
        s.Write1();
        s.Write0();
        s.Write1();
        WriteNumber(s, m_ID, 29);
        return true;
    }
    return false;
}

bool NetworkViewID::Read(netkit::BitStream& s)
{
    *this = NetworkViewID();
    if (s.GetNumberOfUnreadBits() < 16)
        return false;
    size_t start = s.GetReadOffset();
    bool isLong, kindAllocated;
    s.ReadBit(isLong);
    bool is64 = false;
    if (isLong)
    {
        s.ReadBit(is64);
        // The two flag bits are consumed by now; a 32-bit ID still needs its kind bit and 29 more.
        // The offset goes back so that a refused read consumes nothing.
        if (s.GetNumberOfUnreadBits() < (is64 ? 62u : 30u))
        {
            s.SetReadOffset(start);
            return false;
        }
    }
    s.ReadBit(kindAllocated);
    if (is64)
    {
        m_Type = kindAllocated ? 0 : 1;
        return true;
    }
    uint32_t prefix = 0, id = 0;
    if (kindAllocated)
        ReadNumber(s, id, isLong ? 29 : 14);
    else
    {
        ReadNumber(s, prefix, isLong ? 15 : 4);
        ReadNumber(s, id, isLong ? 14 : 10);
    }
    m_LevelPrefix = prefix;
    m_ID = id;
    m_Type = kindAllocated ? 0 : 1;
    return true;
}

std::string NetworkViewID::ToString() const
{
    char text[64];
    if (m_Type == 1)
        std::snprintf(text, sizeof(text), "SceneID: %lu Level Prefix: %lu", (unsigned long)m_ID, (unsigned long)m_LevelPrefix);
    else
        std::snprintf(text, sizeof(text), "AllocatedID: %ld", (long)m_ID);
    return text;
}
