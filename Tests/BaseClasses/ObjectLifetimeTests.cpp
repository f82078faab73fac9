/*
 * Tests the life of objects from creation through the instance ID table to destruction, singly and
 * in long lists, together with their memory labels, event listeners and references by ID. Small
 * test classes count destructions, destroy other objects or create new ones from their
 * destructors, and a recording backend takes the place of the file side. Classes are registered
 * once, on the first call of EnsureClasses. The tests share one object table and several global
 * counters, so each has to destroy what it made; some compare the number of all live objects.
 */
#include "Runtime/Allocator/BaseAllocator.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/BaseClasses/PersistentManagerBackend.h"
#include "Runtime/Utilities/MemoryPool.h"
#include "Tests/BaseClasses/TestObjectClass.h"
#include "Tests/Serialize/LogRecorder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>

namespace
{
enum TestClassIDs
{
    // The tests compare some of these numbers literally: 7 for TestThing and 10 for
    // TestDerivedThing.
    CLASS_TestThing = 7,
    CLASS_TestDerivedThing = 10,
    CLASS_TestUnrelated = 14,
    CLASS_TestAsset = 16,
    CLASS_TestOwner = 1017,
    CLASS_TestReviver = 1018,
};

// The allocators of the labels, as the engine runs with them.
class SetUpMemoryManager : public ::testing::Environment
{
public:
    // Runs before the first test, so labels have their allocators by the time an object is
    // created.
    void SetUp() override { GetMemoryManager().ThreadInitialize(); }
};
// Registered while globals are initialized, before the tests run. GoogleTest takes ownership of
// the environment, so nothing here may delete it.
[[maybe_unused]] ::testing::Environment* const gSetUp = ::testing::AddGlobalTestEnvironment(new SetUpMemoryManager);

// Counts TestThing and its derived class, whose destruction runs the same base destructor. Owners,
// revivers and the other classes are not counted.
int gDestructed = 0;

class TestThing : public Object
{
    REGISTER_DERIVED_CLASS(TestThing, Object)
public:
    TestThing(MemLabelIdentifier label, ObjectCreationMode mode) : Object(label, mode) {}
    ~TestThing() override { ++gDestructed; }
};

TEST_OBJECT_CLASS(TestDerivedThing, TestThing)
TEST_OBJECT_CLASS(TestUnrelated, Object)
TEST_OBJECT_CLASS(TestAsset, NamedObject)

// Destroys the object it owns, found by ID, with itself.
class TestOwner : public Object
{
    REGISTER_DERIVED_CLASS(TestOwner, Object)
public:
    TestOwner(MemLabelIdentifier label, ObjectCreationMode mode) : Object(label, mode) {}
    // The owned object may be gone already when both are on one list. The lookup by ID then gives
    // null, which DestroySingleObject accepts; a stored pointer would be dangling at that point.
    ~TestOwner() override { DestroySingleObject(Object::IDToPointer(ownedID)); }
    SInt32 ownedID = 0;
};

// When destructed, makes a thing under each ID it names (of objects gone by then), and one under
// a new ID, and checks what the table answers meanwhile.
class TestReviver : public Object
{
    REGISTER_DERIVED_CLASS(TestReviver, Object)
public:
    TestReviver(MemLabelIdentifier label, ObjectCreationMode mode) : Object(label, mode) {}
    ~TestReviver() override;
    // Each of these IDs must name nothing by the time the destructor runs, or the consistency
    // check fails.
    std::vector<SInt32> revive;
};
// The destructor only appends, so a test clears this first and later destroys the objects in it.
std::vector<Object*> gRevived;
// Starts false so that a reviver that was never destructed cannot pass for a consistent one.
bool gReviverTableConsistent = false;

TestReviver::~TestReviver()
{
    // Every object the table lists is alive, and found under its ID; the IDs to take over name
    // nothing.
    std::vector<Object*> listed;
    // Taken before anything is made, this list shows the table in the middle of a destruction: an
    // entry left for a destroyed object would be caught by the loop below.
    Object::FindAllDerivedObjects(ClassID(Object), &listed, false);
    bool consistent = true;
    for (Object* object : listed)
        consistent = consistent && object->GetInstanceID() != 0 && Object::IDToPointer(object->GetInstanceID()) == object;
    for (SInt32 id : revive)
    {
        consistent = consistent && Object::IDToPointer(id) == nullptr;
        // Created in the default mode while the caller already holds the creation lock, so the
        // lock has to admit the thread that holds it.
        gRevived.push_back(Object::CreateByClassID(ClassID(TestThing), id));
    }
    gRevived.push_back(Object::CreateByClassID(ClassID(TestThing)));
    // Checked after the last creation, so that an object displaced by a later one is noticed too.
    for (Object* object : gRevived)
        consistent = consistent && object != nullptr && Object::IDToPointer(object->GetInstanceID()) == object;
    gReviverTableConsistent = consistent;
}

IMPLEMENT_CLASS(TestOwner)
IMPLEMENT_CLASS(TestReviver)
IMPLEMENT_CLASS(TestThing)
IMPLEMENT_CLASS(TestDerivedThing)
IMPLEMENT_CLASS(TestUnrelated)
IMPLEMENT_CLASS(TestAsset)

// The registry once per process.
void EnsureClasses()
{
    // A local static runs its initializer once, so each test can call this without registering a
    // class twice. All classes and the bound on class IDs must be known before
    // InitializeAllClasses.
    static const bool done = [] {
        RegisterClass_TestThing();
        RegisterClass_TestDerivedThing();
        RegisterClass_TestUnrelated();
        RegisterClass_TestAsset();
        RegisterClass_TestOwner();
        RegisterClass_TestReviver();
        RegisterMaximumClassID(kPlayerClassIDBound);
        InitializeAllClasses();
        return true;
    }();
    (void)done;
}

// Everything about the sender is copied during the call, because the object no longer exists when
// the test reads the record.
struct Heard
{
    void* userData;
    SInt32 senderID;
    bool stillInTable;
    int code;
};
std::vector<Heard> gHeard;

void Listener(void* userData, Object* sender, int code)
{
    // The lookup happens inside the callback; afterwards the ID would name nothing and the
    // question could not be answered.
    gHeard.push_back({userData, sender->GetInstanceID(), Object::IDToPointer(sender->GetInstanceID()) == sender, code});
}

// Stands in for the persistent manager: knows a few objects by ID and records what it is asked.
class RecordingBackend : public PersistentManagerBackend
{
public:
    Object* LoadObject(SInt32 instanceID) override
    {
        calls.push_back("load " + std::to_string(instanceID));
        // The count is asked first because operator[] would insert a null entry, and
        // IsObjectAvailable would then report an object that does not exist.
        return loadable.count(instanceID) != 0 ? loadable[instanceID] : nullptr;
    }
    // Forwards, so loads from either thread leave the same "load" entry.
    Object* LoadObjectOnLoadingThread(SInt32 instanceID) override { return LoadObject(instanceID); }
    bool IsObjectAvailable(SInt32 instanceID) override { return loadable.count(instanceID) != 0; }
    // Finds the object through the table, so an object that is not registered is recorded here but
    // keeps its persistent flag.
    void DetachObjectFromFile(SInt32 instanceID, bool markDestroyed) override
    {
        calls.push_back("detach " + std::to_string(instanceID) + (markDestroyed ? " destroyed" : ""));
        if (Object* object = Object::IDToPointer(instanceID))
            object->SetPersistent(false);
    }
    LocalSerializedObjectIdentifier MakeFileReference(SInt32) override { return LocalSerializedObjectIdentifier(); }
    SInt32 ResolveFileReference(const LocalSerializedObjectIdentifier&) override { return 0; }

