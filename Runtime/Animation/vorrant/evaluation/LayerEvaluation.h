#pragma once
// Layer evaluation and mixing: each layer blends the leaves its state machine plays (or continues
// from its frozen result while an interrupted transition runs), and the layers mix into the output
// by weight, body and skeleton masks and blending mode, with the curve-driven parameters and the
// gravity weight; a humanoid's root delta is then corrected by the feet pivot. Allocates nothing.

#include "Runtime/Animation/vorrant/evaluation/Evaluation.h"

namespace vorrant
{
namespace animation
{
// The output's pose, human poses, root delta, target frame and gravity weight; the controller
// memory's parameter values; the node flags, feet speeds, pivot and predicted avatar frame.
void EvaluateLayers(const AvatarConstant& avatar, const AvatarInput& input, AvatarOutput& output, AvatarMemory& memory,
                    AvatarWorkspace& workspace, const ControllerConstant* controller, const LeafClipTable& clips,
                    const LeafMemoryTable& leafMemories);
// One layer into result (whose pose and skeleton pose the caller points at scratch); also fills the
// node flags, the controller workspace's values and value weights, and the feet speeds.
void EvaluateLayer(UInt32 layer, const AvatarConstant& avatar, const AvatarInput& input, BlendingState& result, AvatarMemory& memory,
                   AvatarWorkspace& workspace, const ControllerConstant& controller, const LeafClipTable& clips,
                   const LeafMemoryTable& leafMemories);

// t and q toward b by w, the scales by powers; XformWeight as the leaf's (toward the identity).
math::xform XformBlend(const math::xform& a, const math::xform& b, float w);
math::xform XformWeight(const math::xform& x, float w);
// Σ w_k x_k: translations summed, rotations summed sign-aligned to the running sum with the weight
// missing to 1 as identity, then normalized, scales as Π s_k^w_k.
math::xform XformWeightedSum(const math::xform* frames, const float* weights, UInt32 count);
} // namespace animation
} // namespace vorrant
