/*
 * Ties a game object's transform to a member of the crowd, which does the actual steering.
 * AddToCrowd places the member at the transform's foot point and stores its handle; -1 means not
 * placed, and Member is the test the other methods rely on. Setters keep the serialized values and
 * push them to the member through UpdateActiveAgentParameters. UpdateState, reached through a hook
 * given to the manager, applies stopping and replanning, then copies the member's position and
 * heading to the transform. Changes made to the transform from outside travel the other way
 * through OnTransformChanged.
 */
#include "Runtime/NavMesh/NavMeshAgent.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/Dynamics/Collider.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/NavMesh/NavMesh.h"
#include "Runtime/NavMesh/NavMeshLayers.h"
#include "Runtime/NavMesh/NavMeshManager.h"
#include "Runtime/NavMesh/NavMeshSettings.h"
#include "Runtime/NavMesh/OffMeshLink.h"
#include "Runtime/NavMesh/Tiles/CrowdSystem.h"
#include "Runtime/NavMesh/Tiles/TiledNavMesh.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/LogAssert.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

namespace
{
// Lower bound for radius and height, so that neither reaches the crowd as zero or negative.
const float kMinSize = 1e-5f;
// Keeps an infinite speed out; the square of this bound, 1e30, still fits a float.
const float kMaxSpeed = 1e15f;
const float kTwoPi = 6.28318530717958647692f;
// Compared with a squared speed: below about 0.032 units per second the heading is too uncertain
// to turn towards.
const float kMinTurnSpeedSq = 0.001f;

float Distance(const float* a, const float* b)
{
    const float dx = a[0] - b[0], dy = a[1] - b[1], dz = a[2] - b[2];
    return std::sqrt(dx * dx + dy * dy + dz * dz);
}

// Written so that NaN fails the comparison and becomes the minimum. Infinity passes through.
float AtLeastMinSize(float value)
{
    return value > kMinSize ? value : kMinSize;
}

// The crowd carries the agent as userData, set in FillAgentParams, and the hooks cast it back.
void UpdateStateHook(void* userData, float deltaTime)
{
    static_cast<NavMeshAgent*>(userData)->UpdateState(deltaTime);
}

void RemoveFromCrowdHook(void* userData)
{
    static_cast<NavMeshAgent*>(userData)->RemoveFromCrowd();
}
}

// An infinite destination means none was set, and an infinite yaw means it must be read from the
// transform before use.
NavMeshAgent::NavMeshAgent(MemLabelIdentifier label, ObjectCreationMode mode)
    : Behaviour(label, mode), m_Destination(kInfinity, kInfinity, kInfinity), m_Radius(0.5f), m_Height(2.0f), m_BaseOffset(0.0f),
      m_Speed(3.5f), m_AngularSpeed(120.0f), m_Yaw(kInfinity), m_Acceleration(8.0f), m_StoppingDistance(0.0f), m_Handle(-1),
      m_TargetPolygon(0), m_ObstacleAvoidanceType(4), m_WalkableMask(0xFFFFFFFFu), m_AvoidancePriority(50),
      m_AutoTraverseOffMeshLink(true), m_AutoBraking(true), m_AutoRepath(true), m_State(kUpdatePosition | kUpdateRotation)
{
}

// The crowd holds a pointer to this agent in the member's userData, so the member must go with it.
NavMeshAgent::~NavMeshAgent()
{
    RemoveFromCrowd();
}

// Runs for the class, not per agent: one message handler and one set of hooks serve all agents.
void NavMeshAgent::InitializeClass()
{
    GameObject::RegisterMessageHandler(ClassID(NavMeshAgent), kOnTransformChanged, &NavMeshAgent::TransformChangedMessage, kMessageParameterInt);
    NavMeshMemberHooks hooks;
    hooks.updateState = &UpdateStateHook;
    hooks.removeFromCrowd = &RemoveFromCrowdHook;
    NavMeshManager::SetMemberHooks(hooks);
}

void NavMeshAgent::TransformChangedMessage(Object* receiver, int, MessageData& data)
{
    static_cast<NavMeshAgent*>(receiver)->OnTransformChanged(data.GetInt());
}

// Restores the settings only. The handle, the destination and the stopped flag stay as they are,
// and a placed member is not told here.
void NavMeshAgent::Reset()
{
    Super::Reset();
    m_Radius = 0.5f;
    m_Height = 2.0f;
    m_BaseOffset = 0.0f;
    m_Speed = 3.5f;
    m_AngularSpeed = 120.0f;
    m_Acceleration = 8.0f;
    m_StoppingDistance = 0.0f;
    m_ObstacleAvoidanceType = 4;
    m_WalkableMask = 0xFFFFFFFFu;
    m_AvoidancePriority = 50;
    m_AutoTraverseOffMeshLink = true;
    m_AutoBraking = true;
    m_AutoRepath = true;
    m_State = UInt8((m_State | kUpdatePosition | kUpdateRotation) & ~kUpdatesHalted);
}

// The negated comparisons are deliberate: NaN fails every comparison, so a NaN speed, stopping
// distance, acceleration or turn rate becomes 0.
void NavMeshAgent::CheckConsistency()
{
    Super::CheckConsistency();
    m_AvoidancePriority = std::clamp(m_AvoidancePriority, 0, 99);
    if (!(m_Speed >= 0.0f))
        m_Speed = 0.0f;
    if (m_Speed > kMaxSpeed)
        m_Speed = kMaxSpeed;
    if (!(m_StoppingDistance > 0.0f))
        m_StoppingDistance = 0.0f;
    if (!(m_Acceleration > 0.0f))
        m_Acceleration = 0.0f;
    if (!(m_AngularSpeed > 0.0f))
        m_AngularSpeed = 0.0f;
    // This raises NaN, zero and negative sizes to the minimum; infinite ones get past it and are
    // replaced by the defaults below.
    m_Height = AtLeastMinSize(m_Height);
    m_Radius = AtLeastMinSize(m_Radius);
    // Values a file may hold that would carry over to the transform or the crowd's grid.
    if (!std::isfinite(m_BaseOffset))
        m_BaseOffset = 0.0f;
    if (!std::isfinite(m_Radius))
        m_Radius = 0.5f;
    if (!std::isfinite(m_Height))
        m_Height = 2.0f;
}

