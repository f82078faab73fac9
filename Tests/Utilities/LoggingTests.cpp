/*
 * Checks the log functions from the outside: how a mode word picks a log type and a console
 * channel, how an entry is laid out, and which lines reach the terminal, the log file, the script
 * callback and the console hook. The tests raise entries or print, then compare what
 * ConsoleCapture collected, or what the callback and hook noted in the two global vectors, with
 * exact text. Callback, hook, quiet flag and log file belong to the whole process, so a test that
 * sets one puts it back, and a test that reads a vector clears it first.
 */
#include "Runtime/Utilities/Format.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Tests/Common/ConsoleCapture.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <sys/resource.h>
#include <unistd.h>
#include <string>
#include <thread>
#include <vector>

namespace
{

struct CallbackRecord
{
    std::string message;
    int type;
};
std::vector<CallbackRecord> gCallbackRecords;
void RecordingCallback(const std::string& message, const std::string&, int type) { gCallbackRecords.push_back({message, type}); }
// Records before it logs: if the nested entry were dispatched, this callback would run again and
// add a second record, or recurse without end.
void LoggingCallback(const std::string& message, const std::string&, int type)
{
    gCallbackRecords.push_back({message, type});
    LogMessage("from inside the callback", 0, "cb.cpp", 1, kError, 0, 0);
}

std::vector<int> gHookChannels;
// Notes only the channel and leaves the argument list unread, so the print itself can still use
// it.
void RecordingHook(int channel, const char*, va_list) { gHookChannels.push_back(channel); }
} // namespace

TEST(Logging, ModeWordMapsToLogTypeAndChannelIndependently)
{
    struct Case { uint32_t mode; LogType type; int channel; };
    // Type and channel are looked up separately. 0x4 alone gives the log type on the log channel;
    // 0x44 turns the type into an error and keeps that channel, while 0x1000 is a warning on the
    // error channel. The fallbacks differ too: 0x0 is of type log but goes to the error channel.
    const Case cases[] = {
        {0x1, LogType_Error, kConsoleError},       {0x2, LogType_Assert, kConsoleAssert},
        {0x4, LogType_Log, kConsoleLog},           {0x200, LogType_Warning, kConsoleWarning},
        {0x44, LogType_Error, kConsoleLog},        {0x1000, LogType_Warning, kConsoleError},
        {0x20104, LogType_Exception, kConsoleLog}, {0x4100, LogType_Error, kConsoleError},
        {0x4200, LogType_Warning, kConsoleWarning}, {0x4400, LogType_Log, kConsoleLog},
        {0x8011, LogType_Error, kConsoleError},    {0x804, LogType_Error, kConsoleLog},
        {0x40001, LogType_Error, kConsoleError},   {0x0, LogType_Log, kConsoleError},
        {0x100000, LogType_Error, kConsoleError},  {0x80, LogType_Warning, kConsoleWarning},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(LogTypeFromMode(c.mode), c.type) << std::hex << c.mode;
        EXPECT_EQ(ConsoleChannelFromMode(c.mode), c.channel) << std::hex << c.mode;
    }
}

