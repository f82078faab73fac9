/*
 * Connects the player loop, cameras, skinning and quality settings to the rendering subsystems
 * through function pointers. The small functions here are the adapters, and
 * InstallRenderingServices hands them out: PlayerServices entries are filled only where still
 * null, while the other hooks are set outright. Adapters whose manager may be absent look it up at
 * each call, so they can be installed before it exists; until then they do nothing or answer with
 * a fixed value.
 */
#include "Runtime/Misc/RenderingServices.h"

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/Culler.h"
#include "Runtime/Camera/LightmapSettings.h"
#include "Runtime/Camera/RenderQuality.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/Camera/Shadows.h"
#include "Runtime/Camera/Light.h"
#include "Runtime/Camera/LODGroupManager.h"
#include "Runtime/Filters/Renderer/SkinnedMeshRenderer.h"
#include "Runtime/Graphics/ScreenManager.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Misc/PlayerServices.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Misc/QualitySettings.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/ScriptComponentHooks.h"
#include "Runtime/Mono/CommonScriptingClasses.h"
#include "Runtime/Mono/ScriptingInvocation.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Mono/ScriptingObjectLink.h"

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
        // The offscreen cameras go first, so their images are finished before the remaining
        // cameras render.
        manager->RenderOffscreenCameras();
        manager->RenderCameras();
    }
}

// Walks a detached copy: each entry is linked back before its behaviour runs, so a behaviour may
// unlink itself or others.
void InvokeOnRenderObject()
{
    List<Behaviour>& behaviours = GetRenderObjectBehaviours();
    List<Behaviour> walk;
    // This empties the shared list. A behaviour that registers during the walk joins the shared
    // list, not this copy, and is first called in the next walk.
    walk.AppendAllFrom(behaviours);
    while (!walk.IsEmpty())
    {
        ListNode<Behaviour>& node = walk.Front();
        // Linking the node back takes it out of the copy, which is what ends the loop. It must
        // precede the call, since the node is not touched afterwards and the behaviour may have
        // unlinked it.
        behaviours.PushBack(node);
        static_cast<MonoBehaviour*>(node.GetData())->CallOnRenderObject();
    }
}

int QualityAntiAliasing()
{
    QualitySettings* quality = GetQualitySettingsIfLoaded();
    // Without loaded settings the answer is 0 samples, the same value a new quality record has.
    return quality != nullptr ? quality->GetCurrentLevelSettings().antiAliasing : 0;
}

int DefaultRenderingPath()
{
    PlayerSettings* settings = GetPlayerSettingsIfLoaded();
    return settings != nullptr ? settings->m_RenderingPath : 1;
}

// The pointer leads into the settings' own list, or to their static default record, so a caller
// should read it at once and not keep it. Null means the settings are not loaded.
const QualitySetting* CurrentQualityLevel()
{
    const QualitySettings* settings = GetQualitySettingsIfLoaded();
    return settings != nullptr ? &settings->GetCurrentLevelSettings() : nullptr;
}

void UpdateSkinnedMeshes()
{
    SkinnedMeshRenderer::UpdateAllSkinnedMeshes(true);
}

int CurrentBlendWeights()
{
    const QualitySettings* settings = GetQualitySettingsIfLoaded();
    // The fallback is 4, the highest count a level can have, so skinning is not reduced while no
    // settings are loaded.
    return settings != nullptr ? settings->GetCurrentLevelSettings().blendWeights : 4;
}

void EndSceneFrame()
{
    // Intermediate renderers live until this call, so it belongs after the frame's last rendering.
    GetRendererScene().ClearIntermediateRenderers();
}

// An additively loaded scene's lightmaps join the current scene's (its renderers' indices were
// shifted past the current ones by the level load).
void MergeLightmapSettings(Object* loaded)
{
    const LightmapSettings* added = dynamic_cast<LightmapSettings*>(loaded);
    LightmapSettings* current = GetLightmapSettingsPtr();
    // Comparing the pointers keeps the current settings from appending their own lightmaps to
    // themselves. An object of another class gives null from the cast and is ignored.
    if (added != nullptr && current != nullptr && current != added)
        current->AppendLightmaps(added->GetLightmaps());
}

