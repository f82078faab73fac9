#pragma once
// The file that keeps the application domain of a user-defaults store between runs.
//
// Layout, little-endian:
//   0   8 bytes  "ILVARDEF"
//   8   u32      format version, 1
//   12  u32      CRC-32 (the zlib polynomial) of every byte from offset 16 to the end
//   16  u64      byte count from offset 24 to the end
//   24  u32      entry count
//   28  entries (written in ascending byte order of their keys), each: u32 key length, key bytes, u8 kind, then
//         number (1): u8 type letter, 8 bytes (int64 for the integer letters, IEEE double for "f", "d")
//         text (2):   u32 length, bytes
//         list (3):   u32 count, then count × (u32 length, bytes)
// A file is taken whole or not at all: a wrong magic, version, size or checksum, an entry running
// past the end, an unknown kind or type letter, a repeated key or bytes left over refuse it.

#include "Platform/Defaults/UserDefaultsValue.h"

#include <cstddef>
#include <cstdint>
#include <string>

std::string EncodeUserDefaultsFile(const UserDefaultsDictionary& values);
// The bytes one entry adds to a file.
uint64_t UserDefaultsEntryBytes(const std::string& key, const UserDefaultsValue& value);
// False, with values emptied and the reason set, for anything but a whole, undamaged file.
bool DecodeUserDefaultsFile(const uint8_t* bytes, size_t size, UserDefaultsDictionary& values, std::string& reason);

// The largest file read or written (bytes): a file claiming more is refused as damaged before
// anything is allocated for it, and a store that would need more is not written.
const uint64_t kLargestUserDefaultsFileBytes = uint64_t(64) << 20;

enum UserDefaultsReadResult
{
    kUserDefaultsFileRead,
    kUserDefaultsFileMissing,    // no file: an empty store
    kUserDefaultsFileDamaged,    // read, but refused by the decoder
    kUserDefaultsFileUnreadable, // exists but cannot be opened or read
    kUserDefaultsFileUnavailable, // cannot be opened or read now for want of the process's own
                                  // resources (file descriptors, memory): nothing about the file
    kUserDefaultsFileForbidden,   // exists, but this user may not open it (its owner or mode,
                                  // or a folder on its way): nothing about what it holds
};
// values is empty unless the file was read; reason says why not.
UserDefaultsReadResult ReadUserDefaultsFile(const std::string& path, UserDefaultsDictionary& values, std::string& reason);

// The copy of the file kept beside it: path + ".previous", the last whole file written before
// the file's own replacement.
std::string PreviousUserDefaultsPath(const std::string& path);

// Makes the folder when missing; writes the values to the copy's place, then to path, each as a
// temporary file beside it, flushed to the disk and renamed over it; then flushes the folder.
// Until each rename the file it replaces stays whole, so a process stopped at any point leaves
// two whole files (the old ones, the new copy and the old file, or the new ones), and damage to
// one of them leaves the other. False with the error text when any step of the file at path fails
// (the temporary file is then removed); a copy that cannot be written only sets copyError (empty
// when the copy was written), and the file is still written.
bool WriteUserDefaultsFile(const std::string& path, const UserDefaultsDictionary& values, std::string& error, std::string& copyError);

// Removes the temporary files of writes that never reached their rename (the process was killed
// on the way), of the file at path and of its copy; the number removed. Only for a holder of the
// lock below: another process's write in progress has temporary files of the same names.
int RemoveUnfinishedUserDefaultsFiles(const std::string& path);

// Holds an exclusive lock (flock) on the folder of the file at path while alive, so that the
// stores of two processes on one file read, merge and write it one after the other. Makes the
// folder when missing. Waits at most about two seconds for another holder; after that, or where
// the folder cannot be opened or locked, it goes on without the lock (held() is false).
class UserDefaultsFileLock
{
public:
    explicit UserDefaultsFileLock(const std::string& path);
    ~UserDefaultsFileLock();
    UserDefaultsFileLock(const UserDefaultsFileLock&) = delete;
    UserDefaultsFileLock& operator=(const UserDefaultsFileLock&) = delete;
    bool held() const { return m_Held; }

private:
    int m_Fd;
    bool m_Held;
};
