// The animator's IK requests and target matching: the four limb goals and the look-at target that
// scripts set in the IK pose before a pass, and the match request that bends a humanoid's root
// motion over a stretch of layer 0's current state so that a body part reaches a given frame.

#include "Runtime/Animation/Animator.h"

#include "Runtime/Animation/vorrant/animation/AvatarConstant.h"
#include "Runtime/Animation/vorrant/animation/ControllerConstant.h"
#include "Runtime/Animation/vorrant/human/HumanBody.h"
#include "Runtime/Animation/vorrant/runtime/AvatarMemory.h"
#include "Runtime/Animation/vorrant/runtime/AvatarWorkspace.h"
#include "Runtime/Animation/vorrant/skeleton/XformMath.h"
#include "Runtime/Animation/vorrant/statemachine/StateMachine.h"
#include "Runtime/Utilities/LogAssert.h"

#include <cmath>

using namespace vorrant;
using namespace vorrant::animation;

namespace
{
// The source lines the errors are logged with.
const int kInvalidGoalLine = 2329;
const int kInvalidTargetLine = 2340;
const int kSetTargetWhileMatchingLine = 1804;

// Bounds of the index checks below: goals run from 0 to 3 and targets from 0 to 5.
const UInt32 kGoalCount = 4;
const UInt32 kTargetCount = 6;
// Targets 2-5 are the goals 0-3.
const UInt32 kFirstGoalTarget = 2;

bool IsValidGoal(int goal)
{
    // The sign is tested before the cast. Goals -1 and 4 are both logged and refused, and the
    // caller then returns a neutral value or changes nothing.
    if (goal >= 0 && UInt32(goal) < kGoalCount)
        return true;
    LogMessage("Invalid Goal Index", 0, __FILE__, kInvalidGoalLine, kError, 0);
    return false;
}

// Compared unsigned: a negative index is refused as well.
bool IsValidTarget(int target)
{
    if (UInt32(target) < kTargetCount)
        return true;
    LogMessage("Invalid Target Index", 0, __FILE__, kInvalidTargetLine, kError, 0);
    return false;
}

// True for targets 2 to 5, the ones that need a goal's orientation offset. Subtracting
// kFirstGoalTarget gives the goal, so target 3 is goal 1; targets 0 and 1 must not be used that
// way, as the unsigned subtraction would wrap.
bool IsGoalTarget(SInt32 target)
{
    return target >= SInt32(kFirstGoalTarget) && target < SInt32(kTargetCount);
}

Vector3f IKToVector(const math::float4& v)
{
    return Vector3f(v.x, v.y, v.z);
}

Quaternionf IKToQuaternion(const math::float4& q)
{
    return Quaternionf(q.x, q.y, q.z, q.w);
}

math::float4 IKFromVector(const Vector3f& v)
{
    // The fourth lane is 0, so sums and per-axis products of such vectors keep it at 0.
    return math::float4(v.x, v.y, v.z, 0.0f);
}

math::float4 IKFromQuaternion(const Quaternionf& q)
{
    return math::float4(q.x, q.y, q.z, q.w);
}

// Per component; an axis whose divisor is 0 gives 0 (no correction there).
math::float4 DivideOrZero(const math::float4& a, const math::float4& b)
{
    return math::float4(b.x != 0.0f ? a.x / b.x : 0.0f, b.y != 0.0f ? a.y / b.y : 0.0f, b.z != 0.0f ? a.z / b.z : 0.0f, 0.0f);
}
} // namespace

// ---- IK goals and look-at ----

Vector3f Animator::GetGoalPosition(int goal)
{
    if (!IsValidGoal(goal) || m_AvatarMemory == nullptr || m_AvatarOutput == nullptr)
        return Vector3f(0.0f, 0.0f, 0.0f);
    return IKToVector(m_AvatarOutput->m_IKPose.m_GoalArray[UInt32(goal)].m_X.t);
}

void Animator::SetGoalPosition(int goal, const Vector3f& position)
{
    if (!IsValidGoal(goal))
        return;
    // Recorded after the index check but before the memory check: a call with a valid goal is
    // recorded even when there is no pose to write to. The other goal setters keep the same order.
    RecordAnimatorProbeCall("SetGoalPosition", {float(goal), position.x, position.y, position.z});
    if (m_AvatarMemory == nullptr || m_AvatarOutput == nullptr)
        return;
    m_AvatarOutput->m_IKPose.m_GoalArray[UInt32(goal)].m_X.t = IKFromVector(position);
}

