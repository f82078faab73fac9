// The cooked form of kit meshes, ours: a tag, a kind, the point and index counts, the points as
// three floats each, then the triangle indices as 32-bit values (convex meshes have none); cloth
// meshes end with their flag word.
#include "Platform/PhysicsKit/PhysicsKit.h"

#include <cmath>
#include <cstring>
#include <utility>

namespace
{
// The header words are handed to the stream as the raw memory of 32-bit integers, so the tag
// matches only when it is read back in the byte order it was written in.
const uint32_t kCookedTag = 0x4B4D4C49; // "ILMK"
const uint32_t kCookedTriangleMesh = 1;
const uint32_t kCookedConvexMesh = 2;
const uint32_t kCookedClothMesh = 3;
// More than any mesh or cloth the engine cooks; bounds what a stream can make us allocate.
const uint32_t kMaxCookedItems = 1u << 24;

void StoreU32(KitStream& stream, uint32_t value)
{
    stream.StoreBuffer(&value, 4);
}

// What the stream answers is not looked at: the value starts at zero, and a zero left in place
// fails the tag test, the kind test (kinds start at 1) and the point count test in ReadCooked.
uint32_t ReadU32(KitStream& stream)
{
    uint32_t value = 0;
    stream.ReadBuffer(&value, 4);
    return value;
}

// Copies with memcpy because the caller's points may have any stride and so any alignment. The
// offset is widened to size_t first, so a high index times a wide stride does not wrap at 32 bits.
KitVec3 PointAt(const void* points, uint32_t stride, uint32_t index)
{
    KitVec3 p;
    memcpy(&p, static_cast<const uint8_t*>(points) + size_t(index) * stride, sizeof(p));
    return p;
}

// The order of writes here is the order of reads in ReadCooked; change both together. Nothing is
// checked: the callers keep the counts within kMaxCookedItems, so the byte sizes fit the 32-bit
// casts (2^24 points of 12 bytes, or 3 * 2^24 indices of 4 bytes, are 201,326,592 bytes).
void StoreCooked(KitStream& stream, uint32_t kind, const KitMeshDesc& mesh)
{
    StoreU32(stream, kCookedTag);
    StoreU32(stream, kind);
    StoreU32(stream, uint32_t(mesh.points.size()));
    StoreU32(stream, uint32_t(mesh.triangles.size()));
    stream.StoreBuffer(mesh.points.data(), uint32_t(mesh.points.size() * sizeof(KitVec3)));
    if (!mesh.triangles.empty())
        stream.StoreBuffer(mesh.triangles.data(), uint32_t(mesh.triangles.size() * sizeof(uint32_t)));
}

// On failure the stream stays wherever reading stopped and the mesh may be partly filled, so a
// caller must use neither. The kind is read only once the tag has matched.
bool ReadCooked(KitStream& stream, uint32_t kind, KitMeshDesc& mesh)
{
    if (ReadU32(stream) != kCookedTag || ReadU32(stream) != kind)
        return false;
    const uint32_t points = ReadU32(stream);
    const uint32_t indices = ReadU32(stream);
    // Tested before the arrays are sized, since the counts come straight from the stream. An index
    // count of 0 passes here, as convex meshes have none; the triangle and cloth readers refuse it
    // themselves.
    if (points == 0 || points > kMaxCookedItems || indices > 3 * kMaxCookedItems || indices % 3 != 0)
        return false;
    mesh.points.assign(points, KitVec3{std::nanf(""), 0.0f, 0.0f});
    // UINT32_MAX lies above any point count accepted above, so an index that was never overwritten
    // fails the range test below.
    mesh.triangles.assign(indices, UINT32_MAX);
    stream.ReadBuffer(mesh.points.data(), uint32_t(points * sizeof(KitVec3)));
    if (indices != 0)
        stream.ReadBuffer(mesh.triangles.data(), uint32_t(indices * sizeof(uint32_t)));
    // A stream that ended early left the NaN points or out-of-range indices: refused.
    for (const KitVec3& p : mesh.points)
        if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z))
            return false;
    for (uint32_t index : mesh.triangles)
        if (index >= points)
            return false;
    return true;
}
} // namespace

