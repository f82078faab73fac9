#include "Platform/Defaults/UserDefaults.h"
#include "Platform/Defaults/UserDefaultsFile.h"
#include "Tests/Files/FilesTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstring>
#include <dirent.h>
#include <functional>
#include <string>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>
#include <zlib.h>

using files_test::ConsoleCapture;
using files_test::ScratchFolder;
using files_test::WriteText;

namespace
{
std::string ReadBytes(const std::string& path)
{
    std::string bytes;
    ReadStringFromFile(&bytes, path);
    return bytes;
}

std::vector<std::string> FolderNames(const std::string& folder)
{
    std::vector<std::string> names;
    if (DIR* listing = opendir(folder.c_str()))
    {
        while (const dirent* entry = readdir(listing))
            if (entry->d_name[0] != '.')
                names.push_back(entry->d_name);
        closedir(listing);
    }
    std::sort(names.begin(), names.end());
    return names;
}

UserDefaultsDictionary EveryKind()
{
    UserDefaultsDictionary values;
    values["score"] = UserDefaultsValue::Integer(-1234567890123LL);
    values["flag"] = UserDefaultsValue::Bool(true);
    values["unsigned"] = UserDefaultsValue::IntegerOfType(-1, 'Q');
    values["volume"] = UserDefaultsValue::Float(0.75F);
    values["precise"] = UserDefaultsValue::Double(1.0 / 3.0);
    values["name"] = UserDefaultsValue::String("Zoë");
    values[std::string("nul\0key", 7)] = UserDefaultsValue::String(std::string("a\0b", 3));
    values[""] = UserDefaultsValue::String("");
    values["languages"] = UserDefaultsValue::StringArray({"fr", "", "en-GB"});
    values["none"] = UserDefaultsValue::StringArray({});
    return values;
}

// Patches a u32 and recomputes the checksum, so that only the structure is wrong.
std::string Resealed(std::string bytes, size_t offset, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[offset + size_t(i)] = char(uint8_t(value >> (8 * i)));
    const uLong crc = crc32(0L, reinterpret_cast<const Bytef*>(bytes.data()) + 16, uInt(bytes.size() - 16));
    for (int i = 0; i < 4; ++i)
        bytes[12 + size_t(i)] = char(uint8_t(crc >> (8 * i)));
    return bytes;
}

std::string Resealed(std::string bytes)
{
    const uint64_t body = bytes.size() - 24;
    for (int i = 0; i < 8; ++i)
        bytes[16 + size_t(i)] = char(uint8_t(body >> (8 * i)));
    return Resealed(bytes, 24, uint32_t(bytes[24] & 0xFF) | uint32_t(bytes[25] & 0xFF) << 8);
}

class UserDefaultsFileTest : public ::testing::Test
{
protected:
    std::string Path() const { return m_Folder / "Preferences/app.defaults"; }
    ScratchFolder m_Folder;
};
} // namespace

TEST_F(UserDefaultsFileTest, EveryKindOfValueSurvivesAFreshStoreAfterSynchronize)
{
    UserDefaults first(Path());
    for (const auto& [key, value] : EveryKind())
        first.SetObjectForKey(key, value);

    UserDefaults beforeSaving(Path());
    EXPECT_TRUE(beforeSaving.DictionaryRepresentation().empty());

    ASSERT_TRUE(first.Synchronize());
    UserDefaults restarted(Path());
    EXPECT_EQ(restarted.DictionaryRepresentation(), EveryKind());
    UserDefaultsValue value;
    ASSERT_TRUE(restarted.ObjectForKey("unsigned", value));
    EXPECT_EQ(value.GetNumberType(), 'Q');
    EXPECT_EQ(uint64_t(value.GetInteger()), UINT64_MAX);
    EXPECT_EQ(value.GetDouble(), 18446744073709551615.0);
}

