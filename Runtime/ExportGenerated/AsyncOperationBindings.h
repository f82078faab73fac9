#pragma once
// Internal calls of the managed AsyncOperation (7), in managed declaration order, and the wrapping
// of engine operations for scripts. A managed operation's first field holds the engine operation,
// on which it owns one reference. Main thread, except InternalDestroy (the finalizer's).

#include "Runtime/ExportGenerated/InternalCall.h"
#include "Runtime/Mono/ScriptingTypes.h"

class AsyncOperation;

InternalCallTable GetAsyncOperationBindings();

// A new managed object of the common class in the slot (kCommonAsyncOperation or a class deriving
// from it) holding the operation; it takes over the caller's reference. Null for a null operation;
// without the managed class the reference is released and null answered.
ScriptingObjectPtr CreateManagedAsyncOperation(AsyncOperation* operation, int commonClassSlot);
// The engine operation a managed operation holds, or null.
AsyncOperation* GetAsyncOperationFromManaged(ScriptingObjectPtr managed);
// At the scripting runtime's shut-down, after which no finalizer runs: releases the references the
// managed operations still hold. Main thread.
void ReleaseAsyncOperationsHeldByManaged();
