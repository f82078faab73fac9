#include "Runtime/BaseClasses/Object.h"

#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/BaseClasses/IntHashMap.h"
#include "Runtime/BaseClasses/PersistentManagerBackend.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Utilities/Format.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/MemoryPool.h"
#include "Runtime/Utilities/StartupShutdownPair.h"

#include <algorithm>

std::atomic<UInt64> gInstanceIDRemovals{0};

struct Object::EventEntry
{
    void* userData;
    EventEntry* next;
    // Null once removed while the list is being invoked; swept afterwards.
    EventCallback* callback;
};

namespace
{
// Bucket count the instance-ID table starts at. It grows with the objects made; a load reserves
// room for its objects before it registers them. A pass over every object (finding the objects of
// a class) walks every bucket: a table sized ahead for a large scene made each such pass at start
// walk two megabytes of empty buckets.
const size_t kInstanceIDTableBuckets = IntHashMap::kMinimumBuckets;
// Run-time IDs continue below this once the persistent manager exists.
const SInt32 kReservedRuntimeInstanceIDs = -10000;

IntHashMap* gIDToPointer = nullptr;

void CountInstanceIDRemoval()
{
    gInstanceIDRemovals.store(gInstanceIDRemovals.load(std::memory_order_relaxed) + 1, std::memory_order_release);
}

// Destroying many objects mostly walks the table in bucket order (a loop over the objects
// FindAllDerivedObjects listed), and each destruction starts with a cache miss on its object that
// the loop, a few hundred instructions per object, cannot overlap with the next. So a destruction
// fetches the objects of the next buckets ahead, each bucket once while the walk goes forward: a
// hint only, worth a few wasted fetches when objects go in any other order. Reading those buckets
// would itself wait on memory (the table is far larger than the caches, and the walk too slow
// and too scattered otherwise for the processor to stream it), so the buckets' own lines are
// fetched further ahead still. Under the object mutex, like the table itself.
const size_t kDestroyLookAheadBuckets = 16;
// 16 bytes a bucket: 64 buckets are 16 cache lines, some 25 destructions at the table's load.
const size_t kDestroyBucketLookAhead = 64;
// Objects this near, fetched a few destructions ago, are read for their blocks: the allocator
// fetches its record of each (the free reads it, and it lies far from the block).
const size_t kDestroyRecordLookAheadBuckets = 8;
size_t gDestroyRecordsFetchedUpTo = 0;
// What is fetched of each object: its allocation header before it (read by the free) and its
// first two cache lines, which hold the base object and most classes' own fields.
const size_t kDestroyFetchBefore = 8;
const size_t kDestroyFetchAfter = 128;
size_t gDestroyFetchedUpTo = 0;

void PrefetchObjectsDestroyedNext(const IntHashMap& map, size_t bucket)
{
    const bool continuing = gDestroyFetchedUpTo > bucket && gDestroyFetchedUpTo <= bucket + kDestroyLookAheadBuckets;
    const size_t first = continuing ? gDestroyFetchedUpTo : bucket + 1;
    const size_t end = bucket + 1 + kDestroyLookAheadBuckets;
    map.PrefetchValues(first, end, kDestroyFetchBefore, kDestroyFetchAfter);
    map.PrefetchBuckets(first + kDestroyBucketLookAhead, end + kDestroyBucketLookAhead);
    gDestroyFetchedUpTo = end;

    // Only objects fetched by an earlier call: a jump elsewhere starts the records afresh.
    const size_t recordsEnd = bucket + 1 + kDestroyRecordLookAheadBuckets;
    if (!continuing)
    {
        gDestroyRecordsFetchedUpTo = recordsEnd;
        return;
    }
    const size_t recordsFirst = gDestroyRecordsFetchedUpTo > bucket && gDestroyRecordsFetchedUpTo <= recordsEnd ? gDestroyRecordsFetchedUpTo : bucket + 1;
    MemoryManager& memory = GetMemoryManager();
    for (size_t next = recordsFirst; next < recordsEnd; ++next)
    {
        if (const Object* object = map.ValueAt(next))
        {
            const void* storage = dynamic_cast<const void*>(object);
            memory.PrefetchBlockRecord(storage, object->GetMemoryLabel());
            // The blocks an object's fields hold (strings, arrays) were mostly made right after it,
            // when it was read: a record line covers 8 KB of addresses, so theirs is most often the
            // one of the object's own address.
            memory.PrefetchBlockRecord(storage, kMemNewDelete);
        }
    }
    gDestroyRecordsFetchedUpTo = recordsEnd;
}
SInt32 gLowestInstanceID = -10;
bool gImmediateDestroyForbidden = false;

// A long list destroyed by ID (DestroyObjectsByIDNoLock) goes through memory in address order and
// leaves the table's entries of the objects it deletes in place, erasing them afterwards in the
// order the IDs were listed: the table is far larger than the caches, and in address order each
// erase would be a miss on a random slot. Meanwhile the entries' objects no longer exist, so every
// reader of the table passes over the objects this list records as deleted.
struct DoomedObject
{
    uintptr_t address;
    SInt32 instanceID;
    UInt32 state;
};
enum DoomedState : UInt32
{
    kDoomedListed = 0,
    // Deleted by the batch; its table entry waits to be erased.
    kDoomedDeleted = 1,
    // Unregistered elsewhere (a destructor destroyed it, or its entry was taken over): passed over.
    kDoomedGone = 2,
};
struct DestructionBatch
{
    // Ascending by address, one entry an object.
    std::vector<DoomedObject>* doomed = nullptr;
    // An object was registered under an ID of its own choosing while the batch ran.
    bool registeredGivenID = false;
};
DestructionBatch* gDestructionBatch = nullptr;

DoomedObject* FindDoomed(const void* object, SInt32 instanceID)
{
    std::vector<DoomedObject>& doomed = *gDestructionBatch->doomed;
    const uintptr_t address = reinterpret_cast<uintptr_t>(object);
    const auto found = std::lower_bound(doomed.begin(), doomed.end(), address,
                                        [](const DoomedObject& entry, uintptr_t key) { return entry.address < key; });
    return found != doomed.end() && found->address == address && found->instanceID == instanceID ? &*found : nullptr;
}

// True when the table's entry (instanceID, object) is one the running batch left behind.
bool IsDeletedByBatch(const void* object, SInt32 instanceID)
{
    if (gDestructionBatch == nullptr || object == nullptr)
        return false;
    const DoomedObject* entry = FindDoomed(object, instanceID);
    return entry != nullptr && entry->state == kDoomedDeleted;
}

// Inserts under an ID the caller chose. An entry the running batch left behind under it is
// erased first (the new object takes the ID over), and the batch then erases its remaining
// entries one by one.
bool InsertGivenInstanceID(IntHashMap& map, SInt32 instanceID, Object* object)
{
    if (gDestructionBatch == nullptr)
        return map.Insert(instanceID, object);
    gDestructionBatch->registeredGivenID = true;
    if (map.Insert(instanceID, object))
        return true;
    Object* existing = map.Find(instanceID);
    DoomedObject* entry = existing != nullptr ? FindDoomed(existing, instanceID) : nullptr;
    if (entry == nullptr || entry->state != kDoomedDeleted)
        return false;
    map.EraseIfValue(instanceID, existing);
    entry->state = kDoomedGone;
    return map.Insert(instanceID, object);
}

Mutex& ObjectMutex()
{
    static Mutex mutex;
    return mutex;
}

IntHashMap& IDMap()
{
    if (gIDToPointer == nullptr)
        gIDToPointer = new IntHashMap(kInstanceIDTableBuckets);
    return *gIDToPointer;
}

// Every event entry comes from this pool (three pointers a block: 24 bytes on this host, 12 where
// pointers are 32-bit). Made on first use or by the runtime's start-up, freed by its clean-up;
// the mutex guards it because objects may be destroyed off the main thread.
const int kEventEntryBubbleSize = 4096;
MemoryPool* gEventEntryPool = nullptr;

Mutex& EventEntryPoolMutex()
{
    static Mutex mutex;
    return mutex;
}

void CreateEventEntryPool()
{
    Mutex::AutoLock lock(EventEntryPoolMutex());
    if (gEventEntryPool == nullptr)
        gEventEntryPool = new MemoryPool("EventManager", int(sizeof(Object::EventEntry)), kEventEntryBubbleSize, kMemBaseObject);
}

// Entries still listed by objects alive after this are forgotten with the pool's memory.
void DestroyEventEntryPool()
{
    Mutex::AutoLock lock(EventEntryPoolMutex());
    delete gEventEntryPool;
    gEventEntryPool = nullptr;
}

struct RegisterEventEntryPoolLifetime
{
    RegisterEventEntryPoolLifetime() { RegisterStartupShutdownPair(CreateEventEntryPool, DestroyEventEntryPool); }
} gRegisterEventEntryPoolLifetime;

Object::EventEntry* NewEventEntry(void* userData, Object::EventEntry* next, Object::EventCallback* callback)
{
    void* block;
    {
        // Engine mutexes are recursive: the pool is made under the same lock.
        Mutex::AutoLock lock(EventEntryPoolMutex());
        CreateEventEntryPool();
        block = gEventEntryPool->Allocate();
    }
    return block != nullptr ? new (block) Object::EventEntry{userData, next, callback} : nullptr;
}

void DeleteEventEntry(Object::EventEntry* entry)
{
    Mutex::AutoLock lock(EventEntryPoolMutex());
    if (gEventEntryPool != nullptr)
        gEventEntryPool->Deallocate(entry);
}

// Objects whose event list is being walked on this thread (listeners may remove entries meanwhile).
thread_local std::vector<const Object*> tInvokingEvents;

bool IsInvokingEvents(const Object* object)
{
    return std::find(tInvokingEvents.begin(), tInvokingEvents.end(), object) != tInvokingEvents.end();
}
} // namespace

