#pragma once
// One leaf clip of a generic (non-human) avatar evaluated into its leaf output: the clip's root
// motion between the previous and the current leaf time with the motion frames projected onto the
// ground plane, then every curve at the current clip time. The time mapping, the ground projection
// and the orientation offset are shared with the humanoid leaf. Any thread, on the leaf's records.

#include "Runtime/Animation/vorrant/runtime/AvatarWorkspace.h"

namespace vorrant
{
namespace animation
{
// Built per leaf by the layer evaluation, read only.
struct LeafInput
{
    float m_Time = 0.0f;          // normalized: 1.0 is one cycle
    float m_PreviousTime = 0.0f;
    SInt32 m_TargetIndex = 0;     // 0 motion frame, 1 root, 2 … 5 goals 0 … 3
    float m_TargetTime = 1.0f;
    bool m_Reverse = false;
    bool m_Mirror = false;
    float m_CycleOffset = 0.0f;
};

// The normalized clip time n of a leaf time: a looping clip wraps (x + cycle offsets) to its
// fraction, keeping the sign; another clamps x to [0, 1]; reverse then takes 1 − n.
float LeafNormalizedTime(const ClipMuscleConstant& clip, const LeafInput& input, float time);
// The same, with the whole cycles of a looping clip (the integral part of the wrapped sum) in
// cycles; 0 for a clip that does not loop.
float LeafNormalizedTime(const ClipMuscleConstant& clip, const LeafInput& input, float time, float& cycles);
// Seconds: the start time plus n of the clip's length.
float LeafClipTime(const ClipMuscleConstant& clip, float normalizedTime);
// The rotation about +Y left of q once its tilt is removed; zero when q turns +Y upside down.
math::float4 Yaw(const math::float4& q);
// The clip's orientation offset (m_OrientationOffsetY, degrees) as a rotation about +Y.
math::float4 OrientationOffset(const ClipMuscleConstant& clip);
// A frame of the clip's root motion: flattened, levelled and turned as the clip's flags ask.
math::xform MotionFrame(const ClipMuscleConstant& clip, const math::xform& frame);

// m_X0 the motion delta, m_X1 the motion frame now, m_X2 and m_X3 those of the clip's start and
// stop; without motion curves m_X0 and m_X1 are the identity and m_X2, m_X3 stay.
void EvaluateGenericLeafMotion(const ClipMuscleConstant& clip, const LeafInput& input, LeafOutput& output, LeafMemory& memory);
// m_NormalizedTime, then every curve of the clip at the clip time into the clip output.
void EvaluateGenericLeafCurves(const ClipMuscleConstant& clip, const LeafInput& input, LeafOutput& output, LeafMemory& memory);
} // namespace animation
} // namespace vorrant
