// Web streams: archives decoded or copied on the download thread into memory blocks, level counts
// and readiness on the main thread, header and length failures, the nine-block limit on producers,
// the fallback of a cache stream that meets a full cache, destruction with data still queued, and a
// download deciding whether its bytes are an archive as they arrive.

#include "Runtime/Misc/IlvarWebStream.h"
#include "Runtime/Misc/WWW.h"
#include "Tests/AssetBundles/WebStreamTestSupport.h"
#include "Tests/Serialize/LogRecorder.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <thread>
#include <unistd.h>

namespace
{
using databuilder::ArchiveFile;
using databuilder::ArchiveLayout;

// Each call continues from the previous result, so the order of the files counts. Only their
// contents enter the sum: neither the names nor the archive's own header do.
UInt32 ZlibCRC(const std::vector<ArchiveFile>& files)
{
    // With a null buffer zlib hands back the start value that the first real call has to build on.
    uLong crc = crc32(0L, Z_NULL, 0);
    for (const ArchiveFile& file : files)
        crc = crc32(crc, file.bytes.data(), uInt(file.bytes.size()));
    return UInt32(crc);
}

// The process's resident memory.
size_t ResidentBytes()
{
    // Linux only: statm holds counts of pages, the total size first and the resident part second.
    // The first is read just to reach the second. If the file can't be read both stay 0, and so
    // does the result.
    std::ifstream statm("/proc/self/statm");
    size_t pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * size_t(sysconf(_SC_PAGESIZE));
}

// Polls the stream's levels as the frame loop would, until the condition holds.
bool UpdateUntil(IlvarWebStream& stream, const std::function<bool()>& condition)
{
    // The update runs before each check and on the calling thread, so a condition on level counts
    // sees fresh values. A condition that never holds ends with WaitFor's time-out and a false
    // result, which callers must assert on.
    return WaitFor([&] {
        UpdateAllWebStreams();
        return condition();
    });
}
} // namespace

// Runs the same files through both archive formats and reads them back from the blocks. The big
// file needs at least five blocks, since 4 * 102400 = 409600 is less than 450000, so entries that
// cross block borders are covered.
TEST(WebStream, DecodesAndCopiesArchivesIntoMemoryBlocks)
{
    // A file over several 102400-byte blocks, a small one and an empty one.
    const std::vector<ArchiveFile> files = {{"CAB-big", TextLikeBytes(450000, 1)}, {"CAB-small", RandomBytes(3000, 2)}, {"CAB-empty", {}}};
    for (ArchiveLayout::Format format : {ArchiveLayout::kCompressed, ArchiveLayout::kStored})
    {
        const std::vector<UInt8> archive = BuildArchive(Layout(format), files);
        ASSERT_FALSE(archive.empty());
        StreamHandle stream(nullptr, 0, ZlibCRC(files));
        // Pieces of any size, as a network delivers them.
        for (size_t at = 0; at < archive.size(); at += 7001)
            stream.Feed(archive, at, std::min(archive.size(), at + 7001), false);
        // From and to are equal, so this hands over no bytes and only marks the end. It covers a
        // network layer that learns of the end after its last data.
        stream.Feed(archive, archive.size(), archive.size(), true);
        // No UpdateAllWebStreams call follows, so the checks below also rely on this wait leaving
        // the level count up to date.
        stream->WaitUntilProcessed();

        EXPECT_FALSE(stream->HasError()) << stream->GetError();
        EXPECT_TRUE(stream->IsFinished());
        EXPECT_TRUE(stream->IsDone());
        EXPECT_EQ(stream->GetLevelsAvailable(), 1);
        EXPECT_EQ(stream->GetProgress(), 1.0f);
        FileStream* fileStream = stream->GetFileStream();
        ASSERT_NE(fileStream, nullptr);
        EXPECT_EQ(fileStream->GetKind(), format == ArchiveLayout::kCompressed ? FileStream::kCompressedMemory : FileStream::kUncompressedMemory);
        const std::vector<FileEntry> entries = fileStream->GetEntries();
        ASSERT_EQ(entries.size(), files.size());
        for (size_t i = 0; i < files.size(); ++i)
        {
            EXPECT_EQ(entries[i].name, files[i].name);
            // Compared inside EXPECT_TRUE so that a mismatch prints the file's name instead of
            // hundreds of thousands of bytes.
            EXPECT_TRUE(BytesOfEntry(entries[i]) == files[i].bytes) << files[i].name;
        }
    }
}