Quaternionf Animator::GetGoalRotation(int goal)
{
    if (!IsValidGoal(goal) || m_AvatarMemory == nullptr || m_AvatarOutput == nullptr)
        return Quaternionf::identity;
    const math::float4& q = m_AvatarOutput->m_IKPose.m_GoalArray[UInt32(goal)].m_X.q;
    // The pose stores the goal's rotation without its orientation offset, which is multiplied on
    // here. This is the exact counterpart of SetGoalRotation, so a unit rotation set there is read
    // back unchanged, apart from rounding, while the pose is not rewritten.
    return IKToQuaternion(math::Normalize(math::QuatMul(q, human::GetGoalOrientationOffset(UInt32(goal)))));
}

void Animator::SetGoalRotation(int goal, const Quaternionf& rotation)
{
    if (!IsValidGoal(goal))
        return;
    RecordAnimatorProbeCall("SetGoalRotation", {float(goal), rotation.x, rotation.y, rotation.z, rotation.w});
    if (m_AvatarMemory == nullptr || m_AvatarOutput == nullptr)
        return;
    const math::float4 offset = human::GetGoalOrientationOffset(UInt32(goal));
    // Stores rotation * conj(offset), which GetGoalRotation undoes by multiplying with offset on
    // the right. Both must keep the same side and order, because quaternion products do not
    // commute.
    m_AvatarOutput->m_IKPose.m_GoalArray[UInt32(goal)].m_X.q = math::Normalize(math::QuatMul(IKFromQuaternion(rotation), math::QuatConj(offset)));
}

float Animator::GetGoalWeightPosition(int goal)
{
    if (!IsValidGoal(goal) || m_AvatarMemory == nullptr || m_AvatarOutput == nullptr)
        return 0.0f;
    return m_AvatarOutput->m_IKPose.m_GoalArray[UInt32(goal)].m_WeightT;
}

void Animator::SetGoalWeightPosition(int goal, float weight)
{
    if (!IsValidGoal(goal))
        return;
    RecordAnimatorProbeCall("SetGoalWeightPosition", {float(goal), weight});
    // The weight is stored as given, with no clamp to the range 0 to 1; the rotation weight is
    // treated the same way.
    if (m_AvatarMemory != nullptr && m_AvatarOutput != nullptr)
        m_AvatarOutput->m_IKPose.m_GoalArray[UInt32(goal)].m_WeightT = weight;
}

float Animator::GetGoalWeightRotation(int goal)
{
    if (!IsValidGoal(goal) || m_AvatarMemory == nullptr || m_AvatarOutput == nullptr)
        return 0.0f;
    return m_AvatarOutput->m_IKPose.m_GoalArray[UInt32(goal)].m_WeightR;
}

void Animator::SetGoalWeightRotation(int goal, float weight)
{
    if (!IsValidGoal(goal))
        return;
    RecordAnimatorProbeCall("SetGoalWeightRotation", {float(goal), weight});
    if (m_AvatarMemory != nullptr && m_AvatarOutput != nullptr)
        m_AvatarOutput->m_IKPose.m_GoalArray[UInt32(goal)].m_WeightR = weight;
}

void Animator::SetLookAtPosition(const Vector3f& position)
{
    RecordAnimatorProbeCall("SetLookAtPosition", {position.x, position.y, position.z});
    if (m_AvatarMemory != nullptr && m_AvatarOutput != nullptr)
        m_AvatarOutput->m_IKPose.m_LookAtPosition = IKFromVector(position);
}

// The look-at weight lanes: clamp, body, head, eyes.
void Animator::SetLookAtClampWeight(float weight)
{
    RecordAnimatorProbeCall("SetLookAtClampWeight", {weight});
    // Each look-at setter writes one lane and leaves the other three as they were, so the four can
    // be called in any order. Values are not clamped.
    if (m_AvatarMemory != nullptr && m_AvatarOutput != nullptr)
        m_AvatarOutput->m_IKPose.m_LookAtWeight.x = weight;
}

void Animator::SetLookAtBodyWeight(float weight)
{
    RecordAnimatorProbeCall("SetLookAtBodyWeight", {weight});
    if (m_AvatarMemory != nullptr && m_AvatarOutput != nullptr)
        m_AvatarOutput->m_IKPose.m_LookAtWeight.y = weight;
}

