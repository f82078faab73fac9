/*
 * Prepares the process for tight limits through independent calls that share no state of their
 * own. One fills closed standard descriptors, ignores the file size signal and registers the
 * handler that ends the process on an uncaught exception. Another measures the free space of the
 * driver's cache folder and may set an environment variable. The last compares the soft descriptor
 * limit with the number needed and tries to raise it.
 */
#include "Classes/ProcessGuards.h"

#include "Platform/Folders/HostFolders.h"
#include "Runtime/Utilities/LogAssert.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <exception>
#include <fcntl.h>
#include <new>
#include <string>
#include <sys/resource.h>
#include <system_error>
#include <unistd.h>

namespace
{
// Runs as the terminate handler: the exception in flight is rethrown into a local try block,
// because its type can be told only by catching it. Terminate can also be reached with no
// exception at all, and then the initial text stands.
[[noreturn]] void StopOnUncaughtException()
{
    std::string what = "an unknown exception";
    bool memory = false;
    if (std::exception_ptr current = std::current_exception())
    {
        try
        {
            std::rethrow_exception(current);
        }
        catch (const std::bad_alloc&)
        {
            memory = true;
            what = "an allocation failed";
        }
        catch (const std::system_error& error)
        {
            // A thread that cannot be started reports resource_unavailable_try_again, so that code
            // counts as memory running out too.
            memory = error.code() == std::errc::resource_unavailable_try_again || error.code() == std::errc::not_enough_memory;
            what = error.what();
        }
        catch (const std::exception& error)
        {
            what = error.what();
        }
        catch (...)
        {
        }
    }
    ConsoleErrorPrintf("ilvar-player: %s (%s); stopping\n", memory ? "out of memory" : "stopped by an uncaught exception", what.c_str());
    CloseConsoleLogFile();
    // Not exit(): the static destructors would run while other threads still use what they end.
    _exit(1);
}
} // namespace

void InstallProcessGuards()
{
    // In ascending order, each closed one is the lowest free number and /dev/null takes it.
    for (int descriptor = STDIN_FILENO; descriptor <= STDERR_FILENO; ++descriptor)
    {
        if (fcntl(descriptor, F_GETFD) != -1 || errno != EBADF)
            continue;
        const int opened = open("/dev/null", descriptor == STDIN_FILENO ? O_RDONLY : O_WRONLY);
        // Needed only when open returned another number than the closed one; dup2 then fills the
        // right slot and the spare is closed.
        if (opened >= 0 && opened != descriptor)
        {
            dup2(opened, descriptor);
            close(opened);
        }
    }
    signal(SIGXFSZ, SIG_IGN);
    std::set_terminate(&StopOnUncaughtException);
}

bool KeepDriverCacheOffFullDisk(int64_t neededBytes)
{
    if (getenv("MESA_SHADER_CACHE_DISABLE") != nullptr)
        return false;
    const std::string folder = GetGraphicsDriverCacheFolder();
    const int64_t free = GetFreeBytesForFolder(folder);
    // A negative figure is no measure of the space and leaves the cache on.
    if (free < 0 || free >= neededBytes)
        return false;
    setenv("MESA_SHADER_CACHE_DISABLE", "true", 1);
    WarningString("The cache folder " + folder + " has " + std::to_string(free / 1024) + " KB free: the graphics driver runs without its shader cache");
    return true;
}

bool EnsureFileDescriptors(int needed)
{
    rlimit limit;
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur >= rlim_t(needed))
        return true;
    if (limit.rlim_max == RLIM_INFINITY || limit.rlim_max >= rlim_t(needed))
    {
        limit.rlim_cur = rlim_t(needed);
        if (setrlimit(RLIMIT_NOFILE, &limit) == 0)
            return true;
    }
    ConsoleErrorPrintf("ilvar-player: at most %llu files may be open at once (ulimit -n); the player needs %d\n",
                       (unsigned long long)limit.rlim_cur, needed);
    return false;
}