// The download thread works on full 131072-byte blocks, or on a shorter one once the data is
// marked final. These few hundred bytes are a whole archive, yet nothing may be parsed until the
// final mark arrives.
TEST(WebStream, AnArchiveSmallerThanOneBlockWaitsForItsFinalBytes)
{
    const std::vector<UInt8> archive = BuildArchive(Layout(ArchiveLayout::kStored), {{"CAB-a", RandomBytes(500, 3)}});
    StreamHandle stream;
    stream.Feed(archive, 0, archive.size(), false);
    // That nothing happens can't be waited for, so the download thread gets 200 ms in which it
    // could wrongly parse the header.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_FALSE(stream->IsHeaderParsed());
    EXPECT_FALSE(stream->IsDone());
    stream.Feed(archive, archive.size(), archive.size(), true);
    EXPECT_TRUE(UpdateUntil(*stream, [&] { return stream->IsDone(); }));
    EXPECT_FALSE(stream->HasError()) << stream->GetError();
}

// The header, and the 13-byte LZMA header of a compressed archive, must lie entirely in the first
// block the stream processes. Each case breaks this in its own way and must end with its exact
// error text.
TEST(WebStream, HeadersThatDoNotFitTheFirstBlock)
{
    // A header text long enough to push the header (or the LZMA stream header after it) past the
    // first 131072-byte block.
    ArchiveLayout longHeader = Layout(ArchiveLayout::kCompressed);
    // The text alone is longer than 131072 bytes, so the first block ends inside it and the header
    // can't be completed.
    longHeader.firstText.assign(132000, 'h');
    ArchiveLayout straddling = Layout(ArchiveLayout::kCompressed);
    const std::vector<UInt8> plain = BuildArchive(straddling, {{"CAB-a", TextLikeBytes(1000, 4)}});
    // The plain archive is built only to measure its header. Each letter added to the text
    // lengthens the header by one byte: a header of 60 bytes would get 131072 - 60 - 2 = 131010
    // letters and end at 131070, which leaves two bytes of the block for the LZMA header.
    WebArchiveHeader header;
    ASSERT_EQ(ParseWebArchiveHeader(header, plain.data(), plain.data() + plain.size()), kWebArchiveHeaderParsed);
    // A header ending two bytes before the block's end leaves two LZMA header bytes in it.
    straddling.firstText.assign(straddling.firstText.size() + IlvarWebStream::kDataBlockSize - header.headerSize - 2, 's');
    std::vector<UInt8> notAnArchive(1000, 'x');
    struct Case
    {
        const char* what;
        std::vector<UInt8> bytes;
        std::string error;
    };
    const Case cases[] = {
        {"a header longer than a block", BuildArchive(longHeader, {{"CAB-a", {}}}), "Invalid Ilvar Web File (Can't parse header)."},
        {"an LZMA header across the block's end", BuildArchive(straddling, {{"CAB-a", TextLikeBytes(1000, 4)}}),
         "Invalid Ilvar Web File (LZMA header to short, got 2, needed 13)."},
        {"no archive", notAnArchive, "Invalid Ilvar Web File (Can't parse header)."},
    };
    for (const Case& test : cases)
    {
        StreamHandle stream;
        // Everything is fed as final, so the 1000-byte case is processed too although it never
        // fills a block.
        stream.FeedAll(test.bytes);
        stream->WaitUntilProcessed();
        EXPECT_TRUE(stream->HasError()) << test.what;
        EXPECT_EQ(stream->GetError(), test.error) << test.what;
        // A failed stream counts as done, so code that polls IsDone stops waiting and can then
        // look at the error.
        EXPECT_TRUE(stream->IsDone()) << test.what;
    }
}

