#include "Runtime/Utilities/File.h"
#include "Platform/Folders/FileReplacement.h"
#include "Runtime/Utilities/Word.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/PathNameUtility.h"

#include <cerrno>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
// An open that may fail while another process holds the file is tried this many times more.
const int kOpenRetries = 4;
const double kOpenRetryDelaySeconds = 0.2;

const char* const kModeTexts[] = {"rb", "wb", "r+b", "ab"};

bool EqualsIgnoringCase(const char* a, size_t length, const char* b)
{
    for (size_t i = 0; i < length; ++i)
    {
        if (b[i] == '\0' || ToLower(a[i]) != ToLower(b[i]))
            return false;
    }
    return b[length] == '\0';
}

bool IsIgnoredFolderEntry(const char* name)
{
    const size_t length = strlen(name);
    if (length == 0 || name[0] == '.')
        return true;
    if (EqualsIgnoringCase(name, length, "cvs"))
        return true;
    if (name[length - 1] == '~')
        return true;
    return length >= 4 && EqualsIgnoringCase(name + length - 4, 4, ".tmp");
}

bool IsDotOrDotDot(const char* name)
{
    return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

// absolutePath is already resolved; entries are joined to it, so they need no resolution.
bool DeleteResolved(const std::string& absolutePath)
{
    struct stat status;
    if (lstat(absolutePath.c_str(), &status) != 0)
        return false;
    if (!S_ISDIR(status.st_mode))
        return unlink(absolutePath.c_str()) == 0;

    DIR* folder = opendir(absolutePath.c_str());
    if (folder == nullptr)
        return false;
    while (dirent* entry = readdir(folder))
    {
        if (IsDotOrDotDot(entry->d_name))
            continue;
        if (!DeleteResolved(AppendPathName(absolutePath, entry->d_name)))
        {
            closedir(folder);
            return false;
        }
    }
    closedir(folder);
    return rmdir(absolutePath.c_str()) == 0;
}

bool IsInUse(const std::string& path, bool followLinkedFolder)
{
    const std::string absolutePath = PathToAbsolutePath(path);
    struct stat status;
    if (stat(absolutePath.c_str(), &status) != 0)
        return false;
    if (S_ISDIR(status.st_mode))
    {
        // A link back to an enclosing folder would recurse without end.
        struct stat linkStatus;
        if (!followLinkedFolder && lstat(absolutePath.c_str(), &linkStatus) == 0 && S_ISLNK(linkStatus.st_mode))
            return false;
        std::set<std::string> entries;
        if (!GetFolderContentsAtPath(path, entries))
            return false;
        for (const std::string& entry : entries)
        {
            if (IsInUse(entry, false))
                return true;
        }
        return false;
    }
    if (!S_ISREG(status.st_mode))
        return false;

    File file;
    if (!file.Open(path, kReadPermission, kFileOpenNormal))
        return true;
    const int descriptor = fileno(file.GetHandle());
    const bool locked = flock(descriptor, LOCK_EX | LOCK_NB) == 0;
    if (locked)
        flock(descriptor, LOCK_UN);
    file.Close();
    return !locked;
}

// Files up to this size are read into one block sized by their length (bytes).
const off_t kLargestLengthHint = off_t(64) << 20;
// Larger files are not read whole (bytes): a sparse file or a damaged length would take the heap.
const off_t kLargestWholeFileBytes = off_t(1) << 30;
} // namespace

FILE* OpenFileWithMode(const std::string& path, int mode)
{
    if (mode < kReadPermission || mode > kAppendPermission)
        return nullptr;
    static const int kOpenFlags[] = {O_RDONLY, O_WRONLY | O_CREAT | O_TRUNC, O_RDWR, O_WRONLY | O_CREAT | O_APPEND};
    // Only regular files are read and written: a named pipe in a file's place would hold the open
    // until a peer comes (so it is opened without waiting), and a folder or a device has no
    // length to judge its bytes by.
    const int fd = open(PathToAbsolutePath(path).c_str(), kOpenFlags[mode] | O_CLOEXEC | O_NONBLOCK, 0666);
    if (fd < 0)
        return nullptr;
    struct stat status;
    if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0)
    {
        close(fd);
        errno = EINVAL;
        return nullptr;
    }
    FILE* stream = fdopen(fd, kModeTexts[mode]);
    if (stream == nullptr)
        close(fd);
    return stream;
}

