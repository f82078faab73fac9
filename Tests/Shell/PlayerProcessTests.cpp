// The player executable as a person starts it: headless with a bounded frame count, and in a
// window under a virtual X server.
#include "Runtime/Utilities/File.h"
#include "Tests/Common/PlayerProcess.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace
{
// Each case's players keep their preferences, log and caches in a folder of the case's own (a case
// that names its own, or none, says so on its command line): in the user's real folder they read
// what other runs left there, the game's current world and language among it, and wrote over it
// with runs beside them.
class ScratchUserFolder : public ::testing::EmptyTestEventListener
{
public:
    void OnTestStart(const ::testing::TestInfo& test) override
    {
        // The folder's program runs other suites too.
        if (std::string(test.test_suite_name()) != "PlayerProcess")
            return;
        char folder[] = "/tmp/ilvar-player-process-user-XXXXXX";
        m_Folder = mkdtemp(folder) != nullptr ? folder : "";
        if (m_Folder.empty())
            return;
        for (Variable& variable : m_Saved)
        {
            const char* value = getenv(variable.name);
            variable.set = value != nullptr;
            variable.value = value != nullptr ? value : "";
            setenv(variable.name, m_Folder.c_str(), 1);
        }
    }
    void OnTestEnd(const ::testing::TestInfo&) override
    {
        if (m_Folder.empty())
            return;
        for (const Variable& variable : m_Saved)
        {
            if (variable.set)
                setenv(variable.name, variable.value.c_str(), 1);
            else
                unsetenv(variable.name);
        }
        DeleteFileOrDirectory(m_Folder);
        m_Folder.clear();
    }

private:
    struct Variable
    {
        const char* name;
        bool set;
        std::string value;
    };
    Variable m_Saved[2] = {{"XDG_DATA_HOME", false, ""}, {"XDG_CACHE_HOME", false, ""}};
    std::string m_Folder;
};

const bool kScratchUserFolderInstalled = (::testing::UnitTest::GetInstance()->listeners().Append(new ScratchUserFolder), true);

// The file's text, empty when it cannot be read.
std::string ReadText(const std::string& path)
{
    std::string text;
    ReadStringFromFile(&text, path);
    return text;
}

// --verbose: the shell's and the engine's lines on the terminal, as in the log file.
const std::string kData = std::string(" --verbose --data ") + ILVAR_DEMO_DATA_DIR;

// The shell's lines appear in start-up order and the player ends after a clean termination.
void ExpectCleanRun(const PlayerRun& run)
{
    EXPECT_EQ(run.status, 0) << run.output;
    size_t modules = run.output.find("-> registered mono modules ");
    size_t launched = run.output.find("-> applicationDidFinishLaunching()\n");
    size_t device = run.output.find("Creating OpenGLES2.0 graphics device");
    size_t terminated = run.output.find("-> applicationWillTerminate()\n");
    ASSERT_NE(modules, std::string::npos) << run.output;
    ASSERT_NE(launched, std::string::npos) << run.output;
    ASSERT_NE(device, std::string::npos) << run.output;
    ASSERT_NE(terminated, std::string::npos) << run.output;
    EXPECT_LT(modules, launched);
    EXPECT_LT(launched, device);
    EXPECT_LT(device, terminated);
    // The engine started on the demo Data folder.
    EXPECT_NE(run.output.find("Initialize engine version: "), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("OpenGLES error"), std::string::npos) << run.output;
    // The scripting runtime shut down without waiting on threads it could not join.
    EXPECT_EQ(run.output.find("Waiting on threads to park on joinable thread list timed out."), std::string::npos) << run.output;
}

TEST(PlayerProcess, HeadlessRunEndsCleanlyAfterItsFrames)
{
    PlayerRun run = RunCommand(std::string("env -u DISPLAY -u WAYLAND_DISPLAY ") + ILVAR_PLAYER_PATH + kData + " --frames 3");
    ExpectCleanRun(run);
    PlayerRun explicitHeadless = RunCommand(std::string(ILVAR_PLAYER_PATH) + kData + " --headless --frames 2");
    ExpectCleanRun(explicitHeadless);
}

TEST(PlayerProcess, StartUpFailurePrintsItsLineAndExitsWithStatusOne)
{
    struct Case
    {
        std::string command;
        const char* line;
    };
    const Case cases[] = {
        {std::string(ILVAR_PLAYER_PATH) + " --verbose --headless --frames 3 --data /nonexistent-ilvar-data", "   engine intialization failed\n"},
        // No graphics driver to be had: the run fails at its graphics device.
        {std::string("env __EGL_VENDOR_LIBRARY_FILENAMES=/nonexistent-ilvar-vendor.json ") + ILVAR_PLAYER_PATH + kData + " --headless --frames 3",
         "   gfx device intialization failed\n"},
        // A Data folder reached through a folder named in bytes that are not UTF-8 text: the
        // scripting runtime cannot load from there (it crashed), and the player says so.
        {std::string("{ folder=$(mktemp -d) && ln -s ") + ILVAR_DEMO_DATA_DIR + " \"$folder/$(printf '\\377')\" && " + ILVAR_PLAYER_PATH +
             " --verbose --headless --frames 3 --data \"$folder/$(printf '\\377')\"; status=$?; rm -rf \"$folder\"; exit $status; }",
         "is named in bytes that are not UTF-8 text, which the scripting runtime cannot load from: rename the folders on its path\n"
         "   mono intialization failed\n"},
    };
    for (const Case& c : cases)
    {
        PlayerRun run = RunCommand(c.command);
        EXPECT_EQ(run.status, 1) << run.output;
        size_t launched = run.output.find("-> applicationDidFinishLaunching()\n");
        size_t failed = run.output.find(c.line);
        ASSERT_NE(launched, std::string::npos) << run.output;
        ASSERT_NE(failed, std::string::npos) << run.output;
        EXPECT_LT(launched, failed);
        EXPECT_EQ(run.output.find("-> applicationWillTerminate()"), std::string::npos) << run.output;
    }
}

// The whole log goes to Player.log in the user's data folder (the run before's kept as
// Player-prev.log) or to the file --log-file names; the terminal shows only warnings, errors and
// what scripts print.
TEST(PlayerProcess, TheLogGoesToItsFileAndTheTerminalStaysQuiet)
{
    char folderTemplate[] = "/tmp/ilvar_player_log_XXXXXX";
    ASSERT_NE(mkdtemp(folderTemplate), nullptr);
    const std::string folder = folderTemplate;
    const std::string command = "XDG_DATA_HOME=" + folder + " XDG_CACHE_HOME=" + folder + " " + ILVAR_PLAYER_PATH + " --data " +
                                ILVAR_DEMO_DATA_DIR + " --headless --frames 3";
    const PlayerRun first = RunCommand(command);
    const PlayerRun second = RunCommand(command);
    const PlayerRun named = RunCommand(command + " --log-file " + folder + "/named.log");
    for (const PlayerRun* run : {&first, &second, &named})
    {
        EXPECT_EQ(run->status, 0) << run->output;
        for (const char* line : {"-> applicationDidFinishLaunching()", "Initialize engine version: ", "(Filename:  Line: 0)", "GL_OES_"})
            EXPECT_EQ(run->output.find(line), std::string::npos) << line << "\n" << run->output;
    }
    // The second run kept the first's log as Player-prev.log; the named file took the third's.
    const std::string log = ReadText(folder + "/ilvar/Player.log");
    const std::string previous = ReadText(folder + "/ilvar/Player-prev.log");
    const std::string namedLog = ReadText(folder + "/named.log");
    for (const std::string* text : {&log, &previous, &namedLog})
    {
        EXPECT_NE(text->find("-> applicationDidFinishLaunching()\n"), std::string::npos) << *text;
        EXPECT_NE(text->find("-> applicationWillTerminate()\n"), std::string::npos) << *text;
        EXPECT_EQ(text->find("(Filename:  Line: 0)"), std::string::npos) << *text;
        EXPECT_EQ(text->find("(Filename: /"), std::string::npos) << "source files by their path in the tree\n" << *text;
    }
    // Started with its standard output and error closed: the log file does not take their place, so
    // what goes to the terminal is not written into it a second time.
    const PlayerRun closed = RunCommand("sh -c '" + command + " --log-file " + folder + "/closed.log >&- 2>&-; echo status $?'");
    EXPECT_EQ(closed.output, "status 0\n");
    const std::string closedLog = ReadText(folder + "/closed.log");
    const size_t threw = closedLog.find("Threw the ball at ");
    EXPECT_NE(threw, std::string::npos) << closedLog;
    EXPECT_EQ(closedLog.find("Threw the ball at ", threw + 1), std::string::npos) << closedLog;
    // A named pipe nobody reads in the log's place: the player does not wait for a reader, says so
    // and logs on the terminal.
    const std::string pipe = folder + "/pipe.log";
    ASSERT_EQ(mkfifo(pipe.c_str(), 0644), 0);
    const PlayerRun piped = RunCommand("timeout -k 5 120 env " + command + " --log-file " + pipe);
    EXPECT_EQ(piped.status, 0) << piped.output;
    EXPECT_NE(piped.output.find("Could not open the log file " + pipe + ": everything is logged on the terminal"), std::string::npos) << piped.output;
    EXPECT_NE(piped.output.find("-> applicationWillTerminate()"), std::string::npos) << piped.output;
    RunCommand("rm -rf '" + folder + "'");
}

// A start lists what its first frame compiled in the caches folder; the next start reads the list
// (compiling it while the graphics driver loads), and one damaged on the disk is made anew.
TEST(PlayerProcess, TheStartUpMethodsListIsKeptAndADamagedOneIsMadeAnew)
{
    char folderTemplate[] = "/tmp/ilvar_player_methods_XXXXXX";
    ASSERT_NE(mkdtemp(folderTemplate), nullptr);
    const std::string folder = folderTemplate;
    const std::string list = folder + "/ilvar/StartupMethods.txt";
    const std::string command = "XDG_DATA_HOME=" + folder + " XDG_CACHE_HOME=" + folder + " " + ILVAR_PLAYER_PATH + kData + " --headless --frames 3";
    ExpectCleanRun(RunCommand(command));
    const std::string first = ReadText(list);
    // The engine's methods, not the game's scripts' (their type initialisers run when the game
    // first uses them).
    EXPECT_NE(first.find("IlvarEngine "), std::string::npos) << first;
    EXPECT_EQ(first.find("IlvarGame"), std::string::npos) << first;
    ExpectCleanRun(RunCommand(command));
    EXPECT_EQ(ReadText(list), first);
    if (FILE* file = fopen(list.c_str(), "w"))
    {
        fputs("IlvarEngine 00000000 zz\n\x01\x02 garbage\nmscorlib - 06ffffff\n", file);
        fclose(file);
    }
    ExpectCleanRun(RunCommand(command));
    EXPECT_EQ(ReadText(list), first);
    RunCommand("rm -rf '" + folder + "'");
}

// Limits of the user's shell: a file size limit the log passes, no home folder, and too few
// files allowed open.
TEST(PlayerProcess, UnderAFileSizeLimitAndWithoutAHomeFolderTheRunEndsCleanly)
{
    char folderTemplate[] = "/tmp/ilvar_player_limits_XXXXXX";
    ASSERT_NE(mkdtemp(folderTemplate), nullptr);
    const std::string folder = folderTemplate;
    const std::string player = std::string(ILVAR_PLAYER_PATH) + " --data " + ILVAR_DEMO_DATA_DIR + " --headless --frames 3";
    // The log outgrows 4 KB before the first frame: the write fails instead of ending the player.
    const PlayerRun limited =
        RunCommand("bash -c 'ulimit -f 4 && exec env XDG_DATA_HOME=" + folder + " XDG_CACHE_HOME=" + folder + " " + player + "'");
    EXPECT_EQ(limited.status, 0) << limited.output;
    EXPECT_NE(limited.output.find("Could not write the log file " + folder + "/ilvar/Player.log (File too large): everything is logged on the terminal"),
              std::string::npos)
        << limited.output;
    EXPECT_NE(limited.output.find("-> applicationWillTerminate()"), std::string::npos) << limited.output;
    // Without HOME nor XDG_DATA_HOME no log is written where the player happens to be started.
    const PlayerRun homeless = RunCommand("cd " + folder + " && env -u HOME -u XDG_DATA_HOME -u XDG_CACHE_HOME " + player);
    EXPECT_EQ(homeless.status, 0) << homeless.output;
    EXPECT_NE(homeless.output.find("There is no user data folder (HOME and XDG_DATA_HOME are unset or not absolute)"), std::string::npos)
        << homeless.output;
    struct stat info;
    EXPECT_NE(stat((folder + "/Player.log").c_str(), &info), 0);
    // Too few files allowed open for the Data folder's: the player does not start a broken game.
    const PlayerRun starved = RunCommand("bash -c 'ulimit -n 8 && exec env XDG_DATA_HOME=" + folder + " " + player + "'");
    EXPECT_EQ(starved.status, 1) << starved.output;
    EXPECT_NE(starved.output.find("ilvar-player: at most 8 files may be open at once (ulimit -n); the player needs 32\n"), std::string::npos)
        << starved.output;
    RunCommand("rm -rf '" + folder + "'");
}

// A locale variable whose bytes are not text (no locale is named that way) is left out: the game's
// scripts keep a culture, and their number texts and lines, instead of raising at every use.
TEST(PlayerProcess, ALocaleNamedInBytesThatAreNotTextIsLeftOut)
{
    struct Case
    {
        const char* environment;
        const char* warning;
    };
    const Case cases[] = {
        {"LANG=$(printf '\\377\\376')", "LANG is not UTF-8 text and names no locale: the scripts' culture does not come from it"},
        {"LC_ALL=$(printf 'de\\377') LANG=de_DE.UTF-8", "LC_ALL is not UTF-8 text and names no locale: the scripts' culture does not come from it"},
        // A character cut off at the end.
        {"LANG=$(printf 'de\\303')", "LANG is not UTF-8 text and names no locale: the scripts' culture does not come from it"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.environment);
        const PlayerRun run =
            RunCommand(std::string("env -u DISPLAY -u WAYLAND_DISPLAY ") + c.environment + " " + ILVAR_PLAYER_PATH + kData + " --frames 10");
        EXPECT_EQ(run.status, 0) << run.output;
        EXPECT_NE(run.output.find(c.warning), std::string::npos) << run.output;
        // The demo's first line with a number in it, from its script's Start.
        EXPECT_NE(run.output.find("Threw the ball at 10 boxes\n"), std::string::npos) << run.output;
        EXPECT_EQ(run.output.find("Couldn't extract exception string"), std::string::npos) << run.output;
    }
}

TEST(PlayerProcess, BadFrameCountIsAUsageError)
{
    PlayerRun run = RunCommand(std::string(ILVAR_PLAYER_PATH) + " --headless --frames many");
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.output.find("ilvar-player: --frames many: not a frame count 0 to 1000000000\nusage: ilvar-player"), std::string::npos) << run.output;
    // An unknown argument, and a known one without its value, are named the same way.
    run = RunCommand(std::string(ILVAR_PLAYER_PATH) + " --headless --fast");
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.output.find("ilvar-player: --fast: not an argument of the player\n"), std::string::npos) << run.output;
    run = RunCommand(std::string(ILVAR_PLAYER_PATH) + " --headless --data");
    EXPECT_EQ(run.status, 2);
    EXPECT_NE(run.output.find("ilvar-player: --data: a value is missing\n"), std::string::npos) << run.output;
    // Asked for, the usage line is the whole answer, and no error.
    for (const char* help : {"--help", "-h"})
    {
        run = RunCommand(std::string(ILVAR_PLAYER_PATH) + " " + help);
        EXPECT_EQ(run.status, 0) << help;
        EXPECT_EQ(run.output.rfind("usage: ilvar-player [--data DIR]", 0), 0u) << help << "\n" << run.output;
    }
}