TEST(WebStream, WithoutACRCDoneAtTheFirstLevelsWithOneOnlyAfterFinish)
{
    // Level 0 needs the first file; two full blocks hold it, so it is usable before the end.
    const std::vector<ArchiveFile> files = {{"CAB-first", RandomBytes(200000, 5)}, {"CAB-second", RandomBytes(200000, 6)}};
    ArchiveLayout layout = Layout(ArchiveLayout::kStored);
    // The numbers count files from the start of the archive: level 0 needs one file, level 1 needs
    // both.
    layout.levels = {1, 2};
    layout.levelsNeededFirst = 1;
    const std::vector<UInt8> archive = BuildArchive(layout, files);
    // Zero means no checksum to verify. The second pass gives the real one, and the same feeding
    // must then lead to a later IsDone.
    for (const UInt32 crc : {UInt32(0), ZlibCRC(files)})
    {
        StreamHandle stream(nullptr, 0, crc);
        // Of the 300000 bytes two blocks, 262144 bytes, are processed and 37856 stay queued. That
        // covers the first file's 200000 bytes and the header, but not the end of the second file,
        // which lies beyond 400000.
        stream.Feed(archive, 0, 300000, false);
        ASSERT_TRUE(UpdateUntil(*stream, [&] { return stream->GetLevelsAvailable() == 1; })) << crc;
        EXPECT_TRUE(stream->IsReady());
        EXPECT_FALSE(stream->IsFinished());
        // A checksum over the files can't be judged before the last byte. With one given, the
        // stream is ready here but not done; without one, the first levels are enough.
        EXPECT_EQ(stream->IsDone(), crc == 0) << crc;
        EXPECT_EQ(stream->GetFileStream()->GetEntries().size(), 1u) << "only the complete file is listed";
        EXPECT_EQ(stream->GetProgressForLevel(0), 1.0f);
        EXPECT_LT(stream->GetProgressForLevel(1), 1.0f);

        stream.Feed(archive, 300000, archive.size(), true);
        // Both conditions are polled together, because the end of processing and the raised level
        // count need not show up at the same moment.
        ASSERT_TRUE(UpdateUntil(*stream, [&] { return stream->IsFinished() && stream->GetLevelsAvailable() == 2; })) << crc;
        EXPECT_TRUE(stream->IsDone());
        EXPECT_FALSE(stream->HasError()) << stream->GetError();
        EXPECT_EQ(stream->GetFileStream()->GetEntries().size(), 2u);
    }
}

// With no level needed first there is no valid level for GetProgress to ask about. It returns 0
// and logs the range message on each call, just as GetProgressForLevel(-1) does.
TEST(WebStream, AHeaderThatNeedsNoLevelHasNoProgressToReport)
{
    ArchiveLayout layout = Layout(ArchiveLayout::kStored);
    layout.levelsNeededFirst = 0;
    const std::vector<UInt8> archive = BuildArchive(layout, {{"CAB-a", RandomBytes(100, 7)}});
    StreamHandle stream;
    stream.FeedAll(archive);
    stream->WaitUntilProcessed();
    // Made only after the stream is processed, so that the counts below belong to the progress
    // calls.
    LogRecorder log;
    EXPECT_EQ(stream->GetProgress(), 0.0f);
    EXPECT_EQ(stream->GetProgress(), 0.0f);
    EXPECT_EQ(log.Count("GetProgressForLevel level index is out of range"), 2);
    EXPECT_EQ(stream->GetProgressForLevel(-1), 0.0f);
    EXPECT_EQ(log.Count("GetProgressForLevel level index is out of range"), 3);
}

