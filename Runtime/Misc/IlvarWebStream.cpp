/*
 * Moves downloaded bytes from a producer through a queue of fixed-size blocks to a download
 * thread, which parses the archive header and feeds a file stream. The main thread then compares
 * the processed byte count with the level ends in the header to publish how many levels can be
 * used. Blocks come from a small pool shared by all streams, and a limit on held blocks slows a
 * producer that runs ahead. Control passes between the threads through atomic flags, each stored
 * after the data it announces. A stream stays in the global list until its levels are all
 * available or it is destroyed.
 */
#include "Runtime/Misc/IlvarWebStream.h"

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Misc/FileStreamDiskCache.h"
#include "Runtime/Serialize/FileStream.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/StartupShutdownPair.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <vector>

namespace
{
const char kHeaderError[] = "Invalid Ilvar Web File (Can't parse header).";
const char kLengthError[] = "Bad file length.";
// Four blocks of 131072 bytes keep at most 524288 bytes in the pool between uses.
const size_t kMaximumSpareBlocks = 4;
// Seconds a producer or the download thread waits before looking again.
const double kPollInterval = 0.05;

// The list of live streams, every reference count and the making and deleting of file streams.
Mutex& WebStreamMutex()
{
    // Allocated once and not deleted, so it remains usable while static objects are destroyed at
    // exit.
    static Mutex* mutex = new Mutex();
    return *mutex;
}

// Returns a reference so that linking and unlinking can replace the head. Hold WebStreamMutex
// while using it.
IlvarWebStream*& ListHead()
{
    static IlvarWebStream* head = nullptr;
    return head;
}

// Has its own mutex, so taking or returning a block does not contend with the list and file stream
// work.
struct BlockPool
{
    Mutex mutex;
    std::vector<UInt8*> spare;
};

BlockPool& Pool()
{
    static BlockPool* pool = new BlockPool();
    return *pool;
}

// The constructor of the static object below registers the pool's release as a shutdown function,
// with no startup counterpart.
struct RegisterPoolRelease
{
    RegisterPoolRelease() { RegisterStartupShutdownPair(nullptr, &EmptyWebStreamBlockPool); }
} gRegisterPoolRelease;
} // namespace

// The thread starts in the body, when all members are already constructed, including those
// declared after the thread. It does not use the list, so the stream can be linked afterwards, at
// the head.
IlvarWebStream::IlvarWebStream(const char* cacheURL, int cacheVersion, UInt32 expectedCRC)
    : m_CacheURL(cacheURL != nullptr ? cacheURL : ""), m_CacheVersion(cacheVersion), m_ExpectedCRC(expectedCRC)
{
    m_DownloadThread.SetName("IlvarWebStream");
    m_DownloadThread.Run(&IlvarWebStream::DownloadThread, this, 0, -1);
    Mutex::AutoLock lock(WebStreamMutex());
    IlvarWebStream*& head = ListHead();
    m_Next = head;
    if (head != nullptr)
        head->m_Previous = this;
    head = this;
    m_Linked = true;
}

// The thread must have ended before the file stream and the queue are taken apart, because it uses
// both. That is also why the queue is emptied without its mutex; no producer may still be feeding.
// Until Unlink runs, an update that meets this stream finds a null file stream and returns.
IlvarWebStream::~IlvarWebStream()
{
    m_Stop.store(true, std::memory_order_release);
    m_DownloadThread.WaitForExit(true);
    {
        Mutex::AutoLock lock(WebStreamMutex());
        delete m_FileStream;
        m_FileStream = nullptr;
    }
    for (const QueuedBlock& queued : m_Queue)
        ReleaseDataBlock(queued.block);
    m_Queue.clear();
    Unlink();
}

void IlvarWebStream::Retain()
{
    Mutex::AutoLock lock(WebStreamMutex());
    ++m_ReferenceCount;
}

