/*
 * Parses archive headers and directories, decodes LZMA data and computes the check value. For a
 * compressed archive, ReadLzmaStreamHeader gives the stream a decoder that LzmaDecode then drives
 * piece by piece, while ReadWebArchiveDirectory fills a stream's file list from directory bytes.
 * Uncompressed bundle files take a separate path in which the prefix yields the header size and
 * level count, these locate the directory's size, and the directory is parsed last. The parsers
 * share two primitive readers that move the cursor only on success, and the decoders share one
 * dictionary buffer guarded by a mutex.
 */
#include "Runtime/Serialize/WebArchive.h"

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Serialize/FileStream.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Utilities/Format.h"
#include "Runtime/Utilities/StartupShutdownPair.h"

#include <lzma.h>

#include <array>
#include <atomic>
#include <cstring>
#include <limits>

const char kWebArchiveDirectoryError[] = "Invalid Ilvar Web File (Can't read Directory).";
const char kWebArchiveDecompressionError[] = "Invalid Ilvar Web File (Decompression Failure).";

namespace
{
const char kCompressedSignature[] = "IlvarWeb";
const char kUncompressedSignature[] = "IlvarRaw";

// The dictionary of an 8 MB-dictionary stream, the size the archive tool writes.
const size_t kSharedDictionarySize = 8388608;
// Where every signature, count and offset of a bundle file's fixed placements ends.
const size_t kBundleFilePrefixSize = 43;

// ---- CRC-32 ----

UInt32 Reflect(UInt32 value, int bits)
{
    UInt32 result = 0;
    for (int i = 0; i < bits; ++i)
    {
        // Bit i moves to bits - 1 - i: over 8 bits, 0x01 becomes 0x80 and 0x06 becomes 0x60.
        if ((value & (1u << i)) != 0)
            result |= 1u << (bits - 1 - i);
    }
    return result;
}

const std::array<UInt32, 256>& CRCTable()
{
    // Built once by the first caller; the language makes other threads wait for that
    // initialisation.
    static const std::array<UInt32, 256> table = [] {
        std::array<UInt32, 256> entries{};
        for (UInt32 i = 0; i < 256; ++i)
        {
            // Each entry is computed with the highest bit first and mirrored at the end. For i =
            // 128 the start value is 0x01000000, seven shifts bring it to 0x80000000, the eighth
            // gives 0x04C11DB7, and its mirror image is 0xEDB88320.
            UInt32 crc = Reflect(i, 8) << 24;
            for (int bit = 0; bit < 8; ++bit)
                crc = (crc & 0x80000000u) != 0 ? (crc << 1) ^ 0x04C11DB7u : crc << 1;
            entries[i] = Reflect(crc, 32);
        }
        return entries;
    }();
    return table;
}

// ---- The shared dictionary ----

struct SharedDictionary
{
    // Guards buffer and lent. The count is atomic so that it can be read without the lock.
    Mutex mutex;
    void* buffer = nullptr;
    bool lent = false;
    std::atomic<int> lendCount{0};
};

SharedDictionary& Dictionary()
{
    // Never deleted, so the mutex is still alive for a decoder that is freed during static
    // destruction.
    static SharedDictionary* dictionary = new SharedDictionary();
    return *dictionary;
}

void* AllocateForDecoder(void*, size_t count, size_t size)
{
    // Rejects a product that would wrap to a small allocation; size is tested first to avoid
    // dividing by zero. liblzma reports the null as LZMA_MEM_ERROR.
    if (size != 0 && count > std::numeric_limits<size_t>::max() / size)
        return nullptr;
    return LzmaDictionaryAllocate(count * size);
}

void FreeForDecoder(void*, void* pointer)
{
    LzmaDictionaryFree(pointer);
}

const lzma_allocator kDictionaryAllocator = {&AllocateForDecoder, &FreeForDecoder, nullptr};

int DecoderResult(lzma_ret result)
{
    // Maps liblzma's codes to the results of LzmaAllocateDecoder; whatever is neither success nor
    // lack of memory counts as unusable properties.
    switch (result)
    {
        case LZMA_OK:
            return 0;
        case LZMA_MEM_ERROR:
            return 2;
        default:
            return 4;
    }
}

UInt32 LittleEndianUInt32(const UInt8* bytes)
{
    return UInt32(bytes[0]) | (UInt32(bytes[1]) << 8) | (UInt32(bytes[2]) << 16) | (UInt32(bytes[3]) << 24);
}

struct RegisterDictionaryRelease
{
    // Only the clean-up half is registered, since the buffer is made on demand.
    RegisterDictionaryRelease() { RegisterStartupShutdownPair(nullptr, &ReleaseSharedLzmaDictionary); }
} gRegisterDictionaryRelease;
} // namespace

