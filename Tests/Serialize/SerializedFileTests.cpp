/*
 * Tests the reading of serialized files against bytes made in memory by the file writer. A test
 * fills a writer, gets a byte vector, patches it where a fault is wanted, wraps it in a
 * MemorySource and opens it, then checks the parsed tables, the objects read by local ID and the
 * logged lines. A source has to outlive the file opened from it, because the file reads through
 * its block pointers. Refusals come in two kinds: header faults fail silently, while metadata
 * faults end with the corruption line.
 */
#include "Runtime/Serialize/EngineVersion.h"
#include "Runtime/Serialize/MemoryCacher.h"
#include "Runtime/Serialize/SerializedFile.h"
#include "Runtime/Serialize/SerializedFileWriter.h"
#include "Tests/Serialize/LogRecorder.h"
#include "Tests/Serialize/SerializedTestAsset.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
const std::string kCorrupted = "Failed to read file 'none' because it is corrupted.";

// Memory in the block list a memory file reads from.
struct MemorySource
{
    // Cuts the copied bytes into blocks of kSerializedFileMemoryBlockSize, the last one possibly
    // shorter; empty data gives no blocks. The pointers lead into this object's own vector, so
    // afterwards the vector must not be resized and the source must not be copied.
    explicit MemorySource(const std::vector<UInt8>& data) : bytes(data)
    {
        for (size_t offset = 0; offset < bytes.size(); offset += kSerializedFileMemoryBlockSize)
            blocks.push_back(bytes.data() + offset);
    }
    std::vector<UInt8> bytes;
    std::vector<UInt8*> blocks;
};

bool Open(SerializedFile& file, MemorySource& source, UInt32 options = 0)
{
    return file.InitFromMemory(source.blocks.data(), source.bytes.size(), 0, options);
}

// For header words, which are stored most significant byte first. The four bytes must already
// exist.
void PutBigEndian(std::vector<UInt8>& bytes, size_t position, UInt32 value)
{
    for (int i = 0; i < 4; ++i)
        bytes[position + size_t(i)] = UInt8(value >> (24 - 8 * i));
}

// For metadata and object data, which the writer stores least significant byte first unless told
// otherwise.
void PutLittleEndian(std::vector<UInt8>& bytes, size_t position, UInt32 value)
{
    for (int i = 0; i < 4; ++i)
        bytes[position + size_t(i)] = UInt8(value >> (8 * i));
}

UInt32 BigEndianAt(const std::vector<UInt8>& bytes, size_t position)
{
    // The casts come before the shifts because a UInt8 promotes to int, where a byte of 0x80 or
    // more shifted by 24 would reach the sign bit.
    return UInt32(bytes[position]) << 24 | UInt32(bytes[position + 1]) << 16 | UInt32(bytes[position + 2]) << 8 | bytes[position + 3];
}

// The bytes fail to open with the corruption message alone.
void ExpectCorrupt(const std::vector<UInt8>& bytes)
{
    MemorySource source(bytes);
    LogRecorder log;
    SerializedFile file;
    EXPECT_FALSE(Open(file, source));
    EXPECT_EQ(log.Messages(), std::vector<std::string>{kCorrupted});
}

// Where the first object entry starts in a version 9 file written with this build's release string.
size_t FirstEntryOffset()
{
    // After the header come the release string with its ending zero and four 32-bit words, the
    // last of them the object count. Tests therefore find the count at this offset minus 4, and
    // the second entry 20 bytes after it.
    return kSerializedFileHeaderSize + std::strlen(kIlvarReleaseString) + 1 + 4 + 4 + 4 + 4;
}

class SerializedFileTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { RegisterSerializedTestClasses(); }

    void SetUp() override
    {
        // The pair is new for each test, so a test may change it freely. The first asset refers to
        // the second, which puts a reference into files written from both.
        m_First = NewTestAsset("first", 7, {1.5f, -2.0f});
        m_Second = NewTestAsset("second", -3);
        m_First->m_Reference = PPtr<Object>(m_Second);
    }
    void TearDown() override
    {
        DestroySingleObject(m_First);
        DestroySingleObject(m_Second);
    }

    // Gives the assets local IDs 1 and 2. Version, platform and externals are set by the caller on
    // the writer beforehand. EXPECT is used because a failing ASSERT cannot return from a function
    // that has a result.
    std::vector<UInt8> WriteTwoAssets(SerializedFileWriter& writer)
    {
        writer.AddObject(1, *m_First);
        writer.AddObject(2, *m_Second);
        std::vector<UInt8> bytes;
        EXPECT_TRUE(writer.WriteToMemory(bytes));
        return bytes;
    }

    // The object's data as a file stores it.
    static std::vector<UInt8> StreamBytes(Object& object)
    {
        std::vector<UInt8> data;
        MemoryCacheWriter sink(data);
        StreamWriter writer(TransferFlagSerializedFile);
        writer.GetCache().InitWrite(sink);
        object.TransferWrite(writer);
        // Writing goes through a cache, and completing it hands the remaining bytes to the sink;
        // data may be incomplete before this.
        writer.GetCache().CompleteWriting();
        return data;
    }

    SerializedTestAsset* m_First = nullptr;
    SerializedTestAsset* m_Second = nullptr;
};
} // namespace

// The expectations follow what each format can hold: an external's type and GUID from version 5,
// the engine release from 7, the target platform from 8. Below those versions the reader reports
// defaults, such as type 0 and platform -2.
TEST_F(SerializedFileTest, EveryReadableFormatVersionOpensAndReadsItsObjects)
{
    for (int version : {9, 8, 7, 6, 5, 4, 2, 0})
    {
        SCOPED_TRACE(version);
        SerializedFileWriter writer(version);
        writer.AddExternalReference("sharedassets0.assets", 3, GUID{{1, 2, 3, 4}});
        MemorySource source(WriteTwoAssets(writer));
        // Formats before 7 record no engine release: only the built-in resources, which are not
        // version-checked, can be read from them.
        const UInt32 options = version >= 7 ? 0u : UInt32(TransferFlagBuiltinResources);
        if (version < 7)
        {
            LogRecorder log;
            SerializedFile unchecked;
            EXPECT_FALSE(Open(unchecked, source));
            EXPECT_EQ(log.Messages().size(), 2u);
        }
        SerializedFile file;
        ASSERT_TRUE(Open(file, source, options));
        EXPECT_EQ(file.GetFormatVersion(), version);
        EXPECT_EQ(file.GetObjects().size(), 2u);
        EXPECT_EQ(file.GetHighestLocalID(), 2);
        ASSERT_EQ(file.GetExternals().size(), 1u);
        EXPECT_EQ(file.GetExternals()[0].pathName, "sharedassets0.assets");
        EXPECT_EQ(file.GetExternals()[0].type, version >= 5 ? 3 : 0);
        EXPECT_EQ(file.GetExternals()[0].guid, version >= 5 ? (GUID{{1, 2, 3, 4}}) : GUID());
        EXPECT_EQ(file.GetTargetPlatform(), version >= 8 ? 9 : -2);
        for (const SerializedObjectEntry& entry : file.GetObjects())
            EXPECT_EQ(entry.byteStart % 8, 0u);

        LogRecorder log;
        Object* object = nullptr;
        // With a null pointer passed in, ReadObject creates the object itself. The last test
        // passes a live object instead.
        file.ReadObject(1, 0, false, true, object);
        ASSERT_NE(object, nullptr);
        SerializedTestAsset& asset = static_cast<SerializedTestAsset&>(*object);
        EXPECT_EQ(asset.m_Name, "first");
        EXPECT_EQ(asset.m_Value, 7);
        EXPECT_EQ(asset.m_Samples, (std::vector<float>{1.5f, -2.0f}));
        EXPECT_TRUE(asset.IsPersistent());
        // Versions below 7 were opened as built-in resources above, and it is that option which
        // brings the hide flags.
        EXPECT_EQ(asset.GetHideFlags(), version >= 7 ? 0 : 0xF);
        // No persistent manager: references have no place to resolve to.
        EXPECT_EQ(asset.m_Reference.GetInstanceID(), 0);
        EXPECT_TRUE(log.Messages().empty());
        DestroySingleObject(object);
    }
}

