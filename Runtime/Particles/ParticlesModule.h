#pragma once
// The particle classes' registration stubs in one call, for a module hook
// (AddModuleClassRegistration(&RegisterParticleClasses)) before the classes initialize.

void RegisterParticleClasses();
