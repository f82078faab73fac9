#pragma once
// Internal calls of SystemInfo (31), in managed declaration order: the device queries and the
// capabilities the graphics device recorded at start-up. Main thread.

#include "Runtime/ExportGenerated/InternalCall.h"

InternalCallTable GetSystemInfoBindings();
