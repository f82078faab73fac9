/*
 * Turns a mesh into the physics kit's triangle and convex forms. Vertices and triangles are
 * extracted and welded, cooked into a stream, and the kit then builds its mesh from that stream.
 * CollisionMeshData keeps one unscaled mesh of each kind, made either on first request or in two
 * steps: cooked on the loading thread, then created by CompleteLoad. Everything depends on the
 * services set through SetCollisionMeshServices; without them the results are null meshes.
 */
#include "Runtime/Filters/Mesh/CollisionMeshData.h"

#include "Runtime/Filters/Mesh/Mesh.h"
#include "Runtime/Filters/Mesh/MeshStriper.h"
#include "Runtime/Geometry/WeldVertices.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Utilities/LogAssert.h"

#include <cstring>
#include <numeric>

namespace
{
// Written on the main thread while nothing cooks (the physics module's start and stop).
const CollisionMeshServices* gServices = nullptr;

// Asked for afresh on each use, as the services can be set and taken away; null when there are
// none.
PhysicsKit* Kit()
{
    return gServices != nullptr && gServices->getKit != nullptr ? gServices->getKit() : nullptr;
}

// The unique_ptr takes ownership of the raw stream the service creates. Null when there is no
// service to make one.
std::unique_ptr<KitStream> NewStream()
{
    return std::unique_ptr<KitStream>(gServices != nullptr && gServices->createStream != nullptr ? gServices->createStream() : nullptr);
}

// Goes with scale kind 0, for which cooking leaves the matrix unused. A local static is
// initialised once even if two threads ask first at the same time.
const Matrix4x4f& Identity()
{
    static const Matrix4x4f identity(Matrix4x4f::kIdentity);
    return identity;
}

// A new stream holding the cooked form; null when there is no stream to cook into or cooking fails.
std::unique_ptr<KitStream> Cook(Mesh& mesh, bool convex, const Matrix4x4f& matrix, int scaleKind)
{
    std::unique_ptr<KitStream> stream = NewStream();
    // On failure the stream is freed on the way out, so a partly written one never reaches a
    // caller.
    if (stream == nullptr || !CookCollisionMesh(mesh, convex, matrix, scaleKind, *stream))
        return nullptr;
    return stream;
}
} // namespace

// Keeps the pointer, not a copy, so the services must live until another call replaces them. Null
// switches cooking off.
void SetCollisionMeshServices(const CollisionMeshServices* services)
{
    gServices = services;
}

// The output lists are meaningful only when this returns true. An empty mesh returns false without
// a message; the other failures log one.
bool ExtractCollisionData(Mesh& mesh, std::vector<Vector3f>& positions, std::vector<UInt16>& triangles, std::vector<UInt16>& remap)
{
    const UInt32 vertexCount = mesh.GetVertexCount();
    if (vertexCount == 0)
        return false;
    positions.resize(vertexCount);
    if (mesh.GetVertexData().GetDataPtr() == nullptr || !mesh.GetVertices(positions.data()))
    {
        ErrorStringObject("CollisionMeshData couldn't be created because the mesh has been marked as non-accessible", mesh.GetInstanceID());
        return false;
    }
    triangles.clear();
    // All submeshes are joined into one triangle list, and a single unsuitable one fails the whole
    // mesh.
    for (UInt32 s = 0; s < mesh.GetSubMeshCount(); ++s)
    {
        const SubMesh& subMesh = mesh.GetSubMesh(s);
        const UInt16* indices = mesh.GetSubMeshIndexData(s);
        // Missing indices are accepted for an empty submesh, which adds nothing.
        if (subMesh.indexCount != 0 && indices == nullptr)
        {
            ErrorString("Failed getting triangles. Submesh index is out of bounds.");
            return false;
        }
        if (subMesh.topology == kPrimitiveTriangles)
            triangles.insert(triangles.end(), indices, indices + subMesh.indexCount);
        else if (subMesh.topology == kPrimitiveTriangleStripDeprecated)
        {
            // Strips are expanded behind the triangles gathered so far. With 12 indices present
            // and a strip of 3 triangles, the list grows to 21 and writing starts at 12. A
            // negative count is treated as 0.
            const size_t at = triangles.size();
            triangles.resize(at + 3 * size_t(std::max(CountStripTriangles(indices, int(subMesh.indexCount)), 0)));
            StripToTriangleList(indices, int(subMesh.indexCount), triangles.data() + at);
        }
        else
        {
            ErrorString("Failed to extract collision data: non-triangle mesh.");
            return false;
        }
    }
    // When welding reports false, the remap is filled so that vertex i stands for itself, and
    // callers can use it either way.
    if (!WeldVertices(positions, triangles, remap))
    {
        remap.resize(vertexCount);
        std::iota(remap.begin(), remap.end(), UInt16(0));
    }
    return true;
}

