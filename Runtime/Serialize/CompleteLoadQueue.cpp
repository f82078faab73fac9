#include "Runtime/Serialize/CompleteLoadQueue.h"

#include "Runtime/BaseClasses/Component.h"
#include "Runtime/BaseClasses/HierarchyRepair.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/BaseClasses/PersistentManagerBackend.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Runtime/Utilities/Format.h"
#include "Runtime/Utilities/LogAssert.h"

#include <algorithm>
#include <unordered_set>

namespace
{
ScriptExecutionOrderFunction* gScriptExecutionOrder = nullptr;

bool IsValidBucket(int bucket)
{
    return bucket >= 0 && bucket < CompleteLoadQueue::kBucketCount;
}

// Script components that are not editor extensions, have no script or whose script cannot be
// resolved run at order 0.
int ExecutionOrderOf(Object& object)
{
    if (gScriptExecutionOrder == nullptr || !Object::IsDerivedFrom(object.GetClassID(), ClassID(EditorExtension)))
        return 0;
    return gScriptExecutionOrder(object);
}

bool ByInstanceID(const CompleteLoadQueue::Entry& a, const CompleteLoadQueue::Entry& b)
{
    return a.instanceID < b.instanceID;
}
} // namespace

void SetScriptExecutionOrderFunction(ScriptExecutionOrderFunction* function)
{
    gScriptExecutionOrder = function;
}

int CompleteLoadQueue::GetBucketForClassID(int classID)
{
    if (classID == ClassID(Rigidbody))
        return kRigidbodyBucket;
    if (classID == ClassID(MonoBehaviour))
        return kScriptComponentBucket;
    if (classID == ClassID(TerrainData))
        return kTerrainDataBucket;
    if (classID == ClassID(GameObject) || Object::IsDerivedFrom(classID, ClassID(Component)))
        return kGameObjectAndComponentBucket;
    if (Object::IsDerivedFrom(classID, ClassID(GameManager)))
        return kManagerBucket;
    return kOtherObjectBucket;
}

void CompleteLoadQueue::Reserve(size_t n)
{
    for (int bucket = kOtherObjectBucket; bucket < kBucketCount; ++bucket)
        m_Buckets[bucket].reserve(n);
}

void CompleteLoadQueue::Add(Object& object)
{
    const int classID = object.GetClassID();
    m_Buckets[GetBucketForClassID(classID)].push_back(Entry{&object, object.GetInstanceID(), classID});
}

namespace
{
// Registering and completing are bound by cache misses on the instance-ID table's slots: the slot
// of an entry is fetched this many entries ahead.
const size_t kPrefetchDistance = 16;
} // namespace

void CompleteLoadQueue::RegisterAll()
{
    LockObjectCreation();
    size_t count = 0;
    for (const std::vector<Entry>& bucket : m_Buckets)
        count += bucket.size();
    Object::ReserveInstanceIDsNoLock(count);
    for (std::vector<Entry>& bucket : m_Buckets)
    {
        auto kept = bucket.begin();
        for (size_t i = 0; i < std::min(kPrefetchDistance, bucket.size()); ++i)
            Object::PrefetchInstanceIDNoLock(bucket[i].instanceID);
        for (size_t i = 0; i < bucket.size(); ++i)
        {
            Entry& entry = bucket[i];
            if (i + kPrefetchDistance < bucket.size())
                Object::PrefetchInstanceIDNoLock(bucket[i + kPrefetchDistance].instanceID);
            if (Object::RegisterLoadedObjectNoLock(entry.object))
            {
                *kept++ = entry;
                continue;
            }
            ErrorString(Format("Could not register a loaded object of class '%s' with instance ID %d: the ID belongs to another object",
                               Object::ClassIDToString(entry.classID).c_str(), int(entry.instanceID)));
        }
        bucket.erase(kept, bucket.end());
    }
    UnlockObjectCreation();

    std::vector<Object*> objects;
    objects.reserve(GetSize());
    for (const std::vector<Entry>& bucket : m_Buckets)
    {
        for (const Entry& entry : bucket)
            objects.push_back(entry.object);
    }
    std::vector<Component*> orphans;
    RepairLoadedHierarchyLinks(objects.data(), objects.size(), orphans);
    if (orphans.empty())
        return;
    std::unordered_set<SInt32> dropped;
    for (Component* orphan : orphans)
        dropped.insert(orphan->GetInstanceID());
    for (std::vector<Entry>& bucket : m_Buckets)
        bucket.erase(std::remove_if(bucket.begin(), bucket.end(), [&dropped](const Entry& entry) { return dropped.count(entry.instanceID) != 0; }),
                     bucket.end());
    for (Component* orphan : orphans)
        DropLoadedObject(*orphan);
}

