#include "Platform/Defaults/UserDefaults.h"

#include "Platform/Defaults/UserDefaultsFile.h"
#include "Platform/Folders/HostFolders.h"
#include "Runtime/Utilities/LogAssert.h"

#include <cstdio>
#include <sys/stat.h>

namespace
{
const char* const kStandardFileName = "Preferences/application.defaults";

struct StandardStore
{
    std::mutex mutex;
    std::unique_ptr<UserDefaults> store;
};

StandardStore& StandardSlot()
{
    static StandardStore standard;
    return standard;
}
} // namespace

UserDefaults::UserDefaults(const std::string& path)
    : m_Path(path), m_Changed(false), m_FileBytes(0), m_FileBytesKnown(false), m_Unavailable(false), m_Origin(kUserDefaultsNew)
{
    if (m_Path.empty())
        return;
    // Taken before the read: a save that replaces the file meanwhile is read again later.
    m_FileSeen = IdentityOf(m_Path);
    std::string reason;
    const UserDefaultsReadResult result = ReadUserDefaultsFile(m_Path, m_Application, reason);
    if (result == kUserDefaultsFileRead)
    {
        m_Origin = kUserDefaultsRead;
        return;
    }
    if (result == kUserDefaultsFileUnavailable)
    {
        // The file may hold everything saved so far: neither set aside nor written over by a store
        // that could not see it.
        m_Unavailable = true;
        ErrorString("User defaults file " + m_Path + " cannot be read now (" + reason + "); it is kept as it is and this run's changes are not saved");
        return;
    }
    const std::string previous = PreviousUserDefaultsPath(m_Path);
    std::string previousReason;
    const UserDefaultsReadResult previousResult = ReadUserDefaultsFile(previous, m_Application, previousReason);
    if (previousResult != kUserDefaultsFileRead &&
        (result == kUserDefaultsFileForbidden || previousResult == kUserDefaultsFileForbidden || previousResult == kUserDefaultsFileUnavailable))
    {
        // Neither file could be read, and one of them only for want of this user's rights or the
        // process's resources: it may hold everything saved so far (a run under another user
        // wrote it, say). Both stay as they are, to be read again once that is mended.
        m_Unavailable = true;
        const auto state = [](UserDefaultsReadResult read, const std::string& why) {
            if (read == kUserDefaultsFileMissing)
                return std::string(" is missing");
            return (read == kUserDefaultsFileDamaged ? " is damaged (" : " cannot be read (") + why + ")";
        };
        ErrorString("User defaults file " + m_Path + state(result, reason) + " and the previous file " + previous + state(previousResult, previousReason) +
                    "; both are kept as they are and this run's changes are not saved");
        return;
    }
    std::string what;
    if (result == kUserDefaultsFileDamaged || result == kUserDefaultsFileUnreadable || result == kUserDefaultsFileForbidden)
    {
        // Kept aside rather than overwritten by the next write, for whoever wants to look.
        const std::string aside = m_Path + ".damaged";
        const bool moved = std::rename(m_Path.c_str(), aside.c_str()) == 0;
        what = "User defaults file " + m_Path + (result == kUserDefaultsFileDamaged ? " is damaged (" : " cannot be read (") + reason +
               "); " + (moved ? "set aside as " + aside : std::string("left in place"));
    }
    if (previousResult == kUserDefaultsFileRead)
    {
        // The file comes back at the next write.
        m_Origin = kUserDefaultsRecovered;
        m_Changed = true;
        const std::string line = (what.empty() ? "User defaults file " + m_Path + " is missing" : what) + ", read the previous file " + previous;
        if (what.empty())
            WarningString(line);
        else
            ErrorString(line);
        return;
    }
    if (what.empty() && previousResult == kUserDefaultsFileMissing)
        return;
    m_Origin = kUserDefaultsLost;
    ErrorString((what.empty() ? "User defaults file " + m_Path + " is missing" : what) + "; the previous file " + previous +
                (previousResult == kUserDefaultsFileMissing ? " is missing" : " is damaged too (" + previousReason + ")") + ", starting empty");
}

UserDefaults::~UserDefaults() = default;

bool UserDefaults::FileIdentity::operator==(const FileIdentity& other) const
{
    return exists == other.exists && device == other.device && inode == other.inode && size == other.size && seconds == other.seconds &&
           nanoseconds == other.nanoseconds;
}

UserDefaults::FileIdentity UserDefaults::IdentityOf(const std::string& path)
{
    FileIdentity identity;
    struct stat info;
    if (stat(path.c_str(), &info) != 0)
        return identity;
    identity.exists = true;
    identity.device = uint64_t(info.st_dev);
    identity.inode = uint64_t(info.st_ino);
    identity.size = uint64_t(info.st_size);
    identity.seconds = int64_t(info.st_mtim.tv_sec);
    identity.nanoseconds = int64_t(info.st_mtim.tv_nsec);
    return identity;
}

void UserDefaults::TakeOutsideSaveLocked() const
{
    if (m_Path.empty() || m_Unavailable)
        return;
    // A save replaces the file whole (a new file renamed over it): another inode, time or size.
    const FileIdentity now = IdentityOf(m_Path);
    if (now == m_FileSeen)
        return;
    UserDefaultsDictionary latest;
    std::string reason;
    const UserDefaultsReadResult result = now.exists ? ReadUserDefaultsFile(m_Path, latest, reason) : kUserDefaultsFileMissing;
    // A file that cannot be opened now (no descriptor left, no right) is tried again at the next
    // read; one that is gone or damaged changes nothing here, and the next save writes this
    // store's values.
    if (result == kUserDefaultsFileRead || result == kUserDefaultsFileMissing || result == kUserDefaultsFileDamaged)
        m_FileSeen = now;
    if (result != kUserDefaultsFileRead)
        return;
    for (auto it = m_Application.begin(); it != m_Application.end();)
    {
        if (m_Touched.count(it->first) == 0 && latest.count(it->first) == 0)
            it = m_Application.erase(it);
        else
            ++it;
    }
    for (auto& [key, value] : latest)
    {
        if (m_Touched.count(key) == 0)
            m_Application[key] = std::move(value);
    }
    m_FileBytes = 0;
    m_FileBytesKnown = false;
}

