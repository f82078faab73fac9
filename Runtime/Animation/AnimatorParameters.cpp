// The animator's parameters: get and set by ID on the controller memory the evaluation reads, the
// damped float setter, and the result codes with their warnings.

#include "Runtime/Animation/Animator.h"

#include "Runtime/Animation/vorrant/runtime/AvatarMemory.h"
#include "Runtime/Utilities/Format.h"

#include <cmath>

using namespace vorrant;
using namespace vorrant::animation;

namespace
{
// Where one parameter lives, or the code that says why it is not reachable.
struct ParameterSlot
{
    int code = Animator::kParameterOK;
    // Set only when the code is OK or a type mismatch, so check the code before using it.
    const ValueConstant* constant = nullptr;
    ControllerMemory* memory = nullptr;
    // Position in the controller's value list, not in a typed array; it can be set even when the
    // code says the parameter does not exist.
    SInt32 index = -1;
};

// The value's slot is inside its typed array (a restored memory keeps the constant's layout; an
// array shorter than that counts as the parameter missing).
bool HasStorage(const ValueArray& values, const ValueConstant& constant)
{
    // m_Index counts within the array of the value's own type, so each type has its own bound; a
    // type not listed here has no storage.
    switch (constant.m_Type)
    {
        case kVectorType: return constant.m_Index < values.m_VectorCount;
        case kFloatType: return constant.m_Index < values.m_FloatCount;
        case kInt32Type: return constant.m_Index < values.m_IntCount;
        case kBoolType: return constant.m_Index < values.m_BoolCount;
        default: return false;
    }
}
} // namespace

ControllerMemory* Animator::GetEvaluatedControllerMemory() const
{
    if (!IsInitialized())
        return nullptr;
    return m_AvatarMemory->m_ControllerMemory.Get();
}

// Recording at negative speed counts as playback, because PrepareInput then restores earlier
// snapshots instead of evaluating forward. Sets are refused in both cases.
bool Animator::IsPlayingBack() const
{
    return m_RecorderMode == kRecorderPlayback || (m_RecorderMode == kRecorderRecord && m_Speed < 0.0f);
}

namespace
{
// Looks the ID up in the controller's constant, which gives the type and typed index, and pairs it
// with the live memory that holds the value. The checks run from general to specific: no memory,
// unknown ID or no storage, then wrong type. A mismatch still returns a filled slot, which lets
// callers ask about curves whatever the type.
ParameterSlot FindSlot(Animator& animator, const ControllerConstant* controller, UInt32 id, UInt32 type)
{
    ParameterSlot slot;
    slot.memory = animator.GetEvaluatedControllerMemory();
    if (slot.memory == nullptr || controller == nullptr || slot.memory->m_Values.IsNull())
    {
        slot.code = Animator::kAnimatorNotInitialized;
        return slot;
    }
    const ValueArrayConstant* values = controller->m_Values.Get();
    slot.index = FindValueIndex(values, id);
    if (slot.index < 0 || !HasStorage(*slot.memory->m_Values.Get(), values->m_ValueArray[UInt32(slot.index)]))
    {
        slot.code = Animator::kParameterDoesNotExist;
        return slot;
    }
    slot.constant = &values->m_ValueArray[UInt32(slot.index)];
    if (slot.constant->m_Type != type)
        slot.code = Animator::kParameterMismatchType;
    return slot;
}

// The flags run parallel to the value list, so they are indexed by slot.index and not by the typed
// m_Index. Call it only for a slot whose code is OK or a type mismatch; otherwise memory may be
// null or the index -1. No array means no parameter is driven.
bool IsCurveDriven(const ParameterSlot& slot)
{
    const bool* driven = slot.memory->m_IsAdditionalArray.Get();
    return driven != nullptr && driven[slot.index];
}


// The slot a set may write: refused during playback, then as a get finds it, a curve-driven
// parameter before one of another type.
int FindSlotForSet(Animator& animator, const ControllerConstant* controller, UInt32 id, UInt32 type, ParameterSlot& slot)
{
    if (animator.IsPlayingBack())
        return Animator::kParameterAnimatorInPlaybackMode;
    slot = FindSlot(animator, controller, id, type);
    if ((slot.code == Animator::kParameterOK || slot.code == Animator::kParameterMismatchType) && IsCurveDriven(slot))
        return Animator::kParameterIsControlledByCurve;
    return slot.code;
}
} // namespace