void NavMeshAgent::CompleteLoad(int mode)
{
    Super::CompleteLoad(mode);
    // Also brings loaded values into range when the agent has no member yet.
    UpdateActiveAgentParameters();
}

// Fits the agent to the object's local bounds. For a box centred on the origin with extents 0.5,
// 1, 0.3 the radius is 0.5, the height 2 and the base offset 1, which puts the foot at the bottom
// of the box.
void NavMeshAgent::ApplyContextDefaults()
{
    GameObject* gameObject = GetGameObject();
    Vector3f center, extents;
    if (gameObject != nullptr && CalculateLocalBounds(*gameObject, center, extents))
    {
        const Vector3f e = center + extents;
        SetRadius(std::max(e.x, e.z));
        SetHeight(2.0f * e.y);
        SetBaseOffset(e.y);
    }
    else
    {
        SetRadius(0.5f);
        SetHeight(2.0f);
        SetBaseOffset(0.0f);
    }
}

// The strings are the names the values are stored under, and avoidancePriority has no prefix
// there. Changing a name or the order changes the stored layout.
template<class TransferFunction>
void NavMeshAgent::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Radius, "m_Radius");
    transfer.Transfer(m_Speed, "m_Speed");
    transfer.Transfer(m_Acceleration, "m_Acceleration");
    transfer.Transfer(m_AvoidancePriority, "avoidancePriority");
    transfer.Transfer(m_AngularSpeed, "m_AngularSpeed");
    transfer.Transfer(m_StoppingDistance, "m_StoppingDistance");
    transfer.Transfer(m_AutoTraverseOffMeshLink, "m_AutoTraverseOffMeshLink");
    transfer.Transfer(m_AutoBraking, "m_AutoBraking");
    transfer.Transfer(m_AutoRepath, "m_AutoRepath");
    // Realigns the stream after the run of bools, before the next float.
    transfer.Align();
    transfer.Transfer(m_Height, "m_Height");
    transfer.Transfer(m_BaseOffset, "m_BaseOffset");
    transfer.Transfer(m_WalkableMask, "m_WalkableMask");
    transfer.Transfer(m_ObstacleAvoidanceType, "m_ObstacleAvoidanceType");
}

// ---- placement ----

Transform* NavMeshAgent::GetTransform() const
{
    GameObject* gameObject = GetGameObject();
    return gameObject != nullptr ? static_cast<Transform*>(gameObject->GetTransformComponent()) : nullptr;
}

// The base offset is how far the transform's origin stands above the foot, in local units, so
// scale and rotation apply. With offset 1, scale 2 and an unrotated origin at height 5, the foot
// is at height 3.
Vector3f NavMeshAgent::GetFootPoint() const
{
    Transform* transform = GetTransform();
    return transform != nullptr ? transform->TransformPoint(Vector3f(0, -m_BaseOffset, 0)) : Vector3f(0, 0, 0);
}

// The reverse of GetFootPoint: moves the transform so that its foot point lands on the member's
// position.
void NavMeshAgent::PlaceTransformOnMember()
{
    Transform* transform = GetTransform();
    const dtCrowdMember* member = Member();
    if (transform != nullptr && member != nullptr)
        transform->MoveLocalPointTo(Vector3f(member->npos), Vector3f(0, -m_BaseOffset, 0));
}

dtCrowdSystem* NavMeshAgent::Crowd() const
{
    NavMeshManager* manager = GetNavMeshManager();
    return manager != nullptr ? manager->GetCrowd() : nullptr;
}

// Null when the agent was not placed, when the manager or its crowd is gone, or when the crowd has
// no member for the handle. The result is looked up on each call and not kept.
const dtCrowdMember* NavMeshAgent::Member() const
{
    if (m_Handle == -1)
        return nullptr;
    dtCrowdSystem* crowd = Crowd();
    return crowd != nullptr ? crowd->getMember(m_Handle) : nullptr;
}

// For calls that make no sense without a member: logs an error naming the operation and returns
// false.
bool NavMeshAgent::CheckPlaced(const char* operation) const
{
    if (Member() != nullptr)
        return true;
    const std::string text = std::string("\"") + operation + "\" can only be called on an active agent that has been placed on a NavMesh.";
    ErrorString(text.c_str());
    return false;
}

const NavMesh* NavMeshAgent::SceneNavMesh()
{
    NavMeshSettings* settings = GetNavMeshSettingsPtr();
    return settings != nullptr ? settings->GetNavMesh() : nullptr;
}

