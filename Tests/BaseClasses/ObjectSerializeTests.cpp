#include "Runtime/BaseClasses/Object.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/BaseClasses/PersistentManagerBackend.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Tests/Common/ObjectStreamBytes.h"
#include "Tests/Serialize/LogRecorder.h"

#include <gtest/gtest.h>

#include <iterator>
#include <map>

namespace
{
enum ObjectSerializeTestClassIDs
{
    CLASS_TestProp = 7,
};

// The fields mix widths on purpose: a bool and a byte, a string of odd length and 16-bit elements
// leave the stream unaligned, so the padding shows in the bytes.
class TestProp : public Object
{
    REGISTER_DERIVED_CLASS(TestProp, Object)
    DECLARE_OBJECT_SERIALIZE()
public:
    TestProp(MemLabelIdentifier label, ObjectCreationMode mode) : Object(label, mode) {}

    bool m_Enabled = false;
    UInt8 m_Layer = 0;
    int m_Count = 0;
    float m_Weight = 0;
    std::string m_Name;
    std::vector<SInt16> m_Values;
    PPtr<Object> m_Target;
    std::vector<PPtr<Object>> m_Others;
};

// One routine serves every kind of transfer, so the order of its calls is both the stream layout
// and the order of the type tree's children. Moving a line changes kPinnedBytes and the expected
// table.
template<class TransferFunction>
void TestProp::Transfer(TransferFunction& transfer)
{
    // Contributes no bytes and no tree nodes here: the pinned stream and the tree's children both
    // begin with m_Enabled.
    Super::Transfer(transfer);
    transfer.Transfer(m_Enabled, "m_Enabled");
    transfer.Transfer(m_Layer, "m_Layer");
    // Two bytes are written so far, so two zero bytes follow and m_Count starts at offset 4.
    transfer.Align();
    transfer.Transfer(m_Count, "m_Count");
    transfer.Transfer(m_Weight, "m_Weight");
    transfer.Transfer(m_Name, "m_Name");
    transfer.Transfer(m_Values, "m_Values");
    // Three 16-bit values end at offset 30; the padding brings m_Target to 32, the offset the file
    // place test slices at.
    transfer.Align();
    // The strong flag reaches both the type tree node and the remap functor. m_Others passes no
    // flag and is reported with 0.
    transfer.Transfer(m_Target, "m_Target", MetaFlagStrongPPtr);
    transfer.Transfer(m_Others, "m_Others");
}

IMPLEMENT_CLASS(TestProp)
IMPLEMENT_OBJECT_SERIALIZE(TestProp)

class ObjectSerialize : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // CreateByClassID in SetUp depends on the class being registered and initialized first.
        RegisterClass_TestProp();
        InitializeAllClasses();
    }

    void SetUp() override
    {
        m_Prop = static_cast<TestProp*>(Object::CreateByClassID(ClassID(TestProp)));
        m_Prop->m_Enabled = true;
        m_Prop->m_Layer = 5;
        m_Prop->m_Count = -3;
        m_Prop->m_Weight = 1.5f;
        m_Prop->m_Name = "abc";
        m_Prop->m_Values = {1, -2, 3};
        // No objects are created for 42 and 44. The tests compare the stored IDs and don't follow
        // the references.
        m_Prop->m_Target = PPtr<Object>::FromInstanceID(42);
        m_Prop->m_Others = {PPtr<Object>::FromInstanceID(44), PPtr<Object>()};
    }
    void TearDown() override { DestroySingleObject(m_Prop); }

    TestProp* m_Prop = nullptr;
};

// The stream form of TestProp, byte for byte.
const std::vector<UInt8> kPinnedBytes = {
    0x01, 0x05, 0x00, 0x00,                          // m_Enabled, m_Layer, alignment
    0xFD, 0xFF, 0xFF, 0xFF,                          // m_Count -3
    0x00, 0x00, 0xC0, 0x3F,                          // m_Weight 1.5
    0x03, 0x00, 0x00, 0x00, 'a', 'b', 'c', 0x00,     // m_Name, aligned
    0x03, 0x00, 0x00, 0x00,                          // m_Values count
    0x01, 0x00, 0xFE, 0xFF, 0x03, 0x00, 0x00, 0x00,  // 1, -2, 3, alignment
    0x2A, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  // m_Target: instance ID 42, 0
    0x02, 0x00, 0x00, 0x00,                          // m_Others count
    0x2C, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  // 44
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  // null
};

