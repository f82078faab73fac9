#pragma once
// The particle area's registration: the player and the data builder add its classes as a module
// (AddModuleClassRegistration(&RegisterParticleClasses)) before the classes initialize.

void RegisterParticleClasses();
// The frame update hooks of the player loop and the render manager's wait for the particle jobs.
void InstallParticlePlayerServices();
