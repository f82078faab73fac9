/*
 * Finds loaded engine objects that nothing reaches and destroys them in one blocking pass. A
 * snapshot of the loaded objects is taken and its roots are marked, the rest are indexed by
 * instance ID, marks spread through a stack until it is empty, and what stays unmarked is
 * destroyed. Native references, remapping transfers and the scripting walk all report instance IDs
 * to one lookup, which ignores IDs it does not know. The map and the stack hold positions in the
 * snapshot list, so the list may not be reordered after the first step.
 */
#include "Runtime/Misc/UnloadUnusedAssets.h"

#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/BaseClasses/IntHashMap.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/PersistentManagerBackend.h"
#include "Runtime/Dynamics/Collider.h"
#include "Runtime/Mono/Coroutine.h"
#include "Runtime/Mono/IlvarLiveness.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoRuntime.h"
#include "Runtime/Mono/ScriptingManager.h"
#include "Runtime/Mono/ScriptingObjectLink.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Runtime/Serialize/TransferFunctions/RemapPPtrTransfer.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/LogAssert.h"

#include <chrono>

namespace
{
// Hide flag of objects that are not saved: they are roots.
const int kHideFlagDontSave = 4;

// Whether the component's game object, as loaded now, belongs to a file (nothing is loaded here).
bool HasPersistentGameObject(const Component& component)
{
    const Object* gameObject = Object::IDToPointer(component.GetGameObjectInstanceID());
    return gameObject != nullptr && gameObject->IsPersistent();
}

// Objects of these classes are marked but not followed: their references keep nothing alive (the
// resources table, bundles and preload data name assets that are read again on demand).
bool IsLeafClass(int classID)
{
    switch (classID)
    {
        case ClassID(Texture):
        case ClassID(Texture2D):
        case ClassID(Mesh):
        case ClassID(TagManager):
        case ClassID(RenderTexture):
        case ClassID(Cubemap):
        case ClassID(ScriptMapper):
        case ClassID(MonoScript):
        case ClassID(Texture3D):
        case ClassID(AssetBundle):
        case ClassID(ResourceManager):
        case ClassID(NetworkManager):
        case ClassID(PreloadData):
            return true;
        default:
            return false;
    }
}

struct Entry
{
    Object* object;
    SInt32 instanceID;
    UInt16 classID;
    bool persistent;
    bool marked;
};

double Milliseconds(std::chrono::steady_clock::time_point from, std::chrono::steady_clock::time_point to)
{
    return std::chrono::duration<double, std::milli>(to - from).count();
}

class Collection;

// Marks every object an object's reference-remapping transfer visits; the references stay.
class GenericSlowGarbageCollector : public GenerateIDFunctor
{
public:
    explicit GenericSlowGarbageCollector(Collection& collection) : m_Collection(collection) {}
    SInt32 GenerateInstanceID(SInt32 instanceID, TransferMetaFlags metaFlags) override;

private:
    Collection& m_Collection;
};

class Collection
{
public:
    void Run();
    void MarkID(SInt32 instanceID);
    void Mark(const Object* object)
    {
        if (object != nullptr)
            MarkID(object->GetInstanceID());
    }

private:
    void FindLiveObjects();
    void CreateObjectMapping();
    void MarkObjects();
    void DeleteObjects();
    void MarkEntry(size_t index);
    void FollowReferences(Entry& entry);
    void WalkScriptReferences(MonoBehaviour& behaviour);

