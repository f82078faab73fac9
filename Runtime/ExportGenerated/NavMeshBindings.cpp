/*
 * Carries script calls on the navigation classes to native agents, links, obstacles, paths and the
 * scene's mesh. A call first turns its managed receiver into a native reference, then setters that
 * take floats or vectors refuse NaN, and the rest is forwarded with booleans, masks and arrays
 * converted on the way. Scene-wide queries look the mesh up on each call and give a fixed fallback
 * answer when there is none. A path's native record is created by its constructor call, lives in a
 * field of the managed object, is borrowed by the other calls and is released through the
 * main-thread queue by the finalizer. Six tables bind the functions to managed names.
 */
#include "Runtime/ExportGenerated/NavMeshBindings.h"

#include "Runtime/Mono/MainThreadReleases.h"
#include "Runtime/Mono/MonoRuntime.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Mono/ScriptingObjectLink.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/NavMesh/NavMesh.h"
#include "Runtime/NavMesh/NavMeshAgent.h"
#include "Runtime/NavMesh/NavMeshLayers.h"
#include "Runtime/NavMesh/NavMeshObstacle.h"
#include "Runtime/NavMesh/NavMeshSettings.h"
#include "Runtime/NavMesh/OffMeshLink.h"
#include "Runtime/NavMesh/Tiles/NavMeshQuery.h"
#include "Runtime/NavMesh/Tiles/TiledNavMesh.h"
#include "Runtime/Utilities/Format.h"
#include "Runtime/Utilities/LogAssert.h"

#include <cmath>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <vector>