TEST(WebStream, AnArchiveWithoutLevelsIsReadyOnceFinished)
{
    ArchiveLayout layout = Layout(ArchiveLayout::kStored);
    layout.levelsNeededFirst = 0;
    std::vector<UInt8> archive = BuildArchive(layout, {{"CAB-a", RandomBytes(100, 8)}});
    // The same archive with an empty level table.
    WebArchiveHeader header;
    // Parsed only for headerSize, which tells where the header ends and the data to be kept
    // begins.
    ASSERT_EQ(ParseWebArchiveHeader(header, archive.data(), archive.data() + archive.size()), kWebArchiveHeaderParsed);
    HeaderSpec spec;
    spec.signature = "IlvarRaw";
    spec.firstText = layout.firstText;
    spec.secondText = layout.secondText;
    spec.levelsNeededFirst = 0;
    spec.levels.clear();
    const std::vector<UInt8> data(archive.begin() + header.headerSize, archive.end());
    // The header is laid out once to learn its length, then again with the total filled in. This
    // relies on the length being the same whatever size is stored; if it changed, the total would
    // no longer match the bytes fed.
    spec.completeFileSize = UInt32(LayHeader(spec).size() + data.size());
    archive = LayHeader(spec);
    archive.insert(archive.end(), data.begin(), data.end());

    StreamHandle stream;
    stream.FeedAll(archive);
    stream->WaitUntilProcessed();
    EXPECT_TRUE(stream->IsDone());
    // With an empty table no level can ever be counted as available, so readiness has to come from
    // the stream being finished.
    EXPECT_TRUE(stream->IsReady());
    EXPECT_FALSE(stream->HasError()) << stream->GetError();
}

// The parsed size is 0, so the data expected after the header comes out as 0 minus the header's
// size, a negative number. Any data is then too much, and the stream finishes with an error.
TEST(WebStream, AStoredVersionOneArchiveHasNoSizeAndEndsWithBadFileLength)
{
    const std::vector<UInt8> archive = BuildArchive(Layout(ArchiveLayout::kStored, 1), {{"CAB-a", RandomBytes(400, 9)}});
    WebArchiveHeader header;
    ASSERT_EQ(ParseWebArchiveHeader(header, archive.data(), archive.data() + archive.size()), kWebArchiveHeaderParsed);
    ASSERT_EQ(header.completeFileSize, 0u);
    // Has to exist before the feeding, because the message is logged while the data is processed.
    LogRecorder log;
    StreamHandle stream;
    stream.FeedAll(archive);
    stream->WaitUntilProcessed();
    const int data = int(archive.size() - header.headerSize);
    // With a header of 60 bytes and 440 bytes of data the text would end in "440 < -60".
    EXPECT_EQ(log.Count("Processing more than expected, " + std::to_string(data) + " < -" + std::to_string(header.headerSize)), 1);
    EXPECT_EQ(stream->GetError(), "Bad file length.");
    EXPECT_TRUE(stream->IsFinished());
    EXPECT_TRUE(stream->IsDone());
}

// Random data hardly shrinks, so 2 MiB fill about 16 blocks of 131072 bytes, well over the limit
// of nine. The feeding call therefore has to wait for the download thread to free blocks.
TEST(WebStream, ProducersWaitWhileTheStreamHoldsNineBlocks)
{
    // Random bytes decode slowest: the producer outruns the download thread.
    ArchiveLayout layout = Layout(ArchiveLayout::kCompressed);
    layout.lzmaPreset = 0;
    const std::vector<UInt8> archive = BuildArchive(layout, {{"CAB-noise", RandomBytes(2 << 20, 10)}});
    StreamHandle stream;
    std::atomic<bool> feeding{true};
    std::atomic<int> most{0};
    // FeedAll keeps this thread busy, so a second one samples the count. It alone writes the
    // maximum, which is why a plain load and store are enough.
    std::thread watcher([&] {
        while (feeding.load())
        {
            most.store(std::max(most.load(), stream->GetBlocksHeld()));
            std::this_thread::yield();
        }
    });
    stream.FeedAll(archive);
    // Must come before the join, or the watcher's loop would never end. The join in turn must come
    // before the stream is released, since the watcher reads from it.
    feeding.store(false);
    watcher.join();
    stream->WaitUntilProcessed();
    // Equality checks two things: the producer did reach the limit, and no sample went above it.
    EXPECT_EQ(most.load(), IlvarWebStream::kMaximumBlocksHeld);
    EXPECT_FALSE(stream->HasError()) << stream->GetError();
    EXPECT_TRUE(stream->IsDone());
    EXPECT_EQ(stream->GetBlocksHeld(), 0);
}

