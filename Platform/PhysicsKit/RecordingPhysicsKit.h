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

    bool SetParameter(int parameter, float value) override;
    float GetParameter(int parameter) const override;

    KitScene CreateScene(const KitSceneDesc& desc) override;
    void ReleaseScene(KitScene scene) override;
    void SetGravity(KitScene scene, const KitVec3& gravity) override;
    KitVec3 GetGravity(KitScene scene) const override;
    void SetTiming(KitScene scene, float maxTimestep, uint32_t maxIterations, bool variableStep) override;
    void SetActorGroupPairFlags(KitScene scene, uint16_t group0, uint16_t group1, uint32_t flags) override;
    uint32_t GetActorGroupPairFlags(KitScene scene, uint16_t group0, uint16_t group1) const override;
    void SetGroupCollisionFlag(KitScene scene, uint16_t group0, uint16_t group1, bool collide) override;
    bool GetGroupCollisionFlag(KitScene scene, uint16_t group0, uint16_t group1) const override;
    void SetShapePairFlags(KitShape shape0, KitShape shape1, uint32_t flags) override;
    uint32_t GetShapePairFlags(KitShape shape0, KitShape shape1) const override;
    void SetUserContactReport(KitScene scene, KitContactReport* report) override;
    KitContactReport* GetUserContactReport(KitScene scene) const override;
    void SetUserTriggerReport(KitScene scene, KitTriggerReport* report) override;
    KitTriggerReport* GetUserTriggerReport(KitScene scene) const override;
    void SetUserNotify(KitScene scene, KitUserNotify* notify) override;
    KitUserNotify* GetUserNotify(KitScene scene) const override;
    uint32_t GetActorCount(KitScene scene) const override;
    uint32_t GetStaticShapeCount(KitScene scene) const override;
    uint32_t GetJointCount(KitScene scene) const override;
    bool HasAwakeBodies(KitScene scene) const override;

    bool Simulate(KitScene scene, float elapsed) override;
    void FlushStream(KitScene scene) override;
    void FlushCaches(KitScene scene) override;
    bool FetchResults(KitScene scene, bool block) override;

    uint16_t CreateMaterial(KitScene scene, const KitMaterialDesc& desc) override;
    void ReleaseMaterial(KitScene scene, uint16_t index) override;
    bool GetMaterialDesc(KitScene scene, uint16_t index, KitMaterialDesc& out) const override;
    bool LoadMaterialFromDesc(KitScene scene, uint16_t index, const KitMaterialDesc& desc) override;
    void SetMaterialValue(KitScene scene, uint16_t index, KitMaterialValue which, float value) override;
    void SetMaterialDirOfAnisotropy(KitScene scene, uint16_t index, const KitVec3& direction) override;
    void SetMaterialFlags(KitScene scene, uint16_t index, uint32_t flags) override;
    uint32_t GetMaterialFlags(KitScene scene, uint16_t index) const override;
    void SetMaterialFrictionCombineMode(KitScene scene, uint16_t index, int mode) override;
    void SetMaterialRestitutionCombineMode(KitScene scene, uint16_t index, int mode) override;

    bool IsValid(const KitShapeDesc& desc) const override;
    bool IsValid(const KitActorDesc& desc) const override;
    bool IsValid(const KitMaterialDesc& desc) const override;
    bool IsValid(const KitJointDesc& desc) const override;

    KitActor CreateActor(KitScene scene, const KitActorDesc& desc) override;
    void ReleaseActor(KitActor actor) override;
    KitScene GetScene(KitActor actor) const override;
    void* GetUserData(KitActor actor) const override;
    void SetUserData(KitActor actor, void* userData) override;
    bool IsDynamic(KitActor actor) const override;
    uint32_t GetShapeCount(KitActor actor) const override;
    KitShape GetShape(KitActor actor, uint32_t index) const override;
    KitShape CreateShape(KitActor actor, const KitShapeDesc& desc) override;
    void ReleaseShape(KitShape shape) override;
    void SetGroup(KitActor actor, uint16_t group) override;
    uint16_t GetGroup(KitActor actor) const override;
    void RaiseActorFlag(KitActor actor, uint32_t flag) override;
    void ClearActorFlag(KitActor actor, uint32_t flag) override;
    bool ReadActorFlag(KitActor actor, uint32_t flag) const override;

    KitPose GetGlobalPose(KitActor actor) const override;
    void SetGlobalPose(KitActor actor, const KitPose& pose) override;
    void SetGlobalPosition(KitActor actor, const KitVec3& position) override;
    void SetGlobalOrientation(KitActor actor, const KitQuat& rotation) override;
    void MoveGlobalPose(KitActor actor, const KitPose& pose) override;
    void MoveGlobalPosition(KitActor actor, const KitVec3& position) override;
    void MoveGlobalOrientation(KitActor actor, const KitQuat& rotation) override;

    void RaiseBodyFlag(KitActor actor, uint32_t flag) override;
    void ClearBodyFlag(KitActor actor, uint32_t flag) override;
    bool ReadBodyFlag(KitActor actor, uint32_t flag) const override;
    void SetMass(KitActor actor, float mass) override;
    float GetMass(KitActor actor) const override;
    bool UpdateMassFromShapes(KitActor actor, float density, float totalMass) override;
    void SetCMassOffsetLocalPose(KitActor actor, const KitPose& pose) override;
    void SetCMassOffsetLocalPosition(KitActor actor, const KitVec3& position) override;
    void SetCMassOffsetLocalOrientation(KitActor actor, const KitQuat& rotation) override;
    KitPose GetCMassLocalPose(KitActor actor) const override;
    KitVec3 GetCMassGlobalPosition(KitActor actor) const override;
    void SetMassSpaceInertiaTensor(KitActor actor, const KitVec3& inertia) override;
    KitVec3 GetMassSpaceInertiaTensor(KitActor actor) const override;
    void SetLinearDamping(KitActor actor, float damping) override;
    float GetLinearDamping(KitActor actor) const override;
    void SetAngularDamping(KitActor actor, float damping) override;
    float GetAngularDamping(KitActor actor) const override;
    void SetLinearVelocity(KitActor actor, const KitVec3& velocity) override;
    KitVec3 GetLinearVelocity(KitActor actor) const override;
    void SetAngularVelocity(KitActor actor, const KitVec3& velocity) override;
    KitVec3 GetAngularVelocity(KitActor actor) const override;
    void SetMaxAngularVelocity(KitActor actor, float maxVelocity) override;
    float GetMaxAngularVelocity(KitActor actor) const override;
    void SetSleepLinearVelocity(KitActor actor, float threshold) override;
    float GetSleepLinearVelocity(KitActor actor) const override;
    void SetSleepAngularVelocity(KitActor actor, float threshold) override;
    float GetSleepAngularVelocity(KitActor actor) const override;
    void SetSolverIterationCount(KitActor actor, uint32_t count) override;
    uint32_t GetSolverIterationCount(KitActor actor) const override;
    void SetCCDMotionThreshold(KitActor actor, float threshold) override;
    bool IsSleeping(KitActor actor) const override;
    void WakeUp(KitActor actor, float wakeCounter) override;
    void PutToSleep(KitActor actor) override;
    KitVec3 GetPointVelocity(KitActor actor, const KitVec3& worldPoint) const override;
    KitVec3 GetLocalPointVelocity(KitActor actor, const KitVec3& localPoint) const override;
    void AddForce(KitActor actor, const KitVec3& force, int mode, bool wakeUp) override;
    void AddLocalForce(KitActor actor, const KitVec3& force, int mode, bool wakeUp) override;
    void AddTorque(KitActor actor, const KitVec3& torque, int mode, bool wakeUp) override;
    void AddLocalTorque(KitActor actor, const KitVec3& torque, int mode, bool wakeUp) override;
    void AddForceAtPos(KitActor actor, const KitVec3& force, const KitVec3& worldPos, int mode, bool wakeUp) override;
    bool SaveBodyToDesc(KitActor actor, KitBodyDesc& out) const override;
    uint32_t LinearSweep(KitActor actor, const KitVec3& motion, uint32_t flags, uint32_t maxHits, KitSweepHit* hits) const override;

    KitActor GetActor(KitShape shape) const override;
    KitShapeType GetType(KitShape shape) const override;
    void* GetUserData(KitShape shape) const override;
    void SetUserData(KitShape shape, void* userData) override;
    void SetFlag(KitShape shape, uint32_t flag, bool value) override;
    bool GetFlag(KitShape shape, uint32_t flag) const override;
    uint32_t GetFlags(KitShape shape) const override;
    void SetGroup(KitShape shape, uint16_t group) override;
    uint16_t GetGroup(KitShape shape) const override;
    void SetMaterial(KitShape shape, uint16_t materialIndex) override;
    uint16_t GetMaterial(KitShape shape) const override;
    void SetLocalPose(KitShape shape, const KitPose& pose) override;
    KitPose GetLocalPose(KitShape shape) const override;
    void SetGlobalPose(KitShape shape, const KitPose& pose) override;
    KitPose GetGlobalPose(KitShape shape) const override;
    KitBounds GetWorldBounds(KitShape shape) const override;
    void SetBoxDimensions(KitShape shape, const KitVec3& halfExtents) override;
    KitVec3 GetBoxDimensions(KitShape shape) const override;
    void SetRadius(KitShape shape, float radius) override;
    float GetRadius(KitShape shape) const override;
    void SetHeight(KitShape shape, float height) override;
    float GetHeight(KitShape shape) const override;
    KitCCDSkeleton GetCCDSkeleton(KitShape shape) const override;
    KitConvexMesh GetConvexMesh(KitShape shape) const override;
    KitTriangleMesh GetTriangleMesh(KitShape shape) const override;
    uint32_t GetMeshFlags(KitShape shape) const override;
    bool Raycast(KitShape shape, const KitRay& ray, float maxDistance, KitRaycastHit& hit) const override;
    bool OverlapSphere(KitShape shape, const KitVec3& center, float radius) const override;

    KitConvexMesh CreateConvexMesh(const KitMeshDesc& desc) override;
    void ReleaseConvexMesh(KitConvexMesh mesh) override;
    KitTriangleMesh CreateTriangleMesh(const KitMeshDesc& desc) override;
    KitConvexMesh CreateConvexMesh(KitStream& cooked) override;
    KitTriangleMesh CreateTriangleMesh(KitStream& cooked) override;
    void ReleaseTriangleMesh(KitTriangleMesh mesh) override;
    KitCCDSkeleton CreateCCDSkeleton(const KitMeshDesc& desc) override;
    void ReleaseCCDSkeleton(KitCCDSkeleton skeleton) override;
    uint32_t GetReferenceCount(KitConvexMesh mesh) const override;
    uint32_t GetReferenceCount(KitTriangleMesh mesh) const override;

    bool RaycastClosestShape(KitScene scene, const KitRay& ray, uint32_t shapesType, KitRaycastHit& hit, uint32_t groups, float maxDistance) const override;
    bool RaycastAnyShape(KitScene scene, const KitRay& ray, uint32_t shapesType, uint32_t groups, float maxDistance) const override;
    uint32_t RaycastAllShapes(KitScene scene, const KitRay& ray, uint32_t shapesType, uint32_t groups, float maxDistance, std::vector<KitRaycastHit>& hits) const override;
    uint32_t LinearCapsuleSweep(KitScene scene, const KitCapsule& capsule, const KitVec3& motion, uint32_t flags, uint32_t groups, uint32_t maxHits, KitSweepHit* hits) const override;
    uint32_t LinearSphereSweep(KitScene scene, const KitVec3& center, float radius, const KitVec3& motion, uint32_t flags, uint32_t groups, uint32_t maxHits, KitSweepHit* hits) const override;
    uint32_t LinearBoxSweep(KitScene scene, const KitOrientedBox& box, const KitVec3& motion, uint32_t flags, uint32_t groups, uint32_t maxHits, KitSweepHit* hits) const override;
    uint32_t OverlapSphereShapes(KitScene scene, const KitVec3& center, float radius, uint32_t shapesType, uint32_t groups, std::vector<KitShape>& shapes) const override;
    uint32_t OverlapCapsuleShapes(KitScene scene, const KitCapsule& capsule, uint32_t shapesType, uint32_t groups, std::vector<KitShape>& shapes) const override;
    uint32_t OverlapOBBShapes(KitScene scene, const KitOrientedBox& box, uint32_t shapesType, uint32_t groups, std::vector<KitShape>& shapes) const override;
    uint32_t OverlapAABBShapes(KitScene scene, const KitBounds& bounds, uint32_t shapesType, uint32_t groups, uint32_t maxShapes, KitShape* shapes) const override;
    bool CheckOverlapSphere(KitScene scene, const KitVec3& center, float radius, uint32_t shapesType, uint32_t groups) const override;
    bool CheckOverlapCapsule(KitScene scene, const KitCapsule& capsule, uint32_t shapesType, uint32_t groups) const override;

    KitJoint CreateJoint(KitScene scene, const KitJointDesc& desc) override;
    void ReleaseJoint(KitJoint joint) override;
    bool SaveJointToDesc(KitJoint joint, KitJointDesc& out) const override;
    bool LoadJointFromDesc(KitJoint joint, const KitJointDesc& desc) override;
    int GetJointState(KitJoint joint) const override;
    bool IsJointAlive(KitJoint joint) const override;
    void* GetUserData(KitJoint joint) const override;
    void SetBreakable(KitJoint joint, float maxForce, float maxTorque) override;
    float GetRevoluteAngle(KitJoint joint) const override;
    float GetRevoluteVelocity(KitJoint joint) const override;
    void SetRevoluteLimits(KitJoint joint, const KitJointLimitSoft& low, const KitJointLimitSoft& high) override;
    void SetRevoluteMotor(KitJoint joint, float velocity, float maxForce, bool freeSpin) override;
    void SetRevoluteSpring(KitJoint joint, float spring, float damper, float target) override;
    uint32_t GetRevoluteFlags(KitJoint joint) const override;
    void SetRevoluteFlags(KitJoint joint, uint32_t flags) override;
    void SetD6DriveOrientation(KitJoint joint, const KitQuat& rotation) override;
    void SetD6DriveAngularVelocity(KitJoint joint, const KitVec3& velocity) override;
    void SetD6DrivePosition(KitJoint joint, const KitVec3& position) override;
    void SetD6DriveLinearVelocity(KitJoint joint, const KitVec3& velocity) override;

    void SetSuspensionTravel(KitShape wheel, float travel) override;
    float GetSuspensionTravel(KitShape wheel) const override;
    void SetSuspension(KitShape wheel, const KitSpringDesc& spring) override;
    KitSpringDesc GetSuspension(KitShape wheel) const override;
    void SetLongitudinalTireForceFunction(KitShape wheel, const KitTireFunctionDesc& function) override;
    KitTireFunctionDesc GetLongitudinalTireForceFunction(KitShape wheel) const override;
    void SetLateralTireForceFunction(KitShape wheel, const KitTireFunctionDesc& function) override;
    KitTireFunctionDesc GetLateralTireForceFunction(KitShape wheel) const override;
    void SetInverseWheelMass(KitShape wheel, float inverseMass) override;
    float GetInverseWheelMass(KitShape wheel) const override;
    void SetMotorTorque(KitShape wheel, float torque) override;
    float GetMotorTorque(KitShape wheel) const override;
    void SetBrakeTorque(KitShape wheel, float torque) override;
    float GetBrakeTorque(KitShape wheel) const override;
    void SetSteerAngle(KitShape wheel, float angle) override;
    float GetSteerAngle(KitShape wheel) const override;
    float GetAxleSpeed(KitShape wheel) const override;
    KitShape GetContact(KitShape wheel, KitWheelContactData& contact) const override;

    KitControllerManager CreateControllerManager(KitAllocator* allocator) override;
    void ReleaseControllerManager(KitControllerManager manager) override;
    KitController CreateController(KitControllerManager manager, KitScene scene, const KitCapsuleControllerDesc& desc) override;
    void ReleaseController(KitController controller) override;
    uint32_t Move(KitController controller, const KitVec3& displacement, uint32_t groups, float minDistance, float sharpness) override;
    KitExtendedVec3 GetPosition(KitController controller) const override;
    void SetPosition(KitController controller, const KitExtendedVec3& position) override;
    KitActor GetActor(KitController controller) const override;
    void SetControllerRadius(KitController controller, float radius) override;
    void SetControllerHeight(KitController controller, float height) override;
    void SetStepOffset(KitController controller, float offset) override;
    void SetCollision(KitController controller, bool enabled) override;
    void ReportSceneChanged(KitController controller) override;

    KitClothMesh CreateClothMesh(KitStream& cooked) override;
    void ReleaseClothMesh(KitClothMesh mesh) override;
    uint32_t GetReferenceCount(KitClothMesh mesh) const override;
    KitCloth CreateCloth(KitScene scene, const KitClothDesc& desc) override;
    void ReleaseCloth(KitScene scene, KitCloth cloth) override;
    uint32_t GetClothCount(KitScene scene) const override;
    KitCloth GetCloth(KitScene scene, uint32_t index) const override;
    KitClothMesh GetClothMesh(KitCloth cloth) const override;
    void* GetUserData(KitCloth cloth) const override;
    void SetFlags(KitCloth cloth, uint32_t flags) override;
    uint32_t GetFlags(KitCloth cloth) const override;
    void SetClothValue(KitCloth cloth, KitClothValue which, float value) override;
    float GetClothValue(KitCloth cloth, KitClothValue which) const override;
    void SetGroup(KitCloth cloth, uint16_t group) override;
    void SetExternalAcceleration(KitCloth cloth, const KitVec3& acceleration) override;
    KitVec3 GetExternalAcceleration(KitCloth cloth) const override;
    bool IsSleeping(KitCloth cloth) const override;
    void WakeUp(KitCloth cloth, float wakeCounter) override;
    void PutToSleep(KitCloth cloth) override;
    void AddDirectedForceAtPos(KitCloth cloth, const KitVec3& position, const KitVec3& force, float radius, int mode) override;
    void AttachToShape(KitCloth cloth, KitShape shape, uint32_t flags) override;
    void DetachFromShape(KitCloth cloth, KitShape shape) override;
    uint32_t GetNumberOfParticles(KitCloth cloth) const override;
    void SetPositions(KitCloth cloth, const void* positions, uint32_t strideBytes) override;
    void SetConstrainPositions(KitCloth cloth, const void* positions, uint32_t strideBytes) override;
    void SetConstrainNormals(KitCloth cloth, const void* normals, uint32_t strideBytes) override;
    void SetConstrainCoefficients(KitCloth cloth, const KitClothConstrainCoefficients* coefficients, uint32_t strideBytes) override;

private:
    struct State;
    std::unique_ptr<State> m_State;
    mutable std::vector<std::string> m_Calls;  // queries record too
    KitSdkDesc m_Desc;
};
