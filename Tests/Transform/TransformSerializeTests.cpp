/*
 * Pins the bytes and the type tree that Transform produces when serialized, and the repairs
 * CheckConsistency makes to data that was read. TransformBytes encodes a transform without the
 * serializer, so it serves both as expected output and as a way to feed in broken states such as
 * parent loops. The repair tests read such bytes into detached nodes first, then start a log
 * recorder and call CheckConsistency, so the recorded messages come from the repair alone.
 */
#include "Runtime/Serialize/TypeTree.h"
#include "Tests/Serialize/LogRecorder.h"
#include "Tests/Transform/TransformTestSupport.h"

#include <cstring>
#include <limits>

namespace
{
// The stream form of a transform, written field by field.
struct TransformBytes
{
    // The defaults describe a plain root with identity rotation, unit scale and no links, so a
    // test sets only the fields it wants to differ.
    SInt32 gameObject = 0;
    float rotation[4] = {0, 0, 0, 1};
    float position[3] = {0, 0, 0};
    float scale[3] = {1, 1, 1};
    std::vector<SInt32> children;
    SInt32 father = 0;

    // The order of the calls below is the stream order and has to match the serializer's field
    // order, since the bytes carry no names or tags.
    std::vector<UInt8> Encode() const
    {
        std::vector<UInt8> bytes;
        // Copies the values as they lie in memory, so the result has the byte order of the machine
        // running the test.
        auto put = [&bytes](const void* data, size_t size) {
            const UInt8* begin = static_cast<const UInt8*>(data);
            bytes.insert(bytes.end(), begin, begin + size);
        };
        // A reference takes two 4-byte words: the instance ID and a second word that is zero here.
        // This gives 8 bytes for the game object, for each child and for the father.
        const SInt32 zero = 0;
        put(&gameObject, 4);
        put(&zero, 4);
        put(rotation, sizeof(rotation));
        put(position, sizeof(position));
        put(scale, sizeof(scale));
        // The element count precedes the children and is written even for an empty list, so a node
        // without children still spends 4 bytes here.
        const SInt32 count = SInt32(children.size());
        put(&count, 4);
        for (SInt32 child : children)
        {
            put(&child, 4);
            put(&zero, 4);
        }
        put(&father, 4);
        put(&zero, 4);
        return bytes;
    }
};

class TransformSerialize : public TransformFixture
{
protected:
    // Collects the direct children in order. The pointers lead into the tree itself, so the tree
    // must outlive the result and keep its child list unchanged.
    static std::vector<const TypeTree*> Fields(const TypeTree& tree)
    {
        std::vector<const TypeTree*> fields;
        for (const TypeTree& child : tree.m_Children)
            fields.push_back(&child);
        return fields;
    }
};

TEST_F(TransformSerialize, StreamFormIsPinnedAndReadsBack)
{
    Transform& parent = Make("parent");
    Transform& node = Make("node", &parent);
    Transform& child = Make("child", &node);
    node.SetLocalTRS(Vector3f(1, 2, 3), Quaternionf(0, 0, 0, 1), Vector3f(2, 2, 2));

    TransformBytes expected;
    expected.gameObject = node.GetGameObject()->GetInstanceID();
    expected.position[0] = 1;
    expected.position[1] = 2;
    expected.position[2] = 3;
    expected.scale[0] = expected.scale[1] = expected.scale[2] = 2;
    expected.children = {child.GetInstanceID()};
    expected.father = parent.GetInstanceID();
    const std::vector<UInt8> bytes = WriteObjectBytes(node);
    EXPECT_EQ(bytes, expected.Encode());
    // One child gives 8 for the game object, 16 + 12 + 12 for rotation, position and scale, 4 for
    // the count, 8 for the child and 8 for the father: 68 bytes.
    EXPECT_EQ(bytes.size(), 68u);

    Transform& copy = MakeDetached();
    // The read returns how many bytes it consumed, so equality shows that nothing was left over.
    EXPECT_EQ(ReadObjectBytes(copy, bytes), bytes.size());
    EXPECT_EQ(copy.GetLocalPosition(), Vector3f(1, 2, 3));
    EXPECT_EQ(copy.GetLocalScale(), Vector3f(2, 2, 2));
    // The scale type is not among the encoded fields, so reading has to derive it from the scale
    // (2, 2, 2).
    EXPECT_EQ(copy.GetInternalTransformType(), kUniformScaleTransform);
    // Links travel as instance IDs, so the copy names the very same parent, child and game object
    // as the node it was written from.
    EXPECT_EQ(copy.GetParent(), &parent);
    ASSERT_EQ(copy.GetChildCount(), 1);
    EXPECT_EQ(copy.GetChild(0), &child);
    EXPECT_EQ(copy.GetGameObject(), node.GetGameObject());
}

TEST_F(TransformSerialize, SerializedCopyKeepsTheHierarchyOfTheTarget)
{
    Transform& parent = Make("parent");
    Transform& target = Make("target", &parent);
    Transform& source = Make("source");
    source.SetLocalPosition(Vector3f(4, 5, 6));

    const std::vector<UInt8> bytes = WriteObjectBytes(source, TransferFlagSerializedCopy);
    // With this flag only rotation, position and scale are written: 16 + 12 + 12 = 40 bytes. No
    // reference is in the stream, so the target keeps its own parent and game object.
    EXPECT_EQ(bytes.size(), 40u);
    EXPECT_EQ(ReadObjectBytes(target, bytes, TransferFlagSerializedCopy), bytes.size());
    EXPECT_EQ(target.GetLocalPosition(), Vector3f(4, 5, 6));
    EXPECT_EQ(target.GetParent(), &parent);
    EXPECT_EQ(target.GetGameObject()->GetName(), std::string("target"));
}

TEST_F(TransformSerialize, TypeTreeNamesFieldsTypesAndFlags)
{
    Transform& node = Make("node");
    TypeTree tree;
    GenerateTypeTree(node, tree);
    EXPECT_STREQ(tree.m_Name.c_str(), "Base");
    EXPECT_STREQ(tree.m_Type.c_str(), "Transform");

    // The rows stand in stream order because the fields are compared by index, so a reordered
    // field fails even if its name and type are right.
    const struct
    {
        const char* name;
        const char* type;
        UInt32 metaFlags;
    } expected[] = {
        {"m_GameObject", "PPtr<GameObject>", 0x10041},
        {"m_LocalRotation", "Quaternionf", 0x200800},
        {"m_LocalPosition", "Vector3f", 0x200800},
        {"m_LocalScale", "Vector3f", 0x200800},
        {"m_Children", "vector", 0x10041},
        {"m_Father", "PPtr<Transform>", 0x10001},
    };
    const std::vector<const TypeTree*> fields = Fields(tree);
    // This has to be an assertion that stops the test: with more fields than rows, the loop would
    // index past the end of the table.
    ASSERT_EQ(fields.size(), std::size(expected));
    for (size_t i = 0; i < fields.size(); ++i)
    {
        EXPECT_STREQ(fields[i]->m_Name.c_str(), expected[i].name);
        EXPECT_STREQ(fields[i]->m_Type.c_str(), expected[i].type);
        EXPECT_EQ(fields[i]->m_MetaFlag, expected[i].metaFlags) << expected[i].name;
    }
    const TypeTree* w = FindTypeTreeNodeByPath(tree, "m_LocalRotation.w");
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->m_ByteSize, 4);
    // The bit 0x200000 set on the whole rotation must also show on its component w, so it is
    // checked one level down.
    EXPECT_EQ(w->m_MetaFlag & 0x200000u, 0x200000u);
    const TypeTree* element = FindTypeTreeNodeByPath(tree, "m_Children.Array.data");
    ASSERT_NE(element, nullptr);
    EXPECT_STREQ(element->m_Type.c_str(), "PPtr<Transform>");
    EXPECT_NE(FindTypeTreeNodeByPath(tree, "m_Father.m_PathID"), nullptr);

