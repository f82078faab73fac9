/*
 * Checks the tree of type descriptions that TypeTreeBuilder makes when a value's Transfer method
 * runs against it, and what can be done with a finished tree: comparing, assigning and looking up
 * by path. The small structures supply known layouts; Describe runs one through a builder into a
 * TypeTree, and the tests walk the nodes with Child or FindTypeTreeNodeByPath. Expected offsets
 * and pointers come from real addresses in the described value, so a test that compares them keeps
 * that value alive. Two tests open and close nodes by hand instead, and one fills the shared
 * rename tables, clearing them before and after.
 */
#include "Runtime/Serialize/SerializeMathTypes.h"
#include "Runtime/Serialize/TransferFunctions/TypeTreeBuilder.h"
#include "Runtime/Serialize/TransferNameConversions.h"
#include "Runtime/Serialize/TypeTree.h"

#include <gtest/gtest.h>

#include <functional>
#include <iterator>
#include <map>

namespace
{
// Two one-byte fields leave the data at 2 bytes, so the int after them needs the explicit
// alignment step.
struct TwoBoolsAndInt
{
    bool m_A = false;
    bool m_B = false;
    int m_Count = 0;
    DECLARE_SERIALIZED_TYPE(TwoBoolsAndInt)
};
template<class TransferFunction>
void TwoBoolsAndInt::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_A, "m_A");
    transfer.Transfer(m_B, "m_B");
    // Adds no node of its own: it shows up as a flag on m_B, the last field before it, and as a
    // child-aligns flag on the class.
    transfer.Align();
    transfer.Transfer(m_Count, "m_Count");
}

// Three floats without alignment, 12 bytes in total. It serves both as a direct member of Holder
// and as the element type of a vector.
struct Vec3
{
    float x = 0, y = 0, z = 0;
    DECLARE_SERIALIZED_TYPE(Vec3)
};
template<class TransferFunction>
void Vec3::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(x, "x");
    transfer.Transfer(y, "y");
    transfer.Transfer(z, "z");
}

// The string gives the whole structure a variable size, though m_ID in front of it keeps its fixed
// 4 bytes.
struct Named
{
    int m_ID = 0;
    std::string m_Name;
    DECLARE_SERIALIZED_TYPE(Named)
};
template<class TransferFunction>
void Named::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_ID, "m_ID");
    transfer.Transfer(m_Name, "m_Name");
}

// Puts nested structures, a vector, a map and a raw block in one tree. The containers are empty
// unless a test fills them.
struct Holder
{
    Vec3 m_Position;
    float m_Scale = 1;
    Named m_Label;
    std::vector<Vec3> m_Points;
    std::map<int, std::string> m_Table;
    UInt32 m_BlobSize = 0;
    DECLARE_SERIALIZED_TYPE(Holder)
};
template<class TransferFunction>
void Holder::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(m_Position, "m_Position");
    transfer.Transfer(m_Scale, "m_Scale");
    transfer.Transfer(m_Label, "m_Label");
    transfer.Transfer(m_Points, "m_Points");
    transfer.Transfer(m_Table, "m_Table");
    // A raw block takes two calls: the first names it and hands over the size field, the second
    // gives the bytes. The size stays 0 in these tests, which matches the null data pointer.
    transfer.TransferTypeless(&m_BlobSize, "m_Blob");
    transfer.TransferTypelessData(m_BlobSize, nullptr);
}

// The address and size of the value tell the builder which memory belongs to the object, so a
// field's address can become an offset. The root is named "Base", and lookup paths start below it.
template<class T>
void Describe(T& value, TypeTree& tree, UInt32 flags = 0)
{
    TypeTreeBuilder builder(tree, flags, &value, int(sizeof(T)));
    builder.Transfer(value, "Base");
}

// The children are reached by stepping from the first one, so the cost grows with the index. The
// index must be below the number of children, because going past the end is undefined.
const TypeTree& Child(const TypeTree& node, size_t index)
{
    return *std::next(node.m_Children.begin(), long(index));
}

