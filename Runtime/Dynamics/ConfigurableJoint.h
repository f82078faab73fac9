#pragma once
// The kit's six-degree-of-freedom joint almost field by field (class 153): per degree of freedom a
// motion (0 locked, 1 limited, 2 free), soft limits, drives, drive targets, projection, axes in
// local or world space, and the choice of which body takes the first actor slot. Linear values in
// metres, angles in degrees. Main thread only.

#include "Runtime/Dynamics/Joint.h"
#include "Runtime/Dynamics/JointRecords.h"
#include "Runtime/Math/Quaternion.h"

class ConfigurableJoint : public Joint
{
    REGISTER_DERIVED_CLASS(ConfigurableJoint, Joint)
    DECLARE_OBJECT_SERIALIZE()
public:
    ConfigurableJoint(MemLabelIdentifier label, ObjectCreationMode mode);

    void Reset() override;
    void SetAxis(const Vector3f& axis) override;
    void SetAnchor(const Vector3f& anchor) override;
    // The secondary axis gives the normal; world-space axes ignore the body's rotation.
    void CalculateWorldFrame(Vector3f& anchor, Vector3f& axis, Vector3f& normal) override;
    void Create() override;
    virtual void SetSecondaryAxis(const Vector3f& axis);

    // Hands every field to a live, unbroken kit joint.
    void UpdateKitJoint();
    void SetTargetPosition(const Vector3f& position);
    // Handed as stored.
    void SetTargetRotation(const Quaternionf& rotation);
    void SetTargetVelocity(const Vector3f& velocity);
    void SetTargetAngularVelocity(const Vector3f& velocity);
    // Both discard the kit joint and rebuild it at once when the game object is active.
    void SetConfiguredInWorldSpace(bool worldSpace);
    void SetSwapBodies(bool swap);

    // The fields whose setters store and then call UpdateKitJoint; scripts write them directly.
    int m_XMotion = kKitMotionFree, m_YMotion = kKitMotionFree, m_ZMotion = kKitMotionFree;
    int m_AngularXMotion = kKitMotionFree, m_AngularYMotion = kKitMotionFree, m_AngularZMotion = kKitMotionFree;
    SoftJointLimit m_LinearLimit;
    SoftJointLimit m_LowAngularXLimit;
    SoftJointLimit m_HighAngularXLimit;
    SoftJointLimit m_AngularYLimit;
    SoftJointLimit m_AngularZLimit;
    JointDrive m_XDrive, m_YDrive, m_ZDrive;
    JointDrive m_AngularYZDrive;
    JointDrive m_AngularXDrive;
    JointDrive m_SlerpDrive;
    int m_ProjectionMode = 0;
    float m_ProjectionDistance = 0.1f;
    float m_ProjectionAngle = 5.0f;
    int m_RotationDriveMode = 0;

    bool GetConfiguredInWorldSpace() const { return m_ConfiguredInWorldSpace; }
    bool GetSwapBodies() const { return m_SwapBodies; }
    const Vector3f& GetTargetPosition() const { return m_TargetPosition; }
    const Quaternionf& GetTargetRotation() const { return m_TargetRotation; }
    const Vector3f& GetTargetVelocity() const { return m_TargetVelocity; }
    const Vector3f& GetTargetAngularVelocity() const { return m_TargetAngularVelocity; }
    const Vector3f& GetSecondaryAxis() const { return m_SecondaryAxis; }

private:
    int OwnFrameSlot() const override { return m_SwapBodies ? 1 : 0; }
    void FillDescriptor(KitD6Desc& d6) const;
    void ResetFields();

    bool m_ConfiguredInWorldSpace = false;
    bool m_SwapBodies = false;
    Vector3f m_TargetPosition;
    Quaternionf m_TargetRotation;
    Vector3f m_TargetVelocity;
    Vector3f m_TargetAngularVelocity;
    Vector3f m_SecondaryAxis;
};

int RegisterClass_ConfigurableJoint();