// Owns the liblzma state and, through filters[0].options, the decoded properties. Both are
// released by LzmaFreeDecoder. Once ended is set, LzmaDecode does not call liblzma again.
struct LzmaDecoder
{
    lzma_stream stream = LZMA_STREAM_INIT;
    lzma_filter filters[2] = {};
    bool ended = false;
};

// ---- Primitive readers ----

bool ReadBigEndianUInt32(const UInt8*& cursor, const UInt8* end, UInt32& value)
{
    // The order test comes first because a negative difference would turn into a huge size_t. The
    // bytes 00 00 01 2C read as 300.
    if (cursor > end || size_t(end - cursor) < 4)
        return false;
    value = (UInt32(cursor[0]) << 24) | (UInt32(cursor[1]) << 16) | (UInt32(cursor[2]) << 8) | UInt32(cursor[3]);
    cursor += 4;
    return true;
}

bool ReadCString(const UInt8*& cursor, const UInt8* end, std::string& value)
{
    if (cursor >= end)
        return false;
    // The search stops at end, so text without a NUL fails and leaves cursor and value as they
    // were. A lone NUL gives an empty text and advances by one.
    const void* terminator = std::memchr(cursor, 0, size_t(end - cursor));
    if (terminator == nullptr)
        return false;
    const UInt8* stop = static_cast<const UInt8*>(terminator);
    value.assign(reinterpret_cast<const char*>(cursor), size_t(stop - cursor));
    cursor = stop + 1;
    return true;
}

// ---- Header ----

int ParseWebArchiveHeader(WebArchiveHeader& header, const UInt8* begin, const UInt8* end)
{
    return ParseWebArchiveHeader(header, begin, end, nullptr);
}

int ParseWebArchiveHeader(WebArchiveHeader& header, const UInt8* begin, const UInt8* end, WebArchiveHeaderNeed* need)
{
    // A reversed or empty range counts as zero bytes, which leads to a request for one byte below.
    const size_t given = end > begin ? size_t(end - begin) : 0;
    const UInt8* cursor = begin;
    // Result 1, with what a parse of more bytes waits for.
    auto more = [&](size_t bytes, bool terminator) {
        if (need != nullptr)
        {
            need->bytes = bytes;
            need->terminator = terminator;
        }
        return int(kWebArchiveHeaderNeedsMoreData);
    };
    auto offset = [&] { return size_t(cursor - begin); };
    auto readWord = [&](UInt32& value) { return ReadBigEndianUInt32(cursor, end, value); };
    auto readText = [&](std::string& value) { return ReadCString(cursor, end, value); };

    // The signature is decided by its first bytes: bytes that begin neither signature (with its NUL)
    // are no web archive whatever follows, and a body without any NUL is decided at once.
    const size_t signatureBytes = sizeof(kCompressedSignature);
    static_assert(sizeof(kUncompressedSignature) == sizeof(kCompressedSignature), "one signature length");
    const size_t compared = given < signatureBytes ? given : signatureBytes;
    if (compared == 0)
        return more(1, false);
    // Only the bytes at hand are compared. "Ilv" fits both signatures and asks for 9 bytes, while
    // "IlvarWebX" fails at the ninth, where the NUL must be.
    const bool compressed = std::memcmp(begin, kCompressedSignature, compared) == 0;
    if (!compressed && std::memcmp(begin, kUncompressedSignature, compared) != 0)
        return kWebArchiveHeaderInvalid;
    if (compared < signatureBytes)
        return more(signatureBytes, false);
    cursor += signatureBytes;
    header.compressed = compressed;

    // A failed read leaves the cursor in place, so offset() + 4 is the total needed: with just the
    // 9 signature bytes given, that is 13.
    if (!readWord(header.version))
        return more(offset() + 4, false);
    // The length of a text is unknown until its NUL arrives, so one byte more than given is the
    // least that can help, and the terminator flag tells the caller what to look for.
    if (!readText(header.firstText) || !readText(header.secondText))
        return more(given + 1, true);
    if (!readWord(header.wordA))
        return more(offset() + 4, false);
    if (!readWord(header.headerSize))
        return more(offset() + 4, false);
    // The whole header must be present before parsing can succeed.
    if (header.headerSize > UInt64(given))
        return more(header.headerSize, false);

    UInt32 levelCount = 0;
    if (!readWord(header.levelsNeededFirst))
        return more(offset() + 4, false);
    if (!readWord(levelCount))
        return more(offset() + 4, false);
    // More bytes cannot mend this contradiction, so the result is invalid rather than a request
    // for more.
    if (header.levelsNeededFirst > levelCount)
        return kWebArchiveHeaderInvalid;
    // The table is sized only once its entries fit in the bytes given.
    if (UInt64(levelCount) * 8 > UInt64(end - cursor))
        return more(size_t(UInt64(offset()) + UInt64(levelCount) * 8), false);
    header.levels.resize(levelCount);
    for (LevelRange& level : header.levels)
    {
        // The results can be ignored because the size check above ensured 8 bytes for each level.
        readWord(level.compressedEnd);
        readWord(level.uncompressedEnd);
    }

    header.completeFileSize = 0;
    if (header.version >= 2)
    {
        if (!readWord(header.completeFileSize))
            return more(offset() + 4, false);
        // Word B is read so that its four bytes must be present; its value is not kept here.
        UInt32 wordB = 0;
        if (header.version >= 3 && !readWord(wordB))
            return more(offset() + 4, false);
    }
    // Set last, so a fresh header that ended in either other result still has complete false,
    // though some fields may be filled.
    header.complete = true;
    return kWebArchiveHeaderParsed;
}

