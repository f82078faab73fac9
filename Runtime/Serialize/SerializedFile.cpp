/*
 * Opens a serialized file from disk or from memory blocks, checks its header and metadata, and
 * then fills live objects from its stored bytes on request. One of the two Init functions must run
 * first: it creates the byte source and calls ReadHeader, which hands a copy of the metadata to
 * ParseMetadata to build the object and external tables. ReadObject looks an ID up in the object
 * table, creates or reuses an object and streams its byte range through a StreamReader that is
 * kept between reads. The object table stays strictly ascending by local ID, because every look-up
 * relies on binary search. Damaged objects are marked destroyed in that table, so later requests
 * find them unavailable.
 */
#include "Runtime/Serialize/SerializedFile.h"

#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Serialize/EngineVersion.h"
#include "Runtime/Serialize/FileCacherRead.h"
#include "Runtime/Serialize/MemoryCacher.h"
#include "Runtime/Serialize/TransferFunctions/StreamReader.h"
#include "Runtime/Utilities/File.h"
#include "Runtime/Utilities/Format.h"
#include "Runtime/Utilities/LogAssert.h"

#include <algorithm>
#include <cstring>

namespace
{
// Old asset classes read as their successors.
const int kObsoleteClassID = 1012;
const int kSuccessorClassID = 1011;
const int kScriptBehaviourClassID = 114;
const int kAllHideFlags = 0xF;

// Assembles the word from single bytes, so it gives the same result on any machine: 00 00 01 02
// becomes 258. Each byte is widened to UInt32 before the shift, since shifting a promoted int by
// 24 could overflow its sign bit.
UInt32 BigEndianWord(const UInt8* bytes)
{
    return UInt32(bytes[0]) << 24 | UInt32(bytes[1]) << 16 | UInt32(bytes[2]) << 8 | UInt32(bytes[3]);
}

// A read cursor over the metadata copy. Every fixed-size read is checked against the end: a read
// that does not fit fails and leaves its target unchanged.
class MetadataCursor
{
public:
    MetadataCursor(const UInt8* data, size_t size, bool bigEndian) : m_Data(data), m_Size(size), m_BigEndian(bigEndian) {}

    // Cannot wrap below zero as long as m_Position stays at or below m_Size, which Read and
    // ReadString ensure themselves and Skip leaves to its caller.
    size_t GetBytesLeft() const { return m_Size - m_Position; }
    // The unread bytes; Skip passes over count of them (at most GetBytesLeft).
    const UInt8* GetCurrent() const { return m_Data + m_Position; }
    void Skip(size_t count) { m_Position += count; }
    bool IsBigEndian() const { return m_BigEndian; }

    // The value goes through a byte array because metadata fields need not be aligned for T. The
    // position moves only on success, so a failed read consumes nothing.
    template<class T>
    bool Read(T& value)
    {
        if (GetBytesLeft() < sizeof(T))
            return false;
        UInt8 bytes[sizeof(T)];
        std::memcpy(bytes, m_Data + m_Position, sizeof(T));
        // Reversing for big-endian input presumes that the machine itself is little-endian.
        if (m_BigEndian)
            std::reverse(bytes, bytes + sizeof(T));
        std::memcpy(&value, bytes, sizeof(T));
        m_Position += sizeof(T);
        return true;
    }

