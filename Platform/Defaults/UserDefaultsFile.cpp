/*
 * Turns a dictionary of user defaults into a checksummed little-endian byte image and back, and
 * moves that image to and from the disk. A write encodes everything in memory, then puts it at the
 * previous path and at the main path, in both cases through a temporary file, an fsync and a
 * rename. A read loads the file whole, decodes it, and tells by its result whether the file is
 * missing, damaged or out of reach. The lock on the folder is not taken by these functions: the
 * caller takes it before it removes leftovers, reads and writes.
 */
#include "Platform/Defaults/UserDefaultsFile.h"

#include "Runtime/Utilities/File.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/PathNameUtility.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>
#include <zlib.h>

namespace
{
const char kMagic[8] = {'I', 'L', 'V', 'A', 'R', 'D', 'E', 'F'};
const uint32_t kVersion = 1;
// The header is the magic (0 to 7), version (8 to 11), checksum (12 to 15) and body size (16 to
// 23), with the body from 24 on. The checksum covers the body size and the body, not itself or
// what precedes it.
const size_t kChecksumOffset = 12;
const size_t kChecksummedFrom = 16;
const size_t kBodySizeOffset = 16;
const size_t kHeaderSize = 24;

// The crc of one chunk is passed on to the next, so the result equals that of a single pass over
// the bytes.
uint32_t Checksum(const uint8_t* bytes, size_t size)
{
    uLong crc = crc32(0L, Z_NULL, 0);
    // zlib takes at most a uInt per call.
    while (size > 0)
    {
        const uInt chunk = size > 0x40000000u ? 0x40000000u : uInt(size);
        crc = crc32(crc, bytes, chunk);
        bytes += chunk;
        size -= chunk;
    }
    return uint32_t(crc);
}

// Lowest byte first whatever the host's order: 0x0102 with a count of 4 appends 02 01 00 00.
void PutLittleEndian(std::string& out, uint64_t value, int count)
{
    for (int i = 0; i < count; ++i)
        out.push_back(char(uint8_t(value >> (8 * i))));
}

void PutU32(std::string& out, uint32_t value) { PutLittleEndian(out, value, 4); }
void PutU64(std::string& out, uint64_t value) { PutLittleEndian(out, value, 8); }

// A 32-bit length and then the bytes, without a terminator, so a text may contain zero bytes. "ab"
// takes 6 bytes.
void PutText(std::string& out, const std::string& text)
{
    PutU32(out, uint32_t(text.size()));
    out += text;
}

// Overwrites bytes that are already there, so offset + count must lie within out.
void PatchLittleEndian(std::string& out, size_t offset, uint64_t value, int count)
{
    for (int i = 0; i < count; ++i)
        out[offset + size_t(i)] = char(uint8_t(value >> (8 * i)));
}

// The result is false in every case, which lets a caller record its reason and fail in one
// statement.
bool Refuse(std::string& reason, const std::string& why)
{
    reason = why;
    return false;
}

// Reads from outside bytes; every length is checked against what is left before it is used.
class Reader
{
public:
    Reader(const uint8_t* bytes, size_t size) : m_At(bytes), m_Left(size) {}

    size_t Left() const { return m_Left; }

    bool U8(uint8_t& value)
    {
        if (m_Left < 1)
            return false;
        value = *m_At++;
        --m_Left;
        return true;
    }
    bool U32(uint32_t& value)
    {
        uint64_t wide;
        if (!LittleEndian(4, wide))
            return false;
        value = uint32_t(wide);
        return true;
    }
    bool U64(uint64_t& value) { return LittleEndian(8, value); }
    // When the length exceeds what is left, its own four bytes have been consumed already: after a
    // false the reader is of no further use.
    bool Text(std::string& text)
    {
        uint32_t length;
        if (!U32(length) || length > m_Left)
            return false;
        text.assign(reinterpret_cast<const char*>(m_At), length);
        m_At += length;
        m_Left -= length;
        return true;
    }

private:
    // Goes from the highest byte down, so 02 01 00 00 gives 0x0102. With too few bytes left,
    // neither the value nor the position changes.
    bool LittleEndian(size_t count, uint64_t& value)
    {
        if (m_Left < count)
            return false;
        value = 0;
        for (size_t i = count; i > 0; --i)
            value = (value << 8) | m_At[i - 1];
        m_At += count;
        m_Left -= count;
        return true;
    }