// Extracts, scales if asked to, and writes the cooked form to the stream. A scale kind of 0 means
// no scaling, and its bit of value 4 flips the normals of a triangle mesh.
bool CookCollisionMesh(Mesh& mesh, bool convex, const Matrix4x4f& matrix, int scaleKind, KitStream& stream)
{
    std::vector<Vector3f> positions;
    std::vector<UInt16> triangles;
    std::vector<UInt16> remap;
    if (!ExtractCollisionData(mesh, positions, triangles, remap))
        return false;
    // Works on the extracted copy, so the mesh itself keeps its vertices.
    if (scaleKind != 0)
        for (Vector3f& p : positions)
            p = matrix.MultiplyPoint3(p);
    // The kit wants more than one triangle.
    if (triangles.size() == 3)
        triangles.insert(triangles.end(), {triangles[0], triangles[1], triangles[2]});
    // A hull needs points alone: the triangles are not passed on, and the flag has the kit compute
    // the hull.
    if (convex)
    {
        KitConvexMeshCookDesc desc;
        desc.numVertices = UInt32(positions.size());
        desc.pointStrideBytes = sizeof(Vector3f);
        desc.points = positions.data();
        desc.flags = kKitCookComputeConvex;
        return KitCookConvexMesh(desc, stream);
    }
    KitTriangleMeshCookDesc desc;
    desc.numVertices = UInt32(positions.size());
    // Three indices make a triangle, so 36 indices give 12, each 6 bytes after the last in the
    // index data.
    desc.numTriangles = UInt32(triangles.size() / 3);
    desc.pointStrideBytes = sizeof(Vector3f);
    desc.triangleStrideBytes = 3 * sizeof(UInt16);
    desc.points = positions.data();
    desc.triangles = triangles.data();
    desc.flags = kKitCook16BitIndices | ((scaleKind & 4) != 0 ? kKitCookFlipNormals : 0u);
    desc.convexEdgeThreshold = 0.001f;
    return KitCookTriangleMesh(desc, stream);
}

// Without a kit the costly cooking is skipped. The result is not cached here, and it is a null
// mesh when any step fails.
KitConvexMesh CookAndCreateConvexMesh(Mesh& mesh, const Matrix4x4f& matrix, int scaleKind)
{
    PhysicsKit* kit = Kit();
    std::unique_ptr<KitStream> stream = kit != nullptr ? Cook(mesh, true, matrix, scaleKind) : nullptr;
    return stream != nullptr ? kit->CreateConvexMesh(*stream) : KitConvexMesh{};
}

KitTriangleMesh CookAndCreateTriangleMesh(Mesh& mesh, const Matrix4x4f& matrix, int scaleKind)
{
    PhysicsKit* kit = Kit();
    std::unique_ptr<KitStream> stream = kit != nullptr ? Cook(mesh, false, matrix, scaleKind) : nullptr;
    return stream != nullptr ? kit->CreateTriangleMesh(*stream) : KitTriangleMesh{};
}

// Cooks on the first request and returns the kept mesh afterwards. After a failure the mesh is
// still null, so the next request tries again.
KitTriangleMesh CollisionMeshData::GetTriangleMesh(Mesh& mesh)
{
    if (m_TriangleMesh.IsNull())
        m_TriangleMesh = CookAndCreateTriangleMesh(mesh, Identity(), 0);
    return m_TriangleMesh;
}

KitConvexMesh CollisionMeshData::GetConvexMesh(Mesh& mesh)
{
    if (m_ConvexMesh.IsNull())
        m_ConvexMesh = CookAndCreateConvexMesh(mesh, Identity(), 0);
    return m_ConvexMesh;
}

// Only cooks into streams, and only the kinds the mesh's usage flags name. Creating the kit's
// meshes is left to CompleteLoad.
void CollisionMeshData::PrecookOnLoadingThread(Mesh& mesh)
{
    if ((mesh.GetMeshUsageFlags() & kMeshUsageTriangleCollision) != 0)
        m_TriangleStream = Cook(mesh, false, Identity(), 0);
    if ((mesh.GetMeshUsageFlags() & kMeshUsageConvexCollision) != 0)
        m_ConvexStream = Cook(mesh, true, Identity(), 0);
}

// Two bits of the mode matter: without 1, cooked data already present is marked out of date; with
// 2, waiting streams become meshes. Mode 3 therefore creates without marking, and mode 0 marks
// only.
void CollisionMeshData::CompleteLoad(int mode)
{
    if (HasCookedData() && (mode & 1) == 0)
        m_OutOfDate = 1;
    if ((mode & 2) == 0)
        return;
    PhysicsKit* kit = Kit();
    if (m_TriangleStream != nullptr)
    {
        // A mesh that already exists is kept, since overwriting its handle would leave nothing to
        // release it by.
        if (kit != nullptr && m_TriangleMesh.IsNull())
            m_TriangleMesh = kit->CreateTriangleMesh(*m_TriangleStream);
        // Dropped even when no mesh was made from it; GetTriangleMesh can still cook anew on
        // request.
        m_TriangleStream.reset();
    }
    if (m_ConvexStream != nullptr)
    {
        if (kit != nullptr && m_ConvexMesh.IsNull())
            m_ConvexMesh = kit->CreateConvexMesh(*m_ConvexStream);
        m_ConvexStream.reset();
    }
}

void CollisionMeshData::MarkOutOfDate()
{
    if (HasCookedData())
        m_OutOfDate = 1;
}

// Releases the meshes through the kit, which must therefore still be available at this point for
// them to be freed.
void CollisionMeshData::Cleanup()
{
    m_TriangleStream.reset();
    m_ConvexStream.reset();
    PhysicsKit* kit = Kit();
    if (kit != nullptr && !m_TriangleMesh.IsNull())
        kit->ReleaseTriangleMesh(m_TriangleMesh);
    if (kit != nullptr && !m_ConvexMesh.IsNull())
        kit->ReleaseConvexMesh(m_ConvexMesh);
    // The handles are cleared in every case, so a second Cleanup finds nothing to release, and a
    // later request cooks again.
    m_TriangleMesh = KitTriangleMesh();
    m_ConvexMesh = KitConvexMesh();
}
