/*
 * Checks game objects and their components: activation order, tags, layers, names, consistency
 * repair and serialization. Components defined here append what they are asked to a shared event
 * list or count the calls, and the tests compare that list or count after one operation on the
 * object. The fixture registers the test classes once, empties the event list before a test and
 * destroys the objects in its own list afterwards. The serialization tests compare written bytes
 * with hand-built ones, or read them back through a small persistent manager backend that maps
 * places in a file to freshly created objects.
 */
#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/BaseClasses/PersistentManagerBackend.h"
#include "Runtime/BaseClasses/TagManager.h"
#include "Tests/BaseClasses/ObjectModelTestSupport.h"
#include "Tests/BaseClasses/TestObjectClass.h"
#include "Tests/Common/StackSizeThread.h"
#include "Tests/Math/MathTestHelpers.h"
#include "Tests/Serialize/LogRecorder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <map>

using namespace objectmodeltest;

namespace
{
enum GameObjectTestClassIDs
{
    // TestProbe::CompleteLoad compares against this ID to decide whether to print the class name,
    // so the derived test classes need IDs of their own.
    CLASS_TestProbe = 10,
    CLASS_TestSwitch = 14,
    // The IDs of the rigid body and the script component: the load completion queue gives both
    // buckets of their own.
    CLASS_TestRigidbody = 54,
    CLASS_TestScript = 114,
};

// Holds the calls in the order they happened. Tests clear it again right before the step they
// check, because setting up objects may already have recorded something.
std::vector<std::string> gEvents;

// Records what the game object asks of its components.
class TestProbe : public Component
{
    REGISTER_DERIVED_CLASS(TestProbe, Component)
    DECLARE_OBJECT_SERIALIZE()
public:
    TestProbe(MemLabelIdentifier label, ObjectCreationMode mode) : Component(label, mode) {}

    void CompleteLoad(int mode) override
    {
        // A component without a game object yields null here, hence the null check before
        // IsActivating is asked.
        GameObject* gameObject = GetGameObject();
        std::string event = "awake ";
        // Only derived classes print their name: a rigid body on "child" gives "awake
        // TestRigidbody child 8", a plain probe on it "awake child 8".
        if (GetClassID() != CLASS_TestProbe)
            event += GetClassName() + " ";
        event += std::string(GetName()) + " " + std::to_string(mode);
        // The expected strings are compared whole, so this suffix makes a test fail if a component
        // awakes while its game object is still in the activation walk.
        if (gameObject != nullptr && gameObject->IsActivating())
            event += " while activating";
        gEvents.push_back(event);
    }
    void Deactivate(int mode) override
    {
        gEvents.push_back("deactivate " + std::string(GetName()) + " " + std::to_string(mode));
        // The event is recorded before this nested call, so it is in the list even though the
        // activation is refused.
        if (m_ReactivateOnDeactivate)
            GetGameObject()->Activate();
    }
    void PrepareComponentRemoval() override { gEvents.push_back("prepare " + std::string(GetName())); }
    // Changing m_Mask alone tells the game object nothing; the tests call
    // SetSupportedMessagesDirty afterwards so that the mask is asked for again.
    int QueryMessageMask() override { return m_Mask; }
    void MessageMaskChanged(int mask) override { gEvents.push_back("mask " + std::to_string(mask)); }

    int m_Mask = 0;
    // Makes Deactivate call back into its own game object, to test reentrancy. It is off by
    // default so that other tests see plain deactivation.
    bool m_ReactivateOnDeactivate = false;
};

template<class TransferFunction>
void TestProbe::Transfer(TransferFunction& transfer)
{
    // The probe adds no fields of its own. The type tree test depends on this: it expects the link
    // to the game object as the single child, and none once links are left out.
    Super::Transfer(transfer);
}

IMPLEMENT_CLASS(TestProbe)
IMPLEMENT_OBJECT_SERIALIZE(TestProbe)

class TestSwitch : public Behaviour
{
    REGISTER_DERIVED_CLASS(TestSwitch, Behaviour)
    DECLARE_OBJECT_SERIALIZE()
public:
    TestSwitch(MemLabelIdentifier label, ObjectCreationMode mode) : Behaviour(label, mode) {}
    // Counts calls instead of recording them as events, so that a second entry without a leave in
    // between shows up as a wrong number.
    void EnterUpdateList() override { ++m_Entered; }
    void LeaveUpdateList() override { ++m_Left; }
    int m_Entered = 0;
    int m_Left = 0;
};

template<class TransferFunction>
void TestSwitch::Transfer(TransferFunction& transfer)
{
    // The two counters are not serialized, so an object that is read back keeps its own counts and
    // the written bytes do not depend on them.
    Super::Transfer(transfer);
}

IMPLEMENT_CLASS(TestSwitch)
IMPLEMENT_OBJECT_SERIALIZE(TestSwitch)

TEST_OBJECT_CLASS(TestRigidbody, TestProbe)
TEST_OBJECT_CLASS(TestScript, TestProbe)

IMPLEMENT_CLASS(TestRigidbody)
IMPLEMENT_CLASS(TestScript)

void RegisterGameObjectTestClasses()
{
    RegisterClass_TestProbe();
    RegisterClass_TestSwitch();
    RegisterClass_TestRigidbody();
    RegisterClass_TestScript();
}

// Little-endian stream bytes, written by hand.
struct Bytes
{
    std::vector<UInt8> data;
    Bytes& Int(SInt32 value)
    {
        // Appends the low byte first. The value goes through UInt32 so that the shift of a
        // negative number brings in zeros: 999990 is 0x000F4236 and becomes 36 42 0F 00.
        for (int i = 0; i < 4; ++i)
            data.push_back(UInt8(UInt32(value) >> (8 * i)));
        return *this;
    }
    Bytes& Short(UInt16 value)
    {
        // Adds no padding: Short(7) followed by Byte(1) is 07 00 01, which is how the tag and the
        // active flag lie next to each other in a game object.
        data.push_back(UInt8(value));
        data.push_back(UInt8(value >> 8));
        return *this;
    }
    Bytes& Byte(UInt8 value)
    {
        data.push_back(value);
        return *this;
    }
    Bytes& Float(float value)
    {
        UInt32 bits;
        // Copies the bit pattern, where a cast would convert the number. 1.0f is 0x3F800000 and
        // ends up as 00 00 80 3F.
        std::memcpy(&bits, &value, 4);
        return Int(SInt32(bits));
    }
    Bytes& Text(const std::string& text)
    {
        Int(SInt32(text.size()));
        data.insert(data.end(), text.begin(), text.end());
        // Alignment counts from the start of the whole buffer, not of the text, so the fields
        // before it matter. With "loaded" starting at byte 56, the length ends at 60 and the
        // letters at 66, and two zeros fill up to 68. "Hero" ends at byte 28 in the pinned layout
        // and needs none.
        while (data.size() % 4 != 0)
            data.push_back(0);
        return *this;
    }
};

class GameObjectTest : public ::testing::Test
{
protected:
    // Runs once before the first test of the suite, so the classes are registered a single time
    // however many tests follow.
    static void SetUpTestSuite() { StartObjectModel(&RegisterGameObjectTestClasses); }
    void SetUp() override { gEvents.clear(); }
    void TearDown() override
    {
        for (auto it = m_Objects.rbegin(); it != m_Objects.rend(); ++it)
            DestroyGameObject(*it);
    }