    // Up to a zero byte (consumed) or the end of the metadata.
    void ReadString(std::string& text)
    {
        const UInt8* begin = m_Data + m_Position;
        const UInt8* end = m_Data + m_Size;
        const UInt8* zero = std::find(begin, end, UInt8(0));
        text.assign(reinterpret_cast<const char*>(begin), size_t(zero - begin));
        // The extra step over the terminator is taken only if one was found. Without that test, an
        // unterminated last string would put the position one past m_Size and GetBytesLeft would
        // wrap to a huge number.
        m_Position = size_t(zero - m_Data) + (zero != end ? 1 : 0);
    }

private:
    // Not owned: the buffer has to outlive the cursor and every pointer taken from GetCurrent.
    const UInt8* m_Data;
    size_t m_Size;
    size_t m_Position = 0;
    bool m_BigEndian;
};

// A value of the metadata at bytes, in its byte order.
template<class T>
T LoadValue(const UInt8* bytes, bool bigEndian)
{
    // There is no bounds check here, unlike MetadataCursor::Read. The caller must already know
    // that sizeof(T) bytes are present, as the object table loop does from its count check.
    UInt8 copy[sizeof(T)];
    std::memcpy(copy, bytes, sizeof(T));
    if (bigEndian)
        std::reverse(copy, copy + sizeof(T));
    T value;
    std::memcpy(&value, copy, sizeof(T));
    return value;
}

// A version with a line feed is judged solely by what follows the first one, which must be exactly
// "1"; the text before it is not compared. Without a line feed the whole string must equal the
// release string.
bool IsAcceptedEngineVersion(const std::string& version)
{
    const size_t lineFeed = version.find('\n');
    if (lineFeed != std::string::npos)
        return version.compare(lineFeed + 1, std::string::npos, "1") == 0;
    return version == kIlvarReleaseString;
}

// The fewest bytes an external entry can take in the metadata of a format version.
size_t MinimumExternalSize(int version)
{
    // An empty path still takes its zero byte. The results are 1 byte below version 5, 21 bytes
    // for version 5 and 22 from version 6, where another string comes first. ParseMetadata divides
    // by this to bound the entry count before allocating.
    const size_t path = 1;
    if (version < 5)
        return path;
    const size_t guidAndType = 16 + 4;
    return version == 5 ? guidAndType + path : 1 + guidAndType + path;
}

// Fields are taken in stored order: a discarded string (version 6 up), GUID and type (version 5
// up), then the path. Only the fixed-size fields can fail, because ReadString accepts the end of
// the metadata as a terminator.
bool ReadExternal(MetadataCursor& in, int version, ExternalFileReference& external)
{
    if (version >= 6)
    {
        std::string discarded;
        in.ReadString(discarded);
    }
    if (version >= 5)
    {
        for (UInt32& word : external.guid.data)
        {
            if (!in.Read(word))
                return false;
        }
        if (!in.Read(external.type))
            return false;
    }
    in.ReadString(external.pathName);
    return true;
}
} // namespace

// A streamed image records its path and loads nothing. Otherwise the whole file is read into
// m_Data; a missing file, a failed open or a short read is logged, and the object exists all the
// same.
ResourceImage::ResourceImage(const std::string& path, bool streamed) : m_Path(path), m_Streamed(streamed)
{
    if (streamed)
        return;
    File file;
    const int64_t length = GetFileLength(path);
    // The length test comes first, so a negative length is never converted to a size for the
    // resize below.
    bool complete = length >= 0 && file.Open(path, kReadPermission, kFileOpenQuiet);
    if (complete)
    {
        m_Data.resize(size_t(length));
        complete = file.Read(0, m_Data.data(), m_Data.size()) == m_Data.size();
        file.Close();
    }
    if (!complete)
        ErrorString("Resource image couldn't be loaded completely");
}

SerializedFile::SerializedFile() = default;
SerializedFile::~SerializedFile()
{
    // The shared reader keeps its last cache block between objects. It is given back here in the
    // destructor body, while m_Cacher, the source of that block, still exists.
    if (m_Reader != nullptr)
        m_Reader->GetCache().ReleaseKeptBlock();
}

