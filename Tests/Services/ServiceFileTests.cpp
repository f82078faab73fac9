// The local service back ends over files a user, another program or a damaged disk changed: a
// field of the wrong type takes its default with one warning naming the file and the field, the
// rest of the file is kept, and a file nested too deep is refused before it is parsed.

#include "Platform/Folders/HostFolders.h"
#include "Platform/Services/CloudEntryPoints.h"
#include "Platform/Services/CloudStore.h"
#include "Platform/Services/LocalGameKit.h"
#include "Platform/Services/LocalLocation.h"
#include "Platform/Services/LocalNotifications.h"
#include "Platform/Services/ServiceFiles.h"
#include "Platform/Services/ServiceSettings.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <csignal>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
// What the process writes to its error stream while alive.
class ErrorStreamCapture
{
public:
    // Redirects descriptor 2 itself rather than a C++ stream, so text is caught whether it comes
    // through stderr, std::cerr or a raw write. The flush comes first so that text already
    // buffered still reaches the real stream and is not counted as part of the capture.
    ErrorStreamCapture()
    {
        fflush(stderr);
        m_Saved = dup(2);
        m_File = tmpfile();
        dup2(fileno(m_File), 2);
    }
    ~ErrorStreamCapture()
    {
        // Flushed while descriptor 2 still points at the temporary file; after the dup2 the
        // buffered text would spill onto the real error stream.
        fflush(stderr);
        dup2(m_Saved, 2);
        close(m_Saved);
        fclose(m_File);
    }
    // Returns everything captured so far and can be called while the capture goes on. The
    // temporary file and descriptor 2 share one file offset, so rewinding moves both, and reading
    // to the end puts the offset back where the next error text is appended.
    std::string Text()
    {
        fflush(stderr);
        std::string text;
        rewind(m_File);
        char buffer[4096];
        size_t count;
        while ((count = fread(buffer, 1, sizeof(buffer), m_File)) > 0)
            text.append(buffer, count);
        return text;
    }

private:
    // A duplicate of the original descriptor 2, the only way back to the real stream once the
    // constructor has replaced it.
    int m_Saved = -1;
    FILE* m_File = nullptr;
};

// Makes a new, empty user folder, points the host folders at it and returns its Library folder.
// Each call gives a different path, which matters because a warning is said once per file and text
// in a process: a reused path could silence a warning that a later case expects.
std::string NewUserFolder()
{
    char folder[] = "/tmp/ilvar-service-files-XXXXXX";
    EXPECT_NE(mkdtemp(folder), nullptr);
    SetHostFolderRoot(folder);
    mkdir((std::string(folder) + "/Library").c_str(), 0755);
    mkdir((std::string(folder) + "/Library/iCloud").c_str(), 0755);
    return std::string(folder) + "/Library";
}

// Replaces the file with exactly these bytes. The stream is a temporary, so it is closed and the
// file complete before the function returns.
void WriteText(const std::string& path, const std::string& text)
{
    std::ofstream(path, std::ios::binary) << text;
}

