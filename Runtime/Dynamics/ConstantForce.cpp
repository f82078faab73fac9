#include "Runtime/Dynamics/ConstantForce.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Dynamics/Rigidbody.h"
#include "Runtime/Serialize/SerializeMathTypes.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"

namespace
{
// Before the default order 0: forces are in place when the other fixed updates run.
constexpr int kConstantForceExecutionOrder = -1;
const Vector3f kZero(0.0f, 0.0f, 0.0f);
} // namespace

ConstantForce::ConstantForce(MemLabelIdentifier label, ObjectCreationMode mode)
    : Behaviour(label, mode), m_Force(kZero), m_RelativeForce(kZero), m_Torque(kZero), m_RelativeTorque(kZero), m_FixedUpdateNode(this)
{
}

// The node leaves its list before the Behaviour part goes.
ConstantForce::~ConstantForce() { m_FixedUpdateNode.RemoveFromList(); }

template<class TransferFunction>
void ConstantForce::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Force, "m_Force");
    transfer.Transfer(m_RelativeForce, "m_RelativeForce");
    transfer.Transfer(m_Torque, "m_Torque");
    transfer.Transfer(m_RelativeTorque, "m_RelativeTorque");
}

IMPLEMENT_CLASS(ConstantForce)
IMPLEMENT_OBJECT_SERIALIZE(ConstantForce)

void ConstantForce::Reset()
{
    Super::Reset();
    m_Force = m_RelativeForce = m_Torque = m_RelativeTorque = kZero;
}

void ConstantForce::FixedUpdate()
{
    GameObject* gameObject = GetGameObject();
    Rigidbody* body = gameObject != nullptr ? gameObject->QueryComponent<Rigidbody>() : nullptr;
    // The body may have been removed since: then there is nothing to push.
    if (body == nullptr)
        return;
    body->AddForce(m_Force, 0);
    body->AddRelativeForce(m_RelativeForce, 0);
    body->AddTorque(m_Torque, 0);
    body->AddRelativeTorque(m_RelativeTorque, 0);
}

void ConstantForce::EnterUpdateList() { GetFixedBehaviourManager().AddBehaviour(m_FixedUpdateNode, kConstantForceExecutionOrder); }

void ConstantForce::LeaveUpdateList() { GetFixedBehaviourManager().RemoveBehaviour(m_FixedUpdateNode); }
