#pragma once
// Path texts: '/'-separated, no file-system access. Also the process-wide base folder against
// which relative paths resolve (the data folder while the engine runs).

#include <string>

std::string AppendPathName(const std::string& a, const std::string& b);
// name alone when the extension is empty, else name "." extension.
std::string AppendPathNameExtension(const std::string& name, const std::string& extension);
// The text after the last "." of the last component, without the "."; empty when none.
std::string GetPathNameExtension(const std::string& path);
std::string DeletePathNameExtension(const std::string& path);
// The text before the last "/", empty when there is none.
std::string DeleteLastPathNameComponent(const std::string& path);
// The text after the last "/", the whole path when there is none.
std::string GetLastPathNameComponent(const std::string& path);
// The path starts with the prefix (ASCII case ignored) at a component boundary.
bool IsPathPrefix(const std::string& path, const std::string& prefix);
// '/' is the separator on this host: the path comes back unchanged.
std::string ConvertSeparatorsToPlatform(const std::string& path);

// Not empty and starts with "/".
bool IsAbsolutePath(const std::string& path);
// An absolute path unchanged, else the base folder joined with it.
std::string PathToAbsolutePath(const std::string& path);

// The base folder is set at engine start and emptied at shutdown; main thread only, while no
// other thread resolves paths.
const std::string& GetBaseFolder();
void SetBaseFolder(const std::string& path);
void ClearBaseFolder();
inline void SetApplicationDataPath(const std::string& path) { SetBaseFolder(path); }
