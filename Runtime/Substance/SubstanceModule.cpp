/*
 * Connects the procedural-material code to the engine: it registers the classes and installs
 * callbacks that look up the SubstanceSystem on each call, so they may be installed before it
 * exists and do nothing without it.
 */
#include "Runtime/Substance/SubstanceModule.h"

#include "Runtime/Graphics/Texture.h"
#include "Runtime/Misc/PlayerServices.h"
#include "Runtime/Misc/PreloadManager.h"
#include "Runtime/Substance/ProceduralMaterial.h"
#include "Runtime/Substance/ProceduralTexture.h"
#include "Runtime/Substance/SubstanceArchive.h"
#include "Runtime/Substance/SubstanceSystem.h"

void RegisterSubstanceClasses()
{
    RegisterClass_SubstanceArchive();
    RegisterClass_ProceduralMaterial();
    RegisterClass_ProceduralTexture();
}

void InstallSubstanceServices()
{
    // Read, changed in one field and written back, so that the services installed by others stay.
    PlayerServices services = GetPlayerServices();
    services.updateProceduralMaterials = &UpdateSubstanceSystemForFrame;
    SetPlayerServices(services);
    SetProceduralTextureRegenerationHook(&ProceduralMaterial::ReloadAll);
    ProceduralLoadHooks hooks;
    hooks.update = [](bool stopping) {
        SubstanceSystem* system = GetSubstanceSystem();
        // A stop must reach Update even when generation is done, because Update(1) also drops the
        // jobs still queued. Otherwise Update runs only while the current load has work left.
        if (system != nullptr && (stopping || !system->IsGenerationDone()))
            system->Update(stopping ? 1 : 0);
    };
    hooks.beginLevel = [] {
        if (SubstanceSystem* system = GetSubstanceSystem())
            system->IncrementLoadGeneration();
    };
    hooks.waitForLevel = [](LoadProgress* progress) {
        if (SubstanceSystem* system = GetSubstanceSystem())
            system->WaitForGeneration(progress);
    };
    SetProceduralLoadHooks(hooks);
}
