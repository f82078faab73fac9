#pragma once
// One serialized asset file opened for reading: its header and metadata (engine release, target
// platform, object table, references to other files) are checked and parsed when it is opened;
// objects are created and read on request. The persistent manager opens, owns and closes files and
// decides under which instance IDs objects are read.
//
// Layout (positions relative to the file's first byte, which may lie inside a larger source):
//   header, 20 bytes, big-endian words: metadata size, file size, format version, data offset, then
//   the metadata's byte order (0 little, 1 big) and 3 reserved bytes;
//   version 9: metadata right after the header, object data at the data offset;
//   versions 0 and 2 to 8: object data from the start (data offset 0), metadata at the end of the
//   file, led by its byte-order byte (counted in the metadata size).
// Every size, count and offset of a file is checked against the file before it is used.
//
// Threads: one thread at a time, under the persistent manager's main lock.

#include "Runtime/Serialize/SerializeTypes.h"
#include "Runtime/Utilities/GUID.h"

#include <memory>
#include <string>
#include <vector>

class CacheReaderBase;
class Object;
class StreamReader;

enum
{
    kSerializedFileHeaderSize = 20,
    // The build target this player reads.
    kSerializedFileTargetPlatform = 9,
    kLatestSerializedFileVersion = 9,
    // Blocks of files read from memory.
    kSerializedFileMemoryBlockSize = 102400,
};

// A companion file of a serialized file: its path followed by ".resG", ".res" or ".resS" (slots 0, 1,
// 2). Slots 0 and 1 are held in memory whole; slot 2 is streamed and keeps only its path.
class ResourceImage
{
public:
    enum { kSlotCount = 3 };

    // A file that cannot be read completely logs "Resource image couldn't be loaded completely" and
    // keeps what it has (zeros for the rest).
    ResourceImage(const std::string& path, bool streamed);

    const std::string& GetPath() const { return m_Path; }
    bool IsStreamed() const { return m_Streamed; }
    const UInt8* GetData() const { return m_Data.data(); }
    size_t GetSize() const { return m_Data.size(); }

private:
    std::string m_Path;
    bool m_Streamed;
    std::vector<UInt8> m_Data;
};

// 24 bytes: a whole file's table is read into one array of these.
struct SerializedObjectEntry
{
    // From the file's first byte: the entry's byte start plus the data offset.
    size_t byteStart;
    SInt32 localIdentifierInFile;
    UInt32 byteSize;
    SInt32 typeID;
    UInt16 classID;
    UInt16 isDestroyed;
};

// A reference to another serialized file; file ID n of this file names external n - 1.
struct ExternalFileReference
{
    std::string pathName;
    SInt32 type = 0;
    GUID guid = {};
};

class SerializedFile
{
public:
    typedef std::unique_ptr<ResourceImage> ResourceImages[ResourceImage::kSlotCount];

    SerializedFile();
    ~SerializedFile();
    SerializedFile(const SerializedFile&) = delete;
    SerializedFile& operator=(const SerializedFile&) = delete;

    // Opens the file at path through a file cache (the persistent manager passes 7168-byte blocks and
    // 2 of them), the serialized file beginning at byte start. The resource images, any of them null,
    // are taken over. False when the file is not a readable serialized file: damaged metadata is
    // logged (IsFailureReported), a damaged header is not.
    bool InitFromFile(const std::string& path, ResourceImages* images, size_t blockSize, size_t maxCachedBlocks,
                      UInt32 options, size_t start = 0);
    // Reads from memory the caller keeps alive while the file is open: totalSize bytes in blocks of
    // kSerializedFileMemoryBlockSize bytes (the last may be shorter); the file begins at byte start.
    bool InitFromMemory(UInt8* const* blocks, size_t totalSize, size_t start, UInt32 options);

    enum ReadResult
    {
        kObjectRead,
        // The entry is absent or destroyed, or its class cannot be produced.
        kObjectNotRead,
        // The object's data runs out of its range: what it read is not used (see ReadObject).
        kObjectDamaged,
    };
    // Creates (when object is null) and reads the object of a local ID; nothing when the entry is
    // absent or destroyed. On the loading thread the object is left out of the instance-ID table.
    // An object whose read ran out of its range is never handed on half read: one error names the
    // file and the path ID, the entry is marked destroyed, an object created here is deleted (object
    // is null afterwards) and a given object keeps what it held (its data is first read into a
    // scratch object of its class, so a given object is read twice).
    ReadResult ReadObject(SInt32 localID, SInt32 instanceID, bool loadingThread, bool persistent, Object*& object);

