#pragma once
// The abstract base of every joint (class 57). A joint ties the first Rigidbody of its game object
// to a connected body, or to the world, through one kit joint it owns: it exists only while the
// game object is active, and the component keeps the authored values (anchor and axis in its own
// Transform's local space, scale included; break force and torque, +infinity for never) and hands
// the kit unscaled body-local frames.
//
// The kit joint is named by a handle with a generation: when the kit releases it with an actor
// (the connected body deactivated, removed or moved between scenes) or after a break, the handle
// reads as absent, the setters only store and the next Create builds a new joint.
//
// Main thread only; the kit joint is only touched between steps.

#include "Platform/PhysicsKit/PhysicsKit.h"
#include "Runtime/BaseClasses/Component.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Math/Vector3.h"

class Rigidbody;

// The kit's stand-in for +infinity in force limits and distances.
constexpr float kJointLargestFloat = 3.40282347e38f;
// A finite copy of a limit for the kit: +infinity becomes the largest finite float.
float JointKitLimit(float value);
// Degrees to the kit's radians (value / 360 * 2 * pi) and back, in single precision.
float JointDegreesToRadians(float degrees);
float JointRadiansToDegrees(float radians);

// The serialized meta flags of the joints' fields.
constexpr UInt32 kJointFieldMetaFlags = 0x800;
constexpr UInt32 kJointVectorMetaFlags = 0x200800;

class Joint : public Component
{
    REGISTER_DERIVED_CLASS(Joint, Component)
public:
    Joint(MemLabelIdentifier label, ObjectCreationMode mode);
    ~Joint() override;

    void CompleteLoad(int mode) override;
    void CheckConsistency() override;
    void Reset() override;
    void Deactivate(int mode) override;

    // Virtual operations of every joint, in this order.
    virtual void SetAxis(const Vector3f& axis) = 0;
    virtual void SetAnchor(const Vector3f& anchor) = 0;
    // The joint's frame in world space: anchor point, unit axis, unit normal perpendicular to it.
    virtual void CalculateWorldFrame(Vector3f& anchor, Vector3f& axis, Vector3f& normal);
    // Creates the kit joint, or updates the live one, from the fields.
    virtual void Create() = 0;

    Rigidbody* GetConnectedBody() const;
    PPtr<Rigidbody> GetConnectedBodyPPtr() const { return m_ConnectedBody; }
    // Stores the body, then rebuilds when the game object is active, whether it changed or not.
    void SetConnectedBody(PPtr<Rigidbody> body);
    const Vector3f& GetAxis() const { return m_Axis; }
    const Vector3f& GetAnchor() const { return m_Anchor; }
    float GetBreakForce() const { return m_BreakForce; }
    float GetBreakTorque() const { return m_BreakTorque; }
    void SetBreakForce(float force);
    void SetBreakTorque(float torque);

    // Releases the kit joint, when one is alive, and clears the handle.
    void Cleanup();
    // The kit joint when it is still alive; a handle that went with its actor is cleared.
    KitJoint GetLiveKitJoint();
    // The break report: the kit disposes of the joint itself.
    void ForgetBrokenKitJoint() { m_Joint = KitJoint(); }

protected:
    // Frame parts written into the descriptor (bit 0 axes and normals, bit 1 anchors).
    enum { kFrameAxes = 1, kFrameAnchors = 2, kFrameAll = 3 };
    void SetupFrames(KitJointDesc& desc, int mask);
    // Break limits, user data, actors (releasing the kit joint when they changed) and, for a new
    // joint, the frames. ownSlot: the actor slot of the joint's own body.
    void SetupDescriptor(KitJointDesc& desc, int ownSlot);
    // A default descriptor of the kind, with a simulating joint's settings saved into it.
    KitJointDesc StartDescriptor(KitJointType type);
    // Loads the descriptor into the live joint, or creates one in the main scene (null when the
    // kit refuses it).
    void FinishCreate(const KitJointDesc& desc);
    // The axis and anchor setters' pattern: store first, then rewrite the live joint's frames.
    void UpdateFrames(KitJointType type, int mask);
    // A kind's own fix to frames rewritten by UpdateFrames.
    virtual void AdjustUpdatedFrames(KitJointDesc&) {}
    // The actor slot whose frame is the joint's own body's; the connected side takes the other.
    virtual int OwnFrameSlot() const { return 0; }
    bool HasLiveKitJoint() { return !GetLiveKitJoint().IsNull(); }

    KitJoint m_Joint;
    Vector3f m_Anchor;
    Vector3f m_Axis;
    bool m_FramesSet = false;
    float m_BreakForce;
    float m_BreakTorque;
    PPtr<Rigidbody> m_ConnectedBody;
};

int RegisterClass_Joint();
