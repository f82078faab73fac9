/*
 * Connects the script properties of the managed joints to the engine's joint objects through five
 * tables of names and function addresses, one per joint class. A call passes the calling-thread
 * check, resolves its receiver to an engine joint, and then reads a value out or tests and stores
 * one. Most entries are instances of a few small templates that take the joint's getter, setter or
 * field as a template argument, so a table row itself says which member it reaches. Setters that
 * test a value resolve the receiver first, so a bad receiver raises before a bad value can log a
 * warning, and a refused value leaves the joint as it was.
 */
#include "Runtime/ExportGenerated/JointBindings.h"

#include "Runtime/Dynamics/CharacterJoint.h"
#include "Runtime/Dynamics/ConfigurableJoint.h"
#include "Runtime/Dynamics/HingeJoint.h"
#include "Runtime/Dynamics/Joint.h"
#include "Runtime/Dynamics/Rigidbody.h"
#include "Runtime/Dynamics/SpringJoint.h"
#include "Runtime/ExportGenerated/FiniteArguments.h"
#include "Runtime/Mono/ScriptingObjectLink.h"

#include <cmath>
#include <string>

namespace
{
namespace JointBindings
{
// Every row of the tables below takes its address from here, which gives all joint calls the
// main-thread check.
template<auto Function>
const void* Entry()
{
    // The address stored is that of the checking wrapper, not of Function itself, so a call from a
    // script's own thread raises before any joint is resolved. Using AnyThreadInternalCallEntry
    // here would drop that check for all five tables at once.
    return InternalCallEntry<Function>();
}

// A receiver that does not resolve raises out of this call instead of returning, so the callers
// use the reference without a null test.
template<class T>
T& Resolve(ScriptingObjectPtr self)
{
    // T also picks the class the receiver must have: the Joint table resolves to Joint, the others
    // to their own class.
    return ScriptingObjectToReference<T>(self);
}

// What a script hands a joint is checked before the joint stores it: a NaN float, or a vector or
// rotation that is not finite, is refused with one warning (an infinite float stays: it is how a
// script says unbreakable or unlimited). The records (motor, limits, springs, drives) are the
// kit's to check.
bool AcceptScriptValue(float value) { return !std::isnan(value) || AcceptFiniteScriptValues("Joint", {value}); }
// Stricter than the float overload: an infinite component is refused as well as a NaN. A break
// force of infinity is stored, while an axis of (1, infinity, 0) is turned away whole.
bool AcceptScriptValue(const Vector3f& v) { return AcceptFiniteScriptValues("Joint", {v.x, v.y, v.z}); }
// Only the finiteness of the four components is tested here; the length of the quaternion plays no
// part.
bool AcceptScriptValue(const Quaternionf& q) { return AcceptFiniteScriptValues("Joint", {q.x, q.y, q.z, q.w}); }
// Takes whatever has no overload above: the enumerations passed as int, and the limit and drive
// records. An int lands here and not in the float overload because the template matches it
// exactly, while Vector3f, Quaternionf and float match both and the plain function wins. A new
// vector-like type would also land here and be accepted untested, so it needs an overload of its
// own, placed above the setter templates so that they can find it.
template<class V>
bool AcceptScriptValue(const V&)
{
    // The parameter has no name because nothing is read from it.
    return true;
}

// A hinge's motor, limits and spring that the kit would refuse are refused before the joint stores
// them, with one warning: stored, they made the joint's next build fail, and the joint was gone
// after its game object was deactivated and activated again.
bool RefuseHingeRecord(const HingeJoint& joint, const char* what)
{
    // The text starts with the property's name, as in "HingeJoint.limits: the values are out of
    // range and are ignored.", and the instance ID tells which joint the message concerns.
    LogMessage(std::string(what) + ": the values are out of range and are ignored.", 0, "", 0, kScriptingWarning, joint.GetInstanceID(), 0);
    // The constant false lets the tests below be written as "in range, or refuse": the right side
    // runs, and warns, only when the test fails, and the whole expression is then false.
    return false;
}
// Both ends are allowed, so 0 and 1 pass and 1.01 does not. A NaN fails both comparisons and needs
// no test of its own.
bool IsBounce(float value) { return value >= 0.0f && value <= 1.0f; }
// The isfinite test is needed for infinity, which would pass the comparison with zero.
bool IsFiniteNonNegative(float value) { return std::isfinite(value) && value >= 0.0f; }
// These overloads have no catch-all, unlike AcceptScriptValue: using SetHingeRecord with a new
// record type does not build until someone has written down which values it may hold.
bool AcceptHingeRecord(const HingeJoint& joint, const JointLimits& limits)
{
    // The angles need only be finite, so negative ones pass: min -45, max 45 with bounces 0 and
    // 0.5 is accepted. The same limits with a bounce of 1.5 are refused as a whole, angles
    // included.
    return (std::isfinite(limits.min) && std::isfinite(limits.max) && IsBounce(limits.minBounce) && IsBounce(limits.maxBounce)) ||
           RefuseHingeRecord(joint, "HingeJoint.limits");
}
// An infinite force is an unlimited one.
bool AcceptHingeRecord(const HingeJoint& joint, const JointMotor& motor)
{
    // The force is compared and not tested with isfinite, which lets infinity through while -1 and
    // NaN fail. The target velocity has no such meaning for infinity and must be finite; its sign
    // is free.
    return (std::isfinite(motor.targetVelocity) && motor.force >= 0.0f) || RefuseHingeRecord(joint, "HingeJoint.motor");
}
// Strength and damping may be zero but not negative or infinite.
bool AcceptHingeRecord(const HingeJoint& joint, const JointSpring& spring)
{
    // The target position is held only to being finite, so a spring of 10 with damper 1 and target
    // -30 passes, and the same spring with damper -1 is refused.
    return (IsFiniteNonNegative(spring.spring) && IsFiniteNonNegative(spring.damper) && std::isfinite(spring.targetPosition)) ||
           RefuseHingeRecord(joint, "HingeJoint.spring");
}

// The hinge's counterpart of SetRecord. The hinge table must use this one for motor, limits and
// spring: SetRecord would compile too, but its test accepts these records whatever they hold.
template<class V, void (HingeJoint::*Set)(const V&)>
void SetHingeRecord(ScriptingObjectPtr self, const V& value)
{
    // Resolved before the test because the warning carries this joint's instance ID.
    HingeJoint& joint = Resolve<HingeJoint>(self);
    // V selects the overload, and with it the ranges that apply. The record is stored whole or not
    // at all, so one bad field also discards the good ones.
    if (AcceptHingeRecord(joint, value))
        (joint.*Set)(value);
}

// Records, vectors and quaternions through the class's own getter and setter.
template<class T, class V, const V& (T::*Get)() const>
void GetRecord(ScriptingObjectPtr self, V& value)
{
    // The script receives a copy through the reference. Changing a field of that copy does nothing
    // to the joint until the script assigns the record back through the setter. If the receiver
    // does not resolve, value is left unwritten.
    value = (Resolve<T>(self).*Get)();
}

// Vectors and quaternions are tested for finite components here; for the other records the test
// accepts everything, and what to do with odd values is left to the setter named in Set.
template<class T, class V, void (T::*Set)(const V&)>
void SetRecord(ScriptingObjectPtr self, const V& value)
{
    // Kept ahead of the test so that a destroyed joint raises its exception even when the value is
    // a NaN.
    T& joint = Resolve<T>(self);
    if (AcceptScriptValue(value))
        (joint.*Set)(value);
}

// A float goes back as the plain return value, so these properties need no reference parameter.
template<class T, float (T::*Get)() const>
float GetFloat(ScriptingObjectPtr self)
{
    // The stored value is returned as the getter gives it, so a limit set to infinity can be read
    // back as infinity.
    return (Resolve<T>(self).*Get)();
}

// For floats where infinity has a meaning: the break force, the break torque and a spring's
// greatest length. The choice between this and SetFiniteFloat is made in the table row, and both
// compile for any float setter.
template<class T, void (T::*Set)(float)>
void SetFloat(ScriptingObjectPtr self, float value)
{
    // The receiver is resolved even when the value is then refused, so the exception for a missing
    // joint does not depend on the value.
    T& joint = Resolve<T>(self);
    if (AcceptScriptValue(value))
        (joint.*Set)(value);
}

// A spring's stiffness, damping and shortest length have no unlimited meaning: an infinity is
// refused like a NaN (the kit's joint would not take it, and the stored value would be kept).
template<class T, void (T::*Set)(float)>
void SetFiniteFloat(ScriptingObjectPtr self, float value)
{
    // Same order as in SetFloat; only the test after it differs, calling the finite check directly
    // and so skipping the exemption for infinity.
    T& joint = Resolve<T>(self);
    if (AcceptFiniteScriptValues("Joint", {value}))
        (joint.*Set)(value);
}

// The result leaves as exactly 0 or 1 in one byte, the form the managed side reads.
template<class T, bool (T::*Get)() const>
ManagedBoolResult GetBool(ScriptingObjectPtr self)
{
    // The flag has no test on the way in or out, since both of its values are valid.
    return ToManagedBool((Resolve<T>(self).*Get)());
}

// The argument is a whole word of which only the low byte counts: 0x00000100 is false and
// 0x00000101 is true. Declaring the parameter as bool would stop the build in InternalCallEntry.
template<class T, void (T::*Set)(bool)>
void SetBool(ScriptingObjectPtr self, ManagedBoolArgument value)
{
    (Resolve<T>(self).*Set)(IsManagedTrue(value));
}

// The configurable joint's fields that a setter stores and then hands to the live joint whole.
template<class V, V ConfigurableJoint::*Field>
void GetField(ScriptingObjectPtr self, V& value)
{
    // Field is a pointer to member fixed at compile time, so each row gets a function of its own
    // that copies one particular field.
    value = Resolve<ConfigurableJoint>(self).*Field;
}

// For struct fields that have no setter in use here. The store and the update belong together: a
// row that only stored the field would leave the live joint running on the old value.
template<class V, V ConfigurableJoint::*Field>
void SetFieldAndUpdate(ScriptingObjectPtr self, const V& value)
{
    // One reference serves both the store and the update, so the receiver is resolved once.
    ConfigurableJoint& joint = Resolve<ConfigurableJoint>(self);
    // The limits and drives bound this way have no overload of their own and pass; the test is
    // here so that a vector or quaternion field bound later would be held to finite values.
    if (!AcceptScriptValue(value))
        return;
    // Must come before the update, which hands over what the fields hold at that moment.
    joint.*Field = value;
    // Runs on every accepted assignment, even when the new value equals the old one; a script that
    // sets three drives causes three updates.
    joint.UpdateKitJoint();
}

// Floats and enumerations (as int) by value.
template<class V, V ConfigurableJoint::*Field>
V ReadField(ScriptingObjectPtr self)
{
    // An enumeration is returned as the int it is stored as, with no conversion.
    return Resolve<ConfigurableJoint>(self).*Field;
}

// Differs from SetFieldAndUpdate only in how the value arrives, which must agree with the managed
// declaration: by value here for int and float, by reference there for structs. Swapping the two
// would make a number be read as an address.
template<class V, V ConfigurableJoint::*Field>
void WriteFieldAndUpdate(ScriptingObjectPtr self, V value)
{
    // A receiver of another joint class raises here, before the field pointer is applied to it.
    ConfigurableJoint& joint = Resolve<ConfigurableJoint>(self);
    // With V as int the catch-all accepts any number. With V as float, used for the projection
    // distance and angle, a NaN is refused and an infinity is stored.
    if (!AcceptScriptValue(value))
        return;
    // The early return above means a refused value neither changes the field nor triggers an
    // update.
    joint.*Field = value;
    // Passes the new field on to the live joint; without it the script would read back its value
    // while the simulation kept the earlier one.
    joint.UpdateKitJoint();
}

// Scripts get the managed object that stands for the body, not the engine pointer.
ScriptingObjectPtr Joint_Get_Custom_PropConnectedBody(ScriptingObjectPtr self) { return GetManagedWrapper(Resolve<Joint>(self).GetConnectedBody()); }

// A destroyed body's instance ID is stored too: it does not resolve, so the joint holds to the world.
void Joint_Set_Custom_PropConnectedBody(ScriptingObjectPtr self, ScriptingObjectPtr body)
{
    // Only the receiver is resolved to an object. The body is not, which is why a destroyed body
    // is accepted here where a destroyed joint raises.
    Joint& joint = Resolve<Joint>(self);
    // The joint is given a reference made from the instance ID, so nothing here dereferences the
    // body or takes ownership of it.
    joint.SetConnectedBody(PPtr<Rigidbody>::FromInstanceID(GetInstanceIDFromManagedObject(body)));
}

// Velocity and angle are read-only to scripts: the hinge table has no setter for either.
float HingeJoint_Get_Custom_PropVelocity(ScriptingObjectPtr self) { return Resolve<HingeJoint>(self).GetVelocity(); }
// Asked of the joint on each call; nothing is cached on this side.
float HingeJoint_Get_Custom_PropAngle(ScriptingObjectPtr self) { return Resolve<HingeJoint>(self).GetAngle(); }

// In all five tables the name decides which managed method gets the function, so it must match the
// managed class and method to the letter. Values passed by reference have names with INTERNAL_
// before get or set; objects, numbers and flags do not. The addresses come from ordinary function
// calls, so a table may be filled only during start-up initialization and should not be read from
// another file's static initializer.
const InternalCall kJointBindings[] = {
    {"IlvarEngine.Joint::get_connectedBody", Entry<&Joint_Get_Custom_PropConnectedBody>()},
    {"IlvarEngine.Joint::set_connectedBody", Entry<&Joint_Set_Custom_PropConnectedBody>()},
    {"IlvarEngine.Joint::INTERNAL_get_axis", Entry<&GetRecord<Joint, Vector3f, &Joint::GetAxis>>()},
    {"IlvarEngine.Joint::INTERNAL_set_axis", Entry<&SetRecord<Joint, Vector3f, &Joint::SetAxis>>()},
    {"IlvarEngine.Joint::INTERNAL_get_anchor", Entry<&GetRecord<Joint, Vector3f, &Joint::GetAnchor>>()},
    {"IlvarEngine.Joint::INTERNAL_set_anchor", Entry<&SetRecord<Joint, Vector3f, &Joint::SetAnchor>>()},
    {"IlvarEngine.Joint::get_breakForce", Entry<&GetFloat<Joint, &Joint::GetBreakForce>>()},
    {"IlvarEngine.Joint::set_breakForce", Entry<&SetFloat<Joint, &Joint::SetBreakForce>>()},
    {"IlvarEngine.Joint::get_breakTorque", Entry<&GetFloat<Joint, &Joint::GetBreakTorque>>()},
    {"IlvarEngine.Joint::set_breakTorque", Entry<&SetFloat<Joint, &Joint::SetBreakTorque>>()},
};

// Motor, limits and spring are read through the general GetRecord but written through
// SetHingeRecord, which holds the range tests. The use flags are separate properties: assigning a
// motor does not by itself call SetUseMotor.
const InternalCall kHingeJointBindings[] = {
    {"IlvarEngine.HingeJoint::INTERNAL_get_motor", Entry<&GetRecord<HingeJoint, JointMotor, &HingeJoint::GetMotor>>()},
    {"IlvarEngine.HingeJoint::INTERNAL_set_motor", Entry<&SetHingeRecord<JointMotor, &HingeJoint::SetMotor>>()},
    {"IlvarEngine.HingeJoint::INTERNAL_get_limits", Entry<&GetRecord<HingeJoint, JointLimits, &HingeJoint::GetLimits>>()},
    {"IlvarEngine.HingeJoint::INTERNAL_set_limits", Entry<&SetHingeRecord<JointLimits, &HingeJoint::SetLimits>>()},
    {"IlvarEngine.HingeJoint::INTERNAL_get_spring", Entry<&GetRecord<HingeJoint, JointSpring, &HingeJoint::GetSpring>>()},
    {"IlvarEngine.HingeJoint::INTERNAL_set_spring", Entry<&SetHingeRecord<JointSpring, &HingeJoint::SetSpring>>()},
    {"IlvarEngine.HingeJoint::get_useMotor", Entry<&GetBool<HingeJoint, &HingeJoint::GetUseMotor>>()},
    {"IlvarEngine.HingeJoint::set_useMotor", Entry<&SetBool<HingeJoint, &HingeJoint::SetUseMotor>>()},
    {"IlvarEngine.HingeJoint::get_useLimits", Entry<&GetBool<HingeJoint, &HingeJoint::GetUseLimits>>()},
    {"IlvarEngine.HingeJoint::set_useLimits", Entry<&SetBool<HingeJoint, &HingeJoint::SetUseLimits>>()},
    {"IlvarEngine.HingeJoint::get_useSpring", Entry<&GetBool<HingeJoint, &HingeJoint::GetUseSpring>>()},
    {"IlvarEngine.HingeJoint::set_useSpring", Entry<&SetBool<HingeJoint, &HingeJoint::SetUseSpring>>()},
    {"IlvarEngine.HingeJoint::get_velocity", Entry<&HingeJoint_Get_Custom_PropVelocity>()},
    {"IlvarEngine.HingeJoint::get_angle", Entry<&HingeJoint_Get_Custom_PropAngle>()},
};

// Of the four setters only the one for maxDistance lets infinity through, as a spring without a
// greatest length; the other three use SetFiniteFloat.
const InternalCall kSpringJointBindings[] = {
    {"IlvarEngine.SpringJoint::get_spring", Entry<&GetFloat<SpringJoint, &SpringJoint::GetSpring>>()},
    {"IlvarEngine.SpringJoint::set_spring", Entry<&SetFiniteFloat<SpringJoint, &SpringJoint::SetSpring>>()},
    {"IlvarEngine.SpringJoint::get_damper", Entry<&GetFloat<SpringJoint, &SpringJoint::GetDamper>>()},
    {"IlvarEngine.SpringJoint::set_damper", Entry<&SetFiniteFloat<SpringJoint, &SpringJoint::SetDamper>>()},
    {"IlvarEngine.SpringJoint::get_minDistance", Entry<&GetFloat<SpringJoint, &SpringJoint::GetMinDistance>>()},
    {"IlvarEngine.SpringJoint::set_minDistance", Entry<&SetFiniteFloat<SpringJoint, &SpringJoint::SetMinDistance>>()},
    {"IlvarEngine.SpringJoint::get_maxDistance", Entry<&GetFloat<SpringJoint, &SpringJoint::GetMaxDistance>>()},
    {"IlvarEngine.SpringJoint::set_maxDistance", Entry<&SetFloat<SpringJoint, &SpringJoint::SetMaxDistance>>()},
};

// Everything here goes through the joint's own getters and setters, so no row has to ask for a kit
// update. The swing axis, target rotation and target angular velocity are refused when not finite;
// the four limits and the drive reach their setters untested.
const InternalCall kCharacterJointBindings[] = {
    {"IlvarEngine.CharacterJoint::INTERNAL_get_swingAxis", Entry<&GetRecord<CharacterJoint, Vector3f, &CharacterJoint::GetSwingAxis>>()},
    {"IlvarEngine.CharacterJoint::INTERNAL_set_swingAxis", Entry<&SetRecord<CharacterJoint, Vector3f, &CharacterJoint::SetSwingAxis>>()},
    {"IlvarEngine.CharacterJoint::INTERNAL_get_lowTwistLimit", Entry<&GetRecord<CharacterJoint, SoftJointLimit, &CharacterJoint::GetLowTwistLimit>>()},
    {"IlvarEngine.CharacterJoint::INTERNAL_set_lowTwistLimit", Entry<&SetRecord<CharacterJoint, SoftJointLimit, &CharacterJoint::SetLowTwistLimit>>()},
    {"IlvarEngine.CharacterJoint::INTERNAL_get_highTwistLimit", Entry<&GetRecord<CharacterJoint, SoftJointLimit, &CharacterJoint::GetHighTwistLimit>>()},
    {"IlvarEngine.CharacterJoint::INTERNAL_set_highTwistLimit", Entry<&SetRecord<CharacterJoint, SoftJointLimit, &CharacterJoint::SetHighTwistLimit>>()},
    {"IlvarEngine.CharacterJoint::INTERNAL_get_swing1Limit", Entry<&GetRecord<CharacterJoint, SoftJointLimit, &CharacterJoint::GetSwing1Limit>>()},
    {"IlvarEngine.CharacterJoint::INTERNAL_set_swing1Limit", Entry<&SetRecord<CharacterJoint, SoftJointLimit, &CharacterJoint::SetSwing1Limit>>()},
    {"IlvarEngine.CharacterJoint::INTERNAL_get_swing2Limit", Entry<&GetRecord<CharacterJoint, SoftJointLimit, &CharacterJoint::GetSwing2Limit>>()},
    {"IlvarEngine.CharacterJoint::INTERNAL_set_swing2Limit", Entry<&SetRecord<CharacterJoint, SoftJointLimit, &CharacterJoint::SetSwing2Limit>>()},
    {"IlvarEngine.CharacterJoint::INTERNAL_get_targetRotation", Entry<&GetRecord<CharacterJoint, Quaternionf, &CharacterJoint::GetTargetRotation>>()},
    {"IlvarEngine.CharacterJoint::INTERNAL_set_targetRotation", Entry<&SetRecord<CharacterJoint, Quaternionf, &CharacterJoint::SetTargetRotation>>()},
    {"IlvarEngine.CharacterJoint::INTERNAL_get_targetAngularVelocity", Entry<&GetRecord<CharacterJoint, Vector3f, &CharacterJoint::GetTargetAngularVelocity>>()},
    {"IlvarEngine.CharacterJoint::INTERNAL_set_targetAngularVelocity", Entry<&SetRecord<CharacterJoint, Vector3f, &CharacterJoint::SetTargetAngularVelocity>>()},
    {"IlvarEngine.CharacterJoint::INTERNAL_get_rotationDrive", Entry<&GetRecord<CharacterJoint, JointDrive, &CharacterJoint::GetRotationDrive>>()},
    {"IlvarEngine.CharacterJoint::INTERNAL_set_rotationDrive", Entry<&SetRecord<CharacterJoint, JointDrive, &CharacterJoint::SetRotationDrive>>()},
};

// Two kinds of row are mixed here. Those naming a Get or Set function leave the follow-up work to
// the joint, while those naming an m_ field read it directly and write it through a template that
// also updates the live joint. Many fields share a type, so a row that pairs set_yDrive with
// m_ZDrive would still build; check the name against the field when adding or moving rows.
const InternalCall kConfigurableJointBindings[] = {
    {"IlvarEngine.ConfigurableJoint::INTERNAL_get_secondaryAxis", Entry<&GetRecord<ConfigurableJoint, Vector3f, &ConfigurableJoint::GetSecondaryAxis>>()},
    {"IlvarEngine.ConfigurableJoint::INTERNAL_set_secondaryAxis", Entry<&SetRecord<ConfigurableJoint, Vector3f, &ConfigurableJoint::SetSecondaryAxis>>()},
    {"IlvarEngine.ConfigurableJoint::get_xMotion", Entry<&ReadField<int, &ConfigurableJoint::m_XMotion>>()},
    {"IlvarEngine.ConfigurableJoint::set_xMotion", Entry<&WriteFieldAndUpdate<int, &ConfigurableJoint::m_XMotion>>()},
    {"IlvarEngine.ConfigurableJoint::get_yMotion", Entry<&ReadField<int, &ConfigurableJoint::m_YMotion>>()},
    {"IlvarEngine.ConfigurableJoint::set_yMotion", Entry<&WriteFieldAndUpdate<int, &ConfigurableJoint::m_YMotion>>()},
    {"IlvarEngine.ConfigurableJoint::get_zMotion", Entry<&ReadField<int, &ConfigurableJoint::m_ZMotion>>()},
    {"IlvarEngine.ConfigurableJoint::set_zMotion", Entry<&WriteFieldAndUpdate<int, &ConfigurableJoint::m_ZMotion>>()},
    {"IlvarEngine.ConfigurableJoint::get_angularXMotion", Entry<&ReadField<int, &ConfigurableJoint::m_AngularXMotion>>()},
    {"IlvarEngine.ConfigurableJoint::set_angularXMotion", Entry<&WriteFieldAndUpdate<int, &ConfigurableJoint::m_AngularXMotion>>()},
    {"IlvarEngine.ConfigurableJoint::get_angularYMotion", Entry<&ReadField<int, &ConfigurableJoint::m_AngularYMotion>>()},
    {"IlvarEngine.ConfigurableJoint::set_angularYMotion", Entry<&WriteFieldAndUpdate<int, &ConfigurableJoint::m_AngularYMotion>>()},
    {"IlvarEngine.ConfigurableJoint::get_angularZMotion", Entry<&ReadField<int, &ConfigurableJoint::m_AngularZMotion>>()},
    {"IlvarEngine.ConfigurableJoint::set_angularZMotion", Entry<&WriteFieldAndUpdate<int, &ConfigurableJoint::m_AngularZMotion>>()},
    {"IlvarEngine.ConfigurableJoint::INTERNAL_get_linearLimit", Entry<&GetField<SoftJointLimit, &ConfigurableJoint::m_LinearLimit>>()},
    {"IlvarEngine.ConfigurableJoint::INTERNAL_set_linearLimit", Entry<&SetFieldAndUpdate<SoftJointLimit, &ConfigurableJoint::m_LinearLimit>>()},
    {"IlvarEngine.ConfigurableJoint::INTERNAL_get_lowAngularXLimit", Entry<&GetField<SoftJointLimit, &ConfigurableJoint::m_LowAngularXLimit>>()},
    {"IlvarEngine.ConfigurableJoint::INTERNAL_set_lowAngularXLimit", Entry<&SetFieldAndUpdate<SoftJointLimit, &ConfigurableJoint::m_LowAngularXLimit>>()},
    {"IlvarEngine.ConfigurableJoint::INTERNAL_get_highAngularXLimit", Entry<&GetField<SoftJointLimit, &ConfigurableJoint::m_HighAngularXLimit>>()},
    {"IlvarEngine.ConfigurableJoint::INTERNAL_set_highAngularXLimit", Entry<&SetFieldAndUpdate<SoftJointLimit, &ConfigurableJoint::m_HighAngularXLimit>>()},
    {"IlvarEngine.ConfigurableJoint::INTERNAL_get_angularYLimit", Entry<&GetField<SoftJointLimit, &ConfigurableJoint::m_AngularYLimit>>()},
    {"IlvarEngine.ConfigurableJoint::INTERNAL_set_angularYLimit", Entry<&SetFieldAndUpdate<SoftJointLimit, &ConfigurableJoint::m_AngularYLimit>>()},
    {"IlvarEngine.ConfigurableJoint::INTERNAL_get_angularZLimit", Entry<&GetField<SoftJointLimit, &ConfigurableJoint::m_AngularZLimit>>()},
    {"IlvarEngine.ConfigurableJoint::INTERNAL_set_angularZLimit", Entry<&SetFieldAndUpdate<SoftJointLimit, &ConfigurableJoint::m_AngularZLimit>>()},
    {"IlvarEngine.ConfigurableJoint::INTERNAL_get_targetPosition", Entry<&GetRecord<ConfigurableJoint, Vector3f, &ConfigurableJoint::GetTargetPosition>>()},
    {"IlvarEngine.ConfigurableJoint::INTERNAL_set_targetPosition", Entry<&SetRecord<ConfigurableJoint, Vector3f, &ConfigurableJoint::SetTargetPosition>>()},
    {"IlvarEngine.ConfigurableJoint::INTERNAL_get_targetVelocity", Entry<&GetRecord<ConfigurableJoint, Vector3f, &ConfigurableJoint::GetTargetVelocity>>()},
    {"IlvarEngine.ConfigurableJoint::INTERNAL_set_targetVelocity", Entry<&SetRecord<ConfigurableJoint, Vector3f, &ConfigurableJoint::SetTargetVelocity>>()},
    {"IlvarEngine.ConfigurableJoint::INTERNAL_get_xDrive", Entry<&GetField<JointDrive, &ConfigurableJoint::m_XDrive>>()},
    {"IlvarEngine.ConfigurableJoint::INTERNAL_set_xDrive", Entry<&SetFieldAndUpdate<JointDrive, &ConfigurableJoint::m_XDrive>>()},
    {"IlvarEngine.ConfigurableJoint::INTERNAL_get_yDrive", Entry<&GetField<JointDrive, &ConfigurableJoint::m_YDrive>>()},
    {"IlvarEngine.ConfigurableJoint::INTERNAL_set_yDrive", Entry<&SetFieldAndUpdate<JointDrive, &ConfigurableJoint::m_YDrive>>()},
    {"IlvarEngine.ConfigurableJoint::INTERNAL_get_zDrive", Entry<&GetField<JointDrive, &ConfigurableJoint::m_ZDrive>>()},
    {"IlvarEngine.ConfigurableJoint::INTERNAL_set_zDrive", Entry<&SetFieldAndUpdate<JointDrive, &ConfigurableJoint::m_ZDrive>>()},
    {"IlvarEngine.ConfigurableJoint::INTERNAL_get_targetRotation", Entry<&GetRecord<ConfigurableJoint, Quaternionf, &ConfigurableJoint::GetTargetRotation>>()},
    {"IlvarEngine.ConfigurableJoint::INTERNAL_set_targetRotation", Entry<&SetRecord<ConfigurableJoint, Quaternionf, &ConfigurableJoint::SetTargetRotation>>()},
    {"IlvarEngine.ConfigurableJoint::INTERNAL_get_targetAngularVelocity", Entry<&GetRecord<ConfigurableJoint, Vector3f, &ConfigurableJoint::GetTargetAngularVelocity>>()},
    {"IlvarEngine.ConfigurableJoint::INTERNAL_set_targetAngularVelocity", Entry<&SetRecord<ConfigurableJoint, Vector3f, &ConfigurableJoint::SetTargetAngularVelocity>>()},
    {"IlvarEngine.ConfigurableJoint::get_rotationDriveMode", Entry<&ReadField<int, &ConfigurableJoint::m_RotationDriveMode>>()},
    {"IlvarEngine.ConfigurableJoint::set_rotationDriveMode", Entry<&WriteFieldAndUpdate<int, &ConfigurableJoint::m_RotationDriveMode>>()},
    {"IlvarEngine.ConfigurableJoint::INTERNAL_get_angularXDrive", Entry<&GetField<JointDrive, &ConfigurableJoint::m_AngularXDrive>>()},
    {"IlvarEngine.ConfigurableJoint::INTERNAL_set_angularXDrive", Entry<&SetFieldAndUpdate<JointDrive, &ConfigurableJoint::m_AngularXDrive>>()},
    {"IlvarEngine.ConfigurableJoint::INTERNAL_get_angularYZDrive", Entry<&GetField<JointDrive, &ConfigurableJoint::m_AngularYZDrive>>()},
    {"IlvarEngine.ConfigurableJoint::INTERNAL_set_angularYZDrive", Entry<&SetFieldAndUpdate<JointDrive, &ConfigurableJoint::m_AngularYZDrive>>()},
    {"IlvarEngine.ConfigurableJoint::INTERNAL_get_slerpDrive", Entry<&GetField<JointDrive, &ConfigurableJoint::m_SlerpDrive>>()},
    {"IlvarEngine.ConfigurableJoint::INTERNAL_set_slerpDrive", Entry<&SetFieldAndUpdate<JointDrive, &ConfigurableJoint::m_SlerpDrive>>()},
    {"IlvarEngine.ConfigurableJoint::get_projectionMode", Entry<&ReadField<int, &ConfigurableJoint::m_ProjectionMode>>()},
    {"IlvarEngine.ConfigurableJoint::set_projectionMode", Entry<&WriteFieldAndUpdate<int, &ConfigurableJoint::m_ProjectionMode>>()},
    {"IlvarEngine.ConfigurableJoint::get_projectionDistance", Entry<&ReadField<float, &ConfigurableJoint::m_ProjectionDistance>>()},
    {"IlvarEngine.ConfigurableJoint::set_projectionDistance", Entry<&WriteFieldAndUpdate<float, &ConfigurableJoint::m_ProjectionDistance>>()},
    {"IlvarEngine.ConfigurableJoint::get_projectionAngle", Entry<&ReadField<float, &ConfigurableJoint::m_ProjectionAngle>>()},
    {"IlvarEngine.ConfigurableJoint::set_projectionAngle", Entry<&WriteFieldAndUpdate<float, &ConfigurableJoint::m_ProjectionAngle>>()},
    {"IlvarEngine.ConfigurableJoint::get_configuredInWorldSpace", Entry<&GetBool<ConfigurableJoint, &ConfigurableJoint::GetConfiguredInWorldSpace>>()},
    {"IlvarEngine.ConfigurableJoint::set_configuredInWorldSpace", Entry<&SetBool<ConfigurableJoint, &ConfigurableJoint::SetConfiguredInWorldSpace>>()},
    {"IlvarEngine.ConfigurableJoint::get_swapBodies", Entry<&GetBool<ConfigurableJoint, &ConfigurableJoint::GetSwapBodies>>()},
    {"IlvarEngine.ConfigurableJoint::set_swapBodies", Entry<&SetBool<ConfigurableJoint, &ConfigurableJoint::SetSwapBodies>>()},
};

} // namespace JointBindings
} // namespace

// The span takes its length from the array, so adding a row needs no count changed here. The
// arrays have static storage, so the spans and the name pointers in them stay valid after the call
// returns.
InternalCallTable GetJointBindings() { return InternalCallTable(JointBindings::kJointBindings); }
InternalCallTable GetHingeJointBindings() { return InternalCallTable(JointBindings::kHingeJointBindings); }
InternalCallTable GetSpringJointBindings() { return InternalCallTable(JointBindings::kSpringJointBindings); }
InternalCallTable GetCharacterJointBindings() { return InternalCallTable(JointBindings::kCharacterJointBindings); }
InternalCallTable GetConfigurableJointBindings() { return InternalCallTable(JointBindings::kConfigurableJointBindings); }
