/*
 * Builds a complete serialized file image in memory from live objects and raw byte runs collected
 * under local IDs. WriteToMemory first turns the live objects into bytes, then places the object
 * data, builds the metadata from those places, and last fills the header and copies the parts in.
 * Format version 9 puts the metadata before the object data, older versions put it behind. The
 * steps share m_Objects, a map sorted by local ID: the steps that fill and use the starts walk it
 * in the same order, so the nth start belongs to the nth entry and the object table comes out
 * ascending.
 */
#include "Runtime/Serialize/SerializedFileWriter.h"

#include "Runtime/BaseClasses/Object.h"
#include "Runtime/BaseClasses/PersistentManagerBackend.h"
#include "Runtime/Serialize/CacheWriter.h"
#include "Runtime/Serialize/EngineVersion.h"
#include "Runtime/Serialize/MemoryCacher.h"
#include "Runtime/Serialize/SerializedFile.h"
#include "Runtime/Serialize/TransferFunctions/StreamWriter.h"
#include "Runtime/Utilities/File.h"
#include "Runtime/Utilities/Format.h"
#include "Runtime/Utilities/LogAssert.h"

#include <algorithm>
#include <cstring>

namespace
{
const size_t kObjectAlignment = 8;

// Rounds up by integer division: the 20 header bytes give (20 + 7) / 8 * 8 = 24, while 24 stays
// 24.
size_t AlignUp(size_t value)
{
    return (value + kObjectAlignment - 1) / kObjectAlignment * kObjectAlignment;
}

// Overwrites four bytes that must already exist; the vector is not grown. The header words go
// through here because they stay big-endian whatever order the metadata has.
void PutBigEndianWord(std::vector<UInt8>& bytes, size_t position, UInt32 value)
{
    bytes[position] = UInt8(value >> 24);
    bytes[position + 1] = UInt8(value >> 16);
    bytes[position + 2] = UInt8(value >> 8);
    bytes[position + 3] = UInt8(value);
}

// Metadata words in the chosen byte order.
class MetadataOut
{
public:
    MetadataOut(std::vector<UInt8>& bytes, bool bigEndian) : m_Sink(bytes), m_BigEndian(bigEndian) { m_Cache.InitWrite(m_Sink); }

    template<class T>
    void Write(T value)
    {
        // The value is copied out as raw bytes in host order, which on a little-endian host is the
        // default order of the metadata; reversing them gives the big-endian form. T must be a
        // plain number, since a struct would have its fields reversed as one run.
        UInt8 raw[sizeof(T)];
        std::memcpy(raw, &value, sizeof(T));
        if (m_BigEndian)
            std::reverse(raw, raw + sizeof(T));
        m_Cache.WriteBytes(raw, sizeof(T));
    }
    // The terminating zero is written too and marks the end of the string, as no length is stored:
    // "ab" takes 3 bytes. Byte order does not matter here.
    void WriteString(const std::string& text) { m_Cache.WriteBytes(text.c_str(), text.size() + 1); }
    void Complete() { m_Cache.CompleteWriting(); }

private:
    MemoryCacheWriter m_Sink;
    BlockCacheWriter m_Cache;
    bool m_BigEndian;
};

// Stands in for the persistent manager while objects are written: references become places of
// the file being written.
class WriterReferences : public PersistentManagerBackend
{
public:
    typedef std::map<SInt32, LocalSerializedObjectIdentifier> Places;

    // Installs itself for the lifetime of the object and remembers the backend it displaced, which
    // the destructor puts back on any way out of the scope. The map is held by reference, so it
    // has to outlive this object.
    explicit WriterReferences(const Places& places) : m_Places(places), m_Previous(GetPersistentManagerBackend())
    {
        SetPersistentManagerBackend(this);
    }
    ~WriterReferences() override { SetPersistentManagerBackend(m_Previous); }
    WriterReferences(const WriterReferences&) = delete;
    WriterReferences& operator=(const WriterReferences&) = delete;

