/*
 * Exercises the reading and writing layers of serialization against bytes whose right values are
 * worked out separately. Helpers build a patterned byte array, then either split it into blocks
 * behind a recording source, write fields into memory through a StreamWriter, or put the bytes in
 * a temporary file. Each read test sets a range with InitRead, reads fields or byte runs, and ends
 * by checking values along with positions, locks, cached blocks or logged messages. Reads that
 * leave the range are checked as closely as good ones: they must yield zeros and set the
 * out-of-bounds state.
 */
#include "Runtime/Serialize/FileCacherRead.h"
#include "Runtime/Serialize/MemoryCacher.h"
#include "Runtime/Serialize/SerializeMathTypes.h"
#include "Runtime/Serialize/TransferFunctions/RemapPPtrTransfer.h"
#include "Runtime/Serialize/TransferFunctions/StreamReader.h"
#include "Runtime/Serialize/TransferFunctions/StreamWriter.h"
#include "Tests/Serialize/LogRecorder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <unistd.h>

namespace
{
// Since 7 is odd, i * 7 + 3 modulo 256 takes each byte value once per 256 positions. The bytes
// start 3, 10, 17, 24, and index 37 wraps from 262 to 6, so a read from a slightly wrong position
// gives different bytes.
std::vector<UInt8> Pattern(size_t size)
{
    std::vector<UInt8> bytes(size);
    for (size_t i = 0; i < size; ++i)
        bytes[i] = UInt8(i * 7 + 3);
    return bytes;
}

// Builds the expected value from single bytes, independent of the reader under test. For the
// pattern at position 0 the bytes 3, 10, 17, 24 give 0x18110A03. The caller must leave four bytes
// from position on; nothing here checks it.
SInt32 LittleEndianAt(const std::vector<UInt8>& bytes, size_t position)
{
    return SInt32(UInt32(bytes[position]) | UInt32(bytes[position + 1]) << 8 | UInt32(bytes[position + 2]) << 16 |
                  UInt32(bytes[position + 3]) << 24);
}

// Rebuilds the complete log text, so the tests compare it character by character. With ">" as the
// relation, end is the position just past the refused read and limit is where the readable bytes
// stop.
std::string Corruption(const char* path, size_t end, const char* relation, size_t limit)
{
    return std::string("The file '") + path + "' is corrupted! Remove it and launch ilvar again!\n[Position out of bounds! " +
           std::to_string(end) + " " + relation + " " + std::to_string(limit) + "]";
}

// Separately allocated blocks, so that a read running past a block's end cannot find the next
// block's bytes by accident.
struct BlockStorage
{
    // The last block holds only what is left: 40 bytes in blocks of 16 would give 16, 16 and 8.
    // blockSize must not be zero, or the loop would not advance.
    BlockStorage(const std::vector<UInt8>& bytes, size_t blockSize)
    {
        for (size_t offset = 0; offset < bytes.size(); offset += blockSize)
            blocks.emplace_back(bytes.begin() + long(offset), bytes.begin() + long(std::min(bytes.size(), offset + blockSize)));
        for (std::vector<UInt8>& block : blocks)
            pointers.push_back(block.data());
    }
    std::vector<std::vector<UInt8>> blocks;
    // Addresses into blocks, valid only as long as blocks is left unchanged.
    std::vector<UInt8*> pointers;
};

// Records locks and direct reads.
class SpyBlocks : private BlockStorage, public MemoryCacherReadBlocks
{
public:
    // Bases are built in the order they are declared, so BlockStorage has filled pointers before
    // MemoryCacherReadBlocks is given pointers.data().
    SpyBlocks(const std::vector<UInt8>& bytes, size_t blockSize)
        : BlockStorage(bytes, blockSize), MemoryCacherReadBlocks(pointers.data(), bytes.size(), blockSize)
    {
    }

    // Notes the request, then lets the base class do the real copy, so the reader sees ordinary
    // behaviour.
    void DirectRead(void* destination, size_t position, size_t size) override
    {
        directReads.push_back({position, size});
        MemoryCacherReadBlocks::DirectRead(destination, position, size);
    }
    void LockCacheBlock(int block, UInt8** start, UInt8** end) override
    {
        locks.push_back(block);
        MemoryCacherReadBlocks::LockCacheBlock(block, start, end);
    }

