#pragma once
// The cooked collision meshes of one mesh: the physics kit's triangle mesh and convex mesh made
// from it on first use and shared by the mesh colliders that use the mesh unscaled, or, between
// pre-cooking on the loading thread and load completion, their cooked streams; and the flag that
// tells colliders the mesh changed since. Cooking is not part of this build: nothing is cooked,
// the getters answer null and the load steps find nothing to complete.
//
// Main thread, except PrecookOnLoadingThread (on a mesh no other thread sees yet).

#include "Runtime/Serialize/SerializeTypes.h"

class Mesh;

class CollisionMeshData
{
public:
    CollisionMeshData() = default;
    ~CollisionMeshData() { Cleanup(); }
    CollisionMeshData(const CollisionMeshData&) = delete;
    CollisionMeshData& operator=(const CollisionMeshData&) = delete;

    // The shared kit meshes (identity matrix, scale kind 0); null when none could be made.
    void* GetTriangleMesh(Mesh& mesh);
    void* GetConvexMesh(Mesh& mesh);
    // Cooks what the mesh's usage flags ask for (bit value 4 triangles, 2 convex) into streams.
    void PrecookOnLoadingThread(Mesh& mesh);
    // Marks cooked data out of date unless the mode has bit value 1; with bit value 2 turns
    // pre-cooked streams into kit meshes.
    void CompleteLoad(int mode);
    // The mesh's vertices or indices changed: cooked data, when there is any, is out of date.
    void MarkOutOfDate();
    // Releases both kit meshes (triangle mesh first).
    void Cleanup();

    bool IsOutOfDate() const { return m_OutOfDate != 0; }
    bool HasCookedData() const { return m_ConvexMesh != nullptr || m_TriangleMesh != nullptr; }

private:
    void* m_ConvexMesh = nullptr;   // kit convex mesh, or its cooked stream before completion
    void* m_TriangleMesh = nullptr; // kit triangle mesh, or its cooked stream before completion
    UInt8 m_OutOfDate = 0;
};
