#pragma once
// The address of a NetworkView: level prefix, number and kind (1 scene, 0 allocated). On the wire it
// takes 16 bits when small (scene: prefix ≤ 15 and number < 1024; allocated: number < 16384) and 32
// bits otherwise (scene: prefix < 32768, number < 16384; allocated: number < 2^29).

#include <cstdint>
#include <string>

namespace netkit
{
class BitStream;
}

struct NetworkViewID
{
    uint32_t m_LevelPrefix = 0;
    uint32_t m_ID = 0;
    uint32_t m_Type = 0; // 1 scene, 0 allocated

    static NetworkViewID Unassigned() { return NetworkViewID(); }
    static NetworkViewID Scene(uint32_t id, uint32_t prefix = 0) { return NetworkViewID{prefix, id, 1}; }
    static NetworkViewID Allocated(uint32_t id) { return NetworkViewID{0, id, 0}; }

    bool IsSceneID() const { return m_Type == 1; }
    bool IsUnassigned() const { return m_LevelPrefix == 0 && m_ID == 0 && m_Type == 0; }

    // False (and nothing written) for an ID outside the encodable ranges.
    bool Write(netkit::BitStream& stream) const;
    // False, with the unassigned ID, when too few bits are left.
    bool Read(netkit::BitStream& stream);
    std::string ToString() const;

    bool operator==(const NetworkViewID& o) const { return m_LevelPrefix == o.m_LevelPrefix && m_ID == o.m_ID && m_Type == o.m_Type; }
    bool operator!=(const NetworkViewID& o) const { return !(*this == o); }
};
static_assert(sizeof(NetworkViewID) == 12, "the state record keeps a view ID as 12 bytes");