void IlvarWebStream::Release()
{
    // The mutex is released before the deletion. The destructor waits for the download thread,
    // which itself takes this mutex to make file streams, so holding it here could deadlock.
    WebStreamMutex().Lock();
    const bool destroy = --m_ReferenceCount <= 0;
    WebStreamMutex().Unlock();
    if (destroy)
        delete this;
}

// Runs both when the levels are complete and in the destructor; m_Linked makes the second call do
// nothing. UpdateLevels calls it with the mutex already held, which relies on the mutex being
// recursive.
void IlvarWebStream::Unlink()
{
    Mutex::AutoLock lock(WebStreamMutex());
    if (!m_Linked)
        return;
    if (m_Previous != nullptr)
        m_Previous->m_Next = m_Next;
    else
        ListHead() = m_Next;
    if (m_Next != nullptr)
        m_Next->m_Previous = m_Previous;
    m_Previous = m_Next = nullptr;
    m_Linked = false;
}

// ---- Producers ----

UInt8* IlvarWebStream::AcquireDataBlock()
{
    // A block is counted only while fewer than nine are held, so the count never reads above nine.
    for (int held = m_BlocksHeld.load(std::memory_order_acquire);;)
    {
        if (held < kMaximumBlocksHeld)
        {
            // A failed exchange reloads held with the current count, so the next pass tests the
            // limit again. With 8 held the count becomes 9; at 9 the caller waits.
            if (m_BlocksHeld.compare_exchange_weak(held, held + 1, std::memory_order_acq_rel))
                break;
            continue;
        }
        // After a failure or stop the download thread frees no more blocks, so a producer waiting
        // at the limit would otherwise sleep forever.
        if (HasError() || m_Stop.load(std::memory_order_acquire))
            return nullptr;
        Thread::Sleep(kPollInterval);
        held = m_BlocksHeld.load(std::memory_order_acquire);
    }
    {
        BlockPool& pool = Pool();
        Mutex::AutoLock lock(pool.mutex);
        if (!pool.spare.empty())
        {
            UInt8* block = pool.spare.back();
            pool.spare.pop_back();
            return block;
        }
    }
    UInt8* block = static_cast<UInt8*>(ILVAR_MALLOC_ALIGNED(kMemFile, kDataBlockSize, 16));
    // Gives the reserved place back; otherwise each failed allocation would lower the stream's
    // limit for good.
    if (block == nullptr)
        m_BlocksHeld.fetch_sub(1, std::memory_order_acq_rel);
    return block;
}

// Lowers the stream's count whether the block is then kept as a spare or freed. The block must no
// longer be in the queue, as another stream may take it from the pool at once.
void IlvarWebStream::ReleaseDataBlock(UInt8* block)
{
    m_BlocksHeld.fetch_sub(1, std::memory_order_acq_rel);
    BlockPool& pool = Pool();
    {
        Mutex::AutoLock lock(pool.mutex);
        if (pool.spare.size() < kMaximumSpareBlocks)
        {
            pool.spare.push_back(block);
            return;
        }
    }
    FreeWithLabel(block, kMemFile);
}

// Fills the last partial block before taking a new one. Feeding 200000 bytes into an empty queue
// gives one full block and one of 68928 bytes; if that one is still queued, the next call adds up
// to 62144 bytes to it.
bool IlvarWebStream::FeedDownloadedData(const UInt8* bytes, size_t count, bool final)
{
    size_t copied = 0;
    while (copied < count)
    {
        QueuedBlock queued = {0, nullptr};
        m_QueueMutex.Lock();
        if (!m_Queue.empty() && m_Queue.back().fill < kDataBlockSize)
        {
            // The partial block leaves the queue while it is being filled, so the download thread
            // cannot process it meanwhile. Putting it back at the end keeps the byte order only
            // because there is a single producer at a time.
            queued = m_Queue.back();
            m_Queue.pop_back();
            m_QueueMutex.Unlock();
        }
        else
        {
            m_QueueMutex.Unlock();
            queued.block = AcquireDataBlock();
            if (queued.block == nullptr)
                break;
        }
        const size_t piece = std::min(kDataBlockSize - queued.fill, count - copied);
        std::memcpy(queued.block + queued.fill, bytes + copied, piece);
        queued.fill += piece;
        copied += piece;
        Mutex::AutoLock lock(m_QueueMutex);
        m_Queue.push_back(queued);
    }
    // Set after the last block is queued, so a thread that sees the flag also finds all of the
    // data.
    if (final)
        m_AllDataFed.store(true, std::memory_order_release);
    return final;
}

