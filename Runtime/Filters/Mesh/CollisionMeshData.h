#pragma once
// The cooked collision meshes of one mesh: the physics kit's triangle mesh and convex mesh made
// from it on first use and shared by the mesh colliders that use the mesh unscaled, or, between
// pre-cooking on the loading thread and load completion, their cooked streams; and the flag that
// tells colliders the mesh changed since. Also the extraction of collision geometry (positions,
// triangle lists, welded) and the cooking of private, transformed copies.
//
// Main thread, except PrecookOnLoadingThread (on a mesh no other thread sees yet) and
// ExtractCollisionData / CookCollisionMesh on such a mesh.

#include "Platform/PhysicsKit/PhysicsKit.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Serialize/SerializeTypes.h"

#include <memory>
#include <vector>

class Matrix4x4f;
class Mesh;

// What collision meshes take from the physics world: its kit (null while there is none) and a new
// empty cooking stream, owned by the caller. The physics module installs them when it starts and
// removes them (null) when it stops; without them nothing is cooked or created.
struct CollisionMeshServices
{
    PhysicsKit* (*getKit)();
    KitStream* (*createStream)();
};
void SetCollisionMeshServices(const CollisionMeshServices* services);

class CollisionMeshData
{
public:
    CollisionMeshData() = default;
    ~CollisionMeshData() { Cleanup(); }
    CollisionMeshData(const CollisionMeshData&) = delete;
    CollisionMeshData& operator=(const CollisionMeshData&) = delete;

    // The shared kit meshes (identity matrix, scale kind 0), cooked on the first call; null when
    // none could be made.
    KitTriangleMesh GetTriangleMesh(Mesh& mesh);
    KitConvexMesh GetConvexMesh(Mesh& mesh);
    // Cooks what the mesh's usage flags ask for (bit value 4 triangles, 2 convex) into streams.
    void PrecookOnLoadingThread(Mesh& mesh);
    // Marks cooked data out of date unless the mode has bit value 1; with bit value 2 turns
    // pre-cooked streams into kit meshes.
    void CompleteLoad(int mode);
    // The mesh's vertices or indices changed: cooked data, when there is any, is out of date.
    void MarkOutOfDate();
    // Releases both kit meshes through the kit (triangle mesh first) and any pre-cooked stream.
    void Cleanup();

    bool IsOutOfDate() const { return m_OutOfDate != 0; }
    bool HasCookedData() const
    {
        return !m_ConvexMesh.IsNull() || !m_TriangleMesh.IsNull() || m_ConvexStream != nullptr || m_TriangleStream != nullptr;
    }

private:
    KitConvexMesh m_ConvexMesh;
    std::unique_ptr<KitStream> m_ConvexStream; // pre-cooked, until completion
    KitTriangleMesh m_TriangleMesh;
    std::unique_ptr<KitStream> m_TriangleStream;
    UInt8 m_OutOfDate = 0;
};

// The mesh's positions, its triangle lists of every sub-mesh in order (strips converted), welded:
// exactly equal positions become one and `remap` gives each original vertex its new index. False
// for a mesh without vertices (silently), one whose vertex data is gone (not accessible) and one
// with a sub-mesh that is neither triangles nor a strip (both logged).
bool ExtractCollisionData(Mesh& mesh, std::vector<Vector3f>& positions, std::vector<UInt16>& triangles, std::vector<UInt16>& remap);

// Extracts and cooks the mesh into the stream: with a scale kind other than 0 the positions go
// through the matrix, and for a triangle mesh the odd-negative bit (4) flips the winding. A single
// triangle is handed over twice. False when extraction or cooking fails.
bool CookCollisionMesh(Mesh& mesh, bool convex, const Matrix4x4f& matrix, int scaleKind, KitStream& stream);

// Cooks into a temporary stream and has the kit create the mesh; null on failure or without a kit.
// Main thread. The caller owns the mesh and releases it through the kit.
KitConvexMesh CookAndCreateConvexMesh(Mesh& mesh, const Matrix4x4f& matrix, int scaleKind);
KitTriangleMesh CookAndCreateTriangleMesh(Mesh& mesh, const Matrix4x4f& matrix, int scaleKind);