void CreateInstanceIDTable()
{
    IDMap();
}

void DestroyInstanceIDTable()
{
    delete gIDToPointer;
    gIDToPointer = nullptr;
    CountInstanceIDRemoval();
}

Object::Object(MemLabelIdentifier label, ObjectCreationMode mode) : m_PackedWord(UInt32(label) & 0x3FFF)
{
}

Object::~Object()
{
    SetCachedScriptingObject(nullptr);
    FreeEventEntries();
}

void Object::InternalRegisterClass()
{
    RegisterClass(ClassID(Object), -1, "Object", int(sizeof(Object)), nullptr, true);
}

void Object::SetHideFlags(int flags)
{
    m_PackedWord = (m_PackedWord & ~(0xFu << 15)) | ((UInt32(flags) & 0xF) << 15);
}

void Object::SetPersistent(bool persistent)
{
    if (persistent)
        m_PackedWord |= 1u << 19;
    else
        m_PackedWord &= ~(1u << 19);
}

void Object::SetAnimationMark(bool mark)
{
    if (mark)
        m_PackedWord |= 1u << 14;
    else
        m_PackedWord &= ~(1u << 14);
}

void Object::SetClassIDBits(int classID)
{
    m_PackedWord = (m_PackedWord & 0xFFFFFu) | (UInt32(classID & 0xFFF) << 20);
}

