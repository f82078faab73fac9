/*
 * Keeps a thin kit capsule in line with a start point, a length and the owner's transform.
 * GetScaledLength works out the capsule's height and GetWorldPose its place; CreateShape,
 * SetLength and ScaleChanged draw on the first, the static and body-relative pose overrides on the
 * second. The setters store their field before they look for a shape, so a value set early is
 * there when CreateShape runs.
 */
#include "Runtime/Dynamics/RaycastCollider.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/Dynamics/PhysicsManager.h"
#include "Runtime/Dynamics/PhysicsUtility.h"
#include "Runtime/Serialize/SerializeMathTypes.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Transform/Transform.h"

#include <algorithm>
#include <cmath>

namespace
{
// A trigger ray gets some thickness so that it overlaps what it passes.
constexpr float kTriggerRayRadius = 0.05f;
// The kit's swept-shape flag of capsules.
constexpr UInt32 kSweptShapeFlag = 1;
} // namespace

RaycastCollider::RaycastCollider(MemLabelIdentifier label, ObjectCreationMode mode) : Collider(label, mode), m_Center(0.0f, 0.0f, 0.0f) {}

template<class TransferFunction>
void RaycastCollider::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(1);
    transfer.Transfer(m_Center, "m_Center");
    transfer.Transfer(m_Length, "m_Length");
}

IMPLEMENT_CLASS_WITH_INIT(RaycastCollider, &RaycastCollider::InitializeClass, nullptr, nullptr)
IMPLEMENT_OBJECT_SERIALIZE(RaycastCollider)

void RaycastCollider::InitializeClass()
{
    GameObject::RegisterMessageHandler(ClassID(RaycastCollider), kOnTransformChanged,
                                       &MemberMessageHandler<RaycastCollider, &RaycastCollider::OnTransformChanged>, kMessageParameterInt);
}

void RaycastCollider::OnTransformChanged(MessageData& data) { TransformChanged(data.GetInt()); }

void RaycastCollider::Reset()
{
    Super::Reset();
    m_Length = 1.0f;
    m_Center = Vector3f(0.0f, 0.0f, 0.0f);
}

void RaycastCollider::ApplyContextDefaults()
{
    GameObject* gameObject = GetGameObject();
    Vector3f center, extents;
    if (gameObject != nullptr && CalculateLocalBounds(*gameObject, center, extents))
    {
        SetLength(extents.y);
        SetCenter(center);
        return;
    }
    SetLength(1.0f);
    SetCenter(Vector3f(0.0f, 0.0f, 0.0f));
}

void RaycastCollider::CompleteLoad(int mode)
{
    if (!GetShape().IsNull())
    {
        // The length goes in before the centre: SetCenter poses the shape again, and that pose is
        // worked out from m_Length too.
        SetLength(m_Length);
        SetCenter(m_Center);
    }
    Super::CompleteLoad(mode);
}

float RaycastCollider::GetScaledLength() const
{
    Transform* transform = GetTransformPtr();
    const float scaleY = transform != nullptr ? transform->GetLossyScale().y : 1.0f;
    // The sign of the scale drops out and a flat scale still leaves a height: length 3 under a y
    // scale of -2 gives 6, under 0 it gives kMinColliderDimension.
    return std::max(kMinColliderDimension, std::fabs(m_Length * scaleY));
}

ColliderPose RaycastCollider::GetWorldPose() const
{
    // The middle of the capsule, in local units because TransformPoint applies the scale. With the
    // centre at 0, a length of 2 and a y scale of 3, the middle lands 3 below the centre, and the
    // scaled length of 6 reaches back up to it.
    const Vector3f start(m_Center.x, m_Center.y - m_Length * 0.5f, m_Center.z);
    Transform* transform = GetTransformPtr();
    if (transform == nullptr)
        return ColliderPose{kHalfTurnAboutX, start};
    return ColliderPose{transform->GetRotation() * kHalfTurnAboutX, transform->TransformPoint(start)};
}

void RaycastCollider::CreateShape(Rigidbody* ignoreRigidbody)
{
    // A shape from an earlier call goes before FinalizeCreate is asked for the next one.
    if (!GetShape().IsNull())
        Cleanup();
    KitShapeDesc desc;
    desc.type = KitShapeType::Capsule;
    desc.height = GetScaledLength();
    desc.radius = GetIsTrigger() ? kTriggerRayRadius : kMinColliderDimension;
    desc.capsuleFlags = kSweptShapeFlag;
    FinalizeCreate(desc, true, ignoreRigidbody);
}

void RaycastCollider::ScaleChanged()
{
    if (PhysicsKit* kit = GetPhysicsSDK())
        kit->SetHeight(GetShape(), GetScaledLength());
}

void RaycastCollider::SetLength(float length)
{
    m_Length = length;
    PhysicsKit* kit = GetPhysicsSDK();
    if (kit != nullptr && !GetShape().IsNull())
        kit->SetHeight(GetShape(), GetScaledLength());
}

void RaycastCollider::SetCenter(const Vector3f& center)
{
    m_Center = center;
    if (!GetShape().IsNull())
        TransformChanged(kPositionChanged | kRotationChanged);
}

bool RaycastCollider::ComputeLocalPose(Transform&, Transform& body, ColliderPose& pose) { return ComputeLocalPoseOfWorldPose(body, GetWorldPose(), pose); }

// Without the base's re-parent check and without any mass update.
void RaycastCollider::TransformChanged(int mask) { FollowTransform(mask, false); }

void RaycastCollider::SetStaticPose() { SetStaticActorPose(GetWorldPose()); }
