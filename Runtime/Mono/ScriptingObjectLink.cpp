#include "Runtime/Mono/ScriptingObjectLink.h"

#include "Runtime/BaseClasses/PersistentManagerBackend.h"
#include "Runtime/Mono/MonoIncludes.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Mono/MonoRuntime.h"
#include "Runtime/Mono/ScriptingUtility.h"

#include <cstddef>
#include <cstring>

// IlvarEngine.Object's two fields after the runtime's header (a vtable and a monitor pointer).
static_assert(sizeof(MonoObject) == kManagedObjectHeaderSize, "the runtime's object header on amd64");
static_assert(offsetof(ManagedObjectFields, instanceID) == 0 && offsetof(ManagedObjectFields, cachedPtr) == 8);

namespace
{
ManagedObjectFields& Fields(ScriptingObjectPtr object)
{
    return *reinterpret_cast<ManagedObjectFields*>(reinterpret_cast<char*>(object) + kManagedObjectHeaderSize);
}

UInt32 PinWrapper(void* wrapper)
{
    return CreatePinnedGCHandle(static_cast<ScriptingObjectPtr>(wrapper));
}

void ReleaseWrapper(void* wrapper, UInt32 handle)
{
    // The wrapper outlives the engine object in scripts that still hold it: it keeps its instance
    // ID and compares equal to null from now on.
    Fields(static_cast<ScriptingObjectPtr>(wrapper)).cachedPtr = nullptr;
    FreeGCHandle(handle);
}

const ScriptingWrapperHooks kWrapperHooks = {&PinWrapper, &ReleaseWrapper};

// Holds the object mutex for a scope.
struct ObjectLock
{
    ObjectLock() { LockObjectCreation(); }
    ~ObjectLock() { UnlockObjectCreation(); }
    ObjectLock(const ObjectLock&) = delete;
    ObjectLock& operator=(const ObjectLock&) = delete;
};
} // namespace

void InstallScriptingWrapperHooks()
{
    SetScriptingWrapperHooks(&kWrapperHooks);
}

ScriptingObjectPtr AttachManagedWrapper(ScriptingObjectPtr wrapper, Object* object)
{
    ObjectLock lock;
    if (object->GetCachedScriptingObject() == nullptr)
    {
        ManagedObjectFields& fields = Fields(wrapper);
        fields.instanceID = object->GetInstanceID();
        fields.cachedPtr = object;
        object->SetCachedScriptingObject(wrapper);
    }
    return static_cast<ScriptingObjectPtr>(object->GetCachedScriptingObject());
}

ScriptingObjectPtr CreateManagedWrapperForClassID(int classID)
{
    MonoManager* manager = GetMonoManagerPtr();
    if (gClassIDToVTable == nullptr || manager == nullptr || classID < 0 || size_t(classID) >= manager->GetClassTableSize())
        return nullptr;
    MonoVTable* vtable = static_cast<MonoVTable*>(gClassIDToVTable[classID]);
    return vtable != nullptr ? mono_object_new_specific(vtable) : nullptr;
}

ScriptingObjectPtr GetManagedWrapper(Object* object)
{
    if (object == nullptr)
        return nullptr;
    if (void* wrapper = object->GetCachedScriptingObject())
        return static_cast<ScriptingObjectPtr>(wrapper);
    if (object->GetClassID() == ClassID(MonoBehaviour))
        return nullptr;
    ScriptingObjectPtr wrapper = CreateManagedWrapperForClassID(object->GetClassID());
    return wrapper != nullptr ? AttachManagedWrapper(wrapper, object) : nullptr;
}

int GetInstanceIDFromManagedObject(ScriptingObjectPtr object)
{
    return object != nullptr ? Fields(object).instanceID : 0;
}

Object* ManagedObjectToObject(ScriptingObjectPtr object)
{
    if (object == nullptr)
        return nullptr;
    const ManagedObjectFields& fields = Fields(object);
    if (fields.cachedPtr != nullptr)
        return static_cast<Object*>(fields.cachedPtr);
    return InstanceIDToObject(fields.instanceID);
}