TEST(Logging, ConsoleFormsOfAnEntry)
{
    struct Case { const char* message; const char* stack; int error; const char* file; const char* expected; };
    const Case cases[] = {
        // Through LogMessage a stack text is always given: the two-line forms.
        {"M", "", 0, "F", "M\n \n(Filename: F Line: 12)\n\n"},
        {"M", "", 5, "F", "M\n \n(Error: 5 Filename: F Line: 12)\n\n"},
        {"M", "", 0, "", "M\n \n(Filename:  Line: 12)\n\n"},
        // Without a console stack the one-line forms, unless the message breaks a line itself.
        {"M", nullptr, 0, "F", "M (Filename: F Line: 12)\n"},
        {"M", nullptr, 5, "F", "M (Error: 5 Filename: F Line: 12)\n"},
        {"A\nB", nullptr, 0, "F", "A\nB \n(Filename: F Line: 12)\n\n"},
    };
    for (const Case& c : cases)
    {
        ConsoleCapture capture;
        // Called directly because only here can the stack be null, which selects the one-line
        // forms. The line is fixed at 12, hence "Line: 12" in each expected text.
        DispatchLogEntry(c.message, "", c.stack, c.error, c.file, 12, kError, 0, 0);
        EXPECT_EQ(capture.Text(), c.expected);
    }
    struct Named
    {
        std::string file;
        int line;
        const char* expected;
    };
    const Named named[] = {
        {"F", 12, "M\n \n(Filename: F Line: 12)\n\n"},
        // No source at all (a script's message): the message alone, no empty "(Filename:  Line: 0)".
        {"", 0, "M\n"},
        // A file of the source tree by its path in the tree.
        {ILVAR_TEST_SOURCE_ROOT "/Platform/PhysicsKit/BulletPhysicsKit.cpp", 261, "M\n \n(Filename: Platform/PhysicsKit/BulletPhysicsKit.cpp Line: 261)\n\n"},
        {"/elsewhere/F.cpp", 3, "M\n \n(Filename: /elsewhere/F.cpp Line: 3)\n\n"},
    };
    for (const Named& c : named)
    {
        ConsoleCapture capture;
        LogMessage("M", 0, c.file.c_str(), c.line, kError, 0, 0);
        EXPECT_EQ(capture.Text(), c.expected) << c.file;
    }
}

// With a log file open every line goes to it; a quiet terminal shows only warnings, errors and what
// scripts log. The run before's log is kept beside it.
TEST(Logging, TheLogFileTakesEveryLineAndAQuietTerminalOnlyWarningsErrorsAndScriptLogs)
{
    // mkdtemp writes the chosen name over the X's, so this has to be a writable array and not a
    // pointer to a literal.
    char folderTemplate[] = "/tmp/ilvar_log_XXXXXX";
    ASSERT_NE(mkdtemp(folderTemplate), nullptr);
    // The "ilvar" folder does not exist yet in the fresh temporary folder, so opening the log has
    // to create it.
    const std::string path = std::string(folderTemplate) + "/ilvar/Player.log";
    EXPECT_EQ(PreviousConsoleLogPath(path), std::string(folderTemplate) + "/ilvar/Player-prev.log");
    // Only a dot in the file's own name starts an extension. The one in the folder "/a.b" must
    // not, or the suffix would land in the folder's name.
    EXPECT_EQ(PreviousConsoleLogPath("/a.b/log"), "/a.b/log-prev");
    auto readFile = [](const std::string& file) {
        std::string text;
        if (FILE* f = fopen(file.c_str(), "r"))
        {
            char buffer[4096];
            size_t count;
            while ((count = fread(buffer, 1, sizeof(buffer), f)) > 0)
                text.append(buffer, count);
            fclose(f);
        }
        return text;
    };
    // Two runs on one path: opening the log for run 1 moves run 0's log to Player-prev.log, which
    // is checked after the loop.
    for (int run = 0; run < 2; ++run)
    {
        ASSERT_TRUE(OpenConsoleLogFile(path));
        EXPECT_EQ(GetConsoleLogPath(), path);
        ConsoleCapture terminal;
        SetConsoleTerminalQuiet(true);
        // This line and "engine log" below are the two that a quiet terminal leaves out; both must
        // still be in the file.
        ConsolePrintf("plain %d\n", run);
        LogMessage("engine log", 0, "", 0, kLog, 0, 0);
        LogMessage("script log", 0, "", 0, kScriptingLog, 0, 0);
        LogMessage("warning", 0, "", 0, kScriptingWarning, 0, 0);
        LogMessage("error", 0, "F", 2, kError, 0, 0);
        ConsoleErrorPrintf("failed\n");
        SetConsoleTerminalQuiet(false);
        // With quiet off again, a plain print reaches the terminal as well as the file.
        ConsolePrintf("loud\n");
        CloseConsoleLogFile();
        EXPECT_EQ(terminal.Text(), "script log\nwarning\nerror\n \n(Filename: F Line: 2)\n\nfailed\nloud\n");
        EXPECT_EQ(readFile(path), "plain " + std::to_string(run) +
                                      "\nengine log\nscript log\nwarning\nerror\n \n(Filename: F Line: 2)\n\nfailed\nloud\n");
    }
    // rfind with position 0 tests for a prefix: the kept log must start with run 0's first line,
    // not run 1's.
    EXPECT_EQ(readFile(std::string(folderTemplate) + "/ilvar/Player-prev.log").rfind("plain 0\n", 0), 0u);
    EXPECT_TRUE(GetConsoleLogPath().empty());
    // rmdir removes only empty folders, so the order is both logs, then the inner folder, then the
    // outer one.
    remove(path.c_str());
    remove((std::string(folderTemplate) + "/ilvar/Player-prev.log").c_str());
    rmdir((std::string(folderTemplate) + "/ilvar").c_str());
    rmdir(folderTemplate);
}

