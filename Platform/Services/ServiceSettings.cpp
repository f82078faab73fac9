#include "Platform/Services/ServiceSettings.h"

#include "Platform/Folders/FileReplacement.h"
#include "Platform/Folders/HostFolders.h"
#include "Platform/Services/ServiceFiles.h"

#include <nlohmann/json.hpp>

#include <mutex>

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

bool WriteServiceFileAtomically(const std::string& path, const std::string& contents, std::string* error)
{
    // A file another user's run left, which this one could not read either: it may hold every
    // record kept so far, which a store of this run's alone would replace.
    if (IsServiceFileForbidden(path))
    {
        if (error != nullptr)
            *error = "the file there cannot be read by this user and is left as it is";
        return false;
    }
    // A fresh user folder has no library folder yet: the store would be lost.
    FileReplacementOptions options;
    options.flush = true;
    options.makeFolders = true;
    return ReplaceFileAtomically(path, contents.data(), contents.size(), options, error);
}