int Animator::SetFloat(UInt32 id, float value)
{
    ParameterSlot slot;
    const int code = FindSlotForSet(*this, m_ControllerConstant, id, kFloatType, slot);
    // An OK code guarantees a non-null constant and memory and an index inside the float array, so
    // the write needs no further check. The other setters rely on the same guarantee.
    if (code == kParameterOK)
        slot.memory->m_Values.Get()->m_FloatValues.Get()[slot.constant->m_Index] = value;
    return code;
}

int Animator::SetInteger(UInt32 id, SInt32 value)
{
    ParameterSlot slot;
    const int code = FindSlotForSet(*this, m_ControllerConstant, id, kInt32Type, slot);
    if (code == kParameterOK)
        slot.memory->m_Values.Get()->m_IntValues.Get()[slot.constant->m_Index] = value;
    return code;
}

int Animator::SetBool(UInt32 id, bool value)
{
    ParameterSlot slot;
    const int code = FindSlotForSet(*this, m_ControllerConstant, id, kBoolType, slot);
    if (code == kParameterOK)
        slot.memory->m_Values.Get()->m_BoolValues.Get()[slot.constant->m_Index] = value;
    return code;
}

int Animator::SetVector(UInt32 id, const math::float4& value)
{
    ParameterSlot slot;
    const int code = FindSlotForSet(*this, m_ControllerConstant, id, kVectorType, slot);
    if (code == kParameterOK)
        slot.memory->m_Values.Get()->m_VectorValues.Get()[slot.constant->m_Index] = value;
    return code;
}

int Animator::GetFloat(UInt32 id, float* value)
{
    // The output is written even on failure, as 0, so a caller that ignores the code still reads a
    // defined value.
    const ParameterSlot slot = FindSlot(*this, m_ControllerConstant, id, kFloatType);
    *value = slot.code == kParameterOK ? slot.memory->m_Values.Get()->m_FloatValues.Get()[slot.constant->m_Index] : 0.0f;
    return slot.code;
}

int Animator::GetInteger(UInt32 id, SInt32* value)
{
    const ParameterSlot slot = FindSlot(*this, m_ControllerConstant, id, kInt32Type);
    *value = slot.code == kParameterOK ? slot.memory->m_Values.Get()->m_IntValues.Get()[slot.constant->m_Index] : 0;
    return slot.code;
}

int Animator::GetBool(UInt32 id, bool* value)
{
    const ParameterSlot slot = FindSlot(*this, m_ControllerConstant, id, kBoolType);
    *value = slot.code == kParameterOK && slot.memory->m_Values.Get()->m_BoolValues.Get()[slot.constant->m_Index];
    return slot.code;
}

int Animator::GetVector(UInt32 id, math::float4* value)
{
    const ParameterSlot slot = FindSlot(*this, m_ControllerConstant, id, kVectorType);
    // Unlike the other getters this leaves the output untouched on failure; the script forms below
    // fill theirs before or after the call.
    if (slot.code == kParameterOK)
        *value = slot.memory->m_Values.Get()->m_VectorValues.Get()[slot.constant->m_Index];
    return slot.code;
}

// Moves the stored value part of the way to the target, by step / (dampTime + step). From 0
// towards 10 with dampTime 0.1 and deltaTime 0.1 the factor is 0.5 and 5 is stored. The factor
// stays below 1, so the target is not overshot, and a deltaTime of 0 keeps the current value.
// Without a positive dampTime the target is set at once.
int Animator::SetFloatDamped(UInt32 id, float value, float dampTime, float deltaTime)
{
    if (dampTime > 0.0f)
    {
        float current = 0.0f;
        // The code can be ignored: if the read fails, SetFloat below refuses the write and returns
        // the reason.
        GetFloat(id, &current);
        const float step = std::fabs(deltaTime);
        value = current + (value - current) * step / (dampTime + step);
    }
    return SetFloat(id, value);
}