// The serialized data may begin at an offset inside the file: start is added to every later read
// position. On false, m_FailureReported tells whether a message has already been logged.
bool SerializedFile::InitFromFile(const std::string& path, ResourceImages* images, size_t blockSize, size_t maxCachedBlocks,
                                  UInt32 options, size_t start)
{
    m_Options = options | TransferFlagReadFromFile;
    m_Start = start;
    FileCacherRead* cacher = new FileCacherRead(path, blockSize, maxCachedBlocks);
    m_Cacher.reset(cacher);
    // The cacher said why it has no file.
    if (!cacher->IsOpen())
    {
        m_FailureReported = true;
        return false;
    }
    // The images are moved out of the caller's array, and only after the file has opened, so a
    // failed open leaves them with the caller.
    if (images != nullptr)
    {
        for (int slot = 0; slot < ResourceImage::kSlotCount; ++slot)
            m_ResourceImages[slot] = std::move((*images)[slot]);
    }
    return ReadHeader();
}

// The list of block pointers is copied but the blocks themselves are not, so their memory must
// stay valid while this object reads from it.
bool SerializedFile::InitFromMemory(UInt8* const* blocks, size_t totalSize, size_t start, UInt32 options)
{
    m_Options = options | TransferFlagReadFromFile;
    m_Start = start;
    m_LoadedFromMemory = true;
    // The cacher indexes the block list; the copy lets callers build the list on the stack.
    if (blocks == nullptr)
        totalSize = 0;
    // Rounds up, so a partly filled last block counts: one byte more than a full block gives two
    // blocks, and a size of zero gives none.
    const size_t blockCount = (totalSize + kSerializedFileMemoryBlockSize - 1) / kSerializedFileMemoryBlockSize;
    m_MemoryBlocks.assign(blocks, blocks + blockCount);
    m_Cacher.reset(new MemoryCacherReadBlocks(m_MemoryBlocks.data(), totalSize, kSerializedFileMemoryBlockSize));
    return ReadHeader();
}

std::string SerializedFile::GetPathName() const
{
    return m_Cacher != nullptr ? m_Cacher->GetPathName() : std::string();
}

// Null for a slot outside the range as well as for a slot without an image.
const ResourceImage* SerializedFile::GetResourceImage(int slot) const
{
    return slot >= 0 && slot < ResourceImage::kSlotCount ? m_ResourceImages[slot].get() : nullptr;
}

// Handles two layouts. Version 9 puts the metadata right after the header; the others accepted
// here put it at the end of the file, led by a byte-order byte. Refusals in this function itself
// are silent and leave m_FailureReported unset, while a metadata failure is logged and sets it.
bool SerializedFile::ReadHeader()
{
    const size_t sourceLength = m_Cacher->GetFileLength();
    // The first comparison guards the subtraction in the second, which would wrap if the start lay
    // beyond the source.
    if (sourceLength < m_Start || sourceLength - m_Start < size_t(kSerializedFileHeaderSize))
        return false;
    const size_t available = sourceLength - m_Start;

    UInt8 header[kSerializedFileHeaderSize];
    ReadFromCacheBlocks(*m_Cacher, header, m_Start, sizeof(header));
    size_t metadataSize = BigEndianWord(header);
    const size_t fileSize = BigEndianWord(header + 4);
    const UInt32 version = BigEndianWord(header + 8);
    const size_t headerDataOffset = BigEndianWord(header + 12);
    if (metadataSize == 0xFFFFFFFFu || version == 1 || version > UInt32(kLatestSerializedFileVersion))
        return false;
    // The stored size may be smaller than what the source holds after the start, but not larger.
    // All later limits are derived from it, so they stay inside the source.
    if (fileSize > available)
        return false;
    m_FormatVersion = int(version);

    size_t metadataStart;
    size_t objectDataLimit;
    size_t dataOffset;
    if (version == 9)
    {
        // The metadata must lie inside the file, after the header.
        if (headerDataOffset > fileSize || fileSize < size_t(kSerializedFileHeaderSize) ||
            metadataSize > fileSize - kSerializedFileHeaderSize)
            return false;
        metadataStart = kSerializedFileHeaderSize;
        m_Endianness = header[16];
        objectDataLimit = fileSize;
        dataOffset = headerDataOffset;
    }
    else
    {
        if (metadataSize == 0 || metadataSize > fileSize)
            return false;
        // The metadata is the tail of the file and objects must end before it. With a file size of
        // 1000 and a metadata size of 200, objects may use bytes 0 to 799, the byte order is at
        // 800, and the parsed metadata is the 199 bytes from 801.
        objectDataLimit = fileSize - metadataSize;
        UInt8 endianness = 0;
        ReadFromCacheBlocks(*m_Cacher, &endianness, m_Start + objectDataLimit, 1);
        m_Endianness = endianness;
        metadataStart = objectDataLimit + 1;
        metadataSize -= 1;
        // Object positions in this layout count from the start of the serialized data, so nothing
        // is added to them.
        dataOffset = 0;
    }
    // 0 is little-endian and 1 is big-endian; no other value is accepted.
    if (m_Endianness >= 2)
        return false;

    // Bounded by the file, which the source holds: read in one go, past the block cache.
    std::unique_ptr<UInt8[]> metadata(new UInt8[metadataSize > 0 ? metadataSize : 1]);
    m_Cacher->DirectRead(metadata.get(), m_Start + metadataStart, metadataSize);
    if (!ParseMetadata(metadata.get(), metadataSize, objectDataLimit, dataOffset))
    {
        ErrorString(Format("Failed to read file '%s' because it is corrupted.", GetPathName().c_str()));
        m_FailureReported = true;
        // Parsing may have stopped halfway through a table. Emptying both keeps look-ups from
        // finding entries of a refused file.
        m_Objects.clear();
        m_Externals.clear();
        return false;
    }
    return true;
}

