#pragma once
// The collision planes a particle system's world collision found, cached per spatial cell and
// direction of travel, so that nearby particles moving the same way reuse one raycast. Cells are
// `cellSize` wide in x and z and four times that in y. Entries are never erased. One thread at a
// time (one cache per collision module, used only by its system's update).

#include "Runtime/Geometry/Plane.h"

#include <cstdint>
#include <memory>

class ParticleCollisionCache
{
public:
    ParticleCollisionCache();
    ~ParticleCollisionCache();
    ParticleCollisionCache(const ParticleCollisionCache&) = delete;
    ParticleCollisionCache& operator=(const ParticleCollisionCache&) = delete;

    // Inserts or overwrites the plane of the position's cell and direction class. Always true; a
    // key that collides with one of the map's two reserved keys is not stored.
    bool InsertPlane(const Vector3f& position, const Vector3f& direction, const Plane& plane, float cellSize);
    // True and the stored plane when the cell and direction class have one.
    bool FindPlane(const Vector3f& position, const Vector3f& direction, Plane& outPlane, float cellSize) const;

    int GetEntryCount() const;
    int GetBucketCount() const;

    // The key of a position and direction: MurmurHash64A of the cell, its low word XORed with the
    // direction class (0 +x, 1 -x, 2 +y, 3 -y, 4 +z, 5 -z; x wins ties, then y).
    static uint64_t ComputeKey(const Vector3f& position, const Vector3f& direction, float cellSize);
    // The hash of a cell (its three int32 coordinates, little-endian).
    static uint64_t HashCell(int32_t x, int32_t y, int32_t z);

private:
    struct Map;
    std::unique_ptr<Map> map;
};