// Builds the whole parameter block afresh from the serialized values and the transform's world
// scale. Without a transform the scale counts as 1.
void NavMeshAgent::FillAgentParams(dtCrowdMemberParams& params)
{
    Transform* transform = GetTransform();
    const Vector3f scale = transform != nullptr ? transform->GetLossyScale() : Vector3f(1, 1, 1);
    // The member is round, so the larger horizontal scale decides, and mirroring is ignored:
    // radius 0.5 under scale 2, 1, -3 becomes 1.5.
    const float sxz = std::max(std::fabs(scale.x), std::fabs(scale.z));
    const float sy = std::fabs(scale.y);
    params = dtCrowdMemberParams();
    params.radius = AtLeastMinSize(sxz * m_Radius);
    // The crowd finds neighbours and walls within the radius it was made for: a larger agent
    // would reach into every other agent's separation at once. It walks with that radius.
    if (const dtCrowdSystem* crowd = Crowd(); crowd != nullptr && crowd->getQueryExtents()[0] > 0.0f)
        params.radius = std::min(params.radius, crowd->getQueryExtents()[0] * 0.5f);
    params.height = AtLeastMinSize(sy * m_Height);
    params.maxAcceleration = m_Acceleration;
    params.maxSpeed = m_Speed;
    // The crowd's scale runs the other way: agent priority 0 becomes 99, 50 becomes 49 and 99
    // becomes 0.
    params.priority = 99 - m_AvoidancePriority;
    UInt8 flags = DT_CROWD_SEPARATION | DT_CROWD_OPTIMIZE_VISIBILITY | DT_CROWD_OPTIMIZE_TOPOLOGY;
    // Type 0 switches avoidance off altogether; other values also select the avoidance type below.
    if (m_ObstacleAvoidanceType != 0)
        flags |= DT_CROWD_AVOIDANCE;
    if (m_AutoTraverseOffMeshLink)
        flags |= DT_CROWD_AUTO_TRAVERSE;
    if (m_AutoBraking)
        flags |= DT_CROWD_AUTO_BRAKE;
    params.updateFlags = flags;
    params.avoidanceType = UInt8(m_ObstacleAvoidanceType & 0xFF);
    params.walkableMask = m_WalkableMask;
    // The hooks get the agent back from this pointer.
    params.userData = this;
}

// Overwrites m_Handle without looking at it, so the agent must not be a member already. Warp
// removes it first for that reason.
void NavMeshAgent::AddToCrowd()
{
    if (!IsWorldRunning())
        return;
    NavMeshManager* manager = GetNavMeshManager();
    if (manager == nullptr || manager->GetQuery() == nullptr)
    {
        WarningString("Failed to create agent because there is no valid NavMesh");
        return;
    }
    dtCrowdSystem* crowd = manager->GetCrowd();
    dtCrowdMemberParams params;
    FillAgentParams(params);
    const Vector3f foot = GetFootPoint();
    // Fails with -1 when the foot point has no mesh close enough. The agent then stays unplaced,
    // and calls that need a member report it.
    m_Handle = crowd->addMember(foot.GetPtr(), &params);
    if (m_Handle == -1)
    {
        WarningStringObject("Failed to create agent because it is not close enough to the NavMesh", GetInstanceID());
        return;
    }
    dtCrowdMember* member = crowd->getMember(m_Handle);
    // The agent starts with its own polygon and position as target, so a first destination in the
    // same polygon only adjusts the target.
    m_TargetPolygon = member->corridor.firstPoly();
    m_Destination = Vector3f(member->corridor.position());
    // The member's filter is handed out as const, but its costs belong to this agent. They start
    // as a copy of the global layer costs and can then be changed with SetLayerCost.
    dtNavFilter* filter = const_cast<dtNavFilter*>(crowd->memberFilter(member));
    if (const NavMeshLayers* layers = GetNavMeshLayersPtr())
        for (int i = 0; i < NavMeshLayers::kLayerCount; ++i)
            filter->setAreaCost(i, layers->GetLayer(i).cost);
    // The next rotation update reads the heading from the transform instead of going on from an
    // old one.
    m_Yaw = kInfinity;
}

// A second call does nothing. The handle is cleared even when the crowd is already gone, so no
// stale handle is left to look up. The destination is kept.
void NavMeshAgent::RemoveFromCrowd()
{
    if (m_Handle == -1)
        return;
    if (dtCrowdSystem* crowd = Crowd())
        crowd->removeMember(m_Handle);
    m_Handle = -1;
    m_TargetPolygon = 0;
}

// Every parameter setter that changes a value ends here. CheckConsistency runs first and also
// without a member, so setters may store raw values and only corrected ones reach the crowd.
void NavMeshAgent::UpdateActiveAgentParameters()
{
    CheckConsistency();
    if (Member() == nullptr)
        return;
    dtCrowdMemberParams params;
    FillAgentParams(params);
    Crowd()->updateMemberParams(m_Handle, &params);
}

void NavMeshAgent::SetRadius(float radius)
{
    m_Radius = AtLeastMinSize(radius);
    UpdateActiveAgentParameters();
}

void NavMeshAgent::SetHeight(float height)
{
    m_Height = AtLeastMinSize(height);
    UpdateActiveAgentParameters();
}

// NaN passes both comparisons here and is turned into 0 by CheckConsistency.
void NavMeshAgent::SetSpeed(float speed)
{
    m_Speed = speed < 0.0f ? 0.0f : (speed > kMaxSpeed ? kMaxSpeed : speed);
    UpdateActiveAgentParameters();
}

// A negative value or NaN becomes 0 in the update that follows.
void NavMeshAgent::SetAcceleration(float acceleration)
{
    m_Acceleration = acceleration;
    UpdateActiveAgentParameters();
}

void NavMeshAgent::SetAngularSpeed(float speed)
{
    m_AngularSpeed = speed;
    UpdateActiveAgentParameters();
}

// Out-of-range values are clamped in the update: 150 becomes 99 and -5 becomes 0.
void NavMeshAgent::SetAvoidancePriority(int priority)
{
    m_AvoidancePriority = priority;
    UpdateActiveAgentParameters();
}

void NavMeshAgent::SetObstacleAvoidanceType(int type)
{
    m_ObstacleAvoidanceType = type;
    UpdateActiveAgentParameters();
}

