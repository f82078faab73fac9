#pragma once
// Calls an animation event's method on the script components of the animated game object, with at
// most one argument taken from the event. Immediate destruction of components is refused during
// each call. Main thread (inside the animation update).

struct AnimationEvent;
class Animation;
class AnimationState;

void FireAnimationEvent(AnimationEvent& event, AnimationState& state, Animation& animation);

// The managed AnimationEvent handed to the current call (null outside one); tests read it.
void* GetDispatchedAnimationEventWrapper();
