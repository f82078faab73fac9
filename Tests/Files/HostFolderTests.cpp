/*
 * Drives the host folder functions by changing process-wide inputs and reading back the paths they
 * give. ScopedEnvironment puts environment variables back when a scope ends, while the folder
 * root, bundle path and data path are global settings that the tests clear by hand with an empty
 * string or ClearBaseFolder. A setting left behind would change the answers in later tests of the
 * same process. ScratchFolder supplies real files where the disk itself matters.
 */
#include "FilesTestSupport.h"
#include "Platform/Folders/HostFolders.h"
#include "Platform/Folders/NoBackupFlag.h"
#include "Runtime/Utilities/ApplicationPaths.h"
#include "Runtime/Utilities/PathNameUtility.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <optional>
#include <string>
#include <sys/xattr.h>
#include <unistd.h>

using files_test::ScratchFolder;
using files_test::WriteText;

namespace
{
// Sets (or unsets, with null) an environment variable for the life of the object.
class ScopedEnvironment
{
public:
    // The name pointer is kept, not copied, so it must outlive the object; the tests pass string
    // literals.
    ScopedEnvironment(const char* name, const char* value) : m_Name(name)
    {
        // The old value is copied before the variable changes, because setenv and unsetenv may
        // invalidate the pointer getenv returned.
        if (const char* old = getenv(name))
            m_Old = old;
        // Null and an empty string differ here: null removes the variable, while "" leaves it set
        // but empty. The tables below use both.
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~ScopedEnvironment()
    {
        // An empty optional means the variable did not exist, so it is removed again instead of
        // being left set to "".
        if (m_Old)
            setenv(m_Name, m_Old->c_str(), 1);
        else
            unsetenv(m_Name);
    }

private:
    const char* m_Name;
    std::optional<std::string> m_Old;
};

struct Folders
{
    std::string documents, library, caches;
};

// Reads each folder through the function that fills a string and the one that returns it, and
// expects both to agree. EXPECT is needed because gtest's ASSERT macros cannot be used in a
// function that returns a value.
Folders CurrentFolders()
{
    Folders folders;
    GetDocumentsDirectory(folders.documents);
    GetLibraryDirectory(folders.library);
    GetCachesDirectory(folders.caches);
    EXPECT_EQ(GetDocumentsPath(), folders.documents);
    EXPECT_EQ(GetUserLibraryFolder(), folders.library);
    EXPECT_EQ(GetCachesPath(), folders.caches);
    return folders;
}

std::string ExecutableFolder()
{
    char buffer[PATH_MAX];
    // readlink adds no terminating zero, so the string is built from the returned length. A
    // failure gives -1, which becomes an empty path, and the function then returns "".
    const ssize_t length = readlink("/proc/self/exe", buffer, sizeof(buffer) - 1);
    std::string path(buffer, length > 0 ? size_t(length) : 0);
    return path.substr(0, path.rfind('/'));
}
} // namespace

TEST(HostFolders, UserFoldersFollowXdgThenHome)
{
    // A root set earlier would take the place of the environment, so it is cleared before the
    // cases run.
    SetHostFolderRoot("");
    // A null field means the variable is unset. Data and cache fall back separately: with a home
    // of "rel/home" and data in /xdg/data, documents and library resolve while caches stay empty.
    struct Case { const char* home; const char* data; const char* cache; Folders expected; };
    const Case cases[] = {
        {"/home/u", "/xdg/data", "/xdg/cache/", {"/xdg/data/ilvar/Documents", "/xdg/data/ilvar/Library", "/xdg/cache/ilvar"}},
        {"/home/u/", nullptr, nullptr, {"/home/u/.local/share/ilvar/Documents", "/home/u/.local/share/ilvar/Library", "/home/u/.cache/ilvar"}},
        // Relative XDG values are not valid and fall back to the home folder.
        {"/home/u", "rel/data", "", {"/home/u/.local/share/ilvar/Documents", "/home/u/.local/share/ilvar/Library", "/home/u/.cache/ilvar"}},
        {nullptr, nullptr, nullptr, {"", "", ""}},
        {"", nullptr, "/c", {"", "", "/c/ilvar"}},
        // A relative home is none: saves would follow the working folder of each start.
        {"rel/home", nullptr, nullptr, {"", "", ""}},
        {"rel/home", "/xdg/data", nullptr, {"/xdg/data/ilvar/Documents", "/xdg/data/ilvar/Library", ""}},
    };
    for (const Case& c : cases)
    {
        // These live for one pass of the loop, so each case starts from the original environment.
        ScopedEnvironment home("HOME", c.home);
        ScopedEnvironment data("XDG_DATA_HOME", c.data);
        ScopedEnvironment cache("XDG_CACHE_HOME", c.cache);
        const Folders folders = CurrentFolders();
        const std::string label = std::string("HOME=") + (c.home ? c.home : "(unset)");
        EXPECT_EQ(folders.documents, c.expected.documents) << label;
        EXPECT_EQ(folders.library, c.expected.library) << label;
        EXPECT_EQ(folders.caches, c.expected.caches) << label;
    }
}

// The driver's cache folder, and the room on the disk where a folder is or will be made.
TEST(HostFolders, DriverCacheFolderAndTheRoomWhereAFolderWillBe)
{
    // The driver's own variable wins, then the XDG cache folder, then .cache under home. In the
    // third case "relative" and "" are both passed over, giving /home/u/.cache. Nothing of the
    // application's own is appended to these paths.
    struct Case { const char* own; const char* cache; const char* home; const char* expected; };
    const Case cases[] = {
        {"/own/", "/xdg/cache", "/home/u", "/own"},
        {nullptr, "/xdg/cache", "/home/u", "/xdg/cache"},
        {"relative", "", "/home/u", "/home/u/.cache"},
        {nullptr, nullptr, nullptr, ""},
    };
    for (const Case& c : cases)
    {
        ScopedEnvironment own("MESA_SHADER_CACHE_DIR", c.own);
        ScopedEnvironment cache("XDG_CACHE_HOME", c.cache);
        ScopedEnvironment home("HOME", c.home);
        EXPECT_EQ(GetGraphicsDriverCacheFolder(), c.expected) << (c.own ? c.own : "(unset)");
    }
    ScratchFolder folder;
    const int64_t free = GetFreeBytesForFolder(folder.Path());
    EXPECT_GT(free, 0);
    // A folder not made yet has its nearest parent's room (give or take what others write meanwhile).
    EXPECT_NEAR(double(GetFreeBytesForFolder(folder / "not/made/yet")), double(free), double(64 << 20));
    EXPECT_EQ(GetFreeBytesForFolder(""), -1);
    EXPECT_EQ(GetFreeBytesForFolder("relative"), -1);
    // A regular file cannot hold folders, so a path beneath it has no room to report, unlike a
    // path whose missing parts could still be made.
    ASSERT_TRUE(WriteText(folder / "file", ""));
    EXPECT_EQ(GetFreeBytesForFolder(folder / "file/under"), -1);
}

TEST(HostFolders, RootReplacesUserFolders)
{
    // The variable is set throughout to show that the root wins over it, and that it counts again
    // once the root is cleared.
    ScopedEnvironment data("XDG_DATA_HOME", "/xdg/data");
    SetHostFolderRoot("/sandbox/app/");
    EXPECT_EQ(GetHostFolderRoot(), "/sandbox/app");
    const Folders folders = CurrentFolders();
    EXPECT_EQ(folders.documents, "/sandbox/app/Documents");
    EXPECT_EQ(folders.library, "/sandbox/app/Library");
    // Under a root, caches lie inside Library; without one they have a separate place of their
    // own.
    EXPECT_EQ(folders.caches, "/sandbox/app/Library/Caches");
    SetHostFolderRoot("");
    EXPECT_EQ(GetDocumentsPath(), "/xdg/data/ilvar/Documents");
}

TEST(HostFolders, BundleIsTheExecutablesFolderUnlessSet)
{
    SetApplicationBundlePath("");
    EXPECT_EQ(GetApplicationBundlePath(), ExecutableFolder());
    SetApplicationBundlePath("/opt/game/");
    EXPECT_EQ(GetApplicationBundlePath(), "/opt/game");
    EXPECT_EQ(GetDataPath(), "/opt/game/Data");
    EXPECT_EQ(GetStreamingAssetsPath(), "/opt/game/Data/Raw");
    SetApplicationBundlePath("");
    // Clearing the bundle path brings back the executable's folder, and the data path follows
    // without being set itself.
    EXPECT_EQ(GetDataPath(), ExecutableFolder() + "/Data");
    // A player started on a Data folder of its own tells its scripts that folder.
    SetApplicationDataPath("/srv/duel/DuelData");
    EXPECT_EQ(GetDataPath(), "/srv/duel/DuelData");
    EXPECT_EQ(GetStreamingAssetsPath(), "/srv/duel/DuelData/Raw");
    // This drops the data path set above, so the path is derived from the bundle again.
    ClearBaseFolder();
    EXPECT_EQ(GetDataPath(), ExecutableFolder() + "/Data");
}

TEST(HostFolders, PersistentAndCacheFoldersAreMadeOrEmpty)
{
    ScratchFolder folder;
    // "app" does not exist yet, so the getters have to make the missing parents as well as the
    // last folder.
    SetHostFolderRoot(folder / "app");
    EXPECT_EQ(GetPersistentDataPath(), folder / "app/Documents");
    EXPECT_TRUE(IsDirectoryCreated(folder / "app/Documents"));
    EXPECT_EQ(GetTemporaryCachePath(), folder / "app/Library/Caches");
    EXPECT_TRUE(IsDirectoryCreated(folder / "app/Library/Caches"));

    // With a regular file as the root, no folder can be made below it. The getters then answer ""
    // and not a path that cannot be used.
    ASSERT_TRUE(WriteText(folder / "blocked", ""));
    SetHostFolderRoot(folder / "blocked");
    EXPECT_EQ(GetPersistentDataPath(), "");
    EXPECT_EQ(GetTemporaryCachePath(), "");

    SetHostFolderRoot("");
    // Without a root, home or XDG data folder there is no place for saves. XDG_CACHE_HOME is left
    // alone, so only the persistent path is checked.
    ScopedEnvironment home("HOME", nullptr);
    ScopedEnvironment data("XDG_DATA_HOME", nullptr);
    EXPECT_EQ(GetPersistentDataPath(), "");
}

TEST(HostFolders, NoBackupMarkIsSetAndRemoved)
{
    ScratchFolder folder;
    const std::string path = folder / "cached";
    ASSERT_TRUE(WriteText(path, "x"));
    // Some file systems refuse user attributes, which would fail the checks below for reasons
    // unrelated to the flag. A harmless attribute is tried first and the test is skipped if it is
    // refused.
    const unsigned char probe = 1;
    if (setxattr(path.c_str(), "user.probe", &probe, 1, 0) != 0)
        GTEST_SKIP() << "the temporary folder's file system has no user extended attributes";

    EXPECT_FALSE(HasNoBackupFlag(path));
    EXPECT_TRUE(SetNoBackupFlag(path));
    EXPECT_TRUE(HasNoBackupFlag(path));
    // The buffer is larger than the mark, so a returned length of 1 shows that exactly one byte
    // was stored.
    unsigned char value[4] = {};
    EXPECT_EQ(getxattr(path.c_str(), "user.com.apple.MobileBackup", value, sizeof(value)), 1);
    EXPECT_EQ(value[0], 1);
    // The results of IncludeInBackup and ExcludeFromBackup are not looked at; their effect is read
    // back through HasNoBackupFlag.
    IncludeInBackup(path);
    EXPECT_FALSE(HasNoBackupFlag(path));
    ExcludeFromBackup(path);
    EXPECT_TRUE(HasNoBackupFlag(path));
    EXPECT_TRUE(ClearNoBackupFlag(path));
    // Refusals are answers, never crashes: a missing file, a mark already gone.
    EXPECT_FALSE(ClearNoBackupFlag(path));
    EXPECT_FALSE(SetNoBackupFlag(folder / "absent"));
    ExcludeFromBackup(folder / "absent");
}