    GameObject& Make(const char* name)
    {
        m_Objects.push_back(MakeGameObject(name));
        // Refers to the game object itself and not to the vector's element, so the reference stays
        // valid when later calls make the vector grow.
        return *m_Objects.back();
    }
    // The add's last step without the component rules: some cases need two probes of one class.
    template<class T>
    T& Add(GameObject& gameObject)
    {
        // The cast relies on the class ID and the template argument naming the same class.
        return *static_cast<T*>(AddComponentInternal(gameObject, T::GetClassIDStatic(), nullptr, nullptr));
    }

    // Whatever is in here is destroyed by TearDown. A test that destroys an object itself must
    // keep it out of this list.
    std::vector<GameObject*> m_Objects;
};
} // namespace

TEST_F(GameObjectTest, ActivationQueuesChildrenBeforeParentsAndAwakesInBucketOrderAfterTheWalk)
{
    GameObject& parent = Make("parent");
    GameObject& child = Make("child");
    TransformOf(child).SetParent(&TransformOf(parent));
    // The script is added before the probe, so that awaking in the order of the component list
    // would give a different result from the expected one, where the script comes last.
    Add<TestScript>(parent);
    Add<TestProbe>(parent);
    Add<TestProbe>(child);
    Add<TestRigidbody>(child);
    // A child whose own flag is set is inactive under an inactive parent.
    child.Activate();
    EXPECT_TRUE(child.IsSelfActive());
    EXPECT_FALSE(child.IsActive());
    gEvents.clear();

    // Queued child first: child probe, child rigid body, parent script, parent probe. Rigid bodies
    // awake first, then game objects and components as queued, script components last.
    parent.Activate();
    EXPECT_EQ(gEvents, (std::vector<std::string>{"awake TestRigidbody child 8", "awake child 8", "awake parent 8",
                                                 "awake TestScript parent 8"}));
    EXPECT_TRUE(parent.IsActive());
    EXPECT_TRUE(child.IsActive());
    // The order of the list shows that the child became active before its parent.
    EXPECT_EQ(ListContents(GetActiveUntaggedGameObjects()), (std::vector<GameObject*>{&child, &parent}));

    gEvents.clear();
    // The parent is already active, so the second call must not awake anything again.
    parent.Activate();
    EXPECT_TRUE(gEvents.empty());

    parent.Deactivate(0);
    // Two components on each object give two events each, the child's first. The probe's
    // Deactivate leaves out the class name, so the two lines of one object look alike.
    EXPECT_EQ(gEvents, (std::vector<std::string>{"deactivate child 0", "deactivate child 0", "deactivate parent 0",
                                                 "deactivate parent 0"}));
    EXPECT_FALSE(child.IsActive());
    // Deactivating the parent leaves the child's own flag set, so activating the parent again
    // would bring the child back.
    EXPECT_TRUE(child.IsSelfActive());
    EXPECT_TRUE(GetActiveUntaggedGameObjects().IsEmpty());
}

TEST_F(GameObjectTest, SetActiveRecursivelyAndReparentingRefreshTheHierarchy)
{
    GameObject& parent = Make("parent");
    GameObject& child = Make("child");
    GameObject& other = Make("other");
    TransformOf(child).SetParent(&TransformOf(parent));
    Add<TestProbe>(child);

    // Activate on the parent would leave the child's own flag unset; the recursive call sets it on
    // the whole hierarchy. The object named "other" is outside it and stays inactive.
    parent.SetActiveRecursively(true);
    EXPECT_TRUE(child.IsSelfActive());
    EXPECT_TRUE(child.IsActive());
    EXPECT_FALSE(other.IsActive());

    // Moving under an inactive parent deactivates through RefreshActivation.
    gEvents.clear();
    TransformOf(child).SetParent(&TransformOf(other));
    EXPECT_EQ(gEvents, std::vector<std::string>{"deactivate child 0"});
    // The child's own flag was set above and was not cleared, so it is the new parent that makes
    // it inactive.
    EXPECT_FALSE(child.IsActive());
}