// ---- The download thread ----

int32_t IlvarWebStream::DownloadThread(void* data)
{
    IlvarWebStream& stream = *static_cast<IlvarWebStream*>(data);
    while (!stream.m_Stop.load(std::memory_order_acquire))
    {
        // Read before the queue is examined. If it is true, nothing can be added any more and an
        // empty queue means the end. Read after finding the queue empty, it could hide a last
        // block queued in between.
        const bool allDataFed = stream.m_AllDataFed.load(std::memory_order_acquire);
        for (;;)
        {
            stream.m_QueueMutex.Lock();
            if (stream.m_Queue.empty())
            {
                stream.m_QueueMutex.Unlock();
                if (!allDataFed)
                    break;
                // A wrong length skips FinishStream; CheckFileLength has then set the error and
                // the finished flag itself.
                if (stream.CheckFileLength())
                    stream.FinishStream();
                return 0;
            }
            // A partial block waits for more bytes until all data is fed.
            const QueuedBlock queued = stream.m_Queue.front();
            if (queued.fill < kDataBlockSize && !allDataFed)
            {
                stream.m_QueueMutex.Unlock();
                break;
            }
            stream.m_Queue.pop_front();
            stream.m_QueueMutex.Unlock();
            const bool processed = stream.ProcessBlock(queued.block, queued.fill);
            // Returned even when processing failed, so the block leaves the count. Blocks still
            // queued after a failure are released by the destructor.
            stream.ReleaseDataBlock(queued.block);
            if (!processed)
                return 0;
        }
        Thread::Sleep(kPollInterval);
    }
    return 0;
}

// The release store pairs with the acquire load in HasError: a thread that sees the flag can read
// the complete text.
void IlvarWebStream::Fail(const std::string& error)
{
    m_ErrorText = error;
    m_Error.store(true, std::memory_order_release);
}

// Moves data and count past the header for the caller: a full block with a 60-byte header leaves
// 131012 bytes of content. The parsed flag is set last, so other threads that see it can read
// m_Header.
bool IlvarWebStream::ParseHeader(const UInt8*& data, size_t& count)
{
    // The whole header must therefore lie within the first block.
    if (ParseWebArchiveHeader(m_Header, data, data + count) != kWebArchiveHeaderParsed)
    {
        Fail(kHeaderError);
        m_Stop.store(true, std::memory_order_release);
        return false;
    }
    data += m_Header.headerSize;
    count -= m_Header.headerSize;
    m_HeaderParsed.store(true, std::memory_order_release);
    return true;
}

