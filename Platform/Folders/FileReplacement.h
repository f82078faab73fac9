#pragma once
// Replacing a file whole: the bytes go to a temporary file beside it ("<file>.saving.XXXXXX",
// locked while it is written), which is then renamed over it. A reader (another process too)
// sees the old file or the new one whole; a write that fails (a full disk, the file size limit)
// leaves the old file as it was and no temporary file. A process killed while it writes leaves
// its temporary file: the next replacement of the same file removes it, and the unlocked ones of
// the earlier scheme ("<file>.tmp<process>", of a process that is gone). Any thread; nothing
// here depends on the engine.

#include <cstddef>
#include <string>
#include <sys/types.h>

struct FileReplacementOptions
{
    // The new file's permissions, whatever the umask.
    mode_t mode = 0644;
    // The bytes reach the disk before the rename (for files that cannot be made again).
    bool flush = false;
    // The missing folders of the path are made first.
    bool makeFolders = false;
};

// False with the failing step and its reason in error (when given): "create: ", "write: ",
// "flush: ", "close: " or "rename: " and the system's text.
bool ReplaceFileAtomically(const std::string& path, const void* data, size_t count, const FileReplacementOptions& options,
                           std::string* error = nullptr);

// The first half of a replacement, for a set of files replaced together: writes the bytes to a
// new temporary file beside path (closed, permissions 0644) and answers its name in temporary.
// The caller renames it over path, or removes it. It is not locked: a replacement of the same
// path meanwhile may remove it. Errors as ReplaceFileAtomically's.
bool WriteReplacementBeside(const std::string& path, const void* data, size_t count, std::string& temporary, std::string* error = nullptr);

// Removes the temporary files replacements of path left unfinished; answers how many. One being
// written by a running replacement (this process's or another's) is kept.
int RemoveUnfinishedReplacements(const std::string& path);

// A name such a replacement gives its temporary file (of either scheme), for folder watchers.
bool IsUnfinishedReplacementName(const std::string& name);
