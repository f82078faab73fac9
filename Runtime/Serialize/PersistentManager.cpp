/*
 * Turns instance IDs into objects: the remapper names a file and a local ID, the file is opened
 * when needed, and the object is read from it. The main thread reads and completes an object at
 * once; the loading thread leaves its objects in a list that the main thread later registers and
 * completes. The main mutex guards files, tables and remapper and is taken again by nested calls.
 * The integration mutex guards the list, its index and its count; where both are held, the main
 * one is taken first. A path's index also selects its stream and its file ID tables.
 */
#include "Runtime/Serialize/PersistentManager.h"

#include "Runtime/BaseClasses/Component.h"
#include "Runtime/BaseClasses/HierarchyRepair.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Serialize/CompleteLoadQueue.h"
#include "Runtime/Serialize/LoadProgress.h"
#include "Runtime/Serialize/SerializedFile.h"
#include "Runtime/Serialize/TransferFunctions/RemapPPtrTransfer.h"
#include "Runtime/Serialize/TransferNameConversions.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Threads/WakeEvent.h"
#include "Runtime/Utilities/File.h"
#include "Runtime/Utilities/Format.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/PathNameUtility.h"
#include "Runtime/Utilities/Word.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <ctime>
#include <limits>
#include <sys/stat.h>
#include <unordered_set>

const char kBuiltinResourcesPath[] = "library/ilvar default resources";

namespace
{
// Cache block size, in bytes, of files opened from disk; files read from memory blocks do not use
// it.
const size_t kFileCacheBlockSize = 7168;
const SInt32 kStartupInstanceIDs = 10000;
const double kIntegrationPollSeconds = 0.1;
const char* const kResourceImageExtensions[ResourceImage::kSlotCount] = {"resG", "res", "resS"};
// Index into the extensions above: the image with this slot is constructed with its second
// argument true.
const int kStreamedResourceImageSlot = 2;

PersistentManager* gPersistentManager = nullptr;

bool IsBuiltinResourcesPath(const std::string& path)
{
    return StrICmp(path.c_str(), kBuiltinResourcesPath) == 0;
}

// A file's length (-1 when it cannot be asked) and modification time in nanoseconds.
void StatFile(const std::string& path, int64_t& length, int64_t& modified)
{
    struct stat status;
    // A length of -1 stays when the path cannot be asked; OpenFileIfNeeded takes that for nothing
    // being there.
    length = -1;
    modified = 0;
    if (stat(path.c_str(), &status) != 0)
        return;
    length = int64_t(status.st_size);
    modified = int64_t(status.st_mtim.tv_sec) * 1000000000 + int64_t(status.st_mtim.tv_nsec);
}

double SecondsNow()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Keeps the file on the active-file stack for the duration of a read.
class ActiveFileScope
{
public:
    // Reads nest when a read routine loads another object. The top of the stack is the file whose
    // file IDs are being resolved, and popping in the destructor gives the outer file back on
    // every way out.
    ActiveFileScope(std::vector<SInt32>& stack, SInt32 fileIndex) : m_Stack(stack) { m_Stack.push_back(fileIndex); }
    ~ActiveFileScope() { m_Stack.pop_back(); }
    ActiveFileScope(const ActiveFileScope&) = delete;
    ActiveFileScope& operator=(const ActiveFileScope&) = delete;

private:
    std::vector<SInt32>& m_Stack;
};

// Lets the loaders pass a null progress on without testing it at each call.
void Advance(LoadProgress* progress)
{
    if (progress != nullptr)
        progress->Advance();
}
} // namespace

PersistentManager* GetPersistentManagerPtr()
{
    return gPersistentManager;
}

// Needs a constructed manager, as the pointer is used unchecked; GetPersistentManagerPtr is the
// form to ask when there may be none.
PersistentManager& GetPersistentManager()
{
    return *gPersistentManager;
}

UInt64 GetPlatformTicks()
{
    timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    return UInt64(now.tv_sec) * 1000000000u + UInt64(now.tv_nsec);
}

UInt64 TicksToNanoseconds(UInt64 ticks)
{
    // The monotonic clock counts nanoseconds: the timebase ratio is 1 / 1.
    static const UInt64 numerator = 1;
    static const UInt64 denominator = 1;
    return ticks * numerator / denominator;
}

PersistentManager::PersistentManager(int cacheBlockCount) : m_CacheBlockCount(cacheBlockCount)
{
    RegisterPersistentTypeRenames();
    // The manager constructed last becomes the global one. The destructor clears the two global
    // pointers only while they still name the manager being destroyed.
    gPersistentManager = this;
    SetPersistentManagerBackend(this);
}

PersistentManager::~PersistentManager()
{
    {
        Mutex::AutoLock lock(m_Mutex);
        for (size_t i = 0; i < m_Streams.size(); ++i)
            CloseFile(int(i));
        m_Remapper = Remapper();
        if (gPersistentManager == this)
            gPersistentManager = nullptr;
        if (GetPersistentManagerBackend() == this)
            SetPersistentManagerBackend(nullptr);
    }
    // Objects read on the loading thread and never integrated are not in the instance-ID table.
    for (ThreadLoadedObject& entry : m_ThreadLoaded)
    {
        // Integrated entries have ID 0 and are passed over: their objects are registered and
        // belong to the object table by now.
        if (entry.instanceID != 0 && entry.object != nullptr)
            Object::DeleteUnregisteredObject(entry.object);
    }
}

// ---- Path names and remaps ----

void PersistentManager::AddStream()
{
    // Both arrays grow together and are indexed by the same file index, so neither may gain or
    // lose an element alone.
    m_Streams.emplace_back();
    m_FileIDTables.emplace_back();
}

void PersistentManager::SetPathRemap(const std::string& path, const std::string& replacement)
{
    Mutex::AutoLock lock(m_Mutex);
    // The list stays sorted without regard to case, so the lower bound is either the existing
    // remap or the place to insert a new one.
    const auto position = std::lower_bound(m_PathRemaps.begin(), m_PathRemaps.end(), path,
                                           [](const std::pair<std::string, std::string>& remap, const std::string& key) {
                                               return StrICmp(remap.first, key) < 0;
                                           });
    const bool remapped = position != m_PathRemaps.end() && StrICmp(position->first, path) == 0;
    // An empty replacement removes the remap. A path that has one already keeps it when another
    // replacement is given, so changing it takes a removal first.
    if (replacement.empty())
    {
        if (remapped)
            m_PathRemaps.erase(position);
    }
    else if (!remapped)
        m_PathRemaps.insert(position, {path, replacement});
}

std::string PersistentManager::RemapToAbsolutePath(const std::string& path)
{
    Mutex::AutoLock lock(m_Mutex);
    for (const auto& remap : m_PathRemaps)
    {
        if (StrICmp(remap.first, path) == 0)
            return remap.second;
    }
    return PathToAbsolutePath(path);
}

// ---- Files ----