namespace
{
namespace NavMeshBindings
{
// MissHit writes this as both position and distance, so a script that tests a missed hit against a
// finite range finds it out of range.
const float kInf = std::numeric_limits<float>::infinity();

// Shorthand for the table rows. The function is a template argument, so a separate entry is
// instantiated for each bound function.
template<auto Function>
const void* Entry()
{
    return InternalCallEntry<Function>();
}

// Returns a reference, so callers need no null check: a receiver that does not resolve raises the
// exception before control comes back. Setters call this before they check their value, so a
// missing agent raises even when the value is bad too.
NavMeshAgent& Agent(ScriptingObjectPtr self)
{
    return ScriptingObjectToReference<NavMeshAgent>(self);
}

// The managed path's first field, after the object header: its native record.
NavMeshPath*& PathField(ScriptingObjectPtr self)
{
    // Returns a reference to the slot itself, so callers can both read and replace the pointer.
    // The offset holds only while the managed class declares the record pointer as its first
    // field. The object is not checked for null here. The record is native memory, so plain
    // assignment to the slot is enough.
    return *reinterpret_cast<NavMeshPath**>(reinterpret_cast<char*>(self) + kManagedObjectHeaderSize);
}

NavMeshPath& PathArgument(ScriptingObjectPtr path)
{
    // The null test on the object must come first, because PathField would otherwise compute an
    // address from null. The second test catches an object without a record, as after
    // Path_Destroy. ThrowNullReference must not return, since the next statement dereferences the
    // slot.
    if (path == nullptr || PathField(path) == nullptr)
        ThrowNullReference("%s", "(null)");
    return *PathField(path);
}

// The scene's live mesh; null without settings, asset or tile mesh.
const NavMesh* SceneMesh()
{
    // Looked up anew on each call and never cached, so a change of settings or mesh is seen by the
    // next query. Each caller chooses its own answer for null.
    NavMeshSettings* settings = GetNavMeshSettingsPtr();
    const NavMesh* mesh = settings != nullptr ? settings->GetNavMesh() : nullptr;
    return mesh != nullptr && mesh->GetTileMesh() != nullptr ? mesh : nullptr;
}

// Straight-line length: from (0,0,0) to (3,0,4) the squares add up to 9 + 0 + 16 = 25, which gives
// 5.
float Distance(const Vector3f& a, const Vector3f& b)
{
    const Vector3f d = a - b;
    return std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
}

// No mesh to answer: nothing found anywhere (the mask is left as it was).
void MissHit(NavMeshHit& hit)
{
    // The hit belongs to the caller and may hold an earlier result, so the stale fields are
    // overwritten.
    hit.position = Vector3f(kInf, kInf, kInf);
    hit.normal = Vector3f(0, 0, 0);
    hit.distance = kInf;
    hit.hit = 0;
}

// A script's value that would poison transforms or the crowd (NaN, or an infinity where no bound
// takes it) is refused with a warning; the call then changes nothing.
bool IsFiniteArgument(const char* what, std::initializer_list<float> values)
{
    // Stops at the first bad value, so a call logs at most one warning: (1, NaN, Infinity) reports
    // NaN and returns false.
    for (float value : values)
    {
        if (!std::isfinite(value))
        {
            // Negative infinity is also reported as "Infinity"; only NaN is told apart.
            WarningString(Format("%s: %s is not a finite value and is ignored.", what, std::isnan(value) ? "NaN" : "Infinity").c_str());
            return false;
        }
    }
    return true;
}

// Spreads the vector into the list overload, so one bad component refuses the whole vector.
bool IsFiniteArgument(const char* what, const Vector3f& v)
{
    return IsFiniteArgument(what, {v.x, v.y, v.z});
}

// Copies raw bytes, so Value must have the same size and layout as the managed element class named
// by commonSlot, and must hold no managed references. The callers pair Vector3f with
// kCommonVector3 and int with kCommonSystemInt32.
template<class Value>
ScriptingArrayPtr CopyToManagedArray(int commonSlot, const Value* values, size_t count)
{
    // Created even for a count of zero, so callers hand scripts an empty array and not null.
    ScriptingArrayPtr array = CreateManagedArray(GetScriptingManager().GetCommonClass(commonSlot), count);
    // An empty vector's data() may be null, and memcpy must not be given a null pointer even for
    // zero bytes.
    if (count != 0)
        std::memcpy(GetScriptingArrayStart(array, sizeof(Value)), values, count * sizeof(Value));
    return array;
}

// ---- NavMeshAgent ----

template<float (NavMeshAgent::*Get)() const>
float GetFloat(ScriptingObjectPtr self)
{
    // The getter is a template parameter, so each property gets its own plain function that can
    // stand directly in a table row. Float setters have no such twin, because they go through
    // SetCheckedFloat.
    return (Agent(self).*Get)();
}

// Managed booleans cross in their own type, so results pass through ToManagedBool here and
// arguments through IsManagedTrue in SetBool.
template<bool (NavMeshAgent::*Get)() const>
ManagedBoolResult GetBool(ScriptingObjectPtr self)
{
    return ToManagedBool((Agent(self).*Get)());
}

template<void (NavMeshAgent::*Set)(bool)>
void SetBool(ScriptingObjectPtr self, ManagedBoolArgument value)
{
    (Agent(self).*Set)(IsManagedTrue(value));
}

template<int (NavMeshAgent::*Get)() const>
int GetInt(ScriptingObjectPtr self)
{
    return (Agent(self).*Get)();
}

// Integers have no NaN or infinity, so the value is forwarded as it is; any range limit is up to
// the agent's setter.
template<void (NavMeshAgent::*Set)(int)>
void SetInt(ScriptingObjectPtr self, int value)
{
    (Agent(self).*Set)(value);
}

ManagedBoolResult Agent_SetDestination(ScriptingObjectPtr self, const Vector3f& target)
{
    NavMeshAgent& agent = Agent(self);
    // The && stops at a refused target: SetDestination is then not called, the agent keeps its
    // current destination and the script gets false.
    return ToManagedBool(IsFiniteArgument("NavMeshAgent.SetDestination", target) && agent.SetDestination(target));
}
void Agent_GetDestination(ScriptingObjectPtr self, Vector3f& value) { value = Agent(self).GetDestination(); }
// The property form of SetDestination. A managed property setter returns nothing, so the agent's
// success flag is dropped here.
void Agent_SetDestinationProperty(ScriptingObjectPtr self, const Vector3f& value)
{
    NavMeshAgent& agent = Agent(self);
    if (IsFiniteArgument("NavMeshAgent.destination", value))
        agent.SetDestination(value);
}
void Agent_GetVelocity(ScriptingObjectPtr self, Vector3f& value) { value = Agent(self).GetVelocity(); }
void Agent_SetVelocity(ScriptingObjectPtr self, const Vector3f& value)
{
    NavMeshAgent& agent = Agent(self);
    if (IsFiniteArgument("NavMeshAgent.velocity", value))
        agent.SetVelocity(value);
}
void Agent_GetNextPosition(ScriptingObjectPtr self, Vector3f& value) { value = Agent(self).GetNextPosition(); }
void Agent_SetNextPosition(ScriptingObjectPtr self, const Vector3f& value)
{
    NavMeshAgent& agent = Agent(self);
    if (IsFiniteArgument("NavMeshAgent.nextPosition", value))
        agent.SetNextPosition(value);
}
void Agent_GetSteeringTarget(ScriptingObjectPtr self, Vector3f& value) { value = Agent(self).GetSteeringTarget(); }
void Agent_GetDesiredVelocity(ScriptingObjectPtr self, Vector3f& value) { value = Agent(self).GetDesiredVelocity(); }
void Agent_ActivateCurrentOffMeshLink(ScriptingObjectPtr self, ManagedBoolArgument on) { Agent(self).ActivateCurrentOffMeshLink(IsManagedTrue(on)); }

OffMeshLinkData Agent_GetCurrentOffMeshLinkData(ScriptingObjectPtr self)
{
    // The agent fills this local through a reference and it is then returned by value. Fields the
    // agent does not write keep whatever the struct's own construction gave them.
    OffMeshLinkData data;
    Agent(self).GetCurrentOffMeshLinkData(data);
    return data;
}

OffMeshLinkData Agent_GetNextOffMeshLinkData(ScriptingObjectPtr self)
{
    OffMeshLinkData data;
    Agent(self).GetNextOffMeshLinkData(data);
    return data;
}

void Agent_CompleteOffMeshLink(ScriptingObjectPtr self) { Agent(self).CompleteOffMeshLink(); }
int Agent_GetPathStatus(ScriptingObjectPtr self) { return Agent(self).GetPathStatus(); }
void Agent_GetPathEndPosition(ScriptingObjectPtr self, Vector3f& value) { value = Agent(self).GetPathEndPosition(); }
ManagedBoolResult Agent_Warp(ScriptingObjectPtr self, const Vector3f& position)
{
    NavMeshAgent& agent = Agent(self);
    // A refused position returns false without reaching Warp, so the script cannot tell it from a
    // failed warp except by the logged warning.
    return ToManagedBool(IsFiniteArgument("NavMeshAgent.Warp", position) && agent.Warp(position));
}

void Agent_Move(ScriptingObjectPtr self, const Vector3f& offset)
{
    NavMeshAgent& agent = Agent(self);
    if (IsFiniteArgument("NavMeshAgent.Move", offset))
        agent.Move(offset);
}
void Agent_Stop(ScriptingObjectPtr self, ManagedBoolArgument stopUpdates) { Agent(self).Stop(IsManagedTrue(stopUpdates)); }
void Agent_Resume(ScriptingObjectPtr self) { Agent(self).Resume(); }
void Agent_ResetPath(ScriptingObjectPtr self) { Agent(self).ResetPath(); }

ManagedBoolResult Agent_SetPath(ScriptingObjectPtr self, ScriptingObjectPtr path)
{
    // Resolved in its own statement before the path, so when both are missing it is the receiver's
    // exception that is raised.
    NavMeshAgent& agent = Agent(self);
    return ToManagedBool(agent.SetPath(PathArgument(path)));
}

void Agent_CopyPathTo(ScriptingObjectPtr self, ScriptingObjectPtr path)
{
    NavMeshAgent& agent = Agent(self);
    // Here the path argument is the output: the agent writes into the record that the managed
    // object already owns. The path must therefore have been constructed; none is allocated for
    // it.
    agent.CopyPathTo(PathArgument(path));
}

ManagedBoolResult Agent_FindClosestEdge(ScriptingObjectPtr self, NavMeshHit& hit) { return ToManagedBool(Agent(self).DistanceToEdge(hit)); }
ManagedBoolResult Agent_Raycast(ScriptingObjectPtr self, const Vector3f& target, NavMeshHit& hit) { return ToManagedBool(Agent(self).Raycast(target, hit)); }

ManagedBoolResult Agent_CalculatePath(ScriptingObjectPtr self, const Vector3f& target, ScriptingObjectPtr path)
{
    NavMeshAgent& agent = Agent(self);
    // The native call returns a polygon count, so 0 becomes false and 3 becomes true. True says
    // only that some polygons were found; the path's status is a separate query.
    return ToManagedBool(agent.CalculatePolygonPath(target, PathArgument(path)) > 0);
}

ManagedBoolResult Agent_SamplePathPosition(ScriptingObjectPtr self, int passableMask, float maxDistance, NavMeshHit& hit)
{
    return ToManagedBool(Agent(self).SamplePathPosition(passableMask, maxDistance, hit));
}

void Agent_SetLayerCost(ScriptingObjectPtr self, int layer, float cost)
{
    NavMeshAgent& agent = Agent(self);
    // The braces build a one-element list and so pick the list overload. Only the cost is checked;
    // the layer index goes to the agent as given.
    if (IsFiniteArgument("NavMeshAgent.SetLayerCost", {cost}))
        agent.SetLayerCost(layer, cost);
}

// Float settings: a NaN never reaches the agent; infinities only where the agent bounds them.
template<void (NavMeshAgent::*Set)(float), bool kInfinityAllowed>
void SetCheckedFloat(ScriptingObjectPtr self, float value, const char* what)
{
    // Comes before the value check so that a missing agent raises whatever the value is.
    NavMeshAgent& agent = Agent(self);
    // NaN is refused in both variants. Infinity passes only with kInfinityAllowed: for speed it
    // reaches the setter, while for radius it is refused and the old radius stays.
    if (std::isnan(value) || (!kInfinityAllowed && !std::isfinite(value)))
    {
        // Called only for its warning. The value is already known not to be finite, so the result
        // is always false and can be ignored.
        IsFiniteArgument(what, {value});
        return;
    }
    (agent.*Set)(value);
}

// The managed call supplies just the receiver and the value, so each of these wrappers adds the
// property name for the warning and the infinity rule.
void Agent_SetStoppingDistance(ScriptingObjectPtr self, float value) { SetCheckedFloat<&NavMeshAgent::SetStoppingDistance, false>(self, value, "NavMeshAgent.stoppingDistance"); }
void Agent_SetBaseOffset(ScriptingObjectPtr self, float value) { SetCheckedFloat<&NavMeshAgent::SetBaseOffset, false>(self, value, "NavMeshAgent.baseOffset"); }
// The one agent setting here that lets infinity through; SetSpeed has to bound it.
void Agent_SetSpeed(ScriptingObjectPtr self, float value) { SetCheckedFloat<&NavMeshAgent::SetSpeed, true>(self, value, "NavMeshAgent.speed"); }
void Agent_SetAngularSpeed(ScriptingObjectPtr self, float value) { SetCheckedFloat<&NavMeshAgent::SetAngularSpeed, false>(self, value, "NavMeshAgent.angularSpeed"); }
void Agent_SetAcceleration(ScriptingObjectPtr self, float value) { SetCheckedFloat<&NavMeshAgent::SetAcceleration, false>(self, value, "NavMeshAgent.acceleration"); }
void Agent_SetRadius(ScriptingObjectPtr self, float value) { SetCheckedFloat<&NavMeshAgent::SetRadius, false>(self, value, "NavMeshAgent.radius"); }
void Agent_SetHeight(ScriptingObjectPtr self, float value) { SetCheckedFloat<&NavMeshAgent::SetHeight, false>(self, value, "NavMeshAgent.height"); }
float Agent_GetLayerCost(ScriptingObjectPtr self, int layer) { return Agent(self).GetLayerCost(layer); }
// The mask is an int on the managed side and unsigned on the native side. The casts keep the bits:
// a script's -1 becomes 0xFFFFFFFF, every layer, and reads back as -1.
int Agent_GetWalkableMask(ScriptingObjectPtr self) { return int(Agent(self).GetWalkableMask()); }
void Agent_SetWalkableMask(ScriptingObjectPtr self, int mask) { Agent(self).SetWalkableMask(UInt32(mask)); }

// Rows are tied to managed methods only by the name string, and Entry returns an untyped pointer.
// The compiler therefore catches neither a misspelt name nor a signature that differs from the
// managed declaration. Simple bool, int and float properties use the templates directly, while
// vector properties go through functions that fill or read a reference.
const InternalCall kNavMeshAgentBindings[] = {
    {"IlvarEngine.NavMeshAgent::INTERNAL_CALL_SetDestination", Entry<&Agent_SetDestination>()},
    {"IlvarEngine.NavMeshAgent::INTERNAL_get_destination", Entry<&Agent_GetDestination>()},
    {"IlvarEngine.NavMeshAgent::INTERNAL_set_destination", Entry<&Agent_SetDestinationProperty>()},
    {"IlvarEngine.NavMeshAgent::get_stoppingDistance", Entry<&GetFloat<&NavMeshAgent::GetStoppingDistance>>()},
    {"IlvarEngine.NavMeshAgent::set_stoppingDistance", Entry<&Agent_SetStoppingDistance>()},
    {"IlvarEngine.NavMeshAgent::INTERNAL_get_velocity", Entry<&Agent_GetVelocity>()},
    {"IlvarEngine.NavMeshAgent::INTERNAL_set_velocity", Entry<&Agent_SetVelocity>()},
    {"IlvarEngine.NavMeshAgent::INTERNAL_get_nextPosition", Entry<&Agent_GetNextPosition>()},
    {"IlvarEngine.NavMeshAgent::INTERNAL_set_nextPosition", Entry<&Agent_SetNextPosition>()},
    {"IlvarEngine.NavMeshAgent::INTERNAL_get_steeringTarget", Entry<&Agent_GetSteeringTarget>()},
    {"IlvarEngine.NavMeshAgent::INTERNAL_get_desiredVelocity", Entry<&Agent_GetDesiredVelocity>()},
    {"IlvarEngine.NavMeshAgent::get_remainingDistance", Entry<&GetFloat<&NavMeshAgent::GetRemainingDistance>>()},
    {"IlvarEngine.NavMeshAgent::get_baseOffset", Entry<&GetFloat<&NavMeshAgent::GetBaseOffset>>()},
    {"IlvarEngine.NavMeshAgent::set_baseOffset", Entry<&Agent_SetBaseOffset>()},
    {"IlvarEngine.NavMeshAgent::get_isOnOffMeshLink", Entry<&GetBool<&NavMeshAgent::IsOnOffMeshLink>>()},
    {"IlvarEngine.NavMeshAgent::ActivateCurrentOffMeshLink", Entry<&Agent_ActivateCurrentOffMeshLink>()},
    {"IlvarEngine.NavMeshAgent::GetCurrentOffMeshLinkDataInternal", Entry<&Agent_GetCurrentOffMeshLinkData>()},
    {"IlvarEngine.NavMeshAgent::GetNextOffMeshLinkDataInternal", Entry<&Agent_GetNextOffMeshLinkData>()},
    {"IlvarEngine.NavMeshAgent::CompleteOffMeshLink", Entry<&Agent_CompleteOffMeshLink>()},
    {"IlvarEngine.NavMeshAgent::get_autoTraverseOffMeshLink", Entry<&GetBool<&NavMeshAgent::GetAutoTraverseOffMeshLink>>()},
    {"IlvarEngine.NavMeshAgent::set_autoTraverseOffMeshLink", Entry<&SetBool<&NavMeshAgent::SetAutoTraverseOffMeshLink>>()},
    {"IlvarEngine.NavMeshAgent::get_autoBraking", Entry<&GetBool<&NavMeshAgent::GetAutoBraking>>()},
    {"IlvarEngine.NavMeshAgent::set_autoBraking", Entry<&SetBool<&NavMeshAgent::SetAutoBraking>>()},
    {"IlvarEngine.NavMeshAgent::get_autoRepath", Entry<&GetBool<&NavMeshAgent::GetAutoRepath>>()},
    {"IlvarEngine.NavMeshAgent::set_autoRepath", Entry<&SetBool<&NavMeshAgent::SetAutoRepath>>()},
    {"IlvarEngine.NavMeshAgent::get_hasPath", Entry<&GetBool<&NavMeshAgent::HasPath>>()},
    {"IlvarEngine.NavMeshAgent::get_pathPending", Entry<&GetBool<&NavMeshAgent::PathPending>>()},
    {"IlvarEngine.NavMeshAgent::get_isPathStale", Entry<&GetBool<&NavMeshAgent::IsPathStale>>()},
    {"IlvarEngine.NavMeshAgent::get_pathStatus", Entry<&Agent_GetPathStatus>()},
    {"IlvarEngine.NavMeshAgent::INTERNAL_get_pathEndPosition", Entry<&Agent_GetPathEndPosition>()},
    {"IlvarEngine.NavMeshAgent::INTERNAL_CALL_Warp", Entry<&Agent_Warp>()},
    {"IlvarEngine.NavMeshAgent::INTERNAL_CALL_Move", Entry<&Agent_Move>()},
    {"IlvarEngine.NavMeshAgent::Stop", Entry<&Agent_Stop>()},
    {"IlvarEngine.NavMeshAgent::Resume", Entry<&Agent_Resume>()},
    {"IlvarEngine.NavMeshAgent::ResetPath", Entry<&Agent_ResetPath>()},
    {"IlvarEngine.NavMeshAgent::SetPath", Entry<&Agent_SetPath>()},
    {"IlvarEngine.NavMeshAgent::CopyPathTo", Entry<&Agent_CopyPathTo>()},
    {"IlvarEngine.NavMeshAgent::FindClosestEdge", Entry<&Agent_FindClosestEdge>()},
    {"IlvarEngine.NavMeshAgent::INTERNAL_CALL_Raycast", Entry<&Agent_Raycast>()},
    {"IlvarEngine.NavMeshAgent::INTERNAL_CALL_CalculatePathInternal", Entry<&Agent_CalculatePath>()},
    {"IlvarEngine.NavMeshAgent::SamplePathPosition", Entry<&Agent_SamplePathPosition>()},
    {"IlvarEngine.NavMeshAgent::SetLayerCost", Entry<&Agent_SetLayerCost>()},
    {"IlvarEngine.NavMeshAgent::GetLayerCost", Entry<&Agent_GetLayerCost>()},
    {"IlvarEngine.NavMeshAgent::get_walkableMask", Entry<&Agent_GetWalkableMask>()},
    {"IlvarEngine.NavMeshAgent::set_walkableMask", Entry<&Agent_SetWalkableMask>()},
    {"IlvarEngine.NavMeshAgent::get_speed", Entry<&GetFloat<&NavMeshAgent::GetSpeed>>()},
    {"IlvarEngine.NavMeshAgent::set_speed", Entry<&Agent_SetSpeed>()},
    {"IlvarEngine.NavMeshAgent::get_angularSpeed", Entry<&GetFloat<&NavMeshAgent::GetAngularSpeed>>()},
    {"IlvarEngine.NavMeshAgent::set_angularSpeed", Entry<&Agent_SetAngularSpeed>()},
    {"IlvarEngine.NavMeshAgent::get_acceleration", Entry<&GetFloat<&NavMeshAgent::GetAcceleration>>()},
    {"IlvarEngine.NavMeshAgent::set_acceleration", Entry<&Agent_SetAcceleration>()},
    {"IlvarEngine.NavMeshAgent::get_updatePosition", Entry<&GetBool<&NavMeshAgent::GetUpdatePosition>>()},
    {"IlvarEngine.NavMeshAgent::set_updatePosition", Entry<&SetBool<&NavMeshAgent::SetUpdatePosition>>()},
    {"IlvarEngine.NavMeshAgent::get_updateRotation", Entry<&GetBool<&NavMeshAgent::GetUpdateRotation>>()},
    {"IlvarEngine.NavMeshAgent::set_updateRotation", Entry<&SetBool<&NavMeshAgent::SetUpdateRotation>>()},
    {"IlvarEngine.NavMeshAgent::get_radius", Entry<&GetFloat<&NavMeshAgent::GetRadius>>()},
    {"IlvarEngine.NavMeshAgent::set_radius", Entry<&Agent_SetRadius>()},
    {"IlvarEngine.NavMeshAgent::get_height", Entry<&GetFloat<&NavMeshAgent::GetHeight>>()},
    {"IlvarEngine.NavMeshAgent::set_height", Entry<&Agent_SetHeight>()},
    {"IlvarEngine.NavMeshAgent::get_obstacleAvoidanceType", Entry<&GetInt<&NavMeshAgent::GetObstacleAvoidanceType>>()},
    {"IlvarEngine.NavMeshAgent::set_obstacleAvoidanceType", Entry<&SetInt<&NavMeshAgent::SetObstacleAvoidanceType>>()},
    {"IlvarEngine.NavMeshAgent::get_avoidancePriority", Entry<&GetInt<&NavMeshAgent::GetAvoidancePriority>>()},
    {"IlvarEngine.NavMeshAgent::set_avoidancePriority", Entry<&SetInt<&NavMeshAgent::SetAvoidancePriority>>()},
};

// ---- OffMeshLinkData ----

ScriptingObjectPtr OffMeshLinkData_GetOffMeshLink(int instanceID)
{
    // The link is looked up by instance ID on each request. dynamic_cast turns null, or an object
    // of another type, into null, so GetManagedWrapper has to accept null.
    return GetManagedWrapper(dynamic_cast<OffMeshLink*>(Object::IDToPointer(instanceID)));
}

const InternalCall kOffMeshLinkDataBindings[] = {
    {"IlvarEngine.OffMeshLinkData::GetOffMeshLinkInternal", Entry<&OffMeshLinkData_GetOffMeshLink>()},
};

// ---- NavMesh ----

ManagedBoolResult NavMesh_Raycast(const Vector3f& source, const Vector3f& target, NavMeshHit& hit, int passableMask)
{
    const NavMesh* mesh = SceneMesh();
    if (mesh == nullptr)
    {
        // Without a mesh the ray counts as unobstructed, unlike the infinite miss of the other
        // queries: it ends at the target and has its full length. From (0,0,0) to (3,0,4) the
        // distance is 5 and the hit flag 0. The mask field is not written.
        hit.position = target;
        hit.normal = Vector3f(0, 0, 0);
        hit.distance = Distance(source, target);
        hit.hit = 0;
        return ToManagedBool(false);
    }
    // The script's int mask is reinterpreted as unsigned bits and wrapped in a filter that lives
    // only for this call.
    return ToManagedBool(mesh->Raycast(source, target, hit, dtNavFilter(UInt32(passableMask))));
}

ManagedBoolResult NavMesh_CalculatePath(const Vector3f& source, const Vector3f& target, int passableMask, ScriptingObjectPtr path)
{
    // Resolved before the mesh is looked up, so a null path raises even in a scene that has no
    // mesh.
    NavMeshPath& record = PathArgument(path);
    const NavMesh* mesh = SceneMesh();
    // Without a mesh the call returns false and leaves the record as it was, so polygons from an
    // earlier calculation remain in it.
    return ToManagedBool(mesh != nullptr && mesh->CalculatePolygonPath(source, target, dtNavFilter(UInt32(passableMask)), record) > 0);
}

ManagedBoolResult NavMesh_FindClosestEdge(const Vector3f& position, NavMeshHit& hit, int passableMask)
{
    const NavMesh* mesh = SceneMesh();
    if (mesh == nullptr)
    {
        // The return value alone says nothing was found; filling the hit as well protects scripts
        // that read it without testing the result.
        MissHit(hit);
        return ToManagedBool(false);
    }
    return ToManagedBool(mesh->DistanceToEdge(position, hit, dtNavFilter(UInt32(passableMask))));
}

ManagedBoolResult NavMesh_SamplePosition(const Vector3f& position, NavMeshHit& hit, float maxDistance, int allowedMask)
{
    const NavMesh* mesh = SceneMesh();
    if (mesh == nullptr)
    {
        MissHit(hit);
        return ToManagedBool(false);
    }
    // The native call takes the filter before the distance, the reverse of the managed parameter
    // order.
    return ToManagedBool(mesh->SamplePosition(position, hit, dtNavFilter(UInt32(allowedMask)), maxDistance));
}

void NavMesh_SetLayerCost(int layer, float cost)
{
    // There is no receiver to resolve, so the value check comes first and a bad cost is reported
    // even when no layers object exists.
    if (!IsFiniteArgument("NavMesh.SetLayerCost", {cost}))
        return;
    // Without a layers object the cost is dropped silently, and NavMesh_GetLayerCost then answers
    // 0.
    if (NavMeshLayers* layers = GetNavMeshLayersPtr())
        layers->SetLayerCost(layer, cost);
}

float NavMesh_GetLayerCost(int layer)
{
    NavMeshLayers* layers = GetNavMeshLayersPtr();
    return layers != nullptr ? layers->GetLayerCost(layer) : 0.0f;
}

int NavMesh_GetNavMeshLayerFromName(ScriptingStringPtr name)
{
    NavMeshLayers* layers = GetNavMeshLayersPtr();
    // -1 marks "not found", because 0 could be mistaken for a layer index.
    return layers != nullptr ? layers->GetLayerFromName(ManagedStringToString(name)) : -1;
}

// Off-mesh links are baked into the mesh; there is nothing to add or restore at run time.
void NavMesh_AddOffMeshLinks() {}
// An empty body still gives the managed method an entry to call, so a script's call simply
// returns.
void NavMesh_RestoreNavMesh() {}

void NavMesh_Triangulate(ScriptingArrayPtr* vertices, ScriptingArrayPtr* indices)
{
    // Both results are gathered in native vectors first, because the managed arrays need their
    // final length when they are created.
    std::vector<Vector3f> vertexList;
    std::vector<int> indexList;
    // Without a mesh both lists stay empty, and the caller receives two arrays of length zero.
    if (const NavMesh* mesh = SceneMesh())
        mesh->Triangulate(vertexList, indexList);
    // The array is a managed object, so it is stored through StoreManagedReference and not by
    // plain assignment. It is stored before the index array is allocated, so the caller's slot
    // already refers to it if that allocation starts a garbage collection.
    if (vertices != nullptr)
        StoreManagedReference(vertices, reinterpret_cast<ScriptingObjectPtr>(CopyToManagedArray(kCommonVector3, vertexList.data(), vertexList.size())));
    // Each output is tested on its own, so a null pointer for one does not keep the other from
    // being filled.
    if (indices != nullptr)
        StoreManagedReference(indices, reinterpret_cast<ScriptingObjectPtr>(CopyToManagedArray(kCommonSystemInt32, indexList.data(), indexList.size())));
}

// These managed methods are static: the native functions have no receiver, and their first
// parameter is already a script argument.
const InternalCall kNavMeshBindings[] = {
    {"IlvarEngine.NavMesh::INTERNAL_CALL_Raycast", Entry<&NavMesh_Raycast>()},
    {"IlvarEngine.NavMesh::INTERNAL_CALL_CalculatePathInternal", Entry<&NavMesh_CalculatePath>()},
    {"IlvarEngine.NavMesh::INTERNAL_CALL_FindClosestEdge", Entry<&NavMesh_FindClosestEdge>()},
    {"IlvarEngine.NavMesh::INTERNAL_CALL_SamplePosition", Entry<&NavMesh_SamplePosition>()},
    {"IlvarEngine.NavMesh::SetLayerCost", Entry<&NavMesh_SetLayerCost>()},
    {"IlvarEngine.NavMesh::GetLayerCost", Entry<&NavMesh_GetLayerCost>()},
    {"IlvarEngine.NavMesh::GetNavMeshLayerFromName", Entry<&NavMesh_GetNavMeshLayerFromName>()},
    {"IlvarEngine.NavMesh::AddOffMeshLinks", Entry<&NavMesh_AddOffMeshLinks>()},
    {"IlvarEngine.NavMesh::RestoreNavMesh", Entry<&NavMesh_RestoreNavMesh>()},
    {"IlvarEngine.NavMesh::Triangulate", Entry<&NavMesh_Triangulate>()},
};

// ---- OffMeshLink ----

OffMeshLink& Link(ScriptingObjectPtr self)
{
    // The same contract as Agent: a link that cannot be resolved raises here, so the functions
    // below use the reference unchecked.
    return ScriptingObjectToReference<OffMeshLink>(self);
}

ManagedBoolResult Link_GetActivated(ScriptingObjectPtr self) { return ToManagedBool(Link(self).GetActivated()); }
void Link_SetActivated(ScriptingObjectPtr self, ManagedBoolArgument on) { Link(self).SetActivated(IsManagedTrue(on)); }
ManagedBoolResult Link_GetOccupied(ScriptingObjectPtr self) { return ToManagedBool(Link(self).GetOccupied()); }
float Link_GetCostOverride(ScriptingObjectPtr self) { return Link(self).GetCostOverride(); }
void Link_SetCostOverride(ScriptingObjectPtr self, float cost)
{
    OffMeshLink& link = Link(self);
    // Only finiteness is tested, so a negative cost reaches the component unchanged.
    if (IsFiniteArgument("OffMeshLink.costOverride", {cost}))
        link.SetCostOverride(cost);
}

const InternalCall kOffMeshLinkBindings[] = {
    {"IlvarEngine.OffMeshLink::get_activated", Entry<&Link_GetActivated>()},
    {"IlvarEngine.OffMeshLink::set_activated", Entry<&Link_SetActivated>()},
    {"IlvarEngine.OffMeshLink::get_occupied", Entry<&Link_GetOccupied>()},
    {"IlvarEngine.OffMeshLink::get_costOverride", Entry<&Link_GetCostOverride>()},
    {"IlvarEngine.OffMeshLink::set_costOverride", Entry<&Link_SetCostOverride>()},
};

// ---- NavMeshPath ----

void Path_Construct(ScriptingObjectPtr self)
{
    // A new managed object starts with zeroed fields, so the first constructor call finds null and
    // allocates. The test keeps a repeated call from replacing the record and leaking the first
    // one.
    if (PathField(self) == nullptr)
        PathField(self) = new NavMeshPath();
}

// Has the untyped signature the release queue calls. The cast must name the type that Path_Destroy
// queued, or delete would run the wrong destructor.
void DeletePathRecord(void* record)
{
    delete static_cast<NavMeshPath*>(record);
}

// The finalizer: the record goes on the main thread.
void Path_Destroy(ScriptingObjectPtr self)
{
    // Reads the field directly and not through PathArgument, which would raise for an object that
    // has no record; a finalizer must cope with that quietly.
    NavMeshPath* path = PathField(self);
    // Cleared before the record is queued, so a second call finds null and cannot queue the same
    // record twice. Later use through PathArgument raises and does not touch freed memory.
    PathField(self) = nullptr;
    if (path != nullptr)
        QueueMainThreadRelease(&DeletePathRecord, path);
}

ScriptingArrayPtr Path_CalculateCorners(ScriptingObjectPtr self)
{
    const NavMeshPath& path = PathArgument(self);
    const NavMesh* mesh = SceneMesh();
    std::vector<Vector3f> corners;
    // Without a mesh, or after ClearCorners has set the count to 0, the list stays empty and the
    // script gets an empty array.
    if (mesh != nullptr && path.polygonCount > 0)
    {
        // The buffer must have its full size before the call, which writes through a raw pointer
        // and takes the size as its limit. A path of 3 polygons gets 5 slots.
        corners.resize(size_t(path.polygonCount) + 2);
        // The inner call finishes before this resize starts, so the pointer is still valid while
        // corners are written. The resize then trims to the number returned: 4 corners out of 5
        // slots leave a length of 4. That number must lie between 0 and the capacity, as a
        // negative one would turn into a huge size_t.
        corners.resize(size_t(mesh->CalculatePathCorners(path, corners.data(), int(corners.size()))));
    }
    return CopyToManagedArray(kCommonVector3, corners.data(), corners.size());
}

// Setting the count to 0 is enough, since Path_CalculateCorners tests it first. The rest of the
// record stays, so get_status still returns the earlier status.
void Path_ClearCorners(ScriptingObjectPtr self) { PathArgument(self).polygonCount = 0; }
int Path_GetStatus(ScriptingObjectPtr self) { return PathArgument(self).status; }

// The destroy row alone uses the any-thread entry, because finalizers run on the garbage
// collector's thread. It may do so because Path_Destroy only detaches the record and queues it; a
// function that touches the mesh or a component must not use that entry.
const InternalCall kNavMeshPathBindings[] = {
    {"IlvarEngine.NavMeshPath::.ctor", Entry<&Path_Construct>()},
    {"IlvarEngine.NavMeshPath::DestroyNavMeshPath", AnyThreadInternalCallEntry<&Path_Destroy>()},
    {"IlvarEngine.NavMeshPath::CalculateCornersInternal", Entry<&Path_CalculateCorners>()},
    {"IlvarEngine.NavMeshPath::ClearCornersInternal", Entry<&Path_ClearCorners>()},
    {"IlvarEngine.NavMeshPath::get_status", Entry<&Path_GetStatus>()},
};

// ---- NavMeshObstacle ----

NavMeshObstacle& Obstacle(ScriptingObjectPtr self)
{
    return ScriptingObjectToReference<NavMeshObstacle>(self);
}

float Obstacle_GetHeight(ScriptingObjectPtr self) { return Obstacle(self).GetHeight(); }
void Obstacle_SetHeight(ScriptingObjectPtr self, float value)
{
    // As with the agent, the receiver comes first: a missing obstacle raises, while a bad value on
    // a live one only warns and keeps the old height.
    NavMeshObstacle& obstacle = Obstacle(self);
    if (IsFiniteArgument("NavMeshObstacle.height", {value}))
        obstacle.SetHeight(value);
}
float Obstacle_GetRadius(ScriptingObjectPtr self) { return Obstacle(self).GetRadius(); }
void Obstacle_SetRadius(ScriptingObjectPtr self, float value)
{
    NavMeshObstacle& obstacle = Obstacle(self);
    if (IsFiniteArgument("NavMeshObstacle.radius", {value}))
        obstacle.SetRadius(value);
}
void Obstacle_GetVelocity(ScriptingObjectPtr self, Vector3f& value) { value = Obstacle(self).GetVelocity(); }
void Obstacle_SetVelocity(ScriptingObjectPtr self, const Vector3f& value)
{
    NavMeshObstacle& obstacle = Obstacle(self);
    // One bad component refuses the whole vector, so the obstacle never takes on a partly updated
    // velocity.
    if (IsFiniteArgument("NavMeshObstacle.velocity", value))
        obstacle.SetVelocity(value);
}

const InternalCall kNavMeshObstacleBindings[] = {
    {"IlvarEngine.NavMeshObstacle::get_height", Entry<&Obstacle_GetHeight>()},
    {"IlvarEngine.NavMeshObstacle::set_height", Entry<&Obstacle_SetHeight>()},
    {"IlvarEngine.NavMeshObstacle::get_radius", Entry<&Obstacle_GetRadius>()},
    {"IlvarEngine.NavMeshObstacle::set_radius", Entry<&Obstacle_SetRadius>()},
    {"IlvarEngine.NavMeshObstacle::INTERNAL_get_velocity", Entry<&Obstacle_GetVelocity>()},
    {"IlvarEngine.NavMeshObstacle::INTERNAL_set_velocity", Entry<&Obstacle_SetVelocity>()},
};
} // namespace NavMeshBindings
} // namespace

// The array converts to InternalCallTable in the return statement. The tables sit in an unnamed
// namespace, so these getters are the way for other source files to reach them.
InternalCallTable GetNavMeshAgentBindings() { return NavMeshBindings::kNavMeshAgentBindings; }
InternalCallTable GetOffMeshLinkDataBindings() { return NavMeshBindings::kOffMeshLinkDataBindings; }
InternalCallTable GetNavMeshBindings() { return NavMeshBindings::kNavMeshBindings; }
InternalCallTable GetOffMeshLinkBindings() { return NavMeshBindings::kOffMeshLinkBindings; }
InternalCallTable GetNavMeshPathBindings() { return NavMeshBindings::kNavMeshPathBindings; }
InternalCallTable GetNavMeshObstacleBindings() { return NavMeshBindings::kNavMeshObstacleBindings; }
