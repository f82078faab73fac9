#pragma once
// The internal call through which the frame delivers the plugins' queued messages
// (IlvarEngine.PluginMessageDelivery, 1). Main thread.

#include "Runtime/ExportGenerated/InternalCall.h"

InternalCallTable GetPluginMessageBindings();