    // Pairs of (position, size) in call order.
    std::vector<std::pair<size_t, size_t>> directReads;
    // Block indices in lock order. Unlocks are not recorded, so a block locked twice appears
    // twice.
    std::vector<int> locks;
};

// Runs fill against a fresh writer and returns the resulting bytes. Writing is completed before
// the array is handed back, and the lock count of 0 shows that no block is still held by then.
template<class Fill>
std::vector<UInt8> WriteToMemory(Fill fill)
{
    std::vector<UInt8> bytes;
    MemoryCacheWriter cacher(bytes);
    StreamWriter writer;
    writer.GetCache().InitWrite(cacher);
    fill(writer);
    EXPECT_TRUE(writer.GetCache().CompleteWriting());
    EXPECT_EQ(cacher.GetLockCount(), 0);
    return bytes;
}

std::string TemporaryFile(const std::vector<UInt8>& bytes)
{
    // mkstemp replaces the X characters in place, so this has to be a writable array and not a
    // pointer to a literal. The caller removes the file.
    char path[] = "/tmp/ilvar_streams_XXXXXX";
    const int fd = mkstemp(path);
    EXPECT_GE(fd, 0);
    EXPECT_EQ(write(fd, bytes.data(), bytes.size()), ssize_t(bytes.size()));
    close(fd);
    return path;
}
} // namespace

TEST(BlockCacheReader, FieldAcrossABlockBoundaryReadsBothHalves)
{
    const std::vector<UInt8> bytes = Pattern(48);
    SpyBlocks cacher(bytes, 16);
    BlockCacheReader reader;
    reader.InitRead(cacher, 0, 48);
    // The field covers bytes 14 to 17: two at the end of block 0 and two at the start of block 1.
    reader.Skip(14);
    SInt32 value;
    reader.Read(value);
    EXPECT_EQ(value, LittleEndianAt(bytes, 14));
    EXPECT_EQ(reader.GetPosition(), 18u);
    EXPECT_EQ(cacher.locks.back(), 1);
    // The cursor stays in the second block: the next field is a fast-path read there.
    const size_t locks = cacher.locks.size();
    reader.Read(value);
    EXPECT_EQ(value, LittleEndianAt(bytes, 18));
    EXPECT_EQ(cacher.locks.size(), locks);
    EXPECT_EQ(reader.EndRead(), 22u);
    EXPECT_FALSE(reader.IsOutOfBounds());
}

// Objects read one after another: the block kept from one read serves the next without another
// lock, and a read running past its range is caught in every block it reaches, not only the first.
TEST(BlockCacheReader, AKeptBlockServesTheNextReadAndEveryBlockStopsAtTheRange)
{
    const std::vector<UInt8> bytes = Pattern(64);
    SpyBlocks cacher(bytes, 16);
    LogRecorder log;
    BlockCacheReader reader;
    // Two four-byte fields use up this range exactly, yet the cursor stops in the middle of block
    // 0, which is what makes keeping that block useful.
    reader.InitRead(cacher, 0, 8);
    SInt32 value;
    reader.Read(value);
    reader.Read(value);
    EXPECT_EQ(reader.EndReadKeepingBlock(), 8u);

    reader.InitRead(cacher, 8, 20);
    // Still the single lock from the first read: position 8 lies in the kept block 0.
    EXPECT_EQ(cacher.locks, std::vector<int>{0});
    SInt32 values[6] = {};
    // The range runs from 8 to 28, room for five fields. The sixth would end at 32, still inside
    // block 1, so the block's own end would not stop it.
    for (SInt32& read : values)
        reader.Read(read);
    for (size_t i = 0; i < 5; ++i)
        EXPECT_EQ(values[i], LittleEndianAt(bytes, 8 + 4 * i)) << i;
    EXPECT_EQ(cacher.locks, (std::vector<int>{0, 1}));
    // Bytes 28 to 31 lie in block 1 but past the range.
    EXPECT_EQ(values[5], 0);
    EXPECT_TRUE(reader.IsOutOfBounds());
    EXPECT_EQ(log.Messages(), std::vector<std::string>{Corruption("none", 32, ">", 28)});
    EXPECT_EQ(reader.EndReadKeepingBlock(), 28u);

    // A read elsewhere locks its own block and starts clean.
    reader.InitRead(cacher, 52, 8);
    reader.Read(value);
    EXPECT_EQ(value, LittleEndianAt(bytes, 52));
    EXPECT_FALSE(reader.IsOutOfBounds());
    // Position 52 is in block 52 / 16 = 3. Block 2 is never touched.
    EXPECT_EQ(cacher.locks, (std::vector<int>{0, 1, 3}));
    EXPECT_EQ(reader.EndRead(), 56u);
    // The count covers the whole test, so the last read added no message of its own.
    EXPECT_EQ(log.Messages().size(), 1u);
}

