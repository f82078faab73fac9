// The web archive format: the header parser on hand-laid headers, the directory reader, the LZMA
// stream header, the dictionary the decoders share, the CRC-32 against zlib's, and the fixed
// placements of uncompressed bundle files.

#include "Runtime/Serialize/FileStream.h"
#include "Runtime/Serialize/WebArchive.h"
#include "Tests/AssetBundles/ArchiveBytes.h"
#include "Tools/databuilder/ArchiveWriter.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace
{
int Parse(const std::vector<UInt8>& bytes, WebArchiveHeader& header)
{
    return ParseWebArchiveHeader(header, bytes.data(), bytes.data() + bytes.size());
}

int Parse(const std::vector<UInt8>& bytes)
{
    WebArchiveHeader header;
    return Parse(bytes, header);
}

UInt32 ZlibCRC(const std::vector<UInt8>& bytes)
{
    return UInt32(crc32(crc32(0L, Z_NULL, 0), bytes.data(), uInt(bytes.size())));
}

UInt32 OurCRC(const std::vector<UInt8>& bytes)
{
    return CRC32End(CRC32Update(CRC32Begin(), bytes.data(), bytes.size()));
}
} // namespace

TEST(WebArchiveHeader, ResultsForHeadersLaidOutByHand)
{
    const HeaderSpec valid;
    struct Case
    {
        const char* what;
        std::vector<UInt8> bytes;
        int expected;
    };
    HeaderSpec needed = valid;
    needed.levelsNeededFirst = UInt32(needed.levels.size());
    HeaderSpec tooMany = valid;
    tooMany.levelsNeededFirst = UInt32(tooMany.levels.size() + 1);
    HeaderSpec other = valid;
    other.signature = "IlvarZip";
    HeaderSpec hugeTable = valid;
    hugeTable.levelCountOverride = 0x40000000;
    HeaderSpec longer = valid;
    longer.headerSizeOverride = 4096;
    const std::vector<UInt8> whole = LayHeader(valid);
    const Case cases[] = {
        {"complete", whole, kWebArchiveHeaderParsed},
        {"levels needed first equal to the level count", LayHeader(needed), kWebArchiveHeaderParsed},
        {"one level more needed than there are", LayHeader(tooMany), kWebArchiveHeaderInvalid},
        {"another signature", LayHeader(other), kWebArchiveHeaderInvalid},
        {"signature without its NUL", std::vector<UInt8>(whole.begin(), whole.begin() + 8), kWebArchiveHeaderNeedsMoreData},
        {"the first bytes of the signature", std::vector<UInt8>(whole.begin(), whole.begin() + 3), kWebArchiveHeaderNeedsMoreData},
        {"the first bytes of no signature", {'I', 'l', 'x'}, kWebArchiveHeaderInvalid},
        {"a text without any NUL", std::vector<UInt8>(5000, 'x'), kWebArchiveHeaderInvalid},
        {"the signature followed by more before its NUL", {'I', 'l', 'v', 'a', 'r', 'R', 'a', 'w', 's', 0}, kWebArchiveHeaderInvalid},
        {"nothing", {}, kWebArchiveHeaderNeedsMoreData},
        {"cut in the level table", std::vector<UInt8>(whole.begin(), whole.end() - 9), kWebArchiveHeaderNeedsMoreData},
        {"a level count beyond the bytes given", LayHeader(hugeTable), kWebArchiveHeaderNeedsMoreData},
        {"a header size beyond the bytes given", LayHeader(longer), kWebArchiveHeaderNeedsMoreData},
    };
    for (const Case& test : cases)
        EXPECT_EQ(Parse(test.bytes), test.expected) << test.what;
}

TEST(WebArchiveHeader, SplitHeaderParsesOnceTheRestArrives)
{
    const std::vector<UInt8> whole = LayHeader(HeaderSpec());
    const std::vector<UInt8> first(whole.begin(), whole.begin() + 30);
    WebArchiveHeader header;
    EXPECT_EQ(Parse(first, header), kWebArchiveHeaderNeedsMoreData);
    EXPECT_FALSE(header.complete);
    EXPECT_EQ(Parse(whole, header), kWebArchiveHeaderParsed);
    EXPECT_TRUE(header.complete);
    EXPECT_TRUE(header.compressed);
    EXPECT_EQ(header.headerSize, UInt32(whole.size()));
    ASSERT_EQ(header.levels.size(), 2u);
    EXPECT_EQ(header.levels[1].compressedEnd, 300u);
    EXPECT_EQ(header.levels[1].uncompressedEnd, 700u);
    EXPECT_EQ(header.completeFileSize, 5000u);
}

