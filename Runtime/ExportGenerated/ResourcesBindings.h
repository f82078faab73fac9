#pragma once
// Internal calls of Resources (7), in managed declaration order: assets of the resources table by
// path and type, the built-in resources, unloading one asset, and the unused-asset collection as
// an operation. Main thread.

#include "Runtime/ExportGenerated/InternalCall.h"
#include "Runtime/Mono/ScriptingTypes.h"

#include <vector>

class Object;

InternalCallTable GetResourcesBindings();

// A managed Object[] holding each object's managed object, in order (objects without one are left
// out).
ScriptingArrayPtr CreateManagedObjectArray(const std::vector<Object*>& objects);
