#pragma once
// Internal calls of NetworkPlayer (3), NetworkViewID (3) and Network (6), in managed declaration
// order, over the network manager of manager slot 14. Main thread.

#include "Runtime/ExportGenerated/InternalCall.h"

InternalCallTable GetNetworkPlayerBindings();
InternalCallTable GetNetworkViewIDBindings();
InternalCallTable GetNetworkBindings();
