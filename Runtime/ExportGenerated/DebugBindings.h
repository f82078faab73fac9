#pragma once
// Internal calls of Debug (10) and of the console writer IlvarLogWriter (1), in managed
// declaration order. The editor's debugging aids answer with constants or do nothing. Main thread,
// except the console writer (any attached thread).

#include "Runtime/ExportGenerated/InternalCall.h"

InternalCallTable GetDebugBindings();
InternalCallTable GetLogWriterBindings();
