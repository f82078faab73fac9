/*
 * Keeps a sphere's local radius and center and mirrors them into a physics kit shape. The stored
 * values stay unscaled: GetScaledRadius applies the transform's scale when the kit, the bounds or
 * the collision mesh needs a size, and ScaledDesc holds that size to what the kit takes. The
 * setters reach the kit only while a shape exists; otherwise CreateShape picks up the radius
 * stored by then, and the pose overrides supply the center.
 */
#include "Runtime/Dynamics/SphereCollider.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Dynamics/PhysicsManager.h"
#include "Runtime/Dynamics/PhysicsUtility.h"
#include "Runtime/Serialize/SerializeMathTypes.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Transform/Transform.h"

#include <algorithm>
#include <cmath>

SphereCollider::SphereCollider(MemLabelIdentifier label, ObjectCreationMode mode) : Collider(label, mode), m_Center(0.0f, 0.0f, 0.0f) {}

template<class TransferFunction>
void SphereCollider::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    transfer.Transfer(m_Radius, "m_Radius");
    transfer.Transfer(m_Center, "m_Center");
}

IMPLEMENT_CLASS(SphereCollider)
IMPLEMENT_OBJECT_SERIALIZE(SphereCollider)

void SphereCollider::Reset()
{
    Super::Reset();
    m_Radius = 0.5f;
    m_Center = Vector3f(0.0f, 0.0f, 0.0f);
}

void SphereCollider::ApplyContextDefaults()
{
    GameObject* gameObject = GetGameObject();
    Vector3f center, extents;
    if (gameObject != nullptr && CalculateLocalBounds(*gameObject, center, extents))
    {
        // The largest half extent becomes the radius: extents (0.5, 1, 0.25) give 1. The sphere
        // reaches the farthest face of the box, though the box's corners may stick out of it.
        SetRadius(std::max(extents.x, std::max(extents.y, extents.z)));
        SetCenter(center);
        return;
    }
    SetRadius(0.5f);
    SetCenter(Vector3f(0.0f, 0.0f, 0.0f));
}

void SphereCollider::CompleteLoad(int mode)
{
    if (!GetShape().IsNull())
    {
        // Handing the stored values back makes both setters skip their refusal checks, so what was
        // loaded is kept and sent to the shape.
        SetRadius(m_Radius);
        SetCenter(m_Center);
    }
    Super::CompleteLoad(mode);
}

// A radius of 0.5 under the scale (1, -3, 2) gives 0.5 * 3 = 1.5: a mirrored axis counts by its
// size. A zero scale or radius gives kMinColliderDimension, not an empty sphere.
float SphereCollider::GetScaledRadius() const
{
    Transform* transform = GetTransformPtr();
    const Vector3f s = transform != nullptr ? transform->GetLossyScale() : Vector3f(1.0f, 1.0f, 1.0f);
    const float largest = std::max(std::fabs(s.x), std::max(std::fabs(s.y), std::fabs(s.z)));
    return std::max(kMinColliderDimension, std::fabs(m_Radius * largest));
}

void SphereCollider::CreateShape(Rigidbody* ignoreRigidbody)
{
    if (!GetShape().IsNull())
        Cleanup();
    KitShapeDesc desc = ScaledDesc();
    FinalizeCreate(desc, true, ignoreRigidbody);
}

KitShapeDesc SphereCollider::ScaledDesc() const
{
    KitShapeDesc desc;
    desc.type = KitShapeType::Sphere;
    desc.radius = GetScaledRadius();
    HoldScaledSize(desc);
    return desc;
}

void SphereCollider::ScaleChanged()
{
    if (PhysicsKit* kit = GetPhysicsSDK())
        kit->SetRadius(GetShape(), ScaledDesc().radius);
}

void SphereCollider::SetRadius(float radius)
{
    const float kept = m_Radius;
    m_Radius = radius;
    KitShapeDesc sized;
    sized.type = KitShapeType::Sphere;
    // GetScaledRadius reads m_Radius, so the new radius has to be stored before it can be judged,
    // and is put back if refused.
    sized.radius = GetScaledRadius();
    // The radius it has is pushed again (the load does), held as the transform's scale needs.
    if (radius != kept && !IsUsableShapeSize(sized, "SphereCollider.radius"))
    {
        m_Radius = kept;
        return;
    }
    PhysicsKit* kit = GetPhysicsSDK();
    if (kit == nullptr || GetShape().IsNull())
        return;
    kit->SetRadius(GetShape(), ScaledDesc().radius);
    // Runs after the kit has the new radius, because the body's mass distribution depends on its
    // shapes' sizes.
    UpdateBodyMassDistribution();
}

void SphereCollider::SetCenter(const Vector3f& center)
{
    if (center != m_Center && !IsCenterNearItsBody(center, "SphereCollider.center"))
        return;
    m_Center = center;
    if (!GetShape().IsNull())
        TransformChanged(kColliderOffsetChanged | kPositionChanged | kRotationChanged);
}

bool SphereCollider::ComputeLocalPose(Transform& own, Transform& body, ColliderPose& pose)
{
    return ComputeLocalPoseWithCenter(own, body, m_Center, pose);
}

void SphereCollider::TransformChanged(int mask)
{
    Super::TransformChanged(mask);
    FollowTransform(mask, true);
}

void SphereCollider::SetStaticPose() { SetStaticPoseWithCenter(m_Center); }

AABB SphereCollider::GetBounds()
{
    Transform* transform = GetTransformPtr();
    if (GetShape().IsNull() || transform == nullptr)
        return Super::GetBounds();
    // The center follows the whole transform, but the half size is the same on each axis, since a
    // sphere's box does not change as it turns.
    const float r = GetScaledRadius();
    return AABB(transform->TransformPoint(m_Center), Vector3f(r, r, r));
}

// Builds an octahedron with its six corners on the axes at distance a, so it lies inside the
// sphere. The eight triangles are wound so that (b - a) x (c - a) points outward; keep that order
// when editing the indices.
void SphereCollider::BuildCCDSkeletonMesh(float scale, KitMeshDesc& mesh) const
{
    const float a = GetScaledRadius() * scale;
    const Vector3f vertices[6] = {Vector3f(0, -a, 0), Vector3f(-a, 0, 0), Vector3f(0, 0, -a), Vector3f(a, 0, 0), Vector3f(0, 0, a), Vector3f(0, a, 0)};
    static const UInt32 kTriangles[24] = {0, 1, 2, 0, 2, 3, 0, 3, 4, 0, 4, 1, 5, 2, 1, 5, 3, 2, 5, 4, 3, 5, 1, 4};
    FillMesh(vertices, 6, kTriangles, 8, mesh);
}

KitCCDSkeleton SphereCollider::CreateCCDSkeleton(float scale)
{
    KitMeshDesc mesh;
    BuildCCDSkeletonMesh(scale, mesh);
    return CreateSkeletonFromMesh(mesh);
}