    // Loading, availability and detaching are passed on to the displaced backend, so these
    // requests still work while an object is being written. Without a previous backend nothing
    // loads and nothing is available.
    Object* LoadObject(SInt32 instanceID) override { return m_Previous != nullptr ? m_Previous->LoadObject(instanceID) : nullptr; }
    Object* LoadObjectOnLoadingThread(SInt32 instanceID) override
    {
        return m_Previous != nullptr ? m_Previous->LoadObjectOnLoadingThread(instanceID) : nullptr;
    }
    bool IsObjectAvailable(SInt32 instanceID) override { return m_Previous != nullptr && m_Previous->IsObjectAvailable(instanceID); }
    void DetachObjectFromFile(SInt32 instanceID, bool markDestroyed) override
    {
        if (m_Previous != nullptr)
            m_Previous->DetachObjectFromFile(instanceID, markDestroyed);
    }
    LocalSerializedObjectIdentifier MakeFileReference(SInt32 instanceID) override
    {
        // Objects of this file are found with file ID 0, mapped objects with the file ID of their
        // external. Instance ID 0 is an ordinary null reference and gives no warning.
        const auto found = m_Places.find(instanceID);
        if (found != m_Places.end())
            return found->second;
        if (instanceID != 0)
            WarningString(Format("The reference to instance ID %d has no place in the file being written and is written as null", int(instanceID)));
        return LocalSerializedObjectIdentifier();
    }
    // Writing only turns instance IDs into places; the opposite direction has no answer here and
    // gives the null ID.
    SInt32 ResolveFileReference(const LocalSerializedObjectIdentifier&) override { return 0; }

private:
    const Places& m_Places;
    PersistentManagerBackend* m_Previous;
};
} // namespace

SerializedFileWriter::SerializedFileWriter(int formatVersion)
    : m_FormatVersion(formatVersion), m_EngineVersion(kIlvarReleaseString), m_TargetPlatform(kSerializedFileTargetPlatform)
{
    // Version 1 lies inside the range but is refused as well. A refused version is logged and
    // replaced, so the writer stays usable: asking for 1 or 12 writes version 9.
    if (formatVersion == 1 || formatVersion < 0 || formatVersion > kLatestSerializedFileVersion)
    {
        ErrorString(Format("Serialized file format version %d cannot be written; writing version %d", formatVersion,
                           int(kLatestSerializedFileVersion)));
        m_FormatVersion = kLatestSerializedFileVersion;
    }
}

void SerializedFileWriter::SetLongPathIDs(bool longPathIDs, UInt32 highWord)
{
    m_LongPathIDs = longPathIDs;
    m_PathIDHighWord = highWord;
}

int SerializedFileWriter::AddExternalReference(const std::string& pathName, SInt32 type, const GUID& guid)
{
    m_Externals.push_back({pathName, type, guid});
    // The count after the insertion is the file ID: the first external gets 1, because 0 means the
    // file itself.
    return int(m_Externals.size());
}

void SerializedFileWriter::MapExternalObject(SInt32 instanceID, int fileID, SInt32 localID)
{
    m_ExternalObjects[instanceID] = {fileID, localID};
}

bool SerializedFileWriter::CanAdd(SInt32 localID) const
{
    // Checked by both Add methods before they touch the map, so a refused ID leaves the earlier
    // entry as it was.
    if (localID >= 1 && m_Objects.count(localID) == 0)
        return true;
    ErrorString(Format("Local ID %d cannot be written: local IDs start at 1 and are unique in a file", int(localID)));
    return false;
}

bool SerializedFileWriter::AddObject(SInt32 localID, Object& object)
{
    if (!CanAdd(localID))
        return false;
    // Only the pointer and the class ID are taken now. The data stays empty until SerializeObjects
    // fills it, so changes made to the object before the write still reach the file.
    m_Objects[localID] = {&object, object.GetClassID(), {}, false};
    return true;
}

