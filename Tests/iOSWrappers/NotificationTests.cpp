// The local notification service without the scripting runtime: push payloads read into records,
// the schedule kept in its file (every user-info kind exactly) and handed out when due, the push
// token kept across runs, and the inbox folder; and the URL opener, which hands an openable URL to
// the desktop's opener as one argument.

#include "Platform/Services/LocalNotifications.h"
#include "Platform/Services/LocalURLOpener.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <pthread.h>
#include <unistd.h>

namespace
{
// The process number keeps test runs at the same time out of each other's files. Only the name is
// made here; nothing is created.
std::string TemporaryPath(const char* name)
{
    return "/tmp/ilvar-notifications-" + std::to_string(getpid()) + "-" + name;
}

TEST(PushPayloads, AreReadIntoRecords)
{
    struct Case
    {
        const char* payload;
        const char* body;
        bool hasAction;
        int badge;
        const char* sound;
        // Names of the top-level entries other than "aps", joined by spaces in the record's order.
        const char* extraKeys;
    };
    // What is absent or of the wrong kind leaves the default: empty texts, badge 0 and hasAction
    // true. Only "show-view": false turns the action off. An extra entry whose value is null is
    // left out, so the last case yields "level who" without "none".
    const Case cases[] = {
        {R"({"aps":{"alert":"Hi","badge":3,"sound":"ding.caf"}})", "Hi", true, 3, "ding.caf", ""},
        {R"({"aps":{"alert":{"body":"Go","show-view":false}}})", "Go", false, 0, "", ""},
        {R"({"aps":{"alert":{"body":"Go","show-view":true}}})", "Go", true, 0, "", ""},
        // Kinds that are not read are ignored.
        {R"({"aps":{"alert":12,"badge":"7","sound":5}})", "", true, 0, "", ""},
        {R"({"aps":"text","level":4,"who":{"name":"A"},"none":null})", "", true, 0, "", "level who"},
    };
    for (const Case& c : cases)
    {
        RemoteNotificationRecord record;
        std::string error;
        ASSERT_TRUE(MakeRemoteNotificationRecord(c.payload, record, error)) << c.payload << ": " << error;
        EXPECT_EQ(record.alertBody, c.body) << c.payload;
        EXPECT_EQ(record.hasAction, c.hasAction) << c.payload;
        EXPECT_EQ(record.badgeNumber, c.badge) << c.payload;
        EXPECT_EQ(record.soundName, c.sound) << c.payload;
        std::string keys;
        for (const auto& entry : record.extraUserInfo.entries)
            keys += (keys.empty() ? "" : " ") + entry.first;
        EXPECT_EQ(keys, c.extraKeys) << c.payload;
    }
}

TEST(PushPayloads, RefuseWhatIsNotAnObjectOrNestsTooDeeply)
{
    // The brackets balance, so this is well-formed JSON that can be refused only for its depth,
    // one level more than allowed.
    const std::string deep = std::string(kMaxPropertyDepth + 1, '[') + std::string(kMaxPropertyDepth + 1, ']');
    // A depth check that merely counted brackets would refuse this one, though its nesting is a
    // single object.
    const std::string inString = R"({"a":")" + std::string(100, '[') + R"("})";
    const std::string cases[] = {"", "[1]", "{\"aps\":", "\"text\"", "{\"x\":" + deep + "}"};
    for (const std::string& payload : cases)
    {
        RemoteNotificationRecord record;
        std::string error;
        EXPECT_FALSE(MakeRemoteNotificationRecord(payload, record, error)) << payload;
        EXPECT_FALSE(error.empty()) << payload;
    }
    RemoteNotificationRecord record;
    std::string error;
    EXPECT_TRUE(MakeRemoteNotificationRecord(inString, record, error)) << "brackets inside a text are text";
}

TEST(LocalNotificationSchedule, IsKeptWithEveryUserInfoKindAndHandedOutWhenDue)
{
    const std::string store = TemporaryPath("store.json");
    // Removed before the store is set, because setting it reads the file: a leftover would join
    // the schedule.
    std::remove(store.c_str());
    SetLocalNotificationStoreFile(store);
    ResetLocalNotifications();

    LocalNotificationRecord once;
    once.hasFireDate = true;
    once.fireDate = 100.0;
    once.hasAlertBody = true;
    once.alertBody = "once";
    once.userInfo = PropertyValue::Dictionary();
    // 2^40 does not fit in 32 bits, so a store that narrows integers would change it.
    once.userInfo.Set("big", PropertyValue::Integer('q', int64_t(1) << 40));
    once.userInfo.Set("flag", PropertyValue::Integer('c', 1));
    once.userInfo.Set("ratio", PropertyValue::Real('f', 0.5));
    PropertyValue bytes;
    bytes.kind = PropertyValue::kData;
    // A zero byte and 255 cannot pass through the JSON file as plain text. Placed inside a list,
    // they also show that kinds survive nesting.
    bytes.bytes = {0, 255, 7};
    PropertyValue list = PropertyValue::Array();
    list.elements = {bytes, PropertyValue::String("x")};
    once.userInfo.Set("list", list);
    PropertyValue date;
    date.kind = PropertyValue::kDate;
    date.date = 12.25;
    once.userInfo.Set("when", date);
    // Copies the fire date and the user info, so the two records differ only in text and
    // repetition.
    LocalNotificationRecord hourly = once;
    hourly.alertBody = "hourly";
    hourly.repeatInterval = 32;
    ScheduleLocalNotification(once);
    ScheduleLocalNotification(hourly);

    // Another run reads the same schedule back.
    SetLocalNotificationStoreFile(store);
    const std::vector<LocalNotificationRecord> kept = GetScheduledLocalNotifications();
    ASSERT_EQ(kept.size(), 2u);
    EXPECT_TRUE(kept[0] == once);
    EXPECT_TRUE(kept[1] == hourly);

    EXPECT_TRUE(TakeDueLocalNotifications(99.0).empty());
    // Now is 9100. The hourly one was due at 100, 3700 and 7300, yet it is handed out once, not
    // three times, and moves on to 10900, the first of its times after now.
    const std::vector<LocalNotificationRecord> due = TakeDueLocalNotifications(100.0 + 2.5 * 3600.0);
    ASSERT_EQ(due.size(), 2u);
    const std::vector<LocalNotificationRecord> left = GetScheduledLocalNotifications();
    ASSERT_EQ(left.size(), 1u) << "the one-off leaves the schedule";
    EXPECT_EQ(left[0].alertBody, "hourly");
    EXPECT_DOUBLE_EQ(left[0].fireDate, 100.0 + 3.0 * 3600.0) << "the next hour past now";

    // The record passed is the one read back, with the moved fire date, not the one first
    // scheduled.
    CancelLocalNotification(left[0]);
    EXPECT_TRUE(GetScheduledLocalNotifications().empty());
    std::remove(store.c_str());
}

TEST(PushRegistration, AnswersWithOneTokenKeptAcrossRuns)
{
    const std::string store = TemporaryPath("token.json");
    std::remove(store.c_str());
    SetLocalNotificationStoreFile(store);
    ResetLocalNotifications();
    std::vector<uint8_t> token;
    std::string error;
    EXPECT_FALSE(TakePushRegistrationAnswer(token, error)) << "no answer before a request";
    RegisterForPushNotifications(7);
    EXPECT_EQ(GetEnabledPushNotificationTypes(), 7);
    // The answer is there as soon as the request returns; no waiting or pumping is needed.
    ASSERT_TRUE(TakePushRegistrationAnswer(token, error));
    EXPECT_EQ(error, "");
    EXPECT_EQ(token.size(), 32u);
    EXPECT_FALSE(TakePushRegistrationAnswer(token, error)) << "one answer per request";

    // Setting the same file again stands for a new run: the token must now come from the file. The
    // types asked for differ from the first time, and the token must not depend on them.
    SetLocalNotificationStoreFile(store);
    RegisterForPushNotifications(1);
    std::vector<uint8_t> again;
    ASSERT_TRUE(TakePushRegistrationAnswer(again, error));
    EXPECT_EQ(again, token) << "the token is kept";
    UnregisterForPushNotifications();
    EXPECT_EQ(GetEnabledPushNotificationTypes(), 0);
    std::remove(store.c_str());
}

TEST(PushInbox, ReadsAndRemovesItsFilesInNameOrder)
{
    const std::string folder = TemporaryPath("inbox");
    mkdir(folder.c_str(), 0755);
    SetPushInboxFolder(folder);
    // Listed out of name order, so that "first" before "second" in the result shows sorting by
    // name and not order of creation.
    const std::pair<const char*, const char*> files[] = {
        {"2.json", R"({"aps":{"alert":"second"}})"},
        {"1.json", R"({"aps":{"alert":"first"}})"},
        {"3.json", "not json"},
        {"note.txt", R"({"aps":{"alert":"ignored"}})"},
    };
    // Each stream is a temporary that closes at the end of its statement, so the files are
    // complete before the inbox is read.
    for (const auto& [name, text] : files)
        std::ofstream(folder + "/" + name) << text;
    std::vector<std::string> errors;
    const std::vector<RemoteNotificationRecord> records = TakeInboxPushNotifications(errors);
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].alertBody, "first");
    EXPECT_EQ(records[1].alertBody, "second");
    ASSERT_EQ(errors.size(), 1u);
    // A file that cannot be read does not stop the others; its error starts with the file's name.
    EXPECT_EQ(errors[0].rfind("3.json: ", 0), 0u) << errors[0];
    EXPECT_TRUE(TakeInboxPushNotifications(errors).size() == 0) << "read files are gone";
    // Without the .json ending this file is neither read nor removed, and rmdir would fail while
    // it is there.
    std::remove((folder + "/note.txt").c_str());
    rmdir(folder.c_str());
    SetPushInboxFolder("");
}
} // namespace