// Bytes arriving one at a time, parsed again only once what the last parse waited for is there (a
// NUL looked for in the new bytes only): the result is never missed, and texts of any length cost
// a fixed number of parses.
TEST(WebArchiveHeader, AHeaderFedByteByByteIsParsedOnlyWhenWhatItWaitsForHasArrived)
{
    for (size_t textLength : {size_t(0), size_t(5), size_t(3000)})
    {
        HeaderSpec spec;
        spec.firstText.assign(textLength, 'a');
        spec.secondText.assign(textLength, 'b');
        const std::vector<UInt8> whole = LayHeader(spec);
        WebArchiveHeaderNeed need;
        size_t examined = 0;
        int parses = 0;
        int result = kWebArchiveHeaderNeedsMoreData;
        for (size_t size = 0; size <= whole.size() && result == kWebArchiveHeaderNeedsMoreData; ++size)
        {
            const bool ready = size >= need.bytes &&
                               (!need.terminator || std::find(whole.begin() + long(examined), whole.begin() + long(size), 0) != whole.begin() + long(size));
            examined = size;
            WebArchiveHeader header;
            if (!ready)
            {
                EXPECT_EQ(ParseWebArchiveHeader(header, whole.data(), whole.data() + size), kWebArchiveHeaderNeedsMoreData)
                    << textLength << " at " << size;
                continue;
            }
            ++parses;
            result = ParseWebArchiveHeader(header, whole.data(), whole.data() + size, &need);
            EXPECT_EQ(result, size == whole.size() ? kWebArchiveHeaderParsed : kWebArchiveHeaderNeedsMoreData) << textLength << " at " << size;
        }
        EXPECT_EQ(result, kWebArchiveHeaderParsed) << textLength;
        // Signature, version, the two texts, word A, header size, the whole header.
        EXPECT_LE(parses, 12) << textLength;
    }
}

TEST(WebArchiveHeader, VersionDecidesTheFieldsAfterTheLevelTable)
{
    HeaderSpec spec;
    spec.signature = "IlvarRaw";
    size_t sizes[4] = {};
    for (UInt32 version = 1; version <= 3; ++version)
    {
        spec.version = version;
        const std::vector<UInt8> bytes = LayHeader(spec);
        WebArchiveHeader header;
        ASSERT_EQ(Parse(bytes, header), kWebArchiveHeaderParsed) << version;
        EXPECT_FALSE(header.compressed);
        EXPECT_EQ(header.completeFileSize, version == 1 ? 0u : 5000u) << version;
        sizes[version] = bytes.size();
        // Every field the version has is needed: one byte less is not a whole header.
        EXPECT_EQ(Parse(std::vector<UInt8>(bytes.begin(), bytes.end() - 1)), kWebArchiveHeaderNeedsMoreData) << version;
    }
    // Version 1 ends right after the level table.
    EXPECT_EQ(sizes[1], 9 + 4 + spec.firstText.size() + 1 + spec.secondText.size() + 1 + 16 + 8 * spec.levels.size());
    EXPECT_EQ(sizes[2], sizes[1] + 4);
    EXPECT_EQ(sizes[3], sizes[2] + 4);
}

namespace
{
// A memory stream whose archive data is already processed, for the directory reader.
class DirectoryStream : public UncompressedFileStream
{
public:
    explicit DirectoryStream(const std::vector<UInt8>& data)
    {
        SetExpectedSize(SInt32(data.size()));
        Feed(data.data(), data.size());
    }
};
} // namespace

