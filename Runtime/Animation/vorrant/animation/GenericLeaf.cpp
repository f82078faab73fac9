/*
 * Evaluates a generic clip for one leaf: the leaf time becomes a normalized time, then seconds, at
 * which the clip is sampled. The motion pass samples the root motion at the previous and current
 * time, puts both samples through the same ground projection and writes the step between them. The
 * curve pass fills the clip output at the current time; neither pass reads the other's results.
 */
#include "Runtime/Animation/vorrant/animation/GenericLeaf.h"

#include "Runtime/Animation/vorrant/animation/ClipFrameReaders.h"
#include "Runtime/Animation/vorrant/skeleton/XformMath.h"

#include <algorithm>
#include <cmath>

namespace vorrant
{
namespace animation
{
using math::float4;
using math::xform;

float LeafNormalizedTime(const ClipMuscleConstant& clip, const LeafInput& input, float time, float& cycles)
{
    float n;
    cycles = 0.0f;
    // Without offsets, time 2.25 gives n 0.25 and 2 cycles; reverse then turns n into 0.75 but
    // leaves the cycle count alone.
    if (clip.m_LoopBlend)
        n = std::modf(time + clip.m_CycleOffset + input.m_CycleOffset, &cycles);
    else
        n = std::clamp(time, 0.0f, 1.0f);
    return input.m_Reverse ? 1.0f - n : n;
}

float LeafNormalizedTime(const ClipMuscleConstant& clip, const LeafInput& input, float time)
{
    float cycles;
    return LeafNormalizedTime(clip, input, time, cycles);
}

float LeafClipTime(const ClipMuscleConstant& clip, float normalizedTime)
{
    return clip.m_StartTime + normalizedTime * (clip.m_StopTime - clip.m_StartTime);
}

float4 Yaw(const float4& q)
{
    // u = q (0, 1, 0) q⁻¹; r brings u onto +Y (unnormalized).
    const float4 u(2.0f * (q.x * q.y - q.z * q.w), 2.0f * (q.y * q.y + q.w * q.w - 0.5f), 2.0f * (q.z * q.y + q.x * q.w), 0.0f);
    // The vector part is u × (0, 1, 0) and w is u.y plus |u|, together the shortest turn from u to
    // +Y. For a pure yaw u is +Y, r is (0, 0, 0, 2) and normalizing gives back q.
    const float4 r(-u.z, 0.0f, u.x, u.y + math::Length(u));
    const float4 p = math::QuatMul(r, q);
    return math::Normalize(float4(0.0f, p.y, 0.0f, p.w));
}

float4 OrientationOffset(const ClipMuscleConstant& clip)
{
    const float a = clip.m_OrientationOffsetY * 0.017453292f;
    // Half the angle, rounded through π/2 as single precision gives it.
    const float kHalfPi = 1.5707964f;
    float h = (std::fabs(a) * 0.5f + kHalfPi) - kHalfPi;
    if (a < 0.0f)
        h = -h;
    // Kept just short of π/2 so the tangent stays finite and keeps its sign; offsets beyond ±180
    // degrees end there too. At 90 degrees the tangent is 1 and the result (0, 0.707, 0, 0.707).
    h = std::clamp(h, -1.5707954f, 1.5707954f);
    return math::Normalize(float4(0.0f, std::tan(h), 0.0f, 1.0f));
}

xform MotionFrame(const ClipMuscleConstant& clip, const xform& frame)
{
    const xform& start = clip.m_MotionStartX;
    float4 position = frame.t;
    // With frame height 3, start height 1 and level 0.5, y ends at 3.5 with neither flag, 1.5 with
    // loop blend, 2.5 with keep original and 0.5 with both, where the start cancels out.
    if (clip.m_LoopBlendPositionY)
        position.y = start.t.y;
    if (clip.m_LoopBlendPositionXZ)
    {
        position.x = start.t.x;
        position.z = start.t.z;
    }
    position.y += clip.m_Level;
    if (clip.m_KeepOriginalPositionY)
        position.y -= start.t.y;
    if (clip.m_KeepOriginalPositionXZ)
    {
        position.x -= start.t.x;
        position.z -= start.t.z;
    }
    float4 rotation = Yaw(clip.m_LoopBlendOrientation ? start.q : frame.q);
    if (clip.m_KeepOriginalOrientation)
        rotation = math::QuatMul(rotation, math::QuatConj(Yaw(start.q)));
    rotation = math::Normalize(math::QuatMul(rotation, OrientationOffset(clip)));
    xform out;
    out.t = float4(position.x, position.y, position.z, 0.0f);
    out.q = rotation;
    out.s = frame.s;
    return out;
}

void EvaluateGenericLeafMotion(const ClipMuscleConstant& clip, const LeafInput& input, LeafOutput& output, LeafMemory& memory)
{
    output.m_X0 = xform();
    output.m_X1 = xform();
    if (clip.m_IndexArray[kClipMotionX] == -1)
        return;
    const float previous = LeafNormalizedTime(clip, input, input.m_PreviousTime);
    const float current = LeafNormalizedTime(clip, input, input.m_Time);
    xform a, b;
    EvaluateMotionX(a, clip, memory, LeafClipTime(clip, previous));
    EvaluateMotionX(b, clip, memory, LeafClipTime(clip, current));
    const xform p = MotionFrame(clip, a);
    const xform m = MotionFrame(clip, b);
    const xform start = MotionFrame(clip, clip.m_MotionStartX);
    const xform stop = MotionFrame(clip, clip.m_MotionStopX);
    output.m_X1 = m;
    output.m_X2 = start;
    output.m_X3 = stop;

    xform delta;
    // A jump of more than half a cycle counts as a wrap: 0.9 to 0.1 is read as 0.2 forward through
    // the end, not 0.8 back.
    const bool wrapped = clip.m_LoopBlend && std::fabs(current - previous) > 0.5f;
    if (wrapped && previous > current)
        delta = math::XformInvMul(p, math::XformMul(stop, math::XformInvMul(start, m)));  // forward past the end
    else if (wrapped && current > previous)
        delta = math::XformInvMul(p, math::XformMul(start, math::XformInvMul(stop, m)));  // backward past the start
    else if (current != previous)
        delta = math::XformInvMul(p, m);
    // A pure yaw with a non-negative w (a half turn is (0, 1, 0, 0)).
    const float w = delta.q.w != 0.0f ? delta.q.w : 0.000001f;
    // Dividing by w makes q and −q, the same rotation, come out alike: (0, 0.6, 0, −0.8) becomes
    // (0, −0.6, 0, 0.8).
    delta.q = math::Normalize(float4(0.0f, delta.q.y / w, 0.0f, 1.0f));
    if (clip.m_LoopBlendPositionY)
        delta.t.y = 0.0f;
    if (clip.m_LoopBlendPositionXZ)
    {
        delta.t.x = 0.0f;
        delta.t.z = 0.0f;
    }
    if (clip.m_LoopBlendOrientation)
        delta.q = math::QuatIdentity();
    output.m_X0 = delta;
}

void EvaluateGenericLeafCurves(const ClipMuscleConstant& clip, const LeafInput& input, LeafOutput& output, LeafMemory& memory)
{
    const float n = LeafNormalizedTime(clip, input, input.m_Time);
    // Stored before the null checks, so the time is set even when no curves are evaluated.
    output.m_NormalizedTime = n;
    const Clip* data = clip.m_Clip.Get();
    if (data == nullptr || memory.m_ClipMemory == nullptr || output.m_ClipOutput == nullptr)
        return;
    EvaluateClip(*data, ClipInput{LeafClipTime(clip, n)}, *memory.m_ClipMemory, *output.m_ClipOutput);
}
} // namespace animation
} // namespace vorrant
