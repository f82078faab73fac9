/*
 * Works out the application's folders as text from a settable root, the XDG variables or HOME, in
 * that order. The root, the bundle override and the executable's folder share one mutex-guarded
 * state, while the environment is read again on each call. An unknown home folder travels through
 * the joins as an empty string, which callers must check before using a path.
 */
#include "Platform/Folders/HostFolders.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <mutex>
#include <sys/statvfs.h>
#include <unistd.h>

namespace
{
// The application's own folder inside the user's XDG data and cache folders.
const char* const kApplicationFolderName = "ilvar";

struct HostFolderState
{
    std::mutex mutex;
    std::string root;
    std::string bundleOverride;
    std::string executableFolder; // read once
    bool executableFolderRead = false;
};

// Built on first use, so a call from another file's static initialiser still finds a constructed
// mutex.
HostFolderState& State()
{
    static HostFolderState state;
    return state;
}

std::string Join(const std::string& a, const char* b)
{
    // An empty base stays empty; otherwise an unknown home folder would turn into "/ilvar" at the
    // top of the file system.
    if (a.empty())
        return std::string();
    if (a.back() == '/')
        return a + b;
    return a + "/" + b;
}

std::string WithoutTrailingSlash(std::string path)
{
    // Stops at one character so that the root folder survives: "/a//" becomes "/a", but "//"
    // becomes "/".
    while (path.size() > 1 && path.back() == '/')
        path.pop_back();
    return path;
}

// The XDG variable when it holds an absolute path (relative values are invalid and ignored),
// else the home folder joined with the fallback; empty without a home folder. A relative HOME
// is no home folder either: saves under it would move with the working folder of each start.
std::string XdgFolder(const char* variable, const char* homeFallback)
{
    const char* value = getenv(variable);
    if (value != nullptr && value[0] == '/')
        return WithoutTrailingSlash(value);
    const char* home = getenv("HOME");
    if (home == nullptr || home[0] != '/')
        return std::string();
    return Join(WithoutTrailingSlash(home), homeFallback);
}

std::string ReadExecutableFolder()
{
    char buffer[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", buffer, sizeof(buffer) - 1);
    if (length <= 0)
        return std::string();
    // readlink writes no terminating zero, so the text is taken by the returned length.
    std::string path(buffer, size_t(length));
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return std::string();
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

std::string CurrentRoot()
{
    // Answers a copy made under the lock, which is released on return; callers join paths without
    // holding it.
    HostFolderState& state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    return state.root;
}

// <root>/underRoot with a root set; else the XDG folder / "ilvar" / underXdg (when given).
std::string UserFolder(const char* underRoot, const char* xdgVariable, const char* homeFallback, const char* underXdg)
{
    // A root replaces the whole XDG layout, application folder included: root "/t" gives caches
    // "/t/Library/Caches", while XDG_CACHE_HOME "/c" without a root gives "/c/ilvar".
    const std::string root = CurrentRoot();
    if (!root.empty())
        return Join(root, underRoot);
    const std::string folder = Join(XdgFolder(xdgVariable, homeFallback), kApplicationFolderName);
    return underXdg ? Join(folder, underXdg) : folder;
}
} // namespace

void SetHostFolderRoot(const std::string& root)
{
    HostFolderState& state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    state.root = root.empty() ? root : WithoutTrailingSlash(root);
}

std::string GetHostFolderRoot() { return CurrentRoot(); }

void SetApplicationBundlePath(const std::string& path)
{
    HostFolderState& state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    state.bundleOverride = path.empty() ? path : WithoutTrailingSlash(path);
}

std::string GetApplicationBundlePath()
{
    HostFolderState& state = State();
    std::lock_guard<std::mutex> lock(state.mutex);
    if (!state.bundleOverride.empty())
        return state.bundleOverride;
    // The flag is kept apart from the text so that a failed read, which leaves it empty, is not
    // tried again.
    if (!state.executableFolderRead)
    {
        state.executableFolder = ReadExecutableFolder();
        state.executableFolderRead = true;
    }
    return state.executableFolder;
}

std::string GetUserDataFolder()
{
    const std::string root = CurrentRoot();
    return !root.empty() ? root : Join(XdgFolder("XDG_DATA_HOME", ".local/share"), kApplicationFolderName);
}

void GetDocumentsDirectory(std::string& out) { out = UserFolder("Documents", "XDG_DATA_HOME", ".local/share", "Documents"); }

void GetLibraryDirectory(std::string& out) { out = UserFolder("Library", "XDG_DATA_HOME", ".local/share", "Library"); }

void GetCachesDirectory(std::string& out) { out = UserFolder("Library/Caches", "XDG_CACHE_HOME", ".cache", nullptr); }

std::string GetDocumentsPath()
{
    std::string path;
    GetDocumentsDirectory(path);
    return path;
}

std::string GetCachesPath()
{
    std::string path;
    GetCachesDirectory(path);
    return path;
}

std::string GetUserLibraryFolder()
{
    std::string path;
    GetLibraryDirectory(path);
    return path;
}

std::string GetGraphicsDriverCacheFolder()
{
    const char* own = getenv("MESA_SHADER_CACHE_DIR");
    if (own != nullptr && own[0] == '/')
        return WithoutTrailingSlash(own);
    return XdgFolder("XDG_CACHE_HOME", ".cache");
}

int64_t GetFreeBytesForFolder(const std::string& folder)
{
    if (folder.empty() || folder[0] != '/')
        return -1;
    // A folder not made yet will be made in the nearest one that exists.
    std::string at = WithoutTrailingSlash(folder);
    // Climbs one folder per turn, only while the path does not exist: "/a/b" tries "/a", then "/".
    // The leading "/" checked above means rfind finds a slash each time, and the stop at "/" ends
    // the loop.
    for (;;)
    {
        struct statvfs info;
        // f_bavail counts blocks of f_frsize bytes; both are widened first so that the product is
        // computed in 64 bits.
        if (statvfs(at.c_str(), &info) == 0)
            return int64_t(info.f_bavail) * int64_t(info.f_frsize);
        if (errno != ENOENT || at == "/")
            return -1;
        const size_t slash = at.rfind('/');
        at = slash == 0 ? std::string("/") : at.substr(0, slash);
    }
}
