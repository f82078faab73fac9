#pragma once
// Internal calls of Application (45), in managed declaration order: quitting, levels and their
// loading, the player's paths and settings, the page calls of a web player (logged only), the
// engine version, crash testing, the frame rate, the scripts' log handler, the loading priority,
// reachability and the user's authorization of devices. Main thread.

#include "Runtime/ExportGenerated/InternalCall.h"

#include <string>

InternalCallTable GetApplicationBindings();

// IlvarEngineInternal.Reproduction: bug-reproduction capture, which this player refuses.
InternalCallTable GetReproductionBindings();

// Application.platform: 8 (the iPhone player). Tests of scripts' off-device branches set another
// value; 8 restores the player's. Main thread.
void SetPlatformValueForTests(int value);
int GetPlatformValue();

// The log's script hook that SetLogCallbackDefined installs: Application.CallLogCallback with the
// entry's text, stack trace and log type, on the logging thread when it is attached to the runtime;
// nothing while the runtime is not running or while the thread is already inside the hook.
void ForwardLogEntryToScripts(const std::string& message, const std::string& stackTrace, int logType);