TEST_F(UserDefaultsFileTest, RemovalsAreWrittenAndOnlyChangesCauseAWrite)
{
    UserDefaults store(Path());
    store.SetIntegerForKey("a", 1);
    store.SetIntegerForKey("b", 2);
    ASSERT_TRUE(store.Synchronize());
    store.RemoveObjectForKey("a");
    ASSERT_TRUE(store.Synchronize());
    EXPECT_EQ(UserDefaults(Path()).DictionaryRepresentation().count("a"), 0u);

    // An unchanged store leaves the file alone.
    ASSERT_TRUE(WriteText(Path(), "left alone"));
    store.RemoveObjectForKey("never there");
    EXPECT_TRUE(store.Synchronize());
    EXPECT_EQ(ReadBytes(Path()), "left alone");
}

TEST_F(UserDefaultsFileTest, DamagedFilesAreRefusedWholeAndSetAside)
{
    UserDefaultsDictionary one;
    one["k"] = UserDefaultsValue::String("v");
    const std::string valid = EncodeUserDefaultsFile(one); // entry at 28: key length, "k", kind 2, length, "v"
    ASSERT_EQ(valid.size(), 39u);
    UserDefaultsDictionary number;
    number["k"] = UserDefaultsValue::Integer(5);
    const std::string validNumber = EncodeUserDefaultsFile(number); // type letter at 34

    std::string badLetter = validNumber;
    badLetter[34] = 'x';
    std::string badKind = valid;
    badKind[33] = 9;
    std::string badVersion = valid;
    badVersion[8] = 2;
    std::string badMagic = valid;
    badMagic[0] = 'X';
    std::string flipped = valid;
    flipped[38] ^= 0x20;
    const std::string entry = valid.substr(28);

    const struct
    {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"empty", ""},
        {"header only", valid.substr(0, 24)},
        {"truncated", valid.substr(0, valid.size() - 1)},
        {"extended", valid + "x"},
        {"flipped byte", flipped},
        {"wrong magic", badMagic},
        {"newer version", badVersion},
        {"text length past the end", Resealed(valid, 34, 0xFFFFFFFFu)},
        {"key length past the end", Resealed(valid, 28, 0x7FFFFFFFu)},
        {"unknown kind", Resealed(badKind, 24, 1)},
        {"unknown number type", Resealed(badLetter, 24, 1)},
        {"more entries than present", Resealed(valid, 24, 2)},
        {"bytes after the last entry", Resealed(valid, 24, 0)},
        {"repeated key", Resealed(valid + entry, 24, 2)},
        {"list count past the end", Resealed(valid.substr(0, 33) + std::string("\x03\xFF\xFF\xFF\x7F", 5))},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        UserDefaultsDictionary values;
        values["stale"] = UserDefaultsValue::Integer(1);
        std::string reason;
        EXPECT_FALSE(DecodeUserDefaultsFile(reinterpret_cast<const uint8_t*>(c.bytes.data()), c.bytes.size(), values, reason));
        EXPECT_TRUE(values.empty());
        EXPECT_FALSE(reason.empty());

        ASSERT_TRUE(CreateDirectoryRecursive(m_Folder / "Preferences"));
        ASSERT_TRUE(WriteText(Path(), c.bytes));
        ConsoleCapture console;
        UserDefaults store(Path());
        EXPECT_TRUE(store.DictionaryRepresentation().empty());
        EXPECT_EQ(console.EntryCount(), 1);
        EXPECT_NE(console.Text().find("is damaged"), std::string::npos) << console.Text();
        EXPECT_FALSE(IsFileCreated(Path()));
        EXPECT_EQ(ReadBytes(Path() + ".damaged"), c.bytes);
    }

    std::string reason;
    UserDefaultsDictionary values;
    EXPECT_TRUE(DecodeUserDefaultsFile(reinterpret_cast<const uint8_t*>(valid.data()), valid.size(), values, reason)) << reason;
    EXPECT_EQ(values, one);
}

