#pragma once
// Internal calls of AssetBundleCreateRequest (1) and AssetBundle (8), in managed declaration order.
// Bundle instance calls convert the bundle strictly (a missing one raises NullReferenceException
// with an empty message); names are looked up in lower case. Main thread.

#include "Runtime/ExportGenerated/InternalCall.h"
#include "Runtime/Mono/ScriptingTypes.h"

#include <cstddef>

InternalCallTable GetAssetBundleCreateRequestBindings();
InternalCallTable GetAssetBundleBindings();

// The managed AssetBundleRequest's fields after the object header: the operation (its
// AsyncOperation part), the bundle, the asset's name and type, in the runtime's amd64 layout.
struct ManagedAssetBundleRequest
{
    void* operation;
    ScriptingObjectPtr assetBundle;
    ScriptingStringPtr path;
    ScriptingSystemTypePtr type;
};
static_assert(offsetof(ManagedAssetBundleRequest, assetBundle) == 8 && offsetof(ManagedAssetBundleRequest, type) == 24,
              "AssetBundleRequest layout");
