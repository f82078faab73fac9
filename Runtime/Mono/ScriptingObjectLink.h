#pragma once
// The link between engine objects and their managed wrappers. A wrapper holds the engine object's
// instance ID and a cached native pointer (zero once the object is destroyed); the object holds the
// wrapper and the collector handle that pins it. Main thread unless said otherwise.

#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Mono/ScriptingTypes.h"

#include <cstddef>
#include <cstdint>

// The two fields every managed engine object has after the runtime's object header, in the
// runtime's amd64 layout (a 16-byte header, then these, the pointer 8-aligned).
struct ManagedObjectFields
{
    int32_t instanceID;
    void* cachedPtr;
};
constexpr size_t kManagedObjectHeaderSize = 16;

// Installs the object base's wrapper hooks (pinning and releasing); InitializeMonoRuntime does.
void InstallScriptingWrapperHooks();

// The wrapper, made on first use from the class of the object's class ID; null for null, for script
// components (whose wrapper is their script instance) and for classes without a managed class.
ScriptingObjectPtr GetManagedWrapper(Object* object);
inline ScriptingObjectPtr GetManagedWrapperForBinding(Object* object) { return GetManagedWrapper(object); }
// Binds the wrapper unless another one was bound first (under the object lock); answers the one the
// object has. Any thread.
ScriptingObjectPtr AttachManagedWrapper(ScriptingObjectPtr wrapper, Object* object);
// A new object of the class ID's wrapper class (constructor not run); null when it has none.
ScriptingObjectPtr CreateManagedWrapperForClassID(int classID);

// 0 / null for null.
int GetInstanceIDFromManagedObject(ScriptingObjectPtr object);
// Inline: every script callback of a frame asks it of its instance.
inline void* GetCachedPtrFromManagedObject(ScriptingObjectPtr object)
{
    return object != nullptr ? reinterpret_cast<const ManagedObjectFields*>(reinterpret_cast<const char*>(object) + kManagedObjectHeaderSize)->cachedPtr
                             : nullptr;
}
// The cached pointer when set, else the instance ID resolved (a persistent object is loaded).
Object* ManagedObjectToObject(ScriptingObjectPtr object);
// threadSafe: the loading thread's form (look-up under the object lock, the loading-thread read).
ScriptingObjectPtr InstanceIDToManagedWrapper(int instanceID, bool threadSafe);
// For native records that keep a collector handle of their own managed object (animation states):
// the live target, else a new object of the class whose first field holds the record's address.
ScriptingObjectPtr GetOrCreateTrackedWrapper(uint32_t& handle, void* record, ScriptingClassPtr klass);
// The record goes away: its wrapper (if any) forgets the address and the handle is freed (0 after).
void ReleaseTrackedWrapper(uint32_t& handle);

// Missing objects (null, or no live engine object) equal each other; others compare instance IDs.
bool CompareBaseObjects(ScriptingObjectPtr left, ScriptingObjectPtr right);

// The engine object behind a managed argument, when it is of the class (or derives from it); null
// otherwise. The throwing form raises NullReferenceException with an empty message instead.
Object* ScriptingObjectToObjectOfClass(ScriptingObjectPtr object, int classID);
Object& ScriptingObjectToObjectOfClassOrThrow(ScriptingObjectPtr object, int classID);

template<class T>
T* ScriptingObjectToObject(ScriptingObjectPtr object)
{
    return static_cast<T*>(ScriptingObjectToObjectOfClass(object, T::GetClassIDStatic()));
}

template<class T>
T& ScriptingObjectToReference(ScriptingObjectPtr object)
{
    return static_cast<T&>(ScriptingObjectToObjectOfClassOrThrow(object, T::GetClassIDStatic()));
}

// The engine class ID of a managed class: the first class up its base chain in IlvarEngine whose
// name (ScriptableObject read as MonoBehaviour) is a registered engine class; -1 when none.
int ClassIDForScriptingClass(ScriptingClassPtr klass);
// A class of the engine API image that does not derive from MonoBehaviour.
bool IsEngineBuiltinClass(ScriptingClassPtr klass);
// For a List<T> of the class library (runtime type code 21), its item-array field; else null.
ScriptingFieldPtr GetListItemsField(int typeCode, ScriptingClassPtr klass);

// Unloads a live object from memory, keeping its place in its file; null is ignored.
void UnloadAssetFromScripting(Object* object);
