/*
 * Checks the manager slots and the tag and layer tables that the TagManager reads and writes.
 * Managers are created by class ID, put into numbered slots of the global context, and vanish from
 * those slots when destroyed. TagManagerBytes builds a stream and ReadStrings takes one apart, so
 * both the reading and the writing side are compared with bytes laid out independently of the
 * serializer. Tags and layers live in global tables reached through free functions, so tests that
 * depend on the defaults register them first.
 */
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/TagManager.h"
#include "Tests/BaseClasses/ObjectModelTestSupport.h"
#include "Tests/BaseClasses/TestObjectClass.h"
#include "Runtime/Utilities/Format.h"
#include "Tests/Serialize/LogRecorder.h"

#include <cstring>
#include <map>

#include <gtest/gtest.h>

using namespace objectmodeltest;

namespace
{
enum GameManagerTestClassIDs
{
    CLASS_TestGlobalManager = 7,
    CLASS_TestLevelManager = 10,
};

TEST_SERIALIZED_OBJECT_CLASS(TestGlobalManager, GlobalGameManager)
TEST_SERIALIZED_OBJECT_CLASS(TestLevelManager, LevelGameManager)
IMPLEMENT_CLASS(TestGlobalManager)
IMPLEMENT_CLASS(TestLevelManager)

void RegisterGameManagerTestClasses()
{
    RegisterClass_TestGlobalManager();
    RegisterClass_TestLevelManager();
}

class GameManagers : public ::testing::Test
{
protected:
    // Runs once for the whole suite rather than before each test, so the registered classes are
    // shared and a test destroys the managers it creates.
    static void SetUpTestSuite() { StartObjectModel(&RegisterGameManagerTestClasses); }
};

template<class T>
T* Create()
{
    // The cast is unchecked and relies on the class ID creating exactly a T, so T has to be
    // registered and not abstract. The caller releases the result with DestroySingleObject.
    return static_cast<T*>(Object::CreateByClassID(T::GetClassIDStatic()));
}

// Reads count strings and leaves offset just behind the last one, so that calls can be chained.
// The offset has to start on a multiple of four, and the bytes have to hold that many strings.
std::vector<std::string> ReadStrings(const std::vector<UInt8>& bytes, size_t& offset, size_t count)
{
    std::vector<std::string> strings;
    for (size_t i = 0; i < count; ++i)
    {
        SInt32 length = 0;
        std::memcpy(&length, &bytes[offset], 4);
        strings.emplace_back(reinterpret_cast<const char*>(&bytes[offset + 4]), size_t(length));
        // A string takes its 4-byte length, its characters and padding up to a multiple of four:
        // "Pickup" needs 4 + 6 = 10, rounded up to 12, and an empty string just 4.
        offset += (4 + size_t(length) + 3) & ~size_t(3);
    }
    return strings;
}

// A TagManager stream: the tag list, then 32 layer names.
std::vector<UInt8> TagManagerBytes(const std::vector<std::string>& tags, const std::map<int, std::string>& layers)
{
    std::vector<UInt8> bytes;
    auto text = [&](const std::string& value) {
        const SInt32 length = SInt32(value.size());
        bytes.insert(bytes.end(), reinterpret_cast<const UInt8*>(&length), reinterpret_cast<const UInt8*>(&length) + 4);
        bytes.insert(bytes.end(), value.begin(), value.end());
        // Pads by the size of the whole buffer, which works because everything written before this
        // string already ends on a multiple of four.
        while (bytes.size() % 4 != 0)
            bytes.push_back(0);
    };
    const SInt32 count = SInt32(tags.size());
    bytes.insert(bytes.end(), reinterpret_cast<const UInt8*>(&count), reinterpret_cast<const UInt8*>(&count) + 4);
    for (const std::string& tag : tags)
        text(tag);
    // All 32 layers are written in order, since a layer is known only by its position. One without
    // a name becomes an empty string.
    for (int i = 0; i < kNumLayers; ++i)
        text(layers.count(i) != 0 ? layers.at(i) : std::string());
    return bytes;
}
} // namespace