ScriptingObjectPtr InstanceIDToManagedWrapper(int instanceID, bool threadSafe)
{
    if (!threadSafe)
        return GetManagedWrapper(InstanceIDToObject(instanceID));
    {
        ObjectLock lock;
        if (Object* object = Object::IDToPointerNoLock(instanceID))
            return GetManagedWrapper(object);
    }
    return GetManagedWrapper(InstanceIDToObjectThreadSafe(instanceID));
}

ScriptingObjectPtr GetOrCreateTrackedWrapper(uint32_t& handle, void* record, ScriptingClassPtr klass)
{
    if (ScriptingObjectPtr target = GetGCHandleTarget(handle))
        return target;
    ScriptingObjectPtr object = CreateManagedObject(klass);
    if (object == nullptr)
        return nullptr;
    FreeGCHandle(handle);
    handle = CreatePinnedGCHandle(object);
    void* address = record;
    memcpy(reinterpret_cast<char*>(object) + kManagedObjectHeaderSize, &address, sizeof(address));
    return object;
}

void ReleaseTrackedWrapper(uint32_t& handle)
{
    if (handle == 0)
        return;
    if (ScriptingObjectPtr target = GetGCHandleTarget(handle))
    {
        void* address = nullptr;
        memcpy(reinterpret_cast<char*>(target) + kManagedObjectHeaderSize, &address, sizeof(address));
    }
    FreeGCHandle(handle);
    handle = 0;
}

bool CompareBaseObjects(ScriptingObjectPtr left, ScriptingObjectPtr right)
{
    const bool leftNull = left == nullptr || ManagedObjectToObject(left) == nullptr;
    const bool rightNull = right == nullptr || ManagedObjectToObject(right) == nullptr;
    if (leftNull || rightNull)
        return leftNull == rightNull;
    return Fields(left).instanceID == Fields(right).instanceID;
}

Object* ScriptingObjectToObjectOfClass(ScriptingObjectPtr object, int classID)
{
    Object* native = ManagedObjectToObject(object);
    if (native == nullptr || !Object::IsDerivedFrom(native->GetClassID(), classID))
        return nullptr;
    return native;
}

Object& ScriptingObjectToObjectOfClassOrThrow(ScriptingObjectPtr object, int classID)
{
    Object* native = ScriptingObjectToObjectOfClass(object, classID);
    if (native == nullptr)
        ThrowNullReferenceForMissingObject();
    return *native;
}

int ClassIDForScriptingClass(ScriptingClassPtr klass)
{
    for (MonoClass* current = klass; current != nullptr; current = mono_class_get_parent(current))
    {
        if (strcmp(mono_class_get_namespace(current), kEngineNamespace) != 0)
            continue;
        const char* name = mono_class_get_name(current);
        if (strcmp(name, "ScriptableObject") == 0)
            name = "MonoBehaviour";
        const int classID = Object::StringToClassID(name);
        if (classID != -1)
            return classID;
    }
    return -1;
}

bool IsEngineBuiltinClass(ScriptingClassPtr klass)
{
    MonoManager* manager = GetMonoManagerPtr();
    if (klass == nullptr || manager == nullptr || mono_class_get_image(klass) != manager->GetEngineImage())
        return false;
    return !IsScriptingSubclassOf(klass, manager->GetCommonClass(kCommonMonoBehaviour));
}

ScriptingFieldPtr GetListItemsField(int typeCode, ScriptingClassPtr klass)
{
    if (typeCode != MONO_TYPE_GENERICINST || klass == nullptr || mono_class_get_image(klass) != mono_get_corlib() ||
        strcmp(mono_class_get_name(klass), "List`1") != 0)
        return nullptr;
    void* iterator = nullptr;
    mono_class_get_fields(klass, &iterator);
    return mono_class_get_fields(klass, &iterator);
}

void UnloadAssetFromScripting(Object* object)
{
    if (object != nullptr)
        UnloadObject(object);
}