void NavMeshAgent::SetAutoTraverseOffMeshLink(bool on)
{
    m_AutoTraverseOffMeshLink = on;
    UpdateActiveAgentParameters();
}

void NavMeshAgent::SetAutoBraking(bool on)
{
    m_AutoBraking = on;
    UpdateActiveAgentParameters();
}

// An unchanged mask returns early, so that setting it repeatedly does not force new planning.
void NavMeshAgent::SetWalkableMask(UInt32 mask)
{
    if (mask == m_WalkableMask)
        return;
    m_WalkableMask = mask;
    // The current path was planned under the old mask and may cross polygons that are now closed.
    // Both conditions require a member, so the crowd exists here.
    if (HasPath() || GetPathStatus() == kPathPartial)
        Crowd()->markPathStale(m_Handle);
    UpdateActiveAgentParameters();
}

// The member keeps its place on the mesh. Only the transform moves, to stand at the new height
// above it.
void NavMeshAgent::SetBaseOffset(float offset)
{
    m_BaseOffset = offset;
    if (Member() != nullptr && GetUpdatePosition())
        PlaceTransformOnMember();
}

void NavMeshAgent::SetUpdatePosition(bool on)
{
    if (on)
        m_State |= kUpdatePosition;
    else
        m_State &= UInt8(~kUpdatePosition);
    // While updates were off the transform may have gone elsewhere; the member is brought to it,
    // since otherwise the next update would pull the transform back.
    if (on && Member() != nullptr)
    {
        const Vector3f foot = GetFootPoint();
        Crowd()->setMemberPosition(m_Handle, foot.GetPtr());
    }
}

void NavMeshAgent::SetUpdateRotation(bool on)
{
    if (on)
        m_State |= kUpdateRotation;
    else
        m_State &= UInt8(~kUpdateRotation);
    // Turning starts from the way the object faces now, not from the yaw held when updates were
    // switched off.
    if (on)
        if (Transform* transform = GetTransform())
            m_Yaw = QuaternionToEuler(transform->GetRotation()).y;
}

// ---- destinations and paths ----

bool NavMeshAgent::SetDestination(const Vector3f& target)
{
    // Snaps the target to the mesh and hands it to the crowd. On failure the stored destination
    // and the stopped flag stay unchanged.
    if (!CheckPlaced("SetDestination"))
        return false;
    dtCrowdSystem* crowd = Crowd();
    const dtCrowdMember* member = Member();
    dtNavPolyRef ref = 0;
    Vector3f nearest;
    // Uses the member's own filter, so polygons closed to this agent cannot become its target.
    const dtNavStatus status = crowd->getNavQuery()->findNearestPoly(target.GetPtr(), crowd->getQueryExtents(), crowd->memberFilter(member), &ref, nearest.GetPtr());
    if (dtNavStatusFailed(status))
        return false;
    // A goal that moves within the same polygon only shifts the end of the corridor; another
    // polygon, or no target polygon after a reset, needs a new path request.
    if (m_TargetPolygon == 0 || ref != m_TargetPolygon)
    {
        if (!crowd->requestTarget(m_Handle, ref, nearest.GetPtr()))
            return false;
        m_TargetPolygon = ref;
    }
    else if (!crowd->adjustTarget(m_Handle, m_TargetPolygon, nearest.GetPtr()))
        return false;
    // The snapped point is kept, and this is what automatic replanning later asks for.
    m_Destination = nearest;
    // A new destination also ends an earlier Stop.
    m_State &= UInt8(~kStopped);
    return true;
}

// While a request is pending the corridor still leads to the previous target, so the stored
// destination is the truer answer.
Vector3f NavMeshAgent::GetDestination() const
{
    const dtCrowdMember* member = Member();
    if (member != nullptr && HasPath() && !member->requestPending)
        return Vector3f(member->corridor.target());
    return m_Destination;
}

// Clearing the target polygon makes HasPath false and forces the next SetDestination to make a
// full request. The stored destination survives, and the stopped flag is cleared.
void NavMeshAgent::ResetPath()
{
    if (!CheckPlaced("ResetPath"))
        return;
    Crowd()->resetMemberPath(m_Handle);
    m_State &= UInt8(~(kWithinStoppingDistance | kStopped));
    m_TargetPolygon = 0;
}

// A corridor of one polygon with no corners is an agent merely standing on the mesh, not a path.
bool NavMeshAgent::HasPath() const
{
    const dtCrowdMember* member = Member();
    return member != nullptr && m_TargetPolygon != 0 && (member->cornerCount > 0 || member->corridor.pathCount() > 1);
}

bool NavMeshAgent::PathPending() const
{
    const dtCrowdMember* member = Member();
    return member != nullptr && member->requestPending != 0;
}

// The corridor remembers the mesh's change stamp; any difference means that tiles changed since. A
// stamp of 0 is stale on any mesh.
bool NavMeshAgent::IsPathStale() const
{
    const dtCrowdMember* member = Member();
    if (member == nullptr)
        return false;
    const dtNavQuery* query = Crowd()->getNavQuery();
    const int stamp = member->corridor.stamp();
    return stamp == 0 || query == nullptr || query->mesh() == nullptr || stamp != query->mesh()->changeStamp();
}

// Without a member or a valid corridor the status is invalid; a corridor that stops short of its
// goal is partial.
int NavMeshAgent::GetPathStatus() const
{
    const dtCrowdMember* member = Member();
    if (member == nullptr || !member->corridor.isValid())
        return kPathInvalid;
    return member->corridor.isPartial() ? kPathPartial : kPathComplete;
}