TEST_F(GameObjectTest, ReentrantActivationIsRefusedAndTheOuterOneContinues)
{
    GameObject& object = Make("object");
    // The first probe calls back into the game object during the walk; the second one is there to
    // show that the walk still reaches the components after it.
    TestProbe& first = Add<TestProbe>(object);
    Add<TestProbe>(object);
    object.Activate();
    first.m_ReactivateOnDeactivate = true;
    gEvents.clear();

    LogRecorder log;
    object.Deactivate(0);
    // One message only: the nested Activate is refused once, and the outer Deactivate reports
    // nothing.
    EXPECT_EQ(log.Messages(), std::vector<std::string>{"GameObject is already being activated or deactivated."});
    EXPECT_EQ(gEvents, (std::vector<std::string>{"deactivate object 0", "deactivate object 0"}));
    // The mark that refuses nested calls must be gone after the outer call, or the object could
    // never be activated again.
    EXPECT_FALSE(object.IsActivating());
    EXPECT_FALSE(object.IsActive());
}

// Deep hierarchies: every walk of activation and destruction keeps its own stack and each object
// is visited a bounded number of times, so a long chain neither exhausts a small thread stack nor
// takes time quadratic in its length.
TEST_F(GameObjectTest, AFiveThousandDeepChainActivatesAndIsDestroyedOnA128KilobyteStack)
{
    const int kDepth = 5000;
    // These objects are not made through the fixture's Make, because the test destroys them itself
    // and TearDown must not see them a second time.
    std::vector<GameObject*> chain;
    std::vector<SInt32> instanceIDs;
    for (int i = 0; i < kDepth; ++i)
    {
        GameObject* gameObject = MakeGameObject(i == 0 ? "root" : i == kDepth - 1 ? "leaf" : "link");
        // The new object is appended to the chain only after this, so the back of the chain is
        // still its parent.
        if (i > 0)
            TransformOf(*chain.back()).AppendChildInternal(TransformOf(*gameObject));
        chain.push_back(gameObject);
        // Once the chain is destroyed its pointers cannot be used, but an instance ID can still be
        // looked up. Two IDs per object, game object and transform, make 10000.
        instanceIDs.push_back(gameObject->GetInstanceID());
        instanceIDs.push_back(TransformOf(*gameObject).GetInstanceID());
    }
    GameObject& root = *chain.front();
    GameObject& leaf = *chain.back();
    // Only the two ends carry a probe, which keeps the event list down to two entries while both
    // ends of the walk are covered.
    Add<TestProbe>(root);
    Add<TestProbe>(leaf);
    gEvents.clear();

    // 131072 bytes for 5000 levels leave about 26 bytes per level, too little for a call frame
    // each. A walk that recursed per level would overflow this stack.
    RunOnStackOfSize(128 * 1024, [&] {
        root.SetActiveRecursively(true);
        EXPECT_TRUE(leaf.IsActive());
        // The leaf's probe is queued first, the root's last.
        EXPECT_EQ(gEvents, (std::vector<std::string>{"awake leaf 8", "awake root 8"}));

        root.Deactivate(0);
        EXPECT_FALSE(leaf.IsActive());
        EXPECT_TRUE(leaf.IsSelfActive());
        // The root's transform, awaking last, marks the whole chain.
        TransformOf(leaf).SetHasChanged(false);
        // A plain Activate is enough for the whole chain this time, since the links below kept
        // their own flags when the root was deactivated.
        root.Activate();
        EXPECT_TRUE(leaf.IsActive());
        EXPECT_TRUE(TransformOf(leaf).GetHasChanged());
        EXPECT_EQ(ListContents(GetActiveUntaggedGameObjects()).size(), size_t(kDepth));

        // Destroying the root has to take all its descendants along, and it does so on the small
        // stack as well.
        DestroyObjectChecked(&root);
    });
    // Covers transforms as well as game objects, so an object left behind anywhere in the chain is
    // reported with its ID.
    for (SInt32 instanceID : instanceIDs)
        EXPECT_EQ(Object::IDToPointer(instanceID), nullptr) << instanceID;
    EXPECT_TRUE(GetActiveUntaggedGameObjects().IsEmpty());
}

TEST_F(GameObjectTest, LayersOutsideZeroToThirtyOneAreRefused)
{
    GameObject& object = Make("object");
    // The cases run in order on one object and build on each other: 32 and -1 are refused and
    // leave the 31 of the first case, and only the last case changes the layer again.
    const struct
    {
        int layer;
        int expected;
        bool refused;
    } cases[] = {{31, 31, false}, {32, 31, true}, {-1, 31, true}, {0, 0, false}};
    for (const auto& c : cases)
    {
        // A new recorder for each case keeps the messages of earlier cases out of the count.
        LogRecorder log;
        object.SetLayer(c.layer);
        EXPECT_EQ(object.GetLayer(), c.expected) << c.layer;
        EXPECT_EQ(log.Count("A game object can only be in one layer. The layer needs to be in the range [0...31]"), c.refused ? 1 : 0) << c.layer;
    }
}

TEST_F(GameObjectTest, ATagChangeMovesTheObjectBetweenTheActiveLists)
{
    GameObject& tagged = Make("tagged");
    // The tag is set before activation, so the object enters the tagged list directly and was
    // never in the other one.
    tagged.SetTag(kMainCameraTag);
    tagged.Activate();
    GameObject& object = Make("object");
    object.Activate();
    EXPECT_EQ(ListContents(GetActiveUntaggedGameObjects()), std::vector<GameObject*>{&object});
    EXPECT_EQ(ListContents(GetActiveTaggedGameObjects()), std::vector<GameObject*>{&tagged});

    object.SetTag(kFirstUserTag);
    EXPECT_TRUE(GetActiveUntaggedGameObjects().IsEmpty());
    // The object that changes its tag is added behind those already in the list.
    EXPECT_EQ(ListContents(GetActiveTaggedGameObjects()), (std::vector<GameObject*>{&tagged, &object}));

    object.SetTag(kUntagged);
    EXPECT_EQ(ListContents(GetActiveUntaggedGameObjects()), std::vector<GameObject*>{&object});

    // Inactive objects are in neither list, whatever their tag.
    object.Deactivate(0);
    object.SetTag(kPlayerTag);
    EXPECT_EQ(ListContents(GetActiveTaggedGameObjects()), std::vector<GameObject*>{&tagged});
}