// In version 8 the metadata starts at file size minus metadata size, both taken from the first two
// header words. A single 0 byte stands there before the release string.
TEST_F(SerializedFileTest, OldVersionsKeepTheMetadataAtTheEndAndObjectsWithoutDataOffset)
{
    SerializedFileWriter writer(8);
    const std::vector<UInt8> bytes = WriteTwoAssets(writer);
    const UInt32 metadataSize = BigEndianAt(bytes, 0);
    const UInt32 fileSize = BigEndianAt(bytes, 4);
    EXPECT_EQ(fileSize, bytes.size());
    EXPECT_EQ(BigEndianAt(bytes, 8), 8u);
    EXPECT_EQ(bytes[fileSize - metadataSize], 0);
    const std::string version(reinterpret_cast<const char*>(&bytes[fileSize - metadataSize + 1]));
    EXPECT_EQ(version, kIlvarReleaseString);

    MemorySource source(bytes);
    SerializedFile file;
    ASSERT_TRUE(Open(file, source));
    // Object data begins right after the header, at the next multiple of 8.
    EXPECT_EQ(file.GetObjects()[0].byteStart, 24u);
    EXPECT_LE(file.GetObjects()[1].byteStart + file.GetObjects()[1].byteSize, fileSize - metadataSize);
}

TEST_F(SerializedFileTest, LongPathIDsKeepTheirLowWord)
{
    SerializedFileWriter writer;
    // IDs are now written as 64 bits with 1 in the high word, so object 5 is stored as
    // 0x100000005. The reader keeps the low 32 bits, 5.
    writer.SetLongPathIDs(true, 1);
    writer.AddObject(5, *m_Second);
    std::vector<UInt8> bytes;
    ASSERT_TRUE(writer.WriteToMemory(bytes));
    MemorySource source(bytes);
    SerializedFile file;
    ASSERT_TRUE(Open(file, source));
    ASSERT_EQ(file.GetObjects().size(), 1u);
    EXPECT_EQ(file.GetObjects()[0].localIdentifierInFile, 5);
    EXPECT_TRUE(file.IsAvailable(5));
}

TEST_F(SerializedFileTest, ObsoleteClass1012IsReadAs1011)
{
    SerializedFileWriter writer;
    // Ordinary asset data stored under class ID 1012. The reader replaces the number in the entry
    // itself, so both class and type ID read 1011 and the object is created as that class.
    writer.AddObjectData(1, 1012, StreamBytes(*m_Second));
    std::vector<UInt8> bytes;
    ASSERT_TRUE(writer.WriteToMemory(bytes));
    MemorySource source(bytes);
    SerializedFile file;
    ASSERT_TRUE(Open(file, source));
    EXPECT_EQ(file.GetClassID(1), 1011);
    EXPECT_EQ(file.GetObjects()[0].typeID, 1011);
    Object* object = nullptr;
    file.ReadObject(1, 0, false, false, object);
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->GetClassID(), 1011);
    EXPECT_EQ(static_cast<SerializedTestAsset*>(object)->m_Name, "second");
    DestroySingleObject(object);
}

// What counts is the text after the line break, which has to be exactly 1. "0.9.1f3" is refused
// without it, with a 2, or with a further line break, while the release in front may even be
// absent. A file without objects passes without the suffix.
TEST_F(SerializedFileTest, EngineVersionRule)
{
    struct Case
    {
        std::string version;
        bool objects;
        bool accepted;
    };
    const Case cases[] = {
        {kIlvarReleaseString, true, true},
        {"0.9.1f3\n1", true, true},
        {"\n1", true, true},
        {"0.9.1f3", true, false},
        {"0.9.1f3\n2", true, false},
        {"0.9.1f3\n1\n", true, false},
        {"0.9.1f3", false, true},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.version);
        SerializedFileWriter writer;
        writer.SetEngineVersion(test.version);
        if (test.objects)
            writer.AddObject(1, *m_Second);
        std::vector<UInt8> bytes;
        ASSERT_TRUE(writer.WriteToMemory(bytes));
        MemorySource source(bytes);
        LogRecorder log;
        SerializedFile file;
        EXPECT_EQ(Open(file, source), test.accepted);
        const std::vector<std::string> rejection = {std::string("Invalid serialized file version. File: \"none\". Expected version: ") +
                                                        kIlvarReleaseString + ". Actual version: " + test.version + ".",
                                                    kCorrupted};
        EXPECT_EQ(log.Messages(), test.accepted ? std::vector<std::string>() : rejection);
    }
}