bool IlvarWebStream::ProcessBlock(const UInt8* data, size_t count)
{
    // Nothing after a header that does not parse may be taken for one.
    if (!IsHeaderParsed() && !ParseHeader(data, count))
        return false;
    bool created = false;
    if (m_FileStream == nullptr)
    {
        CreateFileStream();
        created = true;
    }
    // A block may hold nothing beyond the header; the file stream is then made but not fed.
    if (count > 0)
    {
        m_FileStream->Feed(data, count);
        bool failed = m_FileStream->HasError();
        // The change to memory is possible only on the first data, because this block is still at
        // hand. Blocks processed earlier are gone and could not be fed again.
        if (failed && created && !GetCacheURL().empty())
        {
            // A cache stream that fails on its first data (no room, a file it cannot write, a
            // directory it refuses) gives way to a memory stream: the archive loads uncached.
            m_FileStream->Finish();
            {
                // Clearing the URL under the same lock makes CreateFileStream choose a memory
                // stream, and other threads do not see the deleted one.
                Mutex::AutoLock lock(WebStreamMutex());
                delete m_FileStream;
                m_FileStream = nullptr;
                m_CacheURL.clear();
            }
            CreateFileStream();
            m_FileStream->Feed(data, count);
            failed = m_FileStream->HasError();
        }
        if (failed)
        {
            Fail(m_FileStream->GetError());
            m_FileStream->Finish();
            return false;
        }
    }
    // Counts content without the header. The sum is made in 64 bits and stops at INT_MAX instead
    // of overflowing.
    m_BytesReceived.store(SInt32(std::min<SInt64>(SInt64(GetBytesReceived()) + SInt64(count), INT_MAX)), std::memory_order_release);
    return true;
}

// Holding the mutex throughout means that GetFileStream and UpdateLevels see either null or a
// stream with its expected size and CRC already set.
void IlvarWebStream::CreateFileStream()
{
    Mutex::AutoLock lock(WebStreamMutex());
    if (!m_Header.complete)
        return;
    if (m_Header.compressed)
    {
        if (m_CacheURL.empty())
            m_FileStream = new CompressedFileStreamMemory();
        else
            m_FileStream = new CompressedFileStreamDiskCache(m_CacheURL, m_CacheVersion);
    }
    else
    {
        UncompressedFileStream* stored = m_CacheURL.empty() ? new UncompressedFileStream()
                                                            : new UncompressedFileStreamDiskCache(m_CacheURL, m_CacheVersion);
        // A 1000-byte file with a 60-byte header should store 940 bytes. The 64-bit subtraction
        // yields a negative number, not a wrapped one, when the header claims to be larger than
        // the file.
        const SInt64 expected = SInt64(m_Header.completeFileSize) - SInt64(m_Header.headerSize);
        stored->SetExpectedSize(SInt32(std::clamp<SInt64>(expected, INT_MIN, INT_MAX)));
        m_FileStream = stored;
    }
    m_FileStream->SetExpectedCRC(m_ExpectedCRC);
}

bool IlvarWebStream::CheckFileLength()
{
    // An earlier error counts as passed here so that its text is not replaced by the length error.
    if (HasError())
        return true;
    if (m_FileStream == nullptr || m_FileStream->GetProcessed() != m_FileStream->GetSize())
    {
        Fail(kLengthError);
        m_Finished.store(true, std::memory_order_release);
        return false;
    }
    return true;
}

// Finishing can itself raise an error, which is copied before the finished flag is set; whoever
// sees the stream finished therefore sees the error too.
void IlvarWebStream::FinishStream()
{
    m_FileStream->Finish();
    if (!HasError() && m_FileStream->HasError())
        Fail(m_FileStream->GetError());
    m_Finished.store(true, std::memory_order_release);
}

// ---- The main thread ----

FileStream* IlvarWebStream::GetFileStream()
{
    Mutex::AutoLock lock(WebStreamMutex());
    return m_FileStream;
}

std::string IlvarWebStream::GetCacheURL()
{
    Mutex::AutoLock lock(WebStreamMutex());
    return m_CacheURL;
}

