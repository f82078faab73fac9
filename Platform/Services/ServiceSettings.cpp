#include "Platform/Services/ServiceSettings.h"

#include "Platform/Folders/HostFolders.h"
#include "Platform/Services/ServiceFiles.h"

#include <nlohmann/json.hpp>

#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <unistd.h>

namespace
{
std::mutex gSettingsMutex;
std::string gSettingsFile;
std::string gDefaultsFile;

// The section of one settings file through the checked reader; an empty object when the file or
// the section is missing.
nlohmann::json ReadSettingsObjectOf(const std::string& path, const std::string& name)
{
    if (path.empty())
        return nlohmann::json::object();
    const nlohmann::json settings = ReadServiceJsonFile(path);
    if (!settings.is_object())
    {
        if (!settings.is_discarded())
            WarnServiceFile(path, "not an object; the file is ignored");
        return nlohmann::json::object();
    }
    ServiceFields fields(settings, path);
    return fields.Object(name.c_str());
}
} // namespace

void SetServiceSettingsDefaultsFile(const std::string& path)
{
    std::lock_guard<std::mutex> lock(gSettingsMutex);
    gDefaultsFile = path;
}

void SetServiceSettingsFile(const std::string& path)
{
    std::lock_guard<std::mutex> lock(gSettingsMutex);
    gSettingsFile = path;
}

std::string GetServiceSettingsFile()
{
    std::lock_guard<std::mutex> lock(gSettingsMutex);
    if (!gSettingsFile.empty())
        return gSettingsFile;
    const std::string library = GetUserLibraryFolder();
    return library.empty() ? std::string() : library + "/Services.json";
}

// The user's own section, else the Data folder's (the game's shipped settings).
nlohmann::json ReadServiceSettingsObject(const std::string& name)
{
    nlohmann::json own = ReadSettingsObjectOf(GetServiceSettingsFile(), name);
    if (!own.empty())
        return own;
    std::string defaults;
    {
        std::lock_guard<std::mutex> lock(gSettingsMutex);
        defaults = gDefaultsFile;
    }
    return ReadSettingsObjectOf(defaults, name);
}

std::string ReadServiceSettingsSection(const std::string& name)
{
    const nlohmann::json section = ReadServiceSettingsObject(name);
    return section.empty() ? std::string() : section.dump();
}

bool WriteServiceFileAtomically(const std::string& path, const std::string& contents)
{
    // A fresh user folder has no library folder yet: the store would be lost.
    const std::filesystem::path parent = std::filesystem::path(path).parent_path();
    std::error_code ignored;
    if (!parent.empty())
        std::filesystem::create_directories(parent, ignored);
    const std::string temporary = path + ".tmp" + std::to_string(getpid());
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    size_t written = 0;
    while (written < contents.size())
    {
        const ssize_t n = ::write(fd, contents.data() + written, contents.size() - written);
        if (n <= 0)
            break;
        written += size_t(n);
    }
    const bool complete = written == contents.size() && ::fsync(fd) == 0;
    if (::close(fd) != 0 || !complete || std::rename(temporary.c_str(), path.c_str()) != 0)
    {
        std::remove(temporary.c_str());
        return false;
    }
    return true;
}