// Byte distance of a field from the start of its object; both pointers must lie in the same
// object. Taking it from real addresses leaves padding to the compiler instead of fixing numbers
// in the tests.
int Offset(const void* object, const void* field)
{
    return int(static_cast<const char*>(field) - static_cast<const char*>(object));
}
} // namespace

TEST(TypeTreeBuilder, SmallFieldsBeforeAlignMarkTheLastOneAndTheClass)
{
    TwoBoolsAndInt value;
    TypeTree tree;
    Describe(value, tree);

    EXPECT_TRUE(tree.m_Name == "Base");
    EXPECT_TRUE(tree.m_Type == "TwoBoolsAndInt");
    // 1 + 1 + 4: the alignment gap is not part of the size, although the in-memory offset of
    // m_Count does include the padding before it.
    EXPECT_EQ(tree.m_ByteSize, 6);
    EXPECT_EQ(tree.m_MetaFlag, UInt32(MetaFlagChildAligns));
    EXPECT_EQ(tree.m_Father, nullptr);
    // Stops the test here on a wrong count, since Child would otherwise step past the end in the
    // loop below.
    ASSERT_EQ(tree.m_Children.size(), 3u);

    // Indices run on from the root, which has 0, so the three fields get 1, 2 and 3 in transfer
    // order.
    struct Expected { const char* name; const char* type; int size; UInt32 meta; int offset; int index; };
    const Expected expected[] = {
        {"m_A", "bool", 1, 0, Offset(&value, &value.m_A), 1},
        {"m_B", "bool", 1, MetaFlagAlignAfter, Offset(&value, &value.m_B), 2},
        {"m_Count", "int", 4, 0, Offset(&value, &value.m_Count), 3},
    };
    for (size_t i = 0; i < 3; ++i)
    {
        const TypeTree& node = Child(tree, i);
        EXPECT_TRUE(node.m_Name == expected[i].name) << i;
        EXPECT_TRUE(node.m_Type == expected[i].type) << i;
        EXPECT_EQ(node.m_ByteSize, expected[i].size) << i;
        EXPECT_EQ(node.m_MetaFlag, expected[i].meta) << i;
        EXPECT_EQ(node.m_ByteOffset, expected[i].offset) << i;
        EXPECT_EQ(node.m_Index, expected[i].index) << i;
        // The father is the address of the parent node itself, so a node that moves or is copied
        // needs its children repointed.
        EXPECT_EQ(node.m_Father, &tree) << i;
    }
    EXPECT_EQ(tree.m_Index, 0);
}

