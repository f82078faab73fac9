#pragma once
// The one owner of the serialized files and of the mapping between instance IDs and places (file,
// local ID). Every loadable object has a place; the manager hands out positive even instance IDs
// for places, opens a file when one of its objects is first needed, reads objects on the main thread
// or in batches on the loading thread, and hands thread-read objects to the main thread, which
// registers and completes them.
//
// Threads and locks: the main lock (recursive) guards files, streams, the remapper and reading; the
// integration lock guards the thread-loaded list and the in-progress set; the path-set lock guards
// the set of paths opened from memory. Order: main lock, then integration lock; the object mutex of
// the object base only inside them. The loading thread holds the main lock for a whole batch and
// completes every entry it adds before it releases it.

#include "Runtime/BaseClasses/IntHashMap.h"
#include "Runtime/BaseClasses/PersistentManagerBackend.h"
#include "Runtime/Serialize/Remapper.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Utilities/ChunkedQueue.h"

#include <atomic>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

class CompleteLoadQueue;
class SerializedFile;
struct LoadProgress;

// The built-in resources file as the data names it, before the remap to its real location.
extern const char kBuiltinResourcesPath[];

class PersistentManager : public PersistentManagerBackend
{
public:
    // cacheBlockCount: blocks of 7168 bytes cached per file opened from disk (2 in the player).
    explicit PersistentManager(int cacheBlockCount);
    ~PersistentManager() override;
    PersistentManager(const PersistentManager&) = delete;
    PersistentManager& operator=(const PersistentManager&) = delete;

    // Path naming: the file index of a path (-1 when unknown and not created) and back.
    virtual int InsertPathName(const char* path, bool create) = 0;
    virtual int InsertPathName(const std::string& path, bool create) = 0;
    // Empty for an unknown index.
    virtual std::string GetPathName(int fileIndex) = 0;

    // An empty replacement removes the path's remap; a path already remapped keeps its first remap.
    void SetPathRemap(const std::string& path, const std::string& replacement);
    std::string RemapToAbsolutePath(const std::string& path);

    // Files. OpenFileIfNeeded and GetSerializedFile are for callers holding the main lock.
    SerializedFile* OpenFileIfNeeded(int fileIndex);
    SerializedFile* GetSerializedFile(const std::string& path);
    bool IsFileLoaded(const std::string& path);
    // A file at an absolute path, opened as a stream that stays loaded.
    bool LoadExternalStream(const std::string& path, const std::string& absolutePath);
    // The same for a file that begins at byte start of a larger file, only when not open yet.
    bool LoadFileAt(const std::string& path, const std::string& absolutePath, UInt32 options, size_t start);
    // A file in memory blocks of 102400 bytes that the caller keeps alive until the file is unloaded;
    // size is the length of the whole source, the file begins at byte start.
    bool LoadFileFromMemory(const std::string& path, UInt8* const* blocks, size_t start, size_t size);
    bool IsLoadedFromMemoryOrCache(const std::string& path);
    void UnloadFile(const std::string& path);
    // Closes every open file that is neither loaded from memory nor kept loaded. Places and IDs stay:
    // their objects can be read again later, which reopens the file.
    void UnloadUnusedFiles();
    bool ForgetFileInstanceIDs(const std::string& path);
    void CollectLoadedInstanceIDsOfFile(const std::string& path, std::set<SInt32>& instanceIDs);

    // Instance IDs and places.
    SInt32 GetInstanceID(const std::string& path, SInt32 localID);
    // -1 when the object is absent or destroyed.
    int GetClassIDInFile(const std::string& path, SInt32 localID);
    // The object's data was found damaged when it was read: it was dropped and stays so.
    bool IsDamagedObject(const std::string& path, SInt32 localID);
    // Drops the place of an instance ID as a damaged object's is; false when the ID has no place.
    // The place's file (its path as opened) and path ID are answered.
    bool DropPlace(SInt32 instanceID, std::string& path, SInt32& localID);
    bool InstanceIDToPlace(SInt32 instanceID, SerializedObjectIdentifier& place);
    bool IsObjectAvailable(SInt32 instanceID) override;
    // Relative to the innermost file being read or written; 0 for path ID 0 and for a file ID the file
    // does not name. The place is created even when its file is never opened.
    SInt32 ResolveFileReference(SInt32 fileID, SInt32 pathID);
    SInt32 ResolveFileReference(const LocalSerializedObjectIdentifier& identifier) override;
    LocalSerializedObjectIdentifier MakeFileReference(SInt32 instanceID) override;
    void DetachObjectFromFile(SInt32 instanceID, bool markDestroyed) override;
    // After the global managers: persistent IDs continue at 10002 or above, run-time IDs at -10002
    // or below.
    void ReserveStartupInstanceIDs();
    SInt32 GetHighestInstanceID();

