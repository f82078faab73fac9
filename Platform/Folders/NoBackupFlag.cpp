/*
 * Sets, removes and tests one extended attribute on a path; each call goes straight to the file
 * system, and a failed system call comes back as false.
 */
#include "Platform/Folders/NoBackupFlag.h"

#include <sys/xattr.h>

namespace
{
const char* const kNoBackupAttribute = "user.com.apple.MobileBackup";
}

bool SetNoBackupFlag(const std::string& path)
{
    const unsigned char value = 1;
    return setxattr(path.c_str(), kNoBackupAttribute, &value, 1, 0) == 0;
}

bool ClearNoBackupFlag(const std::string& path)
{
    return removexattr(path.c_str(), kNoBackupAttribute) == 0;
}

bool HasNoBackupFlag(const std::string& path)
{
    unsigned char value = 0;
    return getxattr(path.c_str(), kNoBackupAttribute, &value, 1) == 1 && value == 1;
}