bool PersistentManager::IsOpen(int fileIndex) const
{
    // Indices out of range count as not open, so the -1 that InsertPathName returns for an unknown
    // path can be passed straight in.
    return fileIndex >= 0 && size_t(fileIndex) < m_Streams.size() && m_Streams[size_t(fileIndex)].file != nullptr;
}

void PersistentManager::InstallFile(int fileIndex, std::unique_ptr<SerializedFile> file, bool sameFileAgain)
{
    // Closing comes first because it also clears the file ID tables, which are built again at the
    // end for the new file.
    CloseFile(fileIndex);
    // A damaged object is reported and dropped once: reopening the file does not bring it back.
    // Other contents under the path (a stream loaded again) start without the marks.
    const auto first = m_DamagedPlaces.lower_bound({fileIndex, std::numeric_limits<SInt32>::min()});
    // Places sort by file index and then local ID, so starting at the smallest local ID makes this
    // file's marks one run ending at the next file index.
    auto last = first;
    while (last != m_DamagedPlaces.end() && last->first == fileIndex)
    {
        if (sameFileAgain)
            file->MarkDestroyed(last->second);
        ++last;
    }
    if (!sameFileAgain)
        m_DamagedPlaces.erase(first, last);
    m_Streams[size_t(fileIndex)].file = std::move(file);
    BuildFileIDTables(fileIndex);
}

// Reads one object and remembers its place when it turns out damaged, so that InstallFile can mark
// it again after the file was closed and reopened. The caller puts the file on the active-file
// stack first.
int PersistentManager::ReadFromFile(SerializedFile& file, int fileIndex, SInt32 localID, SInt32 instanceID, bool loadingThread,
                                    bool persistent, Object*& object)
{
    const SerializedFile::ReadResult result = file.ReadObject(localID, instanceID, loadingThread, persistent, object);
    if (result == SerializedFile::kObjectDamaged)
        m_DamagedPlaces.insert({fileIndex, localID});
    return result;
}

// Only the open file and its ID tables go. The path keeps its index, the remapper its instance IDs
// and the stream its highest local ID, so the file can be opened again under the same identity.
void PersistentManager::CloseFile(int fileIndex)
{
    if (!IsOpen(fileIndex))
        return;
    m_Streams[size_t(fileIndex)].file.reset();
    m_FileIDTables[size_t(fileIndex)] = FileIDTables();
}

void PersistentManager::BuildFileIDTables(int fileIndex)
{
    SerializedFile& file = *m_Streams[size_t(fileIndex)].file;
    SInt32& highest = m_Streams[size_t(fileIndex)].highestLocalID;
    // Only ever rises, so it still covers local IDs seen in an earlier opening of the file.
    highest = std::max(highest, file.GetHighestLocalID());
    const std::vector<ExternalFileReference>& externals = file.GetExternals();
    for (size_t i = 0; i < externals.size(); ++i)
    {
        // May add streams: no reference into m_Streams or m_FileIDTables is held across it.
        const int globalIndex = InsertPathName(externals[i].pathName, true);
        FileIDTables& tables = m_FileIDTables[size_t(fileIndex)];
        // File ID 0 means the file itself, so the externals count from 1: the first entry of the
        // list is file ID 1. When a path is listed twice, both file IDs lead to it, and the
        // reverse table keeps the later one.
        tables.globalToLocal[globalIndex] = SInt32(i + 1);
        tables.localToGlobal[SInt32(i + 1)] = globalIndex;
    }
    FileIDTables& tables = m_FileIDTables[size_t(fileIndex)];
    // Written after the externals, so a file that lists itself is still referred to by file ID 0.
    tables.globalToLocal[fileIndex] = 0;
    tables.localToGlobal[0] = fileIndex;
}

// Gives the open file or opens it from disk, and null when the index, the path or the file is no
// good. The pointer belongs to the stream and ends with CloseFile, so it must not be kept beyond
// the main lock.
SerializedFile* PersistentManager::OpenFileIfNeeded(int fileIndex)
{
    Mutex::AutoLock lock(m_Mutex);
    if (fileIndex < 0 || size_t(fileIndex) >= m_Streams.size())
        return nullptr;
    if (IsOpen(fileIndex))
        return m_Streams[size_t(fileIndex)].file.get();

    const std::string path = GetPathName(fileIndex);
    if (path.empty())
        return nullptr;
    const std::string absolutePath = RemapToAbsolutePath(path);
    // A missing file is no file; a folder or a named pipe in its place is tried, and reported, as a
    // damaged file is.
    const bool regular = IsFileCreated(absolutePath);
    // Length and time identify the contents that failed to read, so a file replaced on disk gets a
    // new attempt.
    FileStamp stamp;
    StatFile(absolutePath, stamp.length, stamp.modified);
    if (!regular && stamp.length < 0)
        return nullptr;
    const bool builtin = IsBuiltinResourcesPath(path);
    // A damaged file is read once: every later reference to it finds nothing without a message.
    if (stamp.length >= 0 && stamp == m_Streams[size_t(fileIndex)].unreadable)
        return nullptr;

    // Companion files are found by adding an extension to the full path, as in "level1.resS" for
    // "level1"; a slot without a file stays null.
    SerializedFile::ResourceImages images;
    for (int slot = 0; slot < ResourceImage::kSlotCount; ++slot)
    {
        const std::string imagePath = absolutePath + "." + kResourceImageExtensions[slot];
        if (IsFileCreated(imagePath))
            images[slot].reset(new ResourceImage(imagePath, slot == kStreamedResourceImageSlot));
    }

    std::unique_ptr<SerializedFile> file(new SerializedFile());
    if (!file->InitFromFile(absolutePath, &images, kFileCacheBlockSize, size_t(m_CacheBlockCount),
                            builtin ? UInt32(TransferFlagBuiltinResources) : 0u))
    {
        // Damaged metadata was reported as it was read; a header that does not fit the file is told
        // here, so that a level or asset file that reads as nothing never passes unnoticed.
        if (!file->IsFailureReported())
            ErrorString(Format("Failed to read file '%s' because it is corrupted.", absolutePath.c_str()));
        // Stored for damaged files only. A missing file returned earlier without a mark and is
        // looked for again at the next call.
        m_Streams[size_t(fileIndex)].unreadable = stamp;
        return nullptr;
    }
    InstallFile(fileIndex, std::move(file), true);
    // The local pointer was moved away by InstallFile, so the file is fetched from its stream.
    return m_Streams[size_t(fileIndex)].file.get();
}

SerializedFile* PersistentManager::GetSerializedFile(const std::string& path)
{
    Mutex::AutoLock lock(m_Mutex);
    return OpenFileIfNeeded(InsertPathName(path, true));
}

bool PersistentManager::IsFileLoaded(const std::string& path)
{
    // The path is looked up without creating it: merely asking must not add a stream. An unknown
    // path counts as not loaded.
    Mutex::AutoLock lock(m_Mutex);
    return IsOpen(InsertPathName(path, false));
}

