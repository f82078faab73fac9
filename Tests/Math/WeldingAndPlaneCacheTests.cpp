/*
 * Checks two lookups by position: welding, which merges equal vertices and rewrites the indices in
 * place, and a cache that finds a collision plane by grid cell and main direction of movement. The
 * welding tests compare all three containers after success and after refusal. The cache tests
 * insert and find in a set order, because each entry count builds on the inserts before it. They
 * also pin how a key is formed, which keys are never stored and how the table grows.
 */
#include "Runtime/Geometry/ParticleCollisionCache.h"
#include "Runtime/Geometry/WeldVertices.h"

#include <gtest/gtest.h>

#include <limits>

TEST(WeldVertices, DuplicatesMergeInFirstOccurrenceOrder)
{
    // A quad stored as two triangles of three vertices each.
    std::vector<Vector3f> vertices = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 0, 0}, {1, 1, 0}, {0, 1, 0}};
    std::vector<uint16_t> triangles = {0, 1, 2, 3, 4, 5};
    std::vector<uint16_t> remap;
    ASSERT_TRUE(WeldVertices(vertices, triangles, remap));
    EXPECT_EQ(vertices.size(), 4u);
    EXPECT_EQ(vertices[3].y, 1.0f);
    EXPECT_EQ(vertices[3].x, 0.0f);
    // Vertices 3 and 4 repeat 0 and 2, so vertex 5 moves down to index 3. The remap has one entry
    // per old vertex and equals the triangles only because these listed 0 to 5 in order.
    EXPECT_EQ(triangles, (std::vector<uint16_t>{0, 1, 2, 0, 2, 3}));
    EXPECT_EQ(remap, (std::vector<uint16_t>{0, 1, 2, 0, 2, 3}));

    // 0 and -0 are one position.
    vertices = {{0, 0, 0}, {-0.0f, 0, -0.0f}, {2, 0, 0}};
    triangles = {0, 1, 2};
    // Comparing or hashing raw bits would keep the first two vertices apart, as -0 differs from 0
    // in its sign bit.
    ASSERT_TRUE(WeldVertices(vertices, triangles, remap));
    EXPECT_EQ(vertices.size(), 2u);
    EXPECT_EQ(triangles, (std::vector<uint16_t>{0, 0, 1}));
}

TEST(WeldVertices, RefusesWithoutChangingAnything)
{
    struct Case
    {
        std::vector<Vector3f> vertices;
        std::vector<uint16_t> triangles;
    };
    // A false result also means there was nothing to merge. The second row does hold a duplicate,
    // so the bad index must be found before any merging. The third would weld down to a single
    // vertex, yet it is the count before welding that decides: 16 bits reach 65536 vertices.
    std::vector<Case> cases = {
        {{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 1, 2}},              // nothing repeats
        {{{0, 0, 0}, {0, 0, 0}, {0, 1, 0}}, {0, 1, 3}},              // an index past the vertices
        {std::vector<Vector3f>(65537, Vector3f(1, 1, 1)), {0, 1, 2}}, // more than 16-bit indices reach
    };
    for (Case& c : cases)
    {
        const std::vector<Vector3f> vertices = c.vertices;
        const std::vector<uint16_t> triangles = c.triangles;
        // A value the function would not leave behind by chance, so that clearing or filling the
        // remap on refusal shows.
        std::vector<uint16_t> remap = {7};
        EXPECT_FALSE(WeldVertices(c.vertices, c.triangles, remap));
        EXPECT_EQ(c.vertices.size(), vertices.size());
        EXPECT_EQ(c.triangles, triangles);
        EXPECT_EQ(remap, std::vector<uint16_t>{7});
    }
}