void IlvarWebStream::UpdateLevels()
{
    Mutex::AutoLock lock(WebStreamMutex());
    // A file stream exists only after the header was parsed, so passing this test also makes
    // m_Header ready to read.
    if (HasError() || m_FileStream == nullptr)
        return;
    const int levelCount = int(m_Header.levels.size());
    const int available = GetLevelsAvailable();
    int levels = available;
    // Continues from the published count, so the number of levels only grows. With level ends at
    // 1000 and 5000 and 3000 bytes processed, one level is available.
    while (levels < levelCount && SInt64(m_FileStream->GetProcessed()) >= SInt64(m_Header.levels[size_t(levels)].uncompressedEnd))
        ++levels;
    if (levels == available)
    {
        // An archive without levels has nothing to count: it is ready once its data is finished.
        if (levelCount == 0 && IsFinished())
        {
            m_Ready.store(true, std::memory_order_release);
            Unlink();
        }
        return;
    }
    // Levels of a stream that is not in memory are held back until the whole stream has finished.
    // For one in memory the directory must be read first; if that fails, nothing is published and
    // the next update tries again.
    if (!m_FileStream->IsInMemory())
    {
        if (!IsFinished())
            return;
    }
    else if (!ReadDirectoryFromBlocks(*m_FileStream, true))
        return;
    m_LevelsAvailable.store(levels, std::memory_order_release);
    // With three levels and one needed first, the stream is ready at the first level but stays
    // linked until the third.
    m_Ready.store(UInt32(levels) >= m_Header.levelsNeededFirst, std::memory_order_release);
    if (levels >= levelCount)
        Unlink();
}

// Failure counts as done, so callers must check HasError. With an expected CRC, levels that are
// ready early do not count until the stream has finished; a CRC of 0 lifts that wait.
bool IlvarWebStream::IsDone() const
{
    if (HasError())
        return true;
    if (m_ExpectedCRC == 0 || IsFinished())
        return IsReady();
    return false;
}

float IlvarWebStream::GetProgressForLevel(int level)
{
    const int levelCount = IsHeaderParsed() ? int(m_Header.levels.size()) : 0;
    if (level < 0 || level >= levelCount)
    {
        ErrorString("GetProgressForLevel level index is out of range");
        return 0.0f;
    }
    if (level < GetLevelsAvailable())
        return 1.0f;
    // With 250 bytes received and an end at 1000 the progress is 0.25. An end of 0 is answered
    // separately because it would divide by zero, and bytes beyond the level's end are clamped to
    // 1.
    const UInt32 compressedEnd = m_Header.levels[size_t(level)].compressedEnd;
    if (compressedEnd == 0)
        return 1.0f;
    const float progress = float(GetBytesReceived()) / float(compressedEnd);
    return std::clamp(progress, 0.0f, 1.0f);
}

float IlvarWebStream::GetProgress()
{
    if (!IsHeaderParsed())
        return 0.0f;
    // Levels are indexed from 0, so with two levels needed first the progress is that of index 1.
    return GetProgressForLevel(int(m_Header.levelsNeededFirst) - 1);
}

// Do not call this with the web-stream mutex held, since the download thread may need it before it
// can end. The update afterwards sees the final processed count.
void IlvarWebStream::WaitUntilProcessed()
{
    m_DownloadThread.WaitForExit(true);
    UpdateLevels();
}

void UpdateAllWebStreams()
{
    // Held for the whole walk, so no stream can be unlinked by another thread while it is visited.
    Mutex::AutoLock lock(WebStreamMutex());
    for (IlvarWebStream* stream = ListHead(); stream != nullptr;)
    {
        // A stream may unlink itself.
        IlvarWebStream* next = stream->m_Next;
        stream->UpdateLevels();
        stream = next;
    }
}

int GetLiveWebStreamCount()
{
    Mutex::AutoLock lock(WebStreamMutex());
    int count = 0;
    for (IlvarWebStream* stream = ListHead(); stream != nullptr; stream = stream->m_Next)
        ++count;
    return count;
}

int GetSpareWebStreamBlockCount()
{
    BlockPool& pool = Pool();
    Mutex::AutoLock lock(pool.mutex);
    return int(pool.spare.size());
}

// May run more than once: the list is cleared after the blocks are freed, and blocks released
// later fill the pool again.
void EmptyWebStreamBlockPool()
{
    BlockPool& pool = Pool();
    Mutex::AutoLock lock(pool.mutex);
    for (UInt8* block : pool.spare)
        FreeWithLabel(block, kMemFile);
    pool.spare.clear();
}
