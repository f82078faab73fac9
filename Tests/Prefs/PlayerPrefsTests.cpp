/*
 * Checks the player's preference calls against the user defaults store behind them. Values are
 * mostly written through PlayerPrefs, then read back through it, straight from the shared standard
 * store, or from a second store opened on the same path, which shows what has reached the disk.
 * Changes stay in memory until Sync, and resetting the standard store stands in for a restart. The
 * fixture gives each test its own scratch host root, so no test sees another's entries.
 */
#include "Platform/Defaults/UserDefaults.h"
#include "Platform/Folders/HostFolders.h"
#include "Runtime/Utilities/PlayerPrefs.h"
#include "Runtime/Utilities/StartupShutdownPair.h"
#include "Runtime/Utilities/YesNoPreference.h"
#include "Tests/Files/FilesTestSupport.h"

#include <gtest/gtest.h>

#include <string>

using files_test::ScratchFolder;

namespace
{
// The standard store under a scratch host root, forgotten again afterwards.
class PlayerPrefsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The root comes first: the standard store's path is derived from it, so a store made
        // after the reset uses the scratch folder.
        SetHostFolderRoot(m_Folder.Path());
        UserDefaults::ResetStandard();
    }
    void TearDown() override
    {
        // The fixture's members are destroyed only after TearDown, so the scratch folder still
        // exists while the store is dropped.
        UserDefaults::ResetStandard();
        SetHostFolderRoot("");
    }
    ScratchFolder m_Folder;
};
} // namespace

TEST_F(PlayerPrefsTest, EachKindRoundTrips)
{
    EXPECT_TRUE(PlayerPrefs::SetInt("lives", -3));
    // 0.125 is a power of two, exact in a float, so the read can be compared with EXPECT_EQ.
    EXPECT_TRUE(PlayerPrefs::SetFloat("volume", 0.125F));
    EXPECT_TRUE(PlayerPrefs::SetString("name", "Zoë"));
    EXPECT_TRUE(PlayerPrefs::SetString("empty", ""));
    EXPECT_EQ(PlayerPrefs::GetInt("lives", 9), -3);
    EXPECT_EQ(PlayerPrefs::GetFloat("volume", 9.0F), 0.125F);
    EXPECT_EQ(PlayerPrefs::GetString("name", "x"), "Zoë");
    // An empty string is a stored value, not an absent one: the getter returns it instead of the
    // default "x".
    EXPECT_EQ(PlayerPrefs::GetString("empty", "x"), "");
    EXPECT_TRUE(PlayerPrefs::HasKey("empty"));
    EXPECT_EQ(PlayerPrefs::GetInt("never"), 0);
    EXPECT_EQ(PlayerPrefs::GetFloat("never"), 0.0F);
    EXPECT_EQ(PlayerPrefs::GetString("never"), "");
}

TEST_F(PlayerPrefsTest, EntriesReadBackOnlyThroughTheGetterOfTheirKind)
{
    UserDefaults& store = UserDefaults::Standard();
    PlayerPrefs::SetInt("int", 5);
    PlayerPrefs::SetFloat("float", 2.5F);
    PlayerPrefs::SetString("digits", "42");
    // Values others put in the store: a boolean, a double, a narrow unsigned integer and a list.
    store.SetBoolForKey("bool", true);
    store.SetDoubleForKey("double", 0.25);
    // As a signed byte, the bits of 200 would read as -56; the table expects GetInt to give 200.
    store.SetObjectForKey("byte", UserDefaultsValue::IntegerOfType(200, 'C'));
    store.SetObjectForKey("list", UserDefaultsValue::StringArray({"7"}));
    // 0x100000005 is 4294967301, or 2^32 + 5. GetInt keeps the low 32 bits and returns 5, neither
    // clamping nor falling back to the default.
    store.SetIntegerForKey("wide", 0x100000005LL);

    // The values -1, -1.0F and "default" are the defaults passed in the loop below, so in a row
    // they mean that getter does not accept the entry. Text is not parsed: "42" gives no integer.
    // A boolean does read as an integer, and a double as a float.
    const struct
    {
        const char* key;
        int asInt;
        float asFloat;
        const char* asString;
    } cases[] = {
        {"int", 5, -1.0F, "default"},
        {"float", -1, 2.5F, "default"},
        {"digits", -1, -1.0F, "42"},
        {"bool", 1, -1.0F, "default"},
        {"double", -1, 0.25F, "default"},
        {"byte", 200, -1.0F, "default"},
        {"list", -1, -1.0F, "default"},
        {"wide", 5, -1.0F, "default"},
        {"missing", -1, -1.0F, "default"},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(PlayerPrefs::GetInt(c.key, -1), c.asInt) << c.key;
        EXPECT_EQ(PlayerPrefs::GetFloat(c.key, -1.0F), c.asFloat) << c.key;
        EXPECT_EQ(PlayerPrefs::GetString(c.key, "default"), c.asString) << c.key;
    }
}

