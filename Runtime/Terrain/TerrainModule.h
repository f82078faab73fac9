#pragma once
// The terrain classes' registration in one call, for a module hook of the runtime
// (AddModuleClassRegistration(&RegisterTerrainClasses)) before the classes initialize.

void RegisterTerrainClasses();