int Animator::IsParameterControlledByCurve(UInt32 id)
{
    // The float type is only a placeholder for the lookup; a mismatch is let through, so
    // parameters of the other types get an answer too.
    const ParameterSlot slot = FindSlot(*this, m_ControllerConstant, id, kFloatType);
    if (slot.code == kAnimatorNotInitialized || slot.code == kParameterDoesNotExist)
        return slot.code;
    return IsCurveDriven(slot) ? kParameterIsControlledByCurve : kParameterOK;
}

// ---- The script forms ----

int Animator::GetFloatByID(int id, float& value)
{
    // The cast keeps the bits, so a negative script ID still names its unsigned hash: -1 becomes
    // 4294967295.
    return GetFloat(UInt32(id), &value);
}

int Animator::GetBoolByID(int id, bool& value)
{
    return GetBool(UInt32(id), &value);
}

int Animator::GetIntegerByID(int id, int& value)
{
    return GetInteger(UInt32(id), &value);
}

int Animator::GetVectorByID(int id, Vector3f& value)
{
    math::float4 stored(0.0f, 0.0f, 0.0f, 0.0f);
    const int code = GetVector(UInt32(id), &stored);
    // Scripts see three components; the stored w is dropped.
    value = code == kParameterOK ? Vector3f(stored.x, stored.y, stored.z) : Vector3f(0.0f, 0.0f, 0.0f);
    return code;
}

int Animator::GetQuaternionByID(int id, Quaternionf& value)
{
    math::float4 q(0.0f, 0.0f, 0.0f, 0.0f);
    const int code = GetVector(UInt32(id), &q);
    if (code != kParameterOK)
    {
        value = Quaternionf(0.0f, 0.0f, 0.0f, 0.0f);
        return code;
    }
    const float length = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
    // Stored values need not have unit length: (0, 0, 0, 2) comes back as (0, 0, 0, 1). A zero
    // vector cannot be normalized and is returned as zero, not as identity.
    value = length > 0.0f ? Quaternionf(q.x / length, q.y / length, q.z / length, q.w / length) : Quaternionf(0.0f, 0.0f, 0.0f, 0.0f);
    return code;
}

int Animator::SetFloatByID(int id, float value)
{
    return SetFloat(UInt32(id), value);
}

int Animator::SetFloatDampByID(int id, float value, float dampTime, float deltaTime)
{
    return SetFloatDamped(UInt32(id), value, dampTime, deltaTime);
}

int Animator::SetBoolByID(int id, bool value)
{
    return SetBool(UInt32(id), value);
}

int Animator::SetIntegerByID(int id, int value)
{
    return SetInteger(UInt32(id), value);
}

int Animator::SetVectorByID(int id, const Vector3f& value)
{
    // Vectors and quaternions share the vector storage, so setting a vector overwrites a
    // quaternion's w with 0.
    return SetVector(UInt32(id), math::float4(value.x, value.y, value.z, 0.0f));
}

int Animator::SetQuaternionByID(int id, const Quaternionf& value)
{
    return SetVector(UInt32(id), math::float4(value.x, value.y, value.z, value.w));
}

int Animator::GetParameterCurveState(int id)
{
    return IsParameterControlledByCurve(UInt32(id));
}

void Animator::ReportParameterError(int code, const std::string& name)
{
    // OK and the playback refusal reach the default and log nothing.
    switch (code)
    {
        case kParameterMismatchType: LogWarning(Format("Parameter type '%s' does not match.", name.c_str())); break;
        case kParameterDoesNotExist: LogWarning(Format("Parameter '%s' does not exist.", name.c_str())); break;
        case kAnimatorNotInitialized: LogWarning("Animator has not been initialized."); break;
        case kParameterIsControlledByCurve: LogWarning(Format("Parameter '%s' is controlled by a curve.", name.c_str())); break;
        default: break;
    }
}

void Animator::ReportParameterErrorByHash(int code, int id)
{
    // The hash stands in for the name, as in "Parameter 'Hash 42' does not exist." It is printed
    // signed, so large hashes show as negative numbers.
    ReportParameterError(code, Format("Hash %d", id));
}