    const uint8_t* m_At;
    size_t m_Left;
};

// The mirror of PutEntry from the kind byte on: the two must change together. The value is
// assigned only once its bytes have been read in full.
bool ReadValue(Reader& reader, UserDefaultsValue& value, std::string& reason)
{
    uint8_t kind;
    if (!reader.U8(kind))
        return Refuse(reason, "entry runs past the end");
    switch (kind)
    {
        case UserDefaultsValue::kNumber:
        {
            uint8_t type;
            uint64_t bits;
            if (!reader.U8(type) || !reader.U64(bits))
                return Refuse(reason, "entry runs past the end");
            if (UserDefaultsValue::IsIntegerType(char(type)))
                value = UserDefaultsValue::IntegerOfType(int64_t(bits), char(type));
            else if (UserDefaultsValue::IsFloatingType(char(type)))
            {
                // Floating numbers are stored as the eight bytes of a double whatever their type;
                // type 'f' is narrowed back to a float here.
                double real;
                std::memcpy(&real, &bits, sizeof(real));
                value = type == 'f' ? UserDefaultsValue::Float(float(real)) : UserDefaultsValue::Double(real);
            }
            else
                return Refuse(reason, "unknown number type");
            return true;
        }
        case UserDefaultsValue::kString:
        {
            std::string text;
            if (!reader.Text(text))
                return Refuse(reason, "entry runs past the end");
            value = UserDefaultsValue::String(text);
            return true;
        }
        case UserDefaultsValue::kStringArray:
        {
            uint32_t count;
            if (!reader.U32(count))
                return Refuse(reason, "entry runs past the end");
            // Grown one read text at a time: the count alone sizes nothing.
            std::vector<std::string> texts;
            for (uint32_t i = 0; i < count; ++i)
            {
                std::string text;
                if (!reader.Text(text))
                    return Refuse(reason, "entry runs past the end");
                texts.push_back(std::move(text));
            }
            value = UserDefaultsValue::StringArray(texts);
            return true;
        }
        default:
            return Refuse(reason, "unknown value kind");
    }
}

bool DecodeBody(const uint8_t* bytes, size_t size, UserDefaultsDictionary& values, std::string& reason)
{
    if (size < kHeaderSize)
        return Refuse(reason, "shorter than its header");
    if (std::memcmp(bytes, kMagic, sizeof(kMagic)) != 0)
        return Refuse(reason, "not a user defaults file");
    // The results of the three reads below need no check: the size test above leaves 16 bytes
    // after the magic, exactly 4 + 4 + 8.
    Reader header(bytes + sizeof(kMagic), kHeaderSize - sizeof(kMagic));
    uint32_t version, checksum;
    uint64_t bodySize;
    header.U32(version);
    header.U32(checksum);
    header.U64(bodySize);
    if (version != kVersion)
        return Refuse(reason, "unknown format version " + std::to_string(version));
    // Cannot wrap, as size is at least kHeaderSize here. A file of 100 bytes must state a body of
    // 76.
    if (bodySize != size - kHeaderSize)
        return Refuse(reason, "truncated or extended");
    if (Checksum(bytes + kChecksummedFrom, size - kChecksummedFrom) != checksum)
        return Refuse(reason, "checksum mismatch");

    Reader reader(bytes + kHeaderSize, size - kHeaderSize);
    uint32_t count;
    if (!reader.U32(count))
        return Refuse(reason, "entry count missing");
    for (uint32_t i = 0; i < count; ++i)
    {
        std::string key;
        if (!reader.Text(key))
            return Refuse(reason, "entry runs past the end");
        UserDefaultsValue value;
        if (!ReadValue(reader, value, reason))
            return false;
        // The encoder walks a dictionary, whose keys are unique, so a second entry under one key
        // marks a file it did not write.
        if (!values.emplace(std::move(key), std::move(value)).second)
            return Refuse(reason, "repeated key");
    }
    // Without this test, a count lower than the number of entries present would drop the rest
    // unnoticed.
    if (reader.Left() != 0)
        return Refuse(reason, "bytes after the last entry");
    return true;
}

std::string ErrnoText(const char* step, int error) { return std::string(step) + ": " + std::strerror(error); }

// One write may take only part of the bytes, so the rest is offered again. On false, errno is
// still that of the failed write, and the caller reads it for its message.
bool WriteAll(int fd, const char* data, size_t size)
{
    while (size > 0)
    {
        const ssize_t written = write(fd, data, size);
        if (written < 0)
        {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += written;
        size -= size_t(written);
    }
    return true;
}

// "a/b" gives "a", "/b" gives "/" and a bare "b" gives ".", so the result can be opened as a
// folder in each case.
std::string FolderOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

// One entry as the file holds it: the key, the kind and the value.
void PutEntry(std::string& out, const std::string& key, const UserDefaultsValue& value)
{
    PutText(out, key);
    out.push_back(char(value.GetKind()));
    switch (value.GetKind())
    {
        case UserDefaultsValue::kNumber:
        {
            out.push_back(value.GetNumberType());
            uint64_t bits;
            if (UserDefaultsValue::IsIntegerType(value.GetNumberType()))
                bits = uint64_t(value.GetInteger());
            else
            {
                // The bit pattern is copied, not the value converted, so the fraction survives;
                // ReadValue copies it back the same way.
                const double real = value.GetDouble();
                std::memcpy(&bits, &real, sizeof(bits));
            }
            PutU64(out, bits);
            break;
        }
        case UserDefaultsValue::kString:
            PutText(out, value.GetString());
            break;
        case UserDefaultsValue::kStringArray:
            PutU32(out, uint32_t(value.GetStringArray().size()));
            for (const std::string& text : value.GetStringArray())
                PutText(out, text);
            break;
    }
}
} // namespace

// Measured by encoding the entry, so it cannot drift from what the file holds. Key "ab" with a
// number takes 4 + 2 + 1 + 1 + 8 = 16 bytes. UserDefaults adds and subtracts these sizes to keep
// its running total of the file.
uint64_t UserDefaultsEntryBytes(const std::string& key, const UserDefaultsValue& value)
{
    std::string entry;
    PutEntry(entry, key, value);
    return entry.size();
}

// An empty dictionary still gives 28 bytes: the header and an entry count of 0.
std::string EncodeUserDefaultsFile(const UserDefaultsDictionary& values)
{
    std::string out(kMagic, sizeof(kMagic));
    PutU32(out, kVersion);
    PutU32(out, 0); // checksum, patched below
    PutU64(out, 0); // body size, patched below
    PutU32(out, uint32_t(values.size()));
    for (const auto& [key, value] : values)
        PutEntry(out, key, value);
    // The body size goes in before the checksum is computed, because the checksum covers it; the
    // other way round no file would decode.
    PatchLittleEndian(out, kBodySizeOffset, out.size() - kHeaderSize, 8);
    const uint32_t checksum = Checksum(reinterpret_cast<const uint8_t*>(out.data()) + kChecksummedFrom, out.size() - kChecksummedFrom);
    PatchLittleEndian(out, kChecksumOffset, checksum, 4);
    return out;
}

// DecodeBody adds entries as it goes, so a failure midway leaves some behind; they are cleared
// here, and the caller gets all the entries or none.
bool DecodeUserDefaultsFile(const uint8_t* bytes, size_t size, UserDefaultsDictionary& values, std::string& reason)
{
    values.clear();
    reason.clear();
    if (DecodeBody(bytes, size, values, reason))
        return true;
    values.clear();
    return false;
}

UserDefaultsReadResult ReadUserDefaultsFile(const std::string& path, UserDefaultsDictionary& values, std::string& reason)
{
    values.clear();
    reason.clear();
    // Not blocking: a named pipe in the file's place would otherwise hold the open until a writer
    // comes, and the start with it.
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
    {
        // A parent in the path that is not a folder counts as a missing file too; the reason stays
        // empty for both.
        if (errno == ENOENT || errno == ENOTDIR)
            return kUserDefaultsFileMissing;
        // The kinds are kept apart because the UserDefaults constructor acts on them: after a
        // shortage it leaves the file alone and never writes it, while otherwise it goes on to the
        // previous file.
        const bool shortage = errno == EMFILE || errno == ENFILE || errno == ENOMEM;
        const bool forbidden = errno == EACCES || errno == EPERM;
        reason = ErrnoText("open", errno);
        return shortage ? kUserDefaultsFileUnavailable : forbidden ? kUserDefaultsFileForbidden : kUserDefaultsFileUnreadable;
    }
    struct stat info;
    // Asked of the open descriptor, not the path, so the file judged is the file read. A folder
    // can be opened read-only as well and is turned away here.
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode))
    {
        reason = "not a regular file";
        close(fd);
        return kUserDefaultsFileUnreadable;
    }
    // Tested before the buffer is made, so the limit bounds the memory a read takes.
    if (uint64_t(info.st_size) > kLargestUserDefaultsFileBytes)
    {
        reason = "larger than " + std::to_string(kLargestUserDefaultsFileBytes) + " bytes";
        close(fd);
        return kUserDefaultsFileDamaged;
    }
    // Sized by the file system, not by anything inside the file; a file that changes meanwhile
    // is read up to what is there and then judged by its own header.
    std::vector<uint8_t> bytes(size_t(info.st_size));
    size_t got = 0;
    while (got < bytes.size())
    {
        const ssize_t n = read(fd, bytes.data() + got, bytes.size() - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
        {
            // Noted before the calls below can change errno.
            const bool shortage = errno == ENOMEM;
            reason = ErrnoText("read", errno);
            close(fd);
            return shortage ? kUserDefaultsFileUnavailable : kUserDefaultsFileUnreadable;
        }
        if (n == 0)
            break;
        got += size_t(n);
    }
    close(fd);
    // Only the bytes that arrived are decoded. If 60 come of a file that was 100 long, the stated
    // body of 76 does not match 36 and the file counts as damaged.
    if (!DecodeUserDefaultsFile(bytes.data(), got, values, reason))
        return kUserDefaultsFileDamaged;
    return kUserDefaultsFileRead;
}