TEST(BlockCacheReader, ByteRunsReadWholeBlocksDirectly)
{
    const std::vector<UInt8> bytes = Pattern(80);
    SpyBlocks cacher(bytes, 16);
    BlockCacheReader reader;
    reader.InitRead(cacher, 0, 80);
    reader.Skip(6);
    std::vector<UInt8> run(48);
    reader.ReadBytes(run.data(), run.size());
    EXPECT_EQ(run, std::vector<UInt8>(bytes.begin() + 6, bytes.begin() + 54));
    ASSERT_EQ(cacher.directReads.size(), 1u);
    // The run covers 6 to 54. Its first 10 bytes finish block 0 and its last 6 come from block 3;
    // only the whole blocks 1 and 2, 32 bytes from position 16, go through DirectRead.
    EXPECT_EQ(cacher.directReads[0], (std::pair<size_t, size_t>(16, 32)));
    EXPECT_EQ(reader.GetPosition(), 54u);
    SInt32 value;
    // Continues at 54 inside block 3, which shows that the cursor is usable again after the direct
    // read.
    reader.Read(value);
    EXPECT_EQ(value, LittleEndianAt(bytes, 54));
}

TEST(BlockCacheReader, ReadsOutOfRangeLogOnceAndYieldZeros)
{
    const std::vector<UInt8> bytes = Pattern(32);
    {
        LogRecorder log;
        SpyBlocks cacher(bytes, 16);
        BlockCacheReader reader;
        reader.InitRead(cacher, 0, 8);
        // c and d start at 1 so that a 0 afterwards proves the failed reads wrote to them.
        SInt32 a, b, c = 1, d = 1;
        reader.Read(a);
        reader.Read(b);
        reader.Read(c);
        reader.Read(d);
        EXPECT_EQ(a, LittleEndianAt(bytes, 0));
        EXPECT_EQ(b, LittleEndianAt(bytes, 4));
        EXPECT_EQ(c, 0);
        EXPECT_EQ(d, 0);
        EXPECT_TRUE(reader.IsOutOfBounds());
        // The end position stops at the end of the range, although four fields of four bytes were
        // asked for.
        EXPECT_EQ(reader.EndRead(), 8u);
        // Only c is reported: it would have ended at 12. The failed read of d adds nothing.
        EXPECT_EQ(log.Messages(), std::vector<std::string>{Corruption("none", 12, ">", 8)});
    }
    {
        // Past the end of the source itself.
        LogRecorder log;
        SpyBlocks cacher(bytes, 16);
        BlockCacheReader reader;
        // The range claims 16 to 48 but the source has 32 bytes, so the limit in the message is
        // 32. The 20-byte run is zeroed entirely, including the 16 bytes that did exist.
        reader.InitRead(cacher, 16, 32);
        std::vector<UInt8> run(20, 0xFF);
        reader.ReadBytes(run.data(), run.size());
        EXPECT_EQ(run, std::vector<UInt8>(20, 0));
        EXPECT_EQ(log.Messages(), std::vector<std::string>{Corruption("none", 36, ">", 32)});
    }
    {
        // A read that starts before the range.
        LogRecorder log;
        SpyBlocks cacher(bytes, 16);
        BlockCacheReader reader;
        reader.InitRead(cacher, 8, 8);
        EXPECT_FALSE(reader.CheckRange(4, 4));
        // Here the limit is the start of the range, 8, and not its end, 16.
        EXPECT_EQ(log.Messages(), std::vector<std::string>{Corruption("none", 8, "<", 8)});
    }
}

TEST(StreamReader, StringsAlignAfterTheirCharacters)
{
    struct Case { const char* text; size_t end; };
    // A string is a four-byte count, its characters, then padding to a multiple of four. "abcde"
    // takes 4 + 5 = 9 bytes and pads to 12, while "abcd" ends at 8 and needs none.
    const Case cases[] = {{"", 4}, {"abc", 8}, {"abcd", 8}, {"abcde", 12}};
    for (const Case& c : cases)
    {
        std::string text = c.text;
        const std::vector<UInt8> bytes = WriteToMemory([&](StreamWriter& writer) { writer.Transfer(text, "m_Name"); });
        EXPECT_EQ(bytes.size(), c.end) << c.text;
        EXPECT_EQ(LittleEndianAt(bytes, 0), SInt32(text.size()));

        MemoryCacheReader cacher(bytes);
        StreamReader reader;
        reader.GetCache().InitRead(cacher, 0, bytes.size());
        // Old content makes the empty case meaningful: the read has to clear the string, not just
        // leave it alone.
        std::string read = "junk";
        reader.Transfer(read, "m_Name");
        EXPECT_EQ(read, text);
        EXPECT_EQ(reader.GetCache().EndRead(), c.end) << c.text;
        EXPECT_EQ(cacher.GetLockCount(), 0);
    }
}