bool SerializedFileWriter::AddObjectData(SInt32 localID, int classID, const std::vector<UInt8>& data, bool destroyed)
{
    if (!CanAdd(localID))
        return false;
    // The null object pointer marks the entry as raw data, which SerializeObjects leaves
    // untouched.
    m_Objects[localID] = {nullptr, classID, data, destroyed};
    return true;
}

void SerializedFileWriter::SerializeObjects()
{
    // All places are gathered before the first object is written, since an object may refer to one
    // with a higher local ID that has not had its turn yet.
    WriterReferences::Places places;
    for (const auto& entry : m_Objects)
    {
        if (entry.second.object != nullptr)
            places[entry.second.object->GetInstanceID()] = {0, entry.first};
    }
    // emplace keeps an existing place, so an object that was both added here and mapped to another
    // file is referenced as (0, local ID).
    for (const auto& entry : m_ExternalObjects)
        places.emplace(entry.first, LocalSerializedObjectIdentifier{entry.second.fileID, entry.second.localID});

    // Declared after the map it refers to and therefore destroyed before it; the previous backend
    // is back when this method returns.
    WriterReferences references(places);
    for (auto& entry : m_Objects)
    {
        PendingObject& pending = entry.second;
        if (pending.object == nullptr)
            continue;
        // Emptied first, so that writing the same file a second time does not append to the bytes
        // of the first.
        pending.data.clear();
        MemoryCacheWriter sink(pending.data);
        // The flag makes references travel as file ID and path ID, which is what brings them to
        // MakeFileReference. The byte order chosen for the metadata is not passed on.
        StreamWriter writer(TransferFlagSerializedFile, m_TargetPlatform);
        writer.GetCache().InitWrite(sink);
        pending.object->TransferWrite(writer);
        writer.GetCache().CompleteWriting();
    }
}

// Writes the fields in the order the format prescribes, leaving out those the chosen version does
// not have yet. The starts must hold one element per object in map order. The leading byte-order
// byte of older versions is not part of the result; WriteToMemory adds it.
std::vector<UInt8> SerializedFileWriter::BuildMetadata(const std::vector<size_t>& starts) const
{
    const int version = m_FormatVersion;
    std::vector<UInt8> bytes;
    MetadataOut out(bytes, m_BigEndian);
    if (version >= 7)
        out.WriteString(m_EngineVersion);
    if (version >= 8)
        out.Write(m_TargetPlatform);
    out.Write(SInt32(0));
    // Below version 7 there is no word to announce the wide IDs, so the request is ignored and
    // 4-byte IDs are written.
    const bool longPathIDs = m_LongPathIDs && version >= 7;
    if (version >= 7)
        out.Write(SInt32(longPathIDs ? 1 : 0));

    out.Write(SInt32(m_Objects.size()));
    size_t index = 0;
    for (const auto& entry : m_Objects)
    {
        if (longPathIDs)
            out.Write(UInt64(m_PathIDHighWord) << 32 | UInt64(UInt32(entry.first)));
        else
            out.Write(entry.first);
        out.Write(SInt32(starts[index++]));
        out.Write(SInt32(entry.second.data.size()));
        // The class ID goes out twice, as the 32-bit type ID and as the 16-bit class ID. With a
        // short path ID an entry takes 20 bytes, with a long one 24.
        out.Write(SInt32(entry.second.classID));
        out.Write(UInt16(entry.second.classID));
        out.Write(UInt16(entry.second.destroyed ? 1 : 0));
    }

    out.Write(SInt32(m_Externals.size()));
    for (const ExternalReference& external : m_Externals)
    {
        if (version >= 6)
            out.WriteString(std::string());
        if (version >= 5)
        {
            // Written word by word, so that each word follows the metadata's byte order by itself.
            for (UInt32 word : external.guid.data)
                out.Write(word);
            out.Write(external.type);
        }
        out.WriteString(external.pathName);
    }
    if (version >= 5)
        out.WriteString(m_UserInformation);
    out.Complete();
    return bytes;
}

