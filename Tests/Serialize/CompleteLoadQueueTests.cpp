#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Serialize/CompleteLoadQueue.h"
#include "Runtime/Utilities/Format.h"
#include "Tests/Serialize/LogRecorder.h"

#include <gtest/gtest.h>

#include <map>
#include <utility>
#include <vector>

namespace
{
// Every completion: (instance ID, awake mode), and the object completed.
std::vector<std::pair<SInt32, int>> gCompleted;
std::vector<const Object*> gCompletedObjects;
// Every consistency check, by instance ID, and the number of completions before it.
std::vector<std::pair<SInt32, size_t>> gChecked;
// Instance ID to destroy when the object of the key completes, or checks its consistency.
std::map<SInt32, SInt32> gDestroyOnComplete;
std::map<SInt32, SInt32> gDestroyOnCheck;
// Stand-in for the scripts' execution orders, by script component instance ID.
std::map<SInt32, int> gExecutionOrder;

class Completable : public Object
{
public:
    Completable(MemLabelIdentifier label, ObjectCreationMode mode) : Object(label, mode) {}
    void CheckConsistency() override
    {
        gChecked.emplace_back(GetInstanceID(), gCompleted.size());
        const auto victim = gDestroyOnCheck.find(GetInstanceID());
        if (victim != gDestroyOnCheck.end())
            DestroySingleObject(Object::IDToPointer(victim->second));
    }
    void CompleteLoad(int mode) override
    {
        gCompleted.emplace_back(GetInstanceID(), mode);
        gCompletedObjects.push_back(this);
        const auto victim = gDestroyOnComplete.find(GetInstanceID());
        if (victim != gDestroyOnComplete.end())
            DestroySingleObject(Object::IDToPointer(victim->second));
    }
};

// The queue reads only class IDs and the registry's derivation matrix, so each engine class is
// stood in for by one object type answering that class ID, registered under the engine's base.
template<int kClassID>
class Stand : public Completable
{
public:
    Stand(MemLabelIdentifier label, ObjectCreationMode mode) : Completable(label, mode) {}
    int QueryClassID() const override { return kClassID; }
};

struct ClassRow
{
    int classID;
    int baseClassID;
    const char* name;
    Object::FactoryFunction* factory;
};

const ClassRow kClasses[] = {
    {ClassID(EditorExtension), ClassID(Object), "EditorExtension", nullptr},
    {ClassID(GameManager), ClassID(Object), "GameManager", nullptr},
    {ClassID(GlobalGameManager), ClassID(GameManager), "GlobalGameManager", nullptr},
    {ClassID(TimeManager), ClassID(GlobalGameManager), "TimeManager", &ProduceObject<Stand<ClassID(TimeManager)>>},
    {ClassID(GameObject), ClassID(EditorExtension), "GameObject", &ProduceObject<Stand<ClassID(GameObject)>>},
    {ClassID(Component), ClassID(EditorExtension), "Component", nullptr},
    {ClassID(Transform), ClassID(Component), "Transform", &ProduceObject<Stand<ClassID(Transform)>>},
    {ClassID(Behaviour), ClassID(Component), "Behaviour", nullptr},
    {ClassID(Rigidbody), ClassID(Component), "Rigidbody", &ProduceObject<Stand<ClassID(Rigidbody)>>},
    {ClassID(Collider), ClassID(Component), "Collider", nullptr},
    {ClassID(BoxCollider), ClassID(Collider), "BoxCollider", &ProduceObject<Stand<ClassID(BoxCollider)>>},
    {ClassID(MonoBehaviour), ClassID(Behaviour), "MonoBehaviour", &ProduceObject<Stand<ClassID(MonoBehaviour)>>},
    {ClassID(NamedObject), ClassID(EditorExtension), "NamedObject", nullptr},
    {ClassID(Material), ClassID(NamedObject), "Material", &ProduceObject<Stand<ClassID(Material)>>},
    {ClassID(TerrainData), ClassID(NamedObject), "TerrainData", &ProduceObject<Stand<ClassID(TerrainData)>>},
};

void RegisterStandIns()
{
    Object::RegisterClass(ClassID(Object), -1, "Object", int(sizeof(Object)), nullptr, true);
    for (const ClassRow& row : kClasses)
        Object::RegisterClass(row.classID, row.baseClassID, row.name, int(sizeof(Completable)), row.factory, row.factory == nullptr);
}

int StandInExecutionOrder(Object& script)
{
    const auto found = gExecutionOrder.find(script.GetInstanceID());
    return found != gExecutionOrder.end() ? found->second : 0;
}

class CompleteLoadQueueTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        RegisterInitializeClassCallbacks(ClassID(Object), &RegisterStandIns, nullptr, nullptr, nullptr);
        RegisterMaximumClassID(kPlayerClassIDBound);
        InitializeAllClasses();
        SetScriptExecutionOrderFunction(&StandInExecutionOrder);
    }
    static void TearDownTestSuite()
    {
        SetScriptExecutionOrderFunction(nullptr);
        Object::StaticDestroy();
    }
    void SetUp() override
    {
        gCompleted.clear();
        gCompletedObjects.clear();
        gChecked.clear();
        gDestroyOnComplete.clear();
        gDestroyOnCheck.clear();
        gExecutionOrder.clear();
    }
    void TearDown() override
    {
        for (SInt32 instanceID : m_Made)
            DestroySingleObject(Object::IDToPointer(instanceID));
    }

    Object& Make(int classID, SInt32 instanceID = 0)
    {
        Object* object = Object::CreateByClassID(classID, instanceID);
        m_Made.push_back(object->GetInstanceID());
        return *object;
    }
    static std::vector<SInt32> CompletedIDs()
    {
        std::vector<SInt32> ids;
        for (const auto& completion : gCompleted)
            ids.push_back(completion.first);
        return ids;
    }

    std::vector<SInt32> m_Made;
};