// Reads the fields strictly in stored order, since each begins where the previous one ended; the
// version decides which are present. Counts are checked against the bytes left before they size an
// allocation. False means the file is refused, and ReadHeader then clears the tables.
bool SerializedFile::ParseMetadata(const UInt8* metadata, size_t size, size_t objectDataLimit, size_t dataOffset)
{
    MetadataCursor in(metadata, size, m_Endianness == 1);
    const int version = m_FormatVersion;

    if (version >= 7)
        in.ReadString(m_EngineVersion);
    if (version >= 8)
    {
        SInt32 platform;
        if (!in.Read(platform))
            return false;
        // Stored before the comparison, so the platform of a refused file is still recorded.
        m_TargetPlatform = platform;
        if (platform != kSerializedFileTargetPlatform)
        {
            ErrorString(Format("The file can not be loaded because it was created for another build target that is not compatible with this platform.\n"
                               "Please make sure to build asset bundles using the build target platform that it is used by.\n"
                               "File's Build target is: %d\n",
                               int(platform)));
            return false;
        }
    }

    SInt32 typeTreeCount;
    if (!in.Read(typeTreeCount))
        return false;
    if (typeTreeCount != 0)
        ErrorString("Serialized file contains typetree's but the target can't use them. Will ignore typetrees.");

    SInt32 longPathIDs = 0;
    // Older versions have no such field. The short circuit then reads nothing and leaves the value
    // zero, which selects 4-byte IDs.
    if (version >= 7 && !in.Read(longPathIDs))
        return false;
    // An entry is its ID (8 or 4 bytes), a 4-byte start, size and type ID, and a 2-byte class ID
    // and destroyed flag: 24 or 20 bytes. The offsets used in the loop below must agree with this.
    const size_t entrySize = longPathIDs != 0 ? 24 : 20;

    SInt32 objectCount;
    // Dividing the bytes left avoids the overflow that multiplying the count could cause. With 100
    // bytes left and 20-byte entries, a count of 5 passes and 6 is refused.
    if (!in.Read(objectCount) || objectCount < 0 || size_t(objectCount) > in.GetBytesLeft() / entrySize)
        return false;
    m_Objects.reserve(size_t(objectCount));
    // The whole table lies in the metadata (checked above): its entries are taken from their fixed
    // places.
    const UInt8* table = in.GetCurrent();
    const bool bigEndian = in.IsBigEndian();
    const size_t idSize = longPathIDs != 0 ? 8 : 4;
    in.Skip(size_t(objectCount) * entrySize);
    for (SInt32 i = 0; i < objectCount; ++i)
    {
        const UInt8* bytes = table + size_t(i) * entrySize;
        SerializedObjectEntry entry = {};
        // Only the low 32 bits of a long ID are kept, so 0x00000001FFFFFFFF becomes -1. Long IDs
        // that differ only in their upper half collide and fail the ascending check below.
        if (longPathIDs != 0)
            entry.localIdentifierInFile = SInt32(UInt32(LoadValue<UInt64>(bytes, bigEndian) & 0xFFFFFFFFu));
        else
            entry.localIdentifierInFile = LoadValue<SInt32>(bytes, bigEndian);
        const SInt32 byteStart = LoadValue<SInt32>(bytes + idSize, bigEndian);
        const SInt32 byteSize = LoadValue<SInt32>(bytes + idSize + 4, bigEndian);
        entry.typeID = LoadValue<SInt32>(bytes + idSize + 8, bigEndian);
        entry.classID = LoadValue<UInt16>(bytes + idSize + 12, bigEndian);
        entry.isDestroyed = LoadValue<UInt16>(bytes + idSize + 14, bigEndian);
        if (byteStart < 0 || byteSize < 0)
            return false;
        // From here on the start counts from the beginning of the serialized data, not from the
        // data offset. With an offset of 4096, a stored start of 16 becomes 4112.
        entry.byteStart = size_t(byteStart) + dataOffset;
        entry.byteSize = UInt32(byteSize);
        // The start is tested first so that the subtraction cannot wrap. With a limit of 5000 and
        // a start of 4112, a size of 888 fits and 889 is refused.
        if (entry.byteStart > objectDataLimit || entry.byteSize > objectDataLimit - entry.byteStart)
            return false;
        // Look-ups are binary searches: the table must be strictly ascending.
        if (!m_Objects.empty() && entry.localIdentifierInFile <= m_Objects.back().localIdentifierInFile)
            return false;
        // Both IDs are replaced, so creation, messages and class queries see the successor alone.
        if (entry.typeID == kObsoleteClassID)
            entry.typeID = kSuccessorClassID;
        if (entry.classID == kObsoleteClassID)
            entry.classID = kSuccessorClassID;
        m_Objects.push_back(entry);
    }

    // The engine version matters only when there are objects to read, so this check waits until
    // the table is filled. Files without objects and builtin resources pass with any version.
    if (!m_Objects.empty() && typeTreeCount == 0 && (m_Options & TransferFlagBuiltinResources) == 0 &&
        !IsAcceptedEngineVersion(m_EngineVersion))
    {
        ErrorString(std::string("Invalid serialized file version. File: \"") + GetPathName() + "\". Expected version: " +
                    kIlvarReleaseString + ". Actual version: " + m_EngineVersion + ".");
        return false;
    }

    SInt32 externalCount;
    if (!in.Read(externalCount) || externalCount < 0 || size_t(externalCount) > in.GetBytesLeft() / MinimumExternalSize(version))
        return false;
    m_Externals.resize(size_t(externalCount));
    for (ExternalFileReference& external : m_Externals)
    {
        if (!ReadExternal(in, version, external))
            return false;
    }

    // Read into a local string and dropped; nothing after it is parsed.
    if (version >= 5)
    {
        std::string userInformation;
        in.ReadString(userInformation);
    }
    return true;
}