TEST_F(GameObjectTest, ComponentQueriesAndRemovalKeepTheMessageMask)
{
    GameObject& object = Make("object");
    TestProbe& probe = Add<TestProbe>(object);
    TestSwitch& behaviour = Add<TestSwitch>(object);
    EXPECT_EQ(object.FindComponentByClassID(ClassID(Transform)), object.GetComponentPtrAtIndex(0));
    // This query wants the exact class. All three components derive from Component, yet none is
    // found, while FindComponentDerivedFrom below accepts a derived class.
    EXPECT_EQ(object.FindComponentByClassID(ClassID(Component)), nullptr);
    EXPECT_EQ(object.FindComponentDerivedFrom(ClassID(Behaviour)), &behaviour);
    EXPECT_EQ(object.QueryComponent<TestProbe>(), &probe);
    // The three are the transform that a new test object starts with, the probe and the switch.
    EXPECT_EQ(object.CountDerivedComponents(ClassID(Component)), 3);
    EXPECT_EQ(object.GetComponentIndex(&behaviour), 2);
    EXPECT_EQ(behaviour.GetGameObject(), &object);

    gEvents.clear();
    probe.m_Mask = 8;
    object.SetSupportedMessagesDirty();
    // The mask is built from what the components answer; the probe's 8 is the only contribution
    // here.
    EXPECT_EQ(object.GetSupportedMessages(), 8u);
    EXPECT_EQ(gEvents, std::vector<std::string>{"mask 8"});
    // An unchanged mask tells nobody.
    gEvents.clear();
    object.SetSupportedMessagesDirty();
    EXPECT_TRUE(gEvents.empty());

    // Index 1 is the probe. The components behind it move up, so the switch goes from index 2 to
    // 1.
    object.RemoveComponentAtIndex(1);
    EXPECT_EQ(probe.GetGameObject(), nullptr);
    EXPECT_EQ(object.GetComponentIndex(&probe), -1);
    EXPECT_EQ(object.GetComponentIndex(&behaviour), 1);
    // The removal itself renews the mask; no SetSupportedMessagesDirty call is needed for the
    // probe's 8 to disappear.
    EXPECT_EQ(object.GetSupportedMessages(), 0u);
    // Removing a component only detaches it. The probe no longer belongs to a game object that
    // would destroy it, so the test has to.
    DestroySingleObject(&probe);

    LogRecorder log;
    // With two components left, index 5 is out of range: one message is logged and the list stays
    // as it is.
    object.RemoveComponentAtIndex(5);
    EXPECT_EQ(object.GetComponentCount(), 2);
    EXPECT_EQ(log.Messages().size(), 1u);
}

TEST_F(GameObjectTest, WillDestroyPreparesComponentsAndTheMaskStaysZero)
{
    GameObject& object = Make("object");
    TestProbe& probe = Add<TestProbe>(object);
    probe.m_Mask = 4;
    object.SetSupportedMessagesDirty();
    gEvents.clear();

    object.WillDestroyGameObject();
    EXPECT_TRUE(object.IsDestroying());
    EXPECT_EQ(object.GetSupportedMessages(), 0u);
    // The mask drops from 4 to 0 without a "mask" event, so components on their way out are not
    // told about the change.
    EXPECT_EQ(gEvents, std::vector<std::string>{"prepare object"});
    gEvents.clear();
    // The probe would still answer 4. An object that is being destroyed does not take it up again.
    object.SetSupportedMessagesDirty();
    EXPECT_EQ(object.GetSupportedMessages(), 0u);
    EXPECT_TRUE(gEvents.empty());
}

TEST_F(GameObjectTest, NamesForwardBetweenComponentsAndTheirGameObject)
{
    GameObject& object = Make("hero");
    TestProbe& probe = Add<TestProbe>(object);
    object.SetName("");
    EXPECT_STREQ(object.GetName(), "hero");
    EXPECT_STREQ(probe.GetName(), "hero");
    // A component stores no name of its own: setting it renames the game object, and reading it
    // returns the game object's name.
    probe.SetName("villain");
    EXPECT_STREQ(object.GetName(), "villain");

    // With no game object to ask, the name falls back to that of the class, and SetName has
    // nowhere to store the new one.
    TestProbe* detached = static_cast<TestProbe*>(Object::CreateByClassID(CLASS_TestProbe));
    EXPECT_STREQ(detached->GetName(), "TestProbe");
    detached->SetName("renamed");
    EXPECT_STREQ(detached->GetName(), "TestProbe");
    // Sending from a detached component reaches nobody and does not fail.
    detached->SendMessage(kOnLayersChanged);
    DestroySingleObject(detached);
}

TEST_F(GameObjectTest, HideFlagsPassToEveryComponent)
{
    GameObject& object = Make("object");
    TestProbe& probe = Add<TestProbe>(object);
    // Set after the probe was added, so the call has to write through to components that are
    // already there.
    object.SetHideFlags(5);
    EXPECT_EQ(probe.GetHideFlags(), 5);
    EXPECT_EQ(TransformOf(object).GetHideFlags(), 5);
    // A component added later takes the game object's flags.
    EXPECT_EQ(Add<TestProbe>(object).GetHideFlags(), 5);
}