namespace
{
const ScriptingWrapperHooks* gScriptingWrapperHooks = nullptr;
}

void SetScriptingWrapperHooks(const ScriptingWrapperHooks* hooks)
{
    gScriptingWrapperHooks = hooks;
}

void Object::SetCachedScriptingObject(void* wrapper)
{
    const ScriptingWrapperHooks* hooks = gScriptingWrapperHooks;
    void* previous = m_CachedScriptingObject.load(std::memory_order_relaxed);
    if (previous != nullptr && hooks != nullptr)
        hooks->release(previous, m_ScriptingHandle);
    // Pinned before it is published: a reader on another thread never sees an unpinned wrapper.
    m_ScriptingHandle = wrapper != nullptr && hooks != nullptr ? hooks->pin(wrapper) : 0;
    m_CachedScriptingObject.store(wrapper, std::memory_order_release);
}

// ---- Events ----

MemoryPool* GetEventEntryPool()
{
    return gEventEntryPool;
}

void Object::AddEvent(EventCallback* callback, void* userData)
{
    // Without a block the pool has logged "out of memory!"; the listener is not added.
    if (EventEntry* entry = NewEventEntry(userData, m_EventIndex, callback))
        m_EventIndex = entry;
}

void Object::RemoveEvent(EventCallback* callback, void* userData)
{
    const bool invoking = IsInvokingEvents(this);
    for (EventEntry** link = &m_EventIndex; *link != nullptr; link = &(*link)->next)
    {
        EventEntry* entry = *link;
        if (entry->callback != callback || entry->userData != userData)
            continue;
        if (invoking)
            entry->callback = nullptr;
        else
        {
            *link = entry->next;
            DeleteEventEntry(entry);
        }
        return;
    }
}