TEST(PlayerProcess, AMalformedWindowSizeIsAUsageError)
{
    for (const char* size : {"640", "640x", "x480", "640x480x2", "0x480", "640x0", "-640x480", "640X480", "20000x480", "64ax480", ""})
    {
        PlayerRun run = RunCommand(std::string(ILVAR_PLAYER_PATH) + " --headless --frames 1 --window '" + size + "'");
        EXPECT_EQ(run.status, 2) << size << "\n" << run.output;
        EXPECT_NE(run.output.find("ilvar-player: --window " + std::string(size) +
                                  ": not a size WxH in points, each side 1 to 16384\n"
                                  "usage: ilvar-player [--data DIR] [--frames N] [--headless] [--window WxH] [--log-file PATH] [--verbose] [--version] [--help]\n"),
                  std::string::npos)
            << size << "\n" << run.output;
    }
    // A well-formed size headless: the points stay the device's, and the run ends cleanly.
    PlayerRun run = RunCommand(std::string(ILVAR_PLAYER_PATH) + kData + " --headless --frames 2 --window 700x500");
    ExpectCleanRun(run);
}

TEST(PlayerProcess, WindowUnderXvfbOpensRendersAndClosesCleanly)
{
    if (system("command -v Xvfb >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "Xvfb is not installed";
    const std::string displayFile = "/tmp/ilvar-xvfb-" + std::to_string(getpid()) + ".txt";
    std::string script = StartVirtualScreenLines("640x480x24", displayFile) + ILVAR_PLAYER_PATH + kData + " --frames 5; status=$?; rm -f " +
                         displayFile + "; exit $status";
    // Quoted for sh -c: each ' as '\''.
    std::string quoted;
    for (char c : script)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    PlayerRun run = RunCommand("sh -c '" + quoted + "'");
    ExpectCleanRun(run);
    // A window gets focus from the server: the shell saw the platform's events.
    EXPECT_EQ(run.output.find("running offscreen"), std::string::npos) << run.output;
}
// The X server gone under a running window (its connection broken mid-frame): the log says so and
// the process ends with status 1, neither aborted nor hung.
TEST(PlayerProcess, LosingTheXServerEndsTheWindowedPlayerWithStatusOne)
{
    if (system("command -v Xvfb >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "Xvfb is not installed";
    const std::string folder = "/tmp/ilvar-xlost-" + std::to_string(getpid());
    const std::string script = "mkdir -p " + folder + " && cd " + folder + " || exit 1; " + StartVirtualScreenLines("640x480x24") +
                               "timeout -s KILL 60 " + ILVAR_PLAYER_PATH + kData + " > player.txt 2>&1 & pid=$!; " +
                               "i=0; while [ $i -lt 600 ] && ! grep -q 'Creating OpenGLES2.0 graphics device' player.txt; do sleep 0.1; i=$((i+1)); done; "
                               "sleep 1; kill -KILL $xvfb; wait $pid; echo \"player status $?\"; cat player.txt; cd / && rm -rf " + folder;
    std::string quoted;
    for (char c : script)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    PlayerRun run = RunCommand("sh -c '" + quoted + "'");
    EXPECT_NE(run.output.find("Creating OpenGLES2.0 graphics device"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("player status 1\n"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("The display's connection was lost (its X server ended): the player stops"), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("terminate called"), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("Native Crash Reporting"), std::string::npos) << run.output;
}

// A display named that cannot be reached: the player says so and runs offscreen (not on a driver
// that shows nothing). A screen smaller than the window asked for: the window takes the largest
// of its shape that fits.
TEST(PlayerProcess, AnUnreachableDisplayFallsBackOffscreenAndASmallScreenGetsAWindowThatFits)
{
    if (system("command -v Xvfb >/dev/null 2>&1 && command -v xdotool >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "Xvfb or xdotool is not installed";
    PlayerRun unreachable = RunCommand(std::string("env -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER DISPLAY=:65011 ") + ILVAR_PLAYER_PATH + kData + " --frames 3");
    ExpectCleanRun(unreachable);
    EXPECT_NE(unreachable.output.find("Could not open a window on the display \":65011\""), std::string::npos) << unreachable.output;
    // A display that takes the connection and never answers (a stopped X server): a socket where X
    // clients look for display 65013 first (the abstract one), whose connections the system takes
    // and nobody serves. The player gives up on it instead of waiting for ever.
    const int server = socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(server, 0);
    sockaddr_un address = {};
    address.sun_family = AF_UNIX;
    const std::string name = std::string(1, '\0') + "/tmp/.X11-unix/X65013";
    memcpy(address.sun_path, name.data(), name.size());
    ASSERT_EQ(bind(server, reinterpret_cast<sockaddr*>(&address), socklen_t(offsetof(sockaddr_un, sun_path) + name.size())), 0) << strerror(errno);
    ASSERT_EQ(listen(server, 8), 0);
    PlayerRun silent = RunCommand(std::string("timeout -s KILL 60 env -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER DISPLAY=:65013 ") + ILVAR_PLAYER_PATH +
                                  kData + " --frames 3");
    close(server);
    ExpectCleanRun(silent);
    EXPECT_NE(silent.output.find("Could not open a window on the display \":65013\" (it did not answer within 5 s): running offscreen"),
              std::string::npos)
        << silent.output;

    const std::string folder = "/tmp/ilvar-small-screen-" + std::to_string(getpid());
    const std::string script = "mkdir -p " + folder + " && cd " + folder + " || exit 1; " + StartVirtualScreenLines("400x300x24") +
                               "timeout -s KILL 60 " + ILVAR_PLAYER_PATH + kData + " --window 480x720 > player.txt 2>&1 & pid=$!; "
                               "wid=$(timeout 30 xdotool search --sync --onlyvisible --classname '^ilvar-player$' | head -n 1); "
                               "xdotool getwindowgeometry --shell \"$wid\"; kill -TERM $pid; wait $pid; echo \"player status $?\"; "
                               "cd / && rm -rf " + folder;
    std::string quoted;
    for (char c : script)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    PlayerRun small = RunCommand("sh -c '" + quoted + "'");
    EXPECT_NE(small.output.find("WIDTH=200\nHEIGHT=300\n"), std::string::npos) << small.output;
    EXPECT_NE(small.output.find("player status 0\n"), std::string::npos) << small.output;
}

// Ctrl+C in the terminal and the terminal's hang-up end the player as SIGTERM does (its life
// cycle's last line, status 0), headless too; a hang-up that whoever started it ignores (nohup)
// stays ignored.
TEST(PlayerProcess, InterruptAndHangUpEndThePlayerInOrderUnlessIgnored)
{
    const std::string data = ILVAR_GAME_DATA_DIR;
    if (FILE* built = fopen((data + ".built").c_str(), "r"))
        fclose(built);
    else
        GTEST_SKIP() << "the game's Data folder is not built (target ilvar_game_data)";
    struct Case
    {
        const char* name;
        int signal;
        const char* prefix;
        bool ends;
    };
    const Case cases[] = {
        {"SIGINT", SIGINT, "", true},
        {"SIGHUP", SIGHUP, "", true},
        {"SIGHUP under nohup", SIGHUP, "nohup ", false},
    };
    const std::string folder = "/tmp/ilvar-signals-" + std::to_string(getpid());
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        RunCommand("rm -rf " + folder + " && mkdir -p " + folder);
        BackgroundRun player(std::string(c.prefix) + "env -u DISPLAY -u WAYLAND_DISPLAY XDG_DATA_HOME=" + folder + " XDG_CACHE_HOME=" + folder +
                             " " + ILVAR_PLAYER_PATH + " --verbose --data " + data);
        // Any time after the start: a load under way is given up.
        ASSERT_FALSE(player.WaitForLine("Creating OpenGLES2.0 graphics device", 60).empty()) << player.OutputSoFar();
        const size_t mark = player.OutputSize();
        kill(player.Pid(), c.signal);
        if (!c.ends)
        {
            EXPECT_TRUE(player.WaitForLineFrom(mark, "-> applicationWillTerminate()", 2).empty()) << player.OutputSoFar();
            kill(player.Pid(), SIGTERM);
        }
        const PlayerRun run = player.Finish(30);
        EXPECT_EQ(run.status, 0) << run.output;
        EXPECT_NE(run.output.find(std::string("Stopping on ") + (c.ends ? c.name : "SIGTERM"), mark), std::string::npos) << run.output;
        EXPECT_NE(run.output.find("-> applicationWillTerminate()\n", mark), std::string::npos) << run.output;
    }
    RunCommand("rm -rf " + folder);
}

// In a window the game waits for the person at the mouse: its autoplayer plays nothing.
TEST(PlayerProcess, TheGameInAWindowIsNotAutoplayed)
{
    if (system("command -v xvfb-run >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "xvfb-run is not installed";
    const std::string data = ILVAR_GAME_DATA_DIR;
    if (FILE* built = fopen((data + ".built").c_str(), "r"))
        fclose(built);
    else
        GTEST_SKIP() << "the game's Data folder is not built (target ilvar_game_data)";
    PlayerRun run = RunCommand(std::string("xvfb-run -a -s '-screen 0 640x480x24' ") + ILVAR_PLAYER_PATH + " --verbose --data " + data + " --frames 240");
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(run.output.find("Autoplay:"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("-> applicationWillTerminate()\n"), std::string::npos) << run.output;
}
} // namespace
