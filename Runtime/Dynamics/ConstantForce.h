#pragma once
// A behaviour (class 75) that pushes the Rigidbody of its own game object in every fixed step with
// a world force, a local force, a world torque and a local torque. Main thread only, inside the
// fixed step.

#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Misc/BehaviourManager.h"

class ConstantForce : public Behaviour
{
    REGISTER_DERIVED_CLASS(ConstantForce, Behaviour)
    DECLARE_OBJECT_SERIALIZE()
public:
    ConstantForce(MemLabelIdentifier label, ObjectCreationMode mode);
    ~ConstantForce() override;

    void Reset() override;
    // The four vectors, in mode 0 (force), on the first body of the game object; each call is
    // ignored for a kinematic body and otherwise wakes it.
    void FixedUpdate() override;
    // Joins the fixed-update list with execution order -1.
    void EnterUpdateList() override;
    void LeaveUpdateList() override;
    const BehaviourListNode& GetFixedUpdateNode() const { return m_FixedUpdateNode; }

    Vector3f m_Force;
    Vector3f m_RelativeForce;
    Vector3f m_Torque;
    Vector3f m_RelativeTorque;

private:
    BehaviourListNode m_FixedUpdateNode;
};

int RegisterClass_ConstantForce();