TEST(StreamReader, CountsThatCannotFitReadAsEmptyAndTheRoutineRunsOn)
{
    // Each reads a field whose count comes first and answers whether the field came out empty.
    struct Case { const char* what; SInt32 count; std::function<bool(StreamReader&)> readIsEmpty; };
    // Each target starts non-empty, so an empty result must come from the read. Only 12 bytes
    // follow the count, while 1000 SInt32 values would need 4000.
    const Case cases[] = {
        {"vector longer than the bytes left", 1000,
         [](StreamReader& reader) { std::vector<SInt32> values{1, 2}; reader.Transfer(values, "m_Values"); return values.empty(); }},
        {"negative string length", -5,
         [](StreamReader& reader) { std::string text = "x"; reader.Transfer(text, "m_Name"); return text.empty(); }},
        {"huge raw block", 1 << 30,
         [](StreamReader& reader) { UInt32 size = 7; reader.TransferTypeless(&size, "m_Blob"); return size == 0; }},
    };
    for (const Case& c : cases)
    {
        std::vector<UInt8> bytes(16, 0x11);
        std::memcpy(bytes.data(), &c.count, 4);
        LogRecorder log;
        MemoryCacheReader cacher(bytes);
        StreamReader reader;
        reader.GetCache().InitRead(cacher, 0, bytes.size());

        EXPECT_TRUE(c.readIsEmpty(reader)) << c.what;
        EXPECT_TRUE(reader.GetCache().IsOutOfBounds()) << c.what;
        ASSERT_FALSE(log.Messages().empty()) << c.what;
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test. The number of messages is left open; each must name the memory source.
        for (const std::string& message : log.Messages())
            EXPECT_EQ(message.rfind("The file 'MemoryStream' is corrupted!", 0), 0u) << message;

        // Later fields of the same transfer still run, reading 0 from the slow path, silently.
        const size_t logged = log.Messages().size();
        // Filled with 0xFF so that zeros can only have been written by the read.
        std::vector<UInt8> rest(16, 0xFF);
        reader.ReadBytes(rest.data(), rest.size());
        EXPECT_EQ(rest, std::vector<UInt8>(16, 0)) << c.what;
        EXPECT_EQ(log.Messages().size(), logged) << c.what;
    }
}

TEST(StreamReader, EmptyRawBlockIsNotAlignedOnEitherSide)
{
    const std::vector<UInt8> bytes = WriteToMemory([](StreamWriter& writer) {
        bool flag = true;
        UInt32 size = 0;
        SInt32 after = 7;
        writer.Transfer(flag, "m_Flag");
        writer.TransferTypeless(&size, "m_Blob");
        writer.TransferTypelessData(size, nullptr);
        writer.Transfer(after, "m_After");
    });
    // One byte for the flag, four for the size and four for the last value, 9 in all. The last
    // value starts at 5, with no padding before or after the empty block.
    EXPECT_EQ(bytes, (std::vector<UInt8>{1, 0, 0, 0, 0, 7, 0, 0, 0}));

    MemoryCacheReader cacher(bytes);
    StreamReader reader;
    reader.GetCache().InitRead(cacher, 0, bytes.size());
    bool flag = false;
    UInt32 size = 99;
    SInt32 after = 0;
    reader.Transfer(flag, "m_Flag");
    reader.TransferTypeless(&size, "m_Blob");
    reader.TransferTypelessData(size, nullptr);
    EXPECT_EQ(reader.GetCache().GetPosition(), 5u);
    reader.Transfer(after, "m_After");
    EXPECT_TRUE(flag);
    EXPECT_EQ(size, 0u);
    EXPECT_EQ(after, 7);
    EXPECT_EQ(reader.GetCache().EndRead(), 9u);
}

