#pragma once
// A group of objects that were read or created together, completed together (CompleteLoad) in an
// order that lets each find what it depends on: managers, other objects, rigid bodies, game objects
// and components, terrain data, script components last.
//
// A queue is a value owned by its user and used by one thread at a time: it may be filled on the
// loading thread (under the persistent manager's integration lock), RegisterAll takes the object
// mutex, and completion always runs on the main thread.

#include "Runtime/Serialize/SerializeTypes.h"

#include <cstddef>
#include <vector>

class Object;

class CompleteLoadQueue
{
public:
    enum
    {
        kManagerBucket = 0,
        kOtherObjectBucket = 1,
        kRigidbodyBucket = 2,
        kGameObjectAndComponentBucket = 3,
        kTerrainDataBucket = 4,
        kScriptComponentBucket = 5,
        kBucketCount = 6,
    };

    struct Entry
    {
        // Only as the object was when added: completion resolves instanceID again.
        Object* object;
        SInt32 instanceID;
        SInt32 classID;
    };

    // The bucket of a class; derivation is read from the class registry's matrix.
    static int GetBucketForClassID(int classID);

    // Room for n entries in buckets 1 to 5; managers are few and grow on demand.
    void Reserve(size_t n);
    void Add(Object& object);
    // An object made by reading (CreateByClassID wrote its class bits), with the ID and class it was
    // made with: neither adding nor registering it reads the object. While every entry came this
    // way, RegisterAll leaves the objects untouched until they complete, and frees those it cannot
    // register (their ID belongs to another object), which nothing else would.
    void AddLoaded(Object& object, SInt32 instanceID, int classID)
    {
        m_AllRegistered = false;
        // An object whose bits were never written is queried like any other.
        m_AllLoaded = m_AllLoaded && classID != 0;
        // A load's objects come in runs of one class.
        if (classID != m_LastAddedClassID)
        {
            m_LastAddedClassID = classID;
            m_LastAddedBucket = GetBucketForClassID(classID);
        }
        m_Buckets[m_LastAddedBucket].push_back(Entry{&object, instanceID, classID});
    }

    // Objects read on the loading thread are not in the instance-ID table yet: under the object mutex
    // each gets its class-ID bits and its table entry. An object whose instance ID already belongs to
    // a live object is logged and left out of the queue (its owner keeps it), so that completion never
    // reaches the other object in its place. Then the hierarchy links of the registered objects are
    // repaired (RepairLoadedHierarchyLinks), before any of them completes, and the components that
    // can belong to no game object are dropped (DropLoadedObject) and leave the queue. Last, every
    // object left checks its consistency (CheckLoadedObjects).
    void RegisterAll();

    // Buckets 0 to 4 in insertion order, then the script components by their scripts' execution order
    // (ties: the larger instance ID first).
    void Run(int awakeMode);
    // One bucket, or all six in order, sorted by instance ID ascending.
    void SortAndRunBucket(int bucket, int awakeMode);
    void SortAndRunAll(int awakeMode);

    // Empty one bucket or all, freeing their storage.
    void ClearBucket(int bucket);
    void Clear();

    const std::vector<Entry>& GetBucket(int bucket) const { return m_Buckets[bucket]; }
    size_t GetSize() const;

private:
    void RunBucket(int bucket, int awakeMode);

    std::vector<Entry> m_Buckets[kBucketCount];
    // Set by RegisterAll: every entry was then registered under its instance ID, and stays so
    // while the instance-ID table's removal count is still the one recorded.
    bool m_AllRegistered = false;
    // Set by RegisterAll: the queue holds a load, which completes no more once it is given up
    // (IsLoadAbandoned).
    bool m_Loaded = false;
    // Every entry came through AddLoaded (its class and ID known without reading the object).
    bool m_AllLoaded = true;
    UInt64 m_RegisteredAtRemoval = 0;
    // The bucket of the class added last (AddLoaded).
    int m_LastAddedClassID = -1;
    int m_LastAddedBucket = 0;
};

// The execution order of a script component's script. Until the scripting layer installs its answer
// (reading "m_Script"), every script component has order 0. Installed on the main thread at start-up.
typedef int ScriptExecutionOrderFunction(Object& scriptComponent);
void SetScriptExecutionOrderFunction(ScriptExecutionOrderFunction* function);
