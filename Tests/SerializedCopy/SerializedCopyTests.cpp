/*
 * Checks copying objects by way of their serialized form, and the steps around it: writing to and
 * reading from memory, redirecting references to the copies, and collecting what is reachable
 * through strong references. Three small object classes provide fixed, instance-dependent and
 * empty layouts through their Transfer methods. The fixture registers them before the tests run
 * and destroys the objects handed to Keep after each test. References are carried as instance IDs,
 * so a copy first refers to the same objects as its source until a remap pass changes that.
 */
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/BaseClasses/PersistentManagerBackend.h"
#include "Runtime/Serialize/IDCollector.h"
#include "Runtime/Serialize/SerializedCopy.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Tests/Serialize/LogRecorder.h"

#include <gtest/gtest.h>

#include <map>

namespace
{
enum TestClassIDs
{
    CLASS_TestProp = 7,
    CLASS_TestScript = 10,
    CLASS_TestEmpty = 14,
};

// An object with plain fields, strong, weak and array references, and an owner link that serialized
// copies leave alone (as a component's game-object link).
class TestProp : public Object
{
    REGISTER_DERIVED_CLASS(TestProp, Object)
    DECLARE_OBJECT_SERIALIZE()
public:
    TestProp(MemLabelIdentifier label, ObjectCreationMode mode) : Object(label, mode) {}
    // Records each call, so a test can tell how often loading was completed and with which mode.
    void CompleteLoad(int mode) override { completeModes.push_back(mode); }

    int m_Value = 0;
    std::string m_Name;
    PPtr<Object> m_Strong;
    PPtr<Object> m_Weak;
    std::vector<PPtr<Object>> m_Children;
    PPtr<Object> m_Owner;
    std::vector<int> completeModes;
};

template<class TransferFunction>
void TestProp::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    // The owner is part of the normal form but not of a serialized copy. Reading has to use the
    // same flags as writing, otherwise the later fields would be read from the wrong positions.
    if (!transfer.IsSerializedCopy())
        transfer.Transfer(m_Owner, "m_Owner");
    transfer.Transfer(m_Value, "m_Value");
    transfer.Transfer(m_Name, "m_Name");
    // The strong flag is what collection follows. The weak reference below is written just the
    // same but passed without the flag.
    transfer.Transfer(m_Strong, "m_Strong", MetaFlagStrongPPtr);
    transfer.Transfer(m_Weak, "m_Weak");
    transfer.Transfer(m_Children, "m_Children", MetaFlagStrongPPtr);
}

// Fields chosen by the instance, as a script component's are by its script.
class TestScript : public Object
{
    REGISTER_DERIVED_CLASS(TestScript, Object)
    DECLARE_OBJECT_SERIALIZE()
public:
    TestScript(MemLabelIdentifier label, ObjectCreationMode mode) : Object(label, mode) {}
    // Says that the class alone does not settle the field list, so two instances of this type may
    // have different layouts.
    bool HasVariableSerializedLayout() const override { return true; }
    void CompleteLoad(int mode) override { completeModes.push_back(mode); }

    bool m_HasLives = false;
    float m_Speed = 0;
    int m_Lives = 0;
    std::vector<int> completeModes;
};

template<class TransferFunction>
void TestScript::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Speed, "m_Speed");
    // The switch itself is never transferred. A destination must have it set beforehand to match a
    // source that writes m_Lives.
    if (m_HasLives)
        transfer.Transfer(m_Lives, "m_Lives");
}

// Adds no fields of its own; its memory form is expected to be zero bytes long.
class TestEmpty : public Object
{
    REGISTER_DERIVED_CLASS(TestEmpty, Object)
    DECLARE_OBJECT_SERIALIZE()
public:
    TestEmpty(MemLabelIdentifier label, ObjectCreationMode mode) : Object(label, mode) {}
};

template<class TransferFunction>
void TestEmpty::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
}