TEST_F(PlayerPrefsTest, AtSignsInKeysAreStoredAsUnderscores)
{
    PlayerPrefs::SetInt("player@1", 3);
    EXPECT_EQ(PlayerPrefs::GetInt("player_1"), 3);
    EXPECT_EQ(PlayerPrefs::GetInt("player@1"), 3);
    UserDefaultsValue value;
    // Asking the store directly shows the replacement happens before the write; PlayerPrefs alone
    // could not tell, as its getters convert the key too.
    EXPECT_TRUE(UserDefaults::Standard().ObjectForKey("player_1", value));
    EXPECT_FALSE(UserDefaults::Standard().ObjectForKey("player@1", value));

    PlayerPrefs::SetString("@@", "both");
    // Both "@@" and "_@" become "__", so the two spellings share one entry.
    EXPECT_EQ(PlayerPrefs::GetString("_@"), "both");
    PlayerPrefs::DeleteKey("player_1");
    EXPECT_FALSE(PlayerPrefs::HasKey("player@1"));
}

TEST_F(PlayerPrefsTest, HasKeyFollowsWritesAndDeletes)
{
    EXPECT_FALSE(PlayerPrefs::HasKey("coins"));
    PlayerPrefs::SetFloat("coins", 1.0F);
    EXPECT_TRUE(PlayerPrefs::HasKey("coins"));
    PlayerPrefs::DeleteKey("coins");
    EXPECT_FALSE(PlayerPrefs::HasKey("coins"));
    EXPECT_EQ(PlayerPrefs::GetFloat("coins", 4.0F), 4.0F);
    // Deleting a key that is already gone must simply return.
    PlayerPrefs::DeleteKey("coins");
}

TEST_F(PlayerPrefsTest, DeleteAllRemovesEveryWrittenKeyButNotRegisteredDefaults)
{
    PlayerPrefs::SetInt("a", 1);
    PlayerPrefs::SetString("b@c", "x");
    // Written past PlayerPrefs, yet DeleteAll has to remove it as well.
    UserDefaults::Standard().SetStringForKey("PluginUrlScheme", "suffix");
    UserDefaultsDictionary registered;
    registered["SystemLanguages"] = UserDefaultsValue::StringArray({"en"});
    UserDefaults::Standard().RegisterDefaults(registered);

    PlayerPrefs::DeleteAll();
    for (const char* key : {"a", "b@c", "PluginUrlScheme"})
        EXPECT_FALSE(PlayerPrefs::HasKey(key)) << key;
    EXPECT_TRUE(PlayerPrefs::HasKey("SystemLanguages"));

    // The removals reach the disk too.
    ASSERT_TRUE(PlayerPrefs::Sync());
    // Registered defaults belong to the store object they were given to, so this second store
    // shows only what the file holds.
    EXPECT_TRUE(UserDefaults(UserDefaults::GetStandardPath()).DictionaryRepresentation().empty());
}

