/*
 * Serves ads from a folder of images. Each load lists the folder afresh, sorts the names and picks
 * one with a running counter, so images may come and go between loads. The folder comes from the
 * setter, else the settings, else the library folder. A prepared failure is used up before the
 * folder is read and leaves the counter alone. The state is plain globals without a lock.
 */
#include "Platform/Services/LocalAds.h"

#include "Platform/Folders/HostFolders.h"
#include "Platform/Services/ServiceFiles.h"
#include "Platform/Services/ServiceSettings.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <dirent.h>
#include <vector>

namespace
{
std::string gFolder;
size_t gNext = 0;
bool gFailNext = false;
LocalAdResult gFailure;

bool IsPNGName(const std::string& name)
{
    // The shortest accepted name has five characters, as "a.png"; the check also keeps the substr
    // below in range.
    if (name.size() < 5 || name[0] == '.')
        return false;
    std::string extension = name.substr(name.size() - 4);
    std::transform(extension.begin(), extension.end(), extension.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return extension == ".png";
}
} // namespace

void SetLocalAdFolder(const std::string& folder)
{
    gFolder = folder;
    gNext = 0;
}

std::string GetLocalAdFolder()
{
    if (!gFolder.empty())
        return gFolder;
    const std::string folder = ServiceFields(ReadServiceSettingsObject("ads"), GetServiceSettingsFile(), "ads").Text("folder");
    if (!folder.empty())
        return folder;
    const std::string library = GetUserLibraryFolder();
    return library.empty() ? std::string() : library + "/Ads";
}

void FailNextLocalAdLoad(int code, const std::string& description, const std::string& reason)
{
    gFailNext = true;
    gFailure = LocalAdResult();
    gFailure.errorCode = code;
    gFailure.errorDescription = description;
    gFailure.errorReason = reason;
}

LocalAdResult LoadLocalAd()
{
    if (gFailNext)
    {
        gFailNext = false;
        return gFailure;
    }
    std::vector<std::string> images;
    const std::string folder = GetLocalAdFolder();
    if (DIR* directory = folder.empty() ? nullptr : opendir(folder.c_str()))
    {
        while (dirent* entry = readdir(directory))
        {
            if (IsPNGName(entry->d_name))
                images.push_back(entry->d_name);
        }
        closedir(directory);
    }
    LocalAdResult result;
    if (images.empty())
    {
        result.errorCode = 3;
        result.errorDescription = "Ad inventory unavailable";
        result.errorReason = "The ad folder " + folder + " holds no images.";
        return result;
    }
    std::sort(images.begin(), images.end());
    result.loaded = true;
    // The counter is not wrapped; the remainder uses the present count, so with 3 images and gNext
    // 4 the index is 1.
    result.imagePath = folder + "/" + images[gNext % images.size()];
    ++gNext;
    return result;
}