// Each case writes one bad file, makes its back end read it twice and compares a short text
// summary of what was read. The summary mixes the damaged field with sound ones, so it shows both
// the default taken and the neighbours kept.
TEST(ServiceFiles, AFieldOfTheWrongTypeTakesItsDefaultWithOneWarningAndTheRestIsKept)
{
    struct Case
    {
        // Path relative to the Library folder.
        const char* file;
        std::string content;
        // Makes the back end drop what it holds, reads the file afresh and returns the summary. It
        // must work when called twice in a row.
        std::function<std::string()> read;
        std::string expected;
        // A part of the warning that has to appear exactly once in the captured text.
        const char* warning;
    };
    const Case cases[] = {
        {"GameCenter.json", R"({"scores": {"b": [{"value": "lots", "playerID": "G:1"}, {"value": 5, "playerID": "G:2"}], "c": 4}, "achievements": {}})",
         [] {
             // Without the reload the categories could come from an earlier case's file. Here "b"
             // stays although one of its scores has a text value, while "c" is dropped because 4
             // is not a list of scores.
             ReloadLocalGameKit();
             std::string categories;
             for (const std::string& category : GetLocalGameKitCategories())
                 categories += category + " ";
             return categories;
         },
         "b ", "\"scores.b[0].value\" is a text, not a whole number"},
        {"Services.json", R"({"location": {"enabledByUser": "true", "gpsd": 5}, "gameCenter": {"enabled": false}})",
         [] {
             // Both services read Services.json, so both are reset. The text "true" is not taken
             // as a boolean, giving "disabled", while the sound gameCenter section still switches
             // that service off, giving "unavailable".
             ResetLocalLocationSettings();
             ReloadLocalGameKit();
             return std::string(IsLocalLocationEnabledByUser() ? "enabled" : "disabled") + (IsLocalGameKitAvailable() ? " available" : " unavailable");
         },
         "disabled unavailable", "\"location.enabledByUser\" is a text, not a boolean"},
        {"Notifications.json", R"({"scheduled": [{"badge": "3", "alertBody": "hi"}, 7, {"badge": 2.0, "hasAction": 1}], "token": [1, 300, "x", 2]})",
         [] {
             SetLocalNotificationStoreFile(GetUserLibraryFolder() + "/Notifications.json");
             std::string seen;
             // Three entries go in and two come out. The first has the text "3" as its badge and
             // gets 0, the bare 7 is skipped, and in the last 2.0 counts as the whole number 2
             // while hasAction, being 1 and not a boolean, falls back to true.
             for (const LocalNotificationRecord& n : GetScheduledLocalNotifications())
                 seen += n.alertBody + "/" + std::to_string(n.badgeNumber) + "/" + (n.hasAction ? "action" : "none") + " ";
             return seen;
         },
         "hi/0/action /2/action ", "\"scheduled[0].badge\" is a text, not a whole number"},
        {"iCloud/default.json", std::string(100000, '['),
         [] {
             // Closing drops the store in memory, so the next call has to open the file with its
             // 100000 open brackets. The refused file then acts as an empty store with the key
             // list "[]".
             CloseCloudStore();
             char* keys = _iCloudAllKeys();
             const std::string text = keys != nullptr ? keys : "";
             free(keys);
             return text;
         },
         "[]", "nested deeper than 128 levels"},
        {"Services.json", "{\"general\": {\"strings\": {\"a\": \"b\xff\"}}, \"location\": {\"enabledByUser\": true}}",
         [] {
             // The stray byte 0xFF spoils only its own character: it comes back as EF BF BD, the
             // UTF-8 form of U+FFFD, and the location section after it is still read.
             ResetLocalLocationSettings();
             return ReadServiceSettingsSection("general") + (IsLocalLocationEnabledByUser() ? " enabled" : " disabled");
         },
         "{\"strings\":{\"a\":\"b\xef\xbf\xbd\"}} enabled", "not UTF-8; the bad bytes are read as U+FFFD"},
    };
    for (const Case& c : cases)
    {
        const std::string library = NewUserFolder();
        // The cloud folder is set on its own and does not follow the new user folder, so each case
        // has to point it there.
        SetCloudStoreFolder(library + "/iCloud");
        WriteText(library + "/" + c.file, c.content);
        // Lives until the end of the iteration, so each case sees only its own warnings.
        ErrorStreamCapture errors;
        EXPECT_EQ(c.read(), c.expected) << c.file << " " << c.content.substr(0, 80);
        // Read again: the same warning is not repeated.
        c.read();
        const std::string text = errors.Text();
        // The second search starts one character after the first hit. If there is no hit, at + 1
        // wraps round to 0 and finds nothing either, so a missing warning fails only the first
        // check.
        const size_t at = text.find(c.warning);
        EXPECT_NE(at, std::string::npos) << c.file << ": " << text;
        EXPECT_EQ(text.find(c.warning, at + 1), std::string::npos) << "warned once: " << text;
        EXPECT_NE(text.find(library + "/" + c.file), std::string::npos) << "names the file: " << text;
    }
    // The store folder is process-wide state; it is put back so that later tests do not use this
    // case's folder.
    CloseCloudStore();
    SetCloudStoreFolder(std::string());
}

