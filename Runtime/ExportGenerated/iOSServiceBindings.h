#pragma once
// Internal calls of the handheld and iOS service classes: Handheld (9), iPhone (3), iPhoneSettings
// (17), iPhoneUtils (3); the notification classes are NotificationBindings.h's, the ad classes the
// host's (Classes/Services/AdBindings.h). Device, location, vibration, backup and orientation calls
// reach the engine's services; movies and the activity indicator are kept by a local stand-in that
// records what scripts asked for (TakeiOSServiceCalls). Main thread.

#include "Runtime/ExportGenerated/InternalCall.h"

#include <string>
#include <vector>

InternalCallTable GetiOSServiceBindings();

// The calls the stand-in received since the last take, each as "Class::method(arguments)", texts
// as given, numbers in the shortest form, colours as four channels. Any thread.
std::vector<std::string> TakeiOSServiceCalls();
