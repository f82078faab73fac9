#pragma once
// The physics classes' registration stubs in one call, for the class list of the runtime (or a
// module hook: AddModuleClassRegistration(&RegisterDynamicsClasses)) before the classes initialize.

void RegisterDynamicsClasses();
