#include "Platform/Services/LocalURLOpener.h"

#include "Platform/Services/ServiceFiles.h"
#include "Platform/Services/ServiceSettings.h"

#include <nlohmann/json.hpp>

#include <cctype>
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

bool HasScheme(const std::string& url, const char* scheme)
{
    const std::string prefix = scheme;
    if (url.size() <= prefix.size())
        return false;
    for (size_t i = 0; i < prefix.size(); ++i)
    {
        if (std::tolower(static_cast<unsigned char>(url[i])) != prefix[i])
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
    pid_t child = 0;
    if (posix_spawnp(&child, program.c_str(), nullptr, nullptr, arguments, environ) != 0)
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
