#pragma once
// Internal calls of the managed TouchScreenKeyboard over the shell's on-screen keyboard. The shell
// hands the table to the scripting host before the runtime starts (AddHostInternalCallTable).
// Main thread, but for the finalizer's Destroy.

#include "Runtime/ExportGenerated/InternalCall.h"

InternalCallTable GetTouchScreenKeyboardBindings();
// iPhoneKeyboard's, on the same keyboard.
InternalCallTable GetiPhoneKeyboardBindings();