File::File() : m_Position(0), m_File(nullptr), m_LastAccess(kNoAccess) {}

File::~File()
{
    if (m_File != nullptr)
        fclose(m_File);
}

bool File::Open(const std::string& path, int mode, int options)
{
    Close();
    m_Path = path;
    for (int attempt = 0;; ++attempt)
    {
        m_File = OpenFileWithMode(path, mode);
        if (m_File != nullptr)
        {
            m_LastAccess = kNoAccess;
            m_Position = 0;
            if (mode == kAppendPermission)
            {
                // Appending writes at the end: report that offset as the position.
                fseeko(m_File, 0, SEEK_END);
                m_Position = int64_t(ftello(m_File));
            }
            return true;
        }
        if (!(options & kFileOpenRetry) || attempt >= kOpenRetries)
            break;
        Thread::Sleep(kOpenRetryDelaySeconds);
    }
    if (!(options & kFileOpenQuiet))
        ErrorString("Failed to open file at path: " + path);
    return false;
}

void File::BeforeAccess(LastAccess access)
{
    // Between a read and a write on one stream the C library needs a positioning call.
    if (m_LastAccess != kNoAccess && m_LastAccess != access)
        fseeko(m_File, 0, SEEK_CUR);
    m_LastAccess = access;
    // After a failed access the stream's own offset is the truth again.
    if (m_Position < 0)
        m_Position = int64_t(ftello(m_File));
}

bool File::SeekTo(int64_t position)
{
    if (position >= 0 && position == m_Position)
        return true;
    if (position < 0 || fseeko(m_File, off_t(position), SEEK_SET) != 0)
    {
        m_Position = -1;
        return false;
    }
    m_LastAccess = kNoAccess;
    m_Position = position;
    return true;
}

size_t File::Read(void* buffer, size_t count)
{
    if (m_File == nullptr)
    {
        ErrorString("Reading failed because the file was not opened");
        return 0;
    }
    BeforeAccess(kReadAccess);
    const size_t read = fread(buffer, 1, count, m_File);
    if (read == count || !ferror(m_File))
    {
        m_Position += int64_t(read);
        return read;
    }
    // Where the stream stopped is unknown: -1 makes the next positioned access seek.
    clearerr(m_File);
    m_Position = -1;
    return 0;
}

size_t File::Read(int64_t position, void* buffer, size_t count)
{
    if (m_File == nullptr)
    {
        ErrorString("Reading failed because the file was not opened");
        return 0;
    }
    if (!SeekTo(position))
        return 0;
    return Read(buffer, count);
}

bool File::Write(const void* data, size_t count)
{
    if (m_File == nullptr)
    {
        ErrorString("Writing failed because the file was not opened");
        return false;
    }
    BeforeAccess(kWriteAccess);
    const size_t written = fwrite(data, 1, count, m_File);
    if (written != count)
    {
        clearerr(m_File);
        m_Position = -1;
        return false;
    }
    m_Position += int64_t(written);
    return true;
}

bool File::Write(int64_t position, const void* data, size_t count)
{
    if (m_File == nullptr)
    {
        ErrorString("Writing failed because the file was not opened");
        return false;
    }
    if (!SeekTo(position))
        return false;
    return Write(data, count);
}

bool File::Close()
{
    if (m_File != nullptr)
    {
        if (fclose(m_File) != 0)
            ErrorString("Closing file " + m_Path);
        m_File = nullptr;
    }
    m_Path.clear();
    m_LastAccess = kNoAccess;
    return true;
}

int64_t GetFileLength(const std::string& path)
{
    FILE* stream = OpenFileWithMode(path, kReadPermission);
    if (stream == nullptr)
        return 0;
    struct stat status;
    int64_t length = 0;
    if (fstat(fileno(stream), &status) == 0 && S_ISREG(status.st_mode))
        length = int64_t(status.st_size);
    fclose(stream);
    return length;
}

bool ReadFromFile(const std::string& path, void* buffer, int64_t start, size_t count)
{
    if (start < 0)
        return false;
    FILE* stream = OpenFileWithMode(path, kReadPermission);
    if (stream == nullptr)
        return false;
    if (start > 0 && fseeko(stream, off_t(start), SEEK_SET) != 0)
    {
        fclose(stream);
        return false;
    }
    const size_t read = fread(buffer, 1, count, stream);
    fclose(stream);
    return read == count;
}