void Animator::SetLookAtHeadWeight(float weight)
{
    RecordAnimatorProbeCall("SetLookAtHeadWeight", {weight});
    if (m_AvatarMemory != nullptr && m_AvatarOutput != nullptr)
        m_AvatarOutput->m_IKPose.m_LookAtWeight.z = weight;
}

void Animator::SetLookAtEyesWeight(float weight)
{
    RecordAnimatorProbeCall("SetLookAtEyesWeight", {weight});
    if (m_AvatarMemory != nullptr && m_AvatarOutput != nullptr)
        m_AvatarOutput->m_IKPose.m_LookAtWeight.w = weight;
}

// ---- Target matching ----

bool Animator::GetMatchState(float& time, float& duration, bool& loop) const
{
    // These defaults stand whenever false is returned. MatchTarget and ApplyTargetMatching ignore
    // the result and work on with time 0, duration 1 and no loop, so they must be set before the
    // first return.
    time = 0.0f;
    duration = 1.0f;
    loop = false;
    // The controller memory the evaluation reads: after a seek, the restored one.
    const ControllerMemory* memory = m_AvatarMemory != nullptr ? m_AvatarMemory->m_ControllerMemory.Get() : nullptr;
    if (memory == nullptr || m_ControllerConstant == nullptr || m_ControllerConstant->m_HumanLayerArray.m_Count == 0)
        return false;
    const HumanLayerConstant* layer = m_ControllerConstant->m_HumanLayerArray[0].Get();
    if (layer == nullptr)
        return false;
    const UInt32 machineIndex = layer->m_StateMachineIndex;
    // The index is checked against both the memory and the constant, because the two arrays are
    // indexed separately below. The state index is checked twice for the same reason.
    if (machineIndex >= memory->m_StateMachineCount || machineIndex >= m_ControllerConstant->m_StateMachineArray.m_Count)
        return false;
    const statemachine::StateMachineMemory* machine = memory->m_StateMachineMemory.Get()[machineIndex].Get();
    const statemachine::StateMachineConstant* machineConstant = m_ControllerConstant->m_StateMachineArray[machineIndex].Get();
    if (machine == nullptr || machineConstant == nullptr)
        return false;
    // During a transition this is still the state being left; the next state plays no part in
    // matching.
    const UInt32 state = machine->m_CurrentStateIndex;
    if (state >= machine->m_StateMemoryCount || state >= machineConstant->m_StateConstantArray.m_Count)
        return false;
    const statemachine::StateMemory* stateMemory = machine->m_StateMemoryArray.Get()[state].Get();
    const statemachine::StateConstant* stateConstant = machineConstant->m_StateConstantArray[state].Get();
    if (stateMemory == nullptr || stateConstant == nullptr)
        return false;
    // Normalized time counted on over the loops: 2.3 means 30 percent into the third pass.
    // MatchTarget splits it with modf and stores its own times on the same scale.
    time = stateMemory->m_PreviousTime;
    duration = stateMemory->m_Duration;
    loop = stateConstant->m_Loop;
    return true;
}