// Places in files for a few IDs, as the persistent manager would hand them out.
class SerializedFilePlaces : public PersistentManagerBackend
{
public:
    Object* LoadObject(SInt32) override { return nullptr; }
    Object* LoadObjectOnLoadingThread(SInt32) override { return nullptr; }
    bool IsObjectAvailable(SInt32) override { return false; }
    void DetachObjectFromFile(SInt32, bool) override {}
    // Looks an instance ID up among the known places, so 42 gives (1, 7). An ID that isn't listed
    // gets a default identifier.
    LocalSerializedObjectIdentifier MakeFileReference(SInt32 instanceID) override
    {
        for (const auto& place : m_Places)
        {
            if (place.second == instanceID)
                return place.first;
        }
        return LocalSerializedObjectIdentifier();
    }
    // The reverse lookup: file index and identifier must both match, so (0, 9) gives 44. An
    // unknown place gives 0, the null reference.
    SInt32 ResolveFileReference(const LocalSerializedObjectIdentifier& identifier) override
    {
        for (const auto& place : m_Places)
        {
            if (place.first.localSerializedFileIndex == identifier.localSerializedFileIndex &&
                place.first.localIdentifierInFile == identifier.localIdentifierInFile)
                return place.second;
        }
        return 0;
    }

private:
    // Both lookups search this one list, which lets a written reference read back as the ID it
    // came from.
    const std::vector<std::pair<LocalSerializedObjectIdentifier, SInt32>> m_Places = {{{1, 7}, 42}, {{0, 9}, 44}};
};

struct Visit
{
    SInt32 instanceID;
    TransferMetaFlags metaFlags;
};

class ShiftIDs : public GenerateIDFunctor
{
public:
    // Records the ID as it was before the shift, then returns the replacement: 42 is recorded and
    // 142 returned. Null stays 0, so an empty reference doesn't turn into 100.
    SInt32 GenerateInstanceID(SInt32 instanceID, TransferMetaFlags metaFlags) override
    {
        visits.push_back({instanceID, metaFlags});
        return instanceID != 0 ? instanceID + 100 : 0;
    }
    std::vector<Visit> visits;
};
} // namespace

TEST_F(ObjectSerialize, WriteGivesThePinnedLayoutAndReadRestoresEveryField)
{
    const std::vector<UInt8> bytes = WriteObjectBytes(*m_Prop);
    EXPECT_EQ(bytes, kPinnedBytes);

    TestProp* copy = static_cast<TestProp*>(Object::CreateByClassID(ClassID(TestProp)));
    // Starts longer than the stored array, so the read has to shrink it to 2 rather than append or
    // keep old elements.
    copy->m_Others.resize(5);
    // The count of bytes read must equal the whole stream, which shows that reading and writing
    // agree on the padding too.
    EXPECT_EQ(ReadObjectBytes(*copy, bytes), bytes.size());
    EXPECT_TRUE(copy->m_Enabled);
    EXPECT_EQ(copy->m_Layer, 5);
    EXPECT_EQ(copy->m_Count, -3);
    EXPECT_EQ(copy->m_Weight, 1.5f);
    EXPECT_EQ(copy->m_Name, "abc");
    EXPECT_EQ(copy->m_Values, (std::vector<SInt16>{1, -2, 3}));
    EXPECT_EQ(copy->m_Target.GetInstanceID(), 42);
    ASSERT_EQ(copy->m_Others.size(), 2u);
    EXPECT_EQ(copy->m_Others[0].GetInstanceID(), 44);
    EXPECT_EQ(copy->m_Others[1].GetInstanceID(), 0);
    EXPECT_EQ(WriteObjectBytes(*copy), bytes);
    DestroySingleObject(copy);
}