void SetGlobalAnisoMode(int mode)
{
    Texture::SetGlobalAnisoMode(mode);
}

void SetMasterTextureLimit(int limit)
{
    Texture::SetMasterTextureLimit(limit);
}

// The maximum level arrives already raised to the lowest one the build contains, because
// QualitySettings::ApplySettings does that before the call.
void SetLODSettings(float bias, int maximumLevel)
{
    LODGroupManager& manager = GetLODManager();
    manager.SetLODBias(bias);
    manager.SetMaximumLODLevel(maximumLevel);
}

void RequestRenderingScreenResolution()
{
    if (ScreenManagerIPhone* screen = GetScreenManagerPtr())
        screen->RequestCurrentResolution();
}
} // namespace

namespace
{
// The managed terrains add their shadow casters for the light as one-frame renderers; nothing
// happens while the scripts have no terrain cull.
void CullAllTerrainsShadowCaster(Light& light)
{
    ScriptingManager* manager = GetScriptingManagerPtr();
    // The method is looked up at each call and not cached, so the manager's current answer is
    // used. Without a manager or a method the function returns before an invocation is built.
    ScriptingMethodPtr method = manager != nullptr ? manager->GetCommonMethod(kCommonCullAllTerrainsShadowCaster) : nullptr;
    if (method == nullptr)
        return;
    ScriptingInvocation invocation(method);
    invocation.AddObject(GetManagedWrapper(&light));
    invocation.InvokeChecked();
}

// The managed terrains queue their renderers for the current camera; nothing happens while the
// scripts have no terrain cull.
void CullAllTerrains(UInt32 cullingMask)
{
    ScriptingManager* manager = GetScriptingManagerPtr();
    ScriptingMethodPtr method = manager != nullptr ? manager->GetCommonMethod(kCommonCullAllTerrains) : nullptr;
    if (method == nullptr)
        return;
    ScriptingInvocation invocation(method);
    // The managed side takes a signed int; the bits of the mask stay the same, so a mask with all
    // 32 bits set arrives as -1.
    invocation.AddInt(int(cullingMask));
    invocation.InvokeChecked();
}
} // namespace

void InstallRenderingServices(PlayerServices& services)
{
    SetTerrainShadowCasterCullFunction(&CullAllTerrainsShadowCaster);
    SetTerrainCullFunction(&CullAllTerrains);
    // The null test on this and the other PlayerServices entries keeps a function that was
    // installed earlier. The terrain functions above and the setters below have no such test and
    // replace what was there.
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
    if (services.mergeLightmapSettings == nullptr)
        services.mergeLightmapSettings = &MergeLightmapSettings;
    SetInvokeOnRenderObjectFunction(&InvokeOnRenderObject);
    CameraSettingsHooks camera;
    camera.getAntiAliasing = &QualityAntiAliasing;
    camera.getDefaultRenderingPath = &DefaultRenderingPath;
    SetCameraSettingsHooks(camera);
    SetRenderQualityFunction(&CurrentQualityLevel);
    if (services.updateSkinnedMeshes == nullptr)
        services.updateSkinnedMeshes = &UpdateSkinnedMeshes;
    SkinnedMeshRenderer::SetQualityBlendWeightsFunction(&CurrentBlendWeights);
    // Built as a local and copied by SetQualitySettingsServices, so it may end with this function.
    // Installing applies no level: if the quality settings have already completed loading, their
    // values reach these functions only at the next ApplySettings.
    QualitySettingsServices quality;
    quality.setGlobalAnisoMode = &SetGlobalAnisoMode;
    quality.setMasterTextureLimit = &SetMasterTextureLimit;
    quality.setLODSettings = &SetLODSettings;
    quality.requestScreenResolution = &RequestRenderingScreenResolution;
    SetQualitySettingsServices(quality);
}
