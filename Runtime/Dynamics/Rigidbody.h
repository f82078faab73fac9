#pragma once
// The component that makes its game object a moving body (class 54). It owns one kit actor with a
// body part; the actor carries the shapes of the colliders on the game object and below it, down
// to the next body. The physics world writes the actor's pose back to the Transform after each
// fixed step; when something else moves the Transform, the body moves its actor. While the game
// object is inactive the actor waits, with its whole state, in the holding scene.
//
// Main thread only. Authored values are kept in the fields and pushed to the actor; getters read
// the kit where the kit is the authority (velocities, mass, flags).

#include "Platform/PhysicsKit/PhysicsKit.h"
#include "Runtime/BaseClasses/Component.h"
#include "Runtime/Dynamics/RootMotionData.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Misc/LinkedList.h"

#include <vector>

class Transform;
struct InterpolationNode;
struct RaycastHit;
struct MessageData;

// Bits of m_Constraints, the kit's body freeze flags.
enum RigidbodyConstraints
{
    kFreezePositionX = 2,
    kFreezePositionY = 4,
    kFreezePositionZ = 8,
    kFreezeRotationX = 16,
    kFreezeRotationY = 32,
    kFreezeRotationZ = 64,
    kFreezePosition = 14,
    kFreezeRotation = 112,
    kFreezeAll = 126,
};

enum RigidbodyInterpolation
{
    kNoInterpolation = 0,
    kInterpolate = 1,
    kExtrapolate = 2,
};

enum CollisionDetectionMode
{
    kDiscreteCollision = 0,
    kContinuousCollision = 1,
    kContinuousDynamicCollision = 2,
};

class Rigidbody : public Component
{
    REGISTER_DERIVED_CLASS(Rigidbody, Component)
    DECLARE_OBJECT_SERIALIZE()
public:
    Rigidbody(MemLabelIdentifier label, ObjectCreationMode mode);
    ~Rigidbody() override;

    void CompleteLoad(int mode) override;
    void CheckConsistency() override;
    void Reset() override;
    void MessageMaskChanged(int mask) override;
    void Deactivate(int mode) override;

    static void InitializeClass();

    // ---- Lifecycle ----
    // Makes sure the actor exists in the main (true) or the holding scene, keeping its state.
    void CreateActor(bool inMainScene);
    // Releases the actor; with recreateColliders its colliders rebuild elsewhere.
    void ReleaseActor(bool recreateColliders);
    void UpdateMassDistribution();
    void UpdateInterpolationNode();
    void SyncActorToTransform();
    void RegisterForWriteBack();
    void TransformChanged(int mask);
    void ApplyRootMotion(RootMotionData& motion);

    KitActor GetActor() const { return m_Actor; }
    bool IsInMainScene() const { return m_InMainScene; }
    // Set while a kinematic body's target came from its Transform: the world leaves its pose alone.
    bool GetKinematicTargetFromTransform() const { return m_KinematicTargetFromTransform != 0; }
    InterpolationNode* GetInterpolationNode() const { return m_InterpolationNode; }
    ListNode<Rigidbody>& GetDepthBucketLink() { return m_DepthBucketLink; }
    Transform* GetTransformPtr() const;

    // ---- Properties ----
    void SetMass(float mass);
    float GetMass() const;
    void SetDrag(float drag);
    float GetDrag() const;
    void SetAngularDrag(float drag);
    float GetAngularDrag() const;
    void SetUseGravity(bool use);
    bool GetUseGravity() const;
    void SetIsKinematic(bool kinematic);
    bool GetIsKinematic() const;
    // Bits outside 126 are dropped.
    void SetConstraints(int constraints);
    int GetConstraints() const;
    void SetFreezeRotation(bool freeze);
    bool GetFreezeRotation() const;
    void SetCollisionDetectionMode(int mode);
    int GetCollisionDetectionMode() const { return m_CollisionDetection; }
    void SetInterpolation(int mode);
    int GetInterpolation() const { return m_Interpolate; }

    Vector3f GetVelocity() const;
    void SetVelocity(const Vector3f& velocity);
    Vector3f GetAngularVelocity() const;
    void SetAngularVelocity(const Vector3f& velocity);
    // The mass from the solid shapes' volumes times the density; a density that is not a finite
    // number above 0 is refused with one error and changes nothing.
    void SetDensity(float density);