TEST_F(CompleteLoadQueueTest, BucketOfEachKindOfClass)
{
    const struct
    {
        int classID;
        int bucket;
    } cases[] = {
        {ClassID(TimeManager), CompleteLoadQueue::kManagerBucket},
        {ClassID(Material), CompleteLoadQueue::kOtherObjectBucket},
        {ClassID(Rigidbody), CompleteLoadQueue::kRigidbodyBucket},
        {ClassID(GameObject), CompleteLoadQueue::kGameObjectAndComponentBucket},
        {ClassID(Transform), CompleteLoadQueue::kGameObjectAndComponentBucket},
        {ClassID(BoxCollider), CompleteLoadQueue::kGameObjectAndComponentBucket},
        {ClassID(TerrainData), CompleteLoadQueue::kTerrainDataBucket},
        {ClassID(MonoBehaviour), CompleteLoadQueue::kScriptComponentBucket},
        // Not registered here: derives from nothing.
        {ClassID(AudioClip), CompleteLoadQueue::kOtherObjectBucket},
    };
    for (const auto& row : cases)
        EXPECT_EQ(CompleteLoadQueue::GetBucketForClassID(row.classID), row.bucket) << "class " << row.classID;
}

TEST_F(CompleteLoadQueueTest, RunCompletesBucketsInOrderEachInInsertionOrder)
{
    Object& script = Make(ClassID(MonoBehaviour));
    Object& terrain = Make(ClassID(TerrainData));
    Object& collider = Make(ClassID(BoxCollider));
    Object& gameObject = Make(ClassID(GameObject));
    Object& material = Make(ClassID(Material));
    Object& body = Make(ClassID(Rigidbody));
    Object& manager = Make(ClassID(TimeManager));

    CompleteLoadQueue queue;
    for (Object* object : {&script, &terrain, &collider, &gameObject, &material, &body, &manager})
        queue.Add(*object);
    queue.Run(3);

    const std::vector<SInt32> expected = {manager.GetInstanceID(), material.GetInstanceID(), body.GetInstanceID(),
                                          collider.GetInstanceID(), gameObject.GetInstanceID(), terrain.GetInstanceID(),
                                          script.GetInstanceID()};
    EXPECT_EQ(CompletedIDs(), expected);
    for (const auto& completion : gCompleted)
        EXPECT_EQ(completion.second, 3);
}