    // The pointers are borrowed; the test that fills the map destroys the objects.
    std::map<SInt32, Object*> loadable;
    std::vector<std::string> calls;
};

// Writes to a list passed as user data. Given the backend's own list, it puts events and backend
// calls in one sequence, so their order can be compared.
void RecordCall(void* calls, Object*, int code)
{
    static_cast<std::vector<std::string>*>(calls)->push_back("event " + std::to_string(code));
}
} // namespace

TEST(InstanceIDs, PackedWordKeepsLabelFlagsAndClassID)
{
    EnsureClasses();
    Object* object = Object::CreateByClassID(ClassID(TestDerivedThing), 0, kMemPVS);
    EXPECT_EQ(object->GetClassID(), 10);
    EXPECT_EQ(object->GetClassName(), "TestDerivedThing");
    EXPECT_EQ(object->GetMemoryLabel(), kMemPVS);
    EXPECT_EQ(object->GetHideFlags(), 0);
    EXPECT_FALSE(object->IsPersistent());
    object->SetHideFlags(0x1D);
    object->SetPersistent(true);
    object->SetAnimationMark(true);
    // 0x1D is 11101 in binary and four bits are kept, which leaves 1101, or 0xD. The extra bit
    // must not spill into the neighbouring fields, hence the checks of class ID and label that
    // follow.
    EXPECT_EQ(object->GetHideFlags(), 0xD);
    EXPECT_TRUE(object->IsPersistent());
    EXPECT_TRUE(object->GetAnimationMark());
    EXPECT_EQ(object->GetClassID(), 10);
    EXPECT_EQ(object->GetMemoryLabel(), kMemPVS);
    // Destroying a persistent object involves its file, which this object does not have, so the
    // flag is cleared first.
    object->SetPersistent(false);
    DestroySingleObject(object);
}