    // Forces in the kit's modes (0 force, 1 impulse, 2 velocity change, 5 acceleration); nothing
    // for a kinematic body; each wakes the body.
    void AddForce(const Vector3f& force, int mode = 0);
    void AddRelativeForce(const Vector3f& force, int mode = 0);
    void AddTorque(const Vector3f& torque, int mode = 0);
    void AddRelativeTorque(const Vector3f& torque, int mode = 0);
    void AddForceAtPosition(const Vector3f& force, const Vector3f& position, int mode = 0);
    // radius <= 1e-5: no falloff.
    void AddExplosionForce(float force, const Vector3f& position, float radius, float upwardsModifier, int mode = 0);
    void ClosestPointOnBounds(const Vector3f& point, Vector3f& closest, float& sqrDistance) const;
    Vector3f GetPointVelocity(const Vector3f& worldPoint) const;
    Vector3f GetRelativePointVelocity(const Vector3f& localPoint) const;

    Vector3f GetCenterOfMass() const;
    void SetCenterOfMass(const Vector3f& center);
    Vector3f GetWorldCenterOfMass() const;
    Quaternionf GetInertiaTensorRotation() const;
    void SetInertiaTensorRotation(const Quaternionf& rotation);
    Vector3f GetInertiaTensor() const;
    void SetInertiaTensor(const Vector3f& inertia);
    bool GetDetectCollisions() const;
    void SetDetectCollisions(bool detect);
    bool GetUseConeFriction() const;
    void SetUseConeFriction(bool use);

    Vector3f GetPosition() const;
    Quaternionf GetRotation() const;
    void SetPosition(const Vector3f& position);
    void SetRotation(const Quaternionf& rotation);
    void MovePosition(const Vector3f& position);
    void MoveRotation(const Quaternionf& rotation);

    void Sleep();
    bool IsSleeping() const;
    void WakeUp();
    void SetSolverIterationCount(int count);
    int GetSolverIterationCount() const;
    void SetSleepVelocity(float velocity);
    float GetSleepVelocity() const;
    void SetSleepAngularVelocity(float velocity);
    float GetSleepAngularVelocity() const;
    void SetMaxAngularVelocity(float velocity);
    float GetMaxAngularVelocity() const;

    // distance +infinity sweeps 1,000,000 m.
    bool SweepTest(const Vector3f& direction, float distance, RaycastHit& hit);
    // The answer lives in one array that every call reuses.
    const std::vector<RaycastHit>& SweepTestAll(const Vector3f& direction, float distance);

    // Authored values.
    float GetAuthoredMass() const { return m_Mass; }
    bool GetAutomaticMassDistribution() const { return m_ImplicitMassDistribution; }

private:
    void OnTransformChanged(MessageData& data);
    void OnAnimatorMoveBuiltin(MessageData& data);
    bool IsKinematicInKit() const;
    // A force or torque of the kit, ignored for a kinematic body, waking the body.
    void Push(void (PhysicsKit::*add)(KitActor, const KitVec3&, int, bool), const Vector3f& vector, int mode);
    void PlaceActor(const Vector3f* position, const Quaternionf* rotation, int mask);
    void ApplyConstraints(int constraints);
    void PlaceFromScript(const Vector3f* position, const Quaternionf* rotation, bool teleport);

    // The write-back reads the link, the actor and the kinematic-target flag of every body each
    // step: they lie together, next to the component's game object.
    ListNode<Rigidbody> m_DepthBucketLink;
    KitActor m_Actor;
    int m_KinematicTargetFromTransform = 0;
    float m_Mass = 1.0f;
    float m_Drag = 0.0f;
    float m_AngularDrag = 0.05f;
    bool m_InMainScene = false;
    bool m_ImplicitMassDistribution = true;
    bool m_UseGravity = true;
    bool m_IsKinematic = false;
    int m_Constraints = 0;
    int m_CollisionDetection = 0;
    int m_AppliedCollisionDetection = 0;
    UInt8 m_Interpolate = 0;
    InterpolationNode* m_InterpolationNode = nullptr;
};

int RegisterClass_Rigidbody();