TEST_F(UserDefaultsFileTest, ADamagedFileIsReadFromItsCopyAndOnlyBothDamagedLoseTheValues)
{
    const std::string copy = PreviousUserDefaultsPath(Path());
    EXPECT_EQ(copy, Path() + ".previous");
    std::string saved;
    {
        UserDefaults store(Path());
        EXPECT_EQ(store.GetOrigin(), kUserDefaultsNew);
        store.SetIntegerForKey("LvlStars_W1L2", 3);
        store.SetStringForKey("name", "kept");
        ASSERT_TRUE(store.Synchronize());
        saved = ReadBytes(Path());
        EXPECT_EQ(ReadBytes(copy), saved);
    }
    std::string flipped = saved;
    flipped[flipped.size() / 2] ^= 0x10;
    const struct
    {
        const char* name;
        const char* file;       // nullptr: no file
        const char* copy;       // nullptr: no copy
        UserDefaultsOrigin origin;
        bool kept;
        const char* logged;     // nullptr: nothing logged
    } cases[] = {
        {"one bit flipped in the file", "flipped", "saved", kUserDefaultsRecovered, true, "read the previous file"},
        {"the file missing", nullptr, "saved", kUserDefaultsRecovered, true, "is missing, read the previous file"},
        {"the copy damaged", "saved", "flipped", kUserDefaultsRead, true, nullptr},
        {"both damaged", "flipped", "flipped", kUserDefaultsLost, false, "is damaged too"},
        {"the file damaged, no copy", "flipped", nullptr, kUserDefaultsLost, false, "is missing, starting empty"},
        {"neither", nullptr, nullptr, kUserDefaultsNew, false, nullptr},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        DeleteFileOrDirectory(m_Folder / "Preferences");
        ASSERT_TRUE(CreateDirectoryRecursive(m_Folder / "Preferences"));
        const auto bytes = [&](const char* which) { return std::string(which) == "saved" ? saved : flipped; };
        if (c.file != nullptr)
        {
            ASSERT_TRUE(WriteText(Path(), bytes(c.file)));
        }
        if (c.copy != nullptr)
        {
            ASSERT_TRUE(WriteText(copy, bytes(c.copy)));
        }
        ConsoleCapture console;
        UserDefaults store(Path());
        EXPECT_EQ(store.GetOrigin(), c.origin);
        UserDefaultsValue stars;
        EXPECT_EQ(store.ObjectForKey("LvlStars_W1L2", stars), c.kept);
        EXPECT_EQ(console.EntryCount(), c.logged != nullptr ? 1 : 0) << console.Text();
        if (c.logged != nullptr)
        {
            EXPECT_NE(console.Text().find(c.logged), std::string::npos) << console.Text();
        }
        // Values read from the copy are written back at once by the next save, and both files are
        // whole again after it.
        store.SetIntegerForKey("after", 1);
        ASSERT_TRUE(store.Synchronize());
        EXPECT_EQ(ReadBytes(Path()), ReadBytes(copy));
        EXPECT_EQ(UserDefaults(Path()).ObjectForKey("LvlStars_W1L2", stars), c.kept);
    }
}