TEST_F(GameManagers, DestroyingAManagerClearsEverySlotThatHoldsIt)
{
    TestGlobalManager* manager = Create<TestGlobalManager>();
    SetManagerSlot(ManagerContext::kTimeManager, manager);
    // The same manager sits in two slots, so clearing only the first match would leave a dangling
    // pointer in the other. The second manager shows that unrelated slots are left alone.
    SetManagerSlot(ManagerContext::kSceneSettings, manager);
    TestLevelManager* other = Create<TestLevelManager>();
    SetManagerSlot(ManagerContext::kRenderSettings, other);
    DestroySingleObject(manager);
    EXPECT_EQ(GetManagerSlot(ManagerContext::kTimeManager), nullptr);
    EXPECT_EQ(GetManagerSlot(ManagerContext::kSceneSettings), nullptr);
    EXPECT_EQ(GetManagerSlot(ManagerContext::kRenderSettings), other);
    DestroySingleObject(other);
    EXPECT_EQ(GetManagerSlot(ManagerContext::kRenderSettings), nullptr);

    TagManager* tags = Create<TagManager>();
    SetManagerSlot(ManagerContext::kTagManager, tags);
    EXPECT_EQ(GetTagManagerPtr(), tags);
    DestroySingleObject(tags);
    EXPECT_EQ(GetManagerSlot(ManagerContext::kTagManager), nullptr);
}

TEST_F(GameManagers, SlotsOutsideTheTableAreRefused)
{
    TestGlobalManager* manager = Create<TestGlobalManager>();
    // One below the table, the first index past its end, and one far outside.
    for (int slot : {-1, int(ManagerContext::kManagerCount), 1000})
    {
        LogRecorder log;
        SetManagerSlot(slot, manager);
        EXPECT_EQ(GetManagerSlot(slot), nullptr);
        // Two messages, one from the set and one from the get. The recorder is made anew for each
        // slot, so the counts do not add up across the loop.
        EXPECT_EQ(log.Count(Format("Manager slot %d is out of range [0...21]", slot)), 2) << slot;
    }
    DestroySingleObject(manager);
}

TEST_F(GameManagers, SlotClassIDsComeFromTheRegisteredClassNames)
{
    const ManagerContext& context = GetManagerContext();
    EXPECT_EQ(context.m_ManagerClassIDs[ManagerContext::kTagManager], ClassID(TagManager));
    // Not registered in this process.
    EXPECT_EQ(context.m_ManagerClassIDs[ManagerContext::kTimeManager], -1);
    EXPECT_STREQ(GetManagerSlotClassName(ManagerContext::kNavMeshSettings), "NavMeshSettings");
    EXPECT_EQ(GetManagerSlotClassName(ManagerContext::kManagerCount), nullptr);
    EXPECT_TRUE(IsWorldRunning());
}

TEST_F(GameManagers, ManagersAreNamedAfterTheirClass)
{
    TestGlobalManager* global = Create<TestGlobalManager>();
    TestLevelManager* level = Create<TestLevelManager>();
    TagManager* tags = Create<TagManager>();
    EXPECT_STREQ(global->GetName(), "TestGlobalManager");
    EXPECT_STREQ(level->GetName(), "TestLevelManager");
    EXPECT_STREQ(tags->GetName(), "TagManager");
    EXPECT_TRUE(tags->IsExcludedFromDependencyTracking());
    EXPECT_FALSE(global->IsExcludedFromDependencyTracking());
    EXPECT_FALSE(global->RaycastQuery(nullptr));
    TypeTree tree;
    GenerateTypeTree(*global, tree);
    EXPECT_TRUE(tree.m_Type == "TestGlobalManager");
    // The test managers add no serialized fields, so the type tree has a root without children and
    // writing gives no bytes at all.
    EXPECT_TRUE(tree.m_Children.empty());
    EXPECT_TRUE(WriteObjectBytes(*level).empty());
    DestroySingleObject(global);
    DestroySingleObject(level);
    DestroySingleObject(tags);
}

// ---- Tags and layers ----