TEST_F(SerializedFileTest, WrongTargetPlatformLogsItsLineThenTheCorruption)
{
    SerializedFileWriter writer;
    // Files opened elsewhere in these tests carry platform 9, the writer's default; 5 is refused.
    writer.SetTargetPlatform(5);
    MemorySource source(WriteTwoAssets(writer));
    LogRecorder log;
    SerializedFile file;
    EXPECT_FALSE(Open(file, source));
    EXPECT_EQ(log.Messages(), (std::vector<std::string>{
                                  "The file can not be loaded because it was created for another build target that is not compatible with this platform.\n"
                                  "Please make sure to build asset bundles using the build target platform that it is used by.\n"
                                  "File's Build target is: 5\n",
                                  kCorrupted}));
}

TEST_F(SerializedFileTest, BuiltinResourcesSkipTheVersionCheckAndHideTheirObjects)
{
    SerializedFileWriter writer;
    writer.SetEngineVersion("0.1.0a1");
    MemorySource source(WriteTwoAssets(writer));
    LogRecorder log;
    SerializedFile file;
    ASSERT_TRUE(Open(file, source, TransferFlagBuiltinResources));
    EXPECT_EQ(file.GetOptions(), UInt32(TransferFlagBuiltinResources | TransferFlagReadFromFile));
    Object* object = nullptr;
    file.ReadObject(2, 0, false, true, object);
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->GetHideFlags(), 0xF);
    EXPECT_TRUE(log.Messages().empty());
    DestroySingleObject(object);
}

TEST_F(SerializedFileTest, BigEndianMetadataOpensButItsObjectsKeepTheirConstructedValues)
{
    SerializedFileWriter writer;
    writer.SetBigEndianMetadata(true);
    // In big-endian order the high word 7 comes first, so reading ID 2 back shows that all 64 bits
    // are consumed and the second word is the one kept.
    writer.SetLongPathIDs(true, 7);
    writer.AddExternalReference("level1", 2, GUID{{0x01020304u, 5, 6, 7}});
    MemorySource source(WriteTwoAssets(writer));
    SerializedFile file;
    ASSERT_TRUE(Open(file, source));
    EXPECT_EQ(file.GetEndianness(), 1);
    ASSERT_EQ(file.GetObjects().size(), 2u);
    EXPECT_EQ(file.GetObjects()[1].localIdentifierInFile, 2);
    EXPECT_EQ(file.GetClassID(2), 1011);
    EXPECT_EQ(file.GetExternals()[0].guid, (GUID{{0x01020304u, 5, 6, 7}}));
    EXPECT_EQ(file.GetExternals()[0].type, 2);

    LogRecorder log;
    Object* object = nullptr;
    file.ReadObject(1, 0, false, true, object);
    // The object is still created and handed back; only its data stays unread, and one line says
    // so.
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(static_cast<SerializedTestAsset*>(object)->m_Name, "");
    EXPECT_EQ(log.Messages(), (std::vector<std::string>{
                                  "The objects of 'none' are stored in big-endian byte order, which this player does not read: "
                                  "the object with local ID 1 keeps its constructed values."}));
    DestroySingleObject(object);
}

