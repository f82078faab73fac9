/*
 * Builds frames and a human pose from single curve values, finding each curve through the clip's
 * index table. One path evaluates seven curves at a given time through the leaf's clip memory,
 * moving its stream cache. The other picks from floats already in the leaf's clip output, so the
 * clip must be evaluated there before HumanPoseFromValues runs. In both, missing curves give no
 * translation and an identity rotation.
 */
#include "Runtime/Animation/vorrant/animation/ClipFrameReaders.h"

#include "Runtime/Animation/vorrant/skeleton/XformMath.h"

namespace vorrant
{
namespace animation
{
namespace
{
// The frame of the seven curves from entry first on.
void ReadFrame(math::xform& out, const ClipMuscleConstant& clip, LeafMemory& leaf, float time, UInt32 first)
{
    const Clip* data = clip.m_Clip.Get();
    const ClipInput input{time};
    float values[7];
    const float defaults[7] = {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f};
    for (UInt32 i = 0; i < 7; ++i)
    {
        const SInt32 curve = clip.m_IndexArray[first + i];
        // A missing clip or clip memory is treated like a missing curve, so the result is then the
        // default frame.
        values[i] = curve < 0 || data == nullptr || leaf.m_ClipMemory == nullptr
                        ? defaults[i]
                        : EvaluateClipCurve(*data, input, *leaf.m_ClipMemory, UInt32(curve));
    }
    // Resets whatever the two assignments below do not set.
    out = math::xform();
    out.t = math::float4(values[0], values[1], values[2], 0.0f);
    // Components are blended separately and may lose unit length, hence the normalization.
    out.q = math::Normalize(math::float4(values[3], values[4], values[5], values[6]));
}

float Get(const ClipMuscleConstant& clip, const float* values, UInt32 entry, float fallback)
{
    const SInt32 curve = clip.m_IndexArray[entry];
    // The floats are indexed by curve number, so they must stand in the clip's curve order.
    return curve < 0 || values == nullptr ? fallback : values[curve];
}

void FrameFromValues(math::xform& out, const ClipMuscleConstant& clip, const float* values, UInt32 first)
{
    // Unlike ReadFrame, this sets only translation and rotation and leaves the rest of the frame
    // as it was.
    out.t = math::float4(Get(clip, values, first, 0.0f), Get(clip, values, first + 1, 0.0f), Get(clip, values, first + 2, 0.0f), 0.0f);
    out.q = math::Normalize(math::float4(Get(clip, values, first + 3, 0.0f), Get(clip, values, first + 4, 0.0f),
                                         Get(clip, values, first + 5, 0.0f), Get(clip, values, first + 6, 1.0f)));
}
} // namespace

void EvaluateMotionX(math::xform& out, const ClipMuscleConstant& clip, LeafMemory& leaf, float time)
{
    ReadFrame(out, clip, leaf, time, kClipMotionX);
}

void EvaluateRootX(math::xform& out, const ClipMuscleConstant& clip, LeafMemory& leaf, float time)
{
    ReadFrame(out, clip, leaf, time, kClipRootX);
}

void EvaluateGoalX(math::xform& out, const ClipMuscleConstant& clip, LeafMemory& leaf, float time, UInt32 goal)
{
    // Goal 2 starts at 14 + 7 × 2 = 28. The goal must be below 4, since entry 42 begins the body
    // muscles.
    ReadFrame(out, clip, leaf, time, kClipGoalX + 7 * goal);
}

void HumanPoseFromValues(const ClipMuscleConstant& clip, LeafOutput& output)
{
    // Without a clip output or value array the pose is still written, with defaults throughout.
    const ValueArray* array = output.m_ClipOutput != nullptr ? output.m_ClipOutput->m_Values : nullptr;
    const float* values = array != nullptr ? array->m_FloatValues.Get() : nullptr;
    human::HumanPose& pose = output.m_Pose;
    FrameFromValues(pose.m_RootX, clip, values, kClipRootX);
    for (UInt32 g = 0; g < human::kHumanGoalCount; ++g)
        FrameFromValues(pose.m_GoalArray[g].m_X, clip, values, kClipGoalX + 7 * g);
    for (UInt32 i = 0; i < human::kHumanDoFCount; ++i)
        pose.m_DoFArray[i] = Get(clip, values, kClipBodyMuscles + i, 0.0f);
    // Each hand has 20 entries, 94 to 113 and 114 to 133, so one loop serves both.
    for (UInt32 i = 0; i < human::kHandDoFCount; ++i)
    {
        pose.m_LeftHandPose.m_DoFArray[i] = Get(clip, values, kClipLeftHandMuscles + i, 0.0f);
        pose.m_RightHandPose.m_DoFArray[i] = Get(clip, values, kClipRightHandMuscles + i, 0.0f);
    }
}
} // namespace animation
} // namespace vorrant
