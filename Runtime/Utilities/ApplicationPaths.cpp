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

std::string GetDataPath() { return AppendPathName(GetApplicationBundlePath(), "Data"); }

std::string GetStreamingAssetsPath() { return AppendPathName(GetDataPath(), "Raw"); }

std::string GetPersistentDataPath() { return ExistingFolderOrEmpty(GetDocumentsPath()); }

std::string GetTemporaryCachePath() { return ExistingFolderOrEmpty(GetCachesPath()); }