TEST_F(SerializedFileTest, HeaderFaultsFailWithoutAMessage)
{
    SerializedFileWriter writer;
    const std::vector<UInt8> good = WriteTwoAssets(writer);
    const UInt32 fileSize = UInt32(good.size());
    struct Case
    {
        const char* what;
        size_t position;
        UInt32 value;
    };
    // Each case overwrites one header word: metadata size at 0, file size at 4, version at 8, data
    // offset at 12. The byte order is the single byte at 16, and the big-endian value 0x02000000
    // puts the 2 there.
    const Case cases[] = {
        {"metadata size 0xFFFFFFFF", 0, 0xFFFFFFFFu},
        {"metadata beyond the file", 0, fileSize},
        {"file size beyond the source", 4, fileSize + 1},
        {"version 1", 8, 1},
        {"version 10", 8, 10},
        {"data offset beyond the file", 12, fileSize + 1},
        {"endianness 2", 16, 0x02000000u},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.what);
        std::vector<UInt8> bytes = good;
        PutBigEndian(bytes, test.position, test.value);
        MemorySource source(bytes);
        LogRecorder log;
        SerializedFile file;
        EXPECT_FALSE(Open(file, source));
        EXPECT_TRUE(log.Messages().empty());
    }

    // One byte short of the 20-byte header.
    MemorySource tooShort(std::vector<UInt8>(good.begin(), good.begin() + 19));
    SerializedFile file;
    EXPECT_FALSE(Open(file, tooShort));

    // A version 8 file whose metadata size is 0 or larger than the file.
    SerializedFileWriter old(8);
    const std::vector<UInt8> oldGood = WriteTwoAssets(old);
    // With the metadata at the end, size 0 leaves nothing to parse, and a size above the file's
    // would put the start before its first byte.
    for (UInt32 metadataSize : {0u, UInt32(oldGood.size() + 1)})
    {
        std::vector<UInt8> bytes = oldGood;
        PutBigEndian(bytes, 0, metadataSize);
        MemorySource source(bytes);
        SerializedFile oldFile;
        EXPECT_FALSE(Open(oldFile, source));
    }
}

TEST_F(SerializedFileTest, ObjectRangesAndCountsAreCheckedAgainstTheFile)
{
    // One 16-byte object: the data limit is its end.
    SerializedFileWriter writer;
    writer.AddObjectData(1, 1011, std::vector<UInt8>(16, 0));
    std::vector<UInt8> good;
    ASSERT_TRUE(writer.WriteToMemory(good));
    // An entry has the local ID at 0, the data start at 4 and the size at 8, and is 20 bytes long.
    // With one object, the external count therefore follows at entry + 20.
    const size_t entry = FirstEntryOffset();
    struct Case
    {
        const char* what;
        size_t position;
        UInt32 value;
    };
    // 10 + 16 = 26 and 0 + 17 = 17 both pass the limit of 16. The start 0xFFFFFFF0 is -16 when
    // signed, and -16 + 16 = 0 lies within the limit, so checking the end alone would not catch
    // it.
    const Case cases[] = {
        {"start 10 with 16 bytes", entry + 4, 10},
        {"size beyond the data", entry + 8, 17},
        {"negative start", entry + 4, 0xFFFFFFF0u},
        {"negative size", entry + 8, 0x80000000u},
        {"object count far beyond the metadata", entry - 4, 0x7FFFFFFFu},
        {"negative object count", entry - 4, 0xFFFFFFFFu},
        {"external count far beyond the metadata", entry + 20, 0x10000000u},
    };
    for (const Case& test : cases)
    {
        SCOPED_TRACE(test.what);
        std::vector<UInt8> bytes = good;
        PutLittleEndian(bytes, test.position, test.value);
        ExpectCorrupt(bytes);
    }
}

TEST_F(SerializedFileTest, TruncatedMetadataFailsWithoutReadingPastIt)
{
    SerializedFileWriter writer;
    writer.AddExternalReference("sharedassets0.assets");
    writer.SetUserInformation("info");
    const std::vector<UInt8> good = WriteTwoAssets(writer);
    const UInt32 metadataSize = BigEndianAt(good, 0);
    // A string ends at the end of the metadata: cuts inside the last two strings (the external's path
    // of 21 bytes and the user information of 5) still parse; every earlier cut must fail.
    const UInt32 parsesFrom = metadataSize - 5 - 21 + 1;
    for (UInt32 size = 0; size < metadataSize; ++size)
    {
        SCOPED_TRACE(size);
        // The metadata copy is exactly size bytes long: a read past it is an overflow (caught by the
        // sanitizer build), not a read of the following bytes.
        std::vector<UInt8> bytes = good;
        PutBigEndian(bytes, 0, size);
        MemorySource source(bytes);
        LogRecorder log;
        SerializedFile file;
        const bool opened = Open(file, source);
        EXPECT_EQ(opened, size >= parsesFrom);
        if (!opened)
        {
            ASSERT_FALSE(log.Messages().empty());
            // Other lines may come first, so only the last one is compared.
            EXPECT_EQ(log.Messages().back(), kCorrupted);
        }
    }
}