std::string PreviousUserDefaultsPath(const std::string& path)
{
    return path + ".previous";
}

namespace
{
// A temporary file's name: the name it replaces, this marker, then six characters of mkstemp.
const char kUnfinishedMarker[] = ".saving.";
// mkstemp requires exactly six trailing X characters, and RemoveUnfinishedUserDefaultsFiles
// expects as many when it looks for leftovers.
const size_t kUniqueCharacters = 6;

// The bytes to a temporary file beside path, flushed, then renamed over path; the folder is not
// flushed here.
bool ReplaceFile(const std::string& path, const std::string& bytes, std::string& error)
{
    // Beside path, so that the rename stays within one file system. mkstemp writes the chosen name
    // back into this string, and it makes the file accessible to its owner alone, a mode the
    // rename carries over to path.
    std::string temporary = path + kUnfinishedMarker + std::string(kUniqueCharacters, 'X');
    const int fd = mkstemp(temporary.data());
    if (fd < 0)
    {
        error = ErrnoText("create temporary file", errno);
        return false;
    }
    // The data is flushed before the rename; otherwise a power cut could leave the new name on a
    // file whose contents never reached the disk.
    bool written = WriteAll(fd, bytes.data(), bytes.size());
    if (!written)
        error = ErrnoText("write", errno);
    else if (fsync(fd) != 0)
    {
        error = ErrnoText("fsync", errno);
        written = false;
    }
    // The close comes first in the condition so that it runs after a failure too; its own error is
    // reported only when nothing failed before it.
    if (close(fd) != 0 && written)
    {
        error = ErrnoText("close", errno);
        written = false;
    }
    // The rename swaps the file in one step: a reader finds the old file or the new one, never a
    // part.
    if (written && rename(temporary.c_str(), path.c_str()) != 0)
    {
        error = ErrnoText("rename", errno);
        written = false;
    }
    if (!written)
        unlink(temporary.c_str());
    return written;
}
} // namespace

