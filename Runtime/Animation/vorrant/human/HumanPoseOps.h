#pragma once
// The algebra of human poses: reset, copy, masked copy, composition, relative pose, weighting,
// mirroring, the weighted sum of poses, and the override and additive layer blends under a body
// mask. Frames are the root and the four goals' m_X; muscles the 52 body values and the 20 finger
// values of each hand. No operation touches the look-at fields, the goal weights or a hand's other
// fields. Pure functions over the records given; any thread.

#include "Runtime/Animation/vorrant/human/Human.h"

namespace vorrant
{
namespace human
{
// Bits 0-58: root, body muscles 1-52, goals 53-56, left fingers 57, right fingers 58.
const HumanPoseMask kFullHumanPoseMask{0xFFFFFFFFu, 0x07FFFFFFu};

void HumanPoseResetMuscles(HumanPose& pose);
void HumanPoseCopy(HumanPose& destination, const HumanPose& source, bool musclesOnly);
// Masked-out muscles become 0 and masked-out frames the identity.
void HumanPoseMaskedCopy(HumanPose& destination, const HumanPose& source, const HumanPoseMask& mask);
// Frames a · b, muscles a + b. out may be a or b (also for Sub and Weight).
void HumanPoseAdd(HumanPose& out, const HumanPose& a, const HumanPose& b);
// Frames b⁻¹ · a, muscles a − b.
void HumanPoseSub(HumanPose& out, const HumanPose& a, const HumanPose& b);
// Frames and muscles scaled toward identity and 0 by weight.
void HumanPoseWeight(HumanPose& out, const HumanPose& in, float weight);
// Left and right exchanged, in place; twice is the identity.
void HumanPoseMirror(HumanPose& pose);
void HumanPoseBlend(HumanPose& out, const HumanPose* const* poses, const float* weights, UInt32 count);
// Nothing at weight <= 0; parts whose mask bit is clear keep out's value.
void HumanPoseBlendOverride(HumanPose& out, const HumanPose& in, float weight, const HumanPoseMask& mask);
void HumanPoseBlendAdditive(HumanPose& out, const HumanPose& in, float weight, const HumanPoseMask& mask);
} // namespace human
} // namespace vorrant