// A failed stream no longer frees blocks, so a producer waiting for room would wait forever.
// Feeding has to give up instead, and say so by returning false.
TEST(WebStream, FeedingAfterAFailureStopsAtNineBlocks)
{
    // One full block gets the header judged without a final mark; the ten bytes over it remain
    // queued.
    const std::vector<UInt8> noise(IlvarWebStream::kDataBlockSize + 10, 'x');
    StreamHandle stream;
    stream.Feed(noise, 0, noise.size(), false);
    ASSERT_TRUE(WaitFor([&] { return stream->HasError(); }));
    const std::vector<UInt8> more(20 * IlvarWebStream::kDataBlockSize, 'y');
    const auto start = std::chrono::steady_clock::now();
    // Called on the stream itself because the handle's Feed drops the result.
    EXPECT_FALSE(stream->FeedDownloadedData(more.data(), more.size(), false));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_EQ(stream->GetBlocksHeld(), IlvarWebStream::kMaximumBlocksHeld);
}

// Gives the cache tests a suite name of their own; the folder root and its cleanup come from the
// base class.
class CachedWebStream : public HostRootFixture
{
};

TEST_F(CachedWebStream, AFullCacheOnTheFirstBlockGoesOnInMemory)
{
    // A limit of zero bytes leaves no room for even the first file, so the stream must switch to
    // memory at once.
    GetCachingManager().GetActiveCache().SetMaximumBytes(0);
    const std::vector<ArchiveFile> files = {{"CAB-a", TextLikeBytes(300000, 11)}};
    for (ArchiveLayout::Format format : {ArchiveLayout::kCompressed, ArchiveLayout::kStored})
    {
        StreamHandle stream("http://127.0.0.1/full.ilvarweb", 0, 0);
        stream.FeedAll(BuildArchive(Layout(format), files));
        stream->WaitUntilProcessed();
        EXPECT_FALSE(stream->HasError()) << stream->GetError();
        EXPECT_TRUE(stream->IsDone());
        // The emptied URL marks that the stream has let go of the cache; the final check confirms
        // that no version was stored under the address.
        EXPECT_EQ(stream->GetCacheURL(), "");
        ASSERT_TRUE(stream->GetFileStream()->IsInMemory());
        ASSERT_EQ(stream->GetFileStream()->GetEntries().size(), 1u);
        EXPECT_TRUE(BytesOfEntry(stream->GetFileStream()->GetEntries()[0]) == files[0].bytes);
    }
    EXPECT_FALSE(GetCachingManager().IsVersionCached("http://127.0.0.1/full.ilvarweb", 0));
}

TEST_F(CachedWebStream, DestroyingWithDataQueuedFreesTheBlocksAndTheUncommittedFolder)
{
    GetCachingManager();
    // Blocks left over from earlier tests would blur the count of spare ones compared at the end.
    EmptyWebStreamBlockPool();
    const std::vector<UInt8> archive = BuildArchive(Layout(ArchiveLayout::kStored), {{"CAB-a", RandomBytes(500000, 12)}});
    StreamHandle stream("http://127.0.0.1/partial.ilvarweb", 0, 0);
    // Two full blocks are processed; the third, partial, waits for more.
    stream.Feed(archive, 0, 2 * IlvarWebStream::kDataBlockSize + 1000, false);
    // One block held means both full ones are done. Only then is the file on disk and the spare
    // count steady enough to compare.
    ASSERT_TRUE(WaitFor([&] { return stream->GetBlocksHeld() == 1; }));
    std::set<std::string> downloads;
    GetFolderContentsAtPath(CacheRoot() + "/Temp", downloads);
    ASSERT_EQ(downloads.size(), 1u);
    EXPECT_TRUE(IsFileCreated(*downloads.begin() + "/CAB-a"));
    EXPECT_TRUE(IsFileOrDirectoryInUse(*downloads.begin())) << "the download's lock is held";

    // The processed blocks went back to the pool already; the queued one goes with the stream.
    const int spare = GetSpareWebStreamBlockCount();
    // Released by hand so that the effects can be checked within the test. The handle clears its
    // pointer, so its destructor then does nothing.
    stream.Release();
    EXPECT_FALSE(IsDirectoryCreated(*downloads.begin()));
    // With two spare blocks before the release, for example, there must be three after it.
    EXPECT_EQ(GetSpareWebStreamBlockCount(), spare + 1);
}

