#pragma once
// Internal calls of LOD groups, colour gradients (keys and evaluation), the baked light probe set
// and the current scene's lightmap settings. Main thread.

#include "Runtime/ExportGenerated/InternalCall.h"

InternalCallTable GetLightingBindings();