TEST(WebArchiveDirectory, EntriesAndTheTextOfADirectoryThatCannotBeRead)
{
    DirectoryLayout layout;
    layout.entries = {{"CAB-one", 0, 10}, {"empty", 10, 0}, {"CAB-two", 10, 5}};
    const std::vector<UInt8> data = LayDirectory(layout);
    {
        DirectoryStream stream(data);
        ASSERT_EQ(ReadWebArchiveDirectory(stream, data.data(), data.size()), 1);
        const std::vector<FileEntry> entries = stream.GetEntries();
        ASSERT_EQ(entries.size(), 3u);
        EXPECT_EQ(entries[0].name, "CAB-one");
        EXPECT_EQ(entries[0].begin, 0u);
        EXPECT_EQ(entries[0].end, 10u);
        // A file of size 0 is registered with begin equal to end.
        EXPECT_EQ(entries[1].begin, 10u);
        EXPECT_EQ(entries[1].end, 10u);
        EXPECT_EQ(stream.GetError(), "");
    }

    DirectoryLayout overflowing;
    overflowing.entries = {{"CAB-one", 0xFFFFFFF0u, 0x20}};
    DirectoryLayout hugeCount;
    hugeCount.entries = {{"CAB-one", 0, 1}};
    hugeCount.countOverride = 0x7FFFFFFF;
    struct Case
    {
        const char* what;
        std::vector<UInt8> bytes;
    };
    const Case refused[] = {
        {"cut inside an entry", std::vector<UInt8>(data.begin(), data.begin() + 14)},
        {"no count", std::vector<UInt8>(data.begin(), data.begin() + 3)},
        {"an entry whose end does not fit in 32 bits", LayDirectory(overflowing)},
        {"a count far beyond the entries that follow", LayDirectory(hugeCount)},
    };
    for (const Case& test : refused)
    {
        DirectoryStream stream(test.bytes);
        EXPECT_EQ(ReadWebArchiveDirectory(stream, test.bytes.data(), test.bytes.size()), 0) << test.what;
        EXPECT_EQ(stream.GetError(), "Invalid Ilvar Web File (Can't read Directory).") << test.what;
        EXPECT_TRUE(stream.GetEntries().empty()) << test.what;
    }
}

TEST(LzmaStreamHeader, SizeAndTheTextsOfHeadersThatCannotBeDecoded)
{
    // 5 property bytes of an ordinary stream (lc 3, lp 0, pb 2, 8 MB dictionary), then the size.
    std::vector<UInt8> header = {0x5D, 0x00, 0x00, 0x80, 0x00};
    const UInt64 size = (UInt64(1) << 32) + 5;
    for (int i = 0; i < 8; ++i)
        header.push_back(UInt8(size >> (8 * i)));
    {
        CompressedFileStreamMemory stream;
        size_t length = header.size() + 2;
        header.resize(length);
        const UInt8* rest = ReadLzmaStreamHeader(stream, header.data(), length);
        ASSERT_NE(rest, nullptr) << stream.GetError();
        EXPECT_EQ(rest, header.data() + 13);
        EXPECT_EQ(length, 2u);
        // Only the low four bytes count: 2^32 + 5 reads as 5.
        EXPECT_EQ(stream.GetSize(), 5);
        EXPECT_TRUE(stream.IsDecoderReady());
        header.resize(13);
    }

    std::vector<UInt8> badProperties = header;
    badProperties[0] = 0xE1;
    std::vector<UInt8> hugeSize = header;
    hugeSize[8] = 0x80;
    struct Case
    {
        std::vector<UInt8> bytes;
        const char* error;
    };
    const Case cases[] = {
        {std::vector<UInt8>(header.begin(), header.begin() + 12), "Invalid Ilvar Web File (LZMA header to short, got 12, needed 13)."},
        {badProperties, "Invalid Ilvar Web File (Couldn't Decode LZMA Header, Error 4, props: e100008000)"},
        {hugeSize, "Invalid Ilvar Web File (Decompression Failure)."},
    };
    for (const Case& test : cases)
    {
        CompressedFileStreamMemory stream;
        size_t length = test.bytes.size();
        EXPECT_EQ(ReadLzmaStreamHeader(stream, test.bytes.data(), length), nullptr) << test.error;
        EXPECT_EQ(stream.GetError(), test.error);
        EXPECT_FALSE(stream.IsDecoderReady());
    }
}