TEST(ObjectMemory, AnObjectAndItsNameLiveUnderItsLabelUntilDestroyed)
{
    EnsureClasses();
    BaseAllocator* objects = GetMemoryManager().GetAllocator(kMemBaseObject);
    BaseAllocator* general = GetMemoryManager().GetAllocator(kMemDefault);
    // With one allocator behind both labels the Contains checks below would prove nothing.
    ASSERT_NE(objects, general);
    const size_t before = objects->GetAllocatedMemorySize();

    TestAsset* asset = static_cast<TestAsset*>(Object::CreateByClassID(ClassID(TestAsset)));
    ASSERT_NE(asset, nullptr);
    EXPECT_EQ(asset->GetMemoryLabel(), kMemBaseObject);
    EXPECT_TRUE(objects->Contains(asset));
    asset->SetName("a name of its own");
    // The name has 17 characters and a terminator, 18 bytes, and they count under the object's
    // label, not under a general one.
    EXPECT_GE(objects->GetAllocatedMemorySize(), before + sizeof(TestAsset) + 18);
    Object* elsewhere = Object::CreateByClassID(ClassID(TestThing), 0, kMemDefault);
    EXPECT_TRUE(general->Contains(elsewhere));
    EXPECT_FALSE(objects->Contains(elsewhere));

    DestroySingleObject(asset);
    DestroySingleObject(elsewhere);
    // Returning exactly to the starting size shows that the name was freed along with its object.
    EXPECT_EQ(objects->GetAllocatedMemorySize(), before);
    // The object is gone; its address is only looked up here, not followed.
    EXPECT_FALSE(general->Contains(elsewhere));

    // A label the memory manager does not know makes no object.
    LogRecorder log;
    EXPECT_EQ(Object::CreateByClassID(ClassID(TestThing), 0, kMemLabelCount), nullptr);
    EXPECT_EQ(log.Count("Memory label 173 is not a memory label of this engine; the request is refused."), 1);
}

TEST(InstanceIDs, LoadingThreadCreationStaysOutOfTheTableUntilRegistered)
{
    EnsureClasses();
    Object* object = Object::CreateByClassID(ClassID(TestThing), 2000, 0, kCreateObjectFromNonMainThread);
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->GetInstanceID(), 2000);
    EXPECT_EQ(object->GetClassID(), 7);
    // The object knows its ID but the table does not, so other code cannot find it before it is
    // registered.
    EXPECT_EQ(Object::IDToPointer(2000), nullptr);
    EXPECT_TRUE(Object::RegisterLoadedObject(object));
    EXPECT_EQ(Object::IDToPointer(2000), object);
    DestroySingleObject(object);
    EXPECT_EQ(Object::IDToPointer(2000), nullptr);
}