    std::vector<Entry> m_Entries;
    std::vector<size_t> m_MarkStack;
    // Null until the roots are known. MarkID does nothing before that, while MarkEntry works by
    // list index and needs no map.
    std::unique_ptr<UnusedAssetIDMap> m_Mapping;
    LivenessState* m_Liveness = nullptr;
    size_t m_ObjectsBefore = 0;
};

SInt32 GenericSlowGarbageCollector::GenerateInstanceID(SInt32 instanceID, TransferMetaFlags)
{
    // The ID goes back unchanged, so a transfer meant to rewrite references leaves the object as
    // it was.
    m_Collection.MarkID(instanceID);
    return instanceID;
}

// What the scripting runtime reaches: the engine objects behind the managed objects. The world of
// managed code is stopped: nothing here may allocate managed objects.
void MarkReachedManagedObjects(ScriptingObjectPtr* objects, int count, void* collection)
{
    for (int i = 0; i < count; ++i)
        static_cast<Collection*>(collection)->MarkID(GetInstanceIDFromManagedObject(objects[i]));
}

void Collection::FindLiveObjects()
{
    std::vector<Object*> objects;
    Object::FindAllDerivedObjects(ClassID(Object), &objects, false);
    m_ObjectsBefore = objects.size();
    m_Entries.reserve(objects.size());
    for (Object* object : objects)
        m_Entries.push_back({object, object->GetInstanceID(), UInt16(object->GetClassID() & 0xFFF), object->IsPersistent(), false});

    for (size_t i = 0; i < m_Entries.size();)
    {
        Entry& entry = m_Entries[i];
        // Scene game objects and transforms stay; their components reach them. A transform made for
        // a game object of a file (the one a damaged file's repair adds) is a root like any other
        // component made at run time: the game object may not go before it.
        if (!entry.persistent && (entry.classID == ClassID(GameObject) ||
                                  (entry.classID == ClassID(Transform) && !HasPersistentGameObject(*static_cast<Component*>(entry.object)))))
        {
            // The last entry fills the gap and is examined next, since i does not advance. Indexes
            // already on the mark stack are all below i, so the move does not disturb them. A
            // dropped object is no longer a candidate for deletion.
            entry = m_Entries.back();
            m_Entries.pop_back();
            continue;
        }
        bool root = false;
        // A run-time MonoBehaviour is a root only when it sits on a game object; with game object
        // ID 0 it stands alone and has to be referenced to survive.
        if (!entry.persistent && Object::IsDerivedFrom(entry.classID, ClassID(Component)))
            root = entry.classID != ClassID(MonoBehaviour) || static_cast<Component*>(entry.object)->GetGameObjectInstanceID() != 0;
        else if (entry.classID == ClassID(AssetBundle))
            root = true;
        else if ((entry.object->GetHideFlags() & kHideFlagDontSave) != 0)
            root = true;
        if (root)
            MarkEntry(i);
        ++i;
    }
}

void Collection::CreateObjectMapping()
{
    // Marked entries are left out of the map, so a reference to a root ends at the lookup, but
    // they still count towards the largest ID. Starting from 0 keeps the size valid when every ID
    // is negative.
    SInt32 largest = 0;
    for (const Entry& entry : m_Entries)
        largest = std::max(largest, entry.instanceID);
    m_Mapping.reset(new UnusedAssetIDMap(largest));
    for (size_t i = 0; i < m_Entries.size(); ++i)
    {
        if (!m_Entries[i].marked)
            m_Mapping->Insert(m_Entries[i].instanceID, int(i));
    }
}

// The mark is set before the push, so an object enters the stack at most once and reference cycles
// end: for A to B to A, the second visit to A returns at the test. Leaf classes get the mark but
// not the push.
void Collection::MarkEntry(size_t index)
{
    Entry& entry = m_Entries[index];
    if (entry.marked)
        return;
    entry.marked = true;
    if (!IsLeafClass(entry.classID))
        m_MarkStack.push_back(index);
}

void Collection::MarkID(SInt32 instanceID)
{
    if (instanceID == 0 || m_Mapping == nullptr)
        return;
    // Not found covers objects that are not loaded, scene game objects dropped from the list, and
    // roots; none of them needs a mark.
    const int index = m_Mapping->Find(instanceID);
    if (index >= 0)
        MarkEntry(size_t(index));
}

void Collection::WalkScriptReferences(MonoBehaviour& behaviour)
{
    if (m_Liveness == nullptr)
        return;
    if (ScriptingObjectPtr instance = behaviour.GetInstance())
        LivenessCalculationFromRoot(instance, m_Liveness);
    // A suspended coroutine's locals live in its enumerator.
    List<Coroutine>& coroutines = behaviour.GetCoroutines();
    for (ListNode<Coroutine>* node = coroutines.Begin(); node != coroutines.End(); node = node->GetNext())
    {
        if (ScriptingObjectPtr enumerator = node->GetData()->enumerator)
            LivenessCalculationFromRoot(enumerator, m_Liveness);
    }
}

// The common classes by their native fields; every other class by its remapping transfer. The mesh
// renderer, mesh filter and mesh collider (not yet native classes of their own) take that path too,
// which visits the same references: game object, materials, static-batching root, shared mesh and
// physic material.
void Collection::FollowReferences(Entry& entry)
{
    Object& object = *entry.object;
    switch (entry.classID)
    {
        case ClassID(GameObject):
        {
            GameObject& gameObject = static_cast<GameObject&>(object);
            for (int i = 0; i < gameObject.GetComponentCount(); ++i)
                Mark(gameObject.GetComponentPtrAtIndex(i));
            return;
        }
        case ClassID(Transform):
        {
            Transform& transform = static_cast<Transform&>(object);
            // Following game object, children and parent makes a file's hierarchy live or go as a
            // whole: a reference to one child's transform climbs to the parent and from there
            // reaches the siblings and their components.
            Mark(transform.GetGameObject());
            for (int i = 0; i < transform.GetChildCount(); ++i)
                Mark(transform.GetChild(i));
            Mark(transform.GetParent());
            return;
        }
        case ClassID(MonoBehaviour):
        {
            MonoBehaviour& behaviour = static_cast<MonoBehaviour&>(object);
            MarkID(behaviour.GetGameObjectInstanceID());
            MarkID(behaviour.GetScript().GetInstanceID());
            WalkScriptReferences(behaviour);
            return;
        }
        case ClassID(BoxCollider):
        {
            Collider& collider = static_cast<Collider&>(object);
            MarkID(collider.GetGameObjectInstanceID());
            MarkID(collider.GetMaterial().GetInstanceID());
            return;
        }
        default:
        {
            GenericSlowGarbageCollector collector(*this);
            RemapPPtrTransfer remap(kNoTransferInstructionFlags, false);
            remap.SetGenerateIDFunctor(&collector);
            object.TransferRemap(remap);
            return;
        }
    }
}

void Collection::MarkObjects()
{
    // Managers are roots besides those FindLiveObjects chose; an empty slot gives null, which Mark
    // skips.
    for (int slot = 0; slot < ManagerContext::kManagerCount; ++slot)
        Mark(GetManagerSlot(slot));

    // The walk needs a running runtime, a scripting manager and a filled class table. If one is
    // missing the filter is null, no walk is begun, and marking goes on through native references
    // alone.
    ScriptingManager* scripting = IsMonoRuntimeRunning() ? GetScriptingManagerPtr() : nullptr;
    ScriptingClassPtr filter = scripting != nullptr && scripting->GetClassTableSize() > 0 ? scripting->ClassIDToScriptingClass(ClassID(Object)) : nullptr;
    if (filter != nullptr)
    {
        // The state must exist before the loop, because WalkScriptReferences uses it for each
        // MonoBehaviour taken from the stack. Statics belong to no engine object, so they are
        // walked once here.
        m_Liveness = LivenessCalculationBegin(filter, int(m_Entries.size()), &MarkReachedManagedObjects, this);
        LivenessCalculationFromStatics(m_Liveness);
    }

    while (!m_MarkStack.empty())
    {
        // Popped before it is followed, because FollowReferences pushes onto the same stack. The
        // entry reference stays valid meanwhile, as nothing adds to m_Entries after the snapshot.
        const size_t index = m_MarkStack.back();
        m_MarkStack.pop_back();
        FollowReferences(m_Entries[index]);
    }

    if (m_Liveness != nullptr)
    {
        LivenessCalculationEnd(m_Liveness);
        m_Liveness = nullptr;
    }
}

// Collects, notifies, then destroys: this function destroys nothing until the unused
// MonoBehaviours have had their call.
void Collection::DeleteObjects()
{
    std::vector<SInt32> unused;
    std::vector<SInt32> scripts;
    for (const Entry& entry : m_Entries)
    {
        if (entry.marked)
            continue;
        unused.push_back(entry.instanceID);
        if (entry.classID == ClassID(MonoBehaviour))
            scripts.push_back(entry.instanceID);
    }
    for (SInt32 instanceID : scripts)
    {
        // Looked up again by ID because an earlier call may have destroyed this object; null then
        // skips it.
        if (MonoBehaviour* behaviour = dynamic_cast<MonoBehaviour*>(Object::IDToPointer(instanceID)))
            behaviour->WillUnloadScriptableObject();
    }
    if (!unused.empty())
        DestroyObjectsByID(unused.data(), int(unused.size()));
}

void Collection::Run()
{
    typedef std::chrono::steady_clock Clock;
    const Clock::time_point start = Clock::now();
    FindLiveObjects();
    const Clock::time_point found = Clock::now();
    CreateObjectMapping();
    const Clock::time_point mapped = Clock::now();
    MarkObjects();
    const Clock::time_point marked = Clock::now();
    DeleteObjects();
    const Clock::time_point deleted = Clock::now();

    if (PersistentManager* persistent = GetPersistentManagerPtr())
        persistent->UnloadUnusedFiles();

    // The reported number is a difference of counts, not the length of the unused list: 1200
    // objects before and 1150 after print 50, and objects that callbacks create or destroy on the
    // way change it.
    const size_t after = size_t(Object::FindAllDerivedObjectIDs(ClassID(Object), nullptr, false));
    ConsolePrintf("\nUnloading %d unused Assets to reduce memory usage. Loaded Objects now: %d.\n", int(m_ObjectsBefore) - int(after), int(after));
    ConsolePrintf("Total: %f ms (FindLiveObjects: %f ms CreateObjectMapping: %f ms MarkObjects: %f ms  DeleteObjects: %f ms)\n\n",
                  Milliseconds(start, deleted), Milliseconds(start, found), Milliseconds(found, mapped), Milliseconds(mapped, marked),
                  Milliseconds(marked, deleted));
}
} // namespace

