#pragma once
// Internal calls of the managed Event: the native GUI event record behind it. Main thread, but for
// the finalizer's Cleanup, which hands the record to the main thread.

#include "Runtime/ExportGenerated/InternalCall.h"

InternalCallTable GetEventBindings();

// Calls the managed Event.Internal_MakeMasterEventCurrent (the GUI state's SetEvent hook). Main
// thread.
void MakeManagedMasterEventCurrent();