TEST(InstanceIDs, DuplicateInstanceIDIsRefused)
{
    EnsureClasses();
    Object* first = Object::CreateByClassID(ClassID(TestThing), 4000);
    ASSERT_NE(first, nullptr);
    for (ObjectCreationMode mode : {kCreateObjectDefault, kCreateObjectDefaultNoLock})
    {
        LogRecorder log;
        const int destructed = gDestructed;
        // Held for both modes, so that the mode that takes no lock itself runs under one.
        LockObjectCreation();
        Object* second = Object::CreateByClassID(ClassID(TestDerivedThing), 4000, 0, mode);
        UnlockObjectCreation();
        EXPECT_EQ(second, nullptr) << mode;
        // The refused object was constructed before the ID was found taken, so its destructor must
        // run; TestDerivedThing raises the count through its base.
        EXPECT_EQ(gDestructed, destructed + 1) << mode;
        EXPECT_EQ(log.Messages(), std::vector<std::string>{
            "Could not create an object of class 'TestDerivedThing' with instance ID 4000: the ID belongs to another object"});
        EXPECT_EQ(Object::IDToPointer(4000), first);
    }
    // A loading-thread twin that never entered the table leaves the live object's entry alone.
    Object* twin = Object::CreateByClassID(ClassID(TestThing), 4000, 0, kCreateObjectFromNonMainThread);
    // A refusal leaves the twin with the caller, who has to destroy it.
    EXPECT_FALSE(Object::RegisterLoadedObject(twin));
    DestroySingleObject(twin);
    // Removal from the table has to compare the object and not just the ID, or destroying the twin
    // would have unregistered the first object.
    EXPECT_EQ(Object::IDToPointer(4000), first);
    DestroySingleObject(first);
}

TEST(ObjectEvents, ListenersHearOfDestructionWhileTheObjectIsStillRegistered)
{
    EnsureClasses();
    Object* object = Object::CreateByClassID(ClassID(TestThing));
    const SInt32 id = object->GetInstanceID();
    // Just the addresses matter: they tell three registrations of the same function apart.
    int a = 0, b = 0, c = 0;
    object->AddEvent(Listener, &a);
    object->AddEvent(Listener, &b);
    object->AddEvent(Listener, &c);
    // Takes out the middle entry, so the list has to join its neighbours.
    object->RemoveEvent(Listener, &b);
    EXPECT_TRUE(object->HasEvent(Listener, &a));
    EXPECT_FALSE(object->HasEvent(Listener, &b));

    gHeard.clear();
    DestroySingleObject(object);
    ASSERT_EQ(gHeard.size(), 2u);
    // Newest first.
    EXPECT_EQ(gHeard[0].userData, &c);
    EXPECT_EQ(gHeard[1].userData, &a);
    for (const Heard& heard : gHeard)
    {
        EXPECT_EQ(heard.senderID, id);
        EXPECT_TRUE(heard.stillInTable);
        EXPECT_EQ(heard.code, kWillDestroyEvent);
    }
    EXPECT_EQ(Object::IDToPointer(id), nullptr);
    // Destroying null is allowed and does nothing; TestOwner depends on it.
    DestroySingleObject(nullptr);
}

TEST(ObjectEvents, EntriesComeFromTheEventManagerPoolAndGoBackToIt)
{
    EnsureClasses();
    Object* object = Object::CreateByClassID(ClassID(TestThing));
    int a = 0, b = 0;
    object->AddEvent(Listener, &a);
    MemoryPool* pool = GetEventEntryPool();
    ASSERT_NE(pool, nullptr);
    // An entry is three pointers in size, 24 bytes where a pointer has eight.
    EXPECT_EQ(pool->GetBlockSize(), int(3 * sizeof(void*)));
    EXPECT_EQ(pool->GetBubbleSize(), 4096);
    EXPECT_EQ(pool->GetMemoryLabel(), kMemBaseObject);

    // The pool hands out the block it got back last: the next listener takes that block, and
    // removing the listener or destroying its object gives it back.
    void* block = pool->Allocate();
    // Allocating and returning at once reveals which block the pool will hand out next.
    pool->Deallocate(block);
    object->AddEvent(Listener, &b);
    void* other = pool->Allocate();
    // The probe gets a different block because the listener now occupies the noted one.
    EXPECT_NE(other, block);
    pool->Deallocate(other);
    object->RemoveEvent(Listener, &b);
    EXPECT_EQ(pool->Allocate(), block);
    pool->Deallocate(block);

    object->AddEvent(Listener, &b);
    DestroySingleObject(object);
    // Freed newest first: the older entry is on top, the block just under it.
    void* older = pool->Allocate();
    EXPECT_NE(older, block);
    EXPECT_EQ(pool->Allocate(), block);
    pool->Deallocate(block);
    pool->Deallocate(older);
}

namespace
{
Object* gWatched = nullptr;
int gSelfRemovals = 0;
int gOtherCalls = 0;
void OtherListener(void*, Object*, int) { ++gOtherCalls; }
void SelfRemovingListener(void*, Object* sender, int)
{
    // Counts first, then removes both this listener, whose call is still running, and one that has
    // not been reached. The walk over the listeners must survive losing its current entry and the
    // next.
    ++gSelfRemovals;
    sender->RemoveEvent(SelfRemovingListener, nullptr);
    sender->RemoveEvent(OtherListener, nullptr);
}
} // namespace

