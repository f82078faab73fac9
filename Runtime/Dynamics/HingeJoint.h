#pragma once
// A joint that lets its body turn about one axis through the anchor (class 59): a revolute kit
// joint with an optional limit pair, spring and motor, whose records are handed over whether or
// not their flag is set (the flags alone decide). Reports the hinge angle (degrees) and angular
// velocity (degrees per second), measured from the normal of the joint's frame. Main thread only.

#include "Runtime/Dynamics/Joint.h"
#include "Runtime/Dynamics/JointRecords.h"

class HingeJoint : public Joint
{
    REGISTER_DERIVED_CLASS(HingeJoint, Joint)
    DECLARE_OBJECT_SERIALIZE()
public:
    HingeJoint(MemLabelIdentifier label, ObjectCreationMode mode) : Joint(label, mode) {}

    void SetAxis(const Vector3f& axis) override;
    void SetAnchor(const Vector3f& anchor) override;
    void Create() override;

    const JointMotor& GetMotor() const { return m_Motor; }
    const JointSpring& GetSpring() const { return m_Spring; }
    const JointLimits& GetLimits() const { return m_Limits; }
    void SetMotor(const JointMotor& motor);
    void SetSpring(const JointSpring& spring);
    // Also hands the motor again.
    void SetLimits(const JointLimits& limits);
    bool GetUseMotor() const { return m_UseMotor; }
    bool GetUseLimits() const { return m_UseLimits; }
    bool GetUseSpring() const { return m_UseSpring; }
    // Each changes only its bit of the live joint's flags.
    void SetUseMotor(bool use);
    void SetUseLimits(bool use);
    void SetUseSpring(bool use);
    // 0 without a kit joint.
    float GetAngle();
    float GetVelocity();

private:
    void SetFlag(uint32_t bit, bool on);

    JointLimits m_Limits;
    JointSpring m_Spring;
    JointMotor m_Motor;
    bool m_UseLimits = false;
    bool m_UseMotor = false;
    bool m_UseSpring = false;
};

int RegisterClass_HingeJoint();
