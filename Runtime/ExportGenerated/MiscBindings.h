#pragma once
// The small bindings, each in managed declaration order: Profiler (15; this player has no
// profiler: it reads as off and empty and its setters log an error), LayerMask (2) and Cursor (1).
// Main thread.

#include "Runtime/ExportGenerated/InternalCall.h"

InternalCallTable GetProfilerBindings();
InternalCallTable GetLayerMaskBindings();
InternalCallTable GetCursorBindings();
