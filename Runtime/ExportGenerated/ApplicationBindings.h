#pragma once
// Internal calls of Application, in managed declaration order: the quit request and whether the
// world plays. Main thread.

#include "Runtime/ExportGenerated/InternalCall.h"

InternalCallTable GetApplicationBindings();

// IlvarEngineInternal.Reproduction: bug-reproduction capture, which this player refuses.
InternalCallTable GetReproductionBindings();