void Animator::MatchTarget(const Vector3f& position, const Quaternionf& rotation, int targetBodyPart, const MatchTargetWeightMask& mask, float startNormalizedTime,
                           float targetNormalizedTime)
{
    // An invalid target is logged and dropped before anything is recorded.
    if (!IsValidTarget(targetBodyPart))
        return;
    RecordAnimatorProbeCall("MatchTarget", {position.x, position.y, position.z, rotation.x, rotation.y, rotation.z, rotation.w, float(targetBodyPart),
                                            mask.positionXYZWeight.x, mask.positionXYZWeight.y, mask.positionXYZWeight.z, mask.rotationWeight,
                                            startNormalizedTime, targetNormalizedTime});
    // A request made while a match is pending is ignored without an error, so the running match
    // keeps its target, weights and times.
    if (IsMatchingTarget() || !IsInitialized() || m_AvatarInput == nullptr)
        return;
    float time = 0.0f, duration = 1.0f;
    bool loop = false;
    GetMatchState(time, duration, loop);
    float loops = 0.0f;
    const float fraction = std::modf(time, &loops);
    // Puts the start into the current pass and never before the present moment. At time 2.3 a
    // start of 0.1 becomes 2.3, while a start of 0.5 becomes 2.5.
    const float start = loops + std::max(startNormalizedTime, fraction);
    // Without looping, a target time already behind the start does not come round again: at time
    // 0.6 a target of 0.5 is refused, and no field has been touched yet.
    if (!loop && targetNormalizedTime < start)
        return;
    m_MatchPositionWeight = mask.positionXYZWeight;
    m_MatchRotationWeight = mask.rotationWeight;
    m_MatchStartTime = start;
    m_MatchTargetPosition = position;
    const float lengthSquared = rotation.x * rotation.x + rotation.y * rotation.y + rotation.z * rotation.z + rotation.w * rotation.w;
    // A quaternion of length 0 describes no rotation, so identity takes its place. Other lengths
    // are kept as given; ApplyTargetMatching normalizes the product they enter.
    m_MatchTargetRotation = lengthSquared > 0.0f ? rotation : Quaternionf::identity;
    m_AvatarInput->m_TargetIndex = targetBodyPart;
    float target = loops + targetNormalizedTime;
    // The target time was passed in this loop, so the next one is meant. At time 2.7 with start 0
    // and target 0.2, 2.2 lies before 2.7 and becomes 3.2.
    if (target < start)
        target += 1.0f;
    m_AvatarInput->m_TargetTime = target;
}

void Animator::InterruptMatchTarget(bool complete)
{
    RecordAnimatorProbeCall("InterruptMatchTarget", {complete ? 1.0f : 0.0f});
    // Completing only raises a flag and leaves the start time alone, so the match is still
    // pending. Otherwise the negative start time drops it at once, and ApplyTargetMatching returns
    // early from then on.
    if (complete)
        m_MatchComplete = true;
    else
        m_MatchStartTime = -1.0f;
}

void Animator::SetTarget(int targetBodyPart, float targetNormalizedTime)
{
    if (!IsValidTarget(targetBodyPart))
        return;
    if (!IsInitialized() || m_AvatarInput == nullptr)
        return;
    // A match keeps its target in the same two input fields, so writing them now would redirect it
    // halfway.
    if (IsMatchingTarget())
    {
        LogMessage("Calling Animator::SetTarget while already Matching Target does not have any effect", 0, __FILE__, kSetTargetWhileMatchingLine, kError, 0);
        return;
    }
    RecordAnimatorProbeCall("SetTarget", {float(targetBodyPart), targetNormalizedTime});
    m_AvatarInput->m_TargetIndex = targetBodyPart;
    // Stored as given; unlike MatchTarget, no loop count is added.
    m_AvatarInput->m_TargetTime = targetNormalizedTime;
}

Quaternionf Animator::GetTargetRotation() const
{
    // For targets 0 and 1 the stored rotation is returned as it is. Only limb goals carry an
    // orientation offset, which is applied here as in GetGoalRotation.
    if (!IsInitialized() || m_AvatarInput == nullptr || !IsGoalTarget(m_AvatarInput->m_TargetIndex))
        return m_TargetRotation;
    const math::float4 offset = human::GetGoalOrientationOffset(UInt32(m_AvatarInput->m_TargetIndex) - kFirstGoalTarget);
    return IKToQuaternion(math::Normalize(math::QuatMul(IKFromQuaternion(m_TargetRotation), offset)));
}

