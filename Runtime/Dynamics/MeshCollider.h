#pragma once
// A collider made from a mesh asset (class 64): a triangle-mesh shape for static geometry and
// kinematic bodies, or with "m_Convex" a convex hull that moving bodies can use. An unscaled
// collider takes the mesh's shared cooked kit mesh; a scaled one (or one over a mesh changed since
// cooking) cooks its own with the scale baked in and releases it with its shape. The collider
// links into the mesh's users and drops its shape when the mesh releases its engine resources.
// Main thread only.

#include "Runtime/Dynamics/Collider.h"
#include "Runtime/Misc/LinkedList.h"

class Mesh;

class MeshCollider : public Collider
{
    REGISTER_DERIVED_CLASS(MeshCollider, Collider)
    DECLARE_OBJECT_SERIALIZE()
public:
    MeshCollider(MemLabelIdentifier label, ObjectCreationMode mode);
    ~MeshCollider() override;

    void CompleteLoad(int mode) override;
    // Takes the game object's mesh filter mesh while "m_Mesh" is null; both flags false.
    void Reset() override;
    void CreateShape(Rigidbody* ignoreRigidbody) override;
    void ScaleChanged() override;
    void Cleanup() override;
    void ReCreate() override;
    void TransformChanged(int mask) override;

    // The mesh by instance ID (0 for none); the mesh the shape was built from again does nothing.
    void SetSharedMesh(SInt32 meshInstanceID);
    PPtr<Mesh> GetSharedMesh() const { return m_Mesh; }
    // Each rebuilds an existing shape, whether or not the value changed.
    void SetConvex(bool convex);
    bool GetConvex() const { return m_Convex; }
    void SetSmoothSphereCollisions(bool smooth);
    bool GetSmoothSphereCollisions() const { return m_SmoothSphereCollisions; }
    // The shape's kit mesh was cooked for this collider alone.
    bool IsCookedPrivately() const { return m_CookedPrivately; }

    static void InitializeClass();

private:
    // Builds the shape of the kind from a kit mesh that is already there (step 8 of creation).
    void CreateShapeFromKitMesh(KitConvexMesh convexMesh, KitTriangleMesh triangleMesh, Rigidbody* ignoreRigidbody);
    void ReleasePrivateMesh(KitConvexMesh convexMesh, KitTriangleMesh triangleMesh);
    void OnMeshDeleted(MessageData& data);

    bool m_SmoothSphereCollisions = false;
    bool m_Convex = false;
    bool m_CookedPrivately = false;
    PPtr<Mesh> m_Mesh;
    SInt32 m_BuiltFromMeshID = 0;
    ListNode<Object> m_MeshUser;
};

int RegisterClass_MeshCollider();
