/*
 * Checks how build settings answer for levels, version and class hashes, and how they are laid out
 * when written. Each test gets its own settings object from the fixture, sets its public fields
 * directly and, where derived values are wanted, calls CompleteLoad(0) as the step that follows
 * loading. The serialization tests write the object to memory and then read it into a second
 * object or inspect the bytes and the type tree. The last test puts the object into the shared
 * manager slot and empties it again.
 */
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Misc/BuildSettings.h"
#include "Runtime/Utilities/Word.h"
#include "Tests/Settings/SettingsTestSupport.h"

using namespace settingstest;

namespace
{
class BuildSettingsTest : public SettingsTest
{
protected:
    void TearDown() override
    {
        // The settings go before the base class tears down. Objects a test creates itself are not
        // covered and have to be destroyed there.
        DestroySingleObject(m_Settings);
        SettingsTest::TearDown();
    }
    BuildSettings* m_Settings = Create<BuildSettings>();
};
} // namespace

// An empty level list still counts as one level, with a path but no name. Indexes outside the
// range, negative ones included, give an empty path, and an unknown name gives -1.
TEST_F(BuildSettingsTest, WithoutLevelsTheBuildHasLevelZeroInMainData)
{
    m_Settings->CompleteLoad(0);
    EXPECT_EQ(m_Settings->GetLevelCount(), 1);
    EXPECT_EQ(m_Settings->GetLevelPath(0), "mainData");
    EXPECT_EQ(m_Settings->GetLevelName(0), "");
    EXPECT_EQ(m_Settings->GetLevelPath(1), "");
    EXPECT_EQ(m_Settings->GetLevelPath(-1), "");
    EXPECT_EQ(m_Settings->GetLevelIndexByName("Menu"), -1);
}

// Index 0 is "mainData" and index n is "level" followed by n - 1, so index 3 is "level2". The name
// is the scene's file name without folder and extension; "Final", having neither, stays as it is.
TEST_F(BuildSettingsTest, LevelFilesFollowTheBuildIndexAndNamesMatchIgnoringCase)
{
    m_Settings->levels = {"Assets/Menu.scene", "Assets/Scenes/Level One.scene", "Other/menu.scene", "Final"};
    m_Settings->CompleteLoad(0);

    ASSERT_EQ(m_Settings->GetLevelCount(), 4);
    EXPECT_EQ(m_Settings->GetLevelPath(0), "mainData");
    EXPECT_EQ(m_Settings->GetLevelPath(1), "level0");
    EXPECT_EQ(m_Settings->GetLevelPath(3), "level2");
    EXPECT_EQ(m_Settings->GetLevelName(1), "Level One");
    EXPECT_EQ(m_Settings->GetLevelName(4), "");
    // Two scenes named "menu": the first build index wins.
    EXPECT_EQ(m_Settings->GetLevelIndexByName("MENU"), 0);
    EXPECT_EQ(m_Settings->GetLevelIndexByName("level one"), 1);
    EXPECT_EQ(m_Settings->GetLevelIndexByName("final"), 3);
    // Only a whole name matches; "Level" is just the start of "Level One".
    EXPECT_EQ(m_Settings->GetLevelIndexByName("Level"), -1);
}

TEST_F(BuildSettingsTest, VersionIsParsedAtConstructionAndAgainAfterLoading)
{
    EXPECT_EQ(m_Settings->GetNumericVersion(), ParseNumericVersion("1.6.0"));
    m_Settings->m_Version = "1.0.0v1";
    // The numeric version is derived from the text, so it is read only after this call has
    // followed the new m_Version.
    m_Settings->CompleteLoad(0);
    EXPECT_EQ(m_Settings->GetNumericVersion(), ParseNumericVersion("1.0.0v1"));
}