// ---- Directory ----

int ReadWebArchiveDirectory(FileStream& stream, const UInt8* bytes, size_t length)
{
    // Held for the whole replacement, so a thread that takes the same mutex sees the old list or
    // the finished one, never a partial one.
    Mutex::AutoLock lock(stream.GetMutex());
    stream.EntriesLocked().clear();
    const UInt8* cursor = bytes;
    const UInt8* end = bytes + length;
    UInt32 count = 0;
    bool read = ReadBigEndianUInt32(cursor, end, count);
    // The count is only trusted as far as entries follow: each read below is bounded by the bytes.
    for (UInt32 i = 0; read && i < count; ++i)
    {
        std::string name;
        UInt32 offset = 0;
        UInt32 size = 0;
        // The sum is formed in 64 bits, so the 32-bit offset + size passed to AddFile below cannot
        // wrap. The first failing read also ends the loop, however large the count.
        read = ReadCString(cursor, end, name) && ReadBigEndianUInt32(cursor, end, offset) && ReadBigEndianUInt32(cursor, end, size) &&
               UInt64(offset) + size <= std::numeric_limits<UInt32>::max();
        if (read)
            stream.AddFile(name, offset, offset + size);
    }
    if (!read)
    {
        // A directory that cannot be read lists nothing.
        stream.EntriesLocked().clear();
        stream.SetErrorLocked(kWebArchiveDirectoryError);
        return 0;
    }
    return 1;
}

// ---- LZMA ----

void* LzmaDictionaryAllocate(size_t size)
{
    if (size == kSharedDictionarySize)
    {
        SharedDictionary& dictionary = Dictionary();
        Mutex::AutoLock lock(dictionary.mutex);
        // When the buffer is lent or could not be made, the request falls through to the ordinary
        // allocation below, so a second decoder running at the same time gets memory of its own.
        if (!dictionary.lent)
        {
            if (dictionary.buffer == nullptr)
                dictionary.buffer = MallocAlignedWithLabel(kSharedDictionarySize, 16, kMemFile, kAllocateOptionReturnNullIfOutOfMemory, "", __LINE__);
            if (dictionary.buffer != nullptr)
            {
                dictionary.lent = true;
                dictionary.lendCount.fetch_add(1, std::memory_order_relaxed);
                return dictionary.buffer;
            }
        }
    }
    // A zero size is raised to one byte, so that null means only that memory ran out.
    return MallocAlignedWithLabel(size == 0 ? 1 : size, 16, kMemFile, kAllocateOptionReturnNullIfOutOfMemory, "", __LINE__);
}

void LzmaDictionaryFree(void* pointer)
{
    if (pointer == nullptr)
        return;
    SharedDictionary& dictionary = Dictionary();
    {
        // The comparison needs the lock because buffer can change. The shared buffer is just
        // marked free and stays allocated for the next decoder; other pointers go to FreeWithLabel
        // after the lock is dropped.
        Mutex::AutoLock lock(dictionary.mutex);
        if (pointer == dictionary.buffer)
        {
            dictionary.lent = false;
            return;
        }
    }
    FreeWithLabel(pointer, kMemFile);
}

void ReleaseSharedLzmaDictionary()
{
    SharedDictionary& dictionary = Dictionary();
    Mutex::AutoLock lock(dictionary.mutex);
    // A decoder still running keeps it; it is then only marked free when that decoder ends.
    if (dictionary.lent)
        return;
    FreeWithLabel(dictionary.buffer, kMemFile);
    dictionary.buffer = nullptr;
}

