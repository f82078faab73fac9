/*
 * Forwards object loading and file-reference conversion to one process-wide backend, and answers
 * null, 0, false or an empty identifier while none is installed. Resolving an ID tries the table
 * of live objects first and asks the backend only on a miss. The pointer is read without a lock,
 * so it must not change while IDs are being resolved.
 */
#include "Runtime/BaseClasses/PersistentManagerBackend.h"

#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Threads/Thread.h"

namespace
{
PersistentManagerBackend* gBackend = nullptr;
} // namespace

void SetPersistentManagerBackend(PersistentManagerBackend* backend)
{
    gBackend = backend;
}

PersistentManagerBackend* GetPersistentManagerBackend()
{
    return gBackend;
}

void InstanceIDToFileAndLocalID(SInt32 instanceID, LocalSerializedObjectIdentifier& identifier)
{
    identifier = gBackend != nullptr ? gBackend->MakeFileReference(instanceID) : LocalSerializedObjectIdentifier();
}

void LocalFileIDToInstanceID(const LocalSerializedObjectIdentifier& identifier, SInt32& instanceID)
{
    instanceID = gBackend != nullptr ? gBackend->ResolveFileReference(identifier) : 0;
}

void DetachObjectFromFile(SInt32 instanceID, bool markDestroyed)
{
    if (gBackend != nullptr)
        gBackend->DetachObjectFromFile(instanceID, markDestroyed);
}

Object* LoadObjectByInstanceID(SInt32 instanceID)
{
    // A negative ID can still be found in the table by InstanceIDToObject, but it is not passed on
    // to the backend.
    if (instanceID <= 0 || gBackend == nullptr)
        return nullptr;
    return gBackend->LoadObject(instanceID);
}

Object* InstanceIDToObject(SInt32 instanceID)
{
    if (instanceID == 0)
        return nullptr;
    if (Object* object = Object::IDToPointerNoLock(instanceID))
        return object;
    return LoadObjectByInstanceID(instanceID);
}

Object* InstanceIDToObjectThreadSafe(SInt32 instanceID)
{
    // Checked first because the path below it takes the locking look-up, which other threads need.
    if (Thread::CurrentThreadIsMainThread())
        return InstanceIDToObject(instanceID);
    if (instanceID == 0)
        return nullptr;
    if (Object* object = Object::IDToPointer(instanceID))
        return object;
    return gBackend != nullptr && instanceID > 0 ? gBackend->LoadObjectOnLoadingThread(instanceID) : nullptr;
}

bool IsObjectAvailable(SInt32 instanceID)
{
    if (Object::IDToPointer(instanceID) != nullptr)
        return true;
    return gBackend != nullptr && instanceID > 0 && gBackend->IsObjectAvailable(instanceID);
}
