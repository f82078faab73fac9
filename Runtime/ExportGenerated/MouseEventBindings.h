#pragma once
// Internal calls of the engine members the managed mouse events read, before their areas land: the
// camera list and the camera members, and the GUI layer's hit test. The camera and GUI element
// bindings take them over. Main thread.

#include "Runtime/ExportGenerated/InternalCall.h"

InternalCallTable GetMouseEventBindings();