TEST_F(SerializedFileTest, ObjectsThatCannotBeMadeOrReadCompletelyAreReported)
{
    SerializedFileWriter writer;
    writer.AddObjectData(1, 999, std::vector<UInt8>(8, 0));
    std::vector<UInt8> data = StreamBytes(*m_Second);
    const size_t size = data.size();
    // With eight zero bytes appended, the object reads size bytes of an entry that claims size +
    // 8. Bytes left over are reported but do not cost the object, unlike a read that runs past its
    // range.
    data.resize(size + 8, 0);
    writer.AddObjectData(2, 1011, data);
    writer.AddObjectData(3, 1011, {}, true);
    writer.AddObjectData(4, 1011, data);
    std::vector<UInt8> bytes;
    ASSERT_TRUE(writer.WriteToMemory(bytes));
    MemorySource source(bytes);
    SerializedFile file;
    ASSERT_TRUE(Open(file, source));

    LogRecorder log;
    Object* unknown = nullptr;
    file.ReadObject(1, 0, false, true, unknown);
    EXPECT_EQ(unknown, nullptr);
    // Each object of another size is said; the file, which those lines do not name, once.
    const std::string mismatch = "Mismatched serialization in the builtin class 'SerializedTestAsset'. (Read " + std::to_string(size) +
                                 " bytes but expected " + std::to_string(size + 8) + " bytes)";
    // Objects 2 and 4 have the same surplus. Both log the mismatch line, but the line naming the
    // file follows only the first, which makes four lines with the one for class 999.
    Object* longer[2] = {nullptr, nullptr};
    for (int i = 0; i < 2; ++i)
    {
        file.ReadObject(i == 0 ? 2 : 4, 0, false, true, longer[i]);
        ASSERT_NE(longer[i], nullptr);
        EXPECT_EQ(static_cast<SerializedTestAsset*>(longer[i])->m_Name, "second");
    }
    EXPECT_EQ(log.Messages(), (std::vector<std::string>{
                                  "Could not produce class with ID 999", mismatch,
                                  "'" + file.GetPathName() + "' is damaged or was written for another build: its object with path ID 2 "
                                      "(SerializedTestAsset) read " + std::to_string(size) + " bytes of its " + std::to_string(size + 8) +
                                      ", and it keeps what was read.",
                                  mismatch}));
    DestroySingleObject(longer[0]);
    DestroySingleObject(longer[1]);

    Object* destroyed = nullptr;
    file.ReadObject(3, 0, false, true, destroyed);
    EXPECT_EQ(destroyed, nullptr);
    EXPECT_FALSE(file.IsAvailable(3));
    std::vector<SInt32> ids;
    file.GetAllLocalIDs(ids);
    // Object 3 was written as destroyed and object 1 could not be made, so neither is listed.
    EXPECT_EQ(ids, (std::vector<SInt32>{2, 4}));
}

TEST_F(SerializedFileTest, MarkingObjectsDestroyed)
{
    SerializedFileWriter writer;
    MemorySource source(WriteTwoAssets(writer));
    SerializedFile file;
    ASSERT_TRUE(Open(file, source));
    EXPECT_TRUE(file.MarkDestroyed(2));
    EXPECT_TRUE(file.IsDirty());
    EXPECT_FALSE(file.IsAvailable(2));
    // The file has no object 9, so the result is false, yet the ID is recorded: the highest local
    // ID goes from 2 to 9.
    EXPECT_FALSE(file.MarkDestroyed(9));
    EXPECT_FALSE(file.IsAvailable(9));
    EXPECT_EQ(file.GetHighestLocalID(), 9);
    // The first external gets index 1, because 0 means the file itself in a reference.
    EXPECT_EQ(file.AddExternalReference("level2", 0, GUID()), 1);
}

TEST_F(SerializedFileTest, UnorderedOrDuplicatePathIDsAreCorrupt)
{
    SerializedFileWriter writer;
    std::vector<UInt8> good = WriteTwoAssets(writer);
    // The second entry takes the first one's path ID.
    PutLittleEndian(good, FirstEntryOffset() + 20, 1);
    ExpectCorrupt(good);
}