TEST_F(PlayerPrefsTest, ValuesSurviveARestartOnceSaved)
{
    const std::string path = UserDefaults::GetStandardPath();
    EXPECT_EQ(path, m_Folder.Path() + "/Library/Preferences/application.defaults");

    PlayerPrefs::SetInt("IlvarGraphicsQuality", 2);
    PlayerPrefs::SetFloat("volume", 0.5F);
    PlayerPrefs::SetString("name", "Ada");
    UserDefaultsValue value;
    // A separate store on the same path finds nothing yet, because the setters alone do not write
    // the file.
    EXPECT_FALSE(UserDefaults(path).ObjectForKey("name", value));

    ASSERT_TRUE(PlayerPrefs::Sync());
    UserDefaults restarted(path);
    ASSERT_TRUE(restarted.ObjectForKey("IlvarGraphicsQuality", value));
    EXPECT_EQ(value.GetInteger(), 2);

    // A new standard store, as the next run of the player makes it, answers from the file.
    UserDefaults::ResetStandard();
    EXPECT_EQ(PlayerPrefs::GetInt("IlvarGraphicsQuality"), 2);
    EXPECT_EQ(PlayerPrefs::GetFloat("volume"), 0.5F);
    EXPECT_EQ(PlayerPrefs::GetString("name"), "Ada");
}

// A value the file could not hold is refused when it is set (the script's setter throws), not
// found out at the save, which would then fail as a whole and lose every later change.
TEST_F(PlayerPrefsTest, AValueThatWouldOutgrowTheFileIsRefusedAndTheRestIsSaved)
{
    // 40 MiB: one such value fits in the file, two together do not.
    const std::string big(size_t(40) << 20, 'v');
    ASSERT_TRUE(PlayerPrefs::SetString("big", big));
    EXPECT_FALSE(PlayerPrefs::SetString("bigger", big));
    EXPECT_FALSE(PlayerPrefs::HasKey("bigger"));
    EXPECT_FALSE(PlayerPrefs::SetString("big", big + big)) << "a replacement is measured without the value it replaces";
    // A refused replacement leaves the old value in place.
    EXPECT_EQ(PlayerPrefs::GetString("big").size(), big.size());
    // The value it replaces no longer counts, nor does a deleted one.
    EXPECT_TRUE(PlayerPrefs::SetString("big", big + "w"));
    PlayerPrefs::DeleteKey("big");
    // This same value was refused above; deleting "big" made the room for it.
    EXPECT_TRUE(PlayerPrefs::SetString("bigger", big));
    EXPECT_TRUE(PlayerPrefs::SetInt("level", 7));
    ASSERT_TRUE(PlayerPrefs::Sync());
    EXPECT_FALSE(PlayerPrefs::SetString("big", big)) << "the saved file's values count after the save too";

    UserDefaults::ResetStandard();
    EXPECT_EQ(PlayerPrefs::GetInt("level"), 7);
    EXPECT_EQ(PlayerPrefs::GetString("bigger").size(), big.size());
    EXPECT_FALSE(PlayerPrefs::HasKey("big"));
}

TEST_F(PlayerPrefsTest, YesNoPreferencesUseTheStoreBetweenStartUpAndShutDown)
{
    PlayerPrefs::SetString("StatsDone", "yes");
    // Before the startup functions run, the stored "yes" is ignored and the caller's default comes
    // back.
    EXPECT_FALSE(GetYesNoPreference("StatsDone", false));

    RunStartupFunctions();
    EXPECT_TRUE(GetYesNoPreference("StatsDone", false));
    SetYesNoPreference("StatsDone", false);
    EXPECT_EQ(PlayerPrefs::GetString("StatsDone"), "no");
    EXPECT_FALSE(GetYesNoPreference("StatsDone", true));
    PlayerPrefs::SetString("StatsDone", "maybe");
    // Text that is neither "yes" nor "no" yields the caller's default, here true, not the false
    // set earlier.
    EXPECT_TRUE(GetYesNoPreference("StatsDone", true));
    SetYesNoPreference("Other@Key", true);
    EXPECT_EQ(PlayerPrefs::GetString("Other_Key"), "yes");

    // The checks above are EXPECTs, which do not end the test, so a failed one still lets shutdown
    // run and later tests in the process do not inherit the started state.
    RunShutdownFunctions();
    PlayerPrefs::SetString("StatsDone", "yes");
    EXPECT_FALSE(GetYesNoPreference("StatsDone", false));
}
