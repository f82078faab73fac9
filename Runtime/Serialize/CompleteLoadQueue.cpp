#include "Runtime/Serialize/CompleteLoadQueue.h"

#include "Runtime/BaseClasses/Component.h"
#include "Runtime/BaseClasses/HierarchyRepair.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/BaseClasses/PersistentManagerBackend.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Runtime/Utilities/Format.h"
#include "Runtime/Utilities/LogAssert.h"

#include <algorithm>
#include <memory>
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
    m_AllRegistered = false;
    m_AllLoaded = false;
    const int classID = object.GetClassID();
    m_Buckets[GetBucketForClassID(classID)].push_back(Entry{&object, object.GetInstanceID(), classID});
}


namespace
{
// Completing is bound by cache misses on the objects and, where the look-up is made, on the
// instance-ID table's slots, which the IDs' hash scatters: both are fetched this many entries
// ahead, far enough for the misses of many entries to be under way at once.
const size_t kPrefetchDistance = 48;

// The entry's slot in the instance-ID table (unless the look-up will be skipped) and its object.
void PrefetchEntry(const CompleteLoadQueue::Entry& entry, bool slot)
{
    if (slot)
        Object::PrefetchInstanceIDNoLock(entry.instanceID);
    // Only a hint: the object may have gone since the entry was added (a fetch never faults).
    __builtin_prefetch(entry.object, 1);
}

// The classes whose loaded links RepairLoadedHierarchyLinks looks at; it passes over all others.
bool HasHierarchyLinks(int classID)
{
    return Object::IsDerivedFrom(classID, ClassID(GameObject)) || Object::IsDerivedFrom(classID, ClassID(Component));
}
} // namespace

