#pragma once
// Internal calls of script components and what they use: Behaviour (2), MonoBehaviour (14),
// Coroutine (1), ScriptableObject (3), and the native records of AnimationCurve, Gradient,
// RectOffset and GUIStyle (2 each), in managed declaration order. `self` is resolved to the engine
// object; a missing one raises NullReferenceException with an empty message. Main thread, except
// the finalizers' calls (ReleaseCoroutine, Cleanup), which only queue their release.

#include "Runtime/ExportGenerated/InternalCall.h"

InternalCallTable GetBehaviourBindings();
InternalCallTable GetMonoBehaviourBindings();
InternalCallTable GetCoroutineBindings();
InternalCallTable GetScriptableObjectBindings();
InternalCallTable GetScriptValueRecordBindings();