TEST(ObjectEvents, AListenerMayRemoveItselfAndOthersWhileInvoked)
{
    EnsureClasses();
    gWatched = Object::CreateByClassID(ClassID(TestThing));
    gSelfRemovals = gOtherCalls = 0;
    gWatched->AddEvent(OtherListener, nullptr);
    // Added last and therefore called first, so OtherListener is removed before its turn and its
    // count stays 0.
    gWatched->AddEvent(SelfRemovingListener, nullptr);
    gWatched->InvokeEvent(kBecameVisibleEvent);
    EXPECT_EQ(gSelfRemovals, 1);
    EXPECT_EQ(gOtherCalls, 0);
    EXPECT_FALSE(gWatched->HasEvent(SelfRemovingListener, nullptr));
    EXPECT_FALSE(gWatched->HasEvent(OtherListener, nullptr));
    gWatched->InvokeEvent(kBecameVisibleEvent);
    // Still 1: the removal lasted beyond the call that made it.
    EXPECT_EQ(gSelfRemovals, 1);

    // The same during the destroy event.
    gWatched->AddEvent(OtherListener, nullptr);
    gWatched->AddEvent(SelfRemovingListener, nullptr);
    DestroySingleObject(gWatched);
    // The second run comes from the destroy event, which tolerates removals just as an ordinary
    // event does.
    EXPECT_EQ(gSelfRemovals, 2);
    EXPECT_EQ(gOtherCalls, 0);
}

TEST(InstanceIDs, DerivedObjectQueriesCountAndSortLiveObjects)
{
    EnsureClasses();
    std::vector<Object*> made = {
        Object::CreateByClassID(ClassID(TestThing)), Object::CreateByClassID(ClassID(TestDerivedThing)),
        Object::CreateByClassID(ClassID(TestUnrelated)), Object::CreateByClassID(ClassID(TestThing), 6000),
    };
    // Two objects of TestThing and one of the derived class; the unrelated one is left out. A null
    // list asks for the count alone.
    EXPECT_EQ(Object::FindAllDerivedObjectIDs(ClassID(TestThing), nullptr, false), 3);
    std::vector<SInt32> ids;
    EXPECT_EQ(Object::FindAllDerivedObjectIDs(ClassID(TestThing), &ids, true), 3);
    EXPECT_TRUE(std::is_sorted(ids.begin(), ids.end()));
    // Holds as long as the IDs assigned automatically stay below 6000.
    EXPECT_EQ(ids.back(), 6000);
    std::vector<Object*> objects;
    EXPECT_EQ(Object::FindAllDerivedObjects(ClassID(TestDerivedThing), &objects, true), 1);
    EXPECT_EQ(objects, std::vector<Object*>{made[1]});
    // Counts every live object, so one left behind by an earlier test would make this fail.
    EXPECT_EQ(Object::FindAllDerivedObjectIDs(ClassID(Object), nullptr, false), 4);

    SInt32 toZero[] = {made[0]->GetInstanceID(), 12345, 6000};
    LockObjectCreation();
    ZeroAliveInstanceIDs(toZero, 3);
    UnlockObjectCreation();
    // IDs of live objects become 0, while 12345 names nothing and stays as it was.
    EXPECT_EQ(toZero[0], 0);
    EXPECT_EQ(toZero[1], 12345);
    EXPECT_EQ(toZero[2], 0);
    for (Object* object : made)
        DestroySingleObject(object);
    EXPECT_EQ(Object::FindAllDerivedObjectIDs(ClassID(Object), nullptr, false), 0);
}

namespace
{
// Destroys the listed IDs as one list, as unloading does. A second destruction of a freed object
// would be refused by its allocator, with an error: nothing may be logged.
void DestroyListedUnderTheLock(const std::vector<SInt32>& listed)
{
    // Must exist before the destruction, as it records just what is logged during its lifetime.
    LogRecorder log;
    LockObjectCreation();
    // The NoLock variant leaves locking to the caller, hence the lock around it.
    Object::DestroyObjectsByIDNoLock(listed.data(), listed.size());
    UnlockObjectCreation();
    EXPECT_EQ(log.Messages(), std::vector<std::string>{});
}
} // namespace

