/*
 * Keeps a key-value store in one JSON file, next to a folder of documents on the local disk, and
 * answers the plugin's _iCloud calls from them. Most calls go through Locked, which takes the
 * store mutex and opens the store on first use. Setters change memory only; _iCloudSynchronize or
 * CloseCloudStore merges the changed keys into the file. A watcher thread follows both folders
 * with inotify, takes in what other processes wrote and posts messages about it. Folder and
 * application name are fixed at opening, so the host sets them before the first call or after a
 * close.
 */
#include "Platform/Services/CloudStore.h"

#include "Platform/Folders/FileReplacement.h"
#include "Platform/Folders/HostFolders.h"
#include "Platform/Services/CloudEntryPoints.h"
#include "Platform/Services/ServiceMessages.h"
#include "Platform/Services/ServiceFiles.h"
#include "Platform/Services/ServiceSettings.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <initializer_list>
#include <limits>
#include <mutex>
#include <poll.h>
#include <set>
#include <sstream>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace
{
const char* const kManagerName = "iCloudManager";

using Json = nlohmann::json;

// What the host chose. These values outlive a close; folder and application name are read again at
// the next opening.
struct CloudStoreSettings
{
    // Empty means not set by the host; FolderLocked then falls back to the settings file and the
    // library folder.
    std::string folder;
    std::string applicationName = "default";
    // Set by the host: the settings file's name is not used.
    bool applicationNameSet = false;
    std::string localDataFolder;
    // Only the answer of _iCloudIsiCloudAvailable: keys can still be read and written while it is
    // false.
    bool available = true;
    // When false, the document calls answer false or empty text and touch no file.
    bool documentStoreAvailable = true;
};

// The one store of the process. The mutex guards the other fields; folder, applicationName and
// fileName describe the opened store and may differ from the settings once those change.
struct Store
{
    std::recursive_mutex mutex;
    CloudStoreSettings settings;
    bool open = false;
    std::string folder;
    std::string applicationName;
    std::string fileName;
    // What scripts read and write.
    Json values = Json::object();
    // The file's contents as last read or written: another process's write is told apart from ours
    // by comparing with it.
    Json baseline = Json::object();
    // Set by every change to values, so that CloseCloudStore knows there is something to write.
    bool dirty = false;
    // The keys this process set or removed since its last write: a write merges only these into
    // the file, so that another process's keys are kept.
    std::set<std::string> changed;
    // Documents this process moved in: the watcher does not announce them again.
    std::set<std::string> ownDocuments;
    // Names marked by _iCloudEvictFile. The marks live in memory only: they end when the file is
    // added again or the store is next opened.
    std::set<std::string> evicted;
    int inotifyFd = -1;
    // A byte written to end 1 wakes the watcher's poll on end 0 and ends the thread.
    int stopPipe[2] = {-1, -1};
    std::thread watcher;

    // Runs before the members go: pending changes are written and the watcher joined, since
    // destroying a joinable std::thread ends the process.
    ~Store() { CloseCloudStore(); }
};

// A function-local static, so the store is built on first use, once, even when several threads get
// here together.
Store& S()
{
    static Store store;
    return store;
}

// Makes each missing folder along the path. The search starts at 1 to skip the leading slash:
// "/a/b" makes "/a", then finds no further slash and makes "/a/b" as a whole. Folders that exist
// already (EEXIST) are no failure.
bool MakeFolders(const std::string& path)
{
    if (path.empty())
        return false;
    for (size_t at = path.find('/', 1); ; at = path.find('/', at + 1))
    {
        const std::string part = path.substr(0, at);
        if (mkdir(part.c_str(), 0755) != 0 && errno != EEXIST)
            return false;
        if (at == std::string::npos)
            return true;
    }
}

// The "iCloud" section of the services settings: "folder" and "applicationName", each used when the
// host has not set its own.
Json CloudSettings()
{
    return ReadServiceSettingsObject("iCloud");
}

// The host's folder comes first, then the configured one if it is an absolute path, then "iCloud"
// in the library folder. A relative configured path is passed over.
std::string FolderLocked(const Store& store)
{
    if (!store.settings.folder.empty())
        return store.settings.folder;
    const std::string configured = ServiceFields(CloudSettings(), GetServiceSettingsFile(), "iCloud").Text("folder");
    if (!configured.empty() && configured[0] == '/')
        return configured;
    std::string library;
    GetLibraryDirectory(library);
    return library + "/iCloud";
}

// An object, or null when the file is missing or holds no object.
Json ReadStoreFile(const std::string& path)
{
    // Discarded text gets no warning here, but it goes through KeepDamagedServiceStore and comes
    // back as null just as a non-object does.
    Json parsed = ReadServiceJsonFile(path);
    if (!parsed.is_object() && !parsed.is_discarded())
        WarnServiceFile(path, "not an object; the store reads as empty");
    if (!parsed.is_object())
        KeepDamagedServiceStore(path);
    return parsed.is_object() ? parsed : Json();
}

bool WriteFileAtomically(const std::string& path, const std::string& contents)
{
    FileReplacementOptions options;
    options.flush = true;
    return ReplaceFileAtomically(path, contents.data(), contents.size(), options);
}

// The documents folder is the application's persistent data folder.
std::string LocalDataFolderLocked(const Store& store)
{
    if (!store.settings.localDataFolder.empty())
        return store.settings.localDataFolder;
    std::string documents;
    GetDocumentsDirectory(documents);
    return documents;
}

std::string FilePathLocked(const Store& store)
{
    return store.folder + "/" + store.fileName;
}

// An open store keeps the name it was opened with, so a later SetCloudApplicationName does not
// lead away from the watched folder. store.folder is filled in by Opened, so callers come here
// with the store opened.
std::string DocumentsLocked(const Store& store)
{
    return store.folder + "/" + (store.open ? store.applicationName : store.settings.applicationName) + ".documents";
}

// The keys whose values differ between two store objects.
std::set<std::string> DifferingKeys(const Json& a, const Json& b)
{
    // The first loop finds keys that are only in a or differ, the second those only in b: {x:1,
    // y:2} against {y:3, z:4} gives x, y and z.
    std::set<std::string> keys;
    for (auto it = a.begin(); it != a.end(); ++it)
    {
        const auto other = b.find(it.key());
        if (other == b.end() || *other != *it)
            keys.insert(it.key());
    }
    for (auto it = b.begin(); it != b.end(); ++it)
    {
        if (!a.contains(it.key()))
            keys.insert(it.key());
    }
    return keys;
}

// Takes what other processes changed in the file since this one last read or wrote it (latest
// against the baseline), except the keys this process changed since (its own values stay, to be
// written). Answers the keys taken.
Json MergeOutsideLocked(Store& store, const Json& latest)
{
    // Example: baseline {a:1, b:2}, latest {a:5}, nothing changed here: a becomes 5, b is erased
    // and both are answered. Had this process set a to 7, a would stay 7 and only b would be
    // answered.
    Json taken = Json::array();
    for (const std::string& key : DifferingKeys(latest, store.baseline))
    {
        if (store.changed.count(key) != 0)
            continue;
        const auto value = latest.find(key);
        const auto ours = store.values.find(key);
        if (value != latest.end())
        {
            // The other process arrived at the value already held here, so there is nothing to
            // take or report.
            if (ours != store.values.end() && *ours == *value)
                continue;
            store.values[key] = *value;
        }
        else
        {
            if (ours == store.values.end())
                continue;
            store.values.erase(key);
        }
        taken.push_back(key);
    }
    // Moves on for skipped keys too; they stay in changed, which is what gets them written later.
    store.baseline = latest;
    return taken;
}

// Reads the file, merges this process's changed keys into it and writes it, under the file lock:
// two processes syncing at once each keep the other's keys. Another process's changes come in on
// the way (taken is what they changed).
bool WriteStoreLocked(Store& store, Json& taken)
{
    taken = Json::array();
    if (!MakeFolders(store.folder))
        return false;
    const std::string path = FilePathLocked(store);
    // Held from the read to the write. Without it another process could write in between, and its
    // keys would be lost under ours.
    ServiceFileLock lock(path, true);
    Json latest = ReadStoreFile(path);
    if (latest.is_null())
        latest = Json::object();
    taken = MergeOutsideLocked(store, latest);
    Json merged = latest;
    // A changed key that is no longer in values was removed here, so it is erased from the file as
    // well.
    for (const std::string& key : store.changed)
    {
        const auto value = store.values.find(key);
        if (value != store.values.end())
            merged[key] = *value;
        else
            merged.erase(key);
    }
    // With nothing new the file is left alone, which also spares watchers an event. On a failed
    // write, changed and dirty stay set and the next call tries again.
    if (merged != latest && !WriteFileAtomically(path, ServiceJsonText(merged)))
        return false;
    // With the written contents as baseline, the watcher's event for this very write finds no
    // differing key and posts nothing.
    store.baseline = merged;
    store.changed.clear();
    store.dirty = false;
    return true;
}

// For callers that do not report the keys taken from other processes, as when closing.
bool WriteStoreLocked(Store& store)
{
    Json taken;
    return WriteStoreLocked(store, taken);
}

// Posts the keys as a JSON array text; an empty list posts nothing.
void PostChangedKeys(const Json& keys)
{
    if (!keys.empty())
        PostServiceMessage(kManagerName, "keyValueStoreDidChange", ServiceJsonText(keys).c_str());
}

// Another process wrote the file: the keys it changed (and this one did not) replace ours and are
// reported.
void TakeOutsideChanges()
{
    Store& store = S();
    Json changedKeys = Json::array();
    {
        std::lock_guard<std::recursive_mutex> lock(store.mutex);
        if (!store.open)
            return;
        const std::string path = FilePathLocked(store);
        Json latest;
        {
            ServiceFileLock fileLock(path, false);
            latest = ReadStoreFile(path);
        }
        // A missing or unreadable file leaves the values in memory as they are.
        if (latest.is_null())
            return;
        changedKeys = MergeOutsideLocked(store, latest);
    }
    // Posted after the mutex is released, so the message is not sent while the store is locked.
    PostChangedKeys(changedKeys);
}

std::string DocumentListLocked(const Store& store);

// Another process added or changed documents: announced as the process's own additions are.
void TakeOutsideDocuments(const std::vector<std::string>& names)
{
    Store& store = S();
    std::string list;
    {
        std::lock_guard<std::recursive_mutex> lock(store.mutex);
        if (!store.open)
            return;
        bool outside = false;
        for (const std::string& name : names)
        {
            // Each own mark is used up by one event, so the loop runs through all names instead of
            // stopping at the first outside one. After adding a.txt, a batch of a.txt alone stays
            // silent; a.txt with b.txt is announced.
            if (store.ownDocuments.erase(name) == 0)
                outside = true;
        }
        if (!outside)
            return;
        list = DocumentListLocked(store);
    }
    PostServiceMessage(kManagerName, "documentStoreUpdated", list.c_str());
}

// Watches the store folder (for the store file) and the documents folder (for documents).
void Watch(int inotifyFd, int stopFd, int storeWatch, int documentsWatch, std::string fileName)
{
    // Aligned because events are read in place through an inotify_event pointer. The thread works
    // on copies of the descriptors and the file name, so it needs no lock until it calls the two
    // functions that take changes in.
    alignas(inotify_event) char buffer[4096];
    for (;;)
    {
        // Waits without a timeout on both descriptors; anything on the stop pipe ends the thread
        // before further events are read.
        pollfd fds[2] = {{inotifyFd, POLLIN, 0}, {stopFd, POLLIN, 0}};
        if (poll(fds, 2, -1) < 0)
        {
            if (errno == EINTR)
                continue;
            return;
        }
        if (fds[1].revents != 0)
            return;
        const ssize_t length = read(inotifyFd, buffer, sizeof(buffer));
        if (length <= 0)
            continue;
        bool ours = false;
        std::vector<std::string> documents;
        for (ssize_t at = 0; at < length;)
        {
            // Events vary in size: the header is followed by len bytes of name. Hits are gathered
            // over the whole buffer, so several events on the store file cause one read of it.
            // Requiring len > 0 also keeps out queue overflow events, which carry watch -1 and no
            // name and could otherwise match a documentsWatch of -1.
            const inotify_event* event = reinterpret_cast<const inotify_event*>(buffer + at);
            if (event->len > 0 && event->wd == storeWatch && fileName == event->name)
                ours = true;
            else if (event->len > 0 && event->wd == documentsWatch && event->name[0] != '.' && !IsUnfinishedReplacementName(event->name))
                documents.push_back(event->name);
            at += ssize_t(sizeof(inotify_event) + event->len);
        }
        if (ours)
            TakeOutsideChanges();
        if (!documents.empty())
            TakeOutsideDocuments(documents);
    }
}

// Opens the store if it is not open yet: settles folder and name, reads the file and starts the
// watcher. The caller holds the mutex.
Store& Opened()
{
    Store& store = S();
    if (store.open)
        return store;
    store.folder = FolderLocked(store);
    std::string name = store.settings.applicationName;
    // The settings file is asked only when the host has set no name. A configured name with a
    // slash is refused, since it would place the store file in another folder.
    if (!store.settings.applicationNameSet)
    {
        const std::string configured = ServiceFields(CloudSettings(), GetServiceSettingsFile(), "iCloud").Text("applicationName");
        if (IsSafeDocumentName(configured) && configured.find('/') == std::string::npos)
            name = configured;
    }
    store.applicationName = name;
    store.fileName = name + ".json";
    Json existing;
    {
        ServiceFileLock fileLock(FilePathLocked(store), false);
        existing = ReadStoreFile(FilePathLocked(store));
    }
    store.values = existing.is_null() ? Json::object() : existing;
    // Values and baseline start out equal: nothing to write and nothing to report.
    store.baseline = store.values;
    store.dirty = false;
    store.changed.clear();
    store.ownDocuments.clear();
    store.evicted.clear();
    // Set before DocumentsLocked is called below, which otherwise would build the path from the
    // host's name instead of the one just chosen.
    store.open = true;
    // Watching is an extra: if any of these steps fails the store still works, and changes by
    // others come in at _iCloudSynchronize.
    if (MakeFolders(store.folder) && pipe2(store.stopPipe, O_CLOEXEC) == 0)
    {
        store.inotifyFd = inotify_init1(IN_CLOEXEC);
        // The folder is watched, not the file, because a watch on a file stays with the old inode
        // when a rename replaces it. IN_MOVED_TO reports such renames, IN_CLOSE_WRITE files
        // written in place.
        const int storeWatch = store.inotifyFd >= 0 ? inotify_add_watch(store.inotifyFd, store.folder.c_str(), IN_CLOSE_WRITE | IN_MOVED_TO) : -1;
        int documentsWatch = -1;
        if (storeWatch >= 0 && MakeFolders(DocumentsLocked(store)))
            documentsWatch = inotify_add_watch(store.inotifyFd, DocumentsLocked(store).c_str(), IN_CLOSE_WRITE | IN_MOVED_TO);
        if (storeWatch >= 0)
            store.watcher = std::thread(Watch, store.inotifyFd, store.stopPipe[0], storeWatch, documentsWatch, store.fileName);
    }
    return store;
}

// The document list documentStoreUpdated carries: every file of the documents folder, by name.
std::string DocumentListLocked(const Store& store)
{
    Json list = Json::array();
    const std::string folder = DocumentsLocked(store);
    std::vector<std::string> names;
    if (DIR* dir = opendir(folder.c_str()))
    {
        while (dirent* entry = readdir(dir))
        {
            // Keeps regular files directly in the folder; ".", ".." and subfolders fail S_ISREG. A
            // folder that cannot be opened gives an empty list.
            struct stat info;
            if (stat((folder + "/" + entry->d_name).c_str(), &info) == 0 && S_ISREG(info.st_mode))
                names.push_back(entry->d_name);
        }
        closedir(dir);
    }
    // readdir gives no fixed order; sorting makes the list the same for the same files.
    std::sort(names.begin(), names.end());
    for (const std::string& name : names)
    {
        struct stat info;
        stat((folder + "/" + name).c_str(), &info);
        const double seconds = double(info.st_mtim.tv_sec) + double(info.st_mtim.tv_nsec) / 1e9;
        list.push_back({{"filename", name}, {"isDownloaded", store.evicted.count(name) == 0}, {"contentChangedDate", seconds}});
    }
    return list.dump();
}

// The name is checked first, so one with ".." never reaches stat.
bool DocumentExistsLocked(const Store& store, const std::string& name)
{
    struct stat info;
    return IsSafeDocumentName(name) && stat((DocumentsLocked(store) + "/" + name).c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

bool MoveFile(const std::string& from, const std::string& to)
{
    if (std::rename(from.c_str(), to.c_str()) == 0)
        return true;
    // rename cannot cross file systems (EXDEV). Only then is the file read whole into memory,
    // written at the target and removed at the source; the write comes first so that a failure
    // leaves the original in place.
    if (errno != EXDEV)
        return false;
    std::ifstream in(from, std::ios::binary);
    if (!in)
        return false;
    std::stringstream bytes;
    bytes << in.rdbuf();
    return WriteFileAtomically(to, bytes.str()) && std::remove(from.c_str()) == 0;
}

// A mutex of its own, so that recording and taking the log do not wait for the store.
std::mutex gCallLogMutex;
std::vector<std::string> gCallLog;

// Writes a call as name and arguments, such as "_iCloudSetInt(5, score)", when recording is on.
void RecordCall(const char* name, std::initializer_list<std::string> arguments)
{
    if (!IsServiceCallRecording())
        return;
    std::string call = std::string(name) + "(";
    bool first = true;
    for (const std::string& argument : arguments)
    {
        call += (first ? "" : ", ") + argument;
        first = false;
    }
    std::lock_guard<std::mutex> lock(gCallLogMutex);
    gCallLog.push_back(call + ")");
}

// 17 significant digits tell any two doubles apart: 0.1 becomes 0.10000000000000001. The longest
// result, about 24 characters, fits the buffer.
std::string DoubleText(double value)
{
    char text[32];
    std::snprintf(text, sizeof(text), "%.17g", value);
    return text;
}

// Runs the function on the opened store with the mutex held throughout. Pointers into the store
// must not leave the function; results are copied inside it.
template <typename Function>
auto Locked(Function function) -> decltype(function(S()))
{
    std::lock_guard<std::recursive_mutex> lock(S().mutex);
    return function(Opened());
}

// Null when the key is absent. The pointer holds only while the mutex is held and the key is not
// erased.
const Json* Find(Store& store, const char* key)
{
    auto it = store.values.find(ServiceText(key));
    return it != store.values.end() ? &*it : nullptr;
}

void Set(const char* key, Json value)
{
    Locked([&](Store& store) {
        store.values[ServiceText(key)] = std::move(value);
        // Marked even when the value is the same as before, so this process's value wins over an
        // outside one at the next write.
        store.changed.insert(ServiceText(key));
        store.dirty = true;
        return 0;
    });
}

// Reads a value as a number: true is 1, false is 0, and an absent key, text or an object is 0.
double NumberOf(const Json* value)
{
    if (value == nullptr)
        return 0.0;
    if (value->is_boolean())
        return value->get<bool>() ? 1.0 : 0.0;
    return value->is_number() ? value->get<double>() : 0.0;
}
} // namespace

void SetCloudStoreFolder(const std::string& folder)
{
    std::lock_guard<std::recursive_mutex> lock(S().mutex);
    S().settings.folder = folder;
}

// Answers from the settings without opening the store, so asking does not fix the folder.
std::string GetCloudStoreFolder()
{
    std::lock_guard<std::recursive_mutex> lock(S().mutex);
    return FolderLocked(S());
}

void SetCloudApplicationName(const std::string& name)
{
    std::lock_guard<std::recursive_mutex> lock(S().mutex);
    // An empty name gives the choice back to the settings (or the default), as an empty folder does.
    S().settings.applicationName = IsSafeDocumentName(name) ? name : std::string("default");
    S().settings.applicationNameSet = !name.empty();
}

void SetCloudLocalDataFolder(const std::string& folder)
{
    std::lock_guard<std::recursive_mutex> lock(S().mutex);
    S().settings.localDataFolder = folder;
}

std::string GetCloudLocalDataFolder()
{
    std::lock_guard<std::recursive_mutex> lock(S().mutex);
    return LocalDataFolderLocked(S());
}

void SetCloudAvailable(bool available)
{
    std::lock_guard<std::recursive_mutex> lock(S().mutex);
    S().settings.available = available;
}

void SetCloudDocumentStoreAvailable(bool available)
{
    std::lock_guard<std::recursive_mutex> lock(S().mutex);
    S().settings.documentStoreAvailable = available;
}

void ReportCloudEntitlementsMissing()
{
    PostServiceMessage(kManagerName, "entitlementsMissing", "");
}

// Writes pending changes, stops the watcher and resets the store; the next call through Locked
// opens it again. Does nothing when the store is not open.
void CloseCloudStore()
{
    Store& store = S();
    std::thread watcher;
    {
        std::lock_guard<std::recursive_mutex> lock(store.mutex);
        if (!store.open)
            return;
        if (store.dirty)
            WriteStoreLocked(store);
        store.changed.clear();
        if (store.stopPipe[1] >= 0 && store.watcher.joinable())
        {
            const char stop = 1;
            while (write(store.stopPipe[1], &stop, 1) < 0 && errno == EINTR)
            {
            }
        }
        // Moved out so that the thread can be joined without the mutex.
        watcher = std::move(store.watcher);
    }
    // The watcher takes the lock for outside changes: joined outside it.
    if (watcher.joinable())
        watcher.join();
    std::lock_guard<std::recursive_mutex> lock(store.mutex);
    // Closed only after the join: the watcher polls these descriptors until it ends.
    for (int* fd : {&store.inotifyFd, &store.stopPipe[0], &store.stopPipe[1]})
    {
        if (*fd >= 0)
            close(*fd);
        *fd = -1;
    }
    store.values = Json::object();
    store.baseline = Json::object();
    store.open = false;
}

std::string GetCloudStoreFilePath()
{
    return Locked([](Store& store) { return FilePathLocked(store); });
}

std::string GetCloudDocumentsFolder()
{
    return Locked([](Store& store) { return DocumentsLocked(store); });
}

std::vector<std::string> TakeCloudCallLog()
{
    std::lock_guard<std::mutex> lock(gCallLogMutex);
    std::vector<std::string> calls;
    calls.swap(gCallLog);
    return calls;
}

// Accepts relative names, subfolders included. Whole parts are compared, so "a/b.txt" and "a..b"
// pass, while "a/../b", "/a" and the empty name do not.
bool IsSafeDocumentName(const std::string& name)
{
    if (name.empty() || name[0] == '/')
        return false;
    std::stringstream parts(name);
    std::string part;
    while (std::getline(parts, part, '/'))
    {
        if (part == "." || part == "..")
            return false;
    }
    return true;
}

bool _iCloudIsiCloudAvailable()
{
    RecordCall("_iCloudIsiCloudAvailable", {});
    std::lock_guard<std::recursive_mutex> lock(S().mutex);
    return S().settings.available;
}

bool _iCloudSynchronize()
{
    RecordCall("_iCloudSynchronize", {});
    Json taken;
    // Works both ways: writes this process's changes and takes in those of others, which are
    // posted once the mutex is free.
    const bool written = Locked([&](Store& store) { return WriteStoreLocked(store, taken); });
    PostChangedKeys(taken);
    return written;
}

void _iCloudRemoveObjectForKey(const char* key)
{
    RecordCall("_iCloudRemoveObjectForKey", {ServiceText(key)});
    Locked([&](Store& store) {
        // Only a key that was there is marked, so removing an unknown one causes no write.
        if (store.values.erase(ServiceText(key)) > 0)
        {
            store.changed.insert(ServiceText(key));
            store.dirty = true;
        }
        return 0;
    });
}

bool _iCloudHasKey(const char* key)
{
    RecordCall("_iCloudHasKey", {ServiceText(key)});
    return Locked([&](Store& store) { return Find(store, key) != nullptr; });
}

char* _iCloudStringForKey(const char* key)
{
    RecordCall("_iCloudStringForKey", {ServiceText(key)});
    return Locked([&](Store& store) {
        const Json* value = Find(store, key);
        // No conversion: a number or an object under the key reads as empty text.
        return CopyServiceText(value != nullptr && value->is_string() ? value->get<std::string>() : std::string());
    });
}

char* _iCloudAllKeys()
{
    RecordCall("_iCloudAllKeys", {});
    return Locked([](Store& store) {
        Json keys = Json::array();
        for (auto it = store.values.begin(); it != store.values.end(); ++it)
            keys.push_back(it.key());
        return CopyServiceText(keys.dump());
    });
}

void _iCloudRemoveAll()
{
    RecordCall("_iCloudRemoveAll", {});
    Locked([](Store& store) {
        store.dirty |= !store.values.empty();
        // The keys are marked before values is emptied, since the next write erases from the file
        // just the marked ones. Keys another process added in the meantime stay.
        for (auto it = store.values.begin(); it != store.values.end(); ++it)
            store.changed.insert(it.key());
        store.values = Json::object();
        return 0;
    });
}

void _iCloudSetString(const char* value, const char* key)
{
    RecordCall("_iCloudSetString", {ServiceText(value), ServiceText(key)});
    Set(key, ServiceText(value));
}

char* _iCloudDictionaryForKey(const char* key)
{
    RecordCall("_iCloudDictionaryForKey", {ServiceText(key)});
    return Locked([&](Store& store) {
        const Json* value = Find(store, key);
        return CopyServiceText(value != nullptr && value->is_object() ? value->dump() : std::string("{}"));
    });
}

void _iCloudSetDictionary(const char* jsonText, const char* key)
{
    RecordCall("_iCloudSetDictionary", {ServiceText(jsonText), ServiceText(key)});
    Json parsed = ParseBoundedJson(ServiceText(jsonText));
    // Only an object is a dictionary; other text leaves the key as it was.
    if (parsed.is_object())
        Set(key, std::move(parsed));
}

float _iCloudDoubleForKey(const char* key)
{
    RecordCall("_iCloudDoubleForKey", {ServiceText(key)});
    // The store keeps the full double; the answer is narrowed to float.
    return Locked([&](Store& store) { return float(NumberOf(Find(store, key))); });
}

void _iCloudSetDouble(double value, const char* key)
{
    RecordCall("_iCloudSetDouble", {DoubleText(value), ServiceText(key)});
    Set(key, value);
}

int _iCloudIntForKey(const char* key)
{
    RecordCall("_iCloudIntForKey", {ServiceText(key)});
    return Locked([&](Store& store) {
        const Json* value = Find(store, key);
        if (value != nullptr && value->is_number_integer())
            return int(std::max<int64_t>(std::numeric_limits<int>::min(), std::min<int64_t>(std::numeric_limits<int>::max(), value->get<int64_t>())));
        const double number = NumberOf(value);
        // _iCloudSetDouble can store NaN or infinity, which have no int value and read as 0.
        if (!std::isfinite(number))
            return 0;
        // Cut towards zero, then clamped before the cast, because casting a double outside the int
        // range is undefined: -2.9 gives -2, 1e300 gives 2147483647.
        return int(std::max<double>(std::numeric_limits<int>::min(), std::min<double>(std::numeric_limits<int>::max(), std::trunc(number))));
    });
}

void _iCloudSetInt(int value, const char* key)
{
    RecordCall("_iCloudSetInt", {std::to_string(value), ServiceText(key)});
    Set(key, value);
}

bool _iCloudBoolForKey(const char* key)
{
    RecordCall("_iCloudBoolForKey", {ServiceText(key)});
    // Numbers count as well: any value other than 0 reads as true, while text reads as false.
    return Locked([&](Store& store) { return NumberOf(Find(store, key)) != 0.0; });
}

void _iCloudSetBool(bool value, const char* key)
{
    RecordCall("_iCloudSetBool", {std::string(value ? "true" : "false"), ServiceText(key)});
    Set(key, value);
}

bool _iCloudDocumentStoreAvailable()
{
    RecordCall("_iCloudDocumentStoreAvailable", {});
    std::lock_guard<std::recursive_mutex> lock(S().mutex);
    return S().settings.documentStoreAvailable;
}

char* _iCloudDocumentsDirectory()
{
    RecordCall("_iCloudDocumentsDirectory", {});
    return Locked([](Store& store) {
        if (!store.settings.documentStoreAvailable)
            return CopyServiceText(std::string());
        const std::string folder = DocumentsLocked(store);
        // The folder is made on demand; empty text means it could not be made.
        return CopyServiceText(MakeFolders(folder) ? folder : std::string());
    });
}

bool _iCloudIsFileInCloud(const char* fileName)
{
    RecordCall("_iCloudIsFileInCloud", {ServiceText(fileName)});
    return Locked([&](Store& store) { return store.settings.documentStoreAvailable && DocumentExistsLocked(store, ServiceText(fileName)); });
}

bool _iCloudIsFileDownloaded(const char* fileName)
{
    RecordCall("_iCloudIsFileDownloaded", {ServiceText(fileName)});
    return Locked([&](Store& store) {
        return store.settings.documentStoreAvailable && DocumentExistsLocked(store, ServiceText(fileName)) && store.evicted.count(ServiceText(fileName)) == 0;
    });
}

// Moves a file from the local data folder into the documents folder, so it is gone from its old
// place, then posts the new list.
bool _iCloudAddFile(const char* fileName)
{
    RecordCall("_iCloudAddFile", {ServiceText(fileName)});
    std::string list;
    const bool moved = Locked([&](Store& store) {
        const std::string name = ServiceText(fileName);
        if (!store.settings.documentStoreAvailable || !IsSafeDocumentName(name) || LocalDataFolderLocked(store).empty())
            return false;
        const std::string folder = DocumentsLocked(store);
        const std::string target = folder + "/" + name;
        // The name may hold subfolders: for "saves/a.dat" the part up to the last slash makes
        // "saves" inside the documents folder first.
        if (!MakeFolders(target.substr(0, target.rfind('/'))) || !MoveFile(LocalDataFolderLocked(store) + "/" + name, target))
            return false;
        store.evicted.erase(name);
        // Marked while the mutex is still held. The watcher needs the same mutex to handle the
        // event of this move, so it finds the mark.
        store.ownDocuments.insert(name);
        list = DocumentListLocked(store);
        return true;
    });
    if (moved)
        PostServiceMessage(kManagerName, "documentStoreUpdated", list.c_str());
    return moved;
}

void _iCloudEvictFile(const char* fileName)
{
    RecordCall("_iCloudEvictFile", {ServiceText(fileName)});
    std::string list;
    const bool evicted = Locked([&](Store& store) {
        if (!store.settings.documentStoreAvailable || !DocumentExistsLocked(store, ServiceText(fileName)))
            return false;
        // Only the name is marked; the file stays on disk, still counts as in the cloud and is
        // listed with isDownloaded false.
        store.evicted.insert(ServiceText(fileName));
        list = DocumentListLocked(store);
        return true;
    });
    if (evicted)
        PostServiceMessage(kManagerName, "documentStoreUpdated", list.c_str());
}