TEST_F(GameManagers, BuiltInTagsAndLayers)
{
    RegisterDefaultTagsAndLayers();
    const struct
    {
        const char* name;
        int tag;
    } tags[] = {{"Untagged", 0}, {"Respawn", 1}, {"Finish", 2}, {"EditorOnly", 3}, {"MainCamera", 5}, {"Player", 6},
                {"GameController", 7}, {"Nothing", -1}};
    for (const auto& t : tags)
    {
        EXPECT_EQ(StringToTag(t.name), t.tag) << t.name;
        // -1 means that the name is unknown. It has no reverse lookup, and the cast to UInt32
        // would turn it into a huge tag number.
        if (t.tag >= 0)
        {
            EXPECT_EQ(TagToString(UInt32(t.tag)), t.name);
        }
    }
    // The built-in tag numbers have a gap at 4, and a number without a name gives an empty string.
    // Layer 3 below is such a gap too.
    EXPECT_EQ(TagToString(4), "");
    const struct
    {
        const char* name;
        int layer;
    } layers[] = {{"Default", 0}, {"TransparentFX", 1}, {"Ignore Raycast", 2}, {"Water", 4}, {"Nothing", -1}};
    for (const auto& l : layers)
        EXPECT_EQ(StringToLayer(l.name), l.layer) << l.name;
    EXPECT_EQ(LayerToString(3), "");
    EXPECT_EQ(LayerToString(4), "Water");
    EXPECT_EQ(GetDefaultLayer(), 0);

    LogRecorder log;
    // Layers run from 0 to 31, so 32 is the first index out of bounds.
    EXPECT_EQ(LayerToString(32), "");
    EXPECT_EQ(log.Messages(), std::vector<std::string>{"Layer index out of bounds"});
}

TEST_F(GameManagers, DuplicateTagsAndLayersKeepTheFirstRegistration)
{
    RegisterDefaultTagsAndLayers();
    // Recording starts after the defaults are in place, so only the four calls below can add
    // messages.
    LogRecorder log;
    RegisterDefaultTag(99, "Player");
    RegisterDefaultTag(kPlayerTag, "Hero");
    RegisterDefaultLayer(9, "Water");
    RegisterDefaultLayer(4, "Lava");
    EXPECT_EQ(log.Messages(), (std::vector<std::string>{
        "Default GameObject Tag: Player already registered",
        "Default GameObject Tag for name: Hero already registered",
        "Default GameObject BitMask: Water already registered",
        "Default GameObject BitMask for name: Lava already registered",
    }));
    EXPECT_EQ(StringToTag("Player"), kPlayerTag);
    EXPECT_EQ(TagToString(kPlayerTag), "Player");
    // Names and numbers are entered separately, and only the half already taken is refused. "Hero"
    // is a new name, so it leads to the Player tag, whose own name stays "Player". Likewise 99 had
    // no name and now gives "Player", while "Player" still leads to its first number.
    EXPECT_EQ(StringToTag("Hero"), kPlayerTag);
    EXPECT_EQ(TagToString(99), "Player");
    EXPECT_EQ(LayerToString(4), "Water");
    EXPECT_EQ(StringToLayer("Water"), 4);
}