bool ReadStringFromFile(std::string* text, const std::string& path)
{
    text->clear();
    FILE* stream = OpenFileWithMode(path, kReadPermission);
    if (stream == nullptr)
        return false;
    // The text is what is really read. The length the file system claims only sizes the first
    // block, and only up to a bound: a whole file in one block spares the copies and the fresh
    // pages of each regrowth (an engine assembly of some 400 KB took six blocks).
    struct stat status;
    if (fstat(fileno(stream), &status) != 0 || status.st_size > kLargestWholeFileBytes)
    {
        fclose(stream);
        return false;
    }
    if (status.st_size > 0 && status.st_size <= kLargestLengthHint)
        text->reserve(size_t(status.st_size));
    char chunk[16 * 1024];
    size_t read;
    // Bounded again as it is read: the file may grow meanwhile.
    while (text->size() <= size_t(kLargestWholeFileBytes) && (read = fread(chunk, 1, sizeof(chunk), stream)) > 0)
        text->append(chunk, read);
    const bool failed = ferror(stream) != 0 || text->size() > size_t(kLargestWholeFileBytes);
    fclose(stream);
    if (failed)
    {
        text->clear();
        return false;
    }
    return true;
}

bool WriteBytesToFile(const void* data, size_t count, const std::string& path)
{
    FILE* stream = OpenFileWithMode(path, kWritePermission);
    if (stream == nullptr)
        return false;
    const bool written = fwrite(data, 1, count, stream) == count;
    // Buffered bytes reach the file on close: a failing close loses them.
    const bool closed = fclose(stream) == 0;
    return written && closed;
}

bool ReplaceFileWithBytes(const void* data, size_t count, const std::string& path, std::string* error)
{
    return ReplaceFileAtomically(PathToAbsolutePath(path), data, count, FileReplacementOptions(), error);
}

bool IsFileCreated(const std::string& path)
{
    struct stat status;
    return stat(PathToAbsolutePath(path).c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

bool IsDirectoryCreated(const std::string& path)
{
    struct stat status;
    return stat(PathToAbsolutePath(path).c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

bool CreateDirectory(const std::string& path)
{
    if (IsFileCreated(path))
        return false;
    if (IsDirectoryCreated(path))
        return true;
    return mkdir(PathToAbsolutePath(path).c_str(), 0755) == 0;
}

bool CreateDirectoryRecursive(const std::string& path)
{
    // No parent text means the root folder, or the base folder for a relative name: both exist.
    const std::string parent = DeleteLastPathNameComponent(path);
    if (parent.empty() || IsDirectoryCreated(parent))
    {
        if (IsDirectoryCreated(path))
            return true;
        if (IsFileCreated(path))
            return false;
        return CreateDirectory(path);
    }
    if (path.find('/') == std::string::npos)
        return false;
    return CreateDirectoryRecursive(parent) && CreateDirectoryRecursive(path);
}

std::string FolderCreationProblem(const std::string& path)
{
    // From the folder up to the first place that exists.
    for (std::string at = path; !at.empty(); at = DeleteLastPathNameComponent(at))
    {
        struct stat info;
        if (stat(PathToAbsolutePath(at).c_str(), &info) != 0)
        {
            if (errno != ENOENT)
                return at + ": " + strerror(errno);
            continue;
        }
        if (!S_ISDIR(info.st_mode))
            return "a file is in the place of the folder " + at;
        if (at != path && access(PathToAbsolutePath(at).c_str(), W_OK | X_OK) != 0)
            return at + ": " + strerror(errno);
        break;
    }
    return "the system refused it";
}

bool GetFolderContentsAtPath(const std::string& path, std::set<std::string>& paths)
{
    DIR* folder = opendir(PathToAbsolutePath(path).c_str());
    if (folder == nullptr)
        return false;
    while (dirent* entry = readdir(folder))
    {
        if (IsIgnoredFolderEntry(entry->d_name))
            continue;
        paths.insert(AppendPathName(path, entry->d_name));
    }
    closedir(folder);
    return true;
}

bool DeleteFileOrDirectory(const std::string& path) { return DeleteResolved(PathToAbsolutePath(path)); }

bool IsFileOrDirectoryInUse(const std::string& path) { return IsInUse(path, true); }
