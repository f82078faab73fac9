/*
 * Connects the engine's classes to the start-up of the object system. AddEngineClassRegistration
 * hands the address of RegisterEngineModuleClasses to the module registrations, guarded by a flag;
 * when that hook is called, it runs one registration stub after another and ends with the
 * scripting classes. The two functions therefore work at different times: the hook has to be
 * installed before the object model starts, or it is not there to be called and its classes stay
 * unknown to the registry.
 */
#include "Runtime/Misc/EngineClasses.h"

#include "Runtime/Animation/Animation.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationManager.h"
#include "Runtime/Animation/Animator.h"
#include "Runtime/Animation/AnimatorController.h"
#include "Runtime/Animation/Avatar.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/Flare.h"
#include "Runtime/Camera/Halo.h"
#include "Runtime/Camera/LODGroup.h"
#include "Runtime/Camera/Light.h"
#include "Runtime/Camera/Projector.h"
#include "Runtime/Camera/SceneSettings.h"
#include "Runtime/Camera/LightmapSettings.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/Camera/Renderer.h"
#include "Runtime/Camera/Skybox.h"
#include "Runtime/Filters/Mesh/Mesh.h"
#include "Runtime/Graphics/Cubemap.h"
#include "Runtime/Graphics/LowerResBlitTexture.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Misc/AssetBundle.h"
#include "Runtime/Network/MasterServerInterface.h"
#include "Runtime/Network/NetworkManager.h"
#include "Runtime/Network/NetworkView.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/Texture3D.h"
#include "Runtime/Graphics/WebCamTexture.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Misc/BuildSettings.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Misc/PreloadData.h"
#include "Runtime/Misc/QualitySettings.h"
#include "Runtime/Misc/ResourceManager.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Shaders/CGProgram.h"
#include "Runtime/Shaders/ComputeShader.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"

// These two stubs are declared by hand because neither class's own header is among the includes;
// the declarations of the other stubs come in through the headers above. The names must match the
// stubs' definitions, or the link fails.
int RegisterClass_TimeManager();
int RegisterClass_DelayedCallManager();

void RegisterEngineModuleClasses()
{
    // In any order: the registry keeps callbacks by class ID. A class that lands adds its stub here.
    RegisterClass_TimeManager();
    RegisterClass_InputManager();
    RegisterClass_DelayedCallManager();
    RegisterClass_BuildSettings();
    RegisterClass_PlayerSettings();
    RegisterClass_QualitySettings();
    RegisterClass_ResourceManager();
    RegisterClass_Texture();
    RegisterClass_Texture2D();
    RegisterClass_Cubemap();
    RegisterClass_Texture3D();
    RegisterClass_RenderTexture();
    RegisterClass_WebCamTexture();
    RegisterClass_LowerResBlitTexture();
    RegisterClass_PreloadData();
    RegisterClass_Shader();
    RegisterClass_AssetBundle();
    RegisterClass_ScriptMapper();
    RegisterClass_Mesh();
    RegisterClass_Material();
    RegisterClass_ComputeShader();
    RegisterClass_CGProgram();
    RegisterClass_RenderManager();
    RegisterClass_Camera();
    // Pipeline has no header of its own in the include list, nor do Motion, HaloLayer, LensFlare
    // or LightProbes. Their stubs are declared through headers named after something else, so
    // check for such a stub before dropping an include.
    RegisterClass_Pipeline();
    RegisterClass_Renderer();
    RegisterClass_LODGroup();
    RegisterClass_Light();
    RegisterClass_Flare();
    RegisterClass_Skybox();
    RegisterClass_AnimationManager();
    RegisterClass_Motion();
    RegisterClass_AnimationClip();
    RegisterClass_Animation();
    RegisterClass_Avatar();
    RegisterClass_RuntimeAnimatorController();
    RegisterClass_AnimatorController();
    RegisterClass_Animator();
    RegisterClass_NetworkManager();
    RegisterClass_NetworkView();
    RegisterClass_MasterServerInterface();
    RegisterClass_SceneSettings();
    RegisterClass_OcclusionPortal();
    RegisterClass_OcclusionArea();
    RegisterClass_RenderSettings();
    RegisterClass_HaloManager();
    RegisterClass_Halo();
    RegisterClass_HaloLayer();
    RegisterClass_Projector();
    RegisterClass_LensFlare();
    RegisterClass_FlareLayer();
    RegisterClass_LightmapSettings();
    RegisterClass_LightProbes();
    RegisterClass_LightProbeGroup();
    // The scripting manager, script assets, text assets and script components.
    RegisterScriptingClasses();
}

void AddEngineClassRegistration()
{
    // One flag for the whole process, kept between calls. It is a plain bool without a lock, so
    // two threads must not make the first call at the same time.
    static bool added = false;
    if (added)
        return;
    // Set before the hook is handed over, so even a nested call would return early and not add it
    // twice.
    added = true;
    AddModuleClassRegistration(&RegisterEngineModuleClasses);
}
