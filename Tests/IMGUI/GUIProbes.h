#pragma once
// Internal calls of the GUI tests' managed probes (Tests/IMGUI/*.cs), for the test executables
// that load IlvarIMGUITests.dll.

#include "Runtime/ExportGenerated/InternalCall.h"

InternalCallTable GetGUITestProbes();