bool Object::HasEvent(EventCallback* callback, void* userData) const
{
    for (const EventEntry* entry = m_EventIndex; entry != nullptr; entry = entry->next)
    {
        if (entry->callback == callback && entry->userData == userData)
            return true;
    }
    return false;
}

void Object::InvokeEvent(int eventCode)
{
    // Entries stay allocated while the walk runs: a listener that removes itself, or another entry,
    // only marks it.
    tInvokingEvents.push_back(this);
    for (EventEntry* entry = m_EventIndex; entry != nullptr; entry = entry->next)
    {
        if (entry->callback != nullptr)
            entry->callback(entry->userData, this, eventCode);
    }
    tInvokingEvents.erase(std::find(tInvokingEvents.rbegin(), tInvokingEvents.rend(), this).base() - 1);
    if (!IsInvokingEvents(this))
        SweepRemovedEvents();
}

void Object::SweepRemovedEvents()
{
    for (EventEntry** link = &m_EventIndex; *link != nullptr;)
    {
        EventEntry* entry = *link;
        if (entry->callback == nullptr)
        {
            *link = entry->next;
            DeleteEventEntry(entry);
        }
        else
            link = &entry->next;
    }
}

void Object::FreeEventEntries()
{
    if (m_EventIndex == nullptr)
        return;
    Mutex::AutoLock lock(EventEntryPoolMutex());
    // After the runtime's clean-up the entries went with the pool's bubbles.
    while (m_EventIndex != nullptr && gEventEntryPool != nullptr)
    {
        EventEntry* next = m_EventIndex->next;
        gEventEntryPool->Deallocate(m_EventIndex);
        m_EventIndex = next;
    }
    m_EventIndex = nullptr;
}

// ---- Instance IDs ----

Object* Object::CreateByClassID(int classID, SInt32 instanceID, MemLabelIdentifier label, ObjectCreationMode mode)
{
    const RTTI* rtti = ClassIDToRTTI(classID);
    if (rtti == nullptr || rtti->factory == nullptr)
        return nullptr;
    Object* object = rtti->factory(label, mode);
    if (object == nullptr)
        return nullptr;

    if (instanceID == 0)
    {
        if (mode == kCreateObjectDefaultNoLock)
            AssignNewInstanceIDNoLock(object);
        else
            AssignNewInstanceID(object);
        return object;
    }

    object->m_InstanceID = instanceID;
    object->SetClassIDBits(object->QueryClassID());
    bool registered = true;
    if (mode == kCreateObjectDefaultNoLock)
        registered = RegisterInstanceIDNoLock(object);
    else if (mode == kCreateObjectDefault)
        registered = RegisterInstanceID(object);
    if (!registered)
    {
        ErrorString(Format("Could not create an object of class '%s' with instance ID %d: the ID belongs to another object",
                           rtti->className.c_str(), int(instanceID)));
        object->m_InstanceID = 0;
        DeleteUnregisteredObject(object);
        return nullptr;
    }
    return object;
}

Object* Object::AssignNewInstanceID(Object* object)
{
    Mutex::AutoLock lock(ObjectMutex());
    return AssignNewInstanceIDNoLock(object);
}

Object* Object::AssignNewInstanceIDNoLock(Object* object)
{
    object->SetClassIDBits(object->QueryClassID());
    // An ID taken by an object registered by hand is passed over.
    do
    {
        gLowestInstanceID -= 2;
        object->m_InstanceID = gLowestInstanceID;
    } while (!IDMap().Insert(object->m_InstanceID, object));
    return object;
}

bool Object::RegisterInstanceID(Object* object)
{
    Mutex::AutoLock lock(ObjectMutex());
    return RegisterInstanceIDNoLock(object);
}

void Object::ReserveInstanceIDsNoLock(size_t count)
{
    IDMap().Reserve(IDMap().Size() + count);
}

void Object::PrefetchInstanceIDNoLock(SInt32 instanceID)
{
    IDMap().Prefetch(instanceID);
}


bool Object::RegisterInstanceIDNoLock(Object* object)
{
    if (object->m_InstanceID == 0)
        return false;
    return InsertGivenInstanceID(IDMap(), object->m_InstanceID, object);
}

bool Object::RegisterWithClassIDNoLock(Object* object)
{
    object->SetClassIDBits(object->QueryClassID());
    return RegisterInstanceIDNoLock(object);
}