TEST(TypeTreeBuilder, StringsAreVariableSizedCharArraysFollowedByAlignment)
{
    Holder value;
    TypeTree tree;
    Describe(value, tree);

    // One variable-sized field is enough: the string makes Named variable, and that in turn makes
    // Holder variable.
    EXPECT_EQ(tree.m_ByteSize, TypeTreeNodeSizeVariable);
    const TypeTree* label = FindTypeTreeNodeByPath(tree, "m_Label");
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->m_ByteSize, TypeTreeNodeSizeVariable);
    EXPECT_EQ(FindTypeTreeNodeByPath(tree, "m_Label.m_ID")->m_ByteSize, 4);

    const TypeTree* name = FindTypeTreeNodeByPath(tree, "m_Label.m_Name");
    ASSERT_NE(name, nullptr);
    EXPECT_TRUE(name->m_Type == "string");
    EXPECT_EQ(name->m_ByteSize, TypeTreeNodeSizeVariable);
    // An exact comparison: the string node has the child-aligns bit alone, because the align-after
    // bit sits on the Array node inside it.
    EXPECT_EQ(name->m_MetaFlag, UInt32(MetaFlagChildAligns));
    // The child-aligns bit climbs from the string through m_Label to the root. The mask lets other
    // bits be set as well.
    EXPECT_NE(label->m_MetaFlag & MetaFlagChildAligns, 0u);
    EXPECT_NE(tree.m_MetaFlag & MetaFlagChildAligns, 0u);

    const TypeTree& array = Child(*name, 0);
    EXPECT_TRUE(array.m_Name == "Array");
    EXPECT_TRUE(array.m_Type == "Array");
    EXPECT_EQ(array.m_IsArray, 1);
    // The 0x1 bit is on the array and again on its data child, while align-after stays on the
    // array. That is why the data child is expected to hold exactly 1.
    EXPECT_EQ(array.m_MetaFlag, 1u | MetaFlagAlignAfter);
    // An array has two children whatever its length: its element count, then a description of one
    // element.
    ASSERT_EQ(array.m_Children.size(), 2u);
    EXPECT_TRUE(Child(array, 0).m_Name == "size");
    EXPECT_TRUE(Child(array, 0).m_Type == "SInt32");
    EXPECT_EQ(Child(array, 0).m_ByteSize, 4);
    EXPECT_TRUE(Child(array, 1).m_Name == "data");
    EXPECT_TRUE(Child(array, 1).m_Type == "char");
    EXPECT_EQ(Child(array, 1).m_ByteSize, 1);
    EXPECT_EQ(Child(array, 1).m_MetaFlag, 1u);
}

TEST(TypeTreeBuilder, ContainersDescribeOneElementAndRawBlocksAlign)
{
    Holder value;
    // Gives the vector a buffer whose address can be compared. Two elements still produce a single
    // data node, which points at the first.
    value.m_Points.resize(2);
    TypeTree tree;
    Describe(value, tree);

    const TypeTree* points = FindTypeTreeNodeByPath(tree, "m_Points");
    ASSERT_NE(points, nullptr);
    EXPECT_TRUE(points->m_Type == "vector");
    const TypeTree* element = FindTypeTreeNodeByPath(tree, "m_Points.Array.data");
    ASSERT_NE(element, nullptr);
    EXPECT_TRUE(element->m_Type == "Vec3");
    EXPECT_EQ(element->m_ByteSize, 12);
    EXPECT_EQ(element->m_Children.size(), 3u);
    EXPECT_EQ(element->m_DirectPtr, value.m_Points.data());
    // The element buffer lies outside the object.
    EXPECT_EQ(element->m_ByteOffset, -1);

    const TypeTree* pair = FindTypeTreeNodeByPath(tree, "m_Table.Array.data");
    ASSERT_NE(pair, nullptr);
    EXPECT_TRUE(FindTypeTreeNodeByPath(tree, "m_Table")->m_Type == "map");
    EXPECT_TRUE(pair->m_Type == "pair");
    EXPECT_TRUE(FindTypeTreeNodeByPath(*pair, "first")->m_Type == "int");
    EXPECT_TRUE(FindTypeTreeNodeByPath(*pair, "second")->m_Type == "string");
    // The map is empty, yet its pair type is described in full; with no element to point at, the
    // pointer is null.
    EXPECT_EQ(pair->m_DirectPtr, nullptr);

    const TypeTree* blob = FindTypeTreeNodeByPath(tree, "m_Blob");
    ASSERT_NE(blob, nullptr);
    EXPECT_TRUE(blob->m_Type == "TypelessData");
    EXPECT_EQ(blob->m_IsArray, 1);
    EXPECT_EQ(blob->m_ByteSize, TypeTreeNodeSizeVariable);
    EXPECT_NE(blob->m_MetaFlag & MetaFlagAlignAfter, 0u);
    EXPECT_TRUE(FindTypeTreeNodeByPath(tree, "m_Blob.data")->m_Type == "UInt8");

    // For a field inside a nested structure the offset is still measured from the start of the
    // outermost value, here the Holder.
    EXPECT_EQ(FindTypeTreeNodeByPath(tree, "m_Position.z")->m_ByteOffset, Offset(&value, &value.m_Position.z));
    EXPECT_EQ(FindTypeTreeNodeByPath(tree, "m_Position.z")->m_DirectPtr, &value.m_Position.z);
}

