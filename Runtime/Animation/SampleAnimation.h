#pragma once
// Posing a hierarchy from a clip at one time, without an animation component: every curve of the
// clip is evaluated once and written straight into the property it binds to below the object.

class AnimationClip;
class GameObject;

// time is wrapped into the clip's range with wrapMode (the clip's own, as scripts call it).
// Curves with fewer than two keys and curves that bind to nothing are skipped.
void SampleAnimation(GameObject& gameObject, AnimationClip& clip, float time, int wrapMode);
