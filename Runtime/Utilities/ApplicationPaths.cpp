#include "Runtime/Utilities/ApplicationPaths.h"
#include "Platform/Folders/HostFolders.h"
#include "Runtime/Utilities/File.h"
#include "Runtime/Utilities/PathNameUtility.h"

namespace
{
std::string ExistingFolderOrEmpty(const std::string& path)
{
    if (path.empty() || !CreateDirectoryRecursive(path))
        return std::string();
    return path;
}
} // namespace

// The Data folder the player reads: the bundle's own, or the one the player was given instead.
std::string GetDataPath()
{
    const std::string& folder = GetBaseFolder();
    return folder.empty() ? AppendPathName(GetApplicationBundlePath(), "Data") : folder;
}

std::string GetStreamingAssetsPath() { return AppendPathName(GetDataPath(), "Raw"); }

std::string GetPersistentDataPath() { return ExistingFolderOrEmpty(GetDocumentsPath()); }

std::string GetTemporaryCachePath() { return ExistingFolderOrEmpty(GetCachesPath()); }