IMPLEMENT_CLASS(TestProp)
IMPLEMENT_OBJECT_SERIALIZE(TestProp)
IMPLEMENT_CLASS(TestScript)
IMPLEMENT_OBJECT_SERIALIZE(TestScript)
IMPLEMENT_CLASS(TestEmpty)
IMPLEMENT_OBJECT_SERIALIZE(TestEmpty)

const char kTypesDoNotMatch[] = "Source and Destination Types do not match";

// The cast relies on the class ID yielding an object of type T, so the classes must be registered
// first. Tests that need a fixed ID pass one; the others leave it at 0.
template<class T>
T* Make(SInt32 instanceID = 0)
{
    return static_cast<T*>(Object::CreateByClassID(T::GetClassIDStatic(), instanceID));
}

// Objects the persistent manager would read from a file when first asked for.
class LoadOnDemand : public PersistentManagerBackend
{
public:
    Object* LoadObject(SInt32 instanceID) override
    {
        // This check has to come first: the lookup with square brackets further down would insert
        // an entry for an unknown ID and make it look loadable.
        if (m_Loadable.count(instanceID) == 0)
            return nullptr;
        // Only successful loads are recorded, so a request for an unknown ID leaves no trace in
        // the list.
        loaded.push_back(instanceID);
        TestProp* prop = Make<TestProp>(instanceID);
        // Sets the reference by ID alone; the object it names need not exist.
        prop->m_Strong = PPtr<Object>::FromInstanceID(m_Loadable[instanceID]);
        return prop;
    }
    // Shares the other method's path, so a load from either one shows up in the same list.
    Object* LoadObjectOnLoadingThread(SInt32 instanceID) override { return LoadObject(instanceID); }
    bool IsObjectAvailable(SInt32 instanceID) override { return m_Loadable.count(instanceID) != 0; }
    void DetachObjectFromFile(SInt32, bool) override {}
    LocalSerializedObjectIdentifier MakeFileReference(SInt32) override { return LocalSerializedObjectIdentifier(); }
    SInt32 ResolveFileReference(const LocalSerializedObjectIdentifier&) override { return 0; }

    // ID -> the ID its object refers to strongly.
    void AddLoadable(SInt32 instanceID, SInt32 strongReference) { m_Loadable[instanceID] = strongReference; }
    std::vector<SInt32> loaded;

private:
    std::map<SInt32, SInt32> m_Loadable;
};

// The instantiation step after a copy: references into the copied set point at the copies.
class RemapToCopies : public GenerateIDFunctor
{
public:
    SInt32 GenerateInstanceID(SInt32 instanceID, TransferMetaFlags) override
    {
        // An ID that is not in the map is returned unchanged, which keeps references to objects
        // outside the copied set as they were.
        const auto found = remap.find(instanceID);
        return found != remap.end() ? found->second : instanceID;
    }
    std::map<SInt32, SInt32> remap;
};

class SerializedCopy : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // The static makes registration run once per process, even if the suite is set up again,
        // as when tests are repeated. The classes are registered before InitializeAllClasses is
        // called.
        static const bool registered = [] {
            RegisterClass_TestProp();
            RegisterClass_TestScript();
            RegisterClass_TestEmpty();
            InitializeAllClasses();
            return true;
        }();
        (void)registered;
    }
    // Destroys whatever was kept, so an object must be in the list once and must not be destroyed
    // by the test itself.
    void TearDown() override
    {
        for (Object* object : m_Made)
            DestroySingleObject(object);
    }
    // Hands the object over to the fixture for destruction and returns it, so that it can wrap a
    // creation call.
    template<class T>
    T* Keep(T* object)
    {
        m_Made.push_back(object);
        return object;
    }
    TestProp* MakeProp(int value, const char* name)
    {
        TestProp* prop = Keep(Make<TestProp>());
        prop->m_Value = value;
        prop->m_Name = name;
        return prop;
    }

    std::vector<Object*> m_Made;
};
} // namespace