void Object::RegisterLoadedObjectsNoLock(Object* const* objects, size_t count, int* classIDs, bool* registered,
                                         const SInt32* knownInstanceIDs)
{
    IntHashMap& map = IDMap();
    // Room first: the inserts below then find the table at the size their order is worked out for.
    map.Reserve(map.Size() + count);

    // The objects are visited once, in their order (the order they lie in memory after a load):
    // their class bits, and everything the inserts need, which travels with the sort key.
    struct Keyed
    {
        UInt32 bucket;
        UInt32 index;
        SInt32 instanceID;
        Object* object;
    };
    std::vector<Keyed> order(count);
    const size_t kPrefetchDistance = 32;
    for (size_t i = 0; i < count; ++i)
    {
        Object* object = objects[i];
        registered[i] = false;
        if (knownInstanceIDs != nullptr)
        {
            // Loaded long before, the objects are out of the cache: they are left alone.
            order[i] = Keyed{UInt32(map.HomeBucket(knownInstanceIDs[i])), UInt32(i), knownInstanceIDs[i], object};
            continue;
        }
        if (i + kPrefetchDistance < count)
            __builtin_prefetch(objects[i + kPrefetchDistance], 1);
        object->SetClassIDBits(object->QueryClassID());
        classIDs[i] = object->GetClassID();
        order[i] = Keyed{UInt32(map.HomeBucket(object->m_InstanceID)), UInt32(i), object->m_InstanceID, object};
    }

    // Then the table slice by slice: the objects are grouped, stably, by the slice of 1/2048 of the
    // table their ID's first bucket lies in, so that the inserts of a group stay within a few tens
    // of kilobytes instead of jumping about a table far larger than the caches. An insert's outcome
    // depends only on the keys present, and objects under one ID keep their order, so the first of
    // them is entered as in array order.
    const int kSliceBits = 11;
    const size_t kSlices = size_t(1) << kSliceBits;
    int bucketBits = 0;
    while ((size_t(1) << bucketBits) < map.BucketCount())
        ++bucketBits;
    const int shift = bucketBits > kSliceBits ? bucketBits - kSliceBits : 0;
    std::vector<size_t> starts(kSlices + 1, 0);
    for (const Keyed& keyed : order)
        ++starts[(keyed.bucket >> shift) + 1];
    for (size_t slice = 1; slice <= kSlices; ++slice)
        starts[slice] += starts[slice - 1];
    std::vector<Keyed> grouped(count);
    for (const Keyed& keyed : order)
        grouped[starts[keyed.bucket >> shift]++] = keyed;
    // Within a slice the first buckets are still in no order: they are fetched a few inserts ahead.
    const size_t kBucketPrefetchDistance = 16;
    for (size_t i = 0; i < count; ++i)
    {
        if (i + kBucketPrefetchDistance < count)
            map.PrefetchBucket(grouped[i + kBucketPrefetchDistance].bucket);
        const Keyed& keyed = grouped[i];
        registered[keyed.index] = keyed.instanceID != 0 && InsertGivenInstanceID(map, keyed.instanceID, keyed.object);
    }
}

bool Object::RegisterLoadedObject(Object* object)
{
    Mutex::AutoLock lock(ObjectMutex());
    return RegisterWithClassIDNoLock(object);
}

void Object::SkipReservedInstanceIDs()
{
    Mutex::AutoLock lock(ObjectMutex());
    if (gLowestInstanceID > kReservedRuntimeInstanceIDs)
        gLowestInstanceID = kReservedRuntimeInstanceIDs;
}

Object* Object::IDToPointer(SInt32 instanceID)
{
    Mutex::AutoLock lock(ObjectMutex());
    return IDToPointerNoLock(instanceID);
}

Object* Object::IDToPointerNoLock(SInt32 instanceID)
{
    Object* object = gIDToPointer != nullptr ? gIDToPointer->Find(instanceID) : nullptr;
    return IsDeletedByBatch(object, instanceID) ? nullptr : object;
}

namespace
{
// Calls found(id, object) for every live object deriving from classID; answers their count.
template<class Found>
int VisitDerivedObjects(int classID, Found found)
{
    int count = 0;
    if (gIDToPointer != nullptr)
    {
        gIDToPointer->ForEach([&](SInt32 id, Object* object) {
            if (object != nullptr && !IsDeletedByBatch(object, id) && Object::IsDerivedFrom(object->GetClassID(), classID))
            {
                ++count;
                found(id, object);
            }
        });
    }
    return count;
}
} // namespace