TEST_F(GameObjectTest, CheckConsistencyRepairsTheComponentListAfterLoading)
{
    GameObject& owner = Make("owner");
    TestProbe& foreign = Add<TestProbe>(owner);
    // Created without a game object, so its back link is empty although the loaded list will name
    // it.
    TestProbe* loose = static_cast<TestProbe*>(Object::CreateByClassID(CLASS_TestProbe));
    const SInt32 unloadable = 999990;

    GameObject* loaded = static_cast<GameObject*>(Object::CreateByClassID(ClassID(GameObject)));
    // Handed to the fixture before anything is checked, so that it is destroyed even if an
    // assertion ends the test early.
    m_Objects.push_back(loaded);
    Bytes bytes;
    bytes.Int(4);
    // One entry is 12 bytes: the class ID, then the component's ID and a zero. The last ID belongs
    // to a game object, so that entry names an object that is no component at all.
    for (SInt32 id : {loose->GetInstanceID(), foreign.GetInstanceID(), unloadable, owner.GetInstanceID()})
        bytes.Int(CLASS_TestProbe).Int(id).Int(0);
    bytes.Int(0).Text("loaded").Short(0).Byte(1);
    // The reader returns how far it got. All 71 bytes must be used: 4 for the count, 48 for the
    // entries, 4 for the layer, 12 for the name, 3 for tag and flag.
    EXPECT_EQ(ReadObjectBytes(*loaded, bytes.data), bytes.data.size());

    LogRecorder log;
    loaded->CheckConsistency();
    EXPECT_EQ(log.Messages(), (std::vector<std::string>{
        "Component TestProbe could not be loaded when loading game object. Cleaning up!",
        "Component (TestProbe) has a broken GameObject reference. Fixing!",
        "Failed to load component (TestProbe)! Removing it!",
        "Failed to load component (TestProbe)! Removing it!",
        "Transform component could not be found on game object. Adding one!",
    }));
    // Of the four entries only the loose probe survives, and the transform added at the end makes
    // two. The assertion stops the test here because the next lines index the list.
    ASSERT_EQ(loaded->GetComponentCount(), 2);
    EXPECT_EQ(loaded->GetComponentPtrAtIndex(0), loose);
    EXPECT_EQ(loose->GetGameObject(), loaded);
    EXPECT_EQ(loaded->GetComponentClassIDAtIndex(1), ClassID(Transform));
    EXPECT_EQ(loaded->GetComponentPtrAtIndex(1)->GetGameObject(), loaded);
    // The foreign component stays with its own game object, hidden.
    EXPECT_EQ(foreign.GetGameObject(), &owner);
    EXPECT_EQ(foreign.GetHideFlags(), 13);
    // The foreign probe keeps its place behind the owner's transform: repairing one object must
    // not take components away from another.
    EXPECT_EQ(owner.GetComponentIndex(&foreign), 1);
}

TEST_F(GameObjectTest, ComponentCheckConsistencyReaddsItselfToItsGameObject)
{
    GameObject& object = Make("object");
    TestProbe* probe = static_cast<TestProbe*>(Object::CreateByClassID(CLASS_TestProbe));
    // Sets only the component's side of the link. The game object's list does not contain the
    // probe yet, which is the mismatch to be repaired.
    probe->SetGameObjectInternal(&object);
    LogRecorder log;
    probe->CheckConsistency();
    EXPECT_EQ(log.Messages(), std::vector<std::string>{"CheckConsistency: GameObject does not reference component TestProbe. Fixing."});
    EXPECT_EQ(object.GetComponentIndex(probe), 1);
    log.Clear();
    // The second check finds both sides agreeing and must neither log nor add the probe again.
    probe->CheckConsistency();
    EXPECT_TRUE(log.Messages().empty());
}

TEST_F(GameObjectTest, AddingAClassThatIsNotAComponentIsRefused)
{
    GameObject& object = Make("object");
    std::string error;
    EXPECT_EQ(AddComponent(object, ClassID(GameObject), nullptr, &error), nullptr);
    EXPECT_EQ(error, "Can't add component because 'GameObject' is not derived from Component.");
    // The same string is passed again; the comparison below shows that the new reason replaces the
    // old one.
    EXPECT_EQ(AddComponent(object, ClassID(Behaviour), nullptr, &error), nullptr);
    EXPECT_EQ(error, "Cannot add component of type 'Behaviour' because it is abstract. Add component of type that is derived from 'Behaviour' instead.");
    // Only the transform is there, so the refused calls left nothing behind.
    EXPECT_EQ(object.GetComponentCount(), 1);
}

TEST_F(GameObjectTest, BehavioursFollowTheActiveStateOfTheirGameObject)
{
    GameObject& object = Make("object");
    TestSwitch& behaviour = Add<TestSwitch>(object);
    // Adding an enabled behaviour to an inactive game object does not enter it in the update list.
    EXPECT_EQ(behaviour.m_Entered, 0);
    object.Activate();
    EXPECT_EQ(behaviour.m_Entered, 1);
    EXPECT_TRUE(behaviour.IsAddedToManager());
    object.Deactivate(0);
    EXPECT_EQ(behaviour.m_Left, 1);

    // The object is inactive and the behaviour has already left the list, so disabling it now must
    // not count as leaving again.
    behaviour.SetEnabled(false);
    object.Activate();
    EXPECT_EQ(behaviour.m_Entered, 1);
    // Both conditions hold only now, an active object and an enabled behaviour, so this call does
    // the entering.
    behaviour.SetEnabled(true);
    EXPECT_EQ(behaviour.m_Entered, 2);
    behaviour.SetEnabled(true);
    EXPECT_EQ(behaviour.m_Entered, 2);
    behaviour.SetEnabled(false);
    // One leave came from Deactivate and one from the last SetEnabled(false). Disabling while
    // inactive added none.
    EXPECT_EQ(behaviour.m_Left, 2);
}

