/*
 * Keeps a capsule collider's radius, height, axis and centre in step with its physics shape.
 * Radius and height are scaled, checked and pushed as shape dimensions. Axis and centre never
 * reach the shape as dimensions: GetWorldPose folds them into a rotation and a position, which the
 * local pose, the static pose and the bounds all use. The setters store first and check
 * afterwards, because the scaled values are computed from the fields.
 */
#include "Runtime/Dynamics/CapsuleCollider.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Dynamics/PhysicsManager.h"
#include "Runtime/Dynamics/PhysicsUtility.h"
#include "Runtime/Serialize/SerializeMathTypes.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Transform/Transform.h"

#include <algorithm>
#include <cmath>

namespace
{
// Turns the kit capsule's own Y axis onto the chosen local axis.
Quaternionf AxisTurn(int direction)
{
    // 0.70710677 is the sine and cosine of 45 degrees, so cases 0 and 2 are quarter turns about Z
    // and X. Whether Y lands on the positive or negative end of the axis is no matter, as a
    // capsule is the same at both ends. Any value other than 0 and 2 counts as the Y axis.
    switch (direction)
    {
    case 0:
        return Quaternionf(0.0f, 0.0f, 0.70710677f, 0.70710677f);
    case 2:
        return Quaternionf(0.70710677f, 0.0f, 0.0f, 0.70710677f);
    default:
        return kHalfTurnAboutX;
    }
}
} // namespace

CapsuleCollider::CapsuleCollider(MemLabelIdentifier label, ObjectCreationMode mode) : Collider(label, mode), m_Center(0.0f, 0.0f, 0.0f) {}

template<class TransferFunction>
void CapsuleCollider::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(1);
    transfer.Transfer(m_Radius, "m_Radius");
    transfer.Transfer(m_Height, "m_Height");
    transfer.Transfer(m_Direction, "m_Direction");
    transfer.Transfer(m_Center, "m_Center");
}

IMPLEMENT_CLASS(CapsuleCollider)
IMPLEMENT_OBJECT_SERIALIZE(CapsuleCollider)

void CapsuleCollider::Reset()
{
    Super::Reset();
    m_Radius = 0.5f;
    m_Height = 1.0f;
    // 1 selects the Y axis through the default case of AxisTurn.
    m_Direction = 1;
    m_Center = Vector3f(0.0f, 0.0f, 0.0f);
}

void CapsuleCollider::ApplyContextDefaults()
{
    GameObject* gameObject = GetGameObject();
    Vector3f center, extents;
    if (gameObject != nullptr && CalculateLocalBounds(*gameObject, center, extents))
    {
        // The wider of the two horizontal half extents becomes the radius and the full vertical
        // extent the height: extents (0.3, 1, 0.5) give radius 0.5 and height 2. The direction is
        // left as it is.
        SetRadius(std::max(extents.x, extents.z));
        SetHeight(extents.y * 2.0f);
        SetCenter(center);
        return;
    }
    SetRadius(0.5f);
    SetHeight(1.0f);
    SetCenter(Vector3f(0.0f, 0.0f, 0.0f));
}

void CapsuleCollider::CompleteLoad(int mode)
{
    if (!GetShape().IsNull())
    {
        SetRadius(m_Radius);
        SetHeight(m_Height);
        SetCenter(m_Center);
        // The direction has no dimension to push; it only turns the pose, so refreshing the offset
        // is enough to apply it.
        TransformChanged(kColliderOffsetChanged);
    }
    Super::CompleteLoad(mode);
}

float CapsuleCollider::GetScaledRadius() const
{
    Transform* transform = GetTransformPtr();
    return CapsuleScaledRadius(m_Radius, transform != nullptr ? transform->GetLossyScale() : Vector3f(1.0f, 1.0f, 1.0f));
}

float CapsuleCollider::GetScaledHeight() const
{
    Transform* transform = GetTransformPtr();
    // The radius goes in as well, so the scaled height changes whenever the radius does. SetRadius
    // relies on this.
    return CapsuleScaledHeight(m_Height, m_Radius, transform != nullptr ? transform->GetLossyScale() : Vector3f(1.0f, 1.0f, 1.0f));
}

ColliderPose CapsuleCollider::GetWorldPose() const
{
    Transform* transform = GetTransformPtr();
    if (transform == nullptr)
        return ColliderPose{AxisTurn(m_Direction), m_Center};
    // The axis turn is on the right, so it is applied first, in local space, and the object's
    // rotation after it. Without a transform the local pose stands in for the world pose.
    return ColliderPose{transform->GetRotation() * AxisTurn(m_Direction), transform->TransformPoint(m_Center)};
}

void CapsuleCollider::CreateShape(Rigidbody* ignoreRigidbody)
{
    // An existing shape is removed first, so the collider does not end up with two.
    if (!GetShape().IsNull())
        Cleanup();
    KitShapeDesc desc = ScaledDesc();
    FinalizeCreate(desc, true, ignoreRigidbody);
}

KitShapeDesc CapsuleCollider::ScaledDesc() const
{
    KitShapeDesc desc;
    desc.type = KitShapeType::Capsule;
    desc.radius = GetScaledRadius();
    desc.height = GetScaledHeight();
    // Adjusts the scaled size to one the kit takes. The stored radius and height are not touched,
    // so they survive a scale that needs this.
    HoldScaledSize(desc);
    return desc;
}