int GetSharedLzmaDictionaryLendCount()
{
    return Dictionary().lendCount.load(std::memory_order_relaxed);
}

int LzmaAllocateDecoder(LzmaDecoder*& decoder, const UInt8 properties[5])
{
    decoder = nullptr;
    LzmaDecoder* made = new LzmaDecoder();
    made->filters[0].id = LZMA_FILTER_LZMA1;
    // Ends the filter chain; liblzma reads the array up to this id.
    made->filters[1].id = LZMA_VLI_UNKNOWN;
    // Turns the five bytes into an options block that filters[0] points to, allocated through the
    // dictionary allocator and owned by the decoder from here on.
    lzma_ret result = lzma_properties_decode(&made->filters[0], &kDictionaryAllocator, properties, 5);
    if (result == LZMA_OK)
    {
        made->stream.allocator = &kDictionaryAllocator;
        result = lzma_raw_decoder(&made->stream, made->filters);
    }
    if (result != LZMA_OK)
    {
        // Works for a half-made decoder too: the stream was initialised statically, and the
        // options pointer is null if decoding the properties failed.
        LzmaFreeDecoder(made);
        return DecoderResult(result);
    }
    decoder = made;
    return 0;
}

int LzmaDecode(LzmaDecoder& decoder, UInt8* output, size_t& capacity, const UInt8* input, size_t& inputCount)
{
    // Reporting zero for both counts tells the caller that no input was taken, so bytes behind the
    // end marker remain its own.
    if (decoder.ended || capacity == 0)
    {
        capacity = 0;
        inputCount = 0;
        return 0;
    }
    decoder.stream.next_in = input;
    decoder.stream.avail_in = inputCount;
    decoder.stream.next_out = output;
    decoder.stream.avail_out = capacity;
    // The decoded size bounds the output, so the decoder never has to be told where the stream ends.
    const lzma_ret result = lzma_code(&decoder.stream, LZMA_RUN);
    // liblzma leaves the unused amounts in avail_out and avail_in. With 262144 bytes free and 1000
    // left over, capacity comes back as 261144.
    capacity -= decoder.stream.avail_out;
    inputCount -= decoder.stream.avail_in;
    if (result == LZMA_STREAM_END)
        decoder.ended = true;
    // LZMA_BUF_ERROR only means that no progress was possible with this input and output space, so
    // decoding can go on with more of either.
    return result == LZMA_OK || result == LZMA_STREAM_END || result == LZMA_BUF_ERROR ? 0 : 1;
}

void LzmaFreeDecoder(LzmaDecoder* decoder)
{
    if (decoder == nullptr)
        return;
    // lzma_end frees the coder's memory but not the filter options, which came from the same
    // allocator and are freed separately.
    lzma_end(&decoder->stream);
    LzmaDictionaryFree(decoder->filters[0].options);
    delete decoder;
}

const UInt8* ReadLzmaStreamHeader(CompressedFileStream& stream, const UInt8* bytes, size_t& length)
{
    // The header must arrive in one piece, since nothing is kept between calls. On every failure
    // length stays unchanged.
    if (length < kLzmaStreamHeaderSize)
    {
        stream.SetError(Format("Invalid Ilvar Web File (LZMA header to short, got %d, needed %d).", int(length), int(kLzmaStreamHeaderSize)));
        return nullptr;
    }
    // Until SetDecoder below, this function owns the decoder, so each later error path has to free
    // it.
    LzmaDecoder* decoder = nullptr;
    const int result = LzmaAllocateDecoder(decoder, bytes);
    if (result != 0)
    {
        stream.SetError(Format("Invalid Ilvar Web File (Couldn't Decode LZMA Header, Error %d, props: %02x%02x%02x%02x%02x)", result, bytes[0],
                               bytes[1], bytes[2], bytes[3], bytes[4]));
        return nullptr;
    }
    // Only the low four bytes of the 8-byte size count; a size that does not fit the signed counters
    // cannot be decoded.
    const UInt32 decodedSize = LittleEndianUInt32(bytes + 5);
    if (decodedSize > UInt32(std::numeric_limits<SInt32>::max()))
    {
        LzmaFreeDecoder(decoder);
        stream.SetError(kWebArchiveDecompressionError);
        return nullptr;
    }
    UInt8* output = static_cast<UInt8*>(
        MallocAlignedWithLabel(kLzmaOutputBufferSize, 16, kMemFile, kAllocateOptionReturnNullIfOutOfMemory, "", __LINE__));
    // Reported in the same form as a failed decoder, with 2 as its code for lack of memory.
    if (output == nullptr)
    {
        LzmaFreeDecoder(decoder);
        stream.SetError(Format("Invalid Ilvar Web File (Couldn't Decode LZMA Header, Error %d, props: %02x%02x%02x%02x%02x)", 2, bytes[0],
                               bytes[1], bytes[2], bytes[3], bytes[4]));
        return nullptr;
    }
    // Comes after the last step that can fail, so the stream never receives a decoder without its
    // output buffer.
    stream.SetDecoder(decoder, SInt32(decodedSize), output);
    length -= kLzmaStreamHeaderSize;
    return bytes + kLzmaStreamHeaderSize;
}