// ---- Serialization ----

TEST_F(GameObjectTest, ASmallGameObjectHasThePinnedByteLayout)
{
    GameObject& object = Make("Hero");
    object.SetLayer(5);
    object.SetTag(7);
    object.Activate();
    Transform& transform = TransformOf(object);
    transform.SetLocalPosition(Vector3f(1, 2, 3));
    // 31 bytes in all: 4 for the count, 12 for the one entry, 4 for the layer, 8 for the name, 2
    // for the tag and 1 for the flag. Nothing pads the stream after the last byte.
    const std::vector<UInt8> expected = Bytes()
                                            .Int(1)
                                            .Int(4).Int(transform.GetInstanceID()).Int(0)  // (class ID, PPtr<Component>)
                                            .Int(5)                                         // m_Layer
                                            .Text("Hero")                                   // m_Name, aligned
                                            .Short(7)                                       // m_Tag
                                            .Byte(1)                                        // m_IsActive
                                            .data;
    EXPECT_EQ(WriteObjectBytes(object), expected);
    // 60 bytes, with the rotation ahead of the position and its w component last. An empty parent
    // reference is still written, as two zeros.
    const std::vector<UInt8> expectedTransform = Bytes()
                                                     .Int(object.GetInstanceID()).Int(0)  // m_GameObject
                                                     .Float(0).Float(0).Float(0).Float(1)  // m_LocalRotation
                                                     .Float(1).Float(2).Float(3)           // m_LocalPosition
                                                     .Float(1).Float(1).Float(1)           // m_LocalScale
                                                     .Int(0)                               // m_Children
                                                     .Int(0).Int(0)                        // m_Father
                                                     .data;
    EXPECT_EQ(WriteObjectBytes(transform), expectedTransform);

    GameObject* copy = static_cast<GameObject*>(Object::CreateByClassID(ClassID(GameObject)));
    m_Objects.push_back(copy);
    EXPECT_EQ(ReadObjectBytes(*copy, expected), expected.size());
    EXPECT_STREQ(copy->GetName(), "Hero");
    EXPECT_EQ(copy->GetLayer(), 5);
    EXPECT_EQ(copy->GetTag(), 7);
    EXPECT_TRUE(copy->IsSelfActive());
    // Read entries stay IDs until first used.
    EXPECT_FALSE(copy->GetComponentContainer()[0].component.IsResolved());
    // This first access looks up the ID and keeps the pointer, so the entry counts as resolved
    // from here on. The check above only holds because it comes before.
    EXPECT_EQ(copy->GetComponentPtrAtIndex(0), &transform);
    EXPECT_TRUE(copy->GetComponentContainer()[0].component.IsResolved());
    // The copy lists a transform that belongs to the original: drop it before teardown.
    copy->RemoveComponentAtIndex(0);
    // Removing the transform from the copy cleared its link to a game object. It still stands in
    // the original's list, so the link is put back.
    transform.SetGameObjectInternal(&object);
}

namespace
{
// The places of a few objects in file 0, before and after a reload.
class FilePlaces : public PersistentManagerBackend
{
public:
    void Place(SInt32 pathID, Object& written, Object& read)
    {
        // The written and the read object share one place. Whichever of them is serialized, a
        // reference to it therefore gives the same bytes.
        m_Places[written.GetInstanceID()] = pathID;
        m_Places[read.GetInstanceID()] = pathID;
        // Only the read object is entered for the way back, so resolving a reference leads to the
        // new objects and never to the originals.
        m_ReadObjects[pathID] = read.GetInstanceID();
    }
    // Nothing is ever loaded on demand: the test creates all objects beforehand, so a resolved ID
    // must already belong to an object in memory.
    Object* LoadObject(SInt32) override { return nullptr; }
    Object* LoadObjectOnLoadingThread(SInt32) override { return nullptr; }
    bool IsObjectAvailable(SInt32) override { return false; }
    void DetachObjectFromFile(SInt32, bool) override {}
    LocalSerializedObjectIdentifier MakeFileReference(SInt32 instanceID) override
    {
        // An object without a place gets the default identifier, for example the empty parent
        // reference of a root.
        LocalSerializedObjectIdentifier identifier;
        const auto found = m_Places.find(instanceID);
        if (found != m_Places.end())
            identifier.localIdentifierInFile = found->second;
        return identifier;
    }
    SInt32 ResolveFileReference(const LocalSerializedObjectIdentifier& identifier) override
    {
        const auto found = m_ReadObjects.find(identifier.localIdentifierInFile);
        // An unknown place gives 0, the ID that an empty reference has in the written bytes as
        // well.
        return found != m_ReadObjects.end() ? found->second : 0;
    }

private:
    // Instance ID to place, for writing. The second map goes from the place to the read object's
    // instance ID.
    std::map<SInt32, SInt32> m_Places;
    std::map<SInt32, SInt32> m_ReadObjects;
};
} // namespace