TEST_F(GameManagers, ReadingTheTagManagerRebuildsTagsFromTwentyThousand)
{
    TagManager* manager = Create<TagManager>();
    // The file names layer 2 differently: layers 0..7 keep the engine's names.
    const std::vector<UInt8> bytes = TagManagerBytes({"Enemy", "Pickup", ""}, {{2, "Renamed"}, {8, "Ground"}, {31, "Top"}});
    // A user tag that the stream does not list; reading has to remove it, not just add the new
    // ones.
    RegisterDefaultTag(kFirstUserTag + 5, "Stale");
    EXPECT_EQ(ReadObjectBytes(*manager, bytes), bytes.size());

    // A user tag's number is 20000 plus its place in the list: "Enemy" is at 0 and "Pickup" at 1.
    // The empty third entry gives 20002 no name.
    EXPECT_EQ(StringToTag("Enemy"), 20000);
    EXPECT_EQ(StringToTag("Pickup"), 20001);
    EXPECT_EQ(TagToString(20002), "");
    EXPECT_EQ(StringToTag("Stale"), -1);
    // Built-in tags are not in the stream and have to survive the read.
    EXPECT_EQ(StringToTag("Player"), kPlayerTag);
    EXPECT_EQ(LayerToString(2), "Ignore Raycast");
    EXPECT_EQ(StringToLayer("Renamed"), -1);
    EXPECT_EQ(LayerToString(8), "Ground");
    EXPECT_EQ(LayerToString(31), "Top");

    // Written back: the same three names (the list already ends with an empty one), then the layers.
    const std::vector<UInt8> written = WriteObjectBytes(*manager);
    SInt32 count = 0;
    std::memcpy(&count, written.data(), 4);
    ASSERT_EQ(count, 3);
    // Skips the tag count, which was checked above.
    size_t offset = 4;
    EXPECT_EQ(ReadStrings(written, offset, 3), (std::vector<std::string>{"Enemy", "Pickup", ""}));
    const std::vector<std::string> layerNames = ReadStrings(written, offset, kNumLayers);
    // Ending exactly at the size shows that nothing follows the layer names.
    EXPECT_EQ(offset, written.size());
    // The engine's name is written, not the "Renamed" that was read, so the stream does not come
    // back byte for byte.
    EXPECT_EQ(layerNames[2], "Ignore Raycast");
    EXPECT_EQ(layerNames[8], "Ground");
    DestroySingleObject(manager);
}

TEST_F(GameManagers, AWrittenTagListEndsWithAnEmptyName)
{
    TagManager* manager = Create<TagManager>();
    RegisterDefaultTagsAndLayers();
    std::vector<UInt8> written = WriteObjectBytes(*manager);
    // No user tag is registered at this point, so the list is just the closing empty name. Layer 3
    // and the layers from 5 up are written as empty strings.
    EXPECT_EQ(written, TagManagerBytes({""}, {{0, "Default"}, {1, "TransparentFX"}, {2, "Ignore Raycast"}, {4, "Water"}}));

    RegisterDefaultTag(kFirstUserTag, "Enemy");
    RegisterDefaultTag(kLastUserTag, "Last");
    // One past the user range: the tag is registered but must not appear in the written list.
    RegisterDefaultTag(kLastUserTag + 1, "Beyond");
    written = WriteObjectBytes(*manager);
    size_t offset = 4;
    // The gap between the two tags is not written. Since reading numbers tags by their place,
    // "Last" would come back as the second user tag, not under its old number.
    EXPECT_EQ(ReadStrings(written, offset, 3), (std::vector<std::string>{"Enemy", "Last", ""}));
    DestroySingleObject(manager);
}

TEST_F(GameManagers, TagManagerTypeTreeNamesTheLayers)
{
    TagManager* manager = Create<TagManager>();
    TypeTree tree;
    GenerateTypeTree(*manager, tree);
    EXPECT_TRUE(tree.m_Type == "TagManager");
    // One child for the tag list and one for each of the 32 layers.
    ASSERT_EQ(tree.m_Children.size(), 33u);
    const TypeTree& tags = tree.m_Children.front();
    EXPECT_TRUE(tags.m_Name == "tags");
    EXPECT_TRUE(tags.m_Type == "vector");
    // MetaFlagChildAligns is masked out here and below, so that only the remaining flags are
    // compared.
    EXPECT_EQ(tags.m_MetaFlag & ~UInt32(MetaFlagChildAligns), 0x800u);
    const TypeTree* element = FindTypeTreeNodeByPath(tree, "tags.Array.data");
    ASSERT_NE(element, nullptr);
    EXPECT_TRUE(element->m_Type == "string");
    EXPECT_NE(FindTypeTreeNodeByPath(tree, "Builtin Layer 7"), nullptr);
    // The flags change together with the name between layers 7 and 8: 16 on the built-in side and
    // 0 on the user side.
    EXPECT_EQ(FindTypeTreeNodeByPath(tree, "Builtin Layer 7")->m_MetaFlag & ~UInt32(MetaFlagChildAligns), 16u);
    EXPECT_EQ(FindTypeTreeNodeByPath(tree, "User Layer 8")->m_MetaFlag & ~UInt32(MetaFlagChildAligns), 0u);
    EXPECT_TRUE(tree.m_Children.back().m_Name == "User Layer 31");
    DestroySingleObject(manager);
}
