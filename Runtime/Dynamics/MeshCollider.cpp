/*
 * Builds, rebuilds and tears down the physics shape of a collider whose form comes from a mesh.
 * CreateShape chooses between the mesh's shared kit mesh and a privately cooked one, and
 * CreateShapeFromKitMesh turns either into a shape; ReCreate enters at that second step with the
 * kit mesh already in use. m_CookedPrivately records who has to release the kit mesh, so it must
 * match the current shape until Cleanup has used it. m_BuiltFromMeshID holds the mesh of the last
 * build attempt and lets loading notice a changed reference.
 */
#include "Runtime/Dynamics/MeshCollider.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/Dynamics/PhysicsManager.h"
#include "Runtime/Filters/Mesh/Mesh.h"
#include "Runtime/Filters/Renderer/MeshFilter.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Transform/Transform.h"

MeshCollider::MeshCollider(MemLabelIdentifier label, ObjectCreationMode mode) : Collider(label, mode), m_MeshUser(this) {}

MeshCollider::~MeshCollider()
{
    MeshCollider::Cleanup();
    m_MeshUser.RemoveFromList();
}

template<class TransferFunction>
void MeshCollider::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    transfer.Transfer(m_SmoothSphereCollisions, "m_SmoothSphereCollisions");
    transfer.Transfer(m_Convex, "m_Convex");
    // Pads the stream after the two bools; the field order and this step are both part of the
    // stored layout.
    transfer.Align();
    transfer.Transfer(m_Mesh, "m_Mesh");
}

IMPLEMENT_CLASS_FULL(MeshCollider, &ProduceObject<MeshCollider>, false, &MeshCollider::InitializeClass, nullptr, nullptr)
IMPLEMENT_OBJECT_SERIALIZE(MeshCollider)

void MeshCollider::InitializeClass()
{
    GameObject::RegisterMessageHandler(ClassID(MeshCollider), kOnDidModifyMeshDelete,
                                       &MemberMessageHandler<MeshCollider, &MeshCollider::OnMeshDeleted>, 0);
}

void MeshCollider::OnMeshDeleted(MessageData&)
{
    Cleanup();
}

void MeshCollider::Reset()
{
    Super::Reset();
    GameObject* gameObject = GetGameObject();
    const MeshFilter* filter = gameObject != nullptr ? gameObject->QueryComponent<MeshFilter>() : nullptr;
    if (filter != nullptr && m_Mesh.GetInstanceID() == 0)
    {
        m_Mesh = filter->GetSharedMesh();
        if (IsActive() && GetEnabled())
            CreateShape(nullptr);
    }
    m_SmoothSphereCollisions = false;
    m_Convex = false;
}

void MeshCollider::CompleteLoad(int mode)
{
    PhysicsKit* kit = GetPhysicsSDK();
    if (kit != nullptr && !GetShape().IsNull())
    {
        // Loading writes the fields without going through the setters, so the kit is asked what
        // was really built.
        const bool shapeIsConvex = kit->GetType(GetShape()) == KitShapeType::Convex;
        if (m_Convex != shapeIsConvex)
            CreateShape(nullptr);
        // The shape is fetched again because the rebuild above may have left none. Bit 0 is the
        // one CreateShapeFromKitMesh sets, so flags of 1 with the field false cause a rebuild.
        if (!GetShape().IsNull() && ((kit->GetMeshFlags(GetShape()) & 1) != 0) != m_SmoothSphereCollisions)
            CreateShape(nullptr);
        if (m_Mesh.GetInstanceID() != m_BuiltFromMeshID)
            SetSharedMesh(m_Mesh.GetInstanceID());
    }
    Super::CompleteLoad(mode);
}

// Replaces any existing shape. A missing mesh, kit or transform, an empty mesh or a failed cook
// leaves the collider without one, so callers test GetShape() afterwards.
void MeshCollider::CreateShape(Rigidbody* ignoreRigidbody)
{
    if (!GetShape().IsNull())
        Cleanup();
    Mesh* mesh = m_Mesh.Deref();
    if (mesh == nullptr)
    {
        m_BuiltFromMeshID = 0;
        return;
    }
    // Recorded before the checks below, so a mesh without vertices still counts as the one last
    // tried.
    m_BuiltFromMeshID = mesh->GetInstanceID();
    Transform* transform = GetTransformPtr();
    if (GetPhysicsSDK() == nullptr || transform == nullptr || mesh->GetVertexCount() == 0 || mesh->GetPrimitiveCount() == 0)
        return;
    Matrix4x4f scale;
    const int scaleKind = int(transform->GetWorldScaleMatrix(scale));
    KitConvexMesh convexMesh;
    KitTriangleMesh triangleMesh;
    // Scale kind 0 with current collision data takes the shared kit mesh; any other kind, or
    // outdated data, means cooking.
    m_CookedPrivately = scaleKind != 0 || mesh->GetCollisionMeshData().IsOutOfDate();
    if (m_CookedPrivately)
    {
        if (m_Convex)
            convexMesh = CookAndCreateConvexMesh(*mesh, scale, scaleKind);
        else
            triangleMesh = CookAndCreateTriangleMesh(*mesh, scale, scaleKind);
    }
    else if (m_Convex)
        convexMesh = mesh->GetSharedConvexCollisionMesh();
    else
        triangleMesh = mesh->GetSharedTriangleCollisionMesh();
    // Nothing was cooked or shared, so the flag must not claim a private mesh.
    if (convexMesh.IsNull() && triangleMesh.IsNull())
    {
        m_CookedPrivately = false;
        return;
    }
    // An earlier attempt can have linked the node and then produced no shape, in which case
    // Cleanup was not run above.
    m_MeshUser.RemoveFromList();
    mesh->AddObjectUser(m_MeshUser);
    CreateShapeFromKitMesh(convexMesh, triangleMesh, ignoreRigidbody);
    // Cleanup finds a private kit mesh through the shape. Without a shape this is the last place
    // that still knows the handle.
    if (GetShape().IsNull() && m_CookedPrivately)
    {
        ReleasePrivateMesh(convexMesh, triangleMesh);
        m_CookedPrivately = false;
    }
}

