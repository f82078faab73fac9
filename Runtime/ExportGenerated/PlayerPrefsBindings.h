#pragma once
// Internal calls of PlayerPrefs (10), in managed declaration order, over the player preferences
// (Runtime/Utilities/PlayerPrefs.h); keys and string values cross as UTF-8. Main thread.

#include "Runtime/ExportGenerated/InternalCall.h"

InternalCallTable GetPlayerPrefsBindings();
