/*
 * Stores planes in a hash map under a 64-bit key built from a quantized position and the dominant
 * axis of travel. Insert and find both go through ComputeKey and turn away the two reserved keys
 * before touching the map. The cell size is not stored, so a lookup must pass the same one as the
 * insert it hopes to find.
 */
#include "Runtime/Geometry/ParticleCollisionCache.h"

#include "Runtime/Utilities/MurmurHash.h"

#include <sparsehash/dense_hash_map>

#include <cmath>
#include <limits>

namespace
{
const uint64_t kSeed = 0xdeadbeef186726feull;

// Keys are hashes already.
struct IdentityHash
{
    size_t operator()(uint64_t key) const { return static_cast<size_t>(key); }
};

// floor(value) as int32, values beyond the range (and NaN) saturated.
int32_t SaturatedFloor(float value)
{
    // Flooring keeps cells even across zero: -0.5 goes to -1, where a plain cast would put it in
    // cell 0. Double holds both int32 limits exactly, and the checks come first because casting an
    // out-of-range value is undefined.
    const double floored = std::floor(static_cast<double>(value));
    if (!(floored >= static_cast<double>(std::numeric_limits<int32_t>::min())))
        return std::isnan(floored) ? 0 : std::numeric_limits<int32_t>::min();
    if (floored > static_cast<double>(std::numeric_limits<int32_t>::max()))
        return std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(floored);
}

// The axis of largest magnitude decides, then its sign: (0, -2, 1) gives 3. A zero direction
// passes the first test by ties and gives 1.
uint32_t DirectionClass(const Vector3f& d)
{
    const float ax = std::fabs(d.x);
    const float ay = std::fabs(d.y);
    const float az = std::fabs(d.z);
    if (ax >= ay && ax >= az)
        return d.x > 0.0f ? 0 : 1;
    if (ay >= az)
        return d.y > 0.0f ? 2 : 3;
    return d.z > 0.0f ? 4 : 5;
}

// The map's reserved keys: the cells (INT32_MAX, INT32_MAX, INT32_MAX) and (0, 0, 0) moving along +x.
uint64_t EmptyKey()
{
    static const uint64_t key = ParticleCollisionCache::HashCell(std::numeric_limits<int32_t>::max(), std::numeric_limits<int32_t>::max(),
                                                                 std::numeric_limits<int32_t>::max());
    return key;
}

uint64_t DeletedKey()
{
    static const uint64_t key = ParticleCollisionCache::HashCell(0, 0, 0);
    return key;
}
} // namespace

struct ParticleCollisionCache::Map
{
    google::dense_hash_map<uint64_t, Plane, IdentityHash> planes;
};

ParticleCollisionCache::ParticleCollisionCache() : map(new Map())
{
    // dense_hash_map needs its empty key before any insert or lookup, and the deleted key must
    // differ from it.
    map->planes.set_empty_key(EmptyKey());
    map->planes.set_deleted_key(DeletedKey());
}

// Defaulted here, where Map is a complete type, because unique_ptr needs that to delete it.
ParticleCollisionCache::~ParticleCollisionCache() = default;

uint64_t ParticleCollisionCache::HashCell(int32_t x, int32_t y, int32_t z)
{
    unsigned char bytes[12];
    const int32_t cell[3] = {x, y, z};
    for (int axis = 0; axis < 3; ++axis)
    {
        const uint32_t value = static_cast<uint32_t>(cell[axis]);
        // Splitting by shifts gives the same bytes on any host: 258 becomes 2, 1, 0, 0.
        for (int b = 0; b < 4; ++b)
            bytes[axis * 4 + b] = static_cast<unsigned char>(value >> (8 * b));
    }
    return MurmurHash64A(bytes, sizeof(bytes), kSeed);
}

uint64_t ParticleCollisionCache::ComputeKey(const Vector3f& position, const Vector3f& direction, float cellSize)
{
    // With cellSize 0.5, position (1.2, 3, -0.1) falls in cell (2, 1, -1). The XOR below alters
    // only the lowest three bits, so the six direction classes of a cell get six different keys.
    const uint64_t hash = HashCell(SaturatedFloor(position.x / cellSize), SaturatedFloor(position.y / (4.0f * cellSize)),
                                   SaturatedFloor(position.z / cellSize));
    return hash ^ DirectionClass(direction);
}

bool ParticleCollisionCache::InsertPlane(const Vector3f& position, const Vector3f& direction, const Plane& plane, float cellSize)
{
    const uint64_t key = ComputeKey(position, direction, cellSize);
    // The map cannot hold its reserved keys; such a cell simply is not cached.
    if (key == EmptyKey() || key == DeletedKey())
        return true;
    map->planes[key] = plane;
    return true;
}

bool ParticleCollisionCache::FindPlane(const Vector3f& position, const Vector3f& direction, Plane& outPlane, float cellSize) const
{
    const uint64_t key = ComputeKey(position, direction, cellSize);
    if (key == EmptyKey() || key == DeletedKey())
        return false;
    auto found = map->planes.find(key);
    if (found == map->planes.end())
        return false;
    // Reached only on a hit; a miss leaves outPlane as the caller had it.
    outPlane = found->second;
    return true;
}

int ParticleCollisionCache::GetEntryCount() const
{
    return static_cast<int>(map->planes.size());
}

int ParticleCollisionCache::GetBucketCount() const
{
    return static_cast<int>(map->planes.bucket_count());
}
