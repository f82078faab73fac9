/*
 * Exercises the name storage of named objects at three levels: the string itself, the name of a
 * live object, and the bytes and type tree an object writes. The first two tests use strings on
 * their own, so they need no object model. The fixture tests create objects through the class
 * registry, which the fixture starts once before the first of them, and each test destroys the
 * objects it made.
 */
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/BaseClasses/SharedNameString.h"
#include "Tests/BaseClasses/ObjectModelTestSupport.h"
#include "Tests/BaseClasses/TestObjectClass.h"

#include <gtest/gtest.h>

using namespace objectmodeltest;

namespace
{
enum NamedObjectTestClassIDs
{
    CLASS_TestAsset = 7,
};

TEST_SERIALIZED_OBJECT_CLASS(TestAsset, NamedObject)
IMPLEMENT_CLASS(TestAsset)

void RegisterNamedObjectTestClasses()
{
    RegisterClass_TestAsset();
}

class NamedObjects : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { StartObjectModel(&RegisterNamedObjectTestClasses); }
};
} // namespace

TEST(SharedNameString, CommonNamesAreSharedAndOthersArePrivateCopiesUnderTheirLabel)
{
    SharedNameString name;
    EXPECT_STREQ(name.c_str(), "");
    EXPECT_FALSE(name.IsPrivateCopy());

    name.Assign("Main Camera", 12);
    SharedNameString other;
    other.Assign("Main Camera", 30);
    EXPECT_FALSE(name.IsPrivateCopy());
    // The pointers are compared, not the characters: both labels get the one shared string, which
    // therefore carries no label and reports -1.
    EXPECT_EQ(name.c_str(), other.c_str());
    EXPECT_EQ(name.GetPrivateCopyLabel(), -1);

    name.Assign("Dragon", 12);
    EXPECT_TRUE(name.IsPrivateCopy());
    EXPECT_STREQ(name.c_str(), "Dragon");
    EXPECT_EQ(name.GetPrivateCopyLabel(), 12);

    // Copies share the private characters; the last release frees them.
    other = name;
    EXPECT_EQ(other.c_str(), name.c_str());
    name.Release();
    EXPECT_STREQ(name.c_str(), "");
    EXPECT_STREQ(other.c_str(), "Dragon");
    name.Initialize();
    EXPECT_STREQ(name.c_str(), "");
}

TEST(SharedNameString, ACountThatWouldOverflowMakesAPrivateCopyInstead)
{
    SharedNameString original;
    original.Assign("Crowd", 3);
    std::vector<SharedNameString> copies(70000);
    for (SharedNameString& copy : copies)
        copy = original;
    // 65535 holders share one block; the rest get copies of their own, under the same label.
    EXPECT_EQ(copies[65533].c_str(), original.c_str());
    // The original and copies 0 to 65533 make 65535 holders, so index 65534 is the first whose
    // count would overflow.
    EXPECT_NE(copies[65534].c_str(), original.c_str());
    EXPECT_STREQ(copies[69999].c_str(), "Crowd");
    EXPECT_EQ(copies[69999].GetPrivateCopyLabel(), 3);
    copies.clear();
    EXPECT_STREQ(original.c_str(), "Crowd");
}

TEST_F(NamedObjects, RenamingToTheCurrentNameKeepsTheCopy)
{
    TestAsset* asset = static_cast<TestAsset*>(Object::CreateByClassID(CLASS_TestAsset, 0, 42));
    EXPECT_STREQ(asset->GetName(), "");
    asset->SetName("rock");
    const char* characters = asset->GetName();
    asset->SetName("rock");
    // An equal pointer shows that the second SetName kept the existing characters instead of
    // replacing them.
    EXPECT_EQ(asset->GetName(), characters);
    asset->SetName("stone");
    EXPECT_STREQ(asset->GetName(), "stone");
    DestroySingleObject(asset);
}

TEST_F(NamedObjects, TheNameIsSerializedFirstAndAligned)
{
    TestAsset* asset = static_cast<TestAsset*>(Object::CreateByClassID(CLASS_TestAsset));
    asset->SetName("abcde");
    const std::vector<UInt8> bytes = WriteObjectBytes(*asset);
    // A four-byte length of 5, lowest byte first, then five characters make 9 bytes; three zero
    // bytes pad them to 12.
    EXPECT_EQ(bytes, (std::vector<UInt8>{5, 0, 0, 0, 'a', 'b', 'c', 'd', 'e', 0, 0, 0}));

    TestAsset* copy = static_cast<TestAsset*>(Object::CreateByClassID(CLASS_TestAsset, 0, 9));
    EXPECT_EQ(ReadObjectBytes(*copy, bytes), bytes.size());
    EXPECT_STREQ(copy->GetName(), "abcde");

    TypeTree tree;
    GenerateTypeTree(*asset, tree);
    EXPECT_TRUE(tree.m_Type == "TestAsset");
    ASSERT_EQ(tree.m_Children.size(), 1u);
    EXPECT_TRUE(tree.m_Children.front().m_Name == "m_Name");
    // The alignment bit is masked out, so only the remaining flags are compared.
    EXPECT_EQ(tree.m_Children.front().m_MetaFlag & ~UInt32(MetaFlagChildAligns), 1u);
    DestroySingleObject(asset);
    DestroySingleObject(copy);
}