namespace
{
// A download whose bytes the test hands in, piece by piece, as the platform's delegate does.
class HandFedDownload : public WWW
{
public:
    HandFedDownload() : WWW(false, 0, 0) {}

    void Receive(const std::vector<UInt8>& bytes, size_t from, size_t to)
    {
        // The bytes are appended before the call because FeedWebStream takes only a flag and has
        // to read them through the overrides below. Growing the vector can move its storage, so a
        // pointer from GetPartialData holds only until the next piece.
        m_Bytes.insert(m_Bytes.end(), bytes.begin() + long(from), bytes.begin() + long(to));
        FeedWebStream(false);
    }
    void Finish()
    {
        // Set first, so that the overrides already report a finished download while the last feed
        // runs.
        m_Finished = true;
        FeedWebStream(true);
    }

    const uint8_t* GetData() override { return m_Bytes.data(); }
    const uint8_t* GetPartialData() const override { return m_Bytes.data(); }
    int GetSize() override { return int(m_Bytes.size()); }
    int GetPartialSize() const override { return int(m_Bytes.size()); }
    double GetETA() const override { return 0.0; }
    void Cancel() override {}
    float GetProgress() const override { return 0.0f; }
    float GetUploadProgress() const override { return 1.0f; }
    const char* GetError() override { return nullptr; }
    const char* GetUrl() const override { return "http://127.0.0.1/piece"; }
    bool IsDataReady() const override { return m_Finished; }
    int GetType() const override { return 1; }
    bool IsDownloadFinished() const override { return m_Finished; }

private:
    // Everything received so far, never trimmed, so sizes and pointers cover the download from its
    // first byte.
    std::vector<UInt8> m_Bytes;
    bool m_Finished = false;
};
} // namespace

// The header is decided as the pieces come, whatever their size: an archive makes its web stream
// once its header is whole and the stream gets every byte; text without a NUL (or with one late)
// is decided at its first bytes and stays a plain download.
TEST(WebStream, ADownloadDecidesItsHeaderAsThePiecesArrive)
{
    ArchiveLayout longTexts = Layout(ArchiveLayout::kStored);
    // At 777 bytes a piece this text alone spreads the header over more than 25 pieces.
    longTexts.firstText.assign(20000, 'f');
    const std::vector<ArchiveFile> files = {{"CAB-a", TextLikeBytes(250000, 5)}, {"CAB-b", RandomBytes(700, 6)}};
    std::vector<UInt8> text(300000, 'x');
    // After the small pieces the large ones start at 3000, 68536, 134072 and 199608, so the NUL
    // arrives in the fourth of them, long after the decision must have been made.
    text[200000] = 0;
    struct Case
    {
        const char* what;
        std::vector<UInt8> bytes;
        // Pieces of this size through the first `split` bytes, then large ones.
        size_t piece;
        size_t split;
        bool archive;
    };
    const Case cases[] = {
        {"a compressed archive, a byte at a time through its header", BuildArchive(Layout(ArchiveLayout::kCompressed), files), 1, 300, true},
        {"a stored archive with long header texts, in pieces of 777", BuildArchive(longTexts, files), 777, 30000, true},
        {"text with a late NUL, in pieces of 3 at first", text, 3, 3000, false},
        {"text without any NUL, in one piece", std::vector<UInt8>(300000, 'y'), 300000, 300000, false},
    };
    for (const Case& test : cases)
    {
        HandFedDownload* download = new HandFedDownload();
        for (size_t at = 0; at < test.bytes.size();)
        {
            // In the first case bytes 0 to 299 come one at a time and the rest in pieces of 65536.
            // The size is chosen by where a piece starts, so a small one may run past the split.
            const size_t piece = at < test.split ? test.piece : 65536;
            const size_t to = std::min(test.bytes.size(), at + piece);
            download->Receive(test.bytes, at, to);
            at = to;
            if (!test.archive)
            {
                // Checked after each piece, so a web stream made too early is caught along with
                // the position where it appeared.
                EXPECT_EQ(download->GetWebStream(), nullptr) << test.what << " at " << at;
            }
        }
        download->Finish();
        IlvarWebStream* stream = download->GetWebStream();
        // Stops the test on a mismatch; past this line a stream exists exactly for the archive
        // cases.
        ASSERT_EQ(stream != nullptr, test.archive) << test.what;
        EXPECT_EQ(download->GetSize(), int(test.bytes.size())) << test.what;
        if (stream != nullptr)
        {
            stream->WaitUntilProcessed();
            EXPECT_FALSE(stream->HasError()) << test.what << ": " << stream->GetError();
            ASSERT_NE(stream->GetFileStream(), nullptr) << test.what;
            const std::vector<FileEntry> entries = stream->GetFileStream()->GetEntries();
            ASSERT_EQ(entries.size(), files.size()) << test.what;
            for (size_t i = 0; i < files.size(); ++i)
                EXPECT_TRUE(BytesOfEntry(entries[i]) == files[i].bytes) << test.what << ": " << files[i].name;
        }
        download->Release();
    }
}