    // Loading.
    // Main thread: the object, read and completed (mode 1), or taken from the thread-loaded list and
    // integrated.
    Object* LoadObject(SInt32 instanceID) override;
    bool RereadObject(Object& object);
    Object* LoadObjectOnLoadingThread(SInt32 instanceID) override;
    void LoadObjectsThreaded(const SInt32* instanceIDs, int count, LoadProgress* progress);
    // count -1 reads every object of the file (instanceIDs may then be null). False when it read
    // the file, true when the file could not be used.
    bool LoadFileCompletelyThreaded(const std::string& path, const SInt32* localIDs, SInt32* instanceIDs, int count,
                                    bool preallocate, LoadProgress* progress);
    // Loading thread, after objects of the file at path were read (their instance IDs given):
    // reads, also on the loading thread, the objects of other files they reach that are not in
    // memory (shared assets unloaded with an earlier level), following the references of every
    // object read here. Script components' fields are not followed (their objects load when first
    // used), nor references into the file itself. The objects are integrated with the file's.
    void LoadReferencedObjectsThreaded(const std::string& path, const SInt32* instanceIDs, int count);
    // Loading thread, without the main lock: allows integration and sleeps until the main thread
    // has integrated every thread-loaded object.
    void WaitForThreadedIntegration();
    // Main thread, every frame: integrates thread-loaded objects in the order they were read, within
    // budgetSeconds, while integration is allowed; never waits for the integration lock.
    void IntegrateThreadedObjects(float budgetSeconds);
    // Main thread: registers every thread-loaded object and completes them bucket by bucket.
    void IntegrateAllThreadedObjects();
    void MoveThreadedObjectsToQueue(CompleteLoadQueue& queue);
    bool HasObjectsToIntegrate();
    // Whether IntegrateThreadedObjects has anything to do now: objects are waiting and the loading
    // thread allows their integration. Until it does, a main thread waiting for a load has nothing
    // to do but wait (the allowing notifies the loading wake).
    bool CanIntegrateThreadedObjects();
    // The thread-loaded object of an ID, null when it has none (yet).
    Object* FindThreadLoadedObject(SInt32 instanceID);
    bool IsBeingThreadLoaded(SInt32 instanceID);

    void Lock() { m_Mutex.Lock(); }
    void Unlock() { m_Mutex.Unlock(); }

protected:
    // Path naming implementations call this for every new file index, in order.
    void AddStream();

private:
    // A file's length and modification time (nanoseconds), as it was when it last failed to open.
    struct FileStamp
    {
        int64_t length = -1;
        int64_t modified = 0;
        bool operator==(const FileStamp& other) const { return length == other.length && modified == other.modified; }
    };
    struct Stream
    {
        std::unique_ptr<SerializedFile> file;
        SInt32 highestLocalID = 0;
        // A file that failed to open is reported once and not read again while it stays the same.
        FileStamp unreadable;
    };
    struct FileIDTables
    {
        std::map<SInt32, SInt32> globalToLocal;
        std::map<SInt32, SInt32> localToGlobal;
    };
    // Instance ID 0 marks an entry integrated out of order, left in place until it reaches the
    // front: entries stay where they are while the loading thread reads into them.
    struct ThreadLoadedObject
    {
        SInt32 instanceID;
        // The object's class as it was read (0 without an object): integration need not read it.
        SInt32 classID;
        Object* object;
        // The batch whose end forgets the entry's ID as read (m_Batch when it was queued).
        UInt32 batch;
        bool completed;
    };
    typedef ChunkedQueue<ThreadLoadedObject> ThreadLoadedList;

