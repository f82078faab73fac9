#pragma once
// What the object base asks of the persistent manager: loading objects that are not in memory, and
// converting instance IDs to and from (file ID, path ID) relative to the file being read or
// written. The persistent manager installs itself once at engine start; until one is installed,
// nothing is loadable and no ID has a place in a file.

#include "Runtime/Serialize/SerializeTypes.h"

class Object;

// An object's place as a stream records it: the file's index in the external list of the file
// being read or written (0 for that file itself) and the object's path ID in it.
struct LocalSerializedObjectIdentifier
{
    SInt32 localSerializedFileIndex = 0;
    SInt32 localIdentifierInFile = 0;
};

class PersistentManagerBackend
{
public:
    virtual ~PersistentManagerBackend() = default;

    // Main thread: the object, read from its file when needed; null when no file holds it.
    virtual Object* LoadObject(SInt32 instanceID) = 0;
    virtual Object* LoadObjectOnLoadingThread(SInt32 instanceID) = 0;
    virtual bool IsObjectAvailable(SInt32 instanceID) = 0;
    // Forgets the object's file identity (markDestroyed also marks it destroyed in its file) and
    // clears its persistent flag.
    virtual void DetachObjectFromFile(SInt32 instanceID, bool markDestroyed) = 0;
    // (0, 0) for an ID that belongs to no file.
    virtual LocalSerializedObjectIdentifier MakeFileReference(SInt32 instanceID) = 0;
    // 0 for path ID 0; otherwise the place's instance ID, created when new.
    virtual SInt32 ResolveFileReference(const LocalSerializedObjectIdentifier& identifier) = 0;
};

// Installed and removed on the main thread while no object is being resolved.
void SetPersistentManagerBackend(PersistentManagerBackend* backend);
PersistentManagerBackend* GetPersistentManagerBackend();

void InstanceIDToFileAndLocalID(SInt32 instanceID, LocalSerializedObjectIdentifier& identifier);
void LocalFileIDToInstanceID(const LocalSerializedObjectIdentifier& identifier, SInt32& instanceID);
void DetachObjectFromFile(SInt32 instanceID, bool markDestroyed);

// Null for IDs of 0 or below; else the live object, read from its file when it is not in memory.
Object* LoadObjectByInstanceID(SInt32 instanceID);
// The resolution every holder of an ID uses on the main thread: 0 gives null; then the table,
// without the object mutex; then LoadObjectByInstanceID.
Object* InstanceIDToObject(SInt32 instanceID);
// On the main thread InstanceIDToObject; elsewhere a look-up under the object mutex, then the
// persistent manager's loading-thread read.
Object* InstanceIDToObjectThreadSafe(SInt32 instanceID);
// A live object, or one the persistent manager can read.
bool IsObjectAvailable(SInt32 instanceID);