TEST(ObjectDestruction, ALongListByIDDestroysEveryLiveObjectOnce)
{
    EnsureClasses();
    // Pairs of an owner and the thing it destroys with itself, both listed, made in either order
    // (so the owner lies above or below its thing); some IDs listed twice; IDs of nothing.
    const int kPairs = 150;
    std::vector<SInt32> listed;
    std::vector<Object*> kept;
    for (int i = 0; i < kPairs; ++i)
    {
        Object* thing = nullptr;
        TestOwner* owner = nullptr;
        if (i % 2 == 0)
        {
            thing = Object::CreateByClassID(ClassID(TestThing));
            owner = static_cast<TestOwner*>(Object::CreateByClassID(ClassID(TestOwner)));
        }
        else
        {
            owner = static_cast<TestOwner*>(Object::CreateByClassID(ClassID(TestOwner)));
            thing = Object::CreateByClassID(ClassID(TestThing));
        }
        owner->ownedID = thing->GetInstanceID();
        // The order within a pair varies by thirds and the order of creation by halves, so the
        // combinations mix: the owner comes first or second in the list, and above or below its
        // thing.
        listed.push_back(i % 3 == 0 ? owner->GetInstanceID() : thing->GetInstanceID());
        listed.push_back(i % 3 == 0 ? thing->GetInstanceID() : owner->GetInstanceID());
        // The repeated ID names a destroyed object when its second turn comes, and must then be
        // skipped.
        if (i % 5 == 0)
            listed.push_back(thing->GetInstanceID());
        if (i % 7 == 0)
            listed.push_back(1000001 + 2 * i);
        kept.push_back(Object::CreateByClassID(ClassID(TestUnrelated)));
    }
    listed.push_back(0);
    // 300 IDs from the pairs, 30 repeats, 22 unknown IDs and the final 0 make 353, comfortably
    // over the required length.
    ASSERT_GE(listed.size(), 256u);

    // Listeners still find their object registered.
    Object* watched = Object::IDToPointer(listed[10]);
    int userData = 0;
    // Index 10 is the thing of pair 4, which is both listed and owned. Whichever way it is
    // destroyed, its listener must hear of it once.
    watched->AddEvent(Listener, &userData);
    gHeard.clear();
    gDestructed = 0;
    DestroyListedUnderTheLock(listed);
    // Only things are counted, one for each pair; a thing destroyed both by the list and by its
    // owner would push the count higher.
    EXPECT_EQ(gDestructed, kPairs);
    ASSERT_EQ(gHeard.size(), 1u);
    EXPECT_TRUE(gHeard[0].stillInTable);
    for (SInt32 id : listed)
        EXPECT_EQ(Object::IDToPointer(id), nullptr) << id;
    // The unrelated objects were never listed and must survive among the destroyed ones.
    EXPECT_EQ(Object::FindAllDerivedObjectIDs(ClassID(Object), nullptr, false), int(kept.size()));
    for (Object* object : kept)
        DestroySingleObject(object);
}

TEST(ObjectDestruction, ObjectsMadeByDestructorsDuringALongListStayRegistered)
{
    EnsureClasses();
    // Things and a reviver that, when destroyed, makes new things under the IDs of the things
    // destroyed before it (those below it: the list goes in address order), taking the IDs over,
    // and one under a new ID.
    const int kThings = 300;
    std::vector<Object*> things;
    std::vector<SInt32> listed;
    for (int i = 0; i < kThings; ++i)
    {
        things.push_back(Object::CreateByClassID(ClassID(TestThing)));
        listed.push_back(things.back()->GetInstanceID());
    }
    TestReviver* reviver = nullptr;
    while (reviver == nullptr || reviver->revive.empty())
    {
        // Where a new object lies in memory is up to the allocator, so revivers are made until one
        // has at least one thing below it. The place in the list does not matter, because
        // destruction follows addresses.
        reviver = static_cast<TestReviver*>(Object::CreateByClassID(ClassID(TestReviver)));
        listed.insert(listed.begin() + long(listed.size() / 2), reviver->GetInstanceID());
        for (Object* thing : things)
        {
            // Compares addresses as Object pointers: things below the reviver are destroyed before
            // it, so their IDs are free when its destructor runs.
            if (thing < static_cast<Object*>(reviver))
                reviver->revive.push_back(thing->GetInstanceID());
        }
    }
    // Noted now, because the reviver does not survive the destruction.
    const size_t takenOver = reviver->revive.size();
    gRevived.clear();
    gReviverTableConsistent = false;
    gDestructed = 0;
    DestroyListedUnderTheLock(listed);
    EXPECT_TRUE(gReviverTableConsistent);
    // Each listed thing went once; the ones made meanwhile stay, under their IDs.
    EXPECT_EQ(gDestructed, kThings);
    ASSERT_EQ(gRevived.size(), takenOver + 1);
    for (Object* object : gRevived)
    {
        ASSERT_NE(object, nullptr);
        EXPECT_EQ(Object::IDToPointer(object->GetInstanceID()), object);
    }
    for (SInt32 id : listed)
    {
        Object* found = Object::IDToPointer(id);
        // A listed ID now names either nothing or an object the reviver made, which appears in
        // gRevived exactly once.
        EXPECT_TRUE(found == nullptr || std::count(gRevived.begin(), gRevived.end(), found) == 1) << id;
    }
    EXPECT_EQ(Object::FindAllDerivedObjectIDs(ClassID(Object), nullptr, false), int(gRevived.size()));
    for (Object* object : gRevived)
        DestroySingleObject(object);
}