// ---- The instance-ID mapping ----

UnusedAssetIDMap::UnusedAssetIDMap(SInt32 largestPositiveID) : m_UseDirect(largestPositiveID < kDirectLimit)
{
    // One slot more than the largest ID, so an ID is its own index: 500 gives 501 slots, with slot
    // 0 unused.
    if (m_UseDirect)
        m_Direct.assign(size_t(std::max(largestPositiveID, 0)) + 1, -1);
    // Made in both forms, since negative IDs go to the buckets even when positive ones use the
    // array.
    m_Buckets.assign(size_t(IntHashMap::kMinimumBuckets), Bucket{IntHashMap::kEmptyKey, -1});
}

void UnusedAssetIDMap::Rehash(size_t bucketCount)
{
    // bucketCount must be a power of two, as Insert masks the hash with the size minus one. Insert
    // counts the entries afresh, hence the reset to 0, and does not grow again here because the
    // new size already fits them.
    std::vector<Bucket> old(bucketCount, Bucket{IntHashMap::kEmptyKey, -1});
    old.swap(m_Buckets);
    m_Entries = 0;
    for (const Bucket& bucket : old)
    {
        if (bucket.key != IntHashMap::kEmptyKey && bucket.key != IntHashMap::kDeletedKey)
            Insert(bucket.key, bucket.value);
    }
}