int Object::FindAllDerivedObjectIDs(int classID, std::vector<SInt32>* instanceIDs, bool sort)
{
    Mutex::AutoLock lock(ObjectMutex());
    if (instanceIDs == nullptr)
        return VisitDerivedObjects(classID, [](SInt32, Object*) {});
    const size_t first = instanceIDs->size();
    const int count = VisitDerivedObjects(classID, [&](SInt32 id, Object*) { instanceIDs->push_back(id); });
    if (sort && count > 0)
        std::sort(instanceIDs->begin() + long(first), instanceIDs->end());
    return count;
}

int Object::FindAllDerivedObjects(int classID, std::vector<Object*>* objects, bool sort)
{
    Mutex::AutoLock lock(ObjectMutex());
    if (objects == nullptr)
        return VisitDerivedObjects(classID, [](SInt32, Object*) {});
    const size_t first = objects->size();
    const int count = VisitDerivedObjects(classID, [&](SInt32, Object* object) { objects->push_back(object); });
    if (sort && count > 0)
    {
        std::sort(objects->begin() + long(first), objects->end(),
                  [](const Object* a, const Object* b) { return a->GetInstanceID() < b->GetInstanceID(); });
    }
    return count;
}

void ZeroAliveInstanceIDs(SInt32* instanceIDs, int count)
{
    for (int i = 0; i < count; ++i)
    {
        if (Object::IDToPointerNoLock(instanceIDs[i]) != nullptr)
            instanceIDs[i] = 0;
    }
}

// ---- Destruction ----

void Object::Unregister(Object* object)
{
    UnregisterEntry(object, true);
}

void Object::UnregisterEntry(Object* object, bool fetchTableAhead)
{
    if (object->m_EventIndex != nullptr)
    {
        object->InvokeEvent(kWillDestroyEvent);
        object->FreeEventEntries();
    }
    // Only this object's own entry: an unregistered object may share its ID with a registered one.
    if (gIDToPointer != nullptr)
    {
        const size_t bucket = gIDToPointer->EraseIfValueAt(object->m_InstanceID, object);
        if (bucket != IntHashMap::kNoBucket)
        {
            CountInstanceIDRemoval();
            if (gDestructionBatch != nullptr)
            {
                if (DoomedObject* entry = FindDoomed(object, object->m_InstanceID))
                    entry->state = kDoomedGone;
            }
            // Not while a batch runs: the next buckets may hold objects it deleted.
            if (fetchTableAhead && gDestructionBatch == nullptr)
                PrefetchObjectsDestroyedNext(*gIDToPointer, bucket);
        }
    }
    object->m_InstanceID = 0;
}

namespace
{
// Ascending by address: a least-significant-digit radix sort over the span of the addresses, in
// 16-byte steps (no two objects start closer), 11 bits a pass.
void SortByAddress(std::vector<DoomedObject>& doomed)
{
    if (doomed.size() < 2)
        return;
    uintptr_t lowest = doomed[0].address, highest = doomed[0].address;
    for (const DoomedObject& entry : doomed)
    {
        lowest = std::min(lowest, entry.address);
        highest = std::max(highest, entry.address);
    }
    const uintptr_t span = (highest - lowest) >> 4;
    const int kDigitBits = 11;
    const size_t kDigits = size_t(1) << kDigitBits;
    std::vector<DoomedObject> other(doomed.size());
    std::vector<size_t> starts(kDigits);
    for (int shift = 0; shift == 0 || (shift < 64 && (span >> shift) != 0); shift += kDigitBits)
    {
        std::fill(starts.begin(), starts.end(), 0);
        for (const DoomedObject& entry : doomed)
            ++starts[(((entry.address - lowest) >> 4) >> shift) & (kDigits - 1)];
        size_t next = 0;
        for (size_t& start : starts)
        {
            const size_t count = start;
            start = next;
            next += count;
        }
        for (const DoomedObject& entry : doomed)
            other[starts[(((entry.address - lowest) >> 4) >> shift) & (kDigits - 1)]++] = entry;
        doomed.swap(other);
    }
}
} // namespace