// A log file that stops taking lines (a full disk, the file size limit) says so once on the
// terminal, which from then on shows everything; the next log file opened is written again.
TEST(Logging, ALogFileThatStopsTakingLinesSaysSoOnceAndTheTerminalTakesEverything)
{
    char folderTemplate[] = "/tmp/ilvar_log_XXXXXX";
    ASSERT_NE(mkdtemp(folderTemplate), nullptr);
    const std::string path = std::string(folderTemplate) + "/Player.log";
    ASSERT_TRUE(OpenConsoleLogFile(path));
    std::string text;
    {
        ConsoleCapture terminal;
        SetConsoleTerminalQuiet(true);
        // By default SIGXFSZ ends the process when a write passes the size limit. Ignored, it lets
        // the write fail with "File too large", the error this test needs.
        void (*const previousHandler)(int) = signal(SIGXFSZ, SIG_IGN);
        rlimit saved;
        ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
        // Only the soft limit drops to 64 bytes. Keeping the hard limit lets an unprivileged
        // process raise the soft one again below.
        const rlimit small = {64, saved.rlim_max};
        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
        ConsolePrintf("fits\n");
        ConsolePrintf("%s\n", std::string(100, 'x').c_str());
        ConsolePrintf("engine line\n");
        LogMessage("engine log", 0, "", 0, kLog, 0, 0);
        setrlimit(RLIMIT_FSIZE, &saved);
        signal(SIGXFSZ, previousHandler);
        SetConsoleTerminalQuiet(false);
        text = terminal.Text();
    }
    const std::string said = "Could not write the log file " + path + " (File too large): everything is logged on the terminal\n";
    // "fits" is absent because it went to the file while the terminal was quiet. The line that
    // failed is not lost: it follows the notice, and the later lines appear although quiet is
    // still set.
    EXPECT_EQ(text, said + std::string(100, 'x') + "\nengine line\nengine log\n");
    ASSERT_TRUE(OpenConsoleLogFile(path));
    ConsolePrintf("again\n");
    CloseConsoleLogFile();
    std::string log;
    if (FILE* f = fopen(path.c_str(), "r"))
    {
        char buffer[256];
        for (size_t count; (count = fread(buffer, 1, sizeof(buffer), f)) > 0;)
            log.append(buffer, count);
        fclose(f);
    }
    // Neither "fits" nor part of the long line may remain, so the reopened log starts empty.
    EXPECT_EQ(log, "again\n");
    remove(path.c_str());
    remove((std::string(folderTemplate) + "/Player-prev.log").c_str());
    rmdir(folderTemplate);
}