TEST_F(CompleteLoadQueueTest, ScriptComponentsFollowExecutionOrderWithRunAndInstanceIDsWithSortAndRunAll)
{
    // Run-time IDs count down: a, b, c are made in that order, so a has the largest ID.
    Object& a = Make(ClassID(MonoBehaviour));
    Object& b = Make(ClassID(MonoBehaviour));
    Object& c = Make(ClassID(MonoBehaviour));
    gExecutionOrder[a.GetInstanceID()] = 0;
    gExecutionOrder[b.GetInstanceID()] = -100;
    gExecutionOrder[c.GetInstanceID()] = 0;

    CompleteLoadQueue queue;
    queue.Add(c);
    queue.Add(a);
    queue.Add(b);
    queue.Run(8);
    EXPECT_EQ(CompletedIDs(), (std::vector<SInt32>{b.GetInstanceID(), a.GetInstanceID(), c.GetInstanceID()}));

    gCompleted.clear();
    CompleteLoadQueue sorted;
    sorted.Add(a);
    sorted.Add(b);
    sorted.Add(c);
    sorted.SortAndRunAll(8);
    EXPECT_EQ(CompletedIDs(), (std::vector<SInt32>{c.GetInstanceID(), b.GetInstanceID(), a.GetInstanceID()}));
}

TEST_F(CompleteLoadQueueTest, SortAndRunBucketSortsOnlyThatBucket)
{
    Object& first = Make(ClassID(Material), 40);
    Object& second = Make(ClassID(Material), 20);
    Object& component = Make(ClassID(Transform), 10);

    CompleteLoadQueue queue;
    queue.Add(first);
    queue.Add(component);
    queue.Add(second);
    queue.SortAndRunBucket(CompleteLoadQueue::kOtherObjectBucket, 0);
    EXPECT_EQ(CompletedIDs(), (std::vector<SInt32>{20, 40}));

    queue.ClearBucket(CompleteLoadQueue::kOtherObjectBucket);
    EXPECT_EQ(queue.GetSize(), 1u);
    queue.Clear();
    EXPECT_EQ(queue.GetSize(), 0u);
}

TEST_F(CompleteLoadQueueTest, ObjectDestroyedByAnEarlierCompletionIsSkipped)
{
    Object& destroyer = Make(ClassID(GameObject));
    Object& victim = Make(ClassID(Transform));
    Object& script = Make(ClassID(MonoBehaviour));
    const SInt32 scriptID = script.GetInstanceID();
    // The script component goes first, before its execution order would be read.
    Object& killer = Make(ClassID(Rigidbody));
    gDestroyOnComplete[killer.GetInstanceID()] = scriptID;
    gDestroyOnComplete[destroyer.GetInstanceID()] = victim.GetInstanceID();

    CompleteLoadQueue queue;
    queue.Add(destroyer);
    queue.Add(victim);
    queue.Add(script);
    queue.Add(killer);
    queue.Run(0);

    EXPECT_EQ(CompletedIDs(), (std::vector<SInt32>{killer.GetInstanceID(), destroyer.GetInstanceID()}));
}

// After RegisterAll, completion may take each entry's object without the look-up only while no
// object has left the table: a completion destroying a later entry's object, and an entry added
// after registration whose ID belongs to another object, must still be resolved by ID.
TEST_F(CompleteLoadQueueTest, RegisteredObjectsStillResolveByIDOnceOneIsDestroyed)
{
    std::vector<Object*> loaded;
    for (SInt32 id = 202; id <= 210; id += 2)
    {
        loaded.push_back(Object::CreateByClassID(ClassID(Material), id, 0, kCreateObjectFromNonMainThread));
        ASSERT_NE(loaded.back(), nullptr);
        m_Made.push_back(id);
    }
    gDestroyOnComplete[204] = 208;
    CompleteLoadQueue queue;
    for (Object* object : loaded)
        queue.Add(*object);
    queue.RegisterAll();
    queue.Run(3);
    EXPECT_EQ(CompletedIDs(), (std::vector<SInt32>{202, 204, 206, 210}));

    // Registered, then an unregistered object under a live object's ID joins the queue.
    gCompleted.clear();
    gCompletedObjects.clear();
    gDestroyOnComplete.clear();
    Object* next = Object::CreateByClassID(ClassID(Material), 212, 0, kCreateObjectFromNonMainThread);
    ASSERT_NE(next, nullptr);
    m_Made.push_back(212);
    CompleteLoadQueue second;
    second.Add(*next);
    second.RegisterAll();
    Object* impostor = Object::CreateByClassID(ClassID(Material), 202, 0, kCreateObjectFromNonMainThread);
    ASSERT_NE(impostor, nullptr);
    second.Add(*impostor);
    second.Run(3);
    // The impostor's ID names the object loaded first: that one completes, never the impostor.
    EXPECT_EQ(CompletedIDs(), (std::vector<SInt32>{212, 202}));
    EXPECT_EQ(gCompletedObjects.back(), loaded[0]);
    Object::DeleteUnregisteredObject(impostor);
}