TEST(ParticleCollisionCache, CellsAndDirectionClassesShareEntries)
{
    ParticleCollisionCache cache;
    EXPECT_EQ(cache.GetBucketCount(), 32);
    // The two planes differ in distance, which is how the checks below tell which one was found.
    const Plane first(0, 1, 0, -2);
    const Plane second(1, 0, 0, 3);
    Plane found;

    // (1.2, 0.5, 2.1) and (1.7, 3.9, 2.9) are both in cell (1, 0, 2) (cells are 4 high), both moving +x.
    EXPECT_TRUE(cache.InsertPlane(Vector3f(1.2f, 0.5f, 2.1f), Vector3f(1, 0.2f, 0), first, 1.0f));
    ASSERT_TRUE(cache.FindPlane(Vector3f(1.7f, 3.9f, 2.9f), Vector3f(0.5f, 0.4f, -0.1f), found, 1.0f));
    EXPECT_EQ(found.distance, -2.0f);
    // The same key again replaces the plane and still answers true, while the entry count stays at
    // 1.
    EXPECT_TRUE(cache.InsertPlane(Vector3f(1.7f, 3.9f, 2.9f), Vector3f(0.5f, 0.4f, -0.1f), second, 1.0f));
    EXPECT_EQ(cache.GetEntryCount(), 1);
    ASSERT_TRUE(cache.FindPlane(Vector3f(1.2f, 0.5f, 2.1f), Vector3f(1, 0, 0), found, 1.0f));
    EXPECT_EQ(found.distance, 3.0f);

    // -x is another entry; another cell misses.
    EXPECT_FALSE(cache.FindPlane(Vector3f(1.2f, 0.5f, 2.1f), Vector3f(-1, 0, 0), found, 1.0f));
    cache.InsertPlane(Vector3f(1.2f, 0.5f, 2.1f), Vector3f(-1, 0, 0), first, 1.0f);
    EXPECT_EQ(cache.GetEntryCount(), 2);
    EXPECT_FALSE(cache.FindPlane(Vector3f(2.2f, 0.5f, 2.1f), Vector3f(1, 0, 0), found, 1.0f));

    // Direction classes: x wins ties, then y; a zero component counts as negative.
    struct Direction
    {
        Vector3f d;
        uint64_t expected;
    };
    const Direction directions[] = {
        {{1, 1, 0}, 0}, {{-2, 1, 1}, 1}, {{0, 0, 0}, 1}, {{0, 1, 1}, 2}, {{0, -3, 1}, 3}, {{0.1f, 0, 0.5f}, 4}, {{0, 0, -1}, 5},
    };
    // The key is the cell's hash XOR the direction class, so a second XOR with the hash leaves the
    // class. The position falls in cell (1, 2, -1): 9 / 4 gives 2, and -0.5 is rounded down to -1,
    // not towards 0.
    for (const Direction& c : directions)
        EXPECT_EQ(ParticleCollisionCache::ComputeKey(Vector3f(1.5f, 9.0f, -0.5f), c.d, 1.0f) ^ ParticleCollisionCache::HashCell(1, 2, -1),
                  c.expected);
}

TEST(ParticleCollisionCache, ReservedKeysAreNeverStored)
{
    ParticleCollisionCache cache;
    const Plane plane(0, 0, 1, 1);
    Plane found;
    struct Case
    {
        Vector3f position;
        const char* what;
    };
    // Far beyond int32_t even after the division by the cell height; the cell has to saturate,
    // since an out-of-range float to integer conversion is undefined.
    const float huge = 1e30f;
    const Case reserved[] = {
        {{0.5f, 0.5f, 0.5f}, "cell (0, 0, 0) along +x: the deleted key"},
        {{huge, huge, huge}, "saturated cell (INT32_MAX x 3) along +x: the empty key"},
    };
    for (const Case& c : reserved)
    {
        // Insertion answers true although nothing is stored, so its result does not promise that a
        // later find will succeed.
        EXPECT_TRUE(cache.InsertPlane(c.position, Vector3f(1, 0, 0), plane, 1.0f)) << c.what;
        EXPECT_FALSE(cache.FindPlane(c.position, Vector3f(1, 0, 0), found, 1.0f)) << c.what;
        // The same cells moving another way are ordinary keys.
        EXPECT_TRUE(cache.InsertPlane(c.position, Vector3f(0, 1, 0), plane, 1.0f));
        EXPECT_TRUE(cache.FindPlane(c.position, Vector3f(0, 1, 0), found, 1.0f)) << c.what;
    }
    EXPECT_EQ(cache.GetEntryCount(), 2);
    EXPECT_EQ(ParticleCollisionCache::ComputeKey(Vector3f(-huge, 0, 0), Vector3f(0, 1, 0), 1.0f),
              ParticleCollisionCache::HashCell(std::numeric_limits<int32_t>::min(), 0, 0) ^ 2);

    // Growth keeps power-of-two bucket counts at most half full.
    for (int i = 0; i < 100; ++i)
        cache.InsertPlane(Vector3f(static_cast<float>(i) + 1.5f, 0, 0), Vector3f(0, 0, 1), plane, 1.0f);
    // The loop fills cells 1 to 100 along x, all moving +z, on top of the two +y entries. At most
    // half full, 102 entries need 204 buckets, and the next power of two is 256.
    EXPECT_EQ(cache.GetEntryCount(), 102);
    EXPECT_EQ(cache.GetBucketCount(), 256);
}