// ---- CRC-32 ----

UInt32 CRC32Begin()
{
    return 0xFFFFFFFFu;
}

UInt32 CRC32Update(UInt32 crc, const UInt8* bytes, size_t count)
{
    // The running value stays uncomplemented between calls, so data may be fed in pieces of any
    // length, in order, with the same result. The low byte of the value, combined with the next
    // data byte, selects the table entry.
    const std::array<UInt32, 256>& table = CRCTable();
    for (size_t i = 0; i < count; ++i)
        crc = table[(crc ^ bytes[i]) & 0xFF] ^ (crc >> 8);
    return crc;
}

UInt32 CRC32End(UInt32 crc)
{
    // Call once after the last piece; with no data the result is 0.
    return ~crc;
}

// ---- Uncompressed bundle files ----

int ReadAssetBundleFilePrefix(const UInt8* start, size_t count, std::string& signature, UInt32& headerSize, UInt32& levelCount)
{
    signature.clear();
    if (count < kBundleFilePrefixSize)
        return kBundleFileHeaderTooShort;
    const UInt8* cursor = start;
    // Reads stop at byte 43 even when count is larger. The signature and five words take 29 bytes,
    // which leaves 14 for the two texts with their NULs; longer texts make the header unreadable.
    const UInt8* end = start + kBundleFilePrefixSize;
    if (!ReadCString(cursor, end, signature) || signature != kUncompressedSignature)
        return kBundleFileNotUncompressed;
    UInt32 skipped = 0;
    std::string text;
    UInt32 levelsNeededFirst = 0;
    if (!ReadBigEndianUInt32(cursor, end, skipped) || !ReadCString(cursor, end, text) || !ReadCString(cursor, end, text) ||
        !ReadBigEndianUInt32(cursor, end, skipped) || !ReadBigEndianUInt32(cursor, end, headerSize) ||
        !ReadBigEndianUInt32(cursor, end, levelsNeededFirst) || !ReadBigEndianUInt32(cursor, end, levelCount))
        return kBundleFileHeaderUnreadable;
    return kBundleFileHeaderRead;
}

bool ReadAssetBundleDirectorySize(const UInt8* header, size_t headerSize, UInt32 levelCount, UInt32& directorySize)
{
    // The level table is read at 43 whatever the lengths of the two texts.
    const UInt64 wordBOffset = UInt64(kBundleFilePrefixSize) + UInt64(levelCount) * 8 + 4;
    // With two levels word B lies at 63, so at least 67 header bytes are required. The 64-bit
    // arithmetic keeps a huge level count from wrapping past this test.
    if (wordBOffset + 4 > headerSize)
        return false;
    const UInt8* cursor = header + wordBOffset;
    return ReadBigEndianUInt32(cursor, header + headerSize, directorySize);
}

bool ParseAssetBundleDirectory(const UInt8* bytes, size_t length, UInt32 headerSize, std::vector<AssetBundleFileEntry>& entries)
{
    entries.clear();
    const UInt8* cursor = bytes;
    const UInt8* end = bytes + length;
    UInt32 count = 0;
    if (!ReadBigEndianUInt32(cursor, end, count))
        return false;
    // No space is reserved from the count, so a false one costs nothing and fails at the first
    // missing entry. Bytes left after the last entry are ignored.
    for (UInt32 i = 0; i < count; ++i)
    {
        AssetBundleFileEntry entry;
        UInt32 offset = 0;
        if (!ReadCString(cursor, end, entry.name) || !ReadBigEndianUInt32(cursor, end, offset) || !ReadBigEndianUInt32(cursor, end, entry.size) ||
            UInt64(headerSize) + offset + entry.size > std::numeric_limits<UInt32>::max())
        {
            // Entries already read are dropped, so a failed parse never leaves a partial list.
            entries.clear();
            return false;
        }
        // With a header size of 60, a stored offset of 100 becomes file offset 160. The check
        // above covers the entry's end as well, so neither sum wraps.
        entry.offset = headerSize + offset;
        entries.push_back(std::move(entry));
    }
    return true;
}
