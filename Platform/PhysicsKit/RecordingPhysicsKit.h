#pragma once
// A stand-in for the kit that simulates nothing: it records every call, in order, as one line
// of text ("SetGroupCollisionFlag(#1, 3, 5, 0)"), keeps what it was given so that getters
// answer it back, refuses the same descriptors as the real kit, and delivers reports that a
// test queued during the next FetchResults. Tests of the engine's physics use it to check the
// values passed to the kit and their order without a physics library.
//
// Text forms: handles "#index" (numbered from 1 in creation order, never reused), floats in
// the shortest form that reads back ("%g"), vectors "(x, y, z)", quaternions "(x, y, z, w)",
// poses "[quaternion position]", booleans 0 and 1.

#include "Platform/PhysicsKit/PhysicsKit.h"

#include <string>
#include <vector>

class RecordingPhysicsKit;

// A kit that records. The failing factory stands for a library that cannot start: it reports
// an internal error to the error stream and gives nothing.
std::unique_ptr<RecordingPhysicsKit> CreateRecordingPhysicsKit(const KitSdkDesc& desc);
std::unique_ptr<PhysicsKit> CreateFailingPhysicsKit(const KitSdkDesc& desc);

class RecordingPhysicsKit final : public PhysicsKit
{
public:
    explicit RecordingPhysicsKit(const KitSdkDesc& desc);
    ~RecordingPhysicsKit() override;

    // Every call so far, oldest first; the lines whose text starts with `prefix`.
    const std::vector<std::string>& Calls() const { return m_Calls; }
    std::vector<std::string> CallsStartingWith(const std::string& prefix) const;
    void ClearCalls() { m_Calls.clear(); }

    // Reports handed to the scene's report objects during its next FetchResults, in order.
    void QueueContact(KitScene scene, const KitContactPair& pair, uint32_t events);
    void QueueTrigger(KitScene scene, KitShape trigger, KitShape other, uint32_t status);
    void QueueJointBreak(KitScene scene, KitJoint joint, float impulse);
    // What the next scene queries answer (cleared by none: they answer it until changed).
    void SetRaycastAnswer(bool hit, const KitRaycastHit& answer = KitRaycastHit());
    void SetSleeping(KitActor actor, bool sleeping);
    // What a revolute joint's angle (rad) and velocity (rad/s) read until changed.
    void SetRevoluteReadout(KitJoint joint, float angle, float velocity);
    // Disables the joint as a break does, without reporting it: it reads broken until released.
    void SetJointBroken(KitJoint joint);
    // What a wheel's axle speed (rad/s) and contact read until changed.
    void SetWheelReadout(KitShape wheel, float axleSpeed, KitShape contactShape, const KitWheelContactData& contact = KitWheelContactData());
    // What every later controller move answers, and the shape hits the next move reports.
    void SetMoveAnswer(uint32_t flags, const std::vector<KitControllerShapeHit>& hits = {});
    // A live cloth's descriptor as it stands (values and flags changed since included); null for
    // a released one. Its receive buffers are the engine's: a test writes through them what a
    // step would.
    const KitClothDesc* GetClothDesc(KitCloth cloth) const;
    // Whether the next createCloth calls are refused (null) although the descriptor is valid.
    void SetRefuseCloths(bool refuse);

#include "Platform/PhysicsKit/PhysicsKitOverrides.inc"

private:
    struct State;
    std::unique_ptr<State> m_State;
    mutable std::vector<std::string> m_Calls;  // queries record too
    KitSdkDesc m_Desc;
};