// Registration enters a large batch in the table's own order rather than the queue's: the outcome
// must still be the queue order's. Of two loaded objects under one ID the first added is entered
// and the second refused, wherever the hash puts them.
TEST_F(CompleteLoadQueueTest, RegisterAllOfALargeBatchKeepsTheFirstObjectOfAnID)
{
    const int kCount = 3000;
    std::vector<Object*> loaded;
    for (int i = 0; i < kCount; ++i)
    {
        const SInt32 id = 1000 + 2 * ((i * 1237) % kCount);  // every ID once, scattered
        loaded.push_back(Object::CreateByClassID(ClassID(Material), id, 0, kCreateObjectFromNonMainThread));
        ASSERT_NE(loaded.back(), nullptr);
        m_Made.push_back(id);
    }
    Object* late = Object::CreateByClassID(ClassID(Material), loaded[7]->GetInstanceID(), 0, kCreateObjectFromNonMainThread);
    Object* early = Object::CreateByClassID(ClassID(Material), loaded[2500]->GetInstanceID(), 0, kCreateObjectFromNonMainThread);
    CompleteLoadQueue queue;
    queue.Add(*early);
    for (Object* object : loaded)
        queue.Add(*object);
    queue.Add(*late);
    LogRecorder log;
    queue.RegisterAll();

    for (int i = 0; i < kCount; ++i)
    {
        const SInt32 id = loaded[size_t(i)]->GetInstanceID();
        ASSERT_EQ(Object::IDToPointer(id), i == 2500 ? early : loaded[size_t(i)]) << i;
    }
    EXPECT_EQ(queue.GetSize(), size_t(kCount));
    EXPECT_EQ(log.Count(Format("Could not register a loaded object of class 'Material' with instance ID %d: the ID belongs to another object",
                               int(loaded[7]->GetInstanceID()))),
              1);
    EXPECT_EQ(log.Count(Format("Could not register a loaded object of class 'Material' with instance ID %d: the ID belongs to another object",
                               int(loaded[2500]->GetInstanceID()))),
              1);
    Object::DeleteUnregisteredObject(late);
    Object::DeleteUnregisteredObject(loaded[2500]);
    // The fixture destroys by ID: the early object now holds loaded[2500]'s.
}