// A store's file that cannot be read is not written over by the store's next change: it is kept
// beside it as "<name>.damaged", with one warning naming both, and the new file holds the change.
TEST(ServiceFiles, ADamagedStoreIsKeptAsideBeforeTheNextChangeWritesANewOne)
{
    // One damaged file, the change that makes its store write again, and a piece of text that
    // shows the change reached the new file.
    struct Case
    {
        const char* file;
        std::string content;
        std::function<void()> change;
        const char* kept;
    };
    const Case cases[] = {
        {"GameCenter.json", "{\"scores\": {\"board\": [{\"value\": 9", [] {
             // The reload makes the game service meet the damaged file. Results arrive through
             // PumpLocalGameKit, so the sign-in is pumped before the score is reported, and the
             // last loop pumps until nothing is left to deliver.
             ReloadLocalGameKit();
             AuthenticateLocalPlayer([](const GameKitError&) {});
             PumpLocalGameKit();
             ReportScore("board", 42, [](const GameKitError& error) { EXPECT_FALSE(error) << error.description; });
             while (PumpLocalGameKit() > 0)
             {
             }
         },
         "42"},
        {"GameCenter.json", "[1, 2]", [] {
             // This file is valid JSON, but a list where the store needs an object, and it is kept
             // aside just like the truncated one.
             ReloadLocalGameKit();
             AuthenticateLocalPlayer([](const GameKitError&) {});
             PumpLocalGameKit();
             ReportScore("board", 43, [](const GameKitError& error) { EXPECT_FALSE(error) << error.description; });
             while (PumpLocalGameKit() > 0)
             {
             }
         },
         "43"},
        {"iCloud/default.json", "{\"level\": \"1", [] {
             // The store is closed first so that the change starts from the damaged file, and the
             // synchronise afterwards is what the test relies on to have the change written.
             CloseCloudStore();
             _iCloudSetString("7", "level");
             _iCloudSynchronize();
         },
         "\"7\""},
        {"Notifications.json", "\x00\x01garbage", [] {
             SetLocalNotificationStoreFile(GetUserLibraryFolder() + "/Notifications.json");
             LocalNotificationRecord notification;
             notification.alertBody = "come back";
             notification.hasAlertBody = true;
             notification.hasFireDate = true;
             // An hour ahead, so the notification is still pending when the store is written.
             notification.fireDate = CurrentReferenceDate() + 3600.0;
             ScheduleLocalNotification(notification);
         },
         "come back"},
    };
    for (const Case& c : cases)
    {
        const std::string library = NewUserFolder();
        SetCloudStoreFolder(library + "/iCloud");
        SetLocalGameKitStoreFile(library + "/GameCenter.json");
        const std::string path = library + "/" + c.file;
        WriteText(path, c.content);
        ErrorStreamCapture errors;
        c.change();
        // Both files are checked: the one set aside must equal the damaged content byte for byte,
        // and the new one only has to contain the change.
        std::string aside, written;
        ASSERT_TRUE(ReadServiceFileText(path + ".damaged", aside)) << c.file << " kept aside";
        EXPECT_EQ(aside, c.content) << c.file;
        ASSERT_TRUE(ReadServiceFileText(path, written)) << c.file;
        EXPECT_NE(written.find(c.kept), std::string::npos) << c.file << ": " << written;
        const std::string text = errors.Text();
        EXPECT_NE(text.find("kept as " + path + ".damaged"), std::string::npos) << c.file << ": " << text;
    }
    // All of these paths and records belong to the process, so they are cleared before another
    // test runs.
    CloseCloudStore();
    SetCloudStoreFolder(std::string());
    SetLocalGameKitStoreFile(std::string());
    SetLocalNotificationStoreFile(std::string());
    ResetLocalNotifications();
    ResetLocalGameKit();
}

