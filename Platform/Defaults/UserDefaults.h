#pragma once
// The user-defaults store: typed key values of one application that last between runs.
//
// Two search domains, looked up in this order: the application domain, kept in a file (see
// UserDefaultsFile.h) and changed by the setters, and the registration domain, filled by
// RegisterDefaults and never written. Changes stay in memory until Synchronize writes the
// application domain; nothing is written in the background. What another process (a second
// player on the same user folder) saved in the file since this store last read or wrote it is
// seen by the next read: the keys this store has not changed since then take the file's values.
// Every member may be called from any thread.

#include "Platform/Defaults/UserDefaultsValue.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

// Where the values of a store came from when it was made.
enum UserDefaultsOrigin
{
    kUserDefaultsNew,       // no file (nor a previous one): a new, empty store
    kUserDefaultsRead,      // the file
    kUserDefaultsRecovered, // the file was damaged or missing, the previous good file was read
    kUserDefaultsLost,      // the file and the previous one were damaged or unreadable: empty
};

class UserDefaults
{
public:
    // Reads the file at path now; a missing file gives an empty store. A damaged or unreadable
    // one is logged and set aside as path + ".damaged", and the previous good file (see
    // UserDefaultsFile.h) is read in its place; when that is damaged too the store starts empty.
    // A file that cannot be read for want of the process's own resources (out of file
    // descriptors) is logged and left alone: the store starts empty and never writes it. So are
    // both files when neither reads and one of them this user may not open (another user's).
    // Values read from the previous file are written to path at the next Synchronize. An empty
    // path keeps the store in memory only.
    explicit UserDefaults(const std::string& path);
    // Does not synchronize.
    ~UserDefaults();
    UserDefaults(const UserDefaults&) = delete;
    UserDefaults& operator=(const UserDefaults&) = delete;

    // The application's standard store, in "Preferences/application.defaults" under the host's
    // library folder as it is at the first call (in memory only when there is no such folder).
    static UserDefaults& Standard();
    static std::string GetStandardPath();
    // Synchronizes the standard store and forgets it: the next Standard() reads its file again,
    // under the host folders of then. Main thread, while no other thread holds the store.
    static void ResetStandard();

    void SetObjectForKey(const std::string& key, const UserDefaultsValue& value);
    // As SetObjectForKey, unless the application domain would then need a larger file than one
    // may hold (kLargestUserDefaultsFileBytes, UserDefaultsFile.h): then the value is refused,
    // the key keeps what it had, and the result is false.
    bool TrySetObjectForKey(const std::string& key, const UserDefaultsValue& value);
    void SetIntegerForKey(const std::string& key, int64_t value) { SetObjectForKey(key, UserDefaultsValue::Integer(value)); }
    void SetFloatForKey(const std::string& key, float value) { SetObjectForKey(key, UserDefaultsValue::Float(value)); }
    void SetDoubleForKey(const std::string& key, double value) { SetObjectForKey(key, UserDefaultsValue::Double(value)); }
    void SetBoolForKey(const std::string& key, bool value) { SetObjectForKey(key, UserDefaultsValue::Bool(value)); }
    void SetStringForKey(const std::string& key, const std::string& value) { SetObjectForKey(key, UserDefaultsValue::String(value)); }

    // The value of the first domain that has the key; false when none has it. Another process's
    // save of the file since this store last read or wrote it is taken first.
    bool ObjectForKey(const std::string& key, UserDefaultsValue& value) const;
    // From the application domain only; registered values stay.
    void RemoveObjectForKey(const std::string& key);
    // Every key of both domains with the value that ObjectForKey gives (another process's save
    // taken first).
    UserDefaultsDictionary DictionaryRepresentation() const;
    // Adds to the registration domain, replacing values already registered under the same keys.
    void RegisterDefaults(const UserDefaultsDictionary& values);

    // Writes the application domain now when it changed since it was read or last written.
    // Another process may have written the file meanwhile (a second player on the same user
    // folder): the keys this store set or removed since its last write are applied to the file
    // as it is now, the others keep the file's values, and the store takes the result as its
    // own. Two stores never write at once (a lock on the file's folder, see UserDefaultsFile.h).
    // A file that does not read is replaced by this store's values. True when the file holds the
    // current values; false (logged) when writing failed, the changes then stay pending for the
    // next call, or when the store has no file.
    bool Synchronize();

    const std::string& GetPath() const { return m_Path; }
    UserDefaultsOrigin GetOrigin() const { return m_Origin; }

private:
    // Which file was last read or written at the path: another process's save replaces it.
    struct FileIdentity
    {
        bool exists = false;
        uint64_t device = 0, inode = 0, size = 0;
        int64_t seconds = 0, nanoseconds = 0;
        bool operator==(const FileIdentity& other) const;
    };
    static FileIdentity IdentityOf(const std::string& path);

    // Follows a change of the key to value (null: removed) in m_FileBytes; under m_Mutex.
    void TrackFileBytes(const std::string& key, const UserDefaultsValue* value);
    // When the file is no longer the one this store last read or wrote, takes what it holds for
    // every key not set or removed here since (a file that does not read changes nothing); under
    // m_Mutex. Reads keep the store's values as the file has them, the way Synchronize does.
    void TakeOutsideSaveLocked() const;

    mutable std::mutex m_Mutex;
    const std::string m_Path;
    // Mutable: a read takes another process's save into it (TakeOutsideSaveLocked).
    mutable UserDefaultsDictionary m_Application;
    UserDefaultsDictionary m_Registration;
    bool m_Changed;
    // The size of the application domain's file, kept from the first refusable set on; 0 until then.
    mutable uint64_t m_FileBytes;
    mutable bool m_FileBytesKnown;
    mutable FileIdentity m_FileSeen;
    // The file could not be read for want of the process's resources: it is never written.
    bool m_Unavailable;
    // The keys set or removed since the last write: what this store changes in the file.
    std::set<std::string> m_Touched;
    UserDefaultsOrigin m_Origin;
    // The last save's failures, each logged once until it changes or the save succeeds.
    std::string m_LastWriteError;
    std::string m_LastCopyError;
};