void Animator::ApplyTargetMatching(bool complete)
{
    // A negative start time means that no match is pending.
    if (!IsInitialized() || m_AvatarInput == nullptr || m_AvatarOutput == nullptr || m_MatchStartTime < 0.0f)
        return;
    float time = 0.0f, duration = 1.0f;
    bool loop = false;
    GetMatchState(time, duration, loop);
    // The match waits, unchanged, until the state's time reaches its start.
    if (time < m_MatchStartTime)
        return;

    const AvatarInput& input = *m_AvatarInput;
    AvatarOutput& output = *m_AvatarOutput;
    // Held at 0 once the target time has passed, which makes the share below 1 and ends the match
    // in this step.
    const float remaining = std::max(input.m_TargetTime - time, 0.0f);
    // A state of no duration covers the whole match in one step.
    float w = remaining == 0.0f || duration == 0.0f ? 1.0f : (input.m_DeltaTime / duration) / remaining;
    math::xform target = output.m_TargetX;
    const SInt32 index = input.m_TargetIndex;
    if (complete)
    {
        // Completing closes the gap in a single step and therefore measures it from the current
        // pose, not from m_TargetX. Target 0 is the root itself, hence the identity frame.
        w = 1.0f;
        if (index == 0)
            target = math::xform();
        else if (index == 1)
            target = output.m_IKPose.m_RootX;
        else if (IsGoalTarget(index))
            target = output.m_IKPose.m_GoalArray[UInt32(index) - kFirstGoalTarget].m_X;
    }
    else
    {
        // A step longer than the time left would overshoot: 0.02 with 0.01 left gives 2, cut to 1.
        // The cut value also triggers the end of the match below.
        w = std::min(std::max(w, 0.0f), 1.0f);
    }
    if (IsGoalTarget(index))
        target.q = math::QuatMul(target.q, math::QuatConj(human::GetGoalOrientationOffset(UInt32(index) - kFirstGoalTarget)));

    const math::xform& x = m_AvatarMemory->m_AvatarX;
    // Without a human constant the scale is 1 and the delta is taken as world lengths.
    const float h = m_AvatarConstant != nullptr && m_AvatarConstant->m_Human.Get() != nullptr ? m_AvatarConstant->m_Human.Get()->m_Scale : 1.0f;
    math::xform& d = output.m_DX;
    // The root frame predicted for the end of this step.
    math::float4 move = d.t * h;
    move.w = 0.0f;
    // Scale, then rotation, then translation. The correction below is measured from this predicted
    // frame and not from the present one, so the motion the step already brings is not corrected
    // twice.
    const math::float4 predictedT = x.t + math::QuatRotate(x.q, x.s * move);
    const math::float4 predictedQ = math::Normalize(math::QuatMul(x.q, d.q));
    const math::float4 predictedS = x.s * d.s;

    // Rotation: the share w of the turn that brings the target onto the match rotation.
    const math::float4 seen = math::Normalize(math::QuatMul(math::QuatConj(predictedQ), IKFromQuaternion(m_MatchTargetRotation)));
    math::float4 e = math::QuatMul(seen, math::QuatConj(target.q));
    // A quaternion and its negative are the same rotation. Making w non-negative picks the shorter
    // way round, which the blend from identity below depends on.
    if (e.w < 0.0f)
        e = math::float4(-e.x, -e.y, -e.z, -e.w);
    const float r = w * m_MatchRotationWeight;
    // Blends from identity to e by r and normalizes. An r of 0 leaves (0, 0, 0, 1), no turn, and 1
    // gives e in full; with e.w at 0.6 and r at 0.5, w is 0.8 before normalizing.
    const math::float4 turn = math::Normalize(math::float4(r * e.x, r * e.y, r * e.z, 1.0f + r * (e.w - 1.0f)));

    // Translation, per axis in the predicted root frame.
    const math::float4 local = DivideOrZero(math::QuatRotate(math::QuatConj(predictedQ), IKFromVector(m_MatchTargetPosition) - predictedT), predictedS);
    // The gap is weighted per axis and cut to this step's share. Multiplying by d.s takes it out
    // of the predicted scale; x.s is left out because the root's own scale is applied to the delta
    // anyway, as in predictedT.
    math::float4 correction = (local - target.t) * IKFromVector(m_MatchPositionWeight) * d.s * w;
    // The correction is in world lengths and the delta in the human's, which the root motion
    // multiplies by h: without the division each step's share is scaled by h, and the match misses
    // (or diverges, for a large h) wherever h is not 1.
    if (h != 0.0f)
        correction = correction * (1.0f / h);
    // An axis the predicted scale flattens to 0 is not corrected.
    correction = math::float4(predictedS.x != 0.0f ? correction.x : 0.0f, predictedS.y != 0.0f ? correction.y : 0.0f,
                              predictedS.z != 0.0f ? correction.z : 0.0f, 0.0f);

    // The correction is expressed in the predicted frame, so d.q carries it into the frame of d.t.
    // This must come before d.q takes the turn, or the correction would be rotated by the turn as
    // well.
    d.t = d.t + math::QuatRotate(d.q, correction);
    d.q = math::Normalize(math::QuatMul(d.q, turn));

    // A full share, reached in time or forced by complete, ends the match. A smaller one leaves it
    // pending, and the next call measures the gap afresh.
    if (w >= 1.0f)
        m_MatchStartTime = -1.0f;
}
