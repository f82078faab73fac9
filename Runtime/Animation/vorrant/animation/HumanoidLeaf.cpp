#include "Runtime/Animation/vorrant/animation/HumanoidLeaf.h"

#include "Runtime/Animation/vorrant/animation/ClipFrameReaders.h"
#include "Runtime/Animation/vorrant/human/HumanPoseOps.h"
#include "Runtime/Animation/vorrant/skeleton/XformMath.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace vorrant
{
namespace animation
{
using math::float4;
using math::xform;
using math::XformInvMul;
using math::XformMul;

namespace
{
xform Inverse(const xform& x)
{
    return XformInvMul(x, xform());
}

// x scaled toward the identity by w.
xform Weighted(const xform& x, float w)
{
    xform out;
    out.t = x.t * w;
    out.q = math::QuatWeight(x.q, w);
    out.s = math::Pow(x.s, w);
    return out;
}

// Reflected through the YZ plane.
xform Mirrored(const xform& x)
{
    xform out = x;
    out.t.x = -out.t.x;
    out.q.y = -out.q.y;
    out.q.z = -out.q.z;
    return out;
}

// The height of a root frame, or with height from feet the lowest of it and its two feet.
float FrameHeight(const ClipMuscleConstant& clip, const xform& root, const xform& left, const xform& right)
{
    if (!clip.m_HeightFromFeet)
        return root.t.y;
    return std::min({XformMul(root, left).t.y, XformMul(root, right).t.y, root.t.y});
}

// The motion frame of a root frame with its root-relative feet.
xform HumanMotionFrame(const ClipMuscleConstant& clip, const xform& root, const xform& left, const xform& right)
{
    const xform& start = clip.m_StartX;
    const float startHeight = FrameHeight(clip, start, clip.m_LeftFootStartX, clip.m_RightFootStartX);
    float4 position = root.t;
    position.y = FrameHeight(clip, root, left, right);
    if (clip.m_LoopBlendPositionY)
        position.y = startHeight;
    if (clip.m_LoopBlendPositionXZ)
    {
        position.x = start.t.x;
        position.z = start.t.z;
    }
    position.y += clip.m_Level;
    if (clip.m_KeepOriginalPositionY)
        position.y -= startHeight;
    if (clip.m_KeepOriginalPositionXZ)
    {
        position.x -= start.t.x;
        position.z -= start.t.z;
    }
    float4 rotation = Yaw(clip.m_LoopBlendOrientation ? start.q : root.q);
    if (clip.m_KeepOriginalOrientation)
        rotation = math::QuatMul(rotation, math::QuatConj(Yaw(start.q)));
    xform out;
    out.t = position;
    out.q = math::Normalize(math::QuatMul(rotation, OrientationOffset(clip)));
    out.s = root.s;
    return out;
}

xform DeltaGoal(const ClipMuscleConstant& clip, UInt32 goal)
{
    return clip.m_DeltaPose.m_GoalArray[goal].m_X;
}

// Whole cycles are composed one at a time; a count past float's whole numbers is cut there.
UInt32 CycleCount(float cycles)
{
    const float kLargest = 16777216.0f;
    return cycles > 0.0f ? UInt32(std::min(cycles, kLargest)) : 0u;
}
} // namespace

void EvaluateLeafClip(const ClipMuscleConstant& clip, const LeafInput& input, LeafOutput& output, LeafMemory& memory)
{
    const bool loop = clip.m_LoopBlend;
    const bool mirror = clip.m_Mirror != input.m_Mirror;

    // Times.
    float currentCycles, previousCycles;
    const float current = LeafNormalizedTime(clip, input, input.m_Time, currentCycles);
    const float previous = LeafNormalizedTime(clip, input, input.m_PreviousTime, previousCycles);

    // The previous frames, then every curve now and the pose as read.
    xform previousRoot, previousLeft, previousRight;
    const float previousTime = LeafClipTime(clip, previous);
    EvaluateRootX(previousRoot, clip, memory, previousTime);
    EvaluateGoalX(previousLeft, clip, memory, previousTime, 0);
    EvaluateGoalX(previousRight, clip, memory, previousTime, 1);
    EvaluateGenericLeafCurves(clip, input, output, memory);
    human::HumanPose& pose = output.m_Pose;
    HumanPoseFromValues(clip, output);
    const xform root = pose.m_RootX;
    const xform left = pose.m_GoalArray[0].m_X;
    const xform right = pose.m_GoalArray[1].m_X;

    // The root and the feet at the clip's end, from its start and its delta.
    const xform stop = XformMul(clip.m_StartX, Inverse(clip.m_DeltaPose.m_RootX));
    const xform stopLeft = XformMul(clip.m_LeftFootStartX, Inverse(DeltaGoal(clip, 0)));
    const xform stopRight = XformMul(clip.m_RightFootStartX, Inverse(DeltaGoal(clip, 1)));

    // The target: exactly 1.0 is the clip's end, read from the stop frame.
    float target = 1.0f, targetCycles = 0.0f, targetTime = clip.m_StopTime;
    xform targetRoot = stop;
    if (input.m_TargetTime != 1.0f)
    {
        target = LeafNormalizedTime(clip, input, input.m_TargetTime, targetCycles);
        targetTime = LeafClipTime(clip, target);
        EvaluateRootX(targetRoot, clip, memory, targetTime);
    }
    xform targetGoal;
    if (input.m_TargetIndex >= 2)
    {
        UInt32 goal = UInt32(input.m_TargetIndex - 2);
        if (mirror)
            goal ^= 1u;  // left and right exchanged
        EvaluateGoalX(targetGoal, clip, memory, targetTime, goal);
    }
    xform targetLeft, targetRight;
    if (clip.m_HeightFromFeet)
    {
        EvaluateGoalX(targetLeft, clip, memory, targetTime, 0);
        EvaluateGoalX(targetRight, clip, memory, targetTime, 1);
    }

    // Motion frames: now, before, at the clip's start and end, at the target.
    const xform m = HumanMotionFrame(clip, root, left, right);
    const xform p = HumanMotionFrame(clip, previousRoot, previousLeft, previousRight);
    const xform ms = HumanMotionFrame(clip, clip.m_StartX, clip.m_LeftFootStartX, clip.m_RightFootStartX);
    const xform mt = HumanMotionFrame(clip, stop, stopLeft, stopRight);
    const xform mtt = HumanMotionFrame(clip, targetRoot, targetLeft, targetRight);

    // The loop correction spreads the end-to-start difference over the cycle.
    xform rootNow = XformInvMul(m, root);
    xform rootBefore = XformInvMul(p, previousRoot);
    xform loopDelta;
    if (loop)
    {
        human::HumanPose scratch;
        human::HumanPoseSetDefault(scratch);
        human::HumanPoseWeight(scratch, clip.m_DeltaPose, current);
        human::HumanPoseAdd(pose, pose, scratch);
        loopDelta = XformInvMul(XformInvMul(mt, stop), XformInvMul(ms, clip.m_StartX));
        rootNow = XformMul(rootNow, Weighted(loopDelta, current));
        rootBefore = XformMul(rootBefore, Weighted(loopDelta, previous));
        previousLeft = XformMul(previousLeft, Weighted(DeltaGoal(clip, 0), previous));
        previousRight = XformMul(previousRight, Weighted(DeltaGoal(clip, 1), previous));
    }

    // The pose relative to the motion frame; the previous feet.
    pose.m_RootX = rootNow;
    for (UInt32 g = 0; g < human::kHumanGoalCount; ++g)
        pose.m_GoalArray[g].m_X = XformMul(rootNow, pose.m_GoalArray[g].m_X);
    output.m_X4 = XformMul(rootBefore, previousLeft);
    output.m_X5 = XformMul(rootBefore, previousRight);

    // Root motion, through the clip's end or start when a looping clip wrapped.
    xform delta;
    if (loop && std::fabs(current - previous) > 0.5f)
    {
        if (current < previous)
            delta = XformInvMul(p, XformMul(mt, XformInvMul(ms, m)));
        else
            delta = XformInvMul(p, XformMul(ms, XformInvMul(mt, m)));
    }
    else if (loop ? current != previous : input.m_Time != input.m_PreviousTime)
        delta = XformInvMul(p, m);
    if (clip.m_LoopBlendPositionY)
        delta.t.y = 0.0f;
    if (clip.m_LoopBlendPositionXZ)
    {
        delta.t.x = 0.0f;
        delta.t.z = 0.0f;
    }
    if (clip.m_LoopBlendOrientation)
        delta.q = math::QuatIdentity();
    // A pure yaw with a non-negative w.
    const float tangent = delta.q.y / (delta.q.w != 0.0f ? delta.q.w : 0.000001f);
    const float cosine = 1.0f / std::sqrt(1.0f + tangent * tangent);
    delta.q = float4(0.0f, tangent * cosine, 0.0f, cosine);
    output.m_X0 = delta;
    output.m_X1 = xform();

    // The target frame, whole cycles ahead composed one by one.
    xform targetFrame = mtt;
    if (loop)
    {
        const UInt32 cycles = CycleCount(targetCycles - currentCycles);
        const xform step = XformInvMul(ms, mt);
        for (UInt32 i = 0; i < cycles; ++i)
            targetFrame = XformMul(targetFrame, step);
    }
    const xform body = loop ? XformMul(XformInvMul(m, targetFrame), XformMul(XformInvMul(mtt, targetRoot), Weighted(loopDelta, target)))
                            : XformInvMul(m, targetRoot);
    if (input.m_TargetIndex <= 0)
        output.m_X6 = XformInvMul(m, targetFrame);
    else if (input.m_TargetIndex == 1)
        output.m_X6 = body;
    else
        output.m_X6 = XformMul(body, targetGoal);

    if (mirror)
    {
        const float4 aboutY(0.0f, 1.0f, 0.0f, 0.0f);
        const float4 aboutZ(0.0f, 0.0f, 1.0f, 0.0f);
        human::HumanPoseMirror(pose);
        output.m_X0 = Mirrored(output.m_X0);
        std::swap(output.m_X4, output.m_X5);
        output.m_X4 = Mirrored(output.m_X4);
        output.m_X4.q = math::QuatMul(output.m_X4.q, aboutY);
        output.m_X5 = Mirrored(output.m_X5);
        output.m_X5.q = math::QuatMul(output.m_X5.q, aboutY);
        output.m_X6 = Mirrored(output.m_X6);
        if (input.m_TargetIndex == 2 || input.m_TargetIndex == 3)
            output.m_X6.q = math::QuatMul(output.m_X6.q, aboutY);
        else if (input.m_TargetIndex >= 4)
            output.m_X6.q = math::QuatMul(output.m_X6.q, aboutZ);
    }
}
} // namespace animation
} // namespace vorrant