TEST(TypeTreeBuilder, ChildrenInheritMetaFlagsButNotChildAligns)
{
    TypeTree tree;
    // No object is passed, so the nodes get null addresses and the leaf sizes have to be set by
    // hand. Each OpenNode needs its own CloseNode, and the last one closes the root.
    TypeTreeBuilder builder(tree, 0);
    builder.OpenNode("Base", "T", nullptr, 0x10);
    builder.OpenNode("a", "bool", nullptr, 0);
    builder.SetCurrentNodeByteSize(1);
    builder.CloseNode();
    // Comes after "a" is closed and before "b" is opened, so "a" gets the align-after bit and the
    // still open root gets the child-aligns bit.
    builder.Align();
    builder.OpenNode("b", "int", nullptr, 0x2);
    builder.SetCurrentNodeByteSize(4);
    builder.CloseNode();
    builder.CloseNode();

    EXPECT_EQ(tree.m_MetaFlag, 0x10u | MetaFlagChildAligns);
    EXPECT_EQ(Child(tree, 0).m_MetaFlag, 0x10u | MetaFlagAlignAfter);
    // 0x10 from the parent joined with its own 0x2 gives 0x12. The root already had the
    // child-aligns bit when this node was opened, and the node did not take it over.
    EXPECT_EQ(Child(tree, 1).m_MetaFlag, 0x12u);
    // The root's size was never set; it is the sum of its children, 1 + 4, again without the
    // alignment gap.
    EXPECT_EQ(tree.m_ByteSize, 5);
}

TEST(TypeTreeBuilder, SkipIndexNodesAreUnnumberedOnlyWhenAsked)
{
    struct Case { UInt32 flags; int skippedIndex; int nextIndex; };
    // With the flag, the skipped node gets -1 and uses up no number, so the next node is 1.
    // Without it, the two nodes are numbered 1 and 2.
    const Case cases[] = {{TransferFlagOmitSkipIndexNodes, -1, 1}, {0, 1, 2}};
    for (const Case& c : cases)
    {
        TypeTree tree;
        TypeTreeBuilder builder(tree, c.flags);
        builder.OpenNode("Base", "T", nullptr, 0);
        builder.OpenNode("skipped", "int", nullptr, MetaFlagSkipIndex);
        builder.CloseNode();
        builder.OpenNode("next", "int", nullptr, 0);
        builder.CloseNode();
        builder.CloseNode();
        EXPECT_EQ(Child(tree, 0).m_Index, c.skippedIndex) << c.flags;
        EXPECT_EQ(Child(tree, 1).m_Index, c.nextIndex) << c.flags;
    }
}