void CompleteLoadQueue::RunBucket(int bucket, int awakeMode)
{
    // Objects destroyed by an earlier completion no longer resolve and are skipped.
    const std::vector<Entry>& entries = m_Buckets[bucket];
    for (size_t i = 0; i < std::min(kPrefetchDistance, entries.size()); ++i)
        Object::PrefetchInstanceIDNoLock(entries[i].instanceID);
    for (size_t i = 0; i < entries.size(); ++i)
    {
        // The look-up's slot, fetched ahead as for registering (only a hint: a completion that
        // grows the table makes it a wasted fetch).
        if (i + kPrefetchDistance < entries.size())
            Object::PrefetchInstanceIDNoLock(entries[i + kPrefetchDistance].instanceID);
        if (Object* object = InstanceIDToObject(entries[i].instanceID))
            object->CompleteLoad(awakeMode);
    }
}

void CompleteLoadQueue::Run(int awakeMode)
{
    for (int bucket = 0; bucket < kScriptComponentBucket; ++bucket)
        RunBucket(bucket, awakeMode);

    // Orders are read after the earlier buckets ran, through the instance IDs: a script component
    // destroyed by an earlier completion is never touched again.
    struct Keyed
    {
        int order;
        Entry entry;
    };
    std::vector<Entry>& scripts = m_Buckets[kScriptComponentBucket];
    std::vector<Keyed> keyed;
    keyed.reserve(scripts.size());
    for (const Entry& entry : scripts)
    {
        Object* object = InstanceIDToObject(entry.instanceID);
        keyed.push_back(Keyed{object != nullptr ? ExecutionOrderOf(*object) : 0, entry});
    }
    std::sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
        if (a.order != b.order)
            return a.order < b.order;
        return a.entry.instanceID > b.entry.instanceID;
    });
    for (size_t i = 0; i < keyed.size(); ++i)
        scripts[i] = keyed[i].entry;
    RunBucket(kScriptComponentBucket, awakeMode);
}

void CompleteLoadQueue::SortAndRunBucket(int bucket, int awakeMode)
{
    if (!IsValidBucket(bucket))
        return;
    // Objects read from one file mostly come in instance-ID order already.
    std::vector<Entry>& entries = m_Buckets[bucket];
    if (!std::is_sorted(entries.begin(), entries.end(), ByInstanceID))
        std::sort(entries.begin(), entries.end(), ByInstanceID);
    RunBucket(bucket, awakeMode);
}

void CompleteLoadQueue::SortAndRunAll(int awakeMode)
{
    for (int bucket = 0; bucket < kBucketCount; ++bucket)
        SortAndRunBucket(bucket, awakeMode);
}

void CompleteLoadQueue::ClearBucket(int bucket)
{
    if (IsValidBucket(bucket))
        std::vector<Entry>().swap(m_Buckets[bucket]);
}

void CompleteLoadQueue::Clear()
{
    for (int bucket = 0; bucket < kBucketCount; ++bucket)
        ClearBucket(bucket);
}

size_t CompleteLoadQueue::GetSize() const
{
    size_t size = 0;
    for (const std::vector<Entry>& bucket : m_Buckets)
        size += bucket.size();
    return size;
}
