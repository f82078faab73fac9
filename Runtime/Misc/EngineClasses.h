#pragma once
// The engine's class list beyond the object base: every engine class that is not registered by the
// object base's own list (RegisterAllClasses), handed to RegisterAllClasses as a module hook.
// Engine start-up installs it once; tools and tests that need the engine's classes install it the
// same way before they start the object model.

// The module hook itself: calls every engine class's registration stub.
void RegisterEngineModuleClasses();
// Adds the hook to the module registrations once per process; later calls do nothing.
void AddEngineClassRegistration();