std::string UserDefaults::GetStandardPath()
{
    std::string library;
    GetLibraryDirectory(library);
    if (library.empty())
        return std::string();
    return library + "/" + kStandardFileName;
}

UserDefaults& UserDefaults::Standard()
{
    StandardStore& standard = StandardSlot();
    std::lock_guard<std::mutex> lock(standard.mutex);
    if (!standard.store)
    {
        const std::string path = GetStandardPath();
        if (path.empty())
            WarningString("User defaults have no library folder to be saved in; changes last until the process ends");
        standard.store = std::make_unique<UserDefaults>(path);
    }
    return *standard.store;
}

void UserDefaults::ResetStandard()
{
    StandardStore& standard = StandardSlot();
    std::lock_guard<std::mutex> lock(standard.mutex);
    if (!standard.store)
        return;
    if (!standard.store->GetPath().empty())
        standard.store->Synchronize();
    standard.store.reset();
}

void UserDefaults::SetObjectForKey(const std::string& key, const UserDefaultsValue& value)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    TrackFileBytes(key, &value);
    m_Application[key] = value;
    m_Touched.insert(key);
    m_Changed = true;
}

bool UserDefaults::TrySetObjectForKey(const std::string& key, const UserDefaultsValue& value)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    if (!m_FileBytesKnown)
    {
        m_FileBytes = EncodeUserDefaultsFile(m_Application).size();
        m_FileBytesKnown = true;
    }
    const uint64_t before = m_FileBytes;
    TrackFileBytes(key, &value);
    if (m_FileBytes > kLargestUserDefaultsFileBytes)
    {
        m_FileBytes = before;
        return false;
    }
    m_Application[key] = value;
    m_Touched.insert(key);
    m_Changed = true;
    return true;
}

void UserDefaults::TrackFileBytes(const std::string& key, const UserDefaultsValue* value)
{
    if (!m_FileBytesKnown)
        return;
    const auto old = m_Application.find(key);
    if (old != m_Application.end())
        m_FileBytes -= UserDefaultsEntryBytes(key, old->second);
    if (value != nullptr)
        m_FileBytes += UserDefaultsEntryBytes(key, *value);
}

bool UserDefaults::ObjectForKey(const std::string& key, UserDefaultsValue& value) const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    TakeOutsideSaveLocked();
    for (const UserDefaultsDictionary* domain : {static_cast<const UserDefaultsDictionary*>(&m_Application), &m_Registration})
    {
        const auto found = domain->find(key);
        if (found != domain->end())
        {
            value = found->second;
            return true;
        }
    }
    return false;
}

void UserDefaults::RemoveObjectForKey(const std::string& key)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    // Removed from the file too when another store wrote it meanwhile.
    m_Touched.insert(key);
    TrackFileBytes(key, nullptr);
    if (m_Application.erase(key) != 0)
        m_Changed = true;
}

UserDefaultsDictionary UserDefaults::DictionaryRepresentation() const
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    TakeOutsideSaveLocked();
    UserDefaultsDictionary all = m_Application;
    all.insert(m_Registration.begin(), m_Registration.end());
    return all;
}

void UserDefaults::RegisterDefaults(const UserDefaultsDictionary& values)
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    for (const auto& [key, value] : values)
        m_Registration[key] = value;
}

bool UserDefaults::Synchronize()
{
    std::lock_guard<std::mutex> lock(m_Mutex);
    if (m_Path.empty() || m_Unavailable)
        return false;
    if (!m_Changed)
        return true;
    // A failure is logged when it first happens, not at every save it repeats at (the game saves
    // at each change of its progress).
    std::string error, copyError;
    const UserDefaultsFileLock fileLock(m_Path);
    // A run killed while it saved left its temporary files behind, a file's size each time.
    if (fileLock.held())
        RemoveUnfinishedUserDefaultsFiles(m_Path);
    UserDefaultsDictionary merged;
    std::string reason;
    if (ReadUserDefaultsFile(m_Path, merged, reason) == kUserDefaultsFileRead)
    {
        for (const std::string& key : m_Touched)
        {
            const auto own = m_Application.find(key);
            if (own != m_Application.end())
                merged[key] = own->second;
            else
                merged.erase(key);
        }
    }
    else
        merged = m_Application;
    const bool written = WriteUserDefaultsFile(m_Path, merged, error, copyError);
    if (written && copyError != m_LastCopyError && !copyError.empty())
        ErrorString("Could not keep a copy of the user defaults as " + PreviousUserDefaultsPath(m_Path) + " (" + copyError + ")");
    if (written)
        m_LastCopyError = copyError;
    if (!written && error != m_LastWriteError)
        ErrorString("Could not save user defaults to " + m_Path + " (" + error + ")");
    m_LastWriteError = written ? std::string() : error;
    if (!written)
        return false;
    // Another save waits for the lock: what is at the path now is this write.
    m_FileSeen = IdentityOf(m_Path);
    m_Application = std::move(merged);
    // Another store's keys came with the file.
    m_FileBytes = 0;
    m_FileBytesKnown = false;
    m_Touched.clear();
    m_Changed = false;
    return true;
}