bool SerializedFileWriter::WriteToMemory(std::vector<UInt8>& bytes)
{
    SerializeObjects();

    // Object starts relative to the data offset (version 9) or to the file (older versions, whose
    // object data follows the header).
    const size_t firstObject = m_FormatVersion == 9 ? 0 : AlignUp(kSerializedFileHeaderSize);
    std::vector<size_t> starts;
    size_t dataEnd = firstObject;
    for (const auto& entry : m_Objects)
    {
        starts.push_back(dataEnd);
        // Only the next start is rounded up. Objects of 10 and 3 bytes in version 9 start at 0 and
        // 16, and the data ends at 19 without padding behind the last one.
        dataEnd = AlignUp(dataEnd + entry.second.data.size());
    }
    const std::vector<UInt8> metadata = BuildMetadata(starts);

    size_t dataOffset;
    size_t metadataPosition;
    size_t fileSize;
    UInt32 metadataSize;
    if (m_FormatVersion == 9)
    {
        metadataPosition = kSerializedFileHeaderSize;
        metadataSize = UInt32(metadata.size());
        // With 50 bytes of metadata the header and metadata end at 70 and the data offset becomes
        // 72. The starts were fixed before this size was known, which works because they are
        // relative to the offset.
        dataOffset = AlignUp(kSerializedFileHeaderSize + metadata.size());
        fileSize = dataOffset + (starts.empty() ? 0 : starts.back() + m_Objects.rbegin()->second.data.size());
    }
    else
    {
        dataOffset = 0;
        // For one object of 10 bytes the data runs from 24 to 34, the byte-order byte sits at 34
        // and the metadata begins at 35.
        const size_t objectsEnd = starts.empty() ? firstObject : starts.back() + m_Objects.rbegin()->second.data.size();
        // The byte-order byte leads the metadata and counts in its size.
        metadataPosition = objectsEnd + 1;
        metadataSize = UInt32(metadata.size() + 1);
        fileSize = metadataPosition + metadata.size();
    }
    // Starts and sizes are stored as signed 32-bit words. They were narrowed while the metadata
    // was built, but each is bounded by the file size, so a file that passes this check has lost
    // nothing.
    if (fileSize > 0x7FFFFFFFu)
    {
        ErrorString("A serialized file cannot be larger than 2 GB");
        return false;
    }

    // Zero filling supplies the reserved header bytes and the gaps between aligned objects. The
    // output is replaced only here, so a refused file leaves the caller's bytes alone.
    bytes.assign(fileSize, 0);
    PutBigEndianWord(bytes, 0, metadataSize);
    PutBigEndianWord(bytes, 4, UInt32(fileSize));
    PutBigEndianWord(bytes, 8, UInt32(m_FormatVersion));
    PutBigEndianWord(bytes, 12, UInt32(dataOffset));
    const UInt8 endianness = m_BigEndian ? 1 : 0;
    if (m_FormatVersion == 9)
        bytes[16] = endianness;
    else
        bytes[metadataPosition - 1] = endianness;
    std::copy(metadata.begin(), metadata.end(), bytes.begin() + long(metadataPosition));
    size_t index = 0;
    for (const auto& entry : m_Objects)
    {
        const std::vector<UInt8>& data = entry.second.data;
        std::copy(data.begin(), data.end(), bytes.begin() + long(dataOffset + starts[index++]));
    }
    return true;
}

bool SerializedFileWriter::WriteToFile(const std::string& path)
{
    std::vector<UInt8> bytes;
    // The failure is already logged by WriteToMemory, and the path has not been touched.
    if (!WriteToMemory(bytes))
        return false;
    if (WriteBytesToFile(bytes.data(), bytes.size(), path))
        return true;
    ErrorString(Format("Could not write the serialized file '%s'", path.c_str()));
    return false;
}