// The returned pointer refers into m_Objects, so it is invalid once MarkDestroyed inserts an
// entry. Destroyed entries are returned too; callers test isDestroyed themselves.
const SerializedObjectEntry* SerializedFile::FindEntry(SInt32 localID) const
{
    // Whole files are read in table order: the entry after the last one found comes first.
    const size_t next = m_NextEntryHint;
    // The hint is only a guess, and the ID is compared before it is used, so an outdated hint
    // costs one comparison. With IDs 1, 2 and 5, finding 2 sets the hint to index 2, and a request
    // for 5 then needs no search.
    if (next < m_Objects.size() && m_Objects[next].localIdentifierInFile == localID)
    {
        m_NextEntryHint = next + 1;
        return &m_Objects[next];
    }
    const auto found = std::lower_bound(m_Objects.begin(), m_Objects.end(), localID,
                                        [](const SerializedObjectEntry& entry, SInt32 id) { return entry.localIdentifierInFile < id; });
    if (found == m_Objects.end() || found->localIdentifierInFile != localID)
        return nullptr;
    m_NextEntryHint = size_t(found - m_Objects.begin()) + 1;
    return &*found;
}

// With a null object a new one is created under instanceID; otherwise the given object is
// overwritten and instanceID is not used. An object read short still counts as kObjectRead, while
// a read past its byte range gives kObjectDamaged.
SerializedFile::ReadResult SerializedFile::ReadObject(SInt32 localID, SInt32 instanceID, bool loadingThread, bool persistent,
                                                     Object*& object)
{
    const SerializedObjectEntry* entry = FindEntry(localID);
    if (entry == nullptr || entry->isDestroyed != 0)
        return kObjectNotRead;
    const int classID = entry->classID;
    const ObjectCreationMode mode = loadingThread ? kCreateObjectFromNonMainThread : kCreateObjectDefault;

    // An existing object may already be in use, so the data is first read into a throwaway object.
    // If that read runs out of bounds, the live object keeps its values. Big-endian files skip
    // this, as their objects are not read at all.
    if (object != nullptr && m_Endianness == 0)
    {
        Object* scratch = Object::CreateByClassID(classID, 0, 0, mode);
        // Mismatch reports are off for the trial; otherwise the real read below would log the same
        // mismatch again. A class that cannot be created skips the trial.
        const bool complete = scratch == nullptr || TransferObject(*entry, loadingThread, false, *scratch);
        if (scratch != nullptr)
        {
            // The creation lock is held around the deletion, here and in the failure path below.
            LockObjectCreation();
            DeleteObjectInternal(scratch);
            UnlockObjectCreation();
        }
        if (!complete)
        {
            ReportDamagedObject(localID, classID);
            return kObjectDamaged;
        }
    }

    if (object == nullptr)
    {
        object = Object::CreateByClassID(classID, instanceID, 0, mode);
        if (object == nullptr)
        {
            ErrorString(Format("Could not produce class with ID %d", classID));
            return kObjectNotRead;
        }
    }
    object->SetPersistent(persistent);

    if (m_Endianness == 0)
    {
        if (!TransferObject(*entry, loadingThread, true, *object))
        {
            // Objects created on the loading thread are not in the table; on the main thread only
            // the object's own entry is removed.
            LockObjectCreation();
            if (Object::IDToPointerNoLock(object->GetInstanceID()) == object)
                DeleteObjectInternal(object);
            else
                Object::DeleteUnregisteredObject(object);
            UnlockObjectCreation();
            // The caller's reference is cleared because the object it named has just been deleted.
            object = nullptr;
            ReportDamagedObject(localID, classID);
            return kObjectDamaged;
        }
    }
    else
    {
        ErrorString(Format("The objects of '%s' are stored in big-endian byte order, which this player does not read: "
                           "the object with local ID %d keeps its constructed values.",
                           GetPathName().c_str(), int(localID)));
    }

    if ((m_Options & TransferFlagBuiltinResources) != 0)
        object->SetHideFlags(kAllHideFlags);
    return kObjectRead;
}

