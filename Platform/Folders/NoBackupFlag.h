#pragma once
// The do-not-back-up mark on a file: the extended attribute "user.com.apple.MobileBackup"
// holding the single byte 1 (the "user." namespace is the one unprivileged processes may
// write). File systems without extended attributes (tmpfs on some kernels) refuse it; callers
// ignore the result, so a missing mark never stops them.

#include <string>

// True when the mark was set (or removed); false when the file system refused.
bool SetNoBackupFlag(const std::string& path);
bool ClearNoBackupFlag(const std::string& path);
// True when the file carries the mark with the value 1.
bool HasNoBackupFlag(const std::string& path);

// The same operations under the names the download cache uses; results ignored there.
inline void ExcludeFromBackup(const std::string& path) { SetNoBackupFlag(path); }
inline void IncludeInBackup(const std::string& path) { ClearNoBackupFlag(path); }