    TypeTree copyTree;
    GenerateTypeTree(node, copyTree, TransferFlagSerializedCopy);
    const std::vector<const TypeTree*> copyFields = Fields(copyTree);
    // The tree follows the same flag as the stream: the three references fall away and the
    // rotation becomes the first field.
    ASSERT_EQ(copyFields.size(), 3u);
    EXPECT_STREQ(copyFields[0]->m_Name.c_str(), "m_LocalRotation");
}

TEST_F(TransformSerialize, CheckConsistencyZeroesValuesThatAreNotFinite)
{
    const float inf = std::numeric_limits<float>::infinity();
    // Bad components are replaced one by one and good ones kept: position (inf, 1, -inf) becomes
    // (0, 1, 0) and scale (1, inf, 1) becomes (1, 0, 1). The rotation, with a NaN and a w of 2,
    // has to end as the identity.
    TransformBytes corrupt;
    corrupt.position[0] = inf;
    corrupt.position[1] = 1;
    corrupt.position[2] = -inf;
    corrupt.rotation[1] = std::numeric_limits<float>::quiet_NaN();
    corrupt.rotation[3] = 2;
    corrupt.scale[1] = inf;
    Transform& node = MakeDetached();
    ReadObjectBytes(node, corrupt.Encode());
    LogRecorder log;
    node.CheckConsistency();
    EXPECT_EQ(node.GetLocalPosition(), Vector3f(0, 1, 0));
    EXPECT_EQ(node.GetLocalRotation(), Quaternionf::identity);
    EXPECT_EQ(node.GetLocalScale(), Vector3f(1, 0, 1));
    // The type must fit the repaired scale: (1, 0, 1) has unequal components and is non-uniform.
    EXPECT_EQ(node.GetInternalTransformType(), kNonUniformScaleTransform);
    // Repairs of numbers are silent, unlike the repairs of links in the tests below.
    EXPECT_TRUE(log.Messages().empty());
}

