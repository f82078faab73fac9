#pragma once
// Internal calls of Touch, Gyroscope, LocationService, Compass and Input, each table in managed
// declaration order: keys, buttons, axes, the mouse, touches, acceleration, the gyroscope, location
// and heading, and the input-method state. Main thread.

#include "Runtime/ExportGenerated/InternalCall.h"

InternalCallTable GetTouchBindings();
InternalCallTable GetGyroscopeBindings();
InternalCallTable GetLocationServiceBindings();
InternalCallTable GetCompassBindings();
InternalCallTable GetInputBindings();
// iPhoneInput (9): the older API over the same state.
InternalCallTable GetiPhoneInputBindings();
