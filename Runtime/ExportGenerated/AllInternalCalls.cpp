/*
 * Collects the internal call tables of the managed API into one list and connects native code to
 * the functions that build managed objects. GetAllInternalCallTables only gathers and returns
 * tables; what is done with them is up to its caller. InstallBindingHooks and RemoveBindingHooks
 * form a pair around the life of the scripting side: the first hands out callbacks, the second
 * takes them back so that native code no longer calls into it. A hook added to one of them needs
 * its counterpart in the other.
 */
#include "Runtime/ExportGenerated/AnimationBindings.h"
#include "Runtime/ExportGenerated/ApplicationBindings.h"
#include "Runtime/ExportGenerated/AssetBundleBindings.h"
#include "Runtime/ExportGenerated/AsyncOperationBindings.h"
#include "Runtime/ExportGenerated/CameraBindings.h"
#include "Runtime/ExportGenerated/GraphicsSettingsBindings.h"
#include "Runtime/ExportGenerated/GraphicsDrawBindings.h"
#include "Runtime/ExportGenerated/GraphicsUtilityBindings.h"
#include "Runtime/ExportGenerated/GUIElementBindings.h"
#include "Runtime/ExportGenerated/LightBindings.h"
#include "Runtime/ExportGenerated/MaterialBindings.h"
#include "Runtime/ExportGenerated/MeshBindings.h"
#include "Runtime/ExportGenerated/PluginMessageBindings.h"
#include "Runtime/ExportGenerated/RendererBindings.h"
#include "Runtime/ExportGenerated/LightingBindings.h"
#include "Runtime/ExportGenerated/LegacyParticleBindings.h"
#include "Runtime/ExportGenerated/RenderTextureBindings.h"
#include "Runtime/ExportGenerated/TextureBindings.h"
#include "Runtime/ExportGenerated/WebCamBindings.h"
#include "Runtime/ExportGenerated/AudioBindings.h"
#include "Runtime/ExportGenerated/ClothBindings.h"
#include "Runtime/ExportGenerated/ColliderKindBindings.h"
#include "Runtime/ExportGenerated/DebugBindings.h"
#include "Runtime/ExportGenerated/DisplayBindings.h"
#include "Runtime/ExportGenerated/EventBindings.h"
#include "Runtime/ExportGenerated/GUIBindings.h"
#include "Runtime/ExportGenerated/GUIStyleBindings.h"
#include "Runtime/ExportGenerated/InputBindings.h"
#include "Runtime/ExportGenerated/NotificationBindings.h"
#include "Runtime/ExportGenerated/iOSServiceBindings.h"
#include "Runtime/ExportGenerated/JointBindings.h"
#include "Runtime/ExportGenerated/MathBindings.h"
#include "Runtime/ExportGenerated/MiscBindings.h"
#include "Runtime/ExportGenerated/NavMeshBindings.h"
#include "Runtime/ExportGenerated/ObjectBindings.h"
#include "Runtime/ExportGenerated/ParticleSystemBindings.h"
#include "Runtime/ExportGenerated/PhysicMaterialBindings.h"
#include "Runtime/ExportGenerated/PhysicsBindings.h"
#include "Runtime/ExportGenerated/PlayerPrefsBindings.h"
#include "Runtime/ExportGenerated/ResourcesBindings.h"
#include "Runtime/ExportGenerated/ScriptComponentBindings.h"
#include "Runtime/ExportGenerated/NetworkBindings.h"
#include "Runtime/ExportGenerated/ProceduralMaterialBindings.h"
#include "Runtime/ExportGenerated/ScriptingBindings.h"
#include "Runtime/ExportGenerated/SystemInfoBindings.h"
#include "Runtime/ExportGenerated/TerrainBindings.h"
#include "Runtime/ExportGenerated/TransformBindings.h"
#include "Runtime/ExportGenerated/WWWBindings.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/Dynamics/CharacterController.h"
#include "Runtime/IMGUI/GUIState.h"
#include "Runtime/Mono/ScriptComponentHooks.h"
#include "Runtime/Mono/MonoScriptCache.h"
#include "Runtime/Mono/ScriptModules.h"
#include "Runtime/Network/NetworkManager.h"

namespace
{
namespace AllInternalCalls
{
// The collision message's payload is the physics manager's contact record.
ScriptingObjectPtr ContactRecordToManagedCollision(void* record)
{
    // The void pointer is cast without a check, so the hook must be called with a ContactRecord or
    // null. A null record gives a null managed object instead of being dereferenced.
    return record != nullptr ? CreateManagedCollision(*static_cast<const ContactRecord*>(record)) : nullptr;
}
} // namespace AllInternalCalls
} // namespace