void PersistentManager::AddLoadedFromMemoryPath(const std::string& path)
{
    // The set has a mutex of its own, so asking about a path does not wait for a read that holds
    // the main lock.
    Mutex::AutoLock lock(m_PathSetMutex);
    m_LoadedFromMemoryPaths.insert(path);
}

void PersistentManager::RemoveLoadedFromMemoryPath(const std::string& path)
{
    Mutex::AutoLock lock(m_PathSetMutex);
    m_LoadedFromMemoryPaths.erase(path);
}

bool PersistentManager::IsLoadedFromMemoryOrCache(const std::string& path)
{
    Mutex::AutoLock lock(m_PathSetMutex);
    return m_LoadedFromMemoryPaths.count(path) != 0;
}

bool PersistentManager::OpenKeptStream(int fileIndex, const std::string& path, const std::string& absolutePath, UInt32 options,
                                       size_t start)
{
    if (!IsFileCreated(absolutePath))
        return false;
    std::unique_ptr<SerializedFile> file(new SerializedFile());
    // The new file is set up completely before anything is installed, so a failure leaves whatever
    // was open at this index untouched.
    if (!file->InitFromFile(absolutePath, nullptr, kFileCacheBlockSize, size_t(m_CacheBlockCount), options, start))
        return false;
    // Without this mark UnloadUnusedFiles would close the file, and the next reference would look
    // for it under its path name instead of at absolutePath and start.
    file->SetKeptLoaded(true);
    InstallFile(fileIndex, std::move(file), false);
    AddLoadedFromMemoryPath(path);
    return true;
}

bool PersistentManager::LoadExternalStream(const std::string& path, const std::string& absolutePath)
{
    Mutex::AutoLock lock(m_Mutex);
    const int index = InsertPathName(path, true);
    // The stream is read again into its slot; the earlier file is closed once the new one opened.
    if (IsOpen(index))
        ErrorString("Tryng to load a stream which is already loaded.");
    return OpenKeptStream(index, path, absolutePath, TransferFlagReadFromFile, 0);
}

bool PersistentManager::LoadFileAt(const std::string& path, const std::string& absolutePath, UInt32 options, size_t start)
{
    Mutex::AutoLock lock(m_Mutex);
    const int index = InsertPathName(path, true);
    // Unlike LoadExternalStream, a file already open here counts as success and is not read again;
    // absolutePath, options and start are then ignored.
    if (IsOpen(index))
        return true;
    return OpenKeptStream(index, path, absolutePath, options, start);
}

// Installs a file that lies in memory blocks, replacing one open under the same path. The file
// reads straight out of the blocks, so they must stay in place until it is closed. InitFromMemory
// takes the size before the start, the reverse of the order here.
bool PersistentManager::LoadFileFromMemory(const std::string& path, UInt8* const* blocks, size_t start, size_t size)
{
    Mutex::AutoLock lock(m_Mutex);
    const int index = InsertPathName(path, true);
    const UInt32 options = TransferFlagReadFromFile | (IsBuiltinResourcesPath(path) ? UInt32(TransferFlagBuiltinResources) : 0u);
    std::unique_ptr<SerializedFile> file(new SerializedFile());
    if (!file->InitFromMemory(blocks, size, start, options))
        return false;
    InstallFile(index, std::move(file), false);
    AddLoadedFromMemoryPath(path);
    return true;
}

void PersistentManager::UnloadFile(const std::string& path)
{
    Mutex::AutoLock lock(m_Mutex);
    const int index = InsertPathName(path, false);
    if (!IsOpen(index))
        return;
    // Closes the file even if it is marked as kept or was read from memory. Its objects stay
    // loaded and its instance IDs stay known; ForgetFileInstanceIDs is what removes those.
    CloseFile(index);
    RemoveLoadedFromMemoryPath(path);
}

void PersistentManager::UnloadUnusedFiles()
{
    Mutex::AutoLock lock(m_Mutex);
    int closed = 0;
    int kept = 0;
    for (size_t i = 0; i < m_Streams.size(); ++i)
    {
        const SerializedFile* file = m_Streams[i].file.get();
        if (file == nullptr)
            continue;
        // These files cannot be found again from the path alone, so they stay; the others are
        // reopened by OpenFileIfNeeded when next needed.
        if (file->IsLoadedFromMemory() || file->IsKeptLoaded())
            ++kept;
        else
        {
            CloseFile(int(i));
            ++closed;
        }
    }
    ConsolePrintf("Unloading %d Unused Serialized files (Serialized files now loaded: %d / Dirty serialized files: %d)\n", closed, kept, 0);
}

bool PersistentManager::ForgetFileInstanceIDs(const std::string& path)
{
    Mutex::AutoLock lock(m_Mutex);
    const int index = InsertPathName(path, false);
    if (index == -1)
        return false;
    // Later references to the same places are given instance IDs anew.
    m_Remapper.RemoveFile(index);
    return true;
}

void PersistentManager::CollectLoadedInstanceIDsOfFile(const std::string& path, std::set<SInt32>& instanceIDs)
{
    Mutex::AutoLock lock(m_Mutex);
    const int index = InsertPathName(path, false);
    if (index == -1)
        return;
    std::vector<SInt32> ids;
    m_Remapper.GetInstanceIDsOfFile(index, ids);
    // The lookups below do not lock, so object creation is held off for the whole loop instead of
    // once per ID.
    LockObjectCreation();
    for (SInt32 id : ids)
    {
        if (Object::IDToPointerNoLock(id) != nullptr)
            instanceIDs.insert(id);
    }
    UnlockObjectCreation();
}

// ---- Instance IDs and places ----

SInt32 PersistentManager::GetInstanceID(const std::string& path, SInt32 localID)
{
    Mutex::AutoLock lock(m_Mutex);
    // Neither opens the file nor checks that the object exists: the answer is an identity, and
    // loading it may still yield null.
    return m_Remapper.GetOrCreateInstanceID(InsertPathName(path, true), localID);
}

int PersistentManager::GetClassIDInFile(const std::string& path, SInt32 localID)
{
    Mutex::AutoLock lock(m_Mutex);
    SerializedFile* file = OpenFileIfNeeded(InsertPathName(path, true));
    // -1 stands both for a file that cannot be opened and for an object that is not available in
    // it.
    return file != nullptr && file->IsAvailable(localID) ? file->GetClassID(localID) : -1;
}

bool PersistentManager::IsDamagedObject(const std::string& path, SInt32 localID)
{
    Mutex::AutoLock lock(m_Mutex);
    // An unknown path gives index -1, which no stream has, so the answer is false.
    return m_DamagedPlaces.count({InsertPathName(path, false), localID}) != 0;
}