    // The queued entries by instance ID. A level's objects take one preallocated range of IDs
    // (start + 2 × local ID): while a level is read they are indexed in a plain array over the
    // range, one store an object and a fifth of a table's memory; any other ID is in the table.
    class ThreadLoadedIndex
    {
    public:
        ThreadLoadedObject* Find(SInt32 instanceID) const
        {
            if (const size_t slot = RangeSlot(instanceID); slot != kNoSlot)
                return m_Range[slot];
            return m_Table.Find(instanceID);
        }
        bool Contains(SInt32 instanceID) const { return Find(instanceID) != nullptr; }
        // False when the ID is indexed already: its first entry stays.
        bool Insert(SInt32 instanceID, ThreadLoadedObject* entry)
        {
            if (const size_t slot = RangeSlot(instanceID); slot != kNoSlot)
            {
                if (m_Range[slot] != nullptr)
                    return false;
                m_Range[slot] = entry;
                ++m_RangeEntries;
                return true;
            }
            return m_Table.Insert(instanceID, entry);
        }
        void Erase(SInt32 instanceID)
        {
            if (const size_t slot = RangeSlot(instanceID); slot != kNoSlot)
            {
                if (m_Range[slot] != nullptr)
                {
                    m_Range[slot] = nullptr;
                    --m_RangeEntries;
                }
                return;
            }
            m_Table.Erase(instanceID);
        }
        // Room for entries more IDs outside a range.
        void Reserve(size_t entries) { m_Table.Reserve(m_Table.Size() + entries); }
        // IDs start + 2 to start + 2 × count go to the array from now on; false (nothing changes)
        // while the array still holds entries of an earlier range. The IDs of a range just
        // preallocated are new: the table holds none of them.
        bool SetRange(SInt32 start, size_t count)
        {
            if (m_RangeEntries != 0)
                return false;
            m_RangeStart = start;
            std::vector<ThreadLoadedObject*>(count, nullptr).swap(m_Range);
            return true;
        }
        void Clear()
        {
            m_Table.Clear();
            std::vector<ThreadLoadedObject*>().swap(m_Range);
            m_RangeEntries = 0;
        }

    private:
        static constexpr size_t kNoSlot = ~size_t(0);
        size_t RangeSlot(SInt32 instanceID) const
        {
            const SInt64 offset = SInt64(instanceID) - SInt64(m_RangeStart);
            if (offset < 2 || (offset & 1) != 0 || size_t(offset / 2) > m_Range.size())
                return kNoSlot;
            return size_t(offset / 2) - 1;
        }

        IntPointerMap<ThreadLoadedObject> m_Table{IntKeyTable::kMinimumBuckets, IntKeyTable::kRunsOfKeys};
        std::vector<ThreadLoadedObject*> m_Range;
        SInt32 m_RangeStart = 0;
        size_t m_RangeEntries = 0;
    };

    bool IsOpen(int fileIndex) const;
    // sameFileAgain: the file at the path is opened again (its damaged objects stay dropped).
    void InstallFile(int fileIndex, std::unique_ptr<SerializedFile> file, bool sameFileAgain);
    // Reads the object of a place from its open file (the caller holds the main lock and has pushed
    // the file); a damaged object's place is remembered.
    int ReadFromFile(SerializedFile& file, int fileIndex, SInt32 localID, SInt32 instanceID, bool loadingThread, bool persistent,
                     Object*& object);
    // Opens a file that stays loaded when unused files are unloaded.
    bool OpenKeptStream(int fileIndex, const std::string& path, const std::string& absolutePath, UInt32 options, size_t start);
    void CloseFile(int fileIndex);
    void BuildFileIDTables(int fileIndex);
    SInt32 CurrentFile() const;
    void AddLoadedFromMemoryPath(const std::string& path);
    void RemoveLoadedFromMemoryPath(const std::string& path);

    // Loading-thread reads: the caller holds the main lock and has pushed the object's file.
    Object* ReadOnLoadingThread(SInt32 instanceID, SInt32 localID, bool persistent, LoadProgress* progress);
    // An entry read whose completion is still to be marked: the next entry's queueing marks it
    // under the same take of the integration lock (one take per object of a whole-file read).
    // The entry is completed at the moment the next one is queued, as it would have been alone.
    struct ReadEntry
    {
        ThreadLoadedObject* entry = nullptr;
        Object* object = nullptr;
    };
    // The same unless the object is queued or being read already, under one take of the
    // integration lock for the look, the queueing and the completion of `read`; false when it was
    // not read. The entry read is left in `read`, for the caller to complete (CompleteReadNoLock).
    bool ReadOnLoadingThreadUnlessQueued(SInt32 instanceID, SInt32 localID, bool persistent, LoadProgress* progress, ReadEntry& read);
    // With the integration lock held; nothing when no entry is left to complete.
    void CompleteReadNoLock(ReadEntry& read);
    // Reads the queued entry's object, without completing the entry.
    Object* ReadEntryObject(ThreadLoadedObject& entry, SInt32 localID, bool persistent, LoadProgress* progress);
    // Queues the object's entry, with the integration lock held; null when unlessQueued and the
    // object is queued or being read already.
    ThreadLoadedObject* QueueThreadLoadedNoLock(SInt32 instanceID, bool unlessQueued);
    // Reads the queued entry's object and completes the entry.
    Object* ReadQueuedOnLoadingThread(ThreadLoadedObject& entry, SInt32 localID, bool persistent, LoadProgress* progress);
    // Takes a completed entry out, registers its object and completes it (mode 3). Called with the
    // integration lock held; releases it before completing.
    Object* IntegrateEntry(ThreadLoadedObject& entry);
    // Drops the integrated entries at the front; with the integration lock held.
    void PopIntegratedEntries();
    // A single loaded object, registered: its hierarchy links repaired, then completed with the mode,
    // or dropped (null) when it can belong to no game object.
    Object* CompleteLoadedObject(Object* object, int mode);
    bool IsQueuedOrInProgressNoLock(SInt32 instanceID) const;
    // A batch's start and end, with the integration lock held: the end forgets the IDs it read.
    void BeginBatchNoLock();
    void EndBatchNoLock();
    void ZeroQueuedOrAlive(std::vector<SInt32>& instanceIDs);