// The result and error speak of the file at path only: a copy that fails sets copyError and the
// save goes on. After a full success both files hold the same values; after a failed copy the
// previous file, if there is one, is that of an earlier save.
bool WriteUserDefaultsFile(const std::string& path, const UserDefaultsDictionary& values, std::string& error, std::string& copyError)
{
    error.clear();
    copyError.clear();
    const std::string folder = FolderOf(path);
    if (!IsDirectoryCreated(folder) && !CreateDirectoryRecursive(folder))
    {
        error = "cannot make the folder " + folder + ": " + FolderCreationProblem(folder);
        return false;
    }
    const std::string bytes = EncodeUserDefaultsFile(values);
    // A file the next start would refuse is not written over one it reads.
    if (bytes.size() > kLargestUserDefaultsFileBytes)
    {
        error = std::to_string(bytes.size()) + " bytes, more than the " + std::to_string(kLargestUserDefaultsFileBytes) + " a file may hold";
        return false;
    }
    // The copy first: it is whole on the disk before the file it stands in for is replaced.
    ReplaceFile(PreviousUserDefaultsPath(path), bytes, copyError);
    // If this fails, path keeps its old contents although the copy may already hold the new
    // values.
    if (!ReplaceFile(path, bytes, error))
        return false;
    // The renames themselves last only once the folder's entries are on the disk.
    const int folderFd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // The outcome of this flush does not change the result, as the new file is already in place.
    if (folderFd >= 0)
    {
        fsync(folderFd);
        close(folderFd);
    }
    return true;
}

