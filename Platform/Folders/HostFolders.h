#pragma once
// The host's standard folders of the application, as texts without a trailing "/".
//
// Documents, library and caches come from one root. With no root set they follow the user's
// XDG folders:
//   documents  $XDG_DATA_HOME/ilvar/Documents   (~/.local/share when the variable is unset)
//   library    $XDG_DATA_HOME/ilvar/Library
//   caches     $XDG_CACHE_HOME/ilvar            (~/.cache when the variable is unset)
// With a root set (tests, the player's command line):
//   documents  <root>/Documents,  library  <root>/Library,  caches  <root>/Library/Caches
// A folder is empty when neither a root nor a home folder is known (HOME unset, empty or relative). None of these creates a
// folder; callers make the ones they use. Any thread may call them.

#include <cstdint>
#include <string>

// An empty root goes back to the XDG folders.
void SetHostFolderRoot(const std::string& root);
std::string GetHostFolderRoot();

// The application bundle: the folder that holds the running executable unless one was set.
// An empty path goes back to the executable's folder.
void SetApplicationBundlePath(const std::string& path);
std::string GetApplicationBundlePath();

// The player's own folder of the user's data ($XDG_DATA_HOME/ilvar, or the root): its log lives there.
std::string GetUserDataFolder();
void GetDocumentsDirectory(std::string& out);
void GetLibraryDirectory(std::string& out);
void GetCachesDirectory(std::string& out);

// The same folders under the names the engine's loaders use.
std::string GetDocumentsPath();
std::string GetCachesPath();
std::string GetUserLibraryFolder();

// Where the graphics driver keeps its shader cache: $MESA_SHADER_CACHE_DIR, else the user's cache
// folder ($XDG_CACHE_HOME, ~/.cache); empty when none is known.
std::string GetGraphicsDriverCacheFolder();
// The bytes an unprivileged writer may still add on the file system of the folder, or of its
// nearest existing parent when it is not made yet; -1 when that cannot be told.
int64_t GetFreeBytesForFolder(const std::string& folder);
