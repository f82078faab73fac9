#pragma once
// A character moved as an upright capsule (class 143) that slides along obstacles, climbs steps up
// to "m_StepOffset" and refuses slopes steeper than "m_SlopeLimit" degrees, without being a
// simulated body. It owns one kit controller of the physics world's controller manager, while
// its game object is active and it is enabled; the controller's kinematic actor carries one
// capsule shape whose user data is this component, so raycasts, contacts and wheels see it as a
// collider. Moves write the transform back, keep the velocity and collision flags of the last
// move, and send "OnControllerColliderHit" for every shape the move met.
//
// Main thread only.

#include "Runtime/Dynamics/Collider.h"
#include "Runtime/Mono/ScriptingTypes.h"

struct RootMotionData;

// What a move met, as the kit reported it.
struct ControllerHitRecord
{
    Collider* collider;
    Vector3f point;
    Vector3f normal;
    Vector3f moveDirection;
    float moveLength;
};

class CharacterController : public Collider
{
    REGISTER_DERIVED_CLASS(CharacterController, Collider)
    DECLARE_OBJECT_SERIALIZE()
public:
    CharacterController(MemLabelIdentifier label, ObjectCreationMode mode);
    ~CharacterController() override;

    void CompleteLoad(int mode) override;
    void Reset() override;
    void ApplyContextDefaults() override;
    AABB GetBounds() override;
    void CreateShape(Rigidbody* ignoreRigidbody) override;
    void ScaleChanged() override;
    void Cleanup() override;
    void TransformChanged(int mask) override;

    static void InitializeClass();

    // World displacement, m; answers the kit's collision flags (1 sides, 2 above, 4 below), 0
    // without a kit controller.
    UInt32 Move(const Vector3f& displacement);
    // A horizontal speed in m/s with gravity of the world's own; answers whether it ends grounded.
    bool SimpleMove(const Vector3f& speed);
    bool IsGrounded() const { return (m_CollisionFlags & kKitControllerDown) != 0; }
    // Answers whether it moved the controller (false while disabled).
    bool ApplyRootMotion(RootMotionData& motion);

    const Vector3f& GetVelocity() const { return m_Velocity; }
    UInt32 GetCollisionFlags() const { return m_CollisionFlags; }
    float GetRadius() const { return m_Radius; }
    void SetRadius(float radius);
    float GetHeight() const { return m_Height; }
    void SetHeight(float height);
    const Vector3f& GetCenter() const { return m_Center; }
    void SetCenter(const Vector3f& center);
    float GetSlopeLimit() const { return m_SlopeLimit; }
    void SetSlopeLimit(float degrees);
    float GetStepOffset() const { return m_StepOffset; }
    void SetStepOffset(float offset);
    bool GetDetectCollisions() const { return m_DetectCollisions; }
    void SetDetectCollisions(bool detect);
    float GetSkinWidth() const { return m_SkinWidth; }
    float GetMinMoveDistance() const { return m_MinMoveDistance; }
    float GetVerticalSpeed() const { return m_VerticalSpeed; }

    KitController GetKitController() const { return m_Controller; }
    // The kit radius and the kit height between the hemisphere centres, each at least 1e-5.
    float GetScaledRadius() const;
    float GetScaledHeight() const;

private:
    // Whether the kit takes the scaled capsule, with one error when not.
    bool ScaledSizeUsable() const;
    void PushScaledSize();
    KitExtendedVec3 WorldCenter() const;
    void OnAnimatorMoveBuiltin(MessageData& data);

    KitController m_Controller;
    float m_MinMoveDistance = 0.0f;
    float m_SkinWidth = 0.0f;
    float m_SlopeLimit = 0.0f;
    float m_StepOffset = 0.0f;
    float m_Height = 0.0f;
    float m_Radius = 0.0f;
    Vector3f m_Center;
    bool m_DetectCollisions = true;
    float m_VerticalSpeed = 0.0f;
    Vector3f m_Velocity;
    Vector3f m_LastGroundedSpeed;
    UInt32 m_CollisionFlags = 0;
};

// A hit record as scripts receive it: a new managed ControllerColliderHit. The bindings install
// the function; without one the message carries no argument.
typedef ScriptingObjectPtr ControllerHitToManagedFunction(CharacterController& controller, const ControllerHitRecord& hit);
void SetControllerHitToManagedFunction(ControllerHitToManagedFunction* function);

int RegisterClass_CharacterController();