Vector3f NavMeshAgent::GetPathEndPosition()
{
    const dtCrowdMember* member = Member();
    if (member == nullptr)
    {
        Transform* transform = GetTransform();
        return transform != nullptr ? transform->GetPosition() : Vector3f(0, 0, 0);
    }
    return Vector3f(member->corridor.target());
}

// The distance is known only when the corners in view include the end of the path, or when the
// agent is in the last polygon. Otherwise it is infinite, which keeps a stopping distance from
// taking effect too early.
float NavMeshAgent::GetRemainingDistance() const
{
    if (!CheckPlaced("GetRemainingDistance"))
        return kInfinity;
    const dtCrowdMember* member = Member();
    // With no corners, a single polygon holds both agent and target, so the straight distance is
    // used.
    if (member->cornerCount == 0)
        return member->corridor.pathCount() == 1 ? Distance(member->npos, member->corridor.target()) : kInfinity;
    const int last = member->cornerCount - 1;
    if ((member->cornerFlags[last] & DT_PATH_END) != 0)
        return Distance(member->npos, &member->cornerVerts[last * 3]);
    return kInfinity;
}

int NavMeshAgent::CalculatePolygonPath(const Vector3f& target, NavMeshPath& path)
{
    if (!CheckPlaced("CalculatePolygonPath"))
        return 0;
    const NavMesh* mesh = SceneNavMesh();
    if (mesh == nullptr)
        return 0;
    const dtCrowdMember* member = Member();
    // The agent's own layer costs, as its walking path uses them.
    return mesh->CalculatePolygonPath(Vector3f(member->corridor.position()), target, *Crowd()->memberFilter(member), path, false);
}

// The old path is dropped before the new one is examined, so a refused path leaves the agent
// without any.
bool NavMeshAgent::SetPath(const NavMeshPath& path)
{
    if (!CheckPlaced("SetPath"))
        return false;
    ResetPath();
    if (path.status == kPathInvalid || path.polygonCount <= 0)
        return false;
    dtCrowdSystem* crowd = Crowd();
    crowd->setMemberPath(m_Handle, path.sourcePosition.GetPtr(), path.targetPosition.GetPtr(), path.polygons.data(), path.polygonCount,
                         path.status == kPathPartial);
    const dtNavPolyRef last = path.polygons[path.polygonCount - 1];
    // The corridor ending in the path's last polygon is the sign that the crowd took it. Otherwise
    // the target polygon stays 0 from the reset and HasPath remains false.
    if (Member()->corridor.lastPoly() != last)
        return false;
    m_TargetPolygon = last;
    return true;
}

// Copies the corridor as it is now, already shortened or bent by walking, so it can differ from
// the path once planned.
int NavMeshAgent::CopyPathTo(NavMeshPath& path) const
{
    const dtCrowdMember* member = Member();
    if (member == nullptr)
    {
        path.polygonCount = 0;
        path.status = kPathInvalid;
        return kPathInvalid;
    }
    const dtCorridor& corridor = member->corridor;
    const int count = corridor.pathCount();
    path.polygons.assign(corridor.path(), corridor.path() + count);
    path.polygonCount = count;
    path.targetPosition = Vector3f(corridor.target());
    path.sourcePosition = Vector3f(corridor.position());
    path.status = GetPathStatus();
    return path.status;
}

// ---- motion ----

bool NavMeshAgent::Warp(const Vector3f& position)
{
    // Leaving the crowd first drops the path and means the transform's change message finds no
    // member to move. AddToCrowd must come after the move because it reads the foot point from the
    // transform.
    RemoveFromCrowd();
    if (Transform* transform = GetTransform())
        transform->SetPosition(position);
    AddToCrowd();
    // False when the new place is not close enough to the mesh; the transform has moved there all
    // the same.
    return IsPlaced();
}

// The offset counts from the member's position, which can differ from the transform's while
// position updates are off.
void NavMeshAgent::Move(const Vector3f& offset)
{
    if (!CheckPlaced("Move"))
        return;
    const dtCrowdMember* member = Member();
    const Vector3f target = Vector3f(member->npos) + offset;
    Crowd()->moveMember(m_Handle, target.GetPtr());
    if (GetUpdatePosition())
        PlaceTransformOnMember();
}

// The plain form only sets the flag that UpdateState turns into a stopped member, and the path is
// kept for Resume.
void NavMeshAgent::Stop(bool stopUpdates)
{
    if (!CheckPlaced("Stop"))
        return;
    m_State |= kStopped;
    if (stopUpdates)
    {
        // The full form also takes away the current speed, so that the agent does not glide on,
        // and freezes position and rotation updates.
        SetVelocity(Vector3f(0, 0, 0));
        SetUpdatePosition(false);
        m_State |= kUpdatesHalted;
    }
}

// Switching position updates back on moves the member to wherever the transform is now. The halted
// flag is cleared by the next UpdateState.
void NavMeshAgent::Resume()
{
    if (!CheckPlaced("Resume"))
        return;
    m_State &= UInt8(~kStopped);
    if (!GetUpdatePosition())
        SetUpdatePosition(true);
}

Vector3f NavMeshAgent::GetVelocity() const
{
    const dtCrowdMember* member = Member();
    return member != nullptr ? Vector3f(member->avel) : Vector3f(0, 0, 0);
}

void NavMeshAgent::SetVelocity(const Vector3f& velocity)
{
    if (Member() != nullptr)
        Crowd()->setMemberVelocity(m_Handle, velocity.GetPtr());
}

Vector3f NavMeshAgent::GetDesiredVelocity() const
{
    const dtCrowdMember* member = Member();
    return member != nullptr ? Vector3f(member->nvel) : Vector3f(0, 0, 0);
}