TEST(Logging, EntriesRaisedWhileDispatchingAreDropped)
{
    ConsoleCapture capture;
    gCallbackRecords.clear();
    SetLogCallback(LoggingCallback, false);
    LogMessage("outer", 0, "F", 3, kLog, 0, 0);
    // Taken off before the assertions: a failing ASSERT_EQ returns at once and would leave the
    // callback installed for later tests.
    SetLogCallback(nullptr, false);
    ASSERT_EQ(gCallbackRecords.size(), 1u);
    EXPECT_EQ(gCallbackRecords[0].message, "outer");
    EXPECT_EQ(gCallbackRecords[0].type, LogType_Log);
    // The nested entry is missing here too, so it is dropped for the console as well as for the
    // callback.
    EXPECT_EQ(capture.Text(), "outer\n \n(Filename: F Line: 3)\n\n");
}

TEST(Logging, ScriptCallbackSkippedOffTheMainThreadUnlessAnyThread)
{
    ConsoleCapture capture;
    gCallbackRecords.clear();
    SetLogCallback(RecordingCallback, false);
    // Joining first means the worker has finished before the vector is read, so no lock is needed.
    std::thread([] { LogMessage("worker", 0, "F", 1, kError, 0, 0); }).join();
    EXPECT_TRUE(gCallbackRecords.empty());
    EXPECT_NE(capture.Text().find("worker"), std::string::npos);

    // The second argument lets the callback run on any thread; the same kind of entry from a
    // worker is now recorded.
    SetLogCallback(RecordingCallback, true);
    std::thread([] { LogMessage("worker2", 0, "F", 1, kError, 0, 0); }).join();
    SetLogCallback(nullptr, false);
    ASSERT_EQ(gCallbackRecords.size(), 1u);
    EXPECT_EQ(gCallbackRecords[0].message, "worker2");
}

TEST(Logging, ConsoleHookSeesEveryPrintWithItsChannel)
{
    ConsoleCapture capture;
    gHookChannels.clear();
    SetConsoleHook(RecordingHook);
    LogMessage("w", 0, "F", 1, 0x200, 0, 0);
    ConsolePrintf("plain %d\n", 7);
    SetConsoleHook(nullptr);
    // Exactly two channels in order: one hook call per print. The check below shows that the hook
    // watches the output and does not replace it.
    EXPECT_EQ(gHookChannels, (std::vector<int>{kConsoleWarning, kConsolePlain}));
    EXPECT_NE(capture.Text().find("plain 7\n"), std::string::npos);
}

TEST(Logging, LongTextPrintsLineByLine)
{
    {
        ConsoleCapture capture;
        // Empty lines and the carriage return are dropped, and the last piece gets a newline
        // although the text ends without one.
        PrintLongText("\n\nab\r\n\ncd");
        EXPECT_EQ(capture.Text(), "ab\ncd\n");
    }
    {
        ConsoleCapture capture;
        PrintLongText(std::string(2500, 'x').c_str(), -1);
        // Text without line breaks is cut into pieces of at most 1023 characters: 2500 = 1023 +
        // 1023 + 454.
        EXPECT_EQ(capture.Text(), std::string(1023, 'x') + "\n" + std::string(1023, 'x') + "\n" + std::string(454, 'x') + "\n");
    }
    // A maximum of zero or below must not cut the text short or print nothing: all 1100 characters
    // appear, as 1023 + 77.
    for (int badMaximum : {0, -5})
    {
        ConsoleCapture capture;
        PrintLongText(std::string(1100, 'y').c_str(), badMaximum);
        EXPECT_EQ(capture.Text(), std::string(1023, 'y') + "\n" + std::string(77, 'y') + "\n") << badMaximum;
    }
}

TEST(Logging, FormatCutsAt10239Characters)
{
    const std::string big(20000, 'z');
    // Longer text is cut without an error, so a caller gets the first 10239 of the 20000
    // characters.
    EXPECT_EQ(Format("%s", big.c_str()), big.substr(0, 10239));
    EXPECT_EQ(Format("%d-%s", 42, "x"), "42-x");
}