// Reading one object can lead to a read of another from this file before the first is finished.
// The shared reader is then busy in mid-object, so the inner read gets a reader of its own and the
// outer position is undisturbed.
bool SerializedFile::TransferObject(const SerializedObjectEntry& entry, bool loadingThread, bool reportMismatch, Object& object)
{
    const UInt32 flags = m_Options | TransferFlagSerializedFile | (loadingThread ? UInt32(TransferFlagLoadingThread) : 0u);
    if (m_ReaderBusy)
    {
        StreamReader nested(flags);
        nested.GetCache().SetResourceImages(GetResourceImages());
        return TransferObjectWith(nested, false, entry, reportMismatch, object);
    }
    if (m_Reader == nullptr)
    {
        m_Reader.reset(new StreamReader());
        m_Reader->GetCache().SetResourceImages(GetResourceImages());
    }
    // The shared reader carries state over from its previous object, so the flags and user data
    // are set anew for each read.
    m_Reader->SetFlags(flags);
    m_Reader->SetUserData(nullptr);
    m_ReaderBusy = true;
    const bool complete = TransferObjectWith(*m_Reader, true, entry, reportMismatch, object);
    m_ReaderBusy = false;
    return complete;
}

const ResourceImage* const* SerializedFile::GetResourceImages()
{
    // The pointers are refreshed from their owners on each call. They are kept in a member array
    // because the readers are handed its address rather than a copy.
    for (int slot = 0; slot < ResourceImage::kSlotCount; ++slot)
        m_ResourceImagePointers[slot] = m_ResourceImages[slot].get();
    return m_ResourceImagePointers;
}

