/*
 * Collects an archive in a table of fixed-size blocks while it is still arriving. Feed takes the
 * pieces in order: the uncompressed stream copies them directly, the compressed one decodes them
 * into an output buffer first, and both then advance the processed count, which tells readers how
 * far the data has come. Finish of the streams that keep blocks reads the archive's directory into
 * file entries and checks the CRC over them. An error set on the way makes later feeds return at
 * once.
 */
#include "Runtime/Serialize/FileStream.h"

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Serialize/WebArchive.h"
#include "Runtime/Utilities/Format.h"
#include "Runtime/Utilities/LogAssert.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace
{
void* AllocateOrNull(size_t size)
{
    return MallocAlignedWithLabel(size, 16, kMemFile, kAllocateOptionReturnNullIfOutOfMemory, "", __LINE__);
}

SInt32 ClampToSInt32(SInt64 value)
{
    return SInt32(std::min<SInt64>(value, std::numeric_limits<SInt32>::max()));
}
} // namespace

// ---- FileStream ----

FileStream::~FileStream()
{
    FreeBlocks();
}

std::vector<FileEntry> FileStream::GetEntries()
{
    Mutex::AutoLock lock(m_Mutex);
    return m_Entries;
}

std::string FileStream::GetError()
{
    Mutex::AutoLock lock(m_Mutex);
    return m_Error;
}

bool FileStream::HasError()
{
    Mutex::AutoLock lock(m_Mutex);
    return !m_Error.empty();
}

void FileStream::SetError(const std::string& error)
{
    Mutex::AutoLock lock(m_Mutex);
    m_Error = error;
}

void FileStream::ClearError()
{
    Mutex::AutoLock lock(m_Mutex);
    m_Error.clear();
}

bool FileStream::AllocateBlocks(size_t blockCount)
{
    // Only the table: each block is made as the data reaches it (CopyIntoBlocks). The count follows
    // the size the archive's header gives, which a damaged or hostile download sets to 2 GB in a few
    // bytes; a stream that holds nothing yet must not hold that much memory.
    const size_t tableBytes = blockCount * sizeof(UInt8*);
    UInt8** table = static_cast<UInt8**>(AllocateOrNull(tableBytes));
    if (table == nullptr)
    {
        const std::string line = Format("Could not allocate decompress buffer blocks array (size %d)\n", int(tableBytes));
        ConsolePrintf("%s", line.c_str());
        SetError(line.substr(0, line.size() - 1));
        return false;
    }
    // A null slot marks a block not made yet, which CopyIntoBlocks relies on. Slots and count are
    // set before the release store publishes the table.
    std::memset(table, 0, tableBytes);
    m_BlockCount = blockCount;
    m_BlockTable.store(table, std::memory_order_release);
    return true;
}

// Detaches the table first, so a second call finds null and returns. Entries keep their copy of
// the table pointer and must not be read through afterwards.
void FileStream::FreeBlocks()
{
    UInt8** table = m_BlockTable.exchange(nullptr, std::memory_order_acq_rel);
    if (table == nullptr)
        return;
    for (size_t i = 0; i < m_BlockCount; ++i)
        FreeWithLabel(table[i], kMemFile);
    FreeWithLabel(table, kMemFile);
    m_BlockCount = 0;
}

// Adds nothing while the file's end lies beyond the processed count. Appends without locking, so
// the caller must hold the mutex that GetEntries takes.
void FileStream::AddFileInBlocks(const std::string& name, UInt32 begin, UInt32 end)
{
    if (SInt64(end) <= GetProcessed())
        m_Entries.push_back(FileEntry{name, end, GetBlockTable(), begin});
}