// Both ways of adding: by the object (read for its class and ID), and as the loading thread hands
// objects over (class and ID given; the queue then owns what it cannot register and frees it).
TEST_F(CompleteLoadQueueTest, RegisterAllEntersLoadedObjectsAndRefusesTakenIDs)
{
    for (const bool handedOver : {false, true})
    {
        SCOPED_TRACE(handedOver ? "added as loaded" : "added by object");
        Object& resident = Make(ClassID(Material), 102);
        Object* loaded = Object::CreateByClassID(ClassID(Material), 104, 0, kCreateObjectFromNonMainThread);
        Object* impostor = Object::CreateByClassID(ClassID(Material), 102, 0, kCreateObjectFromNonMainThread);
        ASSERT_NE(loaded, nullptr);
        ASSERT_NE(impostor, nullptr);
        m_Made.push_back(104);
        EXPECT_EQ(Object::IDToPointer(104), nullptr);

        CompleteLoadQueue queue;
        if (handedOver)
        {
            queue.AddLoaded(*loaded, 104, ClassID(Material));
            queue.AddLoaded(*impostor, 102, ClassID(Material));
        }
        else
        {
            queue.Add(*loaded);
            queue.Add(*impostor);
        }
        LogRecorder log;
        queue.RegisterAll();

        EXPECT_EQ(Object::IDToPointer(104), loaded);
        EXPECT_EQ(loaded->GetClassID(), ClassID(Material));
        EXPECT_EQ(Object::IDToPointer(102), &resident);
        EXPECT_EQ(log.Count("Could not register a loaded object of class 'Material' with instance ID 102: the ID belongs to another object"), 1);
        ASSERT_EQ(queue.GetBucket(CompleteLoadQueue::kOtherObjectBucket).size(), 1u);
        EXPECT_EQ(queue.GetBucket(CompleteLoadQueue::kOtherObjectBucket)[0].object, loaded);
        queue.Run(3);
        // The resident object with the same ID is not completed in the impostor's place.
        EXPECT_EQ(CompletedIDs(), (std::vector<SInt32>{104}));
        if (!handedOver)
            Object::DeleteUnregisteredObject(impostor);
        DestroySingleObject(loaded);
        DestroySingleObject(&resident);
        gCompleted.clear();
        gCompletedObjects.clear();
    }
}

TEST_F(CompleteLoadQueueTest, RegisterAllChecksEveryRegisteredObjectBeforeAnyCompletes)
{
    Object& resident = Make(ClassID(Material), 302);
    Object* material = Object::CreateByClassID(ClassID(Material), 304, 0, kCreateObjectFromNonMainThread);
    // No game object or component: the stand-ins have none of their links for the repair to read.
    Object* terrain = Object::CreateByClassID(ClassID(TerrainData), 306, 0, kCreateObjectFromNonMainThread);
    Object* impostor = Object::CreateByClassID(ClassID(Material), 302, 0, kCreateObjectFromNonMainThread);
    ASSERT_NE(material, nullptr);
    ASSERT_NE(terrain, nullptr);
    ASSERT_NE(impostor, nullptr);
    m_Made.push_back(304);
    m_Made.push_back(306);

    CompleteLoadQueue queue;
    queue.AddLoaded(*terrain, 306, ClassID(TerrainData));
    queue.AddLoaded(*material, 304, ClassID(Material));
    queue.AddLoaded(*impostor, 302, ClassID(Material));
    LogRecorder log;
    queue.RegisterAll();
    // Only the registered objects, in queue order, none completed yet; the resident object whose ID
    // the impostor had is not checked in its place.
    EXPECT_EQ(gChecked, (std::vector<std::pair<SInt32, size_t>>{{304, 0}, {306, 0}}));
    queue.Run(3);
    EXPECT_EQ(CompletedIDs(), (std::vector<SInt32>{304, 306}));
    EXPECT_EQ(gChecked.size(), 2u) << "completing checks nothing again";
    (void)resident;
}

// The check goes over the registered objects themselves until one leaves the table: an object that
// a check destroys, a later one or the checked one itself, is never reached again.
TEST_F(CompleteLoadQueueTest, RegisterAllPassesOverObjectsThatAnEarlierCheckDestroyed)
{
    const SInt32 ids[] = {402, 404, 406, 408};
    CompleteLoadQueue queue;
    for (SInt32 id : ids)
    {
        Object* object = Object::CreateByClassID(ClassID(Material), id, 0, kCreateObjectFromNonMainThread);
        ASSERT_NE(object, nullptr);
        queue.AddLoaded(*object, id, ClassID(Material));
        m_Made.push_back(id);
    }
    gDestroyOnCheck[402] = 406;
    gDestroyOnCheck[404] = 404;
    queue.RegisterAll();
    EXPECT_EQ(gChecked, (std::vector<std::pair<SInt32, size_t>>{{402, 0}, {404, 0}, {408, 0}}));
    queue.Run(3);
    EXPECT_EQ(CompletedIDs(), (std::vector<SInt32>{402, 408}));
}
} // namespace