void Object::DestroyObjectsByIDNoLock(const SInt32* instanceIDs, size_t count)
{
    IntHashMap* map = gIDToPointer;
    if (map == nullptr || instanceIDs == nullptr)
        return;
    // A few objects go in the order given, and so does a list destroyed by a destructor of a batch.
    const size_t kSortedFrom = 256;
    if (count < kSortedFrom || gDestructionBatch != nullptr)
    {
        for (size_t i = 0; i < count; ++i)
        {
            if (Object* object = IDToPointerNoLock(instanceIDs[i]))
                DeleteObjectInternal(object);
        }
        return;
    }

    // Many go in address order. In the order of a walk over the table (how unused assets are
    // listed) every object is a cache miss, and so is every free in the system heap, which merges
    // each block with its neighbours. Walking memory upwards, the objects and their blocks come
    // in order; the table is read and erased in the order given.
    const size_t kFetchAhead = 16;
    std::vector<DoomedObject> doomed;
    doomed.reserve(count);
    // Where each ID was found, for its erase (kNoBucket when it names nothing).
    std::vector<size_t> buckets(count);
    for (size_t i = 0; i < count; ++i)
    {
        if (i + kFetchAhead < count)
            map->Prefetch(instanceIDs[i + kFetchAhead]);
        buckets[i] = map->FindBucket(instanceIDs[i]);
        if (Object* object = map->ValueAt(buckets[i]))
            doomed.push_back({reinterpret_cast<uintptr_t>(object), instanceIDs[i], kDoomedListed});
    }
    SortByAddress(doomed);
    // An ID listed twice.
    doomed.erase(std::unique(doomed.begin(), doomed.end(),
                             [](const DoomedObject& a, const DoomedObject& b) { return a.address == b.address; }),
                 doomed.end());

    DestructionBatch batch;
    batch.doomed = &doomed;
    gDestructionBatch = &batch;
    for (DoomedObject& entry : doomed)
    {
        // A destructor may have destroyed objects listed after its own.
        if (entry.state != kDoomedListed)
            continue;
        Object* object = reinterpret_cast<Object*>(entry.address);
        // Its listeners still find it registered.
        if (object->m_EventIndex != nullptr)
        {
            object->InvokeEvent(kWillDestroyEvent);
            object->FreeEventEntries();
            if (entry.state != kDoomedListed)
                continue;
        }
        entry.state = kDoomedDeleted;
        CountInstanceIDRemoval();
        object->m_InstanceID = 0;
        DeleteUnregisteredObject(object);
    }

    // The entries left behind. In the order given they are erased as they were read; an ID named
    // by a live object now was taken over while the batch ran, and then only the batch's own
    // entries go.
    if (!batch.registeredGivenID)
    {
        // Each where it was found. One a destructor erased, or that moved with a rebuild, is
        // looked up again.
        for (size_t i = 0; i < count; ++i)
        {
            if (i + kFetchAhead < count)
                map->PrefetchBucket(buckets[i + kFetchAhead]);
            if (!map->EraseAt(buckets[i], instanceIDs[i]))
                map->Erase(instanceIDs[i]);
        }
    }
    else
    {
        for (const DoomedObject& entry : doomed)
        {
            if (entry.state == kDoomedDeleted)
                map->EraseIfValue(entry.instanceID, reinterpret_cast<Object*>(entry.address));
        }
    }
    gDestructionBatch = nullptr;
}

void Object::DeleteUnregisteredObject(Object* object)
{
    const MemLabelIdentifier label = object->GetMemoryLabel();
    void* storage = dynamic_cast<void*>(object);
    object->~Object();
    FreeWithLabel(storage, label);
}

void DeleteObjectInternal(Object* object)
{
    Object::Unregister(object);
    Object::DeleteUnregisteredObject(object);
}

void DestroySingleObject(Object* object)
{
    if (object == nullptr)
        return;
    if (object->IsPersistent())
        DetachObjectFromFile(object->GetInstanceID(), true);
    DestroyObjectLocked(object);
}

void DestroyObjectLocked(Object* object)
{
    if (object == nullptr)
        return;
    Mutex::AutoLock lock(ObjectMutex());
    DeleteObjectInternal(object);
}

void UnloadObject(Object* object)
{
    DestroyObjectLocked(object);
}

void LockObjectCreation()
{
    ObjectMutex().Lock();
}

void UnlockObjectCreation()
{
    ObjectMutex().Unlock();
}

void SetImmediateDestroyForbidden(bool forbidden)
{
    gImmediateDestroyForbidden = forbidden;
}

bool IsImmediateDestroyForbidden()
{
    return gImmediateDestroyForbidden;
}