TEST(LzmaDictionary, OneDecoderAtATimeBorrowsTheSharedEightMegabyteBuffer)
{
    UInt8 properties[5] = {0x5D, 0x00, 0x00, 0x80, 0x00};
    const int before = GetSharedLzmaDictionaryLendCount();
    LzmaDecoder* first = nullptr;
    LzmaDecoder* second = nullptr;
    ASSERT_EQ(LzmaAllocateDecoder(first, properties), 0);
    EXPECT_EQ(GetSharedLzmaDictionaryLendCount(), before + 1);
    // While it is lent the next decoder gets a dictionary of its own.
    ASSERT_EQ(LzmaAllocateDecoder(second, properties), 0);
    EXPECT_EQ(GetSharedLzmaDictionaryLendCount(), before + 1);
    LzmaFreeDecoder(first);
    LzmaFreeDecoder(second);
    ASSERT_EQ(LzmaAllocateDecoder(first, properties), 0);
    EXPECT_EQ(GetSharedLzmaDictionaryLendCount(), before + 2);
    LzmaFreeDecoder(first);

    // A 1 MB dictionary is an ordinary allocation.
    UInt8 small[5] = {0x5D, 0x00, 0x00, 0x10, 0x00};
    ASSERT_EQ(LzmaAllocateDecoder(first, small), 0);
    EXPECT_EQ(GetSharedLzmaDictionaryLendCount(), before + 2);
    LzmaFreeDecoder(first);

    // A dictionary no allocation can hold: out of memory.
    UInt8 huge[5] = {0x5D, 0xFF, 0xFF, 0xFF, 0xFF};
    EXPECT_EQ(LzmaAllocateDecoder(first, huge), 2);
    EXPECT_EQ(first, nullptr);
}

TEST(ArchiveCRC, MatchesZlibsCRC32)
{
    const std::string digits = "123456789";
    EXPECT_EQ(OurCRC(std::vector<UInt8>(digits.begin(), digits.end())), 0xCBF43926u);
    // Nothing at all: the complement of the preset.
    EXPECT_EQ(OurCRC({}), 0x00000000u);
    std::mt19937 random(23);
    for (size_t length : {size_t(1), size_t(255), size_t(4096), size_t(102401)})
    {
        std::vector<UInt8> bytes(length);
        for (UInt8& byte : bytes)
            byte = UInt8(random());
        EXPECT_EQ(OurCRC(bytes), ZlibCRC(bytes)) << length;
        // Fed in two pieces, the same value.
        const size_t half = length / 2;
        const UInt32 split = CRC32End(CRC32Update(CRC32Update(CRC32Begin(), bytes.data(), half), bytes.data() + half, length - half));
        EXPECT_EQ(split, ZlibCRC(bytes)) << length;
    }
}

TEST(ArchiveCRC, MemoryStreamChecksItsFilesAtTheEnd)
{
    std::mt19937 random(5);
    // Files across several 102400-byte blocks, one of them empty.
    std::vector<databuilder::ArchiveFile> files = {{"CAB-a", std::vector<UInt8>(150000)}, {"CAB-b", {}}, {"CAB-c", std::vector<UInt8>(70000)}};
    std::vector<UInt8> all;
    for (databuilder::ArchiveFile& file : files)
    {
        for (UInt8& byte : file.bytes)
            byte = UInt8(random());
        all.insert(all.end(), file.bytes.begin(), file.bytes.end());
    }
    const std::vector<databuilder::ArchiveFile> empty = {{"CAB-a", {}}, {"CAB-b", {}}};
    struct Case
    {
        const char* what;
        const std::vector<databuilder::ArchiveFile>& files;
        UInt32 expected;
        std::string error;
    };
    const Case cases[] = {
        {"the right CRC", files, ZlibCRC(all), ""},
        {"no CRC to check", files, 0, ""},
        {"a wrong CRC", files, 1, "CRC Mismatch. Expected 1, got " + HexText(ZlibCRC(all)) + ". Will not load AssetBundle"},
        {"empty files against 1", empty, 1, "CRC Mismatch. Expected 1, got 0. Will not load AssetBundle"},
    };
    for (const Case& test : cases)
    {
        const std::vector<UInt8> data = ArchiveData(test.files);
        UncompressedFileStream stream;
        stream.SetExpectedSize(SInt32(data.size()));
        stream.SetExpectedCRC(test.expected);
        stream.Feed(data.data(), data.size());
        stream.Finish();
        EXPECT_EQ(stream.GetError(), test.error) << test.what;
        EXPECT_EQ(stream.GetEntries().size(), test.files.size()) << test.what;
    }
}