// Finds where an object came from, marks that place as dropped and reports its path and local ID.
// False when the ID has no place in a file.
bool PersistentManager::DropPlace(SInt32 instanceID, std::string& path, SInt32& localID)
{
    Mutex::AutoLock lock(m_Mutex);
    SerializedObjectIdentifier place;
    if (!m_Remapper.InstanceIDToPlace(instanceID, place))
    {
        // The remapper forgets a level's range once the level is read, so its IDs are worked out
        // backwards here: with a start of 20000, ID 20014 is local ID 7, while 20013 is an odd
        // distance away and no level object.
        const LevelRange& level = m_LastLevelRange;
        const bool inLevel = level.fileIndex != -1 && instanceID > level.start && instanceID <= level.end && (instanceID - level.start) % 2 == 0;
        if (!inLevel)
            return false;
        place.serializedFileIndex = level.fileIndex;
        place.localIdentifierInFile = (instanceID - level.start) / 2;
    }
    // Recorded whether or not the file is open, so InstallFile applies the mark when the file is
    // next opened.
    m_DamagedPlaces.insert({place.serializedFileIndex, place.localIdentifierInFile});
    if (IsOpen(place.serializedFileIndex))
    {
        SerializedFile& file = *m_Streams[size_t(place.serializedFileIndex)].file;
        file.MarkDestroyed(place.localIdentifierInFile);
        path = file.GetPathName();
    }
    else
        path = GetPathName(place.serializedFileIndex);
    localID = place.localIdentifierInFile;
    return true;
}

void DropLoadedObject(Object& object)
{
    std::string path;
    SInt32 localID = 0;
    const SInt32 instanceID = object.GetInstanceID();
    // Class name and ID are taken while the object still exists; it is destroyed at the end, after
    // the message that needs them.
    const std::string className = object.GetClassName();
    if (gPersistentManager != nullptr && gPersistentManager->DropPlace(instanceID, path, localID))
        ErrorString(Format("The object with path ID %d (%s) in '%s' belongs to no game object and was not loaded.", int(localID),
                           className.c_str(), path.c_str()));
    else
        ErrorStringObject(Format("The object (%s) belongs to no game object and was not loaded.", className.c_str()), instanceID);
    DestroySingleObject(&object);
}

bool PersistentManager::InstanceIDToPlace(SInt32 instanceID, SerializedObjectIdentifier& place)
{
    Mutex::AutoLock lock(m_Mutex);
    return m_Remapper.InstanceIDToPlace(instanceID, place);
}

SInt32 PersistentManager::GetHighestInstanceID()
{
    Mutex::AutoLock lock(m_Mutex);
    return m_Remapper.GetHighestInstanceID();
}

void PersistentManager::ReserveStartupInstanceIDs()
{
    {
        Mutex::AutoLock lock(m_Mutex);
        // IDs up to 10000 are set aside in the remapper under the main lock, which is released
        // before the runtime IDs are reserved.
        m_Remapper.ReserveInstanceIDsUpTo(kStartupInstanceIDs);
    }
    Object::ReserveRuntimeInstanceIDs();
}

SInt32 PersistentManager::CurrentFile() const
{
    // -1 outside of a read, where a file ID has no meaning.
    return m_ActiveFiles.empty() ? -1 : m_ActiveFiles.back();
}

// Turns a reference as stored in a file into an instance ID. The file ID is relative to the file
// being read, so this gives 0 outside of a read, as it does for path ID 0 and for a file ID the
// file does not list.
SInt32 PersistentManager::ResolveFileReference(SInt32 fileID, SInt32 pathID)
{
    if (pathID == 0)
        return 0;
    Mutex::AutoLock lock(m_Mutex);
    const SInt32 current = CurrentFile();
    if (current == -1)
        return 0;
    SInt32 globalFile = current;
    if (fileID != 0)
    {
        const std::map<SInt32, SInt32>& localToGlobal = m_FileIDTables[size_t(current)].localToGlobal;
        const auto found = localToGlobal.find(fileID);
        if (found == localToGlobal.end())
            return 0;
        globalFile = found->second;
    }
    // The object need not be loaded or even exist: references get their ID first and are loaded
    // when someone asks for them.
    return m_Remapper.GetOrCreateInstanceID(globalFile, pathID);
}

SInt32 PersistentManager::ResolveFileReference(const LocalSerializedObjectIdentifier& identifier)
{
    return ResolveFileReference(identifier.localSerializedFileIndex, identifier.localIdentifierInFile);
}

// The reverse of ResolveFileReference: expresses an instance ID relative to the file on top of the
// active-file stack. Without a known place or an active file the result is a default reference.
LocalSerializedObjectIdentifier PersistentManager::MakeFileReference(SInt32 instanceID)
{
    LocalSerializedObjectIdentifier reference;
    Mutex::AutoLock lock(m_Mutex);
    SerializedObjectIdentifier place;
    const SInt32 current = CurrentFile();
    if (!m_Remapper.InstanceIDToPlace(instanceID, place) || current == -1)
        return reference;

    FileIDTables& tables = m_FileIDTables[size_t(current)];
    const auto found = tables.globalToLocal.find(place.serializedFileIndex);
    if (found != tables.globalToLocal.end())
        reference.localSerializedFileIndex = found->second;
    else
    {
        SerializedFile* file = m_Streams[size_t(current)].file.get();
        if (file == nullptr)
            return LocalSerializedObjectIdentifier();
        // The target lies in a file not listed yet, so it joins the externals. Both tables take
        // the new file ID, as each must stay the inverse of the other for references to resolve
        // back.
        const SInt32 fileID = file->AddExternalReference(GetPathName(place.serializedFileIndex), 0, GUID());
        tables.globalToLocal[place.serializedFileIndex] = fileID;
        tables.localToGlobal[fileID] = place.serializedFileIndex;
        reference.localSerializedFileIndex = fileID;
    }
    reference.localIdentifierInFile = place.localIdentifierInFile;
    return reference;
}

void PersistentManager::DetachObjectFromFile(SInt32 instanceID, bool markDestroyed)
{
    // An object that is loaded but not persistent is left alone; one that is not loaded still has
    // its place forgotten.
    Object* object = Object::IDToPointer(instanceID);
    if (object != nullptr && !object->IsPersistent())
        return;
    Mutex::AutoLock lock(m_Mutex);
    SerializedObjectIdentifier place;
    // Must run before the ID is removed below, as the place is looked up through it.
    if (markDestroyed && m_Remapper.InstanceIDToPlace(instanceID, place))
    {
        if (SerializedFile* file = OpenFileIfNeeded(place.serializedFileIndex))
            file->MarkDestroyed(place.localIdentifierInFile);
    }
    m_Remapper.RemoveInstanceID(instanceID);
    if (object != nullptr)
        object->SetPersistent(false);
}

