/*
 * Connects script calls on Transform, Time and Random to the engine: three tables pair managed
 * method names with native functions, and the functions at the end hand the tables out. A
 * Transform call first turns the managed object into a native reference and then reads or changes
 * the node; where it sets or turns the node with numbers from a script, those are checked to be
 * finite before the node is touched. Time calls go straight to the time manager and keep nothing
 * here. Random calls share a single generator, so the order and number of draws decide what later
 * calls return.
 */
#include "Runtime/ExportGenerated/TransformBindings.h"

#include "Runtime/ExportGenerated/FiniteArguments.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Mono/MonoRuntime.h"
#include "Runtime/Mono/ScriptingObjectLink.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Transform/Transform.h"

#include <cmath>
#include <ctime>

namespace
{
namespace TransformBindings
{
// The length below which a vector or quaternion counts as having no direction. LookAt and the
// random rotation compare against it before they divide by a length.
const float kDirectionEpsilon = 0.00001f;

// Gives a reference, so callers need no null check of their own. It comes first in the calls
// below, before a value is checked or a node changed.
Transform& TransformOrThrow(ScriptingObjectPtr object)
{
    return ScriptingObjectToReference<Transform>(object);
}

// The way out for nodes returned to scripts. The pointer is not tested here, so a root node's
// missing parent or a failed search is passed on to GetManagedWrapper as it is.
ScriptingObjectPtr Wrap(Object* object)
{
    return GetManagedWrapper(object);
}

// The three components are judged together: (1, NaN, 3) is refused as a whole and no part of it
// reaches the node. The name and the instance ID say which property and which object the values
// were meant for.
bool IsFiniteVector(Transform& transform, const char* what, const Vector3f& v)
{
    return AcceptFiniteScriptValues(what, {v.x, v.y, v.z}, transform.GetInstanceID());
}

// Only finiteness is tested, not length: a quaternion that is not of unit length passes and is
// left to the Safe setters.
bool IsFiniteRotation(Transform& transform, const char* what, const Quaternionf& q)
{
    return AcceptFiniteScriptValues(what, {q.x, q.y, q.z, q.w}, transform.GetInstanceID());
}

// ---- Transform ----

void Transform_CUSTOM_INTERNAL_get_position(ScriptingObjectPtr self, Vector3f* value)
{
    *value = TransformOrThrow(self).GetPosition();
}

// The pattern of the vector setters: resolve the node, check the value, then write. A refused
// value leaves the old one in place, and the script call returns normally as far as this function
// is concerned.
void Transform_CUSTOM_INTERNAL_set_position(ScriptingObjectPtr self, const Vector3f* value)
{
    // Resolved ahead of the check because the check needs the node's instance ID.
    Transform& transform = TransformOrThrow(self);
    if (IsFiniteVector(transform, "Transform.position", *value))
        transform.SetPosition(*value);
}

void Transform_CUSTOM_INTERNAL_get_localPosition(ScriptingObjectPtr self, Vector3f* value)
{
    *value = TransformOrThrow(self).GetLocalPosition();
}

void Transform_CUSTOM_INTERNAL_set_localPosition(ScriptingObjectPtr self, const Vector3f* value)
{
    Transform& transform = TransformOrThrow(self);
    if (IsFiniteVector(transform, "Transform.localPosition", *value))
        transform.SetLocalPosition(*value);
}

void Transform_CUSTOM_INTERNAL_get_localEulerAngles(ScriptingObjectPtr self, Vector3f* value)
{
    *value = TransformOrThrow(self).GetLocalEulerAngles();
}

void Transform_CUSTOM_INTERNAL_set_localEulerAngles(ScriptingObjectPtr self, const Vector3f* value)
{
    Transform& transform = TransformOrThrow(self);
    if (IsFiniteVector(transform, "Transform.localEulerAngles", *value))
        transform.SetLocalEulerAngles(*value);
}

void Transform_CUSTOM_INTERNAL_get_rotation(ScriptingObjectPtr self, Quaternionf* value)
{
    *value = TransformOrThrow(self).GetRotation();
}

// The check has to precede SetRotationSafe: normalization there would turn a NaN quaternion into
// the identity and so wipe out the node's rotation instead of keeping it.
void Transform_CUSTOM_INTERNAL_set_rotation(ScriptingObjectPtr self, const Quaternionf* value)
{
    Transform& transform = TransformOrThrow(self);
    if (IsFiniteRotation(transform, "Transform.rotation", *value))
        transform.SetRotationSafe(*value);
}

void Transform_CUSTOM_INTERNAL_get_localRotation(ScriptingObjectPtr self, Quaternionf* value)
{
    *value = TransformOrThrow(self).GetLocalRotation();
}

// Same order as for the world rotation, and for the same reason: once normalized, a NaN can no
// longer be told from a real identity.
void Transform_CUSTOM_INTERNAL_set_localRotation(ScriptingObjectPtr self, const Quaternionf* value)
{
    Transform& transform = TransformOrThrow(self);
    if (IsFiniteRotation(transform, "Transform.localRotation", *value))
        transform.SetLocalRotationSafe(*value);
}

void Transform_CUSTOM_INTERNAL_get_localScale(ScriptingObjectPtr self, Vector3f* value)
{
    *value = TransformOrThrow(self).GetLocalScale();
}

void Transform_CUSTOM_INTERNAL_set_localScale(ScriptingObjectPtr self, const Vector3f* value)
{
    Transform& transform = TransformOrThrow(self);
    if (IsFiniteVector(transform, "Transform.localScale", *value))
        transform.SetLocalScale(*value);
}

ScriptingObjectPtr Transform_Get_Custom_PropParent(ScriptingObjectPtr self)
{
    return Wrap(TransformOrThrow(self).GetParent());
}

// The node itself is converted strictly, the new parent through the pointer conversion, since a
// null parent is a valid argument to SetParent: DetachChildren uses it to free a child. The world
// position is kept, so the local values have to change to fit the new parent. The result of
// SetParent is not passed to the script.
void Transform_Set_Custom_PropParent(ScriptingObjectPtr self, ScriptingObjectPtr value)
{
    Transform& transform = TransformOrThrow(self);
    transform.SetParent(ScriptingObjectToObject<Transform>(value), kWorldPositionStays);
}

// The matrix is written straight into the caller's storage, so the managed struct and Matrix4x4f
// must have the same layout.
void Transform_CUSTOM_INTERNAL_get_worldToLocalMatrix(ScriptingObjectPtr self, Matrix4x4f* value)
{
    TransformOrThrow(self).GetWorldToLocalMatrix(*value);
}

void Transform_CUSTOM_INTERNAL_get_localToWorldMatrix(ScriptingObjectPtr self, Matrix4x4f* value)
{
    TransformOrThrow(self).GetLocalToWorldMatrix(*value);
}

// Looks along the direction to the target with the up vector; where no such rotation exists (the
// direction is parallel to up), the shortest turn of +z onto it; a target on the node changes nothing.
// A target or up vector that is not finite is refused: its direction made a NaN rotation, which
// the transform's normalization turned into the identity, and the node's rotation was lost.
void Transform_CUSTOM_INTERNAL_CALL_LookAt(ScriptingObjectPtr self, const Vector3f* worldPosition, const Vector3f* worldUp)
{
    Transform& transform = TransformOrThrow(self);
    // All six numbers are checked in one call, so a bad up vector refuses the turn just as a bad
    // target does.
    if (!AcceptFiniteScriptValues("Transform.LookAt", {worldPosition->x, worldPosition->y, worldPosition->z, worldUp->x, worldUp->y, worldUp->z},
                                  transform.GetInstanceID()))
        return;
    // From the node to the target in world space, not normalized: a node at (1, 0, 0) and a target
    // at (1, 5, 0) give (0, 5, 0).
    const Vector3f forward = *worldPosition - transform.GetPosition();
    Quaternionf rotation;
    if (!LookRotation(forward, *worldUp, &rotation))
    {
        // Reached when forward and up span no rotation, as with forward (0, 5, 0) and up (0, 1,
        // 0). The length, 5 here, tells a usable direction from a target on the node.
        const float length = Magnitude(forward);
        // Written as a negated comparison so that a NaN length also returns, because every ordered
        // comparison with NaN is false. It also keeps the division below away from zero.
        if (!(length > kDirectionEpsilon))
            return;
        Matrix3x3f matrix;
        // Both arguments are unit vectors: +z and, in the example above, (0, 5, 0) / 5 = (0, 1,
        // 0). The up vector plays no part here, so the roll is whatever the shortest turn gives.
        FromToRotation(Vector3f(0.0f, 0.0f, 1.0f), forward / length, matrix);
        MatrixToQuaternion(matrix, rotation);
    }
    transform.SetRotationSafe(rotation);
}

// The direction is not checked for finite values: nothing is stored on the node, so a bad input
// affects just the returned value. The same holds for the three conversions that follow.
void Transform_CUSTOM_INTERNAL_CALL_TransformDirection(ScriptingObjectPtr self, const Vector3f* direction, Vector3f* value)
{
    *value = TransformOrThrow(self).TransformDirection(*direction);
}

void Transform_CUSTOM_INTERNAL_CALL_InverseTransformDirection(ScriptingObjectPtr self, const Vector3f* direction, Vector3f* value)
{
    *value = TransformOrThrow(self).InverseTransformDirection(*direction);
}

void Transform_CUSTOM_INTERNAL_CALL_TransformPoint(ScriptingObjectPtr self, const Vector3f* position, Vector3f* value)
{
    *value = TransformOrThrow(self).TransformPoint(*position);
}

void Transform_CUSTOM_INTERNAL_CALL_InverseTransformPoint(ScriptingObjectPtr self, const Vector3f* position, Vector3f* value)
{
    *value = TransformOrThrow(self).InverseTransformPoint(*position);
}

ScriptingObjectPtr Transform_Get_Custom_PropRoot(ScriptingObjectPtr self)
{
    return Wrap(TransformOrThrow(self).GetRoot());
}

int Transform_Get_Custom_PropChildCount(ScriptingObjectPtr self)
{
    return TransformOrThrow(self).GetChildCount();
}

// Moves the direct children to the top level. Grandchildren are not visited and stay with their
// own parents.
void Transform_CUSTOM_DetachChildren(ScriptingObjectPtr self)
{
    Transform& transform = TransformOrThrow(self);
    // A refused child would stay first for ever: the walk moves past it instead.
    int index = 0;
    // The count is read again on each pass because a successful SetParent shortens the list; the
    // index then stays, as the next child has moved into its place. With children A, B, C and B
    // refused: A leaves, B at 0 is refused and the index becomes 1, C at 1 leaves, and the count
    // of 1 ends the walk.
    while (index < transform.GetChildCount())
    {
        Transform* child = transform.GetChild(index);
        if (child == nullptr || !child->SetParent(nullptr, kWorldPositionStays))
            ++index;
    }
}

// The name is treated as a path by FindByPath, so it is more than a comparison with the names of
// direct children.
ScriptingObjectPtr Transform_CUSTOM_Find(ScriptingObjectPtr self, ScriptingStringPtr name)
{
    Transform& transform = TransformOrThrow(self);
    return Wrap(transform.FindByPath(ManagedStringToString(name)));
}

void Transform_CUSTOM_INTERNAL_get_lossyScale(ScriptingObjectPtr self, Vector3f* value)
{
    *value = TransformOrThrow(self).GetLossyScale();
}

// Both objects are converted strictly, so a missing parent raises the exception instead of
// answering false. Resolving self in its own statement fixes the order: a missing self is reported
// first.
ManagedBoolResult Transform_CUSTOM_IsChildOf(ScriptingObjectPtr self, ScriptingObjectPtr parent)
{
    Transform& transform = TransformOrThrow(self);
    return ToManagedBool(transform.IsChildOf(&TransformOrThrow(parent)));
}

ManagedBoolResult Transform_Get_Custom_PropHasChanged(ScriptingObjectPtr self)
{
    return ToManagedBool(TransformOrThrow(self).GetHasChanged());
}

// The managed bool goes through IsManagedTrue, the counterpart of ToManagedBool in the getter, so
// that its representation is handled in one place.
void Transform_Set_Custom_PropHasChanged(ScriptingObjectPtr self, ManagedBoolArgument value)
{
    TransformOrThrow(self).SetHasChanged(IsManagedTrue(value));
}

// An axis or angle that is not finite makes a NaN turn, which the transform's normalization turned
// into the identity: the node's rotation was lost. Refused, the rotation kept.
void Transform_CUSTOM_INTERNAL_CALL_RotateAround(ScriptingObjectPtr self, const Vector3f* axis, float angle)
{
    Transform& transform = TransformOrThrow(self);
    if (AcceptFiniteScriptValues("Transform.RotateAround", {axis->x, axis->y, axis->z, angle}, transform.GetInstanceID()))
        transform.RotateAround(*axis, angle);
}

// The axis and the angle are checked together, as in RotateAround: one bad number out of the four
// refuses the turn and keeps the rotation.
void Transform_CUSTOM_INTERNAL_CALL_RotateAroundLocal(ScriptingObjectPtr self, const Vector3f* axis, float angle)
{
    Transform& transform = TransformOrThrow(self);
    if (AcceptFiniteScriptValues("Transform.RotateAroundLocal", {axis->x, axis->y, axis->z, angle}, transform.GetInstanceID()))
        transform.RotateAroundLocal(*axis, angle);
}

ScriptingObjectPtr Transform_CUSTOM_GetChild(ScriptingObjectPtr self, int index)
{
    Transform& transform = TransformOrThrow(self);
    // With three children, 0 to 2 pass while -1 and 3 raise the exception. The code relies on the
    // throw not returning, as GetChild follows without another check.
    if (index < 0 || index >= transform.GetChildCount())
        ThrowEngineException("Transform child out of bounds");
    return Wrap(transform.GetChild(index));
}

// Each name must match the managed declaration exactly, and each function's parameters must match
// that declaration's, since the table is the only link between them. One function serves both
// get_childCount and GetChildCount.
const InternalCall kTransformBindings[] = {
    {"IlvarEngine.Transform::INTERNAL_get_position", InternalCallEntry<&Transform_CUSTOM_INTERNAL_get_position>()},
    {"IlvarEngine.Transform::INTERNAL_set_position", InternalCallEntry<&Transform_CUSTOM_INTERNAL_set_position>()},
    {"IlvarEngine.Transform::INTERNAL_get_localPosition", InternalCallEntry<&Transform_CUSTOM_INTERNAL_get_localPosition>()},
    {"IlvarEngine.Transform::INTERNAL_set_localPosition", InternalCallEntry<&Transform_CUSTOM_INTERNAL_set_localPosition>()},
    {"IlvarEngine.Transform::INTERNAL_get_localEulerAngles", InternalCallEntry<&Transform_CUSTOM_INTERNAL_get_localEulerAngles>()},
    {"IlvarEngine.Transform::INTERNAL_set_localEulerAngles", InternalCallEntry<&Transform_CUSTOM_INTERNAL_set_localEulerAngles>()},
    {"IlvarEngine.Transform::INTERNAL_get_rotation", InternalCallEntry<&Transform_CUSTOM_INTERNAL_get_rotation>()},
    {"IlvarEngine.Transform::INTERNAL_set_rotation", InternalCallEntry<&Transform_CUSTOM_INTERNAL_set_rotation>()},
    {"IlvarEngine.Transform::INTERNAL_get_localRotation", InternalCallEntry<&Transform_CUSTOM_INTERNAL_get_localRotation>()},
    {"IlvarEngine.Transform::INTERNAL_set_localRotation", InternalCallEntry<&Transform_CUSTOM_INTERNAL_set_localRotation>()},
    {"IlvarEngine.Transform::INTERNAL_get_localScale", InternalCallEntry<&Transform_CUSTOM_INTERNAL_get_localScale>()},
    {"IlvarEngine.Transform::INTERNAL_set_localScale", InternalCallEntry<&Transform_CUSTOM_INTERNAL_set_localScale>()},
    {"IlvarEngine.Transform::get_parent", InternalCallEntry<&Transform_Get_Custom_PropParent>()},
    {"IlvarEngine.Transform::set_parent", InternalCallEntry<&Transform_Set_Custom_PropParent>()},
    {"IlvarEngine.Transform::INTERNAL_get_worldToLocalMatrix", InternalCallEntry<&Transform_CUSTOM_INTERNAL_get_worldToLocalMatrix>()},
    {"IlvarEngine.Transform::INTERNAL_get_localToWorldMatrix", InternalCallEntry<&Transform_CUSTOM_INTERNAL_get_localToWorldMatrix>()},
    {"IlvarEngine.Transform::INTERNAL_CALL_RotateAround", InternalCallEntry<&Transform_CUSTOM_INTERNAL_CALL_RotateAround>()},
    {"IlvarEngine.Transform::INTERNAL_CALL_RotateAroundLocal", InternalCallEntry<&Transform_CUSTOM_INTERNAL_CALL_RotateAroundLocal>()},
    {"IlvarEngine.Transform::INTERNAL_CALL_LookAt", InternalCallEntry<&Transform_CUSTOM_INTERNAL_CALL_LookAt>()},
    {"IlvarEngine.Transform::INTERNAL_CALL_TransformDirection", InternalCallEntry<&Transform_CUSTOM_INTERNAL_CALL_TransformDirection>()},
    {"IlvarEngine.Transform::INTERNAL_CALL_InverseTransformDirection", InternalCallEntry<&Transform_CUSTOM_INTERNAL_CALL_InverseTransformDirection>()},
    {"IlvarEngine.Transform::INTERNAL_CALL_TransformPoint", InternalCallEntry<&Transform_CUSTOM_INTERNAL_CALL_TransformPoint>()},
    {"IlvarEngine.Transform::INTERNAL_CALL_InverseTransformPoint", InternalCallEntry<&Transform_CUSTOM_INTERNAL_CALL_InverseTransformPoint>()},
    {"IlvarEngine.Transform::get_root", InternalCallEntry<&Transform_Get_Custom_PropRoot>()},
    {"IlvarEngine.Transform::get_childCount", InternalCallEntry<&Transform_Get_Custom_PropChildCount>()},
    {"IlvarEngine.Transform::DetachChildren", InternalCallEntry<&Transform_CUSTOM_DetachChildren>()},
    {"IlvarEngine.Transform::Find", InternalCallEntry<&Transform_CUSTOM_Find>()},
    {"IlvarEngine.Transform::INTERNAL_get_lossyScale", InternalCallEntry<&Transform_CUSTOM_INTERNAL_get_lossyScale>()},
    {"IlvarEngine.Transform::IsChildOf", InternalCallEntry<&Transform_CUSTOM_IsChildOf>()},
    {"IlvarEngine.Transform::get_hasChanged", InternalCallEntry<&Transform_Get_Custom_PropHasChanged>()},
    {"IlvarEngine.Transform::set_hasChanged", InternalCallEntry<&Transform_Set_Custom_PropHasChanged>()},
    {"IlvarEngine.Transform::GetChild", InternalCallEntry<&Transform_CUSTOM_GetChild>()},
    {"IlvarEngine.Transform::GetChildCount", InternalCallEntry<&Transform_Get_Custom_PropChildCount>()},
};

// ---- Time ----

float Time_Get_Custom_PropTime() { return float(GetTimeManager().GetCurTime()); }
// The cast to float limits what scripts see: at 100000 seconds neighbouring floats are 1/128 s
// apart, so differences between two large times come out in steps of about 0.008 s. The same
// applies to the other getters that cast.
float Time_Get_Custom_PropTimeSinceLevelLoad() { return float(GetTimeManager().GetTimeSinceLevelLoad()); }
float Time_Get_Custom_PropDeltaTime() { return GetTimeManager().GetDeltaTime(); }
float Time_Get_Custom_PropFixedTime() { return float(GetTimeManager().GetFixedTime()); }
float Time_Get_Custom_PropFixedDeltaTime() { return GetTimeManager().GetFixedDeltaTime(); }
// Handed on exactly as the script gave it; no limit or finite check is applied at this level. The
// other Time setters work the same way.
void Time_Set_Custom_PropFixedDeltaTime(float value) { GetTimeManager().SetFixedDeltaTime(value); }
float Time_Get_Custom_PropMaximumDeltaTime() { return GetTimeManager().GetMaximumDeltaTime(); }
void Time_Set_Custom_PropMaximumDeltaTime(float value) { GetTimeManager().SetMaximumDeltaTime(value); }
float Time_Get_Custom_PropSmoothDeltaTime() { return GetTimeManager().GetSmoothDeltaTime(); }
float Time_Get_Custom_PropTimeScale() { return GetTimeManager().GetTimeScale(); }
void Time_Set_Custom_PropTimeScale(float value) { GetTimeManager().SetTimeScale(value); }
int Time_Get_Custom_PropFrameCount() { return GetTimeManager().GetFrameCount(); }
int Time_Get_Custom_PropRenderedFrameCount() { return GetTimeManager().GetRenderedFrameCount(); }
float Time_Get_Custom_PropRealtimeSinceStartup() { return float(GetTimeManager().GetRealtime()); }
int Time_Get_Custom_PropCaptureFramerate() { return GetTimeManager().GetCaptureFramerate(); }
void Time_Set_Custom_PropCaptureFramerate(int value) { GetTimeManager().SetCaptureFramerate(value); }

// Pairs the managed Time accessors with the functions above. A name with get_ must point to a
// getter and one with set_ to a setter, because their signatures differ.
const InternalCall kTimeBindings[] = {
    {"IlvarEngine.Time::get_time", InternalCallEntry<&Time_Get_Custom_PropTime>()},
    {"IlvarEngine.Time::get_timeSinceLevelLoad", InternalCallEntry<&Time_Get_Custom_PropTimeSinceLevelLoad>()},
    {"IlvarEngine.Time::get_deltaTime", InternalCallEntry<&Time_Get_Custom_PropDeltaTime>()},
    {"IlvarEngine.Time::get_fixedTime", InternalCallEntry<&Time_Get_Custom_PropFixedTime>()},
    {"IlvarEngine.Time::get_fixedDeltaTime", InternalCallEntry<&Time_Get_Custom_PropFixedDeltaTime>()},
    {"IlvarEngine.Time::set_fixedDeltaTime", InternalCallEntry<&Time_Set_Custom_PropFixedDeltaTime>()},
    {"IlvarEngine.Time::get_maximumDeltaTime", InternalCallEntry<&Time_Get_Custom_PropMaximumDeltaTime>()},
    {"IlvarEngine.Time::set_maximumDeltaTime", InternalCallEntry<&Time_Set_Custom_PropMaximumDeltaTime>()},
    {"IlvarEngine.Time::get_smoothDeltaTime", InternalCallEntry<&Time_Get_Custom_PropSmoothDeltaTime>()},
    {"IlvarEngine.Time::get_timeScale", InternalCallEntry<&Time_Get_Custom_PropTimeScale>()},
    {"IlvarEngine.Time::set_timeScale", InternalCallEntry<&Time_Set_Custom_PropTimeScale>()},
    {"IlvarEngine.Time::get_frameCount", InternalCallEntry<&Time_Get_Custom_PropFrameCount>()},
    {"IlvarEngine.Time::get_renderedFrameCount", InternalCallEntry<&Time_Get_Custom_PropRenderedFrameCount>()},
    {"IlvarEngine.Time::get_realtimeSinceStartup", InternalCallEntry<&Time_Get_Custom_PropRealtimeSinceStartup>()},
    {"IlvarEngine.Time::get_captureFramerate", InternalCallEntry<&Time_Get_Custom_PropCaptureFramerate>()},
    {"IlvarEngine.Time::set_captureFramerate", InternalCallEntry<&Time_Set_Custom_PropCaptureFramerate>()},
};

// ---- Random ----

// 2 pi in single precision.
const float kTwoPi = 6.2831855f;

// Seeded from the wall clock at process start; afterwards changed only by draws and set_seed.
Rand gRandom(uint32_t(std::time(nullptr)));

// Draw and DrawUnit are the only places where the methods below advance the generator. After
// set_seed the results depend on the sequence of these calls, so adding, dropping or swapping a
// draw changes what every later call returns.
uint32_t Draw()
{
    return gRandom.Get();
}

// The formulas below count on a value from 0 to 1; outside that range their square roots would get
// negative arguments.
float DrawUnit()
{
    return gRandom.GetFloat();
}

// Reads the first word of the generator's present state, not a remembered copy of the number given
// to set_seed. One word cannot hold a state of four, so setting this value back is no general way
// to resume a sequence in the middle.
int Random_Get_Custom_PropSeed()
{
    return int(gRandom.x);
}

// The conversion to unsigned is modulo 2^32, so negative seeds are valid and distinct: -1 becomes
// 4294967295.
void Random_Set_Custom_PropSeed(int value)
{
    gRandom.SetSeed(uint32_t(value));
}

float Random_CUSTOM_Range(float min, float max)
{
    const float u = DrawUnit();
    return u * min + (1.0f - u) * max;
}

// The first bound is included and the second is not, in either direction. With a draw of 10, (3,
// 7) gives 3 + 10 % 4 = 5; (7, 3) gives 7 - 10 % 4 = 5 and can reach 7 down to 4.
int Random_CUSTOM_RandomRangeInt(int min, int max)
{
    // The arithmetic is unsigned because the span may not fit an int: from -2000000000 to
    // 2000000000 it is 4000000000, which would overflow a signed subtraction.
    if (min < max)
        return int(uint32_t(min) + Draw() % (uint32_t(max) - uint32_t(min)));
    if (min > max)
        return int(uint32_t(min) - Draw() % (uint32_t(min) - uint32_t(max)));
    // Equal bounds return without a draw, which also avoids a remainder by zero. The generator
    // does not advance in this case.
    return min;
}

float Random_Get_Custom_PropValue()
{
    return DrawUnit();
}

// Points spread evenly through the ball: a height and an angle choose the direction, a third draw
// the distance from the centre. Each draw has its own statement because C++ does not fix the order
// in which arguments are evaluated.
Vector3f Random_Get_Custom_PropInsideUnitSphere()
{
    const float z = 1.0f - 2.0f * DrawUnit();
    const float phi = kTwoPi * (1.0f - DrawUnit());
    // The cube root makes up for volume growing with the third power of the radius. A draw of
    // 0.125 gives 0.5: the ball of half the radius holds one eighth of the volume.
    const float r = std::pow(DrawUnit(), 0.33333334f);
    // The radius of the unit sphere's circle at height z: 0.8 for z = 0.6. As z stays within -1 to
    // 1, the argument is not negative.
    const float planar = std::sqrt(1.0f - z * z);
    return Vector3f(r * planar * std::cos(phi), r * planar * std::sin(phi), r * z);
}

// Fills the disc, not just its rim. The angle is drawn before the radius, and that order is part
// of the sequence.
void Random_CUSTOM_GetRandomUnitCircle(Vector2f* output)
{
    const float phi = kTwoPi * (1.0f - DrawUnit());
    // The square root makes up for area growing with the square of the radius: a draw of 0.75
    // gives sqrt(0.25) = 0.5, and the disc of half the radius holds a quarter of the area.
    const float r = std::sqrt(1.0f - DrawUnit());
    *output = Vector2f(r * std::cos(phi), r * std::sin(phi));
}

// A height chosen evenly covers the sphere's surface evenly, since bands of equal height have
// equal area. From the same generator state this gives the direction that insideUnitSphere would
// use, but it takes two draws instead of three.
Vector3f Random_Get_Custom_PropOnUnitSphere()
{
    const float z = 1.0f - 2.0f * DrawUnit();
    const float phi = kTwoPi * (1.0f - DrawUnit());
    const float planar = std::sqrt(1.0f - z * z);
    return Vector3f(planar * std::cos(phi), planar * std::sin(phi), z);
}

// A quaternion and its negative describe the same rotation; this picks the one whose w is not
// negative. (0, 0.6, 0, -0.8) becomes (0, -0.6, 0, 0.8).
Quaternionf PositiveW(const Quaternionf& q)
{
    return q.w < 0.0f ? Quaternionf(-q.x, -q.y, -q.z, -q.w) : q;
}

// Four components from -1 to 1, scaled to unit length. The draws fill a cube, so directions
// towards its corners come up more often; rotationUniform is the even one. Four draws of 0.75 give
// -0.5 each, length 1, and PositiveW turns them into 0.5 each.
Quaternionf Random_Get_Custom_PropRotation()
{
    const float x = 1.0f - 2.0f * DrawUnit();
    const float y = 1.0f - 2.0f * DrawUnit();
    const float z = 1.0f - 2.0f * DrawUnit();
    const float w = 1.0f - 2.0f * DrawUnit();
    const Quaternionf q(x, y, z, w);
    const float length = Magnitude(q);
    // The length is tested before the division, so four components near zero give the identity and
    // not a NaN.
    return PositiveW(length < kDirectionEpsilon ? Quaternionf::identity : q / length);
}

// Even over all rotations, from three draws. The squares of a and b add up to 1, so the result has
// unit length without a division: u1 = 0.36 gives a = 0.6 and b = 0.8.
Quaternionf Random_Get_Custom_PropRotationUniform()
{
    const float u1 = DrawUnit();
    const float theta1 = kTwoPi * (1.0f - DrawUnit());
    const float theta2 = kTwoPi * (1.0f - DrawUnit());
    const float a = std::sqrt(u1);
    const float b = std::sqrt(1.0f - u1);
    return PositiveW(Quaternionf(a * std::sin(theta1), a * std::cos(theta1), b * std::sin(theta2), b * std::cos(theta2)));
}

// Pairs the managed Random members with the functions above; all of them work on the same
// generator, so mixed calls share one sequence.
const InternalCall kRandomBindings[] = {
    {"IlvarEngine.Random::get_seed", InternalCallEntry<&Random_Get_Custom_PropSeed>()},
    {"IlvarEngine.Random::set_seed", InternalCallEntry<&Random_Set_Custom_PropSeed>()},
    {"IlvarEngine.Random::Range", InternalCallEntry<&Random_CUSTOM_Range>()},
    {"IlvarEngine.Random::RandomRangeInt", InternalCallEntry<&Random_CUSTOM_RandomRangeInt>()},
    {"IlvarEngine.Random::get_value", InternalCallEntry<&Random_Get_Custom_PropValue>()},
    {"IlvarEngine.Random::get_insideUnitSphere", InternalCallEntry<&Random_Get_Custom_PropInsideUnitSphere>()},
    {"IlvarEngine.Random::GetRandomUnitCircle", InternalCallEntry<&Random_CUSTOM_GetRandomUnitCircle>()},
    {"IlvarEngine.Random::get_onUnitSphere", InternalCallEntry<&Random_Get_Custom_PropOnUnitSphere>()},
    {"IlvarEngine.Random::get_rotation", InternalCallEntry<&Random_Get_Custom_PropRotation>()},
    {"IlvarEngine.Random::get_rotationUniform", InternalCallEntry<&Random_Get_Custom_PropRotationUniform>()},
};
} // namespace TransformBindings
} // namespace

// Returns a copy: drawing from it does not advance the generator that scripts use.
ScriptingRandomState GetScriptingRandomState()
{
    return TransformBindings::gRandom;
}

// The table is built on an array with static storage, so the entries outlive each caller. The two
// functions below do the same for their arrays.
InternalCallTable GetTransformBindings()
{
    return InternalCallTable(TransformBindings::kTransformBindings);
}

InternalCallTable GetTimeBindings()
{
    return InternalCallTable(TransformBindings::kTimeBindings);
}

InternalCallTable GetRandomBindings()
{
    return InternalCallTable(TransformBindings::kRandomBindings);
}