// Works out where the transform would stand without moving it, so a caller with position updates
// off can apply the motion itself.
Vector3f NavMeshAgent::GetNextPosition()
{
    Transform* transform = GetTransform();
    if (transform == nullptr)
        return Vector3f(0, 0, 0);
    const dtCrowdMember* member = Member();
    if (member == nullptr)
        return transform->GetPosition();
    return transform->CalculateMoveLocalPointTo(Vector3f(member->npos), Vector3f(0, -m_BaseOffset, 0));
}

void NavMeshAgent::SetNextPosition(const Vector3f& position)
{
    Transform* transform = GetTransform();
    if (Member() == nullptr || transform == nullptr)
        return;
    // Where the foot point would be with the transform at position: the same offset from it.
    const Vector3f foot = position + (GetFootPoint() - transform->GetPosition());
    Crowd()->moveMember(m_Handle, foot.GetPtr());
}

Vector3f NavMeshAgent::GetSteeringTarget()
{
    const dtCrowdMember* member = Member();
    if (member == nullptr)
    {
        Transform* transform = GetTransform();
        return transform != nullptr ? transform->GetPosition() : Vector3f(0, 0, 0);
    }
    return Vector3f(Crowd()->steeringTarget(member));
}

// ---- off-mesh links ----

bool NavMeshAgent::IsOnOffMeshLink() const
{
    const dtCrowdMember* member = Member();
    return member != nullptr && member->state == DT_CROWDMEMBER_STATE_OFFMESH;
}

void NavMeshAgent::CompleteOffMeshLink()
{
    if (!CheckPlaced("CompleteOffMeshLink"))
        return;
    Crowd()->finishTraversal(m_Handle);
}

// A link with a user id belongs to an OffMeshLink component, which is switched through that
// component; a link without one is switched in the scene's settings.
void NavMeshAgent::ActivateCurrentOffMeshLink(bool activated)
{
    if (!IsOnOffMeshLink())
        return;
    const dtOffMeshTraversal* traversal = Crowd()->getTraversal(m_Handle);
    const dtTiledNavMesh* mesh = GetNavMeshManager()->GetTileMesh();
    if (traversal == nullptr || mesh == nullptr)
        return;
    const dtNavPolyRef link = traversal->polyRef;
    uint16_t state = 0;
    if (dtNavStatusFailed(mesh->getOffMeshLinkState(link, &state)))
        return;
    if ((state & DT_LINK_HAS_USER_ID) != 0)
    {
        uint32_t id = 0;
        mesh->getOffMeshUserId(link, &id);
        // The id may name an object that is gone or of another type; the cast then gives null and
        // nothing is switched.
        if (OffMeshLink* component = dynamic_cast<OffMeshLink*>(Object::IDToPointer(SInt32(id))))
            component->SetActivated(activated);
    }
    else if (NavMeshSettings* settings = GetNavMeshSettingsPtr())
        settings->SetOffMeshLinkActivated(link, activated);
}

// The link's positions are left to the caller. Without a tile mesh the state, type and id stay 0.
void NavMeshAgent::FillOffMeshLinkData(OffMeshLinkData& data, dtNavPolyRef link) const
{
    const NavMesh* scene = SceneNavMesh();
    const dtTiledNavMesh* mesh = scene != nullptr ? scene->GetTileMesh() : nullptr;
    data.valid = 1;
    uint16_t state = 0, type = 0;
    uint32_t id = 0;
    if (mesh != nullptr)
    {
        mesh->getOffMeshLinkState(link, &state);
        mesh->getOffMeshLinkType(link, &type);
        if ((state & DT_LINK_HAS_USER_ID) != 0)
            mesh->getOffMeshUserId(link, &id);
    }
    data.activated = (state & DT_LINK_ACTIVE) != 0 ? 1 : 0;
    data.linkType = type;
    // Remains 0 for a link that has no user id.
    data.instanceID = SInt32(id);
}

// The output is cleared first, so a false result leaves default data.
bool NavMeshAgent::GetCurrentOffMeshLinkData(OffMeshLinkData& data) const
{
    data = OffMeshLinkData();
    const NavMesh* scene = SceneNavMesh();
    if (!IsOnOffMeshLink() || scene == nullptr || scene->GetTileMesh() == nullptr)
        return false;
    const dtOffMeshTraversal* traversal = Crowd()->getTraversal(m_Handle);
    if (traversal == nullptr)
        return false;
    data.startPos = Vector3f(traversal->startPos);
    data.endPos = Vector3f(traversal->endPos);
    FillOffMeshLinkData(data, traversal->polyRef);
    return true;
}

// Finds the first link ahead in the corridor, not one being crossed now.
bool NavMeshAgent::GetNextOffMeshLinkData(OffMeshLinkData& data) const
{
    data = OffMeshLinkData();
    const dtCrowdMember* member = Member();
    const NavMesh* scene = SceneNavMesh();
    const dtTiledNavMesh* mesh = scene != nullptr ? scene->GetTileMesh() : nullptr;
    if (member == nullptr || mesh == nullptr)
        return false;
    const dtCorridor& corridor = member->corridor;
    // Starts at 1 because the end points are given relative to the polygon from which the link is
    // entered, and that one precedes it in the corridor.
    for (int i = 1; i < corridor.pathCount(); ++i)
    {
        const dtNavPolyRef ref = corridor.path()[i];
        if (mesh->offMeshConByRef(ref) == nullptr)
            continue;
        Vector3f start, end;
        if (dtNavStatusFailed(mesh->offMeshEndPoints(corridor.path()[i - 1], ref, start.GetPtr(), end.GetPtr())))
            return false;
        data.startPos = start;
        data.endPos = end;
        FillOffMeshLinkData(data, ref);
        return true;
    }
    return false;
}

