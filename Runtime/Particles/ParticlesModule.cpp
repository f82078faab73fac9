#include "Runtime/Particles/ParticlesModule.h"

#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Misc/PlayerServices.h"
#include "Runtime/Particles/LegacyParticles.h"
#include "Runtime/Particles/ParticleSystem.h"
#include "Runtime/Particles/ParticleSystemRenderer.h"
#include "Runtime/Particles/WindZone.h"

// The renderer base comes with the engine's own class list.
void RegisterParticleClasses()
{
    RegisterClass_ParticleSystem();
    RegisterClass_ParticleSystemRenderer();
    RegisterClass_WindZone();
    RegisterLegacyParticleClasses();
}

void InstallParticlePlayerServices()
{
    PlayerServices services = GetPlayerServices();
    // A level load passes 0: nothing is prepared, but the frame's jobs are settled.
    services.beginParticleSystems = [](float deltaTime) {
        ParticleSystem::BeginFrameUpdate(deltaTime);
    };
    services.endParticleSystems = [] { ParticleSystem::EndFrameUpdate(); };
    SetPlayerServices(services);
    SetSyncParticleJobsFunction(&ParticleSystem::SyncJobs);
    InstallLegacyParticleServices();
}