TEST_F(ObjectSerialize, SerializedFileStreamsCarryFilePlacesOfReferences)
{
    SerializedFilePlaces places;
    // The backend is process-wide and points at a local, so it must be cleared before the function
    // returns. The checks up to that point are EXPECTs, which don't leave the function early on a
    // failure.
    SetPersistentManagerBackend(&places);
    // The flag changes what the eight bytes of a reference hold, not their size, so the offsets of
    // the pinned layout still apply: m_Target at 32, the count of m_Others at 40, its first
    // element at 44.
    const std::vector<UInt8> bytes = WriteObjectBytes(*m_Prop, TransferFlagSerializedFile);
    const std::vector<UInt8> target(bytes.begin() + 32, bytes.begin() + 40);
    EXPECT_EQ(target, (std::vector<UInt8>{1, 0, 0, 0, 7, 0, 0, 0}));
    const std::vector<UInt8> first(bytes.begin() + 44, bytes.begin() + 52);
    EXPECT_EQ(first, (std::vector<UInt8>{0, 0, 0, 0, 9, 0, 0, 0}));

    TestProp* copy = static_cast<TestProp*>(Object::CreateByClassID(ClassID(TestProp)));
    // Reading needs the backend as well, to turn (1, 7) and (0, 9) back into 42 and 44.
    ReadObjectBytes(*copy, bytes, TransferFlagSerializedFile);
    EXPECT_EQ(copy->m_Target.GetInstanceID(), 42);
    EXPECT_EQ(copy->m_Others[0].GetInstanceID(), 44);
    EXPECT_EQ(copy->m_Others[1].GetInstanceID(), 0);
    SetPersistentManagerBackend(nullptr);

    // Without a persistent manager no ID has a place: references are written as (0, 0).
    const std::vector<UInt8> placeless = WriteObjectBytes(*m_Prop, TransferFlagSerializedFile);
    EXPECT_EQ(std::vector<UInt8>(placeless.begin() + 32, placeless.begin() + 40), std::vector<UInt8>(8, 0));
    DestroySingleObject(copy);
}

TEST_F(ObjectSerialize, TruncatedDataLogsOnceAndTheReadRunsToItsEnd)
{
    LogRecorder log;
    TestProp* copy = static_cast<TestProp*>(Object::CreateByClassID(ClassID(TestProp)));
    // Old elements that must be gone afterwards: the count of m_Others lies past the end of the
    // range and has to read as zero.
    copy->m_Others.resize(3);
    // The object's range ends inside m_Target.
    EXPECT_EQ(ReadObjectBytes(*copy, kPinnedBytes, 0, 36), 36u);
    // The first half of m_Target, bytes 32 to 35, still fits and yields 42. The second half would
    // end at 40, past 36, and logs. The later reads fail as well but add no message.
    EXPECT_EQ(log.Messages(), std::vector<std::string>{
        "The file 'MemoryStream' is corrupted! Remove it and launch ilvar again!\n[Position out of bounds! 40 > 36]"});
    EXPECT_EQ(copy->m_Name, "abc");
    EXPECT_EQ(copy->m_Target.GetInstanceID(), 42);
    EXPECT_TRUE(copy->m_Others.empty());
    DestroySingleObject(copy);
}