// ---- queries and costs ----

bool NavMeshAgent::DistanceToEdge(NavMeshHit& hit) const
{
    if (!CheckPlaced("DistanceToEdge"))
        return false;
    // The corridor position lies on the mesh already, and the member's own filter decides what
    // counts as an edge for this agent.
    const NavMesh* mesh = SceneNavMesh();
    const dtCrowdMember* member = Member();
    return mesh != nullptr && mesh->DistanceToEdge(Vector3f(member->corridor.position()), hit, *Crowd()->memberFilter(member));
}

bool NavMeshAgent::Raycast(const Vector3f& target, NavMeshHit& hit) const
{
    if (!CheckPlaced("Raycast"))
        return false;
    const NavMesh* mesh = SceneNavMesh();
    const dtCrowdMember* member = Member();
    return mesh != nullptr && mesh->Raycast(Vector3f(member->corridor.position()), target, hit, *Crowd()->memberFilter(member));
}

UInt32 NavMeshAgent::GetCurrentPolygonMask() const
{
    const dtCrowdMember* member = Member();
    const dtNavQuery* query = Crowd()->getNavQuery();
    if (member == nullptr || query == nullptr)
        return 0;
    // During a crossing the agent is on the link's own polygon, not on the corridor's first one.
    if (IsOnOffMeshLink())
        return query->polyFlags(Crowd()->getTraversal(m_Handle)->polyRef);
    return query->polyFlags(member->corridor.firstPoly());
}

bool NavMeshAgent::SamplePathPosition(int passableMask, float maxDistance, NavMeshHit& hit) const
{
    // Walks along the corners ahead for up to maxDistance and returns true when a polygon outside
    // the mask stops it.
    if (!CheckPlaced("SamplePathPosition"))
        return false;
    const dtCrowdMember* member = Member();
    const dtNavQuery* query = Crowd()->getNavQuery();
    dtNavFilter filter = *Crowd()->memberFilter(member);
    // The mask can only narrow what the agent may walk on: bits that its own filter lacks stay
    // closed.
    filter.setIncludeMask(filter.includeMask() & UInt32(passableMask));
    const dtCorridor& corridor = member->corridor;
    // Nothing ahead or no distance to look: the answer is the agent's own place, not blocked.
    if (member->cornerCount == 0 || maxDistance <= 0.0f)
    {
        hit.position = Vector3f(member->npos);
        hit.normal = Vector3f(0, 0, 0);
        hit.distance = 0.0f;
        hit.mask = SInt32(GetCurrentPolygonMask());
        hit.hit = 0;
        return false;
    }
    // The agent already stands on a polygon the mask rules out, so it is blocked at distance 0.
    if (!query->isPassable(corridor.firstPoly(), &filter))
    {
        hit.position = Vector3f(corridor.position());
        hit.normal = Vector3f(0, 0, 0);
        hit.distance = 0.0f;
        hit.mask = SInt32(GetCurrentPolygonMask());
        hit.hit = 1;
        return true;
    }
    const NavMesh* mesh = SceneNavMesh();
    if (mesh == nullptr)
        return false;
    Vector3f start(corridor.position());
    float covered = 0.0f;
    for (int i = 0; i < member->cornerCount; ++i)
    {
        const Vector3f corner(&member->cornerVerts[i * 3]);
        const bool blocked = mesh->Raycast(start, corner, hit, filter);
        // The ray measures from the start of this leg, so the legs before it are added. An
        // obstacle beyond maxDistance does not count.
        if (blocked && covered + hit.distance <= maxDistance)
        {
            hit.distance += covered;
            return true;
        }
        const float length = Distance(start.GetPtr(), corner.GetPtr());
        if (covered + length > maxDistance)
        {
            // With legs of 3 and 4 units and maxDistance 5, the second leg has 2 units left, so t
            // is 0.5 and the point lies halfway along it. The length cannot be zero here, since
            // the leg went past the limit.
            const float t = (maxDistance - covered) / length;
            hit.position = start + (corner - start) * t;
            hit.normal = Vector3f(0, 0, 0);
            hit.distance = maxDistance;
            hit.mask = SInt32(query->polyFlags(member->cornerPolys[i]));
            hit.hit = 0;
            return false;
        }
        covered += length;
        start = corner;
    }
    // The path ends within maxDistance: the distance along the whole path.
    hit.distance = covered;
    return false;
}

// Affects this agent only, not the global layer costs.
void NavMeshAgent::SetLayerCost(int layer, float cost)
{
    if (!CheckPlaced("SetLayerCost"))
        return;
    if (layer < 0 || layer >= NavMeshLayers::kLayerCount)
    {
        ErrorString("Index out of bounds");
        return;
    }
    dtNavFilter* filter = const_cast<dtNavFilter*>(Crowd()->memberFilter(Member()));
    // An equal cost returns before the path is marked stale and so avoids needless planning.
    if (filter->areaCost(layer) == cost)
        return;
    filter->setAreaCost(layer, cost);
    Crowd()->markPathStale(m_Handle);
}

float NavMeshAgent::GetLayerCost(int layer) const
{
    if (!CheckPlaced("GetLayerCost"))
        return 0.0f;
    if (layer < 0 || layer >= NavMeshLayers::kLayerCount)
    {
        ErrorString("Index out of bounds");
        return 0.0f;
    }
    return Crowd()->memberFilter(Member())->areaCost(layer);
}

// ---- the frame ----

