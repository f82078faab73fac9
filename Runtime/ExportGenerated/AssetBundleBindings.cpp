/*
 * Connects the managed AssetBundle and AssetBundleCreateRequest classes to native bundles. Bundles
 * come either from a file, at once, or from a byte array through an asynchronous request whose
 * get_assetBundle yields the result. Instance calls first turn the managed object into a native
 * reference, then look assets up and wrap what they find. Asynchronous work goes through
 * CreateManagedAsyncOperation, which takes over the operation's reference.
 */
#include "Runtime/ExportGenerated/AssetBundleBindings.h"

#include "Runtime/ExportGenerated/AsyncOperationBindings.h"
#include "Runtime/ExportGenerated/ResourcesBindings.h"
#include "Runtime/Misc/AssetBundle.h"
#include "Runtime/Misc/AssetBundleCreateRequest.h"
#include "Runtime/Misc/AssetBundleUtility.h"
#include "Runtime/Mono/CommonScriptingClasses.h"
#include "Runtime/Mono/MonoRuntime.h"
#include "Runtime/Mono/ScriptingObjectLink.h"
#include "Runtime/Mono/ScriptingUtility.h"

#include <string>

namespace
{
namespace AssetBundleBindings
{
// Raises a managed exception instead of returning when there is no native bundle, so callers use
// the reference without a test.
AssetBundle& Self(ScriptingObjectPtr self)
{
    return ScriptingObjectToReference<AssetBundle>(self);
}

ScriptingObjectPtr AssetBundleCreateRequest_Get_Custom_PropAssetBundle(ScriptingObjectPtr self)
{
    AsyncOperation* operation = GetAsyncOperationFromManaged(self);
    // Covers both a null request and one whose operation has been taken away by its finalizer.
    if (operation == nullptr)
        ThrowNullReferenceForMissingObject();
    // The cast is not checked at run time. It holds because CreateFromMemory pairs this managed
    // class with an AssetBundleCreateRequest; any other code that creates the managed class must
    // do the same.
    return GetManagedWrapper(static_cast<AssetBundleCreateRequest*>(operation)->GetAssetBundle());
}

ScriptingObjectPtr AssetBundle_CUSTOM_CreateFromMemory(ScriptingArrayPtr binary)
{
    // A null array gives a null request, not an exception. An empty array still creates a request,
    // with a null pointer and length 0.
    if (binary == nullptr)
        return nullptr;
    const size_t length = GetScriptingArrayLength(binary);
    // The 1 is the element size in bytes, since this is a byte array. The start is not asked for
    // when there are no elements.
    const UInt8* bytes = length != 0 ? static_cast<const UInt8*>(GetScriptingArrayStart(binary, 1)) : nullptr;
    return CreateManagedAsyncOperation(new AssetBundleCreateRequest(bytes, length), kCommonAssetBundleCreateRequest);
}

ScriptingObjectPtr AssetBundle_CUSTOM_CreateFromFile(ScriptingStringPtr path)
{
    return GetManagedWrapper(CreateAssetBundleFromFile(ManagedStringToString(path)));
}

ScriptingObjectPtr AssetBundle_Get_Custom_PropMainAsset(ScriptingObjectPtr self)
{
    return GetManagedWrapper(Self(self).GetMainAsset());
}

ManagedBoolResult AssetBundle_CUSTOM_Contains(ScriptingObjectPtr self, ScriptingStringPtr name)
{
    // Converted before the name, so a missing bundle is reported ahead of any problem with the
    // string.
    AssetBundle& bundle = Self(self);
    return ToManagedBool(bundle.Contains(ManagedStringToString(name)));
}

ScriptingObjectPtr AssetBundle_CUSTOM_Load(ScriptingObjectPtr self, ScriptingStringPtr name, ScriptingSystemTypePtr type)
{
    AssetBundle& bundle = Self(self);
    // The bundle is checked before the type. LoadAll makes the same test, while LoadAsync stores
    // the type without one.
    if (type == nullptr)
        ThrowNullReference("(null)");
    return GetManagedWrapper(bundle.LoadAsset(ManagedStringToString(name), type));
}

// The request carries what its asset property loads once the operation is done.
ScriptingObjectPtr AssetBundle_CUSTOM_LoadAsync(ScriptingObjectPtr self, ScriptingStringPtr name, ScriptingSystemTypePtr type)
{
    AssetBundle& bundle = Self(self);
    AsyncOperation* operation = CreateAssetBundleLoadOperation(bundle, ManagedStringToString(name));
    ScriptingObjectPtr request = CreateManagedAsyncOperation(operation, kCommonAssetBundleRequest);
    // No clean-up is needed here: CreateManagedAsyncOperation has already released the operation
    // if the managed object could not be made.
    if (request == nullptr)
        return nullptr;
    // Skips the object header to reach the fields. The first one already holds the operation, so
    // only the bundle at offset 8, the path at 16 and the type at 24 are filled in below. The
    // managed class must keep this order.
    ManagedAssetBundleRequest& fields = *reinterpret_cast<ManagedAssetBundleRequest*>(reinterpret_cast<char*>(request) + kManagedObjectHeaderSize);
    StoreManagedReference(&fields.assetBundle, self);
    StoreManagedReference(&fields.path, reinterpret_cast<ScriptingObjectPtr>(name));
    StoreManagedReference(&fields.type, reinterpret_cast<ScriptingObjectPtr>(type));
    return request;
}

ScriptingArrayPtr AssetBundle_CUSTOM_LoadAll(ScriptingObjectPtr self, ScriptingSystemTypePtr type)
{
    AssetBundle& bundle = Self(self);
    if (type == nullptr)
        ThrowNullReference("(null)");
    // Wraps the native list in a new managed array for the script.
    return CreateManagedObjectArray(bundle.LoadAllAssets(type));
}

void AssetBundle_CUSTOM_Unload(ScriptingObjectPtr self, ManagedBoolArgument unloadAllLoadedObjects)
{
    UnloadAssetBundle(Self(self), IsManagedTrue(unloadAllLoadedObjects));
}

const InternalCall kAssetBundleCreateRequestBindings[] = {
    {"IlvarEngine.AssetBundleCreateRequest::get_assetBundle", InternalCallEntry<&AssetBundleCreateRequest_Get_Custom_PropAssetBundle>()},
};

// Names must match the managed declarations exactly, and the header records their number and
// order.
const InternalCall kAssetBundleBindings[] = {
    {"IlvarEngine.AssetBundle::CreateFromMemory", InternalCallEntry<&AssetBundle_CUSTOM_CreateFromMemory>()},
    {"IlvarEngine.AssetBundle::CreateFromFile", InternalCallEntry<&AssetBundle_CUSTOM_CreateFromFile>()},
    {"IlvarEngine.AssetBundle::get_mainAsset", InternalCallEntry<&AssetBundle_Get_Custom_PropMainAsset>()},
    {"IlvarEngine.AssetBundle::Contains", InternalCallEntry<&AssetBundle_CUSTOM_Contains>()},
    {"IlvarEngine.AssetBundle::Load", InternalCallEntry<&AssetBundle_CUSTOM_Load>()},
    {"IlvarEngine.AssetBundle::LoadAsync", InternalCallEntry<&AssetBundle_CUSTOM_LoadAsync>()},
    {"IlvarEngine.AssetBundle::LoadAll", InternalCallEntry<&AssetBundle_CUSTOM_LoadAll>()},
    {"IlvarEngine.AssetBundle::Unload", InternalCallEntry<&AssetBundle_CUSTOM_Unload>()},
};
} // namespace AssetBundleBindings
} // namespace

InternalCallTable GetAssetBundleCreateRequestBindings()
{
    return InternalCallTable(AssetBundleBindings::kAssetBundleCreateRequestBindings);
}

InternalCallTable GetAssetBundleBindings()
{
    return InternalCallTable(AssetBundleBindings::kAssetBundleBindings);
}