bool PersistentManager::IsObjectAvailable(SInt32 instanceID)
{
    Mutex::AutoLock lock(m_Mutex);
    // Queued objects count as available, and so do those integrated while the batch that read them
    // still runs; no file needs opening for them.
    if (IsBeingThreadLoaded(instanceID))
        return true;
    SerializedObjectIdentifier place;
    if (!m_Remapper.InstanceIDToPlace(instanceID, place))
        return false;
    SerializedFile* file = OpenFileIfNeeded(place.serializedFileIndex);
    if (file == nullptr || !file->IsAvailable(place.localIdentifierInFile))
        return false;
    // An abstract class or an unknown class ID cannot become an object, so the ID is not available
    // even though the file holds data for it.
    const Object::RTTI* rtti = Object::ClassIDToRTTI(file->GetClassID(place.localIdentifierInFile));
    return rtti != nullptr && !rtti->isAbstract;
}

// ---- Loading on the main thread ----

void PersistentManager::PopIntegratedEntries()
{
    // Entries can be integrated out of order and then stay in the list as blanks with ID 0 until
    // they reach the front. Removing at the front only keeps the index's pointers to the other
    // entries valid.
    while (!m_ThreadLoaded.empty() && m_ThreadLoaded.front().instanceID == 0)
        m_ThreadLoaded.pop_front();
}

// Takes one completed entry out of the list, registers its object and completes it. The caller
// must hold the integration mutex and gets it back released, so it must neither unlock it again
// nor touch the entry afterwards.
Object* PersistentManager::IntegrateEntry(ThreadLoadedObject& entry)
{
    // Copied first: the entry is blanked below and may then be removed from the list.
    Object* object = entry.object;
    m_ThreadLoadedIndex.Erase(entry.instanceID);
    // Integrated while its batch reads on: that batch must not read it again.
    if (entry.batch == m_Batch)
        m_IntegratedInBatch.Insert(entry.instanceID, nullptr);
    entry = ThreadLoadedObject{0, 0, nullptr, 0, true};
    --m_ThreadLoadedCount;
    PopIntegratedEntries();
    // Registration happens before the mutex is released. Another thread that no longer finds the
    // ID in the queue therefore finds it among the live objects and does not read it a second
    // time.
    if (object != nullptr && !Object::RegisterLoadedObject(object))
    {
        ErrorString(Format("Could not register a loaded object of class '%s' with instance ID %d: the ID belongs to another object",
                           Object::ClassIDToString(object->GetClassID()).c_str(), int(object->GetInstanceID())));
        Object::DeleteUnregisteredObject(object);
        object = nullptr;
    }
    // Completing may load other objects, and LoadObject takes this mutex itself.
    m_IntegrationMutex.Unlock();
    return CompleteLoadedObject(object, 3);
}

// The last steps for an object just loaded on the main thread: links are repaired, the object is
// checked, and then it completes its load. Null in gives null out, so callers pass on a failed
// read as it is.
Object* PersistentManager::CompleteLoadedObject(Object* object, int mode)
{
    if (object == nullptr)
        return nullptr;
    std::vector<Component*> orphans;
    RepairLoadedHierarchyLinks(&object, 1, orphans);
    bool dropped = false;
    for (Component* orphan : orphans)
    {
        // When the object itself is the orphan it is destroyed here, and the caller gets null
        // instead of a dead pointer.
        dropped = dropped || orphan == object;
        DropLoadedObject(*orphan);
    }
    if (dropped)
        return nullptr;
    const SInt32 instanceID = object->GetInstanceID();
    CheckLoadedObjects(&object, &instanceID, 1);
    object->CompleteLoad(mode);
    return object;
}

// Prefers an object the loading thread has already read and otherwise reads it from its file. The
// main lock is held throughout, so this waits while the loading thread is in the middle of a
// batch.
Object* PersistentManager::LoadObject(SInt32 instanceID)
{
    Mutex::AutoLock lock(m_Mutex);
    m_IntegrationMutex.Lock();
    if (ThreadLoadedObject* queued = m_ThreadLoadedIndex.Find(instanceID))
    {
        // IntegrateEntry releases the integration mutex, which is why this path has no unlock of
        // its own.
        if (queued->completed)
            return IntegrateEntry(*queued);
        // The entry is being read on this thread (a read routine asked for the object it is part
        // of): a second read would give the ID two objects.
        m_IntegrationMutex.Unlock();
        ErrorString("Internal thread activation error. Activating object that has not been fully thread loaded.");
        return nullptr;
    }
    m_IntegrationMutex.Unlock();

    SerializedObjectIdentifier place;
    if (!m_Remapper.InstanceIDToPlace(instanceID, place))
        return nullptr;
    SerializedFile* file = OpenFileIfNeeded(place.serializedFileIndex);
    if (file == nullptr)
        return nullptr;
    Object* object = nullptr;
    {
        // The scope ends before the object is completed, so loads started by its completion do not
        // see this file as the active one.
        ActiveFileScope active(m_ActiveFiles, place.serializedFileIndex);
        ReadFromFile(*file, place.serializedFileIndex, place.localIdentifierInFile, instanceID, false, true, object);
    }
    return CompleteLoadedObject(object, 1);
}

bool PersistentManager::RereadObject(Object& object)
{
    Mutex::AutoLock lock(m_Mutex);
    SerializedObjectIdentifier place;
    if (!m_Remapper.InstanceIDToPlace(object.GetInstanceID(), place))
    {
        ErrorString("Trying to reload asset from disk that is not stored on disk");
        return false;
    }
    SerializedFile* file = OpenFileIfNeeded(place.serializedFileIndex);
    if (file == nullptr)
    {
        ErrorString("Trying to reload asset but can't find object on disk");
        return false;
    }
    // Starts as the live object, where LoadObject passes null, so the object keeps its address and
    // pointers to it stay valid.
    Object* target = &object;
    int result;
    {
        ActiveFileScope active(m_ActiveFiles, place.serializedFileIndex);
        result = ReadFromFile(*file, place.serializedFileIndex, place.localIdentifierInFile, object.GetInstanceID(), false, true, target);
    }
    // Without a complete read the repair and the completion are skipped.
    if (result != SerializedFile::kObjectRead)
        return false;
    // A live object is not dropped: an orphan that it is stays detached.
    std::vector<Component*> orphans;
    RepairLoadedHierarchyLinks(&target, 1, orphans);
    for (Component* orphan : orphans)
    {
        if (orphan != &object)
            DropLoadedObject(*orphan);
    }
    Object* const reread = &object;
    const SInt32 instanceID = object.GetInstanceID();
    CheckLoadedObjects(&reread, &instanceID, 1);
    object.CompleteLoad(1);
    return true;
}

// ---- Loading on the loading thread ----

bool PersistentManager::IsQueuedOrInProgressNoLock(SInt32 instanceID) const
{
    // The second set covers objects that left the queue during the running batch; without it the
    // batch would read them again.
    return m_ThreadLoadedIndex.Contains(instanceID) || m_IntegratedInBatch.Contains(instanceID);
}

void PersistentManager::BeginBatchNoLock()
{
    // Batches nest, so just the outermost end clears the record of integrated objects.
    ++m_BatchDepth;
}

void PersistentManager::EndBatchNoLock()
{
    if (--m_BatchDepth > 0)
        return;
    m_IntegratedInBatch.Clear();
    // Entries left over from the ended batch now carry an old number, so integrating them later no
    // longer adds to the set.
    ++m_Batch;
}

