/*
 * Joins, splits and compares path texts by their characters alone, so "." and ".." components get
 * no special treatment. PathToAbsolutePath builds on IsAbsolutePath and AppendPathName to put the
 * shared base folder in front of relative paths.
 */
#include "Runtime/Utilities/PathNameUtility.h"
#include "Runtime/Utilities/Word.h"

namespace
{
// GetBaseFolder hands out a reference to this string, so a caller that keeps it sees later
// changes.
std::string gBaseFolder;

} // namespace

std::string AppendPathName(const std::string& a, const std::string& b)
{
    if (a.empty())
        return b;
    if (b.empty())
        return a;
    const bool aEndsWithSlash = a.back() == '/';
    const bool bStartsWithSlash = b.front() == '/';
    // Dropping one of two meeting slashes leaves a single separator: "a/" and "/b" give "a/b".
    if (aEndsWithSlash && bStartsWithSlash)
        return a + b.substr(1);
    if (aEndsWithSlash || bStartsWithSlash)
        return a + b;
    return a + "/" + b;
}

std::string AppendPathNameExtension(const std::string& name, const std::string& extension)
{
    if (extension.empty())
        return name;
    return name + "." + extension;
}

std::string GetPathNameExtension(const std::string& path)
{
    // i stays one past the character examined, so the unsigned count ends at 0 without wrapping.
    // "a.tar.gz" gives "gz"; "a.b/c" stops at the slash and gives nothing.
    for (size_t i = path.size(); i > 0; --i)
    {
        const char c = path[i - 1];
        if (c == '/')
            break;
        if (c == '.')
            return path.substr(i);
    }
    return std::string();
}

std::string DeletePathNameExtension(const std::string& path)
{
    const size_t dot = path.rfind('.');
    if (dot == std::string::npos)
        return path;
    // A dot before the last slash belongs to a folder name: "a.b/c" has its dot at 1 and slash at
    // 3, so it stays whole.
    const size_t slash = path.rfind('/');
    if (slash != std::string::npos && slash > dot)
        return path;
    return path.substr(0, dot);
}

std::string DeleteLastPathNameComponent(const std::string& path)
{
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return std::string();
    return path.substr(0, slash);
}

std::string GetLastPathNameComponent(const std::string& path)
{
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return path;
    return path.substr(slash + 1);
}

bool IsPathPrefix(const std::string& path, const std::string& prefix)
{
    if (path.size() < prefix.size())
        return false;
    for (size_t i = 0; i < prefix.size(); ++i)
    {
        if (ToLower(path[i]) != ToLower(prefix[i]))
            return false;
    }
    // "data" is a prefix of "data/x" but not of "database". The index is in range because the path
    // is longer than the prefix once the first test fails.
    return path.size() == prefix.size() || prefix.empty() || path[prefix.size()] == '/';
}

std::string ConvertSeparatorsToPlatform(const std::string& path) { return path; }

bool IsAbsolutePath(const std::string& path) { return !path.empty() && path[0] == '/'; }

std::string PathToAbsolutePath(const std::string& path)
{
    if (IsAbsolutePath(path))
        return path;
    // While the base folder is empty, the join returns the relative path as it came.
    return AppendPathName(gBaseFolder, path);
}

const std::string& GetBaseFolder() { return gBaseFolder; }
void SetBaseFolder(const std::string& path) { gBaseFolder = path; }
void ClearBaseFolder() { gBaseFolder.clear(); }