TEST(TypeTree, EqualityIgnoresIndexArrayFlagOffsetsAndMostMetaBits)
{
    TwoBoolsAndInt value;
    TypeTree reference;
    Describe(value, reference);

    // The reference has m_A in front with no meta flags and m_Count at the back, so setting
    // align-after on the front node is a real change. The root's size is 6, so 7 differs.
    struct Case { const char* what; std::function<void(TypeTree&)> change; bool equal; };
    const Case cases[] = {
        {"array flag", [](TypeTree& t) { t.m_Children.front().m_IsArray = 1; }, true},
        {"index", [](TypeTree& t) { t.m_Children.front().m_Index = 42; }, true},
        {"offset and pointer", [](TypeTree& t) { t.m_ByteOffset = 3; t.m_DirectPtr = &t; }, true},
        {"meta bit 0x1", [](TypeTree& t) { t.m_Children.front().m_MetaFlag |= 1; }, true},
        {"child aligns bit", [](TypeTree& t) { t.m_MetaFlag &= ~UInt32(MetaFlagChildAligns); }, true},
        {"align-after bit", [](TypeTree& t) { t.m_Children.front().m_MetaFlag |= MetaFlagAlignAfter; }, false},
        {"field name", [](TypeTree& t) { t.m_Children.front().m_Name = TypeTreeString("m_X"); }, false},
        {"type name", [](TypeTree& t) { t.m_Children.back().m_Type = TypeTreeString("float"); }, false},
        {"byte size", [](TypeTree& t) { t.m_ByteSize = 7; }, false},
        {"version", [](TypeTree& t) { t.m_Version = 2; }, false},
        {"child order", [](TypeTree& t) { t.m_Children.splice(t.m_Children.begin(), t.m_Children, std::prev(t.m_Children.end())); }, false},
        {"one child fewer", [](TypeTree& t) { t.m_Children.pop_back(); }, false},
    };
    for (const Case& c : cases)
    {
        // A new copy for each row keeps one change from carrying over into the next.
        TypeTree changed(reference);
        c.change(changed);
        EXPECT_EQ(TypeTree::IsEqual(reference, changed), c.equal) << c.what;
        // Comparing in both directions also covers the case where the shorter child list is on the
        // other side.
        EXPECT_EQ(TypeTree::IsEqual(changed, reference), c.equal) << c.what;
    }
}

TEST(TypeTree, AssignmentCopiesDeepAndRepointsFathers)
{
    Holder value;
    TypeTree source;
    Describe(value, source);

    TypeTree target;
    TwoBoolsAndInt small;
    // The target starts as a small tree with three children, so the assignment has to replace
    // existing nodes as well as add new ones.
    Describe(small, target);
    target.m_ByteOffset = 12;
    target = source;

    EXPECT_TRUE(TypeTree::IsEqual(source, target));
    // The root keeps the offset it had before the assignment, even though names, types and
    // children were replaced.
    EXPECT_EQ(target.m_ByteOffset, 12);
    // Compares addresses, so a child still pointing at a node of the source tree fails even if the
    // two trees are equal. It is a std::function because the lambda has to call itself.
    std::function<void(const TypeTree&)> checkFathers = [&](const TypeTree& node) {
        for (const TypeTree& child : node.m_Children)
        {
            EXPECT_EQ(child.m_Father, &node);
            checkFathers(child);
        }
    };
    checkFathers(target);

    // Shrinking: surplus nodes go.
    TypeTree smallTree;
    Describe(small, smallTree);
    target = smallTree;
    EXPECT_TRUE(TypeTree::IsEqual(smallTree, target));
    EXPECT_EQ(target.m_Children.size(), 3u);
    checkFathers(target);
}

TEST(TypeTree, PathLookupMatchesWholeNamesOnly)
{
    Holder value;
    TypeTree tree;
    Describe(value, tree);

    // A null name means that nothing may be found. Paths start at the root's children, so a bare
    // "y" fails, and so do a partial name, an empty part between or after dots, and an empty path.
    struct Case { const char* path; const char* expectedName; };
    const Case cases[] = {
        {"m_Position.y", "y"},
        {"m_Position", "m_Position"},
        {"m_Label.m_Name.Array.size", "size"},
        {"m_Position..y", nullptr},
        {"m_Posi", nullptr},
        {"m_Position.w", nullptr},
        {"y", nullptr},
        {"", nullptr},
        {"m_Position.", nullptr},
    };
    for (const Case& c : cases)
    {
        const TypeTree* found = FindTypeTreeNodeByPath(tree, c.path);
        if (c.expectedName == nullptr)
            EXPECT_EQ(found, nullptr) << c.path;
        else
        {
            // Ends the test before a null result is dereferenced on the next line.
            ASSERT_NE(found, nullptr) << c.path;
            EXPECT_TRUE(found->m_Name == c.expectedName) << c.path;
        }
    }
}