TEST_F(TransformSerialize, CheckConsistencyRepairsTheChildLists)
{
    Transform& other = MakeDetached();
    Transform& foreign = MakeDetached();
    // The child already belongs to another parent, so when node also lists it, node's claim must
    // lose and the existing link must stay.
    foreign.SetParent(&other);
    Transform& parent = MakeDetached();
    Transform& node = MakeDetached();
    const SInt32 missing = 99998;

    TransformBytes nodeBytes;
    nodeBytes.children = {foreign.GetInstanceID(), missing};
    // Only one side of this link exists: node names its father, but the father's child list is
    // empty. The repair completes it by adding node there, without a message.
    nodeBytes.father = parent.GetInstanceID();
    ReadObjectBytes(node, nodeBytes.Encode());
    LogRecorder log;
    node.CheckConsistency();

    // The messages follow the order of the child list: first the child with another parent, then
    // the ID that has no object.
    EXPECT_EQ(log.Messages(), (std::vector<std::string>{"CheckConsistency: Transform child has another parent",
                                                        "CheckConsistency: Transform child can't be loaded"}));
    EXPECT_EQ(node.GetChildCount(), 0);
    EXPECT_EQ(foreign.GetParent(), &other);
    ASSERT_EQ(parent.GetChildCount(), 1);
    EXPECT_EQ(parent.GetChild(0), &node);
}

TEST_F(TransformSerialize, CheckConsistencyBreaksAParentLoop)
{
    Transform& a = MakeDetached();
    Transform& b = MakeDetached();
    // Each node names the other as both father and child, so a walk up the parents would never
    // reach a root.
    TransformBytes aBytes;
    aBytes.father = b.GetInstanceID();
    aBytes.children = {b.GetInstanceID()};
    TransformBytes bBytes;
    bBytes.father = a.GetInstanceID();
    bBytes.children = {a.GetInstanceID()};
    ReadObjectBytes(a, aBytes.Encode());
    ReadObjectBytes(b, bBytes.Encode());

    LogRecorder log;
    // The order decides the outcome: a is checked first, loses its parent and becomes the root.
    // When b is checked, its chain already ends at a, so the loop is reported only once.
    a.CheckConsistency();
    b.CheckConsistency();
    EXPECT_EQ(log.Messages(), std::vector<std::string>{"CheckConsistency: Transform parent chain loops back to itself"});
    EXPECT_EQ(a.GetParent(), nullptr);
    EXPECT_EQ(b.GetRoot(), &a);
    // Cutting the loop also has to clear the other direction: b may no longer list its own parent
    // as a child.
    EXPECT_EQ(b.GetChildCount(), 0);
    ASSERT_EQ(a.GetChildCount(), 1);
    EXPECT_EQ(a.GetChild(0), &b);
}

TEST_F(TransformSerialize, ReadReferencesResolveOnFirstUse)
{
    Transform& parent = Make("parent");
    Transform& node = MakeDetached();
    TransformBytes bytes;
    bytes.father = parent.GetInstanceID();
    ReadObjectBytes(node, bytes.Encode());
    // Not resolved yet: a destroyed parent is never reached through a stale pointer.
    const SInt32 parentID = parent.GetInstanceID();
    DestroySingleObject(parent.GetGameObject());
    // From here on the reference is dangling, which is why the ID was saved before. TearDown works
    // from IDs as well, so it looks up null for the destroyed parent instead of using an old
    // pointer.
    DestroySingleObject(&parent);
    EXPECT_EQ(Object::IDToPointer(parentID), nullptr);
    EXPECT_EQ(node.GetParent(), nullptr);
}
} // namespace