// Expects one handle set and the other null; the convex handle decides the shape type.
void MeshCollider::CreateShapeFromKitMesh(KitConvexMesh convexMesh, KitTriangleMesh triangleMesh, Rigidbody* ignoreRigidbody)
{
    KitShapeDesc desc;
    desc.type = convexMesh.IsNull() ? KitShapeType::TriangleMesh : KitShapeType::Convex;
    desc.convexMesh = convexMesh;
    desc.triangleMesh = triangleMesh;
    desc.meshFlags = m_SmoothSphereCollisions ? 1u : 0u;
    FinalizeCreate(desc, true, ignoreRigidbody);
}

void MeshCollider::ReleasePrivateMesh(KitConvexMesh convexMesh, KitTriangleMesh triangleMesh)
{
    PhysicsKit* kit = GetPhysicsSDK();
    if (kit == nullptr)
        return;
    if (!convexMesh.IsNull())
        kit->ReleaseConvexMesh(convexMesh);
    if (!triangleMesh.IsNull())
        kit->ReleaseTriangleMesh(triangleMesh);
}

void MeshCollider::Cleanup()
{
    m_MeshUser.RemoveFromList();
    const KitShape shape = GetShape();
    if (shape.IsNull())
        return;
    PhysicsKit* kit = GetPhysicsSDK();
    KitConvexMesh convexMesh;
    KitTriangleMesh triangleMesh;
    // The handles must be read while the shape exists. The base clean-up then drops the shape, and
    // only afterwards is the mesh it used released.
    if (kit != nullptr && m_CookedPrivately)
    {
        if (kit->GetType(shape) == KitShapeType::Convex)
            convexMesh = kit->GetConvexMesh(shape);
        else
            triangleMesh = kit->GetTriangleMesh(shape);
    }
    Super::Cleanup();
    if (m_CookedPrivately)
        ReleasePrivateMesh(convexMesh, triangleMesh);
    m_CookedPrivately = false;
}

void MeshCollider::ReCreate()
{
    const KitShape shape = GetShape();
    PhysicsKit* kit = GetPhysicsSDK();
    if (shape.IsNull() || kit == nullptr)
        return;
    // The kind comes from the shape and not from m_Convex, because the kit mesh being reused is of
    // the shape's kind.
    const bool convex = kit->GetType(shape) == KitShapeType::Convex;
    const KitConvexMesh convexMesh = convex ? kit->GetConvexMesh(shape) : KitConvexMesh();
    const KitTriangleMesh triangleMesh = convex ? KitTriangleMesh() : kit->GetTriangleMesh(shape);
    // The base's clean-up only: the link and a private kit mesh stay for the new shape.
    Collider::Cleanup();
    CreateShapeFromKitMesh(convexMesh, triangleMesh, nullptr);
}

void MeshCollider::ScaleChanged()
{
    // Scale is baked into private kit meshes, so a full build is needed. It also chooses again: a
    // return to scale kind 0 goes back to the shared mesh if that is current.
    CreateShape(nullptr);
}

void MeshCollider::TransformChanged(int mask)
{
    Super::TransformChanged(mask);
    // A collider left without a shape, for instance by an empty mesh, tries again on each
    // transform change while active and enabled.
    if (GetShape().IsNull())
    {
        if (IsActive() && GetEnabled())
            CreateShape(nullptr);
        return;
    }
    FollowTransform(mask, true);
}

void MeshCollider::SetSharedMesh(SInt32 meshInstanceID)
{
    if (meshInstanceID == m_BuiltFromMeshID)
        return;
    m_Mesh.SetInstanceID(meshInstanceID);
    if (IsActive() && GetEnabled())
        CreateShape(nullptr);
}

void MeshCollider::SetConvex(bool convex)
{
    m_Convex = convex;
    // Without a shape only the field changes; the next CreateShape reads it.
    if (!GetShape().IsNull())
        CreateShape(nullptr);
}

void MeshCollider::SetSmoothSphereCollisions(bool smooth)
{
    m_SmoothSphereCollisions = smooth;
    if (!GetShape().IsNull())
        CreateShape(nullptr);
}