// Call it only with the folder's lock held: the temporary file of a save still running looks just
// like a leftover and would be deleted under it. Returns how many files were removed, 0 also when
// the folder cannot be listed.
int RemoveUnfinishedUserDefaultsFiles(const std::string& path)
{
    const std::string folder = FolderOf(path);
    const std::string name = GetLastPathNameComponent(path);
    const std::string previous = PreviousUserDefaultsPath(name);
    DIR* listing = opendir(folder.c_str());
    if (listing == nullptr)
        return 0;
    int removed = 0;
    while (const dirent* entry = readdir(listing))
    {
        const std::string entryName = entry->d_name;
        bool unfinished = false;
        for (const std::string& target : {name, previous})
        {
            // For "a.defaults" this matches "a.defaults.saving.Xy12Zz" and
            // "a.defaults.previous.saving.Xy12Zz". The exact length and the letters-and-digits
            // test leave other files with a similar start alone.
            const std::string start = target + kUnfinishedMarker;
            unfinished = unfinished || (entryName.size() == start.size() + kUniqueCharacters && entryName.compare(0, start.size(), start) == 0 &&
                                        std::all_of(entryName.begin() + std::ptrdiff_t(start.size()), entryName.end(), [](char c) {
                                            return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
                                        }));
        }
        struct stat info;
        const std::string entryPath = folder + "/" + entryName;
        // lstat does not follow links, so a symbolic link under such a name is left where it is.
        if (unfinished && lstat(entryPath.c_str(), &info) == 0 && S_ISREG(info.st_mode) && unlink(entryPath.c_str()) == 0)
            ++removed;
    }
    closedir(listing);
    return removed;
}

// May return without the lock, so the caller must ask held(): Synchronize then skips the removal
// of leftovers but still saves.
UserDefaultsFileLock::UserDefaultsFileLock(const std::string& path) : m_Fd(-1), m_Held(false)
{
    const std::string folder = FolderOf(path);
    // A first save may come before the folder exists, and there must be something to lock.
    if (!IsDirectoryCreated(folder))
        CreateDirectoryRecursive(folder);
    // The folder is locked and not the file, since each save renames a new file into place and a
    // lock on the old one would guard nothing. The lock belongs to this open, so two lock objects
    // within one process exclude each other as well.
    m_Fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (m_Fd < 0)
        return;
    // The other holder only reads and writes a small file: a lock held longer belongs to a
    // process that is stopped, which must not stop this one's saves too.
    for (int attempt = 0; attempt < 200; ++attempt)
    {
        if (flock(m_Fd, LOCK_EX | LOCK_NB) == 0)
        {
            m_Held = true;
            return;
        }
        // Only a lock held elsewhere or an interrupted call is worth another attempt; any other
        // error gives up at once.
        if (errno != EWOULDBLOCK && errno != EINTR)
            return;
        // 10 milliseconds, so 200 attempts wait about two seconds in all.
        usleep(10000);
    }
}

UserDefaultsFileLock::~UserDefaultsFileLock()
{
    if (m_Fd < 0)
        return;
    // Unlocked explicitly because a forked child would share this open folder, and closing our
    // descriptor alone would then leave the lock in force.
    if (m_Held)
        flock(m_Fd, LOCK_UN);
    close(m_Fd);
}
