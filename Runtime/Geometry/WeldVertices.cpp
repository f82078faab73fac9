/*
 * Finds repeated positions with a chained hash table built for the call, then rewrites the indices
 * through the resulting map. All checks and the search work on local copies, so the caller's
 * vectors change only once a duplicate is certain. Positions A, B, A, C keep A, B, C with map 0,
 * 1, 0, 2, and triangle (2, 1, 3) becomes (0, 1, 2).
 */
#include "Runtime/Geometry/WeldVertices.h"

#include <bit>
#include <cstring>

namespace
{
uint32_t FloatBits(float value)
{
    uint32_t bits;
    memcpy(&bits, &value, sizeof(bits));
    return bits;
}

// Equal positions hash alike, 0 and -0 included: the sign bit of each term vanishes under the mask
// or cancels in the sum.
uint32_t PositionHash(const Vector3f& p)
{
    return (FloatBits(p.x) + 11u * FloatBits(p.y) - 17u * FloatBits(p.z)) & 0x7fffffffu;
}
} // namespace

bool WeldVertices(std::vector<Vector3f>& vertices, std::vector<uint16_t>& triangles, std::vector<uint16_t>& remap)
{
    const size_t count = vertices.size();
    if (count > 65536)
        return false;
    for (uint16_t index : triangles)
    {
        if (index >= count)
            return false;
    }

    // A power of two lets size - 1 serve as the bucket mask.
    const size_t size = std::bit_ceil(count > 0 ? count : size_t(1));
    std::vector<int> buckets(size, -1);
    std::vector<int> next(count, -1);
    std::vector<Vector3f> kept;
    kept.reserve(count);
    std::vector<uint16_t> map(count);

    for (size_t j = 0; j < count; ++j)
    {
        const Vector3f& position = vertices[j];
        const uint32_t h = PositionHash(position);
        // Round floats such as 1 and 2 differ only in their high bits, so those are folded down to
        // where the mask can see them.
        const size_t bucket = (h ^ (h >> 22) ^ (h >> 12)) & (size - 1);
        int match = -1;
        for (int l = buckets[bucket]; l != -1; l = next[l])
        {
            const Vector3f& other = kept[l];
            // Compares values, not bits: 0 matches -0, while a NaN matches nothing and its vertex
            // is kept.
            if (other.x == position.x && other.y == position.y && other.z == position.z)
            {
                match = l;
                break;
            }
        }
        if (match != -1)
        {
            map[j] = static_cast<uint16_t>(match);
            continue;
        }
        const int i = static_cast<int>(kept.size());
        kept.push_back(position);
        map[j] = static_cast<uint16_t>(i);
        // The new vertex becomes the head of its bucket's chain, linking to the former head.
        next[i] = buckets[bucket];
        buckets[bucket] = i;
    }

    if (kept.size() == count)
        return false;
    vertices.swap(kept);
    for (uint16_t& index : triangles)
        index = map[index];
    remap.swap(map);
    return true;
}