bool PersistentManager::IsBeingThreadLoaded(SInt32 instanceID)
{
    Mutex::AutoLock lock(m_IntegrationMutex);
    return IsQueuedOrInProgressNoLock(instanceID);
}

Object* PersistentManager::FindThreadLoadedObject(SInt32 instanceID)
{
    Mutex::AutoLock lock(m_IntegrationMutex);
    const ThreadLoadedObject* found = m_ThreadLoadedIndex.Find(instanceID);
    // Null has two meanings here: the ID is not queued, or it is queued but its read has not been
    // completed yet.
    return found != nullptr ? found->object : nullptr;
}

bool PersistentManager::HasObjectsToIntegrate()
{
    Mutex::AutoLock lock(m_IntegrationMutex);
    // The count is used because the list can also hold blank entries already integrated.
    return m_ThreadLoadedCount != 0;
}

bool PersistentManager::CanIntegrateThreadedObjects()
{
    Mutex::AutoLock lock(m_IntegrationMutex);
    return m_AllowIntegration && m_ThreadLoadedCount != 0;
}

// Adds an unfinished entry for an ID and gives it back to be filled in. The integration mutex must
// be held. With unlessQueued, null tells that the ID is waiting or was integrated during this
// batch.
PersistentManager::ThreadLoadedObject* PersistentManager::QueueThreadLoadedNoLock(SInt32 instanceID, bool unlessQueued)
{
    if (unlessQueued && m_IntegratedInBatch.Contains(instanceID))
        return nullptr;
    if (unlessQueued && m_ThreadLoadedIndex.Contains(instanceID))
        return nullptr;
    ThreadLoadedObject* entry = &m_ThreadLoaded.emplace_back(ThreadLoadedObject{instanceID, 0, nullptr, m_Batch, false});
    ++m_ThreadLoadedCount;
    // Queued again on purpose, an ID keeps its first entry in the index.
    m_ThreadLoadedIndex.Insert(instanceID, entry);
    return entry;
}

// Reads the object of a queued entry without holding the integration mutex, so the main thread can
// integrate earlier entries meanwhile. The file comes from the active-file stack, so the caller
// must have pushed it. The result is not stored in the entry; that is left to the caller.
Object* PersistentManager::ReadEntryObject(ThreadLoadedObject& entry, SInt32 localID, bool persistent, LoadProgress* progress)
{
    // The caller holds the main lock: the entry stays in the list until it is completed.
    Object* object = nullptr;
    ReadFromFile(*m_Streams[size_t(CurrentFile())].file, CurrentFile(), localID, entry.instanceID, true, persistent, object);
    Advance(progress);
    if (object != nullptr)
        object->PrepareOnLoadingThread();
    return object;
}

Object* PersistentManager::ReadQueuedOnLoadingThread(ThreadLoadedObject& entry, SInt32 localID, bool persistent, LoadProgress* progress)
{
    Object* object = ReadEntryObject(entry, localID, persistent, progress);
    // The object, its class and the completed flag change together under the mutex, so the main
    // thread never sees a completed entry without its result. A failed read is completed too, with
    // a null object, so that it does not block those behind it.
    Mutex::AutoLock lock(m_IntegrationMutex);
    entry.object = object;
    entry.classID = object != nullptr ? object->GetClassID() : 0;
    entry.completed = true;
    return object;
}

void PersistentManager::CompleteReadNoLock(ReadEntry& read)
{
    // Does nothing for an empty record, and the record is emptied at the end, so a second call is
    // harmless.
    if (read.entry == nullptr)
        return;
    read.entry->object = read.object;
    read.entry->classID = read.object != nullptr ? read.object->GetClassID() : 0;
    read.entry->completed = true;
    read = ReadEntry();
}

Object* PersistentManager::ReadOnLoadingThread(SInt32 instanceID, SInt32 localID, bool persistent, LoadProgress* progress)
{
    ThreadLoadedObject* entry;
    {
        Mutex::AutoLock lock(m_IntegrationMutex);
        // Queued even when the ID is there already; callers that want one read per ID look it up
        // first.
        entry = QueueThreadLoadedNoLock(instanceID, false);
    }
    return ReadQueuedOnLoadingThread(*entry, localID, persistent, progress);
}

bool PersistentManager::ReadOnLoadingThreadUnlessQueued(SInt32 instanceID, SInt32 localID, bool persistent, LoadProgress* progress,
                                                        ReadEntry& read)
{
    ThreadLoadedObject* entry;
    {
        Mutex::AutoLock lock(m_IntegrationMutex);
        // Completing the previous read and queueing the next share one lock, so a whole file takes
        // the mutex about once per object, not twice. The caller must therefore complete the last
        // read itself.
        CompleteReadNoLock(read);
        entry = QueueThreadLoadedNoLock(instanceID, true);
    }
    // The previous read has been completed by now even when this ID is refused.
    if (entry == nullptr)
        return false;
    read.object = ReadEntryObject(*entry, localID, persistent, progress);
    read.entry = entry;
    return true;
}

// Reads one object on the loading thread, or gives back the one already queued, which is null
// while its read still runs. Live objects are not looked for here, so callers rule those out
// beforehand.
Object* PersistentManager::LoadObjectOnLoadingThread(SInt32 instanceID)
{
    Mutex::AutoLock lock(m_Mutex);
    {
        Mutex::AutoLock integration(m_IntegrationMutex);
        if (const ThreadLoadedObject* found = m_ThreadLoadedIndex.Find(instanceID))
            return found->object;
    }
    SerializedObjectIdentifier place;
    if (!m_Remapper.InstanceIDToPlace(instanceID, place) || OpenFileIfNeeded(place.serializedFileIndex) == nullptr)
        return nullptr;
    // IDs in the preallocated range belong to the level being read, whose objects are not
    // persistent.
    const bool persistent = !m_Remapper.IsInPreallocatedRange(instanceID);
    ActiveFileScope active(m_ActiveFiles, place.serializedFileIndex);
    return ReadOnLoadingThread(instanceID, place.localIdentifierInFile, persistent, nullptr);
}

// Sets to 0 the IDs that need no reading. The two locks are taken one after the other, queue
// first: an object integrated in between has left the queue but is then found alive.
void PersistentManager::ZeroQueuedOrAlive(std::vector<SInt32>& instanceIDs)
{
    {
        Mutex::AutoLock integration(m_IntegrationMutex);
        for (SInt32& id : instanceIDs)
        {
            if (m_ThreadLoadedIndex.Contains(id))
                id = 0;
        }
    }
    LockObjectCreation();
    ZeroAliveInstanceIDs(instanceIDs.data(), int(instanceIDs.size()));
    UnlockObjectCreation();
}