namespace
{
TEST(URLOpener, OpensOnlyWebAndMailURLsAsOneArgument)
{
    // The scheme is matched without regard to case. A leading "-" could pass for an option of the
    // opener, and blanks or line breaks are refused anywhere in the URL.
    const std::pair<const char*, bool> urls[] = {
        {"https://example.org/a?b=1;c", true}, {"HTTP://example.org", true}, {"mailto:someone@example.org", true},
        {"file:///etc/passwd", false},         {"javascript:alert(1)", false}, {"-https://x", false},
        {"https://a b", false},                {"https://a\nb", false},       {"", false},
    };
    for (const auto& [url, openable] : urls)
        EXPECT_EQ(IsOpenableURL(url), openable) << url;

    // The opener gets the URL as its one argument: a shell would run what follows the ";".
    const std::string folder = TemporaryPath("opener");
    mkdir(folder.c_str(), 0755);
    const std::string script = folder + "/opener.sh";
    // The script writes a ".part" file and renames it to this name, so the polling below finds
    // either nothing or the whole text.
    const std::string out = folder + "/argument";
    // The opener also writes which signals it was started with ignored and blocked.
    std::ofstream(script) << "#!/bin/sh\nsignals=$(grep -E '^Sig(Ign|Blk)' /proc/self/status | tr '\\n\\t' '  ')\nprintf '%s|%s\\n%s' \"$#\" \"$1\" \"$signals\" > " << out << ".part && mv " << out << ".part " << out << "\n";
    chmod(script.c_str(), 0755);
    SetURLOpenerProgram(script);
    std::string reason;
    SetURLLaunchAllowed(0);
    EXPECT_FALSE(OpenURLLocally("https://example.org", true, reason)) << "not allowed";
    SetURLLaunchAllowed(1);
    // The second argument alone is enough to refuse, even while launching is allowed.
    EXPECT_FALSE(OpenURLLocally("https://example.org", false, reason)) << "headless";
    EXPECT_FALSE(OpenURLLocally("file:///etc/passwd", true, reason));
    // A shell would expand ${IFS} to blanks and run touch, creating "ran". Written this way the
    // URL holds no blank itself, so it still counts as openable.
    const std::string url = "https://example.org/x?a=1;touch${IFS}" + folder + "/ran";
    // As in the player: a broken pipe and a write past the file size limit ignored, a signal
    // blocked on the calling thread; the opener gets none of them.
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    struct sigaction oldPipe = {}, oldFileSize = {};
    sigaction(SIGPIPE, &ignore, &oldPipe);
    sigaction(SIGXFSZ, &ignore, &oldFileSize);
    sigset_t blocked, oldMask;
    sigemptyset(&blocked);
    sigaddset(&blocked, SIGUSR1);
    // Ignored signals and the blocked mask are both kept across exec, so a child started plainly
    // would inherit them; the opener must have them reset.
    pthread_sigmask(SIG_BLOCK, &blocked, &oldMask);
    const bool opened = OpenURLLocally(url, true, reason);
    // Mask and handlers are put back before the assertion, which returns early when it fails.
    pthread_sigmask(SIG_SETMASK, &oldMask, nullptr);
    sigaction(SIGPIPE, &oldPipe, nullptr);
    sigaction(SIGXFSZ, &oldFileSize, nullptr);
    ASSERT_TRUE(opened) << reason;
    std::string written, signals;
    // The opener runs as a process of its own and may finish later: up to 200 tries of 10 ms,
    // about 2 seconds.
    for (int i = 0; i < 200 && written.empty(); ++i)
    {
        usleep(10000);
        std::ifstream file(out);
        std::getline(file, written);
        std::getline(file, signals);
    }
    // The script prints its argument count first, so "1|" shows that the URL arrived whole and
    // unsplit.
    EXPECT_EQ(written, "1|" + url);
    // Starting with all bits set makes a value that was never read fail the checks instead of
    // passing as zero.
    unsigned long long ignored = ~0ull, blockedMask = ~0ull;
    ASSERT_EQ(sscanf(signals.c_str(), " SigBlk: %llx SigIgn: %llx", &blockedMask, &ignored), 2) << signals;
    // Signal n is bit n - 1 of the mask: SIGPIPE, 13 on Linux, is 0x1000. Only the two signals set
    // here are tested, since others may have been ignored before the test began.
    EXPECT_EQ(ignored & ((1ull << (SIGPIPE - 1)) | (1ull << (SIGXFSZ - 1))), 0u) << signals;
    EXPECT_EQ(blockedMask, 0u) << signals;
    EXPECT_NE(access((folder + "/ran").c_str(), F_OK), 0) << "nothing of the URL ran";
    SetURLOpenerProgram("");
    SetURLLaunchAllowed(-1);
    std::remove(script.c_str());
    std::remove(out.c_str());
    rmdir(folder.c_str());
}
} // namespace
