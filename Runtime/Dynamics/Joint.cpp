/*
 * Does the work common to the joint kinds: it finds the two bodies, expresses the joint's frame
 * relative to each and keeps the kit joint in step with the fields. A build passes one descriptor
 * through StartDescriptor, SetupDescriptor and FinishCreate in that order, because the second
 * compares against the actors saved by the first, and the third loads or creates from the result.
 * UpdateFrames is the shorter path for a live joint whose axis or anchor changed. GetLiveKitJoint
 * clears a dead handle and returns a joint only when the kit exists, so its callers use the kit
 * without testing it again.
 */
#include "Runtime/Dynamics/Joint.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Dynamics/Collider.h"
#include "Runtime/Dynamics/PhysicsManager.h"
#include "Runtime/Dynamics/PhysicsUtility.h"
#include "Runtime/Dynamics/Rigidbody.h"
#include "Runtime/Transform/Transform.h"

#include <cmath>

namespace
{
constexpr float kPi = 3.1415927f;
// Axes shorter than this (squared) count as unset.
constexpr float kJointMinimumAxisSqrLength = 1e-5f;

Transform* TransformOf(const Component& component)
{
    GameObject* gameObject = component.GetGameObject();
    return gameObject != nullptr ? gameObject->QueryComponent<Transform>() : nullptr;
}

// The body's actor in the main scene, placed at its Transform; null without one.
KitActor PrepareActor(Rigidbody* body)
{
    if (body == nullptr)
        return KitActor();
    // The actor has to exist before it can be placed. Placing it keeps it in line with the
    // Transform pose that SetupFrames measures from.
    body->CreateActor(true);
    body->SyncActorToTransform();
    return body->GetActor();
}

bool IsOnActiveGameObject(const Component* component)
{
    const GameObject* gameObject = component != nullptr ? component->GetGameObject() : nullptr;
    return gameObject != nullptr && gameObject->IsActive();
}
} // namespace

// Only +infinity is replaced; finite values and -infinity pass through unchanged.
float JointKitLimit(float value) { return std::isinf(value) && value > 0.0f ? kJointLargestFloat : value; }
// 90 degrees is 0.25 of a turn, which gives about 1.5708.
float JointDegreesToRadians(float degrees) { return degrees / 360.0f * 2.0f * kPi; }
float JointRadiansToDegrees(float radians) { return radians * 0.5f / kPi * 360.0f; }

Joint::Joint(MemLabelIdentifier label, ObjectCreationMode mode)
    : Component(label, mode), m_Anchor(0.0f, 0.0f, 0.0f), m_Axis(1.0f, 0.0f, 0.0f), m_BreakForce(INFINITY), m_BreakTorque(INFINITY)
{
}

Joint::~Joint() { Cleanup(); }

IMPLEMENT_ABSTRACT_CLASS(Joint)

void Joint::CompleteLoad(int mode)
{
    Super::CompleteLoad(mode);
    if (IsActive())
        Create();
    else
        Cleanup();
}

void Joint::CheckConsistency()
{
    Super::CheckConsistency();
    GameObject* gameObject = GetGameObject();
    Rigidbody* own = gameObject != nullptr ? gameObject->QueryComponent<Rigidbody>() : nullptr;
    // A joint from a body to itself becomes a joint to the world.
    if (own != nullptr && GetConnectedBody() == own)
        m_ConnectedBody = PPtr<Rigidbody>();
}

void Joint::Reset()
{
    Super::Reset();
    Vector3f center, extents;
    GameObject* gameObject = GetGameObject();
    // Puts the anchor at the top of the bounds: a centre y of 0.5 with an extent y of 1 gives (0,
    // 1.5, 0). x and z stay 0 even when the bounds are off centre.
    if (gameObject != nullptr && CalculateLocalBounds(*gameObject, center, extents))
        m_Anchor = Vector3f(0.0f, center.y + extents.y, 0.0f);
    else
        m_Anchor = Vector3f(0.0f, 0.0f, 0.0f);
    m_Axis = Vector3f(1.0f, 0.0f, 0.0f);
}

