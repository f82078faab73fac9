/*
 * Builds the weld from a fully locked D6 descriptor and leaves frames, creation and break handling
 * to Joint.
 */
#include "Runtime/Dynamics/FixedJoint.h"

#include "Runtime/Dynamics/Rigidbody.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"

// Anchor and axis are not serialized here, though their setters still update the frames.
template<class TransferFunction>
void FixedJoint::Transfer(TransferFunction& transfer)
{
    Component::Transfer(transfer);
    transfer.Transfer(m_ConnectedBody, "m_ConnectedBody", kJointFieldMetaFlags);
    transfer.Transfer(m_BreakForce, "m_BreakForce");
    transfer.Transfer(m_BreakTorque, "m_BreakTorque");
}

IMPLEMENT_CLASS(FixedJoint)
IMPLEMENT_OBJECT_SERIALIZE(FixedJoint)

void FixedJoint::SetAxis(const Vector3f& axis)
{
    m_Axis = axis;
    UpdateFrames(KitJointType::D6, kFrameAxes);
}

void FixedJoint::SetAnchor(const Vector3f& anchor)
{
    m_Anchor = anchor;
    UpdateFrames(KitJointType::D6, kFrameAnchors);
}

void FixedJoint::Create()
{
    KitJointDesc desc = StartDescriptor(KitJointType::D6);
    KitD6Desc& d6 = desc.d6;
    // With all six motions locked, no limit or drive has to be filled in.
    d6.xMotion = d6.yMotion = d6.zMotion = kKitMotionLocked;
    d6.swing1Motion = d6.swing2Motion = d6.twistMotion = kKitMotionLocked;
    SetupDescriptor(desc, 0);
    FinishCreate(desc);
}