TEST(WebStream, AnArchiveDeclaringAHugeSizeHoldsOnlyTheBlocksItsDataReaches)
{
    // A compressed archive whose decoder header claims 2 GB of data, as a damaged or hostile
    // download can: its first data must not make the stream hold that much.
    ArchiveLayout layout = Layout(ArchiveLayout::kCompressed);
    layout.lzmaPreset = 0;
    std::vector<UInt8> archive = BuildArchive(layout, {{"CAB-big", TextLikeBytes(2000000, 1)}});
    WebArchiveHeader header;
    ASSERT_EQ(ParseWebArchiveHeader(header, archive.data(), archive.data() + archive.size()), kWebArchiveHeaderParsed);
    // An LZMA header starts with one byte of properties and four of dictionary size, so the
    // decoded size, eight bytes with the lowest first, begins at offset 5.
    UInt8* decodedSize = archive.data() + header.headerSize + 5;
    // Together with the next line this sets the low four bytes to 0x7fffffff, or 2147483647. The
    // upper four stay as they were built.
    decodedSize[0] = decodedSize[1] = decodedSize[2] = 0xff;
    decodedSize[3] = 0x7f;
    const size_t before = ResidentBytes();
    StreamHandle stream(nullptr, 0, 0);
    // Every whole queue block of it: those are decoded before the end is fed.
    const size_t most = archive.size() - 1000;
    // With less than one full block nothing would be decoded before the end, and the wait below
    // would time out.
    ASSERT_GT(most, IlvarWebStream::kDataBlockSize);
    stream.Feed(archive, 0, most, false);
    // The file stream is tested for null first because it doesn't exist until the download thread
    // has dealt with the header.
    ASSERT_TRUE(WaitFor([&] { return stream->GetFileStream() != nullptr && stream->GetFileStream()->GetProcessed() > 0; }));
    const size_t grown = ResidentBytes() - std::min(before, ResidentBytes());
    // 64 MiB leaves ample room for the 2 MB of real data and nine queued blocks, about 1.2 MB, yet
    // lies far below the size claimed.
    EXPECT_LT(grown, size_t(64) << 20) << "resident bytes gained before the end";
    // The data ends long before the size it claimed.
    stream.Feed(archive, most, archive.size(), true);
    stream->WaitUntilProcessed();
    // The small memory use must not hide the damage: once the final bytes are in, falling short of
    // the declared size is an error.
    EXPECT_EQ(stream->GetError(), "Bad file length.");
}
