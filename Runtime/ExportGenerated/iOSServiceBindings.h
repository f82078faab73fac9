#pragma once
// Internal calls of the handheld and iOS service classes: Handheld (9), iPhone (3), iPhoneSettings
// (17), iPhoneUtils (3); the notification classes are NotificationBindings.h's, the ad classes the
// host's (Classes/Services/AdBindings.h). Device, location, vibration, backup and orientation calls
// reach the engine's services; movies, the activity indicator and the player settings' changes
// reach the shell through the player services (PlayerServices.h). Main thread.

#include "Runtime/ExportGenerated/InternalCall.h"


InternalCallTable GetiOSServiceBindings();