// Returns false only when the read left the object's byte range. Reading fewer bytes than stored
// is at most reported, and the object keeps what was read.
bool SerializedFile::TransferObjectWith(StreamReader& reader, bool keepBlock, const SerializedObjectEntry& entry, bool reportMismatch,
                                        Object& object)
{
    BlockCacheReader& cache = reader.GetCache();
    const size_t position = m_Start + entry.byteStart;
    cache.InitRead(*m_Cacher, position, entry.byteSize);
    object.TransferRead(reader);
    const bool damaged = cache.IsOutOfBounds();
    // Ending the read yields a position in the source, not a length. For an object at position
    // 4100, an end of 4180 means 80 bytes were read. The shared reader keeps its block for the
    // next object; a nested one lets go of it.
    const size_t bytesRead = (keepBlock ? cache.EndReadKeepingBlock() : cache.EndRead()) - position;
    if (damaged)
        return false;
    if (reportMismatch && bytesRead != entry.byteSize)
    {
        if (entry.classID == kScriptBehaviourClassID)
            ErrorString(Format("A script behaviour has a different serialization layout when loading. (Read %d bytes but expected %d bytes)\n"
                               "Did you #ifdef ILVAR_EDITOR a section of your serialized properties in any of your scripts?",
                               int(bytesRead), int(entry.byteSize)));
        else
            ErrorString(Format("Mismatched serialization in the builtin class '%s'. (Read %d bytes but expected %d bytes)",
                               Object::ClassIDToString(entry.classID).c_str(), int(bytesRead), int(entry.byteSize)));
        // The lines above name no file: the file is named once for its builtin objects and once
        // for its script behaviours, with the first such object. A behaviour reads short also when
        // its script is missing (its assembly or the file that holds the script damaged).
        const bool behaviour = entry.classID == kScriptBehaviourClassID;
        // A reference, so setting it below marks the matching member and silences the naming
        // message for later objects of that kind.
        bool& reported = behaviour ? m_BehaviourMismatchReported : m_MismatchReported;
        if (!reported)
        {
            reported = true;
            if (behaviour)
                ErrorString(Format("'%s': its script behaviour with path ID %d read %d bytes of its %d: its script is missing or was "
                                   "changed, or the file is damaged; it keeps what was read.",
                                   GetPathName().c_str(), int(entry.localIdentifierInFile), int(bytesRead), int(entry.byteSize)));
            else
                ErrorString(Format("'%s' is damaged or was written for another build: its object with path ID %d (%s) read %d bytes "
                                   "of its %d, and it keeps what was read.",
                                   GetPathName().c_str(), int(entry.localIdentifierInFile), Object::ClassIDToString(entry.classID).c_str(),
                                   int(bytesRead), int(entry.byteSize)));
        }
    }
    return true;
}

