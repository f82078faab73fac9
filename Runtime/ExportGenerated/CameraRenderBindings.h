#pragma once
// The internal call of the shader warm-up. Main thread.

#include "Runtime/ExportGenerated/InternalCall.h"

InternalCallTable GetCameraRenderBindings();
