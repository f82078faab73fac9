#include "Platform/Folders/FileReplacement.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
// "<file>" then this marker then six characters of mkostemp.
const char kMarker[] = ".saving.";
const size_t kUniqueCharacters = 6;
// The earlier scheme: "<file>" then this and the writer's process number.
const char kEarlierMarker[] = ".tmp";
// A clean-up may remove a temporary file between its making and its lock: made again at most
// this many times.
const int kCreateAttempts = 8;

bool EndsWithUniqueCharacters(const std::string& name, size_t from)
{
    if (name.size() != from + kUniqueCharacters)
        return false;
    for (size_t i = from; i < name.size(); ++i)
    {
        const char c = name[i];
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')))
            return false;
    }
    return true;
}

// The process number of an earlier-scheme suffix (".tmp<digits>" at from), else 0.
pid_t EarlierSchemeProcess(const std::string& name, size_t from)
{
    const size_t markerLength = sizeof(kEarlierMarker) - 1;
    if (name.compare(from, markerLength, kEarlierMarker) != 0)
        return 0;
    const size_t digits = from + markerLength;
    if (digits == name.size() || name.size() - digits > 10 || name.find_first_not_of("0123456789", digits) != std::string::npos)
        return 0;
    const long long number = std::strtoll(name.c_str() + digits, nullptr, 10);
    return number > 0 && number <= 0x7fffffff ? pid_t(number) : 0;
}

// Removes the regular file at entryPath when no one holds its lock.
bool RemoveWhenUnlocked(const std::string& entryPath)
{
    const int fd = open(entryPath.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat opened, named;
    bool removed = false;
    // The name must still be the file that was locked: the writer may have renamed it meanwhile.
    if (fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) && flock(fd, LOCK_EX | LOCK_NB) == 0 && lstat(entryPath.c_str(), &named) == 0 &&
        named.st_dev == opened.st_dev && named.st_ino == opened.st_ino)
        removed = unlink(entryPath.c_str()) == 0;
    close(fd);
    return removed;
}

bool WriteAll(int fd, const void* data, size_t count)
{
    const char* at = static_cast<const char*>(data);
    while (count > 0)
    {
        const ssize_t written = write(fd, at, count);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
        {
            if (written == 0)
                errno = ENOSPC;
            return false;
        }
        at += written;
        count -= size_t(written);
    }
    return true;
}
} // namespace

int RemoveUnfinishedReplacements(const std::string& path)
{
    const size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (name.empty())
        return 0;
    DIR* listing = opendir(folder.c_str());
    if (listing == nullptr)
        return 0;
    int removed = 0;
    const size_t markerLength = sizeof(kMarker) - 1;
    while (const dirent* entry = readdir(listing))
    {
        const std::string entryName = entry->d_name;
        if (entryName.size() <= name.size() || entryName.compare(0, name.size(), name) != 0)
            continue;
        bool unfinished = entryName.compare(name.size(), markerLength, kMarker) == 0 && EndsWithUniqueCharacters(entryName, name.size() + markerLength);
        if (!unfinished)
        {
            // The earlier scheme took no lock: only a process that is gone has left its file.
            const pid_t writer = EarlierSchemeProcess(entryName, name.size());
            unfinished = writer > 0 && kill(writer, 0) != 0 && errno == ESRCH;
        }
        if (unfinished && RemoveWhenUnlocked(folder + "/" + entryName))
            ++removed;
    }
    closedir(listing);
    return removed;
}

bool IsUnfinishedReplacementName(const std::string& name)
{
    const size_t marker = name.rfind(kMarker);
    if (marker != std::string::npos && marker > 0 && EndsWithUniqueCharacters(name, marker + sizeof(kMarker) - 1))
        return true;
    const size_t earlier = name.rfind(kEarlierMarker);
    return earlier != std::string::npos && earlier > 0 && EarlierSchemeProcess(name, earlier) != 0;
}

bool WriteReplacementBeside(const std::string& path, const void* data, size_t count, std::string& temporary, std::string* error)
{
    auto fail = [error, &temporary](const char* step, int cause) {
        temporary.clear();
        if (error != nullptr)
            *error = std::string(step) + ": " + std::strerror(cause);
        errno = cause;
        return false;
    };
    RemoveUnfinishedReplacements(path);
    temporary = path + kMarker + std::string(kUniqueCharacters, 'X');
    const int fd = mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0)
        return fail("create", errno);
    fchmod(fd, 0644);
    if (!WriteAll(fd, data, count))
    {
        const int cause = errno;
        unlink(temporary.c_str());
        close(fd);
        return fail("write", cause);
    }
    if (close(fd) != 0)
    {
        const int cause = errno;
        unlink(temporary.c_str());
        return fail("close", cause);
    }
    return true;
}

bool ReplaceFileAtomically(const std::string& path, const void* data, size_t count, const FileReplacementOptions& options, std::string* error)
{
    auto fail = [error](const char* step, int cause) {
        if (error != nullptr)
            *error = std::string(step) + ": " + std::strerror(cause);
        errno = cause;
        return false;
    };
    if (options.makeFolders)
    {
        const std::filesystem::path parent = std::filesystem::path(path).parent_path();
        std::error_code ignored;
        if (!parent.empty())
            std::filesystem::create_directories(parent, ignored);
    }
    // What a killed run left beside the file.
    RemoveUnfinishedReplacements(path);

    std::string temporary;
    int fd = -1;
    for (int attempt = 0; attempt < kCreateAttempts && fd < 0; ++attempt)
    {
        temporary = path + kMarker + std::string(kUniqueCharacters, 'X');
        fd = mkostemp(temporary.data(), O_CLOEXEC);
        if (fd < 0)
            return fail("create", errno);
        // Locked while it is written, so clean-ups leave it alone; one that locked it first has
        // removed it. A file system without locks writes it unlocked (its clean-ups cannot lock
        // it either).
        while (flock(fd, LOCK_EX) != 0 && errno == EINTR)
        {
        }
        struct stat status;
        if (fstat(fd, &status) == 0 && status.st_nlink == 0)
        {
            close(fd);
            fd = -1;
        }
    }
    if (fd < 0)
        return fail("create", EEXIST);
    // mkostemp makes it owner-only.
    fchmod(fd, options.mode);
    const bool written = WriteAll(fd, data, count);
    if (!written || (options.flush && fsync(fd) != 0))
    {
        const int cause = errno;
        unlink(temporary.c_str());
        close(fd);
        return fail(written ? "flush" : "write", cause);
    }
    // A close reports the write errors some file systems keep until then; the copy keeps the
    // lock until the rename is done.
    const int held = dup(fd);
    if (close(fd) != 0)
    {
        const int cause = errno;
        unlink(temporary.c_str());
        if (held >= 0)
            close(held);
        return fail("close", cause);
    }
    if (rename(temporary.c_str(), path.c_str()) != 0)
    {
        const int cause = errno;
        unlink(temporary.c_str());
        if (held >= 0)
            close(held);
        return fail("rename", cause);
    }
    if (held >= 0)
        close(held);
    return true;
}
