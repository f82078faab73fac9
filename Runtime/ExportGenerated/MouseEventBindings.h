#pragma once
// The internal call of the GUI layer's hit test that the managed mouse events read, before the GUI
// element bindings take it over. Main thread.

#include "Runtime/ExportGenerated/InternalCall.h"

InternalCallTable GetMouseEventBindings();
