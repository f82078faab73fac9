// The player process's guards against the limits put on it, each tried in a child process.
#include "Classes/ProcessGuards.h"
#include "Runtime/Utilities/LogAssert.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <new>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace
{
struct ChildRun
{
    int status = -1;
    std::string output;
};

// Runs body in a child whose standard output and error are read back; the child ends with the
// status body returns, unless it ends itself.
ChildRun RunInChild(const std::function<int()>& body)
{
    ChildRun run;
    int pipeFds[2];
    if (pipe(pipeFds) != 0)
        return run;
    const pid_t child = fork();
    if (child == 0)
    {
        close(pipeFds[0]);
        dup2(pipeFds[1], 1);
        dup2(pipeFds[1], 2);
        _exit(body());
    }
    close(pipeFds[1]);
    char buffer[512];
    for (ssize_t n; (n = read(pipeFds[0], buffer, sizeof(buffer))) > 0;)
        run.output.append(buffer, size_t(n));
    close(pipeFds[0]);
    int status = 0;
    if (child > 0 && waitpid(child, &status, 0) == child)
        run.status = status;
    return run;
}
} // namespace

TEST(ProcessGuards, AWritePastTheFileSizeLimitFailsInsteadOfEndingTheProcess)
{
    char path[] = "/tmp/ilvar_guard_XXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    const ChildRun run = RunInChild([fd] {
        InstallProcessGuards();
        const rlimit small = {1024, RLIM_INFINITY};
        setrlimit(RLIMIT_FSIZE, &small);
        const std::string bytes(4096, 'x');
        const ssize_t first = write(fd, bytes.data(), bytes.size());
        const ssize_t second = write(fd, bytes.data(), bytes.size());
        return first == 1024 && second == -1 && errno == EFBIG ? 0 : 3;
    });
    close(fd);
    unlink(path);
    ASSERT_TRUE(WIFEXITED(run.status)) << "ended by signal " << WTERMSIG(run.status);
    EXPECT_EQ(WEXITSTATUS(run.status), 0);
}

TEST(ProcessGuards, AnUncaughtExceptionEndsTheProcessWithOneLineAndStatusOne)
{
    struct Case
    {
        std::function<void()> raise;
        const char* line;
    };
    const Case cases[] = {
        {[] { throw std::bad_alloc(); }, "ilvar-player: out of memory (an allocation failed); stopping\n"},
        {[] { throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again), "thread"); },
         "ilvar-player: out of memory (thread: Resource temporarily unavailable); stopping\n"},
        {[] { throw std::runtime_error("broken"); }, "ilvar-player: stopped by an uncaught exception (broken); stopping\n"},
    };
    for (const Case& c : cases)
    {
        const ChildRun run = RunInChild([&c] {
            InstallProcessGuards();
            // Uncaught where nothing can catch it: in a thread's body (the test framework would
            // catch one on this thread).
            std::thread(c.raise).join();
            return 0;
        });
        ASSERT_TRUE(WIFEXITED(run.status)) << c.line << "ended by signal " << WTERMSIG(run.status) << "\n" << run.output;
        EXPECT_EQ(WEXITSTATUS(run.status), 1) << c.line;
        EXPECT_EQ(run.output, c.line);
    }
}

// Too little room where the driver keeps its shader cache: the driver is told to go without it,
// unless the user said either way.
TEST(ProcessGuards, TheDriversShaderCacheIsOffWhereItsDiskHasNoRoom)
{
    struct Case
    {
        const char* userSetting;
        int64_t needed;
        bool switchedOff;
    };
    const Case cases[] = {{nullptr, INT64_MAX, true}, {nullptr, 1, false}, {"false", INT64_MAX, false}};
    for (const Case& c : cases)
    {
        const ChildRun run = RunInChild([&c] {
            setenv("XDG_CACHE_HOME", "/tmp/ilvar-guard-cache-not-made", 1);
            unsetenv("MESA_SHADER_CACHE_DIR");
            if (c.userSetting != nullptr)
                setenv("MESA_SHADER_CACHE_DISABLE", c.userSetting, 1);
            else
                unsetenv("MESA_SHADER_CACHE_DISABLE");
            const bool off = KeepDriverCacheOffFullDisk(c.needed);
            const char* now = getenv("MESA_SHADER_CACHE_DISABLE");
            const std::string expected = c.switchedOff ? "true" : c.userSetting != nullptr ? c.userSetting : "";
            return off == c.switchedOff && std::string(now != nullptr ? now : "") == expected ? 0 : 3;
        });
        ASSERT_TRUE(WIFEXITED(run.status)) << run.output;
        EXPECT_EQ(WEXITSTATUS(run.status), 0) << c.needed << "\n" << run.output;
        const bool warned = run.output.find("The cache folder /tmp/ilvar-guard-cache-not-made has ") != std::string::npos &&
                            run.output.find(" KB free: the graphics driver runs without its shader cache") != std::string::npos;
        EXPECT_EQ(warned, c.switchedOff) << run.output;
    }
}

// Too few files allowed open: a soft limit is raised where the hard one allows, else the player
// does not start.
TEST(ProcessGuards, TooFewFileDescriptorsAreRaisedOrRefusedWithOneLine)
{
    struct Case
    {
        rlim_t soft;
        rlim_t hard;
        bool started;
        rlim_t softAfter;
    };
    const Case cases[] = {{8, 64, true, 32}, {100, 100, true, 100}, {8, 8, false, 8}};
    for (const Case& c : cases)
    {
        const ChildRun run = RunInChild([&c] {
            const rlimit limit = {c.soft, c.hard};
            setrlimit(RLIMIT_NOFILE, &limit);
            const bool started = EnsureFileDescriptors();
            rlimit after;
            getrlimit(RLIMIT_NOFILE, &after);
            return started == c.started && after.rlim_cur == c.softAfter ? 0 : 3;
        });
        ASSERT_TRUE(WIFEXITED(run.status)) << run.output;
        EXPECT_EQ(WEXITSTATUS(run.status), 0) << c.soft << "/" << c.hard << "\n" << run.output;
        EXPECT_EQ(run.output, c.started ? "" : "ilvar-player: at most 8 files may be open at once (ulimit -n); the player needs 32\n");
    }
}