TEST_F(GameObjectTest, AHierarchyWithComponentsReadsBackFromItsFileBytes)
{
    // A root with two children, each game object with its transform and a behaviour.
    const char* const names[] = {"Root", "Left", "Right"};
    std::vector<GameObject*> originals;
    for (const char* name : names)
    {
        originals.push_back(&Make(name));
        Add<TestSwitch>(*originals.back());
    }
    GameObject& root = *originals[0];
    TransformOf(*originals[1]).SetParent(&TransformOf(root), kLocalValuesStay);
    TransformOf(*originals[2]).SetParent(&TransformOf(root), kLocalValuesStay);
    // The rotations used here have unit length, 0.6 * 0.6 + 0.8 * 0.8 = 1, so they are proper
    // rotations without being normalized.
    TransformOf(root).SetLocalTRS(Vector3f(1, 2, 3), Quaternionf(0, 0.6f, 0, 0.8f), Vector3f(2, 2, 2));
    TransformOf(*originals[1]).SetLocalPosition(Vector3f(-1, 0, 0));
    TransformOf(*originals[2]).SetLocalTRS(Vector3f(0, 4, 0), Quaternionf(0.6f, 0, 0, 0.8f), Vector3f(1, 3, 1));
    root.SetLayer(8);
    originals[2]->SetTag(kFirstUserTag);
    // Index 1 is the switch, behind the transform. One disabled behaviour among three makes sure
    // that both values of the flag go through the file.
    static_cast<TestSwitch&>(originals[1]->GetComponentAtIndex(1)).SetEnabled(false);
    // Sets the flag on the children too, which is why all three copies are later expected to be
    // active by their own flag.
    root.SetActiveRecursively(true);

    // Fresh objects of the same classes, in the same places of the file.
    FilePlaces places;
    std::vector<Object*> written;
    std::vector<Object*> read;
    std::vector<GameObject*> reloaded;
    for (GameObject* original : originals)
    {
        GameObject* gameObject = static_cast<GameObject*>(Object::CreateByClassID(ClassID(GameObject)));
        reloaded.push_back(gameObject);
        written.push_back(original);
        read.push_back(gameObject);
        // Each game object takes three slots: itself, its transform and its switch. Slot 3 * g + 1
        // is thus the transform of game object g, and slot 4 that of "Left". Later checks index by
        // this rule.
        for (int i = 0; i < original->GetComponentCount(); ++i)
        {
            written.push_back(&original->GetComponentAtIndex(i));
            read.push_back(Object::CreateByClassID(original->GetComponentClassIDAtIndex(i)));
        }
    }
    // Slots 0 to 8 get the places 1 to 9. All of them must be known before the first write,
    // because references run both ways, between game object and component and between parent and
    // child.
    for (size_t i = 0; i < written.size(); ++i)
        places.Place(SInt32(i + 1), *written[i], *read[i]);

    // Must be installed before the first write, since references are turned into places on writing
    // and back into instance IDs on reading.
    SetPersistentManagerBackend(&places);
    std::vector<std::vector<UInt8>> bytes;
    for (size_t i = 0; i < written.size(); ++i)
    {
        bytes.push_back(WriteObjectBytes(*written[i], TransferFlagSerializedFile));
        EXPECT_EQ(ReadObjectBytes(*read[i], bytes.back(), TransferFlagSerializedFile), bytes.back().size()) << i;
    }

    // A read component holds its game object as an ID until first asked.
    const Component& readBehaviour = *static_cast<Component*>(read[2]);
    EXPECT_FALSE(readBehaviour.GetGameObjectReference().IsResolved());
    EXPECT_EQ(readBehaviour.GetGameObjectInstanceID(), reloaded[0]->GetInstanceID());
    EXPECT_EQ(readBehaviour.GetGameObject(), reloaded[0]);
    EXPECT_TRUE(readBehaviour.GetGameObjectReference().IsResolved());

    LogRecorder log;
    // The data was consistent when written, so a check that logs anything here means that reading
    // lost or changed a link.
    for (Object* object : read)
        object->CheckConsistency();
    EXPECT_TRUE(log.Messages().empty());
    for (GameObject* gameObject : reloaded)
        m_Objects.push_back(gameObject);

    for (size_t g = 0; g < originals.size(); ++g)
    {
        GameObject& original = *originals[g];
        GameObject& copy = *reloaded[g];
        EXPECT_STREQ(copy.GetName(), original.GetName());
        EXPECT_EQ(copy.GetLayer(), original.GetLayer()) << g;
        EXPECT_EQ(copy.GetTag(), original.GetTag()) << g;
        EXPECT_TRUE(copy.IsSelfActive()) << g;
        ASSERT_EQ(copy.GetComponentCount(), 2) << g;
        // The component must be the very object created for that slot, which shows that the
        // reference went through the place and did not lead to the original.
        EXPECT_EQ(copy.GetComponentPtrAtIndex(0), read[3 * g + 1]) << g;
        EXPECT_EQ(copy.GetComponentPtrAtIndex(1), read[3 * g + 2]) << g;
        for (int i = 0; i < 2; ++i)
            EXPECT_EQ(copy.GetComponentAtIndex(i).GetGameObject(), &copy) << g;
        EXPECT_EQ(static_cast<TestSwitch&>(copy.GetComponentAtIndex(1)).GetEnabled(),
                  static_cast<TestSwitch&>(original.GetComponentAtIndex(1)).GetEnabled()) << g;

        Transform& from = TransformOf(original);
        Transform& to = TransformOf(copy);
        EXPECT_EQ(to.GetLocalPosition(), from.GetLocalPosition()) << g;
        EXPECT_EQ(to.GetLocalRotation(), from.GetLocalRotation()) << g;
        EXPECT_EQ(to.GetLocalScale(), from.GetLocalScale()) << g;
        // A world position depends on the parents above, so for the two children this also
        // compares the restored hierarchy.
        EXPECT_EQ(to.GetPosition(), from.GetPosition()) << g;
        EXPECT_EQ(to.GetInternalTransformType(), from.GetInternalTransformType()) << g;
    }
    Transform& readRoot = TransformOf(*reloaded[0]);
    EXPECT_EQ(readRoot.GetParent(), nullptr);
    ASSERT_EQ(readRoot.GetChildCount(), 2);
    EXPECT_EQ(readRoot.GetChild(0), &TransformOf(*reloaded[1]));
    EXPECT_EQ(readRoot.GetChild(1), &TransformOf(*reloaded[2]));
    EXPECT_EQ(TransformOf(*reloaded[1]).GetParent(), &readRoot);
    EXPECT_EQ(TransformOf(*reloaded[2]).GetParent(), &readRoot);

    // Writing the copies gives the same bytes as the originals, because the backend maps both to
    // the same places although their instance IDs differ.
    for (size_t i = 0; i < read.size(); ++i)
        EXPECT_EQ(WriteObjectBytes(*read[i], TransferFlagSerializedFile), bytes[i]) << i;
    // The backend is a local variable, so the pointer to it has to be withdrawn before the test
    // returns.
    SetPersistentManagerBackend(nullptr);
}

