#pragma once
// Files of bytes by position, whole-file helpers and folder operations. Relative paths resolve
// against the base folder (PathToAbsolutePath) unless said otherwise. Failures answer false, 0
// or empty; only the messages named below are logged (as errors).

#include <cstdint>
#include <cstdio>
#include <set>
#include <string>

enum FilePermission
{
    kReadPermission = 0,      // "rb"
    kWritePermission = 1,     // "wb", truncating
    kReadWritePermission = 2, // "r+b", the file must exist
    kAppendPermission = 3,    // "ab"
};

enum FileOpenOptions
{
    kFileOpenNormal = 0,
    kFileOpenQuiet = 1 << 0, // no message when the open fails
    kFileOpenRetry = 1 << 1, // up to 4 further attempts, 0.2 s apart
};

// A C stream for the resolved path in one of the four modes, or null. Only a regular file is
// opened (made when the mode makes files): a named pipe in its place is refused without waiting.
FILE* OpenFileWithMode(const std::string& path, int mode);

// One open file. Not shared between threads.
class File
{
public:
    File();
    // Closes a file the owner left open.
    ~File();
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    // Closes any open file first. Logs "Failed to open file at path: " and the path on failure
    // unless kFileOpenQuiet is given.
    bool Open(const std::string& path, int mode, int options = kFileOpenNormal);
    // Bytes read from the current position: fewer than asked at the end of the file; 0 on a
    // read error, which leaves the position -1.
    size_t Read(void* buffer, size_t count);
    // The same from a byte offset; the position becomes -1 after a failed seek or read.
    size_t Read(int64_t position, void* buffer, size_t count);
    // True when every byte was written; a short write leaves the position -1.
    bool Write(const void* data, size_t count);
    // The same at a byte offset; the position becomes -1 after a failed seek or a short write.
    bool Write(int64_t position, const void* data, size_t count);
    // Always true; logs "Closing file " and the path when the stream fails to close.
    bool Close();

    bool IsOpen() const { return m_File != nullptr; }
    // Byte offset of the next access; -1 after a failed positioned access.
    int64_t GetPosition() const { return m_Position; }
    const std::string& GetPath() const { return m_Path; }
    // The open stream, for file locks; null when closed.
    FILE* GetHandle() const { return m_File; }

private:
    enum LastAccess { kNoAccess, kReadAccess, kWriteAccess };
    bool SeekTo(int64_t position);
    void BeforeAccess(LastAccess access);

    int64_t m_Position;
    std::string m_Path;
    FILE* m_File;
    // A stream that switches between reading and writing must be repositioned in between.
    LastAccess m_LastAccess;
};

// Size in bytes of a regular file; 0 when it cannot be opened or is not a regular file.
int64_t GetFileLength(const std::string& path);
// Reads count bytes from byte start on into the buffer; true only when the file holds them all
// and all were read (a negative start reads nothing).
bool ReadFromFile(const std::string& path, void* buffer, int64_t start, size_t count);
// The whole file; false with the text emptied when it cannot be read to its end or holds more
// than 1 GB.
bool ReadStringFromFile(std::string* text, const std::string& path);
// Creates or truncates the file and writes the bytes; false when opening, writing or closing fails.
bool WriteBytesToFile(const void* data, size_t count, const std::string& path);
inline bool WriteFileBytes(const void* data, size_t count, const std::string& path) { return WriteBytesToFile(data, count, path); }
// Writes the bytes to a new file beside path and renames it over path (ReplaceFileAtomically): a
// reader (another process too) sees the old file or the new one whole, a write that fails (a full
// disk, the file size limit) leaves the old file as it was and no new one, and what a killed
// process left beside the file is removed. False with the failing step and its reason in error
// (when given). Not flushed to the disk: for files that may be made again.
bool ReplaceFileWithBytes(const void* data, size_t count, const std::string& path, std::string* error = nullptr);

// A regular file (respectively a folder) exists at the resolved path, following links.
bool IsFileCreated(const std::string& path);
bool IsDirectoryCreated(const std::string& path);
// False when a file of that name exists, true when the folder exists already, else makes it
// with permissions 0755 and answers whether that worked.
bool CreateDirectory(const std::string& path);
// Makes the missing parent folders first; false when one of them is a file or cannot be made.
bool CreateDirectoryRecursive(const std::string& path);
// Why the folder cannot be made, for a message: "a file is in the place of the folder <path>" (it
// or one above it), or the place above it that this user cannot write to and why.
std::string FolderCreationProblem(const std::string& path);
// Adds AppendPathName(path as given, name) for each entry of the folder, skipping "." and ".."
// and ignored names (empty, starting with ".", "cvs" in any case, ending with "~", ending with
// ".tmp" in any case); false when the folder cannot be opened.
bool GetFolderContentsAtPath(const std::string& path, std::set<std::string>& paths);
// A file, or a folder with everything in it (links are removed, not followed); true on complete
// success.
bool DeleteFileOrDirectory(const std::string& path);
// A folder is in use when any entry, recursively, is; a regular file when it cannot be opened
// for reading (logged) or another holder has a lock on it; anything else is not in use.
// Links to folders inside a folder are not followed.
bool IsFileOrDirectoryInUse(const std::string& path);
