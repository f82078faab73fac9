#pragma once
// A vehicle wheel (class 146) as the kit's wheel shape: a wheel of "m_Radius" on a suspension of
// "m_SuspensionDistance" travel with the spring "m_SuspensionSpring", and two tire friction curves
// that turn slip into force. It only exists on a rigid body, never uses a physic material (the
// tire model supplies the friction), keeps its drive inputs (motor torque, brake torque, steer
// angle) in the kit shape only, and wakes its body on every change. Only the Y scale counts.
// Main thread only.

#include "Runtime/Dynamics/Collider.h"
#include "Runtime/Dynamics/JointRecords.h"

// The tire force curve: rising from (0, 0) to the extremum, falling to the asymptote and flat
// beyond, scaled by the stiffness factor. 20 bytes, the managed record's layout.
struct WheelFrictionCurve
{
    DECLARE_SERIALIZED_TYPE(WheelFrictionCurve)
    float extremumSlip = 0.0f;
    float extremumValue = 0.0f;
    float asymptoteSlip = 0.0f;
    float asymptoteValue = 0.0f;
    float stiffnessFactor = 0.0f;
    bool operator==(const WheelFrictionCurve&) const = default;
};
static_assert(sizeof(WheelFrictionCurve) == 20);

// The wheel's ground contact as scripts read it; the collider is the one that was hit.
struct WheelHit
{
    Vector3f point;
    Vector3f normal;
    Vector3f forwardDir;
    Vector3f sidewaysDir;
    float force = 0.0f;
    float forwardSlip = 0.0f;
    float sidewaysSlip = 0.0f;
    Collider* collider = nullptr;
};

class WheelCollider : public Collider
{
    REGISTER_DERIVED_CLASS(WheelCollider, Collider)
    DECLARE_OBJECT_SERIALIZE()
public:
    WheelCollider(MemLabelIdentifier label, ObjectCreationMode mode);

    void CompleteLoad(int mode) override;
    void Reset() override;
    void ApplyContextDefaults() override;
    void CreateShape(Rigidbody* ignoreRigidbody) override;
    void ScaleChanged() override;
    bool ComputeLocalPose(Transform& own, Transform& body, ColliderPose& pose) override;
    void TransformChanged(int mask) override;
    void SetStaticPose() override;

    static void InitializeClass();

    const Vector3f& GetCenter() const { return m_Center; }
    void SetCenter(const Vector3f& center);
    float GetRadius() const { return m_Radius; }
    void SetRadius(float radius);
    float GetSuspensionDistance() const { return m_SuspensionDistance; }
    void SetSuspensionDistance(float distance);
    const JointSpring& GetSuspensionSpring() const { return m_SuspensionSpring; }
    void SetSuspensionSpring(const JointSpring& spring);
    const WheelFrictionCurve& GetForwardFriction() const { return m_ForwardFriction; }
    void SetForwardFriction(const WheelFrictionCurve& curve);
    const WheelFrictionCurve& GetSidewaysFriction() const { return m_SidewaysFriction; }
    void SetSidewaysFriction(const WheelFrictionCurve& curve);
    float GetMass() const { return m_Mass; }
    // Stores max(1e-5, mass) when it differs from the stored mass, so the inverse stays finite.
    void SetMass(float mass);

    // The drive inputs live in the kit shape only: without a shape setters do nothing and
    // getters answer 0. Torques in N*m, the steer angle in degrees.
    float GetMotorTorque() const;
    void SetMotorTorque(float torque);
    float GetBrakeTorque() const;
    void SetBrakeTorque(float torque);
    float GetSteerAngle() const;
    void SetSteerAngle(float degrees);
    bool IsGrounded() const;
    // Revolutions per minute of the axle.
    float GetRpm() const;
    // False without a shape or a contact; the hit is then left as it was.
    bool GetGroundHit(WheelHit& hit) const;

    float GetScaledRadius() const;
    float GetScaledSuspensionDistance() const;

private:
    void WakeBody();
    void OnTransformChangedMessage(MessageData& data);

    Vector3f m_Center;
    JointSpring m_SuspensionSpring;
    WheelFrictionCurve m_ForwardFriction;
    WheelFrictionCurve m_SidewaysFriction;
    float m_Radius = 0.0f;
    float m_SuspensionDistance = 0.0f;
    float m_Mass = 0.0f;
};

int RegisterClass_WheelCollider();