void CompleteLoadQueue::RegisterAll()
{
    std::vector<Object*> all;
    all.reserve(GetSize());
    std::vector<int> classIDs;
    std::vector<SInt32> instanceIDs;
    // The objects the repair below looks at, in queue order (the others would only be read again):
    // with the classes known they are picked in the same pass, for the case that every entry is
    // registered.
    std::vector<Object*> objects;
    int linksClassID = -1;
    bool links = false;
    auto pickLinked = [&](const Entry& entry) {
        if (entry.classID != linksClassID)
        {
            linksClassID = entry.classID;
            links = HasHierarchyLinks(entry.classID);
        }
        if (links)
            objects.push_back(entry.object);
    };
    if (m_AllLoaded)
    {
        classIDs.reserve(GetSize());
        instanceIDs.reserve(GetSize());
    }
    for (const std::vector<Entry>& bucket : m_Buckets)
    {
        for (const Entry& entry : bucket)
        {
            all.push_back(entry.object);
            if (m_AllLoaded)
            {
                classIDs.push_back(entry.classID);
                instanceIDs.push_back(entry.instanceID);
                pickLinked(entry);
            }
        }
    }
    classIDs.resize(all.size());
    std::unique_ptr<bool[]> registered(new bool[all.size()]);
    LockObjectCreation();
    Object::RegisterLoadedObjectsNoLock(all.data(), all.size(), classIDs.data(), registered.get(),
                                        m_AllLoaded ? instanceIDs.data() : nullptr);
    m_AllRegistered = true;
    m_Loaded = true;
    m_RegisteredAtRemoval = Object::GetInstanceIDRemovalCount();
    UnlockObjectCreation();

    // In queue order: the refused entries are logged and leave the queue; the others keep the class
    // registration wrote, for the repair below. Entries that all came by reading and were all
    // registered stay as they are.
    const bool allRegistered = std::find(registered.get(), registered.get() + all.size(), false) == registered.get() + all.size();
    size_t index = 0;
    for (std::vector<Entry>& bucket : m_Buckets)
    {
        if (allRegistered && m_AllLoaded)
            break;
        auto kept = bucket.begin();
        for (Entry& entry : bucket)
        {
            const size_t i = index++;
            if (registered[i])
            {
                entry.classID = classIDs[i];
                *kept++ = entry;
                continue;
            }
            ErrorString(Format("Could not register a loaded object of class '%s' with instance ID %d: the ID belongs to another object",
                               Object::ClassIDToString(entry.classID).c_str(), int(entry.instanceID)));
            // Handed over by loading, the object is the queue's: nothing else will free it.
            if (m_AllLoaded)
                Object::DeleteUnregisteredObject(entry.object);
        }
        bucket.erase(kept, bucket.end());
    }

    if (!allRegistered || !m_AllLoaded)
    {
        objects.clear();
        linksClassID = -1;
        for (const std::vector<Entry>& bucket : m_Buckets)
        {
            for (const Entry& entry : bucket)
                pickLinked(entry);
        }
    }
    std::vector<Component*> orphans;
    RepairLoadedHierarchyLinks(objects.data(), objects.size(), orphans);
    if (!orphans.empty())
    {
        std::unordered_set<SInt32> dropped;
        for (Component* orphan : orphans)
            dropped.insert(orphan->GetInstanceID());
        for (std::vector<Entry>& bucket : m_Buckets)
            bucket.erase(std::remove_if(bucket.begin(), bucket.end(), [&dropped](const Entry& entry) { return dropped.count(entry.instanceID) != 0; }),
                         bucket.end());
        for (Component* orphan : orphans)
            DropLoadedObject(*orphan);
    }

    // While nothing has left the table since registering (no orphan went, no object loaded by the
    // repair dropped one), every entry still holds its registered object: the check goes over the
    // objects themselves instead of looking each up.
    const bool live = Object::GetInstanceIDRemovalCount() == m_RegisteredAtRemoval;
    // No entry left the queue: the lists made for registering are the entries' own.
    if (allRegistered && m_AllLoaded && orphans.empty())
    {
        CheckLoadedObjects(live ? all.data() : nullptr, instanceIDs.data(), instanceIDs.size(), classIDs.data());
        return;
    }
    std::vector<Object*> leftObjects;
    std::vector<SInt32> leftIDs;
    if (live)
        leftObjects.reserve(GetSize());
    leftIDs.reserve(GetSize());
    for (const std::vector<Entry>& bucket : m_Buckets)
    {
        for (const Entry& entry : bucket)
        {
            if (live)
                leftObjects.push_back(entry.object);
            leftIDs.push_back(entry.instanceID);
        }
    }
    CheckLoadedObjects(live ? leftObjects.data() : nullptr, leftIDs.data(), leftIDs.size());
}

void CompleteLoadQueue::RunBucket(int bucket, int awakeMode)
{
    // Objects destroyed by an earlier completion no longer resolve and are skipped.
    const std::vector<Entry>& entries = m_Buckets[bucket];
    // While no object has left the table since RegisterAll, each entry's ID still names the entry's
    // object and the look-up can be skipped; any removal (a completion destroying an object) brings
    // the look-ups back.
    auto registered = [this] { return m_AllRegistered && Object::GetInstanceIDRemovalCount() == m_RegisteredAtRemoval; };
    for (size_t i = 0; i < std::min(kPrefetchDistance, entries.size()); ++i)
        PrefetchEntry(entries[i], !registered());
    for (size_t i = 0; i < entries.size(); ++i)
    {
        // A load given up completes nothing more; an activation or a clone always finishes.
        if (m_Loaded && IsLoadAbandoned())
            return;
        // The look-up's slot and the object, fetched ahead as for registering (only a hint: a
        // completion that grows the table makes it a wasted fetch).
        const bool skipLookUp = registered();
        if (i + kPrefetchDistance < entries.size())
            PrefetchEntry(entries[i + kPrefetchDistance], !skipLookUp);
        if (Object* object = skipLookUp ? entries[i].object : InstanceIDToObject(entries[i].instanceID))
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
    m_AllRegistered = false;
    m_Loaded = false;
    m_AllLoaded = true;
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