// What a user's machine can leave where the file was: each is refused without blocking the start
// or allocating for the size it claims, set aside, and the values come from the copy.
TEST_F(UserDefaultsFileTest, ObjectsInTheFilesPlaceAreSetAsideAndTheCopyRead)
{
    const std::string copy = PreviousUserDefaultsPath(Path());
    const struct
    {
        const char* name;
        std::function<bool(const std::string&)> make;
        const char* logged;
    } cases[] = {
        {"a named pipe", [](const std::string& path) { return mkfifo(path.c_str(), 0644) == 0; }, "not a regular file"},
        {"a folder", [](const std::string& path) { return CreateDirectory(path); }, "not a regular file"},
        {"a link to itself", [](const std::string& path) { return symlink(path.c_str(), path.c_str()) == 0; }, "symbolic links"},
        {"a sparse file of 64 GB",
         [](const std::string& path) { return WriteText(path, "") && truncate(path.c_str(), off_t(64) << 30) == 0; },
         "is damaged (larger than"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        DeleteFileOrDirectory(m_Folder / "Preferences");
        {
            UserDefaults store(Path());
            store.SetIntegerForKey("LvlStars_W1L2", 3);
            ASSERT_TRUE(store.Synchronize());
        }
        ASSERT_TRUE(DeleteFileOrDirectory(Path()));
        ASSERT_TRUE(c.make(Path()));
        ConsoleCapture console;
        UserDefaults store(Path());
        EXPECT_EQ(store.GetOrigin(), kUserDefaultsRecovered);
        UserDefaultsValue stars;
        EXPECT_TRUE(store.ObjectForKey("LvlStars_W1L2", stars));
        EXPECT_EQ(console.EntryCount(), 1) << console.Text();
        EXPECT_NE(console.Text().find(c.logged), std::string::npos) << console.Text();
        EXPECT_NE(console.Text().find("set aside"), std::string::npos) << console.Text();
        // The same object in the copy's place as well: the store starts empty, and the next save
        // writes both again.
        DeleteFileOrDirectory(Path() + ".damaged");
        ASSERT_TRUE(DeleteFileOrDirectory(copy));
        ASSERT_TRUE(c.make(Path()));
        ASSERT_TRUE(c.make(copy));
        ConsoleCapture both;
        UserDefaults empty(Path());
        EXPECT_EQ(empty.GetOrigin(), kUserDefaultsLost);
        EXPECT_EQ(both.EntryCount(), 1) << both.Text();
        EXPECT_NE(both.Text().find("is damaged too"), std::string::npos) << both.Text();
        ASSERT_TRUE(DeleteFileOrDirectory(copy));
        empty.SetIntegerForKey("after", 1);
        EXPECT_TRUE(empty.Synchronize());
        EXPECT_EQ(ReadBytes(Path()), ReadBytes(copy));
    }

    // A store the next start would refuse is not written over the file.
    UserDefaults store(Path());
    const std::string before = ReadBytes(Path());
    store.SetStringForKey("big", std::string(size_t(kLargestUserDefaultsFileBytes), 'x'));
    ConsoleCapture console;
    EXPECT_FALSE(store.Synchronize());
    EXPECT_EQ(console.EntryCount(), 1) << console.Text();
    EXPECT_EQ(ReadBytes(Path()), before);
}

TEST_F(UserDefaultsFileTest, EveryTruncationOfAFileIsRefused)
{
    const std::string valid = EncodeUserDefaultsFile(EveryKind());
    for (size_t size = 0; size < valid.size(); ++size)
    {
        UserDefaultsDictionary values;
        std::string reason;
        ASSERT_FALSE(DecodeUserDefaultsFile(reinterpret_cast<const uint8_t*>(valid.data()), size, values, reason)) << size;
        // The same bytes with a header made to fit them are still refused by the entries.
        if (size >= 28)
        {
            const std::string fitted = Resealed(valid.substr(0, size));
            ASSERT_FALSE(DecodeUserDefaultsFile(reinterpret_cast<const uint8_t*>(fitted.data()), fitted.size(), values, reason)) << size;
        }
    }
}

TEST_F(UserDefaultsFileTest, ProcessKilledWhileSavingLeavesThePreviousFile)
{
    {
        UserDefaults store(Path());
        store.SetIntegerForKey("score", 7);
        ASSERT_TRUE(store.Synchronize());
    }
    const std::string before = ReadBytes(Path());

    const pid_t child = fork();
    ASSERT_NE(child, -1);
    if (child == 0)
    {
        // The kernel stops the child with SIGXFSZ once its write passes 4 KiB: mid-way through
        // the temporary file. No core file is left behind.
        prctl(PR_SET_DUMPABLE, 0);
        const rlimit noCore = {0, 0};
        setrlimit(RLIMIT_CORE, &noCore);
        const rlimit smallFiles = {4096, 4096};
        setrlimit(RLIMIT_FSIZE, &smallFiles);
        UserDefaults store(Path());
        store.SetIntegerForKey("score", 8);
        store.SetStringForKey("big", std::string(64 * 1024, 'x'));
        store.Synchronize();
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the child finished its save: " << status;
    EXPECT_EQ(WTERMSIG(status), SIGXFSZ);

    EXPECT_EQ(ReadBytes(Path()), before);
    UserDefaults restarted(Path());
    UserDefaultsValue score;
    ASSERT_TRUE(restarted.ObjectForKey("score", score));
    EXPECT_EQ(score.GetInteger(), 7);
    EXPECT_FALSE(restarted.ObjectForKey("big", score));

    // The left-over temporary file is no obstacle to the next save, which removes it and keeps
    // the folder's other files.
    const std::string folder = m_Folder / "Preferences";
    ASSERT_TRUE(WriteText(folder + "/app.defaults.backup", "mine"));
    ASSERT_TRUE(WriteText(folder + "/app.defaults.previous.saving.tooLong", "mine"));
    std::vector<std::string> names = FolderNames(folder);
    ASSERT_EQ(names.size(), 5u) << "no temporary file left by the killed save";
    restarted.SetIntegerForKey("score", 9);
    EXPECT_TRUE(restarted.Synchronize());
    ASSERT_TRUE(UserDefaults(Path()).ObjectForKey("score", score));
    EXPECT_EQ(score.GetInteger(), 9);
    names = FolderNames(folder);
    EXPECT_EQ(names, (std::vector<std::string>{"app.defaults", "app.defaults.backup", "app.defaults.previous", "app.defaults.previous.saving.tooLong"}));
}

// Out of file descriptors at the start: the file says nothing about the progress in it, so it is
// neither set aside as damaged nor written over by the store that could not read it.
TEST_F(UserDefaultsFileTest, AFileThatCannotBeOpenedForWantOfDescriptorsIsLeftAlone)
{
    {
        UserDefaults store(Path());
        store.SetIntegerForKey("level", 12);
        ASSERT_TRUE(store.Synchronize());
    }
    const std::string before = ReadBytes(Path());
    const pid_t child = fork();
    ASSERT_NE(child, -1);
    if (child == 0)
    {
        rlimit descriptors;
        getrlimit(RLIMIT_NOFILE, &descriptors);
        const rlimit none = {3, descriptors.rlim_max};
        setrlimit(RLIMIT_NOFILE, &none);
        UserDefaults store(Path());
        store.SetIntegerForKey("level", 1);
        const bool saved = store.Synchronize();
        setrlimit(RLIMIT_NOFILE, &descriptors);
        // Descriptors back, the store still keeps off the file it never read.
        const bool savedLater = store.Synchronize();
        _exit(!saved && !savedLater && store.GetOrigin() == kUserDefaultsNew ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(ReadBytes(Path()), before);
    EXPECT_FALSE(IsFileCreated(Path() + ".damaged"));
    UserDefaultsValue level;
    ASSERT_TRUE(UserDefaults(Path()).ObjectForKey("level", level));
    EXPECT_EQ(level.GetInteger(), 12);
}

// Files this user may not open (a run under another user, through sudo, wrote them with its own
// owner and mode 0600): unless the copy can be read in their place, they say nothing about the
// progress in them, so neither is set aside or written over, and both read again once the rights
// are mended. As root the store runs in a child that is user 65534, for whom the folder is open.
TEST_F(UserDefaultsFileTest, FilesThisUserMayNotOpenAreKeptUnlessTheCopyReadsInTheirPlace)
{
    const std::string copy = PreviousUserDefaultsPath(Path());
    std::string saved;
    {
        UserDefaults store(Path());
        store.SetIntegerForKey("level", 12);
        ASSERT_TRUE(store.Synchronize());
        saved = ReadBytes(Path());
    }
    std::string flipped = saved;
    flipped[flipped.size() / 2] ^= 0x10;
    const struct
    {
        const char* name;
        const char* file; // "saved", "flipped", "forbidden" (saved, mode 0), nullptr: none
        const char* copy;
        bool kept;        // both files as they were and no ".damaged"
    } cases[] = {
        {"both forbidden", "forbidden", "forbidden", true},
        {"the file forbidden, no copy", "forbidden", nullptr, true},
        {"the file damaged, the copy forbidden", "flipped", "forbidden", true},
        {"the file missing, the copy forbidden", nullptr, "forbidden", true},
        // The copy stands in for the file, as for a damaged one.
        {"the file forbidden, the copy read", "forbidden", "saved", false},
    };
    const bool root = geteuid() == 0;
    const uid_t other = 65534;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        DeleteFileOrDirectory(m_Folder / "Preferences");
        ASSERT_TRUE(CreateDirectoryRecursive(m_Folder / "Preferences"));
        for (const auto& [path, which] : {std::pair<std::string, const char*>{Path(), c.file}, {copy, c.copy}})
        {
            if (which == nullptr)
                continue;
            ASSERT_TRUE(WriteText(path, std::string(which) == "flipped" ? flipped : saved));
            if (std::string(which) == "forbidden")
            {
                ASSERT_EQ(chmod(path.c_str(), 0), 0);
            }
        }
        if (root)
        {
            ASSERT_EQ(chown(m_Folder.Path().c_str(), other, other), 0);
            ASSERT_EQ(chown((m_Folder / "Preferences").c_str(), other, other), 0);
        }
        const pid_t child = fork();
        ASSERT_NE(child, -1);
        if (child == 0)
        {
            if (root && (setresgid(other, other, other) != 0 || setresuid(other, other, other) != 0))
                _exit(2);
            if (access(m_Folder.Path().c_str(), W_OK | X_OK) != 0)
                _exit(77);
            ConsoleCapture console;
            UserDefaults store(Path());
            store.SetIntegerForKey("level", 1);
            const bool saved = store.Synchronize();
            UserDefaultsValue level;
            const bool recovered = store.GetOrigin() == kUserDefaultsRecovered && store.ObjectForKey("level", level) && saved;
            const bool logged = console.EntryCount() == 1 && console.Text().find(c.kept ? "both are kept as they are" : "read the previous file") != std::string::npos;
            _exit((c.kept ? !saved && store.GetOrigin() == kUserDefaultsNew : recovered) && logged ? 0 : 1);
        }
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status)) << status;
        if (WEXITSTATUS(status) == 77)
            GTEST_SKIP() << "user " << other << " cannot reach " << m_Folder.Path();
        EXPECT_EQ(WEXITSTATUS(status), 0);
        EXPECT_EQ(IsFileCreated(Path() + ".damaged"), !c.kept);
        chmod(Path().c_str(), 0600);
        chmod(copy.c_str(), 0600);
        if (c.kept)
        {
            EXPECT_EQ(ReadBytes(Path()), c.file == nullptr ? "" : std::string(c.file) == "flipped" ? flipped : saved);
            EXPECT_EQ(ReadBytes(copy), c.copy == nullptr ? "" : saved);
            // Rights mended, the kept progress is read again.
            UserDefaultsValue level;
            EXPECT_TRUE(UserDefaults(Path()).ObjectForKey("level", level));
            EXPECT_EQ(level.GetInteger(), 12);
        }
    }
}

TEST_F(UserDefaultsFileTest, FailedSaveIsLoggedAndKeepsTheChangesPending)
{
    // A file where the Preferences folder should be: nothing can be written under it.
    ASSERT_TRUE(WriteText(m_Folder / "Preferences", "in the way"));
    ConsoleCapture quietStart;
    UserDefaults store(Path());
    EXPECT_EQ(quietStart.EntryCount(), 0) << quietStart.Text();
    store.SetStringForKey("name", "kept");
    {
        ConsoleCapture console;
        EXPECT_FALSE(store.Synchronize());
        EXPECT_EQ(console.EntryCount(), 1);
        EXPECT_NE(console.Text().find("Could not save user defaults to " + Path()), std::string::npos) << console.Text();
        // The same failure at the saves after it is not logged again.
        store.SetIntegerForKey("level", 2);
        EXPECT_FALSE(store.Synchronize());
        EXPECT_FALSE(store.Synchronize());
        EXPECT_EQ(console.EntryCount(), 1) << console.Text();
    }
    ASSERT_TRUE(DeleteFileOrDirectory(m_Folder / "Preferences"));
    // A folder in the copy's place: the file is saved and the copy's failure logged once.
    ASSERT_TRUE(CreateDirectoryRecursive(PreviousUserDefaultsPath(Path())));
    {
        ConsoleCapture console;
        EXPECT_TRUE(store.Synchronize());
        store.SetIntegerForKey("level", 3);
        EXPECT_TRUE(store.Synchronize());
        EXPECT_EQ(console.EntryCount(), 1) << console.Text();
        EXPECT_NE(console.Text().find("Could not keep a copy of the user defaults"), std::string::npos) << console.Text();
    }
    UserDefaultsValue name;
    ASSERT_TRUE(UserDefaults(Path()).ObjectForKey("name", name));
    EXPECT_EQ(name.GetString(), "kept");
    // A failure that went away and comes back is logged again.
    ASSERT_TRUE(DeleteFileOrDirectory(m_Folder / "Preferences"));
    ASSERT_TRUE(WriteText(m_Folder / "Preferences", "in the way"));
    {
        ConsoleCapture console;
        store.SetIntegerForKey("level", 4);
        EXPECT_FALSE(store.Synchronize());
        EXPECT_EQ(console.EntryCount(), 1) << console.Text();
    }

    UserDefaults inMemory("");
    inMemory.SetIntegerForKey("a", 1);
    EXPECT_FALSE(inMemory.Synchronize());
}

// Two players on one user folder: each save changes in the file only the keys its store set or
// removed, so neither loses what the other saved since it started; the same key is the last
// save's.
TEST_F(UserDefaultsFileTest, TwoStoresOnOneFileKeepEachOthersSaves)
{
    {
        UserDefaults seed(Path());
        seed.SetIntegerForKey("level1", 3);
        seed.SetIntegerForKey("credits", 10);
        seed.SetIntegerForKey("old", 1);
        ASSERT_TRUE(seed.Synchronize());
    }
    UserDefaults first(Path());
    UserDefaults second(Path());
    second.SetIntegerForKey("level2", 2);
    second.RemoveObjectForKey("old");
    ASSERT_TRUE(second.Synchronize());
    first.SetIntegerForKey("music", 0);
    first.SetIntegerForKey("credits", 5);
    ASSERT_TRUE(first.Synchronize());
    second.SetIntegerForKey("credits", 7);
    ASSERT_TRUE(second.Synchronize());

    const UserDefaultsDictionary saved = UserDefaults(Path()).DictionaryRepresentation();
    ASSERT_EQ(saved.size(), 4u);
    EXPECT_EQ(saved.at("level1").GetInteger(), 3);
    EXPECT_EQ(saved.at("level2").GetInteger(), 2);
    EXPECT_EQ(saved.at("music").GetInteger(), 0);
    EXPECT_EQ(saved.at("credits").GetInteger(), 7);
    // The copy beside it holds the same, and the first store took the second's saves as its own.
    EXPECT_EQ(ReadBytes(PreviousUserDefaultsPath(Path())), ReadBytes(Path()));
    UserDefaultsValue value;
    EXPECT_TRUE(first.ObjectForKey("level2", value));
    EXPECT_FALSE(first.ObjectForKey("old", value));

    // A file that no longer reads is replaced by the saving store's values.
    ASSERT_TRUE(WriteText(Path(), "garbled"));
    first.SetIntegerForKey("music", 1);
    ASSERT_TRUE(first.Synchronize());
    EXPECT_EQ(UserDefaults(Path()).DictionaryRepresentation().size(), 4u);
}

// A second player's save is seen by the first store's next read, without a save of its own: the
// keys the first has not changed since it last read or wrote the file take the file's values (a
// removed one goes), its own unsaved changes stay and are written at its next save. A file that
// no longer reads changes nothing already taken.
TEST_F(UserDefaultsFileTest, AReadTakesAnotherStoresSaveAndKeepsItsOwnChanges)
{
    {
        UserDefaults seed(Path());
        seed.SetIntegerForKey("unlocked", 3);
        seed.SetIntegerForKey("credits", 10);
        seed.SetIntegerForKey("old", 1);
        ASSERT_TRUE(seed.Synchronize());
    }
    UserDefaults first(Path());
    UserDefaults second(Path());
    first.SetIntegerForKey("music", 0);
    second.SetIntegerForKey("unlocked", 6);
    second.SetIntegerForKey("music", 1);
    second.RemoveObjectForKey("old");
    ASSERT_TRUE(second.Synchronize());

    UserDefaultsValue value;
    ASSERT_TRUE(first.ObjectForKey("unlocked", value));
    EXPECT_EQ(value.GetInteger(), 6);
    EXPECT_FALSE(first.ObjectForKey("old", value));
    ASSERT_TRUE(first.ObjectForKey("music", value));
    EXPECT_EQ(value.GetInteger(), 0) << "the store's own unsaved change";
    EXPECT_EQ(first.DictionaryRepresentation().size(), 3u);
    ASSERT_TRUE(first.Synchronize());
    const UserDefaultsDictionary saved = UserDefaults(Path()).DictionaryRepresentation();
    ASSERT_EQ(saved.size(), 3u);
    EXPECT_EQ(saved.at("unlocked").GetInteger(), 6);
    EXPECT_EQ(saved.at("music").GetInteger(), 0);
    EXPECT_EQ(saved.at("credits").GetInteger(), 10);

    // Saved again by the second store after the first's save: seen once more.
    second.SetIntegerForKey("credits", 12);
    ASSERT_TRUE(second.Synchronize());
    ASSERT_TRUE(first.ObjectForKey("credits", value));
    EXPECT_EQ(value.GetInteger(), 12);

    ASSERT_TRUE(WriteText(Path(), "garbled"));
    ASSERT_TRUE(first.ObjectForKey("unlocked", value));
    EXPECT_EQ(value.GetInteger(), 6);
    EXPECT_EQ(first.DictionaryRepresentation().size(), 3u);
}

// Two processes saving at once, one key after the other: no save is lost between another's read
// and write.
TEST_F(UserDefaultsFileTest, TwoProcessesSavingAtOnceLoseNoKey)
{
    const int kKeys = 30;
    pid_t children[2];
    for (int c = 0; c < 2; ++c)
    {
        children[c] = fork();
        ASSERT_NE(children[c], -1);
        if (children[c] == 0)
        {
            UserDefaults store(Path());
            bool saved = true;
            for (int i = 0; i < kKeys; ++i)
            {
                store.SetIntegerForKey(std::string(1, char('a' + c)) + std::to_string(i), i);
                saved = store.Synchronize() && saved;
            }
            _exit(saved ? 0 : 1);
        }
    }
    for (pid_t child : children)
    {
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
    const UserDefaultsDictionary saved = UserDefaults(Path()).DictionaryRepresentation();
    EXPECT_EQ(saved.size(), size_t(2 * kKeys));
    EXPECT_EQ(saved.count("a29") + saved.count("b29"), 2u);
}

TEST(UserDefaultsDomains, RegisteredValuesAnswerUntilTheApplicationSetsItsOwn)
{
    UserDefaults store("");
    UserDefaultsDictionary registered;
    registered["volume"] = UserDefaultsValue::Float(0.5F);
    registered["name"] = UserDefaultsValue::String("guest");
    store.RegisterDefaults(registered);
    store.SetStringForKey("name", "Ada");
    store.SetIntegerForKey("level", 3);

    UserDefaultsValue value;
    ASSERT_TRUE(store.ObjectForKey("name", value));
    EXPECT_EQ(value.GetString(), "Ada");
    const UserDefaultsDictionary all = store.DictionaryRepresentation();
    EXPECT_EQ(all.size(), 3u);
    EXPECT_EQ(all.at("name").GetString(), "Ada");
    EXPECT_EQ(all.at("volume"), UserDefaultsValue::Float(0.5F));

    for (const auto& entry : all)
        store.RemoveObjectForKey(entry.first);
    ASSERT_TRUE(store.ObjectForKey("name", value));
    EXPECT_EQ(value.GetString(), "guest");
    EXPECT_TRUE(store.ObjectForKey("volume", value));
    EXPECT_FALSE(store.ObjectForKey("level", value));
}

TEST(UserDefaultsDomains, StoreIsSharedSafelyBetweenThreads)
{
    ScratchFolder folder;
    UserDefaults store(folder / "shared.defaults");
    auto writer = [&store](const std::string& prefix) {
        for (int i = 0; i < 200; ++i)
        {
            store.SetIntegerForKey(prefix + std::to_string(i % 20), i);
            UserDefaultsValue value;
            store.ObjectForKey(prefix + "0", value);
            if (i % 50 == 0)
                store.Synchronize();
        }
    };
    std::thread a(writer, "a"), b(writer, "b");
    a.join();
    b.join();
    ASSERT_TRUE(store.Synchronize());
    const UserDefaultsDictionary saved = UserDefaults(folder / "shared.defaults").DictionaryRepresentation();
    EXPECT_EQ(saved.size(), 40u);
    EXPECT_EQ(saved.at("a19").GetInteger(), 199);
    EXPECT_EQ(saved.at("b0").GetInteger(), 180);
}