void Joint::Deactivate(int mode)
{
    Super::Deactivate(mode);
    // m_FramesSet stays true, but the cleared handle alone makes the next SetupDescriptor compute
    // the frames afresh.
    Cleanup();
}

void Joint::CalculateWorldFrame(Vector3f& anchor, Vector3f& axis, Vector3f& normal)
{
    Vector3f a = m_Axis;
    // The limit corresponds to a length of about 0.003, so (0.001, 0, 0), with a squared length of
    // 1e-6, is replaced. Only the local copy changes; m_Axis keeps the authored value.
    if (SqrMagnitude(a) < kJointMinimumAxisSqrLength)
        a = Vector3f(1.0f, 0.0f, 0.0f);
    // The normal is where the kit measures a hinge angle from: it depends on the anchor.
    Vector3f n = Cross(a, m_Anchor);
    // Axis (1, 0, 0) with anchor (0, 1, 0) gives the normal (0, 0, 1).
    OrthoNormalize(&a, &n);
    Transform* transform = TransformOf(*this);
    if (transform == nullptr)
    {
        anchor = m_Anchor;
        axis = a;
        normal = n;
        return;
    }
    anchor = transform->TransformPoint(m_Anchor);
    axis = transform->TransformDirection(a);
    normal = transform->TransformDirection(n);
}

Rigidbody* Joint::GetConnectedBody() const { return m_ConnectedBody.Deref(); }

void Joint::SetConnectedBody(PPtr<Rigidbody> body)
{
    if (m_ConnectedBody != body)
        m_ConnectedBody = body;
    if (IsActive())
        Create();
}

void Joint::SetBreakForce(float force)
{
    m_BreakForce = force;
    // The kit takes both limits in one call, so the other one is sent again: a force of 500 with
    // the default torque sends 500 and the largest finite float.
    if (KitJoint joint = GetLiveKitJoint(); !joint.IsNull())
        GetPhysicsSDK()->SetBreakable(joint, JointKitLimit(m_BreakForce), JointKitLimit(m_BreakTorque));
}

void Joint::SetBreakTorque(float torque)
{
    m_BreakTorque = torque;
    if (KitJoint joint = GetLiveKitJoint(); !joint.IsNull())
        GetPhysicsSDK()->SetBreakable(joint, JointKitLimit(m_BreakForce), JointKitLimit(m_BreakTorque));
}

KitJoint Joint::GetLiveKitJoint()
{
    if (m_Joint.IsNull())
        return m_Joint;
    PhysicsKit* kit = GetPhysicsSDK();
    if (kit == nullptr || !kit->IsJointAlive(m_Joint))
        m_Joint = KitJoint();
    return m_Joint;
}

void Joint::Cleanup()
{
    if (KitJoint joint = GetLiveKitJoint(); !joint.IsNull())
        GetPhysicsSDK()->ReleaseJoint(joint);
    m_Joint = KitJoint();
}

void Joint::SetupFrames(KitJointDesc& desc, int mask)
{
    Vector3f anchor, axis, normal;
    CalculateWorldFrame(anchor, axis, normal);
    Transform* frames[2] = {TransformOf(*this), nullptr};
    // A connected body on an inactive game object has no actor: its side is the world.
    Rigidbody* connected = GetConnectedBody();
    if (IsOnActiveGameObject(connected))
        frames[1] = TransformOf(*connected);
    // Every frame sits in the slot of the actor it belongs to.
    const int ownSlot = OwnFrameSlot();
    // With own slot 0 the joint's own body fills slot 0 and the connected side slot 1; with own
    // slot 1 they swap.
    for (int side = 0; side < 2; ++side)
    {
        const int slot = side == 0 ? ownSlot : 1 - ownSlot;
        // A side without a Transform keeps the origin and identity, so its local frame equals the
        // world frame. For a world anchor of (0, 3, 0), an unrotated body at (0, 2, 0) gets (0, 1,
        // 0) and the world side gets (0, 3, 0).
        Vector3f position(0.0f, 0.0f, 0.0f);
        Quaternionf rotation = Quaternionf::identity;
        if (frames[side] != nullptr)
            frames[side]->GetPositionAndRotation(position, rotation);
        // Scale stays out: the kit's actor frames are unscaled.
        const Quaternionf inverse = Inverse(rotation);
        // Parts outside the mask keep what the descriptor already holds, which in UpdateFrames is
        // the live joint's own data.
        if (mask & kFrameAxes)
        {
            desc.localNormal[slot] = ToKit(inverse * normal);
            desc.localAxis[slot] = ToKit(inverse * axis);
        }
        if (mask & kFrameAnchors)
            desc.localAnchor[slot] = ToKit(inverse * (anchor - position));
    }
}