// Expects a table that covers position + count. The bytes are split at block borders: with blocks
// of B bytes, 10 bytes at position B - 4 become a piece of 4 and a piece of 6 at the start of the
// next block.
bool FileStream::CopyIntoBlocks(size_t position, const UInt8* bytes, size_t count)
{
    UInt8** table = GetBlockTable();
    while (count > 0)
    {
        const size_t offset = position % kWebArchiveBlockSize;
        const size_t piece = std::min(count, kWebArchiveBlockSize - offset);
        UInt8*& block = table[position / kWebArchiveBlockSize];
        // Readers only reach what the processed count, stored after this, covers.
        if (block == nullptr)
            block = static_cast<UInt8*>(AllocateOrNull(kWebArchiveBlockSize));
        if (block == nullptr)
        {
            const std::string line = Format("Could not allocate small decompress buffer block (size %d)\n", int(kWebArchiveBlockSize));
            ConsolePrintf("%s", line.c_str());
            SetError(line.substr(0, line.size() - 1));
            return false;
        }
        std::memcpy(block + offset, bytes, piece);
        position += piece;
        bytes += piece;
        count -= piece;
    }
    return true;
}

// Runs over the entries' bytes in list order, not over the whole archive. An expected CRC of 0
// turns the check off.
void FileStream::CheckCRC(FileStream& stream)
{
    // A stream that already failed keeps its first error.
    if (stream.GetExpectedCRC() == 0 || stream.HasError())
        return;
    UInt32 crc = CRC32Begin();
    for (const FileEntry& entry : stream.GetEntries())
    {
        if (entry.blocks == nullptr || entry.begin >= entry.end)
            continue;
        for (size_t position = entry.begin; position < entry.end;)
        {
            const size_t offset = position % kWebArchiveBlockSize;
            const size_t piece = std::min<size_t>(entry.end - position, kWebArchiveBlockSize - offset);
            crc = CRC32Update(crc, entry.blocks[position / kWebArchiveBlockSize] + offset, piece);
            position += piece;
        }
    }
    crc = CRC32End(crc);
    if (crc != stream.GetExpectedCRC())
        stream.SetError(Format("CRC Mismatch. Expected %lx, got %lx. Will not load AssetBundle", (unsigned long)stream.GetExpectedCRC(),
                               (unsigned long)crc));
}

// Blocks are not contiguous, so only the first is offered and the directory must lie within it.
// True also means that no table exists yet. With forgetError a failed attempt leaves no new error
// and can be repeated when more bytes have come; the Finish methods here pass false, so their
// failure stays.
bool ReadDirectoryFromBlocks(FileStream& stream, bool forgetError)
{
    UInt8** table = stream.GetBlockTable();
    if (table == nullptr)
        return true;
    // Held across the attempt, so the download thread never sees an error that is forgotten again.
    Mutex::AutoLock lock(stream.GetMutex());
    // An error set before this attempt must survive it. HasError locks the mutex again, which the
    // holding thread must be able to do.
    const bool hadError = stream.HasError();
    const size_t length = size_t(std::clamp<SInt32>(stream.GetProcessed(), 0, SInt32(kWebArchiveBlockSize)));
    const bool read = ReadWebArchiveDirectory(stream, table[0], length) == 1;
    if (!read && forgetError && !hadError)
        stream.ClearError();
    return read;
}

// ---- CompressedFileStream ----

CompressedFileStream::CompressedFileStream() = default;

CompressedFileStream::~CompressedFileStream()
{
    ReleaseDecoder();
}

// Takes ownership of decoder and output and frees any earlier pair. The buffer must hold
// kLzmaOutputBufferSize bytes, the most Decompress asks for at once. The ready flag is set after
// ReleaseDecoder, which clears it.
void CompressedFileStream::SetDecoder(LzmaDecoder* decoder, SInt32 decodedSize, UInt8* output)
{
    ReleaseDecoder();
    m_Decoder = decoder;
    m_DecodedSize = decodedSize;
    m_Output = output;
    m_DecoderReady = true;
}

void CompressedFileStream::ReleaseDecoder()
{
    LzmaFreeDecoder(m_Decoder);
    m_Decoder = nullptr;
    FreeWithLabel(m_Output, kMemFile);
    m_Output = nullptr;
    m_DecoderReady = false;
}

void CompressedFileStream::Finish()
{
    ReleaseDecoder();
}