TEST_F(GameObjectTest, TypeTreesDescribeTheGameObjectAndComponentLinks)
{
    GameObject& object = Make("object");
    TypeTree tree;
    GenerateTypeTree(object, tree);
    EXPECT_TRUE(tree.m_Type == "GameObject");
    EXPECT_EQ(tree.m_Version, 4);
    struct Expected
    {
        const char* name;
        const char* type;
        UInt32 meta;
    };
    const Expected expected[] = {
        {"m_Component", "vector", kComponentLinkMetaFlags},
        {"m_Layer", "UInt32", 0},
        {"m_Name", "string", MetaFlagChildAligns},
        {"m_Tag", "UInt16", 0},
        {"m_IsActive", "bool", 0},
    };
    // The sizes are compared first because the loop below steps through both lists together and
    // would otherwise run past the end of the shorter one.
    ASSERT_EQ(tree.m_Children.size(), std::size(expected));
    auto node = tree.m_Children.begin();
    for (const Expected& e : expected)
    {
        EXPECT_TRUE(node->m_Name == e.name) << e.name;
        EXPECT_TRUE(node->m_Type == e.type) << e.name;
        EXPECT_EQ(node->m_MetaFlag, e.meta) << e.name;
        ++node;
    }
    // The path follows the nesting of the component list: the vector holds an Array, its elements
    // are called data, and each is a pair of class ID and reference.
    const TypeTree* first = FindTypeTreeNodeByPath(tree, "m_Component.Array.data.first");
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->m_Type == "SInt32");
    EXPECT_EQ(first->m_ByteSize, 4);
    const TypeTree* second = FindTypeTreeNodeByPath(tree, "m_Component.Array.data.second");
    ASSERT_NE(second, nullptr);
    EXPECT_TRUE(second->m_Type == "PPtr<Component>");
    EXPECT_TRUE(FindTypeTreeNodeByPath(tree, "m_Component.Array.data")->m_Type == "pair");

    // A serialized copy leaves the links out.
    GenerateTypeTree(object, tree, TransferFlagSerializedCopy);
    EXPECT_TRUE(tree.m_Children.front().m_Name == "m_Layer");
    TestProbe& probe = Add<TestProbe>(object);
    // The same tree is reused; generating replaces its content, or the fields of the game object
    // would still be found here.
    GenerateTypeTree(probe, tree, TransferFlagSerializedCopy);
    EXPECT_TRUE(tree.m_Children.empty());
    GenerateTypeTree(probe, tree);
    ASSERT_EQ(tree.m_Children.size(), 1u);
    EXPECT_TRUE(tree.m_Children.front().m_Type == "PPtr<GameObject>");
    EXPECT_EQ(tree.m_Children.front().m_MetaFlag, UInt32(kComponentLinkMetaFlags));

    TestSwitch& behaviour = Add<TestSwitch>(object);
    GenerateTypeTree(behaviour, tree);
    const TypeTree* enabled = FindTypeTreeNodeByPath(tree, "m_Enabled");
    ASSERT_NE(enabled, nullptr);
    EXPECT_TRUE(enabled->m_Type == "UInt8");
    EXPECT_EQ(enabled->m_MetaFlag, 0x101u | MetaFlagAlignAfter);
}

TEST_F(GameObjectTest, RemappingVisitsEveryComponentLinkWithItsMetaFlags)
{
    GameObject& object = Make("object");
    TestProbe& probe = Add<TestProbe>(object);
    struct Collect : GenerateIDFunctor
    {
        SInt32 GenerateInstanceID(SInt32 instanceID, TransferMetaFlags metaFlags) override
        {
            // Records the visit and hands back the same ID, so the links stay as they were and the
            // objects can be remapped again.
            visits.emplace_back(instanceID, metaFlags);
            return instanceID;
        }
        std::vector<std::pair<SInt32, TransferMetaFlags>> visits;
    } functor;
    RemapPPtrTransfer remap(0, false);
    remap.SetGenerateIDFunctor(&functor);
    object.TransferRemap(remap);
    // The visits come in the order of the component list, the transform first. The class ID stored
    // beside each link is not visited.
    EXPECT_EQ(functor.visits, (std::vector<std::pair<SInt32, TransferMetaFlags>>{
        {TransformOf(object).GetInstanceID(), kComponentLinkMetaFlags}, {probe.GetInstanceID(), kComponentLinkMetaFlags}}));

    // The reverse link is checked on its own: the probe has one reference, to its game object,
    // with the same meta flags.
    functor.visits.clear();
    probe.TransferRemap(remap);
    EXPECT_EQ(functor.visits, (std::vector<std::pair<SInt32, TransferMetaFlags>>{{object.GetInstanceID(), kComponentLinkMetaFlags}}));

    // A serialized copy does not visit the links.
    functor.visits.clear();
    RemapPPtrTransfer copy(TransferFlagSerializedCopy, true);
    copy.SetGenerateIDFunctor(&functor);
    // Both directions are tried with the same functor, so a single visit from either object would
    // make the check below fail.
    object.TransferRemap(copy);
    probe.TransferRemap(copy);
    EXPECT_TRUE(functor.visits.empty());
}