void Joint::SetupDescriptor(KitJointDesc& desc, int ownSlot)
{
    desc.maxForce = JointKitLimit(m_BreakForce);
    desc.maxTorque = JointKitLimit(m_BreakTorque);
    desc.userData = this;
    GameObject* gameObject = GetGameObject();
    const KitActor own = PrepareActor(gameObject != nullptr ? gameObject->QueryComponent<Rigidbody>() : nullptr);
    Rigidbody* connected = GetConnectedBody();
    const KitActor other = IsOnActiveGameObject(connected) ? PrepareActor(connected) : KitActor();
    const int otherSlot = 1 - ownSlot;
    bool changed = false;
    if (!(desc.actor[ownSlot] == own))
    {
        desc.actor[ownSlot] = own;
        changed = true;
    }
    if (!(desc.actor[otherSlot] == other))
    {
        desc.actor[otherSlot] = other;
        changed = true;
    }
    // The kit cannot move a joint between actors.
    if (changed)
        Cleanup();
    // Tested after the release above, so a joint dropped because its actors changed gets new
    // frames. One that stays alive keeps its frames: computing them again would take the bodies'
    // present poses as the new rest pose.
    if (!m_FramesSet || GetLiveKitJoint().IsNull())
    {
        SetupFrames(desc, kFrameAll);
        m_FramesSet = true;
    }
}

KitJointDesc Joint::StartDescriptor(KitJointType type)
{
    KitJointDesc desc;
    desc.type = type;
    if (KitJoint joint = GetLiveKitJoint(); !joint.IsNull())
    {
        PhysicsKit* kit = GetPhysicsSDK();
        // In another state the descriptor keeps its defaults, so SetupDescriptor sees a non-null
        // actor as a change and releases the old joint.
        if (kit->GetJointState(joint) == kKitJointSimulating)
            kit->SaveJointToDesc(joint, desc);
    }
    return desc;
}

void Joint::FinishCreate(const KitJointDesc& desc)
{
    PhysicsKit* kit = GetPhysicsSDK();
    if (kit == nullptr)
        return;
    // A descriptor the kit would refuse leaves the joint without a kit joint, silently; the next
    // Create tries again.
    if (!kit->IsValid(desc))
        return;
    if (KitJoint joint = GetLiveKitJoint(); !joint.IsNull())
        kit->LoadJointFromDesc(joint, desc);
    else
        m_Joint = kit->CreateJoint(GetMainScene(), desc);
}

void Joint::UpdateFrames(KitJointType type, int mask)
{
    if (!IsActive())
        return;
    KitJoint joint = GetLiveKitJoint();
    if (joint.IsNull())
        return;
    PhysicsKit* kit = GetPhysicsSDK();
    KitJointDesc desc;
    desc.type = type;
    // Saving first fills in the actors, limits and other settings, which loading the descriptor
    // would otherwise overwrite with defaults.
    kit->SaveJointToDesc(joint, desc);
    SetupFrames(desc, mask);
    // Must follow SetupFrames, which would overwrite the adjustment, and precede the validity
    // test. If the kit refuses the result, the live joint keeps its old frames while the fields
    // hold the new values.
    AdjustUpdatedFrames(desc);
    if (kit->IsValid(desc))
        kit->LoadJointFromDesc(joint, desc);
}