void UnusedAssetIDMap::Insert(SInt32 instanceID, int index)
{
    if (instanceID == 0)
        return;
    if (m_UseDirect && instanceID > 0)
    {
        // An ID beyond the array is dropped silently, so the constructor's argument has to cover
        // every positive ID that will be inserted.
        if (size_t(instanceID) < m_Direct.size())
            m_Direct[size_t(instanceID)] = index;
        return;
    }
    // At least half the buckets stay empty, which lets every probe end. With 32 buckets the 17th
    // entry needs 34 and doubles the table to 64. The test precedes the key search, so overwriting
    // an existing ID can also cause growth.
    if ((m_Entries + 1) * 2 > m_Buckets.size())
    {
        size_t buckets = m_Buckets.size();
        while ((m_Entries + 1) * 2 > buckets)
            buckets *= 2;
        Rehash(buckets);
    }
    const size_t mask = m_Buckets.size() - 1;
    size_t bucket = IntHashMap::Hash(instanceID) & mask;
    // The step grows by one each time, giving offsets 1, 3, 6, 10 from the first bucket; with a
    // power-of-two size this reaches every bucket.
    for (size_t step = 1; m_Buckets[bucket].key != IntHashMap::kEmptyKey; ++step)
    {
        if (m_Buckets[bucket].key == instanceID)
        {
            m_Buckets[bucket].value = index;
            return;
        }
        bucket = (bucket + step) & mask;
    }
    m_Buckets[bucket] = Bucket{instanceID, index};
    ++m_Entries;
}

int UnusedAssetIDMap::Find(SInt32 instanceID) const
{
    if (instanceID == 0)
        return -1;
    if (m_UseDirect && instanceID > 0)
        return size_t(instanceID) < m_Direct.size() ? m_Direct[size_t(instanceID)] : -1;
    // Must follow the same probe order as Insert. An empty bucket proves the ID absent, because
    // Insert would have used it.
    const size_t mask = m_Buckets.size() - 1;
    size_t bucket = IntHashMap::Hash(instanceID) & mask;
    for (size_t step = 1; m_Buckets[bucket].key != IntHashMap::kEmptyKey; ++step)
    {
        if (m_Buckets[bucket].key == instanceID)
            return m_Buckets[bucket].value;
        bucket = (bucket + step) & mask;
    }
    return -1;
}

// ---- Entry points ----

void UnloadUnusedAssets()
{
    Collection collection;
    collection.Run();
}

void UnloadUnusedAssetsOperation::IntegrateMainThread()
{
    // The whole collection runs inside this call, so the frame that integrates the operation bears
    // all its cost.
    UnloadUnusedAssets();
    SetProgress(1.0f);
    // The done flag's release store publishes the collection's results and the progress.
    SetDone();
}

UnloadUnusedAssetsOperation* CreateUnloadUnusedAssetsOperation()
{
    UnloadUnusedAssetsOperation* operation = new UnloadUnusedAssetsOperation();
    GetPreloadManager().AddToQueue(operation);
    return operation;
}