void CapsuleCollider::ScaleChanged()
{
    if (PhysicsKit* kit = GetPhysicsSDK())
    {
        // One description serves both calls, so radius and height come from the same held size.
        const KitShapeDesc desc = ScaledDesc();
        kit->SetRadius(GetShape(), desc.radius);
        kit->SetHeight(GetShape(), desc.height);
    }
}

bool CapsuleCollider::ScaledSizeUsable(const char* what) const
{
    // Filled directly and not with ScaledDesc, so the check sees the true scaled size before it is
    // held. It reads the fields, so a setter must have stored its new value already.
    KitShapeDesc sized;
    sized.type = KitShapeType::Capsule;
    sized.radius = GetScaledRadius();
    sized.height = GetScaledHeight();
    return IsUsableShapeSize(sized, what);
}

void CapsuleCollider::SetRadius(float radius)
{
    const float kept = m_Radius;
    m_Radius = radius;
    // The radius it has is pushed again (the load does), held as the transform's scale needs.
    if (radius != kept && !ScaledSizeUsable("CapsuleCollider.radius"))
    {
        m_Radius = kept;
        return;
    }
    PhysicsKit* kit = GetPhysicsSDK();
    if (kit == nullptr || GetShape().IsNull())
        return;
    const KitShapeDesc desc = ScaledDesc();
    kit->SetRadius(GetShape(), desc.radius);
    // The height is pushed too because it is derived from the radius as well.
    kit->SetHeight(GetShape(), desc.height);
    UpdateBodyMassDistribution();
}

void CapsuleCollider::SetHeight(float height)
{
    const float kept = m_Height;
    m_Height = height;
    if (height != kept && !ScaledSizeUsable("CapsuleCollider.height"))
    {
        m_Height = kept;
        return;
    }
    PhysicsKit* kit = GetPhysicsSDK();
    if (kit == nullptr || GetShape().IsNull())
        return;
    // Height alone is enough here, since the scaled radius does not depend on it.
    kit->SetHeight(GetShape(), ScaledDesc().height);
    UpdateBodyMassDistribution();
}

void CapsuleCollider::SetDirection(int direction)
{
    m_Direction = direction;
    TransformChanged(kColliderOffsetChanged);
}

void CapsuleCollider::SetCenter(const Vector3f& center)
{
    // An unchanged centre skips the check, which lets CompleteLoad push the loaded one again.
    if (center != m_Center && !IsCenterNearItsBody(center, "CapsuleCollider.center"))
        return;
    m_Center = center;
    if (!GetShape().IsNull())
        TransformChanged(kColliderOffsetChanged | kPositionChanged | kRotationChanged);
}

// Goes through the world pose, which already contains centre and axis turn, and converts that to
// the body's space; the collider's own transform argument is therefore not needed.
bool CapsuleCollider::ComputeLocalPose(Transform&, Transform& body, ColliderPose& pose) { return ComputeLocalPoseOfWorldPose(body, GetWorldPose(), pose); }

void CapsuleCollider::TransformChanged(int mask)
{
    Super::TransformChanged(mask);
    FollowTransform(mask, true);
}

void CapsuleCollider::SetStaticPose() { SetStaticActorPose(GetWorldPose()); }

AABB CapsuleCollider::GetBounds()
{
    if (GetShape().IsNull())
        return Super::GetBounds();
    const ColliderPose pose = GetWorldPose();
    const float halfHeight = GetScaledHeight() * 0.5f;
    // The scaled height is the distance between the centres of the two end spheres. The box is put
    // around these two points first and then grown by the radius to take in the round ends.
    const Vector3f top = pose.position + pose.rotation * Vector3f(0.0f, halfHeight, 0.0f);
    const Vector3f bottom = pose.position + pose.rotation * Vector3f(0.0f, -halfHeight, 0.0f);
    MinMaxAABB box;
    box.Encapsulate(top);
    box.Encapsulate(bottom);
    AABB bounds(box);
    bounds.Expand(GetScaledRadius());
    return bounds;
}

void CapsuleCollider::BuildCCDSkeletonMesh(float scale, KitMeshDesc& mesh) const
{
    const float a = GetScaledRadius() * scale;
    const float b = GetScaledHeight() * scale;
    // In the capsule's own frame, with its axis along Y: vertex 0 is the bottom tip, 1 to 4 the
    // lower ring, 5 to 8 the upper ring in the same order, and 9 the top tip.
    const Vector3f vertices[10] = {Vector3f(0, -a - b, 0), Vector3f(-a, -b, 0), Vector3f(0, -b, -a), Vector3f(a, -b, 0), Vector3f(0, -b, a),
                                   Vector3f(-a, b, 0),     Vector3f(0, b, -a),  Vector3f(a, b, 0),   Vector3f(0, b, a),  Vector3f(0, a + b, 0)};
    // Four triangles close the bottom, eight make the sides (two for each of four quads) and four
    // close the top, 16 in all. The numbering relies on vertex i + 4 lying straight above vertex i
    // in the rings.
    static const UInt32 kTriangles[48] = {0, 1, 2, 0, 2, 3, 0, 3, 4, 0, 4, 1, 1, 5, 6, 1, 6, 2, 2, 6, 7, 2, 7, 3,
                                          3, 7, 8, 3, 8, 4, 4, 8, 5, 4, 5, 1, 9, 6, 5, 9, 7, 6, 9, 8, 7, 9, 5, 8};
    FillMesh(vertices, 10, kTriangles, 16, mesh);
}

KitCCDSkeleton CapsuleCollider::CreateCCDSkeleton(float scale)
{
    KitMeshDesc mesh;
    BuildCCDSkeletonMesh(scale, mesh);
    return CreateSkeletonFromMesh(mesh);
}