void NavMeshAgent::UpdateState(float deltaTime)
{
    // The steps depend on each other: the stopping state is settled first, then a used-up path is
    // replaced, and only then does the transform follow the member.
    if (Member() == nullptr)
        return;
    dtCrowdSystem* crowd = Crowd();
    const float remaining = GetRemainingDistance();
    // An unknown remaining distance is infinite and never falls below the stopping distance, so
    // the agent keeps walking until the end is in view.
    if (m_StoppingDistance > remaining && HasPath())
        m_State |= kWithinStoppingDistance;
    else
        m_State &= UInt8(~kWithinStoppingDistance);
    // Updates stay halted only as long as the agent is stopped, so a new destination or Resume
    // frees them here.
    if ((m_State & kStopped) == 0)
        m_State &= UInt8(~kUpdatesHalted);
    if ((m_State & (kWithinStoppingDistance | kStopped)) != 0)
        crowd->stopMember(m_Handle);
    else
        crowd->resumeMember(m_Handle);

    if (m_AutoRepath)
    {
        const dtCrowdMember* member = Member();
        const bool invalid = !member->corridor.isValid();
        // At the end of a partial path means within the agent's own radius of it, and not in the
        // middle of a link.
        const bool partialEnd = !IsOnOffMeshLink() && GetPathStatus() == kPathPartial && remaining <= member->params.radius;
        const bool stalePartialEnd = partialEnd && IsPathStale();
        // A partial path is planned again from its end as long as that takes the agent further:
        // a goal beyond the reach of one search is reached in several.
        const Vector3f here(member->npos);
        // Requires more than a radius of progress since the last such replan. An agent stuck at
        // the nearest reachable point would otherwise plan again on every update.
        const bool walkedOn = partialEnd && !stalePartialEnd && Distance(here.GetPtr(), m_LastPartialReplan.GetPtr()) > member->params.radius;
        if (walkedOn)
            m_LastPartialReplan = here;
        if (invalid || stalePartialEnd || walkedOn)
        {
            const Vector3f destination = m_Destination;
            // The reset zeroes the target polygon, so the call below asks for a whole new path
            // even when the goal lies in the same polygon as before.
            ResetPath();
            SetDestination(destination);
        }
    }

    MessageHandler& handler = GameObject::GetMessageHandler();
    // The writes below would otherwise come back through OnTransformChanged, which would
    // reposition the member and forget the yaw. The switch covers the whole class, so it must be
    // turned on again before leaving.
    handler.SetMessageCallback(ClassID(NavMeshAgent), kOnTransformChanged.messageID, false);
    if (GetUpdatePosition())
        PlaceTransformOnMember();
    if (GetUpdateRotation() && (m_State & kUpdatesHalted) == 0)
        UpdateRotation(deltaTime);
    handler.SetMessageCallback(ClassID(NavMeshAgent), kOnTransformChanged.messageID, true);
}

void NavMeshAgent::UpdateRotation(float deltaTime)
{
    Transform* transform = GetTransform();
    const dtCrowdMember* member = Member();
    if (transform == nullptr || member == nullptr)
        return;
    // The yaw is kept between updates and read from the transform only when it was marked unknown.
    if (m_Yaw == kInfinity)
        m_Yaw = QuaternionToEuler(transform->GetRotation()).y;
    const float* v = member->vel;
    const float speedSq = v[0] * v[0] + v[2] * v[2];
    if (speedSq > kMinTurnSpeedSq)
    {
        // The arguments are x then z, so yaw 0 faces along positive z.
        const float target = std::atan2(v[0], v[2]);
        float d = target - m_Yaw;
        // Brings the difference to the shorter way round. From yaw -3 to target 3 it is 6, more
        // than half a turn, so it becomes about -0.28 and the agent turns back a little instead of
        // nearly all the way round.
        d = d - std::floor(d / kTwoPi) * kTwoPi;
        if (d > kTwoPi * 0.5f)
            d -= kTwoPi;
        // Degrees per second to radians per second: 120 becomes about 2.09.
        const float maxStep = (m_AngularSpeed / 360.0f) * kTwoPi;
        // The turn slows as the angle closes and quickens with speed. At speed 3 with 0.1 radians
        // left the rate is 0.4 per second, or 0.008 in a step of 0.02 seconds.
        const float step = deltaTime * std::min(maxStep, std::fabs(d) * (std::sqrt(speedSq) + 1.0f));
        // A long time step cannot carry the heading past its target.
        m_Yaw += std::min(step, std::fabs(d)) * (d >= 0.0f ? 1.0f : -1.0f);
    }
    // A rotation about the vertical axis only, so any pitch or roll on the transform is replaced,
    // even while the agent stands still.
    transform->SetRotation(Quaternionf(0.0f, std::sin(m_Yaw * 0.5f), 0.0f, std::cos(m_Yaw * 0.5f)));
}

// Reached for changes made outside UpdateState, which mutes this callback while it writes.
void NavMeshAgent::OnTransformChanged(int changeMask)
{
    if (Member() == nullptr)
        return;
    if ((changeMask & kPositionChanged) != 0)
    {
        // The member is set where the transform now stands, measured at the foot as in AddToCrowd.
        const Vector3f foot = GetFootPoint();
        Crowd()->setMemberPosition(m_Handle, foot.GetPtr());
    }
    // The new facing is picked up from the transform at the next rotation update.
    if ((changeMask & kRotationChanged) != 0)
        m_Yaw = kInfinity;
    // Radius and height are scaled by the transform, so the member needs them worked out again.
    if ((changeMask & kScaleChanged) != 0)
        UpdateActiveAgentParameters();
}

IMPLEMENT_CLASS_WITH_INIT(NavMeshAgent, &NavMeshAgent::InitializeClass, nullptr, nullptr)
IMPLEMENT_OBJECT_SERIALIZE(NavMeshAgent)
