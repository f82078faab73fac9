#pragma once
// Internal calls of NetworkPlayer (9), NetworkViewID (5), Ping (5), NetworkView (12), Network (58),
// BitStream (11), MasterServer (13) and NetworkMessageInfo (1), 114 in all, registered in that order,
// each table in managed declaration order, over the network manager of manager slot 14. Main thread.

#include "Runtime/ExportGenerated/InternalCall.h"

InternalCallTable GetNetworkPlayerBindings();
InternalCallTable GetNetworkViewIDBindings();
InternalCallTable GetNetworkBindings();
InternalCallTable GetNetworkViewBindings();
InternalCallTable GetBitStreamBindings();
InternalCallTable GetPingBindings();
InternalCallTable GetMasterServerBindings();
InternalCallTable GetNetworkMessageInfoBindings();
