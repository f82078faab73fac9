#pragma once
// Internal calls of the managed Transform (33), Time (16) and Random (10) classes, in managed
// declaration order. Transforms convert strictly (NullReferenceException with an empty message for a
// missing one); vectors, quaternions and matrices pass by reference in the layout of their native
// mirrors. Time reads and sets the time manager. Random owns the scripting API's one generator.
// Main thread.

#include "Runtime/ExportGenerated/InternalCall.h"
#include "Runtime/Math/Rand.h"

#include <cstdint>

InternalCallTable GetTransformBindings();
InternalCallTable GetTimeBindings();
InternalCallTable GetRandomBindings();

// The generator's four words (x, y, z, w); exposed for tests of its seeding.
typedef Rand ScriptingRandomState;
ScriptingRandomState GetScriptingRandomState();