    bool IsAvailable(SInt32 localID) const;
    // The entry's class ID, -1 for an absent entry.
    int GetClassID(SInt32 localID) const;
    // Entries that are not destroyed and whose class has a factory, in table order.
    void GetAllLocalIDs(std::vector<SInt32>& localIDs) const;
    // 0 for an empty table.
    SInt32 GetHighestLocalID() const;
    // Sets the dirty flag and the entry's destroyed flag (an absent local ID gets an entry that is only
    // destroyed); true when the entry existed.
    bool MarkDestroyed(SInt32 localID);
    // Answers the new external's file ID (the count of externals).
    int AddExternalReference(const std::string& pathName, SInt32 type, const GUID& guid);

    const std::vector<ExternalFileReference>& GetExternals() const { return m_Externals; }
    const std::vector<SerializedObjectEntry>& GetObjects() const { return m_Objects; }
    const ResourceImage* GetResourceImage(int slot) const;

    int GetFormatVersion() const { return m_FormatVersion; }
    int GetEndianness() const { return m_Endianness; }
    int GetTargetPlatform() const { return m_TargetPlatform; }
    UInt32 GetOptions() const { return m_Options; }
    const std::string& GetEngineVersion() const { return m_EngineVersion; }
    bool IsDirty() const { return m_IsDirty; }
    bool IsLoadedFromMemory() const { return m_LoadedFromMemory; }
    bool IsKeptLoaded() const { return m_KeptLoaded; }
    bool IsFailureReported() const { return m_FailureReported; }
    void SetKeptLoaded(bool kept) { m_KeptLoaded = kept; }
    std::string GetPathName() const;

private:
    bool ReadHeader();
    bool ParseMetadata(const UInt8* metadata, size_t size, size_t objectDataLimit, size_t dataOffset);
    const SerializedObjectEntry* FindEntry(SInt32 localID) const;
    // Reads the entry into the object; false when the read ran out of the entry's range. A read of
    // another length than the entry's is reported when asked.
    bool TransferObject(const SerializedObjectEntry& entry, bool loadingThread, bool reportMismatch, Object& object);
    // The same with a reader made ready; keepBlock: the read ends with its block kept locked.
    bool TransferObjectWith(StreamReader& reader, bool keepBlock, const SerializedObjectEntry& entry, bool reportMismatch, Object& object);
    // The resource images as the readers take them (each may be null).
    const ResourceImage* const* GetResourceImages();
    void ReportDamagedObject(SInt32 localID, int classID);

    std::unique_ptr<CacheReaderBase> m_Cacher;
    // The reader of the file's objects, made at the first read: it keeps the block its last read
    // ended in locked, so that reading the objects one after another locks each block once. A
    // read routine that reads another object of this file meanwhile takes a reader of its own.
    std::unique_ptr<StreamReader> m_Reader;
    bool m_ReaderBusy = false;
    std::vector<UInt8*> m_MemoryBlocks;
    ResourceImages m_ResourceImages;
    const ResourceImage* m_ResourceImagePointers[ResourceImage::kSlotCount] = {};
    std::vector<SerializedObjectEntry> m_Objects;
    // Where FindEntry looks first: the entry after the one it found last.
    mutable size_t m_NextEntryHint = 0;
    std::vector<ExternalFileReference> m_Externals;
    std::string m_EngineVersion;
    size_t m_Start = 0;
    UInt32 m_Options = 0;
    int m_FormatVersion = 0;
    int m_Endianness = 0;
    int m_TargetPlatform = -2;
    bool m_IsDirty = false;
    bool m_LoadedFromMemory = false;
    bool m_KeptLoaded = false;
    bool m_FailureReported = false;
    // Said once per file: a builtin object, a script behaviour read with another size than its
    // entry gives.
    bool m_MismatchReported = false;
    bool m_BehaviourMismatchReported = false;
};