void SerializedFile::ReportDamagedObject(SInt32 localID, int classID)
{
    ErrorString(Format("The object with path ID %d (%s) in '%s' is damaged and was not loaded.", int(localID),
                       Object::ClassIDToString(classID).c_str(), GetPathName().c_str()));
    // Later ReadObject calls for this ID return kObjectNotRead instead of meeting the same damage
    // again.
    MarkDestroyed(localID);
}

bool SerializedFile::IsAvailable(SInt32 localID) const
{
    const SerializedObjectEntry* entry = FindEntry(localID);
    return entry != nullptr && entry->isDestroyed == 0;
}

// Answers for destroyed entries as well; an entry that MarkDestroyed inserted has class 0. An ID
// missing from the table gives -1.
int SerializedFile::GetClassID(SInt32 localID) const
{
    const SerializedObjectEntry* entry = FindEntry(localID);
    return entry != nullptr ? int(entry->classID) : -1;
}

// Appends to the list without clearing it. Destroyed entries are left out, as are classes that are
// unknown or have no factory, since no object could be made from them.
void SerializedFile::GetAllLocalIDs(std::vector<SInt32>& localIDs) const
{
    localIDs.reserve(localIDs.size() + m_Objects.size());
    // The table lists runs of objects of one class: the class is looked up once a run.
    int classID = -1;
    bool produced = false;
    for (const SerializedObjectEntry& entry : m_Objects)
    {
        if (entry.isDestroyed != 0)
            continue;
        // For classes 1, 1, 4, 4, 4 this looks up twice. A table with mixed classes gives the same
        // list with more look-ups.
        if (entry.classID != classID)
        {
            classID = entry.classID;
            const Object::RTTI* rtti = Object::ClassIDToRTTI(classID);
            produced = rtti != nullptr && rtti->factory != nullptr;
        }
        if (produced)
            localIDs.push_back(entry.localIdentifierInFile);
    }
}

SInt32 SerializedFile::GetHighestLocalID() const
{
    // The last entry has the highest ID because the table is ascending. Destroyed entries count
    // too.
    return m_Objects.empty() ? 0 : m_Objects.back().localIdentifierInFile;
}

// Returns whether the ID was already in the table. An unknown ID gets an empty destroyed entry, so
// it is on record as unavailable.
bool SerializedFile::MarkDestroyed(SInt32 localID)
{
    m_IsDirty = true;
    const auto found = std::lower_bound(m_Objects.begin(), m_Objects.end(), localID,
                                        [](const SerializedObjectEntry& entry, SInt32 id) { return entry.localIdentifierInFile < id; });
    if (found != m_Objects.end() && found->localIdentifierInFile == localID)
    {
        found->isDestroyed = 1;
        return true;
    }
    SerializedObjectEntry destroyed = {};
    destroyed.localIdentifierInFile = localID;
    destroyed.isDestroyed = 1;
    // Inserting at the lower bound keeps the order: 5 goes between 3 and 8. Entries behind it
    // shift, which invalidates pointers from FindEntry but not its hint, since that is compared
    // before use.
    m_Objects.insert(found, destroyed);
    return false;
}

// The result is the new entry's one-based number: the first reference added to an empty table
// gives 1 and sits at index 0. Duplicates are not looked for, so adding the same file twice makes
// two entries.
int SerializedFile::AddExternalReference(const std::string& pathName, SInt32 type, const GUID& guid)
{
    ExternalFileReference external;
    external.pathName = pathName;
    external.type = type;
    external.guid = guid;
    m_Externals.push_back(external);
    return int(m_Externals.size());
}
