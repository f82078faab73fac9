#include "Platform/Services/LocalURLOpener.h"

#include "Platform/Services/ServiceFiles.h"
#include "Platform/Services/ServiceSettings.h"

#include <nlohmann/json.hpp>

#include <csignal>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>

extern char** environ;

namespace
{
std::string gProgram;
int gLaunchAllowed = -1;

bool LaunchAllowed()
{
    if (gLaunchAllowed >= 0)
        return gLaunchAllowed != 0;
    const nlohmann::json settings = ReadServiceSettingsObject("openURL");
    return ServiceFields(settings, GetServiceSettingsFile(), "openURL").Bool("launch", false);
}

// The scheme compared in ASCII: the C library's case mapping follows the user's locale, where
// "I" may not lower to "i".
bool HasScheme(const std::string& url, const char* scheme)
{
    const std::string prefix = scheme;
    if (url.size() <= prefix.size())
        return false;
    for (size_t i = 0; i < prefix.size(); ++i)
    {
        const char c = url[i];
        if ((c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c) != prefix[i])
            return false;
    }
    return true;
}
} // namespace

bool IsOpenableURL(const std::string& url)
{
    if (url.empty() || url[0] == '-')
        return false;
    for (unsigned char c : url)
    {
        if (c <= 0x20 || c == 0x7f)
            return false;
    }
    return HasScheme(url, "http://") || HasScheme(url, "https://") || HasScheme(url, "mailto:");
}

void SetURLOpenerProgram(const std::string& program)
{
    gProgram = program;
}

void SetURLLaunchAllowed(int allowed)
{
    gLaunchAllowed = allowed;
}

bool OpenURLLocally(const std::string& url, bool windowed, std::string& reason)
{
    if (!windowed)
    {
        reason = "headless";
        return false;
    }
    if (!LaunchAllowed())
    {
        reason = "launching is not allowed by the settings";
        return false;
    }
    if (!IsOpenableURL(url))
    {
        reason = "not an http, https or mailto URL";
        return false;
    }
    const std::string program = gProgram.empty() ? "xdg-open" : gProgram;
    char* const arguments[] = {const_cast<char*>(program.c_str()), const_cast<char*>(url.c_str()), nullptr};
    // The opener (and the browser it starts) gets the default actions of the signals this process
    // ignores for itself, which an ignored signal would otherwise keep across the exec: a broken
    // pipe (the scripting runtime ignores it) and a write past the file size limit (the player
    // ignores it), and no blocked signal of the calling thread.
    posix_spawnattr_t attributes;
    if (posix_spawnattr_init(&attributes) != 0)
    {
        reason = program + " could not be started";
        return false;
    }
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigaddset(&defaults, SIGXFSZ);
    sigset_t unblocked;
    sigemptyset(&unblocked);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setsigmask(&attributes, &unblocked);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    pid_t child = 0;
    const int spawned = posix_spawnp(&child, program.c_str(), nullptr, &attributes, arguments, environ);
    posix_spawnattr_destroy(&attributes);
    if (spawned != 0)
    {
        reason = program + " could not be started";
        return false;
    }
    // The opener returns at once or hands over to a browser; its exit is collected off the main thread.
    std::thread([child] {
        int status = 0;
        waitpid(child, &status, 0);
    }).detach();
    reason.clear();
    return true;
}