void CompressedFileStream::Feed(const UInt8* bytes, size_t count)
{
    if (HasError())
        return;
    if (!m_DecoderReady)
    {
        // The LZMA stream header must come within the first piece.
        bytes = ReadLzmaStreamHeader(*this, bytes, count);
        if (bytes == nullptr)
            return;
    }
    Decompress(bytes, count);
}

void CompressedFileStream::Decompress(const UInt8* bytes, size_t count)
{
    while (count > 0 && m_Decoder != nullptr)
    {
        const SInt32 processed = m_Processed.load(std::memory_order_relaxed);
        // With a decoded size of 100 and 60 processed, 40 remain, so the decoder may write at most
        // 40 bytes, however much input is left.
        const SInt64 remaining = SInt64(m_DecodedSize) - processed;
        // Bytes after the decoded size are dropped.
        if (remaining <= 0)
            return;
        size_t produced = size_t(std::min<SInt64>(SInt64(kLzmaOutputBufferSize), remaining));
        size_t consumed = count;
        if (LzmaDecode(*m_Decoder, m_Output, produced, bytes, consumed) != 0)
        {
            SetError(kWebArchiveDecompressionError);
            return;
        }
        // A decoder past its end marker takes nothing more.
        if (produced == 0 && consumed == 0)
            return;
        if (produced > 0)
        {
            // StoreOutput writes at the current processed count, so the count moves only
            // afterwards. It returns nothing, so a failure shows as the stream's error.
            StoreOutput(produced);
            if (HasError())
                return;
            m_Processed.store(processed + SInt32(produced), std::memory_order_release);
        }
        bytes += consumed;
        count -= consumed;
    }
}

// ---- CompressedFileStreamMemory ----

CompressedFileStreamMemory::~CompressedFileStreamMemory() = default;

void CompressedFileStreamMemory::AddFile(const std::string& name, UInt32 begin, UInt32 end)
{
    AddFileInBlocks(name, begin, end);
}

// The directory read fills the entry list that CheckCRC walks, so it comes first; if it sets an
// error, the check is skipped.
void CompressedFileStreamMemory::Finish()
{
    ReadDirectoryFromBlocks(*this, false);
    CheckCRC(*this);
    CompressedFileStream::Finish();
}

void CompressedFileStreamMemory::StoreOutput(size_t count)
{
    // The table is made at the first output. The extra slot covers the remainder of the division:
    // 2.5 blocks of data get 3 slots, and exactly 2 also get 3.
    if (GetBlockTable() == nullptr && !AllocateBlocks(size_t(GetSize()) / kWebArchiveBlockSize + 1))
        return;
    CopyIntoBlocks(size_t(GetProcessed()), GetOutput(), count);
}

// ---- UncompressedFileStream ----

UncompressedFileStream::~UncompressedFileStream() = default;

void UncompressedFileStream::AddFile(const std::string& name, UInt32 begin, UInt32 end)
{
    AddFileInBlocks(name, begin, end);
}

void UncompressedFileStream::Finish()
{
    ReadDirectoryFromBlocks(*this, false);
    CheckCRC(*this);
}

void UncompressedFileStream::Feed(const UInt8* bytes, size_t count)
{
    if (HasError())
        return;
    // Version 1 archives give no size: their table has one block.
    if (GetBlockTable() == nullptr && !AllocateBlocks(size_t(std::max<SInt32>(m_ExpectedSize, 0)) / kWebArchiveBlockSize + 1))
        return;
    const SInt32 processed = m_Processed.load(std::memory_order_relaxed);
    // Added in 64 bits, since the sum could overflow SInt32.
    const SInt64 grown = SInt64(processed) + SInt64(count);
    if (grown > m_ExpectedSize)
    {
        ErrorString(Format("Processing more than expected, %d < %d", ClampToSInt32(grown), m_ExpectedSize));
        m_Processed.store(ClampToSInt32(grown), std::memory_order_release);
        return;
    }
    // On failure the count stays, so it does not cover the partly copied piece.
    if (!CopyIntoBlocks(size_t(processed), bytes, count))
        return;
    m_Processed.store(SInt32(grown), std::memory_order_release);
}
