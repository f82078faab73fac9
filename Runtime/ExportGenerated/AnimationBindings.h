#pragma once
// Internal calls of the managed animation classes: events, clips and curves, the Animation
// component and its states, the animator and the avatar.

#include "Runtime/ExportGenerated/InternalCall.h"

#include <vector>

// In registration order: AnimationEvent, AnimationClip, AnimationCurve, Animation, AnimationState,
// Animator, Avatar.
std::vector<InternalCallTable> GetAnimationBindings();

InternalCallTable GetAnimationEventBindings();
InternalCallTable GetAnimationClipBindings();
InternalCallTable GetAnimationCurveBindings();
InternalCallTable GetAnimationComponentBindings();
InternalCallTable GetAnimationStateBindings();
InternalCallTable GetAnimatorBindings();
InternalCallTable GetAvatarBindings();