namespace
{
// The points and triangles of a description; false for anything the kit cannot use.
bool GatherTriangles(uint32_t numVertices, uint32_t numTriangles, uint32_t pointStride, uint32_t triangleStride, const void* points,
                     const void* triangles, bool small, bool flip, KitMeshDesc& mesh)
{
    // The smallest triangle stride follows from the index size: 6 bytes for 16-bit indices, 12 for
    // 32-bit ones.
    const uint32_t indexSize = small ? 2 : 4;
    if (numVertices == 0 || numTriangles == 0 || numVertices > kMaxCookedItems || numTriangles > kMaxCookedItems || points == nullptr ||
        triangles == nullptr || pointStride < 12 || triangleStride < 3 * indexSize)
        return false;
    mesh.points.reserve(numVertices);
    for (uint32_t v = 0; v < numVertices; ++v)
        mesh.points.push_back(PointAt(points, pointStride, v));
    mesh.triangles.reserve(size_t(numTriangles) * 3);
    const uint8_t* bytes = static_cast<const uint8_t*>(triangles);
    for (uint32_t t = 0; t < numTriangles; ++t)
    {
        uint32_t corner[3];
        for (int k = 0; k < 3; ++k)
        {
            // With a stride of 12 and 4-byte indices, corner 1 of triangle 2 is read at byte 2 *
            // 12 + 1 * 4 = 28.
            const uint8_t* at = bytes + size_t(t) * triangleStride + size_t(k) * indexSize;
            if (small)
            {
                uint16_t index;
                memcpy(&index, at, 2);
                corner[k] = index;
            }
            else
                memcpy(&corner[k], at, 4);
            // The mesh is left half filled here; the cooking functions pass a local one and drop
            // it.
            if (corner[k] >= numVertices)
                return false;
        }
        // Exchanging two corners reverses the winding, so (0, 1, 2) becomes (0, 2, 1) and the face
        // normal points the other way.
        if (flip)
            std::swap(corner[1], corner[2]);
        mesh.triangles.insert(mesh.triangles.end(), corner, corner + 3);
    }
    return true;
}
} // namespace

// Everything is gathered and checked before the first write, so a refused description puts nothing
// in the stream. The 16-bit flag only tells how to read the input; the cooked indices are 32-bit
// either way.
bool KitCookTriangleMesh(const KitTriangleMeshCookDesc& desc, KitStream& stream)
{
    KitMeshDesc mesh;
    if (!GatherTriangles(desc.numVertices, desc.numTriangles, desc.pointStrideBytes, desc.triangleStrideBytes, desc.points, desc.triangles,
                         (desc.flags & kKitCook16BitIndices) != 0, (desc.flags & kKitCookFlipNormals) != 0, mesh))
        return false;
    StoreCooked(stream, kCookedTriangleMesh, mesh);
    return true;
}

bool KitCookClothMesh(const KitClothMeshDesc& desc, KitStream& stream)
{
    const bool small = (desc.flags & kKitClothMesh16BitIndices) != 0;
    // With at most 65535 vertices the highest usable index is 65534, so the 16-bit value 65535
    // never names a vertex.
    if (small && desc.numVertices > 65535)
        return false;
    KitMeshDesc mesh;
    if (!GatherTriangles(desc.numVertices, desc.numTriangles, desc.pointStrideBytes, desc.triangleStrideBytes, desc.points, desc.triangles,
                         small, false, mesh))
        return false;
    StoreCooked(stream, kCookedClothMesh, mesh);
    // The flags follow the mesh because KitReadCookedClothMesh reads them after ReadCooked. The
    // 16-bit flag stays set although the indices just stored are 32-bit: it describes the source,
    // not the cooked data.
    StoreU32(stream, desc.flags);
    return true;
}

bool KitReadCookedClothMesh(KitStream& stream, KitClothMeshData& cloth)
{
    KitMeshDesc mesh;
    if (!ReadCooked(stream, kCookedClothMesh, mesh) || mesh.triangles.empty())
        return false;
    // The flag word is the last thing written: a stream cut short before it is refused.
    uint32_t flags = 0xFFFFFFFFu;
    stream.ReadBuffer(&flags, 4);
    // The all-ones start value has bits outside the two known flags, which is how an unread flag
    // word is caught; so is a word with unknown flags.
    if (flags & ~(uint32_t(kKitClothMesh16BitIndices) | kKitClothMeshTearable))
        return false;
    // The output is written only after the last check, so a failed read leaves the caller's cloth
    // as it was.
    cloth.points = std::move(mesh.points);
    cloth.triangles = std::move(mesh.triangles);
    cloth.flags = flags;
    return true;
}

// No hull is computed here: the points are stored as given, with an index count of zero, and a
// description that does not ask for a computed hull is refused.
bool KitCookConvexMesh(const KitConvexMeshCookDesc& desc, KitStream& stream)
{
    if (desc.numVertices == 0 || desc.numVertices > kMaxCookedItems || desc.points == nullptr || desc.pointStrideBytes < 12 ||
        (desc.flags & kKitCookComputeConvex) == 0)
        return false;
    KitMeshDesc mesh;
    mesh.points.reserve(desc.numVertices);
    for (uint32_t v = 0; v < desc.numVertices; ++v)
        mesh.points.push_back(PointAt(desc.points, desc.pointStrideBytes, v));
    StoreCooked(stream, kCookedConvexMesh, mesh);
    return true;
}

bool KitReadCookedTriangleMesh(KitStream& stream, KitMeshDesc& mesh)
{
    // ReadCooked accepts a mesh without indices, which is right for a convex mesh but not here.
    return ReadCooked(stream, kCookedTriangleMesh, mesh) && !mesh.triangles.empty();
}

bool KitReadCookedConvexMesh(KitStream& stream, KitMeshDesc& mesh)
{
    return ReadCooked(stream, kCookedConvexMesh, mesh);
}
