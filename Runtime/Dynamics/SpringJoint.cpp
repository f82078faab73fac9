/*
 * Drives a kit distance joint from a stored range, spring and damper. Create writes all of them
 * into a new descriptor, while the setters store a value and then patch the live joint through
 * UpdateLive. Both paths share WriteRange, so the limits reach the kit in the same form. A value
 * set before the joint exists simply waits in its field for Create.
 */
#include "Runtime/Dynamics/SpringJoint.h"

#include "Runtime/Dynamics/PhysicsManager.h"
#include "Runtime/Dynamics/Rigidbody.h"
#include "Runtime/Serialize/SerializeMathTypes.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"

#include <algorithm>

namespace
{
// Maximum enforced, minimum enforced, spring on: a spring joint always uses all three.
constexpr uint32_t kSpringJointDistanceFlags = 1 | 2 | 4;
} // namespace

template<class TransferFunction>
void SpringJoint::Transfer(TransferFunction& transfer)
{
    Component::Transfer(transfer);
    transfer.Transfer(m_ConnectedBody, "m_ConnectedBody", kJointFieldMetaFlags);
    transfer.Transfer(m_Anchor, "m_Anchor", kJointVectorMetaFlags);
    transfer.Transfer(m_Spring, "m_Spring", kJointFieldMetaFlags);
    transfer.Transfer(m_Damper, "m_Damper", kJointFieldMetaFlags);
    transfer.Transfer(m_MinDistance, "m_MinDistance", kJointFieldMetaFlags);
    transfer.Transfer(m_MaxDistance, "m_MaxDistance", kJointFieldMetaFlags);
    transfer.Transfer(m_BreakForce, "m_BreakForce");
    transfer.Transfer(m_BreakTorque, "m_BreakTorque");
}

IMPLEMENT_CLASS(SpringJoint)
IMPLEMENT_OBJECT_SERIALIZE(SpringJoint)

void SpringJoint::Reset()
{
    Super::Reset();
    m_MinDistance = 0.0f;
    m_MaxDistance = 0.5f;
    m_Spring = 2.0f;
    m_Damper = 0.2f;
}

void SpringJoint::SetAxis(const Vector3f& axis)
{
    m_Axis = axis;
    UpdateFrames(KitJointType::Distance, kFrameAxes);
}

void SpringJoint::SetAnchor(const Vector3f& anchor)
{
    m_Anchor = anchor;
    UpdateFrames(KitJointType::Distance, kFrameAnchors);
}

// Orders the two limits on the way to the kit, so callers may set them one at a time in either
// order. A minimum of 2 with a maximum of 0.5 is sent as 0.5 to 2, while the fields keep what was
// set.
void SpringJoint::WriteRange(KitDistanceDesc& distance) const
{
    distance.minDistance = JointKitLimit(std::min(m_MinDistance, m_MaxDistance));
    distance.maxDistance = JointKitLimit(std::max(m_MinDistance, m_MaxDistance));
}

void SpringJoint::Create()
{
    KitJointDesc desc = StartDescriptor(KitJointType::Distance);
    desc.distance.spring = m_Spring;
    desc.distance.damper = m_Damper;
    WriteRange(desc.distance);
    // Added with |= so that flags already in the started descriptor survive.
    desc.distance.flags |= kSpringJointDistanceFlags;
    SetupDescriptor(desc, 0);
    FinishCreate(desc);
}

template<class Change>
void SpringJoint::UpdateLive(Change change)
{
    KitJoint joint = GetLiveKitJoint();
    if (joint.IsNull())
        return;
    PhysicsKit* kit = GetPhysicsSDK();
    KitJointDesc desc;
    desc.type = KitJointType::Distance;
    // The whole descriptor is read back first, so the settings that change does not touch are
    // loaded again as they were.
    kit->SaveJointToDesc(joint, desc);
    change(desc.distance);
    // A descriptor the kit finds invalid is dropped: the live joint keeps its former settings
    // although the field already holds the new value.
    if (kit->IsValid(desc))
        kit->LoadJointFromDesc(joint, desc);
}

void SpringJoint::SetMinDistance(float distance)
{
    m_MinDistance = distance;
    UpdateLive([this](KitDistanceDesc& d) { WriteRange(d); });
}

void SpringJoint::SetMaxDistance(float distance)
{
    m_MaxDistance = distance;
    UpdateLive([this](KitDistanceDesc& d) { WriteRange(d); });
}

void SpringJoint::SetSpring(float spring)
{
    m_Spring = spring;
    UpdateLive([this](KitDistanceDesc& d) { d.spring = m_Spring; });
}

void SpringJoint::SetDamper(float damper)
{
    m_Damper = damper;
    UpdateLive([this](KitDistanceDesc& d) { d.damper = m_Damper; });
}