TEST(ResourceImage, AMissingCompanionFileIsReportedAndKept)
{
    LogRecorder log;
    ResourceImage image("/nonexistent/level0.resG", false);
    EXPECT_EQ(image.GetSize(), 0u);
    EXPECT_EQ(log.Messages(), std::vector<std::string>{"Resource image couldn't be loaded completely"});
    ResourceImage streamed("/nonexistent/level0.resS", true);
    // This file is missing too, but a streamed image logs nothing when it is made: the count stays
    // at the first image's one line.
    EXPECT_TRUE(streamed.IsStreamed());
    EXPECT_EQ(log.Messages().size(), 1u);
}

TEST_F(SerializedFileTest, AnObjectWhoseReadRunsOutOfItsRangeIsNeverHandedOnHalfRead)
{
    // "second" (6 characters, padded to 8) and the value come first: the sample count is at 16.
    std::vector<UInt8> damaged = StreamBytes(*m_Second);
    // 4 bytes of length, 8 of padded name and 4 of value give the offset 16. A count of 0x7FFFFFFF
    // floats runs far past the end of the entry.
    PutLittleEndian(damaged, 16, 0x7FFFFFFF);
    SerializedFileWriter writer;
    writer.AddObjectData(1, ClassID(SerializedTestAsset), damaged);
    // The second asset is not added to this writer as an object, so the reference to it is cleared
    // first.
    m_First->m_Reference = PPtr<Object>();
    writer.AddObject(2, *m_First);
    std::vector<UInt8> bytes;
    ASSERT_TRUE(writer.WriteToMemory(bytes));
    const std::string dropped = "The object with path ID 1 (SerializedTestAsset) in 'none' is damaged and was not loaded.";

    for (const bool loadingThread : {false, true})
    {
        SCOPED_TRACE(loadingThread ? "loading thread" : "main thread");
        // Each pass opens the bytes anew, because the first read drops the damaged entry from the
        // opened file.
        MemorySource source(bytes);
        SerializedFile file;
        ASSERT_TRUE(Open(file, source));
        LogRecorder log;
        Object* object = nullptr;
        EXPECT_EQ(file.ReadObject(1, 123454, loadingThread, true, object), SerializedFile::kObjectDamaged);
        EXPECT_EQ(object, nullptr);
        // The half-read object must not stay registered under the instance ID it was meant to get.
        EXPECT_EQ(Object::IDToPointer(123454), nullptr);
        ASSERT_EQ(log.Messages().size(), 3u);
        EXPECT_NE(log.Messages()[0].find("is corrupted! Remove it and launch ilvar again!"), std::string::npos);
        EXPECT_EQ(log.Messages()[2], dropped);
        // Asked again, the entry is gone and nothing is reported twice.
        EXPECT_FALSE(file.IsAvailable(1));
        log.Clear();
        // kObjectDamaged is returned by the read that finds the damage. Afterwards the entry
        // counts as absent, which is kObjectNotRead.
        EXPECT_EQ(file.ReadObject(1, 123454, loadingThread, true, object), SerializedFile::kObjectNotRead);
        EXPECT_TRUE(log.Messages().empty());
        // The rest of the file reads.
        Object* intact = nullptr;
        EXPECT_EQ(file.ReadObject(2, 0, false, true, intact), SerializedFile::kObjectRead);
        ASSERT_NE(intact, nullptr);
        EXPECT_EQ(static_cast<SerializedTestAsset*>(intact)->m_Name, "first");
        DestroySingleObject(intact);
    }

    // An object given to the read (an object read again) keeps what it held.
    MemorySource source(bytes);
    SerializedFile file;
    ASSERT_TRUE(Open(file, source));
    LogRecorder log;
    SerializedTestAsset* live = NewTestAsset("live", 5, {3.0f});
    Object* given = live;
    // The failed read must neither replace the live object nor leave part of the file's data in
    // it. The name "second" lies before the damaged count and could be read, yet the object is
    // still called "live" afterwards.
    EXPECT_EQ(file.ReadObject(1, live->GetInstanceID(), false, true, given), SerializedFile::kObjectDamaged);
    EXPECT_EQ(given, live);
    EXPECT_EQ(live->m_Name, "live");
    EXPECT_EQ(live->m_Samples, std::vector<float>{3.0f});
    EXPECT_EQ(log.Messages().back(), dropped);
    DestroySingleObject(live);
}
