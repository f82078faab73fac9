#pragma once
// Internal calls of NetworkPlayer (3), NetworkViewID (3), Network (23), NetworkView (12),
// BitStream (11), Ping (5) and
// MasterServer (13), in managed declaration order, over the network manager of manager slot 14. Main thread.

#include "Runtime/ExportGenerated/InternalCall.h"

InternalCallTable GetNetworkPlayerBindings();
InternalCallTable GetNetworkViewIDBindings();
InternalCallTable GetNetworkBindings();
InternalCallTable GetNetworkViewBindings();
InternalCallTable GetBitStreamBindings();
InternalCallTable GetPingBindings();
InternalCallTable GetMasterServerBindings();