// Registration order follows the managed API's classes; each table is in managed declaration order.
std::vector<InternalCallTable> GetAllInternalCallTables()
{
    // Each getter in this list supplies a single table, and a braced list evaluates them from left
    // to right. A new group of bindings is returned only once its getter is named here or its
    // tables are appended below. The tables are copied into the vector, and the vector is built
    // anew on each call.
    std::vector<InternalCallTable> tables = {GetMathBindings(),          GetTextAssetBindings(),     GetApplicationBindings(),   GetDebugBindings(),
            GetLogWriterBindings(),     GetDisplayBindings(),       GetPlayerPrefsBindings(),   GetSystemInfoBindings(),
            GetObjectBindings(),        GetComponentBindings(),     GetBehaviourBindings(),     GetMonoBehaviourBindings(),
            GetCoroutineBindings(),     GetAsyncOperationBindings(), GetScriptableObjectBindings(), GetResourcesBindings(),
            GetAssetBundleCreateRequestBindings(), GetAssetBundleBindings(),
            GetProfilerBindings(),      GetLayerMaskBindings(),     GetCursorBindings(),        GetScriptValueRecordBindings(),
            GetGameObjectBindings(),    GetTransformBindings(),     GetTimeBindings(),
            GetRandomBindings(),        GetPhysicsBindings(),       GetRaycastHitBindings(),
            GetRigidbodyBindings(),     GetConstantForceBindings(), GetColliderBindings(),
            GetBoxColliderBindings(),   GetSphereColliderBindings(), GetMeshColliderBindings(), GetCapsuleColliderBindings(),
            GetRaycastColliderBindings(), GetWheelColliderBindings(), GetCharacterControllerBindings(),
            GetJointBindings(),         GetHingeJointBindings(),    GetSpringJointBindings(),
            GetCharacterJointBindings(), GetConfigurableJointBindings(), GetPhysicMaterialBindings(),
            GetClothBindings(),         GetInteractiveClothBindings(), GetSkinnedClothBindings(), GetClothRendererBindings(),
            GetTouchBindings(),         GetGyroscopeBindings(),     GetLocationServiceBindings(),
            GetCompassBindings(),       GetInputBindings(),         GetiPhoneInputBindings(),   GetiOSServiceBindings(), GetNotificationBindings(),
            GetWWWBindings(),           GetCachingBindings(),       GetPluginMessageBindings(),       GetReproductionBindings(),
            GetEventBindings(),        GetGUISettingsBindings(),   GetGUIStyleStateBindings(),
            GetRectOffsetBindings(),    GetGUIStyleBindings(),      GetGUIBindings(),           GetGUILayoutUtilityBindings(), GetGUIUtilityBindings(), GetGUIClipBindings(),
            GetParticleSystemBindings(), GetParticleSystemRendererBindings(),
            GetCameraBindings(),        GetLightBindings(),         GetTextureBindings(),
            GetGraphicsSettingsBindings(), GetMaterialBindings(),
            GetRenderTextureBindings(),   GetWebCamBindings(),
            GetMeshBindings(),          GetRendererBindings(),      GetLightingBindings(),
            GetLegacyParticleBindings(),
            GetGraphicsDrawBindings(),  GetGLBindings(),
            GetGizmosBindings(),        GetOcclusionBindings(),     GetGeometryUtilityBindings(),
            GetLightProbeGroupBindings(), GetComputeShaderBindings(), GetComputeBufferBindings(),
            GetGUIElementBindings(),
            GetNavMeshAgentBindings(),  GetOffMeshLinkDataBindings(), GetNavMeshBindings(),   GetOffMeshLinkBindings(),
            GetNavMeshPathBindings(),   GetNavMeshObstacleBindings(),
            GetNetworkPlayerBindings(), GetNetworkViewIDBindings(), GetPingBindings(), GetNetworkViewBindings(),
            GetNetworkBindings(), GetBitStreamBindings(), GetMasterServerBindings(), GetNetworkMessageInfoBindings(),
            GetProceduralMaterialBindings()};
    // Audio, animation and terrain each supply several tables, so they cannot stand in the braced
    // list and are appended after it. The result is held in a local because begin and end must
    // belong to the same vector; calling the getter once for each could pair iterators of two
    // different ones.
    const std::vector<InternalCallTable> audio = GetAudioBindings();
    tables.insert(tables.end(), audio.begin(), audio.end());
    const std::vector<InternalCallTable> animation = GetAnimationBindings();
    // tables.end() is asked for again at each insertion, since growing the vector may invalidate
    // earlier iterators. Inserting at the end keeps the order of what is already there.
    tables.insert(tables.end(), animation.begin(), animation.end());
    const std::vector<InternalCallTable> terrain = GetTerrainBindings();
    tables.insert(tables.end(), terrain.begin(), terrain.end());
    return tables;
}

// Hands native code its ways into the scripting side. Until this has run, the callbacks set here
// are not available to the code that raises collisions, controller hits or GUI events.
void InstallBindingHooks()
{
    InstallScriptComponentRuleHooks();
    // The flag selects the direction: true installs the hook here, and RemoveBindingHooks passes
    // false to the same function.
    InstallCameraImageFilterHooks(true);
    InstallFontTextureRebuiltHook(true);
    // The adapter above has internal linkage, but its address can still be given out and called
    // from elsewhere. It is needed because the hook passes an untyped record, while
    // CreateManagedCollision takes a typed reference.
    SetCollisionToManagedFunction(&AllInternalCalls::ContactRecordToManagedCollision);
    // This function and the next are handed over directly, with no adapter in between.
    SetControllerHitToManagedFunction(&CreateManagedControllerColliderHit);
    SetMakeMasterEventCurrentFunction(&MakeManagedMasterEventCurrent);
    // Lets RPC names found on the scripting side reach the network manager without a direct call
    // to it.
    SetRPCRegistrationCallback(&NetworkManager::RegisterScriptRPCName);
}

// Undoes InstallBindingHooks and should run before the scripting side goes away, as a callback
// left in place would still lead into it. The calls only clear settings, so running it a second
// time sets the same values again.
void RemoveBindingHooks()
{
    InstallCameraImageFilterHooks(false);
    InstallFontTextureRebuiltHook(false);
    // Null stands for no callback here and in the setters below.
    SetCollisionToManagedFunction(nullptr);
    SetControllerHitToManagedFunction(nullptr);
    SetMakeMasterEventCurrentFunction(nullptr);
    // The script component hooks are cleared through the setter itself, whereas installing them
    // goes through InstallScriptComponentRuleHooks.
    SetScriptComponentHooks(nullptr);
    SetRPCRegistrationCallback(nullptr);
}