TEST(MemoryCacheWriter, CompletedArrayHoldsExactlyTheBytesWritten)
{
    const std::vector<UInt8> block = Pattern(256);
    const std::vector<UInt8> oneBlock = WriteToMemory([&](StreamWriter& writer) { writer.WriteBytes(block.data(), block.size()); });
    EXPECT_EQ(oneBlock, block);
    // The capacity matches too, so a write of exactly 256 bytes leaves no spare room allocated.
    EXPECT_EQ(oneBlock.capacity(), 256u);

    const std::vector<UInt8> run = Pattern(700);
    // The single byte written first shifts the long run to an odd position, so its pieces do not
    // line up with the array it is copied from.
    const std::vector<UInt8> written = WriteToMemory([&](StreamWriter& writer) {
        UInt8 first = run[0];
        writer.Transfer(first, "first");
        writer.WriteBytes(run.data() + 1, run.size() - 1);
    });
    EXPECT_EQ(written, run);
}

TEST(FileCacherRead, LockedBlocksGrowTheCacheAndLeastRecentlyUsedGoesFirst)
{
    const std::vector<UInt8> bytes = Pattern(72);
    const std::string path = TemporaryFile(bytes);
    UInt8* start;
    UInt8* end;
    {
        // 72 bytes make four blocks of 16 and one of 8. The cache is meant to hold two blocks, but
        // locked blocks cannot be dropped, so three locks at once take it to three.
        FileCacherRead cacher(path, 16, 2);
        EXPECT_EQ(cacher.GetFileLength(), 72u);
        for (int block = 0; block < 3; ++block)
            cacher.LockCacheBlock(block, &start, &end);
        EXPECT_EQ(cacher.GetCachedBlockCount(), 3u);
        EXPECT_EQ(std::vector<UInt8>(start, end), std::vector<UInt8>(bytes.begin() + 32, bytes.begin() + 48));
        // Block 2 is the most recently used, yet it goes at once: the cache is over its size and
        // the other two are still locked.
        cacher.UnlockCacheBlock(2);
        EXPECT_EQ(cacher.GetCachedBlockCount(), 2u);
        EXPECT_FALSE(cacher.IsBlockCached(2));
        cacher.UnlockCacheBlock(0);
        cacher.UnlockCacheBlock(1);
        // Back at two blocks, unlocking no longer drops anything.
        EXPECT_EQ(cacher.GetCachedBlockCount(), 2u);

        // The last block is short.
        cacher.LockCacheBlock(4, &start, &end);
        // 72 - 4 * 16 = 8.
        EXPECT_EQ(end - start, 8);
        cacher.UnlockCacheBlock(4);
    }
    {
        FileCacherRead cacher(path, 16, 2);
        // Locking 0 again makes 1 the least recently used, so the lock of block 2 below pushes out
        // 1. Dropping by first arrival would have removed 0 instead.
        for (int block : {0, 1, 0})
        {
            cacher.LockCacheBlock(block, &start, &end);
            cacher.UnlockCacheBlock(block);
        }
        cacher.LockCacheBlock(2, &start, &end);
        EXPECT_TRUE(cacher.IsBlockCached(0));
        EXPECT_FALSE(cacher.IsBlockCached(1));
        EXPECT_TRUE(cacher.IsBlockCached(2));
        cacher.UnlockCacheBlock(2);
    }
    {
        FileCacherRead cacher(path, 16, 2);
        BlockCacheReader reader;
        // Starts inside block 0 and ends with the short block, so one run covers a partial head,
        // whole blocks and the short tail.
        reader.InitRead(cacher, 3, 69);
        std::vector<UInt8> content(69);
        reader.ReadBytes(content.data(), content.size());
        EXPECT_EQ(content, std::vector<UInt8>(bytes.begin() + 3, bytes.end()));
        EXPECT_EQ(reader.EndRead(), 72u);
        EXPECT_FALSE(reader.IsOutOfBounds());
    }
    std::remove(path.c_str());
}

