#pragma once
// The component that walks its game object on the active navigation mesh. While enabled and
// active it holds one crowd member; the manager steps the crowd and then lets each agent decide
// whether it stopped, plan again and write its pose back. Distances are world units, speeds units
// per second, the angular speed degrees per second. Main thread only.

#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/NavMesh/NavMeshPath.h"

struct dtCrowdMember;
struct dtCrowdMemberParams;
class dtCrowdSystem;
class dtNavFilter;
class NavMesh;
class Transform;

// Shared with the managed struct: 40 bytes.
struct OffMeshLinkData
{
    SInt32 valid = 0;
    SInt32 activated = 0;
    SInt32 instanceID = 0; // of the link's OffMeshLink component, 0 when none
    SInt32 linkType = 0;
    Vector3f startPos = Vector3f(0, 0, 0);
    Vector3f endPos = Vector3f(0, 0, 0);
};
static_assert(sizeof(OffMeshLinkData) == 40, "OffMeshLinkData is 40 bytes");

class NavMeshAgent : public Behaviour
{
    REGISTER_DERIVED_CLASS(NavMeshAgent, Behaviour)
    DECLARE_OBJECT_SERIALIZE()
public:
    enum StateBits
    {
        kUpdatePosition = 1 << 0,
        kUpdateRotation = 1 << 1,
        kWithinStoppingDistance = 1 << 2,
        kStopped = 1 << 3,
        kUpdatesHalted = 1 << 4,
    };

    NavMeshAgent(MemLabelIdentifier label, ObjectCreationMode mode);
    ~NavMeshAgent() override;

    static void InitializeClass();

    void Reset() override;
    void CheckConsistency() override;
    void CompleteLoad(int mode) override;
    void ApplyContextDefaults() override;
    void EnterUpdateList() override { AddToCrowd(); }
    void LeaveUpdateList() override { RemoveFromCrowd(); }

    void AddToCrowd();
    void RemoveFromCrowd();
    void UpdateActiveAgentParameters();
    void FillAgentParams(dtCrowdMemberParams& params);
    // Once per frame after the crowd step (seconds).
    void UpdateState(float deltaTime);
    void OnTransformChanged(int changeMask);

    bool IsPlaced() const { return m_Handle != -1; }
    int GetHandle() const { return m_Handle; }
    UInt8 GetStateFlags() const { return m_State; }
    float GetYaw() const { return m_Yaw; }

    // Destinations and paths.
    bool SetDestination(const Vector3f& target);
    Vector3f GetDestination() const;
    void ResetPath();
    bool HasPath() const;
    bool PathPending() const;
    bool IsPathStale() const;
    int GetPathStatus() const;
    Vector3f GetPathEndPosition();
    float GetRemainingDistance() const;
    int CalculatePolygonPath(const Vector3f& target, NavMeshPath& path);
    bool SetPath(const NavMeshPath& path);
    int CopyPathTo(NavMeshPath& path) const;

    // Motion.
    bool Warp(const Vector3f& position);
    void Move(const Vector3f& offset);
    void Stop(bool stopUpdates);
    void Resume();
    Vector3f GetVelocity() const;
    void SetVelocity(const Vector3f& velocity);
    Vector3f GetDesiredVelocity() const;
    Vector3f GetNextPosition();
    void SetNextPosition(const Vector3f& position);
    Vector3f GetSteeringTarget();

    // Off-mesh links.
    bool IsOnOffMeshLink() const;
    void CompleteOffMeshLink();
    void ActivateCurrentOffMeshLink(bool activated);
    bool GetCurrentOffMeshLinkData(OffMeshLinkData& data) const;
    bool GetNextOffMeshLinkData(OffMeshLinkData& data) const;

    // Queries and costs.
    bool DistanceToEdge(NavMeshHit& hit) const;
    bool Raycast(const Vector3f& target, NavMeshHit& hit) const;
    bool SamplePathPosition(int passableMask, float maxDistance, NavMeshHit& hit) const;
    void SetLayerCost(int layer, float cost);
    float GetLayerCost(int layer) const;

    // Settings.
    float GetRadius() const { return m_Radius; }
    void SetRadius(float radius);
    float GetHeight() const { return m_Height; }
    void SetHeight(float height);
    float GetBaseOffset() const { return m_BaseOffset; }
    void SetBaseOffset(float offset);
    float GetSpeed() const { return m_Speed; }
    void SetSpeed(float speed);
    float GetAcceleration() const { return m_Acceleration; }
    void SetAcceleration(float acceleration);
    float GetAngularSpeed() const { return m_AngularSpeed; }
    void SetAngularSpeed(float speed);
    float GetStoppingDistance() const { return m_StoppingDistance; }
    void SetStoppingDistance(float distance) { m_StoppingDistance = distance; }
    int GetAvoidancePriority() const { return m_AvoidancePriority; }
    void SetAvoidancePriority(int priority);
    int GetObstacleAvoidanceType() const { return m_ObstacleAvoidanceType; }
    void SetObstacleAvoidanceType(int type);
    UInt32 GetWalkableMask() const { return m_WalkableMask; }
    void SetWalkableMask(UInt32 mask);
    bool GetAutoTraverseOffMeshLink() const { return m_AutoTraverseOffMeshLink; }
    void SetAutoTraverseOffMeshLink(bool on);
    bool GetAutoBraking() const { return m_AutoBraking; }
    void SetAutoBraking(bool on);
    bool GetAutoRepath() const { return m_AutoRepath; }
    void SetAutoRepath(bool on) { m_AutoRepath = on; }
    bool GetUpdatePosition() const { return (m_State & kUpdatePosition) != 0; }
    void SetUpdatePosition(bool on);
    bool GetUpdateRotation() const { return (m_State & kUpdateRotation) != 0; }
    void SetUpdateRotation(bool on);

private:
    static void TransformChangedMessage(Object* receiver, int, MessageData& data);

    Transform* GetTransform() const;
    Vector3f GetFootPoint() const;
    void PlaceTransformOnMember();
    dtCrowdSystem* Crowd() const;
    const dtCrowdMember* Member() const;
    bool CheckPlaced(const char* operation) const;
    void UpdateRotation(float deltaTime);
    UInt32 GetCurrentPolygonMask() const;
    void FillOffMeshLinkData(OffMeshLinkData& data, dtNavPolyRef link) const;
    static const NavMesh* SceneNavMesh();

    Vector3f m_Destination;
    // Where the agent last re-planned a partial path that ended short of a reachable goal (the
    // search of a long path stops at its node and path limits): a new plan is made from the end
    // of the last one only after the agent has walked on.
    Vector3f m_LastPartialReplan = Vector3f(kReplanNever, kReplanNever, kReplanNever);
    static constexpr float kReplanNever = 3.0e38f;
    float m_Radius;
    float m_Height;
    float m_BaseOffset;
    float m_Speed;
    float m_AngularSpeed;
    float m_Yaw; // radians about +y from +z toward +x; +inf while unknown
    float m_Acceleration;
    float m_StoppingDistance;
    SInt32 m_Handle;
    dtNavPolyRef m_TargetPolygon;
    SInt32 m_ObstacleAvoidanceType;
    UInt32 m_WalkableMask;
    SInt32 m_AvoidancePriority;
    bool m_AutoTraverseOffMeshLink;
    bool m_AutoBraking;
    bool m_AutoRepath;
    UInt8 m_State;
};
int RegisterClass_NavMeshAgent();