void PersistentManager::LoadObjectsThreaded(const SInt32* instanceIDs, int count, LoadProgress* progress)
{
    if (count <= 0)
        return;
    Mutex::AutoLock lock(m_Mutex);
    // A copy, because IDs that need no reading are zeroed in it while the caller's array stays as
    // it was.
    std::vector<SInt32> ids(instanceIDs, instanceIDs + count);
    ZeroQueuedOrAlive(ids);
    {
        Mutex::AutoLock integration(m_IntegrationMutex);
        BeginBatchNoLock();
    }

    for (SInt32 id : ids)
    {
        SerializedObjectIdentifier place;
        // Asked again for each ID, as reading an earlier object may have pulled this one in, and a
        // duplicate ID is found queued by its first occurrence. Skipped IDs advance the progress
        // too, so it still reaches the total.
        if (id == 0 || IsBeingThreadLoaded(id) || !m_Remapper.InstanceIDToPlace(id, place) ||
            OpenFileIfNeeded(place.serializedFileIndex) == nullptr)
        {
            Advance(progress);
            continue;
        }
        ActiveFileScope active(m_ActiveFiles, place.serializedFileIndex);
        ReadOnLoadingThread(id, place.localIdentifierInFile, true, progress);
    }

    Mutex::AutoLock integration(m_IntegrationMutex);
    EndBatchNoLock();
}

namespace
{
// Notes the nonzero IDs an object refers to and changes none. The meta flags are ignored, so weak
// references are collected as well as strong ones.
class ReferenceCollector : public GenerateIDFunctor
{
public:
    explicit ReferenceCollector(std::vector<SInt32>& found) : m_Found(found) {}
    SInt32 GenerateInstanceID(SInt32 instanceID, TransferMetaFlags) override
    {
        if (instanceID != 0)
            m_Found.push_back(instanceID);
        return instanceID;
    }

private:
    std::vector<SInt32>& m_Found;
};
} // namespace

// Loads objects from other files that the given, already queued objects refer to, and follows
// those in turn. New objects join the pending list, so whole chains across files are read without
// recursion.
void PersistentManager::LoadReferencedObjectsThreaded(const std::string& path, const SInt32* instanceIDs, int count)
{
    if (instanceIDs == nullptr || count <= 0)
        return;
    Mutex::AutoLock lock(m_Mutex);
    // The file's objects were read with it, or were left out on purpose.
    const int readFile = InsertPathName(path, true);
    std::vector<SInt32> pending(instanceIDs, instanceIDs + count);
    // Seeded with the starting IDs, so a cycle leading back to one of them ends there.
    std::unordered_set<SInt32> seen(pending.begin(), pending.end());
    std::vector<SInt32> references;
    ReferenceCollector collector(references);
    while (!pending.empty())
    {
        const SInt32 instanceID = pending.back();
        pending.pop_back();
        // Only objects read on this thread are followed: the others belong to the main thread.
        Object* object = nullptr;
        {
            Mutex::AutoLock integration(m_IntegrationMutex);
            if (const ThreadLoadedObject* found = m_ThreadLoadedIndex.Find(instanceID); found != nullptr && found->completed)
                object = found->object;
        }
        // Entries that were integrated, failed or are unfinished are not followed, and neither are
        // the references of a MonoBehaviour.
        if (object == nullptr || object->GetClassID() == ClassID(MonoBehaviour))
            continue;
        references.clear();
        RemapPPtrTransfer remap(kNoTransferInstructionFlags, false);
        remap.SetGenerateIDFunctor(&collector);
        object->TransferRemap(remap);
        for (SInt32 reference : references)
        {
            if (!seen.insert(reference).second || reference < 0)
                continue;
            SerializedObjectIdentifier place;
            if (!m_Remapper.InstanceIDToPlace(reference, place) || place.serializedFileIndex == readFile)
                continue;
            LockObjectCreation();
            const bool alive = Object::IDToPointerNoLock(reference) != nullptr;
            UnlockObjectCreation();
            // The creation lock is released before this load, which may create objects itself. An
            // object that cannot be read is not followed, and the others go on.
            if (!alive && LoadObjectOnLoadingThread(reference) != nullptr)
                pending.push_back(reference);
        }
    }
}

// Queues the requested objects of a file, or all of them with a count of -1. The result is true
// when the file could not be opened and false once the batch has run, even if it was abandoned or
// objects failed. The main lock is held for the whole batch.
bool PersistentManager::LoadFileCompletelyThreaded(const std::string& path, const SInt32* localIDs, SInt32* instanceIDs, int count,
                                                   bool preallocate, LoadProgress* progress)
{
    Mutex::AutoLock lock(m_Mutex);
    const int fileIndex = InsertPathName(path, true);
    SerializedFile* file = OpenFileIfNeeded(fileIndex);
    if (file == nullptr)
        return true;

    std::vector<SInt32> requested;
    if (count == -1)
    {
        file->GetAllLocalIDs(requested);
        if (progress != nullptr)
            progress->total += float(requested.size());
    }
    else if (count > 0 && localIDs != nullptr)
        requested.assign(localIDs, localIDs + count);

    std::vector<SInt32> ids(requested.size(), 0);
    if (preallocate)
    {
        // The range must reach the highest local ID asked for, as IDs are computed from it and not
        // handed out one by one.
        SInt32 highest = 0;
        for (SInt32 localID : requested)
            highest = std::max(highest, localID);
        if (!m_Remapper.SetPreallocatedRange(fileIndex, highest))
        {
            ErrorString(Format("The objects of '%s' cannot take one range of instance IDs; they take ordinary IDs", path.c_str()));
            preallocate = false;
        }
    }
    // Preallocated IDs exist only for local IDs 1 to the highest requested, each the range's start
    // + 2 × local ID (what the remapper answers for them).
    const SInt32 rangeStart = m_Remapper.GetPreallocatedRangeStart();
    for (size_t i = 0; i < requested.size(); ++i)
    {
        // With a range start of 20000, local ID 5 becomes 20010. Local IDs below 1 have no place
        // in the range and become 0, which the read loop skips.
        if (preallocate)
            ids[i] = requested[i] < 1 ? 0 : rangeStart + 2 * requested[i];
        else
            ids[i] = m_Remapper.GetOrCreateInstanceID(fileIndex, requested[i]);
    }
    // Handed out before the zeroing below, so the caller also learns the IDs of objects that were
    // already loaded.
    if (count > 0 && instanceIDs != nullptr)
        std::copy(ids.begin(), ids.end(), instanceIDs);
    if (!preallocate)
        ZeroQueuedOrAlive(ids);

    {
        Mutex::AutoLock integration(m_IntegrationMutex);
        // A level's range is indexed by an array where its local IDs are dense enough.
        const size_t rangeIDs = preallocate ? size_t(m_Remapper.GetPreallocatedRangeEnd() - m_Remapper.GetPreallocatedRangeStart()) / 2 : 0;
        // The array is used up to twice the object count plus 1024: 100 objects allow a range of
        // 1224 IDs. A sparser range, or one the index refuses, falls back to reserving room for
        // the objects.
        if (!preallocate || rangeIDs > 2 * ids.size() + 1024 || !m_ThreadLoadedIndex.SetRange(m_Remapper.GetPreallocatedRangeStart(), rangeIDs))
            m_ThreadLoadedIndex.Reserve(ids.size());
        BeginBatchNoLock();
    }
    {
        ActiveFileScope active(m_ActiveFiles, fileIndex);
        // Carries each finished read over to the next call, which completes it under the lock it
        // takes anyway.
        ReadEntry read;
        for (size_t i = 0; i < ids.size(); ++i)
        {
            // Tested between objects, so giving up takes effect after the current read; what was
            // read so far stays queued.
            if (IsLoadAbandoned())
                break;
            if (ids[i] == 0 || !ReadOnLoadingThreadUnlessQueued(ids[i], requested[i], !preallocate, progress, read))
                Advance(progress);
        }
        Mutex::AutoLock integration(m_IntegrationMutex);
        // The last read has no successor to complete it, and an abandoned loop leaves one open
        // too. Left unfinished, the entry would stall the integration at this point of the list.
        CompleteReadNoLock(read);
    }

    {
        Mutex::AutoLock integration(m_IntegrationMutex);
        EndBatchNoLock();
    }
    if (preallocate)
    {
        // Saved before the range is cleared, because DropPlace needs it later to trace a level
        // object back to its local ID.
        m_LastLevelRange = LevelRange{fileIndex, m_Remapper.GetPreallocatedRangeStart(), m_Remapper.GetPreallocatedRangeEnd()};
        m_Remapper.ClearPreallocatedRange();
    }
    return false;
}

