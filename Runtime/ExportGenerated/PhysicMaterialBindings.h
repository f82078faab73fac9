#pragma once
// Internal calls of the managed PhysicMaterial (17, in managed declaration order). Receivers
// resolve through the object link (a missing one raises NullReferenceException with an empty
// message, nothing changes). Main thread.

#include "Runtime/ExportGenerated/InternalCall.h"

InternalCallTable GetPhysicMaterialBindings();