TEST(InstanceIDs, ResolutionAsksThePersistentManagerOnlyForPositiveIDs)
{
    EnsureClasses();
    // No persistent manager yet: nothing can be loaded.
    EXPECT_EQ(LoadObjectByInstanceID(100), nullptr);
    EXPECT_FALSE(IsObjectAvailable(100));

    RecordingBackend backend;
    SetPersistentManagerBackend(&backend);
    // Made in the loading-thread mode, this object is missing from the table, so ID 100 can be
    // resolved only by asking the backend.
    Object* onDisk = Object::CreateByClassID(ClassID(TestThing), 100, 0, kCreateObjectFromNonMainThread);
    backend.loadable[100] = onDisk;
    Object* live = Object::CreateByClassID(ClassID(TestDerivedThing));

    EXPECT_EQ(LoadObjectByInstanceID(-12), nullptr);
    EXPECT_EQ(LoadObjectByInstanceID(0), nullptr);
    EXPECT_EQ(PPtr<TestThing>().Deref(), nullptr);
    EXPECT_EQ(PPtr<TestThing>::FromInstanceID(-99).Deref(), nullptr);
    // Zero and negative IDs are answered without a call, as no file could supply them.
    EXPECT_TRUE(backend.calls.empty());

    EXPECT_EQ(PPtr<TestThing>(static_cast<TestThing*>(live)).Deref(), live);
    // A live object is found in the table, so the backend is not troubled.
    EXPECT_TRUE(backend.calls.empty());
    EXPECT_EQ(PPtr<TestThing>::FromInstanceID(100).Deref(), onDisk);
    EXPECT_EQ(backend.calls, std::vector<std::string>{"load 100"});
    // A reference to an object of another class resolves to null.
    EXPECT_EQ(PPtr<TestDerivedThing>::FromInstanceID(100).Deref(), nullptr);
    EXPECT_EQ(InstanceIDToObjectThreadSafe(live->GetInstanceID()), live);
    EXPECT_TRUE(IsObjectAvailable(100));
    EXPECT_TRUE(IsObjectAvailable(live->GetInstanceID()));
    EXPECT_EQ(PPtr<TestThing>::GetTypeString(), std::string("PPtr<TestThing>"));

    // A persistent object is detached from its file before its listeners hear of the destruction.
    backend.calls.clear();
    // The object has to be in the table, because the backend's detach looks it up there to clear
    // the persistent flag.
    Object::RegisterLoadedObject(onDisk);
    onDisk->SetPersistent(true);
    onDisk->AddEvent(RecordCall, &backend.calls);
    DestroySingleObject(onDisk);
    // The shared list shows the order: the file side is told first, then the listeners receive the
    // destroy event, whose code is 2.
    EXPECT_EQ(backend.calls, (std::vector<std::string>{"detach 100 destroyed", "event 2"}));

    // Unloading leaves the file identity alone.
    backend.calls.clear();
    UnloadObject(live);
    EXPECT_TRUE(backend.calls.empty());
    // The backend is a local variable, so the global pointer to it must be cleared before the test
    // returns.
    SetPersistentManagerBackend(nullptr);
}