TEST(TransferNameConversions, RenamesKeepRegistrationOrderAndFormerNameSets)
{
    // The tables are shared by the whole process, so entries registered earlier would upset the
    // counts below.
    TransferNameConversions::StaticDestroy();
    RegisterPersistentTypeRenames();
    RegisterFieldRename("Camera", "is ortho graphic", "orthographic");
    RegisterFieldRename("Animation", "m_PlayFixedFrameRate", "m_AnimatePhysics");
    // Registering the same rename again must add nothing: the former names are kept as a set,
    // which is still of size 1 below.
    RegisterFieldRename("Animation", "m_PlayFixedFrameRate", "m_AnimatePhysics");

    const TransferNameConversions& tables = TransferNameConversions::Get();
    EXPECT_EQ(tables.m_TypeRenames.size(), 28u);
    std::vector<std::string> texture;
    // Equal keys come back in the order they were registered, so the expected list depends on
    // order as well as content.
    auto range = tables.m_TypeRenames.equal_range("PPtr<FileTexture>");
    for (auto i = range.first; i != range.second; ++i)
        texture.push_back(i->second);
    EXPECT_EQ(texture, (std::vector<std::string>{"PPtr<Texture2D>", "PPtr<Texture>"}));
    EXPECT_EQ(tables.m_TypeRenames.count("Generic Mono"), 3u);
    // Byte-wise order of the old names: '$' sorts before letters.
    EXPECT_STREQ(tables.m_TypeRenames.lower_bound("PPtr<")->first, "PPtr<$Font>");
    EXPECT_EQ(tables.m_TypeRenames.count("PPtr<LodMesh>"), 0u);

    auto animation = tables.m_FieldRenames.find(std::make_pair("Animation", "m_AnimatePhysics"));
    ASSERT_NE(animation, tables.m_FieldRenames.end());
    EXPECT_EQ(animation->second.size(), 1u);
    // One entry for Camera and one for Animation. The type renames go into their own table and add
    // nothing here.
    EXPECT_EQ(tables.m_FieldRenames.size(), 2u);
    EXPECT_STREQ(tables.m_FieldRenames.begin()->first.first, "Animation");
    // Leaves no entries behind for later tests; the tables reference must not be used after this.
    TransferNameConversions::StaticDestroy();
}

TEST(TypeTreeBuilder, MathValueTypesAreTheirFloatsInOrder)
{
    // Each row describes a different C++ type, so it holds a function. The value is gone once that
    // function returns, which is why names, types and sizes are checked here but no addresses.
    struct Case { std::function<void(TypeTree&)> describe; const char* type; int size; const char* fields; };
    const Case cases[] = {
        {[](TypeTree& t) { Vector2f v; Describe(v, t); }, "Vector2f", 8, "x y"},
        {[](TypeTree& t) { Vector3f v; Describe(v, t); }, "Vector3f", 12, "x y z"},
        {[](TypeTree& t) { Vector4f v; Describe(v, t); }, "Vector4f", 16, "x y z w"},
        {[](TypeTree& t) { Quaternionf v; Describe(v, t); }, "Quaternionf", 16, "x y z w"},
        {[](TypeTree& t) { ColorRGBAf v; Describe(v, t); }, "ColorRGBA", 16, "r g b a"},
        {[](TypeTree& t) { Rectf v; Describe(v, t); }, "Rectf", 16, "x y width height"},
        {[](TypeTree& t) { AABB v; Describe(v, t); }, "AABB", 24, "m_Center m_Extent"},
    };
    for (const Case& c : cases)
    {
        TypeTree tree;
        c.describe(tree);
        EXPECT_TRUE(tree.m_Type == c.type) << c.type;
        EXPECT_EQ(tree.m_ByteSize, c.size) << c.type;
        // Joins the names of the direct children with single spaces. AABB therefore gives two
        // names, although its 24 bytes are two vectors of three floats.
        std::string fields;
        for (const TypeTree& child : tree.m_Children)
            fields += (fields.empty() ? "" : " ") + std::string(child.m_Name.c_str());
        EXPECT_EQ(fields, c.fields) << c.type;
    }
}