TEST_F(BuildSettingsTest, ClassHashesReadBackSortedWithOneEntryPerClass)
{
    // Unsorted and with class 4 twice. After reading back the order is 1, 4, 114, and the first
    // entry for class 4 wins, so its hash is 9 and not 10.
    m_Settings->runtimeClassHashes = {{114, 7}, {4, 9}, {1, 3}, {4, 10}};
    m_Settings->levels = {"A.scene", "B.scene"};
    m_Settings->isDebugBuild = false;
    m_Settings->m_Version = "1.0.0v1";
    BuildSettings* read = Create<BuildSettings>();
    ReadFromMemory(*read, WriteToMemory(*m_Settings));

    ASSERT_EQ(read->runtimeClassHashes.size(), 3u);
    EXPECT_EQ(read->runtimeClassHashes[0].classID, 1);
    EXPECT_EQ(read->GetClassHash(4), 9u);
    EXPECT_EQ(read->GetClassHash(114), 7u);
    // A class without an entry has the hash 0.
    EXPECT_EQ(read->GetClassHash(5), 0u);
    EXPECT_EQ(read->levels, m_Settings->levels);
    EXPECT_FALSE(read->isDebugBuild);
    EXPECT_TRUE(read->usesOnMouseEvents);
    EXPECT_EQ(read->m_Version, "1.0.0v1");
    DestroySingleObject(read);
}

TEST_F(BuildSettingsTest, SerializedLayout)
{
    m_Settings->runtimeClassHashes = {{4, 0xABCD}};
    const std::vector<UInt8> bytes = WriteToMemory(*m_Settings);
    // levels count, nine reserved bytes and three switches, "1.6.0" padded to 8, the reserved
    // string, then one 8-byte pair.
    ASSERT_EQ(bytes.size(), 4u + 12u + 12u + 4u + 4u + 8u);
    EXPECT_EQ(ReadSInt32At(bytes, 0), 0);
    // The switches take bytes 13 to 15, after the 4-byte count and the nine reserved bytes. The
    // version's length is at 16 and its padded text ends at 28, where the reserved string's length
    // sits, so the pair count is at 32 and the pair at 36 and 40.
    EXPECT_EQ(bytes[13], 1);
    EXPECT_EQ(bytes[15], 1);
    EXPECT_EQ(ReadSInt32At(bytes, 16), 5);
    EXPECT_EQ(ReadSInt32At(bytes, 32), 1);
    EXPECT_EQ(ReadSInt32At(bytes, 36), 4);
    EXPECT_EQ(ReadSInt32At(bytes, 40), 0xABCD);

    TypeTree tree;
    GenerateTypeTree(*m_Settings, tree);
    EXPECT_EQ(tree.m_Type, "BuildSettings");
    EXPECT_EQ(tree.m_Version, 2);
    const TypeTree* hashes = FindTypeTreeNodeByPath(tree, "runtimeClassHashes");
    ASSERT_NE(hashes, nullptr);
    EXPECT_EQ(hashes->m_Type, "map");
    const TypeTree* pair = FindTypeTreeNodeByPath(tree, "runtimeClassHashes.Array.data");
    ASSERT_NE(pair, nullptr);
    EXPECT_EQ(pair->m_Type, "pair");
    EXPECT_EQ(FindTypeTreeNodeByPath(tree, "runtimeClassHashes.Array.data.first")->m_Type, "int");
    EXPECT_EQ(FindTypeTreeNodeByPath(tree, "runtimeClassHashes.Array.data.second")->m_Type, "UInt32");
    EXPECT_EQ(FindTypeTreeNodeByPath(tree, "levels")->m_Type, "vector");
    EXPECT_EQ(FindTypeTreeNodeByPath(tree, "usesOnMouseEvents")->m_Type, "bool");
}

TEST_F(BuildSettingsTest, ManagerSlotAccessors)
{
    EXPECT_EQ(GetBuildSettingsIfLoaded(), nullptr);
    SetManagerSlot(ManagerContext::kBuildSettings, m_Settings);
    EXPECT_EQ(&GetBuildSettings(), m_Settings);
    // Emptied before the fixture destroys the object, so the slot is not left pointing at freed
    // memory.
    SetManagerSlot(ManagerContext::kBuildSettings, nullptr);
    EXPECT_EQ(Object::StringToClassID("BuildSettings"), 141);
}