TEST_F(ObjectSerialize, TypeTreeDescribesTheClassFromItsRoutine)
{
    TypeTree tree;
    GenerateTypeTree(*m_Prop, tree);
    EXPECT_TRUE(tree.m_Name == "Base");
    EXPECT_TRUE(tree.m_Type == "TestProp");
    EXPECT_EQ(tree.m_ByteSize, TypeTreeNodeSizeVariable);
    EXPECT_EQ(tree.m_DirectPtr, m_Prop);

    // A size of -1 marks a field whose length depends on its data. The field's address is kept to
    // work out the expected byte offset.
    struct Expected { const char* name; const char* type; int size; UInt32 meta; const void* field; };
    const Expected expected[] = {
        {"m_Enabled", "bool", 1, 0, &m_Prop->m_Enabled},
        {"m_Layer", "UInt8", 1, MetaFlagAlignAfter, &m_Prop->m_Layer},
        {"m_Count", "int", 4, 0, &m_Prop->m_Count},
        {"m_Weight", "float", 4, 0, &m_Prop->m_Weight},
        {"m_Name", "string", -1, MetaFlagChildAligns, &m_Prop->m_Name},
        {"m_Values", "vector", -1, MetaFlagAlignAfter, &m_Prop->m_Values},
        {"m_Target", "PPtr<Object>", 8, MetaFlagStrongPPtr, &m_Prop->m_Target},
        {"m_Others", "vector", -1, 0, &m_Prop->m_Others},
    };
    // Stops on a mismatch, because the loop below advances the node iterator once per expected row
    // without checking for the end.
    ASSERT_EQ(tree.m_Children.size(), std::size(expected));
    auto node = tree.m_Children.begin();
    for (const Expected& e : expected)
    {
        EXPECT_TRUE(node->m_Name == e.name) << e.name;
        EXPECT_TRUE(node->m_Type == e.type) << e.name;
        EXPECT_EQ(node->m_ByteSize, e.size) << e.name;
        EXPECT_EQ(node->m_MetaFlag, e.meta) << e.name;
        EXPECT_EQ(node->m_ByteOffset, int(static_cast<const char*>(e.field) - reinterpret_cast<const char*>(m_Prop))) << e.name;
        ++node;
    }
    for (const char* path : {"m_Target.m_FileID", "m_Target.m_PathID"})
    {
        const TypeTree* id = FindTypeTreeNodeByPath(tree, path);
        ASSERT_NE(id, nullptr) << path;
        EXPECT_TRUE(id->m_Type == "SInt32");
        EXPECT_EQ(id->m_ByteSize, 4);
        // The strong flag given to m_Target is handed down to both halves of the reference.
        EXPECT_EQ(id->m_MetaFlag, 1u | MetaFlagStrongPPtr);
    }
    const TypeTree* other = FindTypeTreeNodeByPath(tree, "m_Others.Array.data");
    ASSERT_NE(other, nullptr);
    EXPECT_TRUE(other->m_Type == "PPtr<Object>");
    EXPECT_EQ(other->m_MetaFlag, 0u);

    TypeTree again;
    GenerateTypeTree(*m_Prop, again);
    EXPECT_TRUE(TypeTree::IsEqual(tree, again));
}

TEST_F(ObjectSerialize, RemapVisitsEveryReferenceWithItsMetaFlags)
{
    // The pass without write-back comes first and must leave the object alone, so the second pass
    // again starts from 42 and 44.
    for (bool writeBack : {false, true})
    {
        ShiftIDs functor;
        RemapPPtrTransfer remap(0, writeBack);
        remap.SetGenerateIDFunctor(&functor);
        m_Prop->TransferRemap(remap);
        // One for m_Target and two for m_Others: the null element is visited too.
        ASSERT_EQ(functor.visits.size(), 3u);
        EXPECT_EQ(functor.visits[0].instanceID, 42);
        EXPECT_EQ(functor.visits[0].metaFlags, UInt32(MetaFlagStrongPPtr));
        EXPECT_EQ(functor.visits[1].metaFlags, 0u);
        EXPECT_EQ(functor.visits[2].instanceID, 0);
        // Flags pushed for a field must be popped again by the time the transfer ends.
        EXPECT_EQ(remap.GetMetaFlags(), 0u);
        if (writeBack)
        {
            EXPECT_EQ(m_Prop->m_Target.GetInstanceID(), 142);
            EXPECT_EQ(m_Prop->m_Others[0].GetInstanceID(), 144);
        }
        else
        {
            EXPECT_EQ(functor.visits[1].instanceID, 44);
            EXPECT_EQ(m_Prop->m_Target.GetInstanceID(), 42);
        }
    }
}

TEST(TransferMetaFlagStack, PushOrsIntoTheCurrentValueAndPopRestores)
{
    TransferMetaFlagStack stack;
    EXPECT_EQ(stack.GetCurrent(), 0u);
    stack.Push(0x40);
    stack.Push(0x1);
    EXPECT_EQ(stack.GetCurrent(), 0x41u);
    stack.Pop();
    EXPECT_EQ(stack.GetCurrent(), 0x40u);
    stack.Pop();
    // One pop more than there were pushes: the stack must stay at its base value of 0.
    stack.Pop();
    EXPECT_EQ(stack.GetCurrent(), 0u);
}