    Mutex m_Mutex;
    Mutex m_IntegrationMutex;
    Mutex m_PathSetMutex;
    int m_CacheBlockCount;
    std::vector<Stream> m_Streams;
    std::vector<FileIDTables> m_FileIDTables;
    Remapper m_Remapper;
    std::vector<std::pair<std::string, std::string>> m_PathRemaps;
    std::vector<SInt32> m_ActiveFiles;
    std::set<std::string> m_LoadedFromMemoryPaths;
    std::atomic<bool> m_AllowIntegration{false};
    // In the order read; m_ThreadLoadedCount of them are not integrated yet.
    ThreadLoadedList m_ThreadLoaded;
    size_t m_ThreadLoadedCount = 0;
    ThreadLoadedIndex m_ThreadLoadedIndex;
    // An ID read in the running batch is not read again in it. Most are still queued (indexed
    // above); the few the main thread integrated meanwhile are kept here (values unused) until the
    // batch ends, so that a batch indexes each object it reads once. IDs read outside any batch
    // count for the next one, which m_Batch numbers; m_BatchDepth counts batches running on the
    // loading thread (one inside another's read shares the outer one's number).
    IntKeyTable m_IntegratedInBatch{IntKeyTable::kMinimumBuckets, IntKeyTable::kRunsOfKeys};
    UInt32 m_Batch = 0;
    int m_BatchDepth = 0;
    // The last level read with a preallocated range: its objects' IDs keep no places, this names them.
    struct LevelRange
    {
        int fileIndex = -1;
        SInt32 start = 0;
        SInt32 end = 0;
    };
    LevelRange m_LastLevelRange;
    // (file index, local ID) of objects whose data was damaged or that could not be used, dropped for
    // the rest of the run.
    std::set<std::pair<int, SInt32>> m_DamagedPlaces;
};

// Files addressed by path name: paths that differ only in ASCII letter case name one file, which
// keeps the spelling first given. File indices are never reused.
class PathNamePersistentManager : public PersistentManager
{
public:
    explicit PathNamePersistentManager(int cacheBlockCount) : PersistentManager(cacheBlockCount) {}

    int InsertPathName(const char* path, bool create) override;
    int InsertPathName(const std::string& path, bool create) override;
    std::string GetPathName(int fileIndex) override;

private:
    std::map<std::string, int> m_LowerCasePathToIndex;
    std::vector<std::string> m_Paths;
};

// A loaded object that must not be used (a component that can belong to no game object), before it
// completes: one error names its file and path ID, its place is dropped for the rest of the run as a
// damaged object's is, and the object is destroyed. Main thread.
void DropLoadedObject(Object& object);

// The manager constructed last and not yet destroyed; null when none.
PersistentManager* GetPersistentManagerPtr();

class WakeEvent;
// Notified whenever the loading state that the main and the loading thread wait on between their
// polls changes: integration allowed, objects integrated, an operation's step done, work queued,
// the loading thread told to stop. The polls wait on it at most their usual interval.
WakeEvent& GetLoadingWake();

// Whether the loads under way are to be given up because the process is asked to end. A load then
// reads no more objects and completes none of those it read (they stay registered, to be destroyed
// with everything else), so that the end is not held up by the rest of a long load. The query is
// installed on the main thread before anything loads and may be asked on any thread; none is
// installed by default (nothing is given up).
typedef bool LoadAbandonQuery();
void SetLoadAbandonQuery(LoadAbandonQuery* query);
// Asked once an object by the loops of a load.
extern std::atomic<LoadAbandonQuery*> gLoadAbandonQuery;
inline bool IsLoadAbandoned()
{
    LoadAbandonQuery* query = gLoadAbandonQuery.load(std::memory_order_acquire);
    return query != nullptr && query();
}
PersistentManager& GetPersistentManager();

// Platform ticks (the monotonic clock's nanoseconds on this host) to nanoseconds.
UInt64 GetPlatformTicks();
UInt64 TicksToNanoseconds(UInt64 ticks);
