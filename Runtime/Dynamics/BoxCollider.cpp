/*
 * Keeps a box collider's local size and centre in step with its physics shape. The setters check a
 * new value, store it and push it to the shape if one exists; otherwise CreateShape picks it up
 * later from the same fields. Dimensions reach the kit through ScaledDesc, which applies the
 * transform's scale, while the centre acts only through the pose, by way of TransformChanged.
 */
#include "Runtime/Dynamics/BoxCollider.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Dynamics/PhysicsManager.h"
#include "Runtime/Dynamics/PhysicsUtility.h"
#include "Runtime/Serialize/SerializeMathTypes.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Transform/Transform.h"

#include <cmath>

BoxCollider::BoxCollider(MemLabelIdentifier label, ObjectCreationMode mode)
    : Collider(label, mode), m_Center(0.0f, 0.0f, 0.0f), m_Size(0.0f, 0.0f, 0.0f)
{
}

template<class TransferFunction>
void BoxCollider::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    // The size is written before the centre although the centre is declared first.
    transfer.Transfer(m_Size, "m_Size");
    transfer.Transfer(m_Center, "m_Center");
}

IMPLEMENT_CLASS(BoxCollider)
IMPLEMENT_OBJECT_SERIALIZE(BoxCollider)

void BoxCollider::Reset()
{
    Super::Reset();
    m_Center = Vector3f(0.0f, 0.0f, 0.0f);
    m_Size = Vector3f(1.0f, 1.0f, 1.0f);
}

void BoxCollider::ApplyContextDefaults()
{
    GameObject* gameObject = GetGameObject();
    Vector3f center, extents;
    if (gameObject != nullptr && CalculateLocalBounds(*gameObject, center, extents))
    {
        // The bounds come as half extents and the size is a full one: extents (0.5, 1, 0.5) give
        // size (1, 2, 1).
        SetSize(extents * 2.0f);
        SetCenter(center);
        return;
    }
    SetSize(Vector3f(1.0f, 1.0f, 1.0f));
    SetCenter(Vector3f(0.0f, 0.0f, 0.0f));
}

void BoxCollider::CompleteLoad(int mode)
{
    // A shape that already exists still has its old dimensions, so the loaded values are pushed
    // through the setters. Without a shape there is nothing to update.
    if (!GetShape().IsNull())
    {
        SetSize(m_Size);
        SetCenter(m_Center);
    }
    Super::CompleteLoad(mode);
}

Vector3f BoxCollider::GetScaledHalfExtents() const
{
    Transform* transform = GetTransformPtr();
    const Vector3f scale = transform != nullptr ? transform->GetLossyScale() : Vector3f(1.0f, 1.0f, 1.0f);
    // The absolute value keeps mirrored scales usable: size 2 under scale -3 gives a half extent
    // of 3.
    return Vector3f(std::fabs(m_Size.x * scale.x * 0.5f), std::fabs(m_Size.y * scale.y * 0.5f), std::fabs(m_Size.z * scale.z * 0.5f));
}

void BoxCollider::CreateShape(Rigidbody* ignoreRigidbody)
{
    if (!GetShape().IsNull())
        Cleanup();
    KitShapeDesc desc = ScaledDesc();
    FinalizeCreate(desc, true, ignoreRigidbody);
}

KitShapeDesc BoxCollider::ScaledDesc() const
{
    KitShapeDesc desc;
    desc.type = KitShapeType::Box;
    desc.dimensions = ToKit(GetScaledHalfExtents());
    HoldScaledSize(desc);
    return desc;
}

void BoxCollider::ScaleChanged()
{
    if (PhysicsKit* kit = GetPhysicsSDK())
        kit->SetBoxDimensions(GetShape(), ScaledDesc().dimensions);
}

void BoxCollider::SetSize(const Vector3f& size)
{
    // The size it has is pushed again (the load does), held as the transform's scale needs.
    const Vector3f kept = m_Size;
    // Stored before the check because GetScaledHalfExtents reads m_Size; a refused size is rolled
    // back below.
    m_Size = size;
    KitShapeDesc sized;
    sized.type = KitShapeType::Box;
    // Built by hand and not with ScaledDesc, which would already have adjusted the size and so
    // hidden an unusable one from the check.
    sized.dimensions = ToKit(GetScaledHalfExtents());
    if (size != kept && !IsUsableShapeSize(sized, "BoxCollider.size"))
    {
        m_Size = kept;
        return;
    }
    PhysicsKit* kit = GetPhysicsSDK();
    if (kit == nullptr || GetShape().IsNull())
        return;
    kit->SetBoxDimensions(GetShape(), ScaledDesc().dimensions);
    // Comes after the new dimensions are in the shape, as the body's mass distribution follows
    // from them.
    UpdateBodyMassDistribution();
}

void BoxCollider::SetCenter(const Vector3f& center)
{
    // Only a changed centre is checked, so CompleteLoad can push the current one again without it
    // being refused.
    if (center != m_Center && !IsCenterNearItsBody(center, "BoxCollider.center"))
        return;
    m_Center = center;
    if (!GetShape().IsNull())
        TransformChanged(kColliderOffsetChanged | kPositionChanged | kRotationChanged);
}

bool BoxCollider::ComputeLocalPose(Transform& own, Transform& body, ColliderPose& pose)
{
    return ComputeLocalPoseWithCenter(own, body, m_Center, pose);
}

void BoxCollider::TransformChanged(int mask)
{
    Super::TransformChanged(mask);
    FollowTransform(mask, true);
}

void BoxCollider::SetStaticPose() { SetStaticPoseWithCenter(m_Center); }

void BoxCollider::BuildCCDSkeletonMesh(float scale, KitMeshDesc& mesh) const
{
    const Vector3f e = GetScaledHalfExtents() * scale;
    // The index bits give the corner: bit 0 set is +z, bit 1 set is +y, bit 2 set is -x. Corner 5
    // (binary 101) is therefore (-x, -y, +z).
    const Vector3f vertices[8] = {Vector3f(e.x, -e.y, -e.z), Vector3f(e.x, -e.y, e.z), Vector3f(e.x, e.y, -e.z), Vector3f(e.x, e.y, e.z),
                                  Vector3f(-e.x, -e.y, -e.z), Vector3f(-e.x, -e.y, e.z), Vector3f(-e.x, e.y, -e.z), Vector3f(-e.x, e.y, e.z)};
    // Two triangles per face, in the order +x, +y, +z, -x, -y, -z. The indices depend on the
    // corner order above, so the two tables must change together.
    static const UInt32 kTriangles[36] = {0, 1, 3, 0, 3, 2, 3, 7, 6, 3, 6, 2, 1, 5, 7, 1, 7, 3,
                                          4, 6, 7, 4, 7, 5, 1, 0, 4, 5, 1, 4, 4, 0, 2, 4, 2, 6};
    FillMesh(vertices, 8, kTriangles, 12, mesh);
}

KitCCDSkeleton BoxCollider::CreateCCDSkeleton(float scale)
{
    KitMeshDesc mesh;
    BuildCCDSkeletonMesh(scale, mesh);
    return CreateSkeletonFromMesh(mesh);
}