// Called on the loading thread: permits integration and blocks until the main thread has emptied
// the queue. It can return only while something on the main thread keeps calling
// IntegrateThreadedObjects or takes the objects over.
void PersistentManager::WaitForThreadedIntegration()
{
    {
        Mutex::AutoLock integration(m_IntegrationMutex);
        m_AllowIntegration = true;
    }
    WakeEvent& wake = GetLoadingWake();
    wake.Notify();
    for (;;)
    {
        // Taken before the queue is checked, so a notification arriving between the check and the
        // wait ends the wait at once. The 0.1 second limit makes the loop look again even without
        // one.
        const uint64_t ticket = wake.Ticket();
        if (!HasObjectsToIntegrate())
            break;
        wake.WaitSince(ticket, kIntegrationPollSeconds);
    }
    Mutex::AutoLock integration(m_IntegrationMutex);
    m_AllowIntegration = false;
}

// Integrates queued objects in order until the time is used up. It does not wait for the mutex:
// when the loading thread has it, the work is left to a later call.
void PersistentManager::IntegrateThreadedObjects(float budgetSeconds)
{
    if (!m_AllowIntegration || !m_IntegrationMutex.TryLock())
        return;
    const double start = SecondsNow();
    while (!m_ThreadLoaded.empty())
    {
        // The front is never a blank entry, as IntegrateEntry clears those away before it returns.
        ThreadLoadedObject& entry = m_ThreadLoaded.front();
        if (!entry.completed)
        {
            ErrorString("Stalling Integration because ThreadAwake for object is not completed");
            break;
        }
        IntegrateEntry(entry);
        // The loading thread may be waiting for the list to drain.
        GetLoadingWake().Notify();
        // IntegrateEntry came back without the mutex, so it is taken anew for the next entry;
        // failing that, there is nothing to unlock.
        if (!m_AllowIntegration || !m_IntegrationMutex.TryLock())
            return;
        // Checked after an object is done, so even a budget of 0 integrates one object when the
        // queue has a completed one at its front.
        if (SecondsNow() - start > double(budgetSeconds))
            break;
    }
    m_IntegrationMutex.Unlock();
}

void PersistentManager::MoveThreadedObjectsToQueue(CompleteLoadQueue& queue)
{
    // Under the main lock no batch is half done: every entry is completed.
    Mutex::AutoLock lock(m_Mutex);
    Mutex::AutoLock integration(m_IntegrationMutex);
    queue.Reserve(m_ThreadLoadedCount);
    // The objects were read long before and are out of the cache: the entries carry what adding
    // and registering need.
    for (const ThreadLoadedObject& entry : m_ThreadLoaded)
    {
        if (entry.instanceID != 0 && entry.object != nullptr)
            queue.AddLoaded(*entry.object, entry.instanceID, entry.classID);
    }
    // The index still points at the removed entries until it is cleared below; the integration
    // mutex is held across both, so no lookup falls in between.
    m_ThreadLoaded.clear();
    m_ThreadLoadedCount = 0;
    GetLoadingWake().Notify();
    m_ThreadLoadedIndex.Clear();
}

// Takes over everything queued in one go, without a time budget. All objects pass through
// RegisterAll before SortAndRunAll begins, and both run after the locks were released.
void PersistentManager::IntegrateAllThreadedObjects()
{
    CompleteLoadQueue queue;
    MoveThreadedObjectsToQueue(queue);
    queue.RegisterAll();
    queue.SortAndRunAll(3);
}

// ---- Path names ----

int PathNamePersistentManager::InsertPathName(const char* path, bool create)
{
    // A null path is treated as the empty path.
    return InsertPathName(std::string(path != nullptr ? path : ""), create);
}

int PathNamePersistentManager::InsertPathName(const std::string& path, bool create)
{
    Lock();
    // Paths that differ only in case share one index, while GetPathName answers with the spelling
    // first inserted.
    const std::string key = ToLowerString(path);
    const auto found = m_LowerCasePathToIndex.find(key);
    int index = -1;
    if (found != m_LowerCasePathToIndex.end())
        index = found->second;
    else if (create)
    {
        // Indices are handed out in order and not reused, so one stays good for the manager's
        // life. AddStream runs under the same lock, which gives the new index its stream before
        // anyone else can see it.
        index = int(m_Paths.size());
        m_LowerCasePathToIndex.emplace(key, index);
        m_Paths.push_back(path);
        AddStream();
    }
    Unlock();
    return index;
}

// Gives a copy, so it stays usable when later paths move the array. An index out of range yields
// an empty string, which OpenFileIfNeeded treats as no file.
std::string PathNamePersistentManager::GetPathName(int fileIndex)
{
    Lock();
    const std::string path = fileIndex >= 0 && size_t(fileIndex) < m_Paths.size() ? m_Paths[size_t(fileIndex)] : std::string();
    Unlock();
    return path;
}

std::atomic<LoadAbandonQuery*> gLoadAbandonQuery{nullptr};

void SetLoadAbandonQuery(LoadAbandonQuery* query)
{
    // The release order makes what was written to the query object beforehand visible to a thread
    // that loads the pointer with acquire. The pointer is not owned here.
    gLoadAbandonQuery.store(query, std::memory_order_release);
}

WakeEvent& GetLoadingWake()
{
    // Never destroyed: a loading thread may still wait on it while the process's statics go.
    static WakeEvent* const wake = new WakeEvent();
    return *wake;
}
