#pragma once
// The GUI's system copy buffer: one process-wide text, empty at start, which text fields copy into
// and paste from (through GUIUtility.systemCopyBuffer) and the host shell offers to the platform.
// Main thread.

#include <string>

const std::string& GetSystemCopyBuffer();
void SetSystemCopyBuffer(const std::string& text);
