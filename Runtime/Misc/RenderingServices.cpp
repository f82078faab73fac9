#include "Runtime/Misc/RenderingServices.h"

#include "Runtime/Camera/Culler.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/Misc/PlayerServices.h"

namespace
{
void AgeVisibility()
{
    GetRendererScene().AgeVisibility();
}

void UpdateAllRenderers()
{
    if (RenderManager* manager = GetRenderManagerPtr())
        manager->UpdateAllRenderers();
}

void RenderAllCameras()
{
    if (RenderManager* manager = GetRenderManagerPtr())
    {
        manager->RenderOffscreenCameras();
        manager->RenderCameras();
    }
}

void EndSceneFrame()
{
    GetRendererScene().ClearIntermediateRenderers();
}
} // namespace

void InstallRenderingServices(PlayerServices& services)
{
    if (services.ageRendererSceneVisibility == nullptr)
        services.ageRendererSceneVisibility = &AgeVisibility;
    if (services.updateAllRenderers == nullptr)
        services.updateAllRenderers = &UpdateAllRenderers;
    if (services.renderCameras == nullptr)
        services.renderCameras = &RenderAllCameras;
    if (services.endRendererSceneFrame == nullptr)
        services.endRendererSceneFrame = &EndSceneFrame;
    if (services.flushRendererSceneCulling == nullptr)
        services.flushRendererSceneCulling = &FlushAllCullers;
}