// What a user's machine can leave in a service file's place: the file reads as no file, with one
// warning saying why, without waiting on a named pipe or reading a huge file.
TEST(ServiceFiles, AnythingButAFileInAServiceFilesPlaceIsIgnoredWithOneWarning)
{
    const struct
    {
        const char* name;
        // Puts the odd object at the given path and says whether that worked. It is used twice per
        // case, once for the settings file and once for a payload in the push inbox.
        std::function<bool(const std::string&)> make;
        // The last case's bound, 67108864 bytes, is 64 MiB. Its truncate call stretches an empty
        // file to one byte more without writing any data, so the test needs hardly any disk space.
        const char* warning;
    } cases[] = {
        {"a named pipe", [](const std::string& path) { return mkfifo(path.c_str(), 0644) == 0; }, "not a regular file; the file is ignored"},
        {"a folder", [](const std::string& path) { return mkdir(path.c_str(), 0755) == 0; }, "not a regular file; the file is ignored"},
        {"a link to itself", [](const std::string& path) { return symlink(path.c_str(), path.c_str()) == 0; },
         "cannot be read (Too many levels of symbolic links)"},
        {"a sparse file past the bound",
         [](const std::string& path) { return creat(path.c_str(), 0644) >= 0 && truncate(path.c_str(), off_t(kMaxServiceFileBytes) + 1) == 0; },
         "larger than 67108864 bytes; the file is ignored"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string library = NewUserFolder();
        ASSERT_TRUE(c.make(library + "/Services.json"));
        ErrorStreamCapture errors;
        // Reset before each of the two reads, so that the second one goes back to the file and
        // shows that the warning is still not repeated.
        ResetLocalLocationSettings();
        EXPECT_EQ(ReadServiceSettingsSection("general"), "");
        ResetLocalLocationSettings();
        EXPECT_EQ(ReadServiceSettingsSection("general"), "");
        const std::string text = errors.Text();
        const size_t at = text.find(c.warning);
        EXPECT_NE(at, std::string::npos) << text;
        EXPECT_EQ(text.find(c.warning, at + 1), std::string::npos) << "warned once: " << text;
        EXPECT_NE(text.find(library + "/Services.json"), std::string::npos) << "names the file: " << text;

        // In the push inbox it is a payload that cannot be read.
        const std::string inbox = GetPushInboxFolder();
        // The user folder is new, so the inbox cannot exist yet and mkdir has to succeed.
        ASSERT_EQ(mkdir(inbox.c_str(), 0755), 0);
        ASSERT_TRUE(c.make(inbox + "/a.json"));
        std::vector<std::string> failures;
        // The unreadable payload yields no notification but one line in failures, and that line
        // starts with the file's name, which is what the find result of 0 checks.
        EXPECT_TRUE(TakeInboxPushNotifications(failures).empty());
        ASSERT_EQ(failures.size(), 1u);
        EXPECT_EQ(failures[0].find("a.json: the payload "), 0u) << failures[0];
    }
}

// Reads one object through the typed getters, each with a default that differs from the stored
// value, so a default taken by mistake would show.
TEST(ServiceFiles, TheCheckedReaderAnswersOnlyValuesOfItsType)
{
    const nlohmann::json object = nlohmann::json::parse(
        R"({"text": "x", "yes": true, "three": 3, "threeish": 3.0, "half": 2.5, "huge": 1e300, "big": 18446744073709551615, "none": null, "list": [1], "map": {"k": 1}})");
    // Each warning is said once per file and text for the process: a name of this run's own.
    static int run = 0;
    const ServiceFields fields(object, "f" + std::to_string(run++) + ".json");
    // Has to exist before the table below, because the reads, and with them the warnings, happen
    // while that table is being initialised.
    ErrorStreamCapture errors;
    // key, what was read, expected
    const std::pair<std::string, std::string> cases[] = {
        {"text", fields.Text("text", "d")},
        {"yes", fields.Bool("yes", false) ? "true" : "false"},
        {"three", std::to_string(fields.Int("three", -1))},
        {"threeish", std::to_string(fields.Int("threeish", -1))},
        {"half", std::to_string(fields.Int("half", -1))},
        {"huge", std::to_string(fields.Int("huge", -1))},
        {"big", std::to_string(fields.Int64("big", -1))},
        {"none", fields.Text("none", "d")},
        {"missing", std::to_string(fields.Number("missing", 7.0))},
        {"text as number", std::to_string(fields.Number("text", 7.0))},
        {"list as object", fields.Object("list").dump()},
        {"map", fields.Object("map").dump()},
        {"map as text", fields.Text("map", "d")},
    };
    // Matches the cases by position, so the two lists must change together. 3.0 is whole and reads
    // as 3, but 2.5 is not, 1e300 is beyond an int, and 18446744073709551615 is above the Int64
    // maximum of 9223372036854775807, so those three give -1.
    const char* expected[] = {"x", "true", "3", "3", "-1", "-1", "-1", "d", "7.000000", "7.000000", "{}", "{\"k\":1}", "d"};
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(cases[i].second, expected[i]) << cases[i].first;
    const std::string text = errors.Text();
    for (const char* warned : {"\"half\"", "\"huge\"", "\"big\"", "\"text\" is a text, not a number", "\"list\"", "\"map\" is an object, not a text"})
        EXPECT_NE(text.find(warned), std::string::npos) << warned << " in " << text;
    // A null or missing field takes its default silently, as does a value that fits. The quotes
    // are part of the search, so "three" does not match "threeish".
    for (const char* quiet : {"\"none\"", "\"missing\"", "\"three\""})
        EXPECT_EQ(text.find(quiet), std::string::npos) << quiet << " in " << text;
}

// A position counts only if lat and lon are both numbers; a text, a null or a missing one makes
// the whole report no reading, even when the other is sound.
TEST(ServiceFiles, AGpsdReportWithoutNumbersIsNoFix)
{
    // report, is a reading, latitude
    const struct
    {
        const char* line;
        bool read;
        double latitude;
    } cases[] = {
        {R"({"class": "TPV", "mode": 3, "lat": 51.5, "lon": -0.1})", true, 51.5},
        {R"({"class": "TPV", "mode": 3, "lat": "51.5", "lon": -0.1})", false, 0.0},
        {R"({"class": "TPV", "mode": 3, "lat": 51.5, "lon": null})", false, 0.0},
        {R"({"class": "TPV", "mode": 3, "lat": 51.5})", false, 0.0},
        {R"({"class": "ATT", "heading": "north"})", false, 0.0},
        {R"({"class": 5})", false, 0.0},
    };
    for (const auto& c : cases)
    {
        LocationReading reading;
        EXPECT_EQ(ParseGpsdReport(c.line, reading), c.read) << c.line;
        // The latitude is compared only for accepted reports, so the table's 0.0 says nothing
        // about what a refused one leaves in the reading.
        if (c.read)
        {
            EXPECT_EQ(reading.latitude, c.latitude) << c.line;
        }
    }
    LocationReading reading;
    // A line that opens 100000 lists must simply be answered with false as well.
    EXPECT_FALSE(ParseGpsdReport(std::string(100000, '[') + "{\"class\": \"TPV\"", reading));
}

// A store another user's run left (its owner, mode 0; through sudo, say), which this user's run
// could not read: its write fails with the reason and the records there stay, where it replaced
// them with this run's alone (purchases, notifications, scores). A new file is written as ever.
// As root the writes run in a child that is user 65534, for whom the folder is open.
TEST(ServiceFiles, AStoreThisUserMayNotReadIsNeverReplaced)
{
    const std::string library = NewUserFolder();
    const std::string path = library + "/StoreTransactions.json";
    WriteText(path, "[{\"productIdentifier\": \"gems\"}]");
    // Mode 0 stops even the owner from reading, unless that user is root.
    ASSERT_EQ(chmod(path.c_str(), 0), 0);
    const uid_t other = 65534;
    const bool root = geteuid() == 0;
    if (root)
    {
        // A mkdtemp folder is open to its owner only, so user 65534 could not even reach the store
        // without this. The store file itself stays root's, which makes it another user's file for
        // the child.
        for (const std::string& folder : {library.substr(0, library.rfind('/')), library})
            ASSERT_EQ(chown(folder.c_str(), other, other), 0) << folder;
    }
    // The switch of user cannot be undone, so it happens in a child and the test process keeps its
    // rights.
    const pid_t child = fork();
    ASSERT_NE(child, -1);
    if (child == 0)
    {
        // The group goes first, since a process that has given up root may no longer change it.
        // Real, effective and saved ids are all set, leaving no way back to root.
        if (root && (setresgid(other, other, other) != 0 || setresuid(other, other, other) != 0))
            _exit(2);
        std::string error;
        // Renaming over a file needs rights on the folder only, and the child has those. The file
        // mode alone would therefore not stop a replacement; the refusal has to come from the
        // write function.
        const bool replaced = WriteServiceFileAtomically(path, "[]", &error);
        const bool fresh = WriteServiceFileAtomically(library + "/Notifications.json", "{}");
        // Status 0 means refused with the right reason and the new file written, 1 that one of
        // these failed, 2 that the user could not be switched. _exit keeps the child from running
        // the test program's own exit work.
        _exit(!replaced && error.find("cannot be read by this user") != std::string::npos && fresh ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    // Makes the store readable again so that its untouched content can be compared.
    ASSERT_EQ(chmod(path.c_str(), 0600), 0);
    std::string text;
    ASSERT_TRUE(ReadServiceFileText(path, text));
    EXPECT_EQ(text, "[{\"productIdentifier\": \"gems\"}]");
    ASSERT_TRUE(ReadServiceFileText(library + "/Notifications.json", text));
    EXPECT_EQ(text, "{}");
}

// A service store written while the process is killed: the store is one whole version, and the
// next write removes the temporary file the killed one left (and one of the earlier naming).
TEST(ServiceFiles, AWriteKilledMidwayKeepsTheStoreWholeAndTheNextWriteRemovesWhatItLeft)
{
    const std::string library = NewUserFolder();
    const std::string path = library + "/GameKit/store.json";
    // 8388608 bytes, large enough for the temporary file to be seen while it is being written.
    const std::string big(size_t(8) << 20, 'x');
    // NewUserFolder makes no GameKit folder, so this first write also shows that a missing folder
    // is created.
    ASSERT_TRUE(WriteServiceFileAtomically(path, "{}"));
    // The listing includes "." and "..", so three names mean the store alone and a fourth means a
    // temporary file is there.
    const auto names = [&library] {
        std::set<std::string> found;
        DIR* listing = opendir((library + "/GameKit").c_str());
        while (const dirent* entry = listing != nullptr ? readdir(listing) : nullptr)
            found.insert(entry->d_name);
        if (listing != nullptr)
            closedir(listing);
        return found;
    };
    // Killed as soon as its temporary file is there (each write takes milliseconds); again in
    // the rare case the kill came only after the write's rename.
    for (int attempt = 0; attempt < 5 && names().size() < 4; ++attempt)
    {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0)
        {
            // Writes without end, so the kill always finds the child somewhere in this loop.
            for (;;)
                WriteServiceFileAtomically(path, big);
        }
        // Polls every 100 microseconds for at least two seconds in all, then goes on to the kill
        // even if no fourth name was seen.
        for (int waited = 0; waited < 20000 && names().size() < 4; ++waited)
            usleep(100);
        // SIGKILL cannot be caught, so the child gets no chance to remove its temporary file.
        // Waiting for it afterwards makes sure nothing is still writing when the store is read.
        kill(child, SIGKILL);
        int status = 0;
        waitpid(child, &status, 0);
    }
    std::string text;
    ASSERT_TRUE(ReadServiceFileText(path, text));
    EXPECT_TRUE(text == "{}" || text == big) << text.size() << " bytes";
    // Stands for a leftover with the earlier kind of name. With the killed child's file there are
    // now five names: two dot entries, the store and two leftovers.
    WriteText(path + ".tmp999999999", "{\"earlier\": 1}");
    EXPECT_EQ(names().size(), 5u) << "the kill left no temporary file";
    ASSERT_TRUE(WriteServiceFileAtomically(path, "{\"a\": 1}"));
    EXPECT_EQ(names(), (std::set<std::string>{".", "..", "store.json"}));
    ASSERT_TRUE(ReadServiceFileText(path, text));
    EXPECT_EQ(text, "{\"a\": 1}");
}
} // namespace