TEST_F(SerializedCopy, CopyGivesEqualFieldsKeepsTheOwnerAndCompletesOnceWithModeFour)
{
    TestProp* target = MakeProp(1, "target");
    TestProp* source = MakeProp(17, "source");
    source->m_Strong = target;
    // No object in this test has this ID; the reference must still arrive as the same number.
    source->m_Weak = PPtr<Object>::FromInstanceID(-9);
    source->m_Children = {target, PPtr<Object>()};
    source->m_Owner = PPtr<Object>::FromInstanceID(-3);
    TestProp* destination = MakeProp(0, "");
    // Different from the source's owner, so an owner that was copied by mistake would show.
    destination->m_Owner = PPtr<Object>::FromInstanceID(-5);

    LogRecorder log;
    EXPECT_TRUE(CopyObjectBySerialization(*source, *destination));
    EXPECT_TRUE(log.Messages().empty());
    EXPECT_EQ(destination->m_Value, 17);
    EXPECT_EQ(destination->m_Name, "source");
    // References travel as instance IDs: the copy refers to the same objects.
    EXPECT_EQ(destination->m_Strong, source->m_Strong);
    EXPECT_EQ(destination->m_Weak.GetInstanceID(), -9);
    EXPECT_EQ(destination->m_Children, source->m_Children);
    EXPECT_EQ(destination->m_Owner.GetInstanceID(), -5);
    // A single entry proves one completion, with mode 4; the source gets none.
    EXPECT_EQ(destination->completeModes, std::vector<int>{4});
    EXPECT_TRUE(source->completeModes.empty());

    std::vector<UInt8> sourceBytes, destinationBytes;
    // With this flag the owners, -3 and -5, are left out, which is why the bytes of the two
    // objects can be equal.
    EXPECT_TRUE(WriteObjectToMemory(*source, sourceBytes, TransferFlagSerializedCopy));
    EXPECT_TRUE(WriteObjectToMemory(*destination, destinationBytes, TransferFlagSerializedCopy));
    EXPECT_EQ(sourceBytes, destinationBytes);
}

TEST_F(SerializedCopy, MismatchedLayoutsAreRefusedAndChangeNothing)
{
    TestScript* speedOnly = Keep(Make<TestScript>());
    speedOnly->m_Speed = 2.5f;
    TestScript* withLives = Keep(Make<TestScript>());
    withLives->m_HasLives = true;
    withLives->m_Lives = 3;
    TestProp* prop = MakeProp(5, "prop");
    TestEmpty* empty = Keep(Make<TestEmpty>());

    struct Case { Object* source; Object* destination; };
    // Covers a source with more fields than the destination and one with fewer, both between
    // classes and between two instances of one class.
    const Case cases[] = {{prop, empty}, {empty, prop}, {speedOnly, withLives}, {withLives, speedOnly}};
    for (const Case& c : cases)
    {
        // A new recorder for each case, so exactly one message is expected every time.
        LogRecorder log;
        EXPECT_FALSE(CopyObjectBySerialization(*c.source, *c.destination));
        EXPECT_EQ(log.Messages(), std::vector<std::string>{kTypesDoNotMatch});
    }
    // A refused copy must leave the destination as it was: no field is partly written and loading
    // is not completed.
    EXPECT_EQ(prop->m_Value, 5);
    EXPECT_EQ(speedOnly->m_Speed, 2.5f);
    EXPECT_EQ(withLives->m_Speed, 0.0f);
    EXPECT_EQ(withLives->m_Lives, 3);
    EXPECT_TRUE(prop->completeModes.empty());
    EXPECT_TRUE(speedOnly->completeModes.empty());
    EXPECT_TRUE(withLives->completeModes.empty());

    // Two instances of the same layout copy every field.
    TestScript* sameScript = Keep(Make<TestScript>());
    // Set by hand because the copy does not carry it; without it the layouts would differ and the
    // copy would be refused.
    sameScript->m_HasLives = true;
    withLives->m_Speed = 4.0f;
    EXPECT_TRUE(CopyObjectBySerialization(*withLives, *sameScript));
    EXPECT_EQ(sameScript->m_Speed, 4.0f);
    EXPECT_EQ(sameScript->m_Lives, 3);
    EXPECT_EQ(sameScript->completeModes, std::vector<int>{4});
}

