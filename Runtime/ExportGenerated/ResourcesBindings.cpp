/*
 * Backs the managed Resources class: managed paths and types become native lookups, and the native
 * objects found become their managed wrappers again. Load and LoadAll hand the resource manager a
 * callback, MatchManagedType, with the requested type as its user data, and that callback decides
 * which object at a path is the answer. The other calls find objects by type, unload one asset or
 * start the collection of unused ones. The table near the end ties the managed method names to
 * these functions.
 */
#include "Runtime/ExportGenerated/ResourcesBindings.h"

#include "Runtime/BaseClasses/Component.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/ExportGenerated/AsyncOperationBindings.h"
#include "Runtime/Misc/ResourceManager.h"
#include "Runtime/Misc/UnloadUnusedAssets.h"
#include "Runtime/Mono/CommonScriptingClasses.h"
#include "Runtime/Mono/MonoRuntime.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Mono/ScriptingObjectHelpers.h"
#include "Runtime/Mono/ScriptingObjectLink.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Utilities/LogAssert.h"

#include <string>

namespace
{
namespace ResourcesBindings
{
// The user data of MatchManagedType. One type is kept in two forms because the subclass test takes
// the class and the component lookup takes the type object. It lives on the caller's stack for the
// length of one Load or LoadAll.
struct RequestedType
{
    ScriptingSystemTypePtr type;
    ScriptingClassPtr klass;
};

// The object when its managed object's class is the type or derives from it; else, for a game
// object, its first component of the type.
Object* MatchManagedType(Object& object, void* userData)
{
    const RequestedType& requested = *static_cast<const RequestedType*>(userData);
    ScriptingObjectPtr managed = GetManagedWrapper(&object);
    if (managed != nullptr && IsScriptingSubclassOf(GetManagedObjectClass(managed), requested.klass))
        return &object;
    // Asking for a Camera at the path of a prefab ends here: the game object is not a Camera
    // itself, so its camera component is returned in its place.
    if (object.GetClassID() == ClassID(GameObject))
    {
        if (ScriptingObjectPtr component = GetComponentByType(static_cast<GameObject&>(object), requested.type))
            return ManagedObjectToObject(component);
    }
    return nullptr;
}

ScriptingArrayPtr Resources_CUSTOM_FindObjectsOfTypeAll(ScriptingSystemTypePtr type)
{
    return FindAllObjectsOfType(type, kFindEverything);
}

ScriptingObjectPtr Resources_CUSTOM_Load(ScriptingStringPtr path, ScriptingSystemTypePtr type)
{
    // Checked before the class lookup below, which needs a type. A missing resource manager is no
    // error: the load just gives null.
    if (type == nullptr)
        ThrowNullReference("(null)");
    ResourceManager* resources = GetResourceManagerFromSlot();
    if (resources == nullptr)
        return nullptr;
    RequestedType requested{type, GetClassForSystemType(type)};
    return GetManagedWrapper(resources->Load(ManagedStringToString(path), &MatchManagedType, &requested));
}

ScriptingArrayPtr Resources_CUSTOM_LoadAll(ScriptingStringPtr path, ScriptingSystemTypePtr type)
{
    if (type == nullptr)
        ThrowNullReference("(null)");
    ResourceManager* resources = GetResourceManagerFromSlot();
    RequestedType requested{type, GetClassForSystemType(type)};
    // Without a resource manager the result is an empty array, not null, so it has the same form
    // either way.
    return CreateManagedObjectArray(resources != nullptr ? resources->LoadAll(ManagedStringToString(path), &MatchManagedType, &requested)
                                                         : std::vector<Object*>());
}

ScriptingObjectPtr Resources_CUSTOM_GetBuiltinResource(ScriptingSystemTypePtr type, ScriptingStringPtr path)
{
    if (type == nullptr)
        ThrowNullReference("(null)");
    return GetBuiltinResourceOfType(type, path);
}

// An editor's.
ScriptingObjectPtr Resources_CUSTOM_LoadAssetAtPath(ScriptingStringPtr, ScriptingSystemTypePtr)
{
    return nullptr;
}

// Game objects and components are refused: unloading one would leave its game object's component
// list, or its components' game object, pointing at freed memory.
void Resources_CUSTOM_UnloadAsset(ScriptingObjectPtr assetToUnload)
{
    Object* object = ManagedObjectToObject(assetToUnload);
    if (object == nullptr)
        return;
    // Two tests, because a game object is not itself a component.
    if (object->GetClassID() == ClassID(GameObject) || Object::IsDerivedFrom(object->GetClassID(), ClassID(Component)))
    {
        ErrorStringObject("UnloadAsset can only unload assets: game objects and components are destroyed with Destroy.", object->GetInstanceID());
        return;
    }
    UnloadAssetFromScripting(object);
}

ScriptingObjectPtr Resources_CUSTOM_UnloadUnusedAssets()
{
    return CreateManagedAsyncOperation(CreateUnloadUnusedAssetsOperation(), kCommonAsyncOperation);
}

// The strings are the full managed names, so an entry must change together with the managed
// declaration.
const InternalCall kResourcesBindings[] = {
    {"IlvarEngine.Resources::FindObjectsOfTypeAll", InternalCallEntry<&Resources_CUSTOM_FindObjectsOfTypeAll>()},
    {"IlvarEngine.Resources::Load", InternalCallEntry<&Resources_CUSTOM_Load>()},
    {"IlvarEngine.Resources::LoadAll", InternalCallEntry<&Resources_CUSTOM_LoadAll>()},
    {"IlvarEngine.Resources::GetBuiltinResource", InternalCallEntry<&Resources_CUSTOM_GetBuiltinResource>()},
    {"IlvarEngine.Resources::LoadAssetAtPath", InternalCallEntry<&Resources_CUSTOM_LoadAssetAtPath>()},
    {"IlvarEngine.Resources::UnloadAsset", InternalCallEntry<&Resources_CUSTOM_UnloadAsset>()},
    {"IlvarEngine.Resources::UnloadUnusedAssets", InternalCallEntry<&Resources_CUSTOM_UnloadUnusedAssets>()},
};
} // namespace ResourcesBindings
} // namespace

InternalCallTable GetResourcesBindings()
{
    return InternalCallTable(ResourcesBindings::kResourcesBindings);
}

ScriptingArrayPtr CreateManagedObjectArray(const std::vector<Object*>& objects)
{
    // The wrappers are gathered first because a managed array gets its length when it is made. Of
    // three objects with one lacking a wrapper, two are kept and the array has length 2, with no
    // null gap.
    std::vector<ScriptingObjectPtr> managed;
    managed.reserve(objects.size());
    for (Object* object : objects)
    {
        if (ScriptingObjectPtr wrapper = GetManagedWrapper(object))
            managed.push_back(wrapper);
    }
    // The element class is the common engine object class, whatever type the caller searched for.
    ScriptingArrayPtr array = CreateManagedArray(GetScriptingManager().GetCommonClass(kCommonEngineObject), managed.size());
    for (size_t i = 0; i < managed.size(); ++i)
        SetScriptingArrayObject(array, i, managed[i]);
    return array;
}