// Blocks read one after another come from one read of the file ahead of them; any order gives
// every block its own bytes, the short last one too.
TEST(FileCacherRead, BlocksInAnyOrderHoldTheirBytes)
{
    // Not a divisor of the pattern's 256-byte period: a block read from the wrong place shows.
    const size_t blockSize = 12;
    // 485 bytes: blocks 0 to 39 are full and block 40 holds 5.
    const std::vector<UInt8> bytes = Pattern(blockSize * 40 + 5);
    const std::string path = TemporaryFile(bytes);
    // A straight run forwards, short runs broken by jumps in both directions, and a backward start
    // followed by a long run that goes past the end of the file.
    const std::vector<int> orders[] = {
        {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20},
        {3, 4, 5, 2, 17, 18, 19, 20, 21, 9, 10, 38, 39, 40, 0, 1},
        {40, 39, 38, 0, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35, 36, 37, 38, 39, 40, 41},
    };
    for (const std::vector<int>& order : orders)
    {
        FileCacherRead cacher(path, blockSize, 2);
        for (int block : order)
        {
            UInt8* start;
            UInt8* end;
            cacher.LockCacheBlock(block, &start, &end);
            // Clamping both ends gives block 40 the range 480 to 485, and block 41, which would
            // start at 492, the empty range 485 to 485.
            const size_t from = std::min(bytes.size(), size_t(block) * blockSize);
            const size_t to = std::min(bytes.size(), from + blockSize);
            ASSERT_EQ(std::vector<UInt8>(start, end), std::vector<UInt8>(bytes.begin() + from, bytes.begin() + to)) << "block " << block;
            cacher.UnlockCacheBlock(block);
        }
    }
    std::remove(path.c_str());
}

TEST(FileCacherRead, MissingFileGivesAnEmptySource)
{
    LogRecorder log;
    const std::string path = "/tmp/ilvar_streams_missing_file";
    FileCacherRead cacher(path, 16, 2);
    EXPECT_EQ(cacher.GetFileLength(), 0u);
    EXPECT_EQ(log.Count("Could not open file " + path + " for read"), 1);
    BlockCacheReader reader;
    // The range asks for 4 bytes of a source with none, so the read takes the out-of-bounds path
    // and replaces the 5 with 0.
    reader.InitRead(cacher, 0, 4);
    SInt32 value = 5;
    reader.Read(value);
    EXPECT_EQ(value, 0);
    EXPECT_TRUE(reader.IsOutOfBounds());
}

TEST(StreamReader, ValueTypesAndContainersRoundTrip)
{
    AABB box(Vector3f(1, 2, 3), Vector3f(4, 5, 6));
    std::vector<Quaternionf> rotations = {Quaternionf(), Quaternionf(0.5f, 0.5f, 0.5f, 0.5f)};
    // Listed out of order on purpose or not, the map iterates by key, so "a" is written before
    // "b". Each key takes 4 + 1 bytes padded to 8.
    std::map<std::string, int> table = {{"b", 2}, {"a", 1}};
    std::set<SInt16> set = {-1, 7};
    const std::vector<UInt8> bytes = WriteToMemory([&](StreamWriter& writer) {
        writer.Transfer(box, "m_Box");
        writer.Transfer(rotations, "m_Rotations");
        writer.Transfer(table, "m_Table");
        writer.Transfer(set, "m_Set");
    });
    // 24 + (4 + 32) + (4 + "a" 8 + 4 + "b" 8 + 4) + (4 + 2 + 2)
    EXPECT_EQ(bytes.size(), 24u + 36u + 28u + 8u);

    MemoryCacheReader cacher(bytes);
    StreamReader reader;
    reader.GetCache().InitRead(cacher, 0, bytes.size());
    AABB readBox;
    std::vector<Quaternionf> readRotations;
    // The stale entry must be gone after the read, since the tables are compared whole below.
    std::map<std::string, int> readTable = {{"stale", 9}};
    std::set<SInt16> readSet;
    reader.Transfer(readBox, "m_Box");
    reader.Transfer(readRotations, "m_Rotations");
    reader.Transfer(readTable, "m_Table");
    reader.Transfer(readSet, "m_Set");
    EXPECT_EQ(reader.GetCache().EndRead(), bytes.size());
    EXPECT_EQ(readBox.m_Center, box.m_Center);
    EXPECT_EQ(readBox.m_Extent, box.m_Extent);
    ASSERT_EQ(readRotations.size(), 2u);
    EXPECT_EQ(readRotations[1].w, 0.5f);
    // The default-constructed rotation has w = 1, so the two elements also show that order is
    // kept.
    EXPECT_EQ(readRotations[0].w, 1.0f);
    EXPECT_EQ(readTable, table);
    EXPECT_EQ(readSet, set);

    // Reference visiting rebuilds sets and maps from their entries when writing back.
    RemapPPtrTransfer remap(0, true);
    // None of these containers holds an object reference, so the visit must leave their contents
    // as they were.
    remap.Transfer(readTable, "m_Table");
    remap.Transfer(readSet, "m_Set");
    remap.Transfer(readRotations, "m_Rotations");
    EXPECT_EQ(readTable, table);
    EXPECT_EQ(readSet, set);
}