TEST_F(SerializedCopy, MemoryFormIsExactAndReadFaultsAreReported)
{
    TestEmpty* empty = Keep(Make<TestEmpty>());
    // Old content that must be gone after the write: the output is replaced, not appended to.
    std::vector<UInt8> bytes(40, 0xAB);
    {
        LogRecorder log;
        EXPECT_TRUE(WriteObjectToMemory(*empty, bytes, 0));
        EXPECT_TRUE(bytes.empty());
        EXPECT_TRUE(log.Messages().empty());
    }

    TestProp* source = MakeProp(-2, "abcdef");
    // The count and 70 references of 8 bytes take 564 bytes. With the 40 bytes before them that
    // makes 604.
    source->m_Children.assign(70, PPtr<Object>::FromInstanceID(-11));
    ASSERT_TRUE(WriteObjectToMemory(*source, bytes, 0));
    // Owner 8, value 4, name 4 + 6 + 2, two references 16, children 4 + 70 * 8: past one 256-byte block.
    ASSERT_EQ(bytes.size(), 604u);

    TestProp* copy = MakeProp(0, "");
    {
        // Trailing bytes are not a fault.
        std::vector<UInt8> longer = bytes;
        // 12 extra zero bytes after the last field; reading stops once the fields are filled.
        longer.resize(longer.size() + 12, 0);
        LogRecorder log;
        EXPECT_TRUE(ReadObjectFromMemory(*copy, longer, 0));
        EXPECT_TRUE(log.Messages().empty());
        EXPECT_EQ(copy->m_Children.size(), 70u);
    }
    {
        // The cut falls inside m_Children: its count ends at byte 44, and the remaining 256 bytes
        // hold 32 of the 70 references.
        std::vector<UInt8> truncated(bytes.begin(), bytes.begin() + 300);
        LogRecorder log;
        EXPECT_FALSE(ReadObjectFromMemory(*copy, truncated, 0));
        ASSERT_FALSE(log.Messages().empty());
        // Looks at the last message only, as others may come before it.
        EXPECT_EQ(log.Messages().back(), "Error while reading serialized data.");
        // The name occupies bytes 12 to 23, well before the cut, and a failed read does not clear
        // it.
        EXPECT_EQ(copy->m_Name, "abcdef");
    }
}

TEST_F(SerializedCopy, CopiesOfAReferenceCycleRemappedOntoEachOther)
{
    TestProp* outside = MakeProp(0, "outside");
    TestProp* a = MakeProp(1, "a");
    TestProp* b = MakeProp(2, "b");
    a->m_Strong = b;
    a->m_Weak = outside;
    b->m_Strong = a;
    b->m_Children = {a, b, outside};

    TestProp* aCopy = MakeProp(0, "");
    TestProp* bCopy = MakeProp(0, "");
    // After these two calls the copies still point at a and b, since the references were copied as
    // IDs.
    ASSERT_TRUE(CopyObjectBySerialization(*a, *aCopy));
    ASSERT_TRUE(CopyObjectBySerialization(*b, *bCopy));

    RemapToCopies functor;
    // Needs the IDs of both copies, so both have to exist before either one is remapped.
    functor.remap = {{a->GetInstanceID(), aCopy->GetInstanceID()}, {b->GetInstanceID(), bCopy->GetInstanceID()}};
    for (TestProp* copy : {aCopy, bCopy})
    {
        RemapPPtrTransfer remap(TransferFlagSerializedCopy, true);
        // The functor decides the new ID of each reference, so it is set before the object is
        // visited.
        remap.SetGenerateIDFunctor(&functor);
        copy->TransferRemap(remap);
    }
    EXPECT_EQ(aCopy->m_Value, 1);
    EXPECT_EQ(aCopy->m_Strong.GetInstanceID(), bCopy->GetInstanceID());
    EXPECT_EQ(aCopy->m_Weak.GetInstanceID(), outside->GetInstanceID());
    EXPECT_EQ(bCopy->m_Strong.GetInstanceID(), aCopy->GetInstanceID());
    // References to a and b now name the copies, while outside is not in the map and stays the
    // same.
    EXPECT_EQ(bCopy->m_Children, (std::vector<PPtr<Object>>{aCopy, bCopy, outside}));
    // The originals still refer to each other.
    EXPECT_EQ(a->m_Strong.GetInstanceID(), b->GetInstanceID());
    EXPECT_EQ(b->m_Children[0].GetInstanceID(), a->GetInstanceID());
}