TEST(BundleFilePlacements, PrefixDirectorySizeAndDirectory)
{
    databuilder::ArchiveLayout layout;
    layout.format = databuilder::ArchiveLayout::kBundleFile;
    layout.firstText = databuilder::DefaultArchiveFirstText();
    layout.secondText = databuilder::DefaultArchiveSecondText();
    layout.levels = {1, 2};
    std::vector<UInt8> bundle;
    std::string error;
    ASSERT_TRUE(databuilder::WriteWebArchive(layout, {{"CAB-a", std::vector<UInt8>(7, 1)}, {"CAB-b", std::vector<UInt8>(3, 2)}}, bundle, error)) << error;

    std::string signature;
    UInt32 headerSize = 0;
    UInt32 levelCount = 0;
    ASSERT_EQ(ReadAssetBundleFilePrefix(bundle.data(), bundle.size(), signature, headerSize, levelCount), kBundleFileHeaderRead);
    EXPECT_EQ(signature, "IlvarRaw");
    EXPECT_EQ(levelCount, 2u);
    // Both readers agree: the bundle file is a stored web archive.
    WebArchiveHeader header;
    ASSERT_EQ(ParseWebArchiveHeader(header, bundle.data(), bundle.data() + bundle.size()), kWebArchiveHeaderParsed);
    EXPECT_EQ(header.headerSize, headerSize);
    EXPECT_EQ(header.completeFileSize, UInt32(bundle.size()));

    UInt32 directorySize = 0;
    ASSERT_TRUE(ReadAssetBundleDirectorySize(bundle.data(), headerSize, levelCount, directorySize));
    EXPECT_EQ(directorySize, 4u + (6 + 8) * 2);
    EXPECT_FALSE(ReadAssetBundleDirectorySize(bundle.data(), headerSize - 1, levelCount, directorySize));
    std::vector<AssetBundleFileEntry> entries;
    ASSERT_TRUE(ParseAssetBundleDirectory(bundle.data() + headerSize, directorySize, headerSize, entries));
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[1].name, "CAB-b");
    EXPECT_EQ(entries[1].offset, headerSize + directorySize + 7);
    EXPECT_EQ(entries[1].size, 3u);
    EXPECT_EQ(bundle[entries[1].offset], 2);
    EXPECT_FALSE(ParseAssetBundleDirectory(bundle.data() + headerSize, directorySize - 1, headerSize, entries));

    std::vector<UInt8> compressed = bundle;
    compressed[5] = 'W';
    compressed[6] = 'e';
    compressed[7] = 'b';
    EXPECT_EQ(ReadAssetBundleFilePrefix(compressed.data(), compressed.size(), signature, headerSize, levelCount), kBundleFileNotUncompressed);
    EXPECT_EQ(signature, "IlvarWeb");
    EXPECT_EQ(ReadAssetBundleFilePrefix(bundle.data(), 42, signature, headerSize, levelCount), kBundleFileHeaderTooShort);
}

TEST(ArchiveWriter, BundleFilesKeepTheirTextsAtFourteenBytes)
{
    databuilder::ArchiveLayout layout;
    layout.format = databuilder::ArchiveLayout::kBundleFile;
    layout.firstText = "longer";
    layout.secondText = databuilder::DefaultArchiveSecondText();
    std::vector<UInt8> bytes;
    std::string error;
    EXPECT_FALSE(databuilder::WriteWebArchive(layout, {}, bytes, error));
    EXPECT_EQ(error, "the two header texts of a bundle file take 14 bytes with their terminators");
    layout.firstText = databuilder::DefaultArchiveFirstText();
    layout.version = 2;
    EXPECT_FALSE(databuilder::WriteWebArchive(layout, {}, bytes, error));
    EXPECT_EQ(error, "a bundle file is of version 3 or later");
}
