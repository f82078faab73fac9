#pragma once
// Globally unique identifiers: 16 bytes, also seen as four 32-bit words in memory order.

#include <cstdint>
#include <string>

struct GUID
{
    uint32_t data[4];

    bool operator==(const GUID& other) const
    {
        return data[0] == other.data[0] && data[1] == other.data[1] && data[2] == other.data[2] && data[3] == other.data[3];
    }
    bool operator!=(const GUID& other) const { return !(*this == other); }
    // Word by word as unsigned numbers, first word first.
    bool operator<(const GUID& other) const
    {
        for (int i = 0; i < 4; ++i)
        {
            if (data[i] != other.data[i])
                return data[i] < other.data[i];
        }
        return false;
    }
};
static_assert(sizeof(GUID) == 16, "GUID is 16 bytes");

// 16 random bytes in the layout of a version-4 UUID. Any thread.
void CreateGUID(unsigned char bytes[16]);
// 32 lower-case hexadecimal digits: per 32-bit word, in memory order, 8 digits from its lowest
// 4 bits to its highest (the reverse of the usual digit order). The download cache names its
// temporary folders with it.
std::string GUIDToString(const unsigned char bytes[16]);
std::string GUIDToString(const GUID& guid);