TEST_F(SerializedCopy, CollectionFollowsStrongReferencesOnceAndLoadsWhatItNeeds)
{
    LoadOnDemand files;
    // 5000 is in a file and refers strongly to 5002, which is in none.
    files.AddLoadable(5000, 5002);
    // The backend is a local object, so it is unset again right after the collection, before any
    // check that could end the test early.
    SetPersistentManagerBackend(&files);

    TestProp* a = MakeProp(0, "a");
    TestProp* b = MakeProp(0, "b");
    TestProp* child = MakeProp(0, "child");
    TestProp* weakOnly = MakeProp(0, "weak");
    a->m_Strong = b;
    a->m_Weak = weakOnly;
    b->m_Strong = a;
    // Mixes a loaded object, a way back to a, one object that must be loaded first and one ID that
    // nothing can supply.
    b->m_Children = {child, a, PPtr<Object>::FromInstanceID(5000), PPtr<Object>::FromInstanceID(-77777)};
    child->m_Strong = b;

    std::set<SInt32> collected;
    CollectPPtrs(*a, collected);
    SetPersistentManagerBackend(nullptr);

    // The weakly referenced object is missing, and so are 5002 and -77777, for which no object can
    // be found. The loop between a, b and child adds each of them once.
    EXPECT_EQ(collected, (std::set<SInt32>{a->GetInstanceID(), b->GetInstanceID(), child->GetInstanceID(), 5000}));
    EXPECT_EQ(files.loaded, std::vector<SInt32>{5000});
    Object* loaded = Object::IDToPointer(5000);
    ASSERT_NE(loaded, nullptr);
    // The backend created this object without Keep, so it is added here for the fixture to
    // destroy.
    m_Made.push_back(loaded);

    // A weak root is not collected.
    std::set<SInt32> none;
    IDCollectorFunctor collector(&none);
    // Meta flags of 0 mean that the reference is not strong: the ID comes back unchanged and the
    // set stays empty.
    EXPECT_EQ(collector.GenerateInstanceID(a->GetInstanceID(), 0), a->GetInstanceID());
    EXPECT_TRUE(none.empty());
}

TEST_F(SerializedCopy, CollectionOfALongReferenceChainStaysOffTheStack)
{
    // Deep enough that one nested visit per link would overflow the stack.
    const int kLength = 100000;
    std::vector<TestProp*> chain;
    chain.reserve(kLength);
    for (int i = 0; i < kLength; ++i)
    {
        chain.push_back(Keep(Make<TestProp>()));
        if (i > 0)
            chain[i - 1]->m_Strong = chain[i];
    }
    // Closes the chain into a ring, so the collection ends only if it recognises objects it has
    // already visited.
    chain.back()->m_Strong = chain.front();

    std::set<SInt32> collected;
    CollectPPtrs(*chain.front(), collected);
    // As many IDs as objects: every link was followed to the end of the chain.
    EXPECT_EQ(collected.size(), size_t(kLength));
}
