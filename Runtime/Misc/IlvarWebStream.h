#pragma once
// A web stream turns the bytes of a web archive, as they arrive, into files the persistent manager
// loads: any thread queues downloaded bytes in 131072-byte blocks; the stream's download thread
// parses the header from the first block, makes the file stream the archive needs (decoded or
// stored, in memory or into the download cache when a cache URL is given), feeds it and finishes it
// once the last byte has come. The main thread updates every live stream once per frame
// (UpdateAllWebStreams) to count the levels whose data is usable; readiness and progress follow.
//
// Threads: FeedDownloadedData from one producer thread at a time; the download thread alone
// processes blocks; UpdateLevels, IsDone and the progress queries on the main thread (the asset
// bundle request also updates from the loading thread). The web-stream mutex (process-wide,
// recursive) guards the list of streams, every reference count and the making and deleting of file
// streams; the queue mutex guards the queue only. Flags and counters read across threads are atomic.

#include "Runtime/Serialize/SerializeTypes.h"
#include "Runtime/Serialize/WebArchive.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Threads/Thread.h"

#include <atomic>
#include <list>
#include <string>

class FileStream;

class IlvarWebStream
{
public:
    // Data blocks queued for the download thread.
    static constexpr size_t kDataBlockSize = 131072;
    // A stream holds at most this many blocks queued or being processed; producers wait beyond.
    static constexpr int kMaximumBlocksHeld = 9;

    // Starts the download thread and links the stream into the list; reference count 0 (the creator
    // retains it). A cache URL (null or empty for none) writes the archive into the download cache.
    IlvarWebStream(const char* cacheURL, int cacheVersion, UInt32 expectedCRC);
    IlvarWebStream(const IlvarWebStream&) = delete;
    IlvarWebStream& operator=(const IlvarWebStream&) = delete;

    void Retain();
    // Destroys the stream when the count drops to 0 or below.
    void Release();

    // Queues the bytes (waiting while the stream holds nine blocks; nothing more is copied once the
    // stream has failed); final marks all data fed. Returns final.
    bool FeedDownloadedData(const UInt8* bytes, size_t count, bool final);

    // Main thread.
    bool IsDone() const;
    // 0 until the header is parsed, then the progress of the last level needed first.
    float GetProgress();
    float GetProgressForLevel(int level);
    void UpdateLevels();
    // Blocks until the download thread has ended (all data processed, or a failure), then updates
    // the levels. Only when all data has been or will be fed by another thread.
    void WaitUntilProcessed();

    // The file stream made at the first block; null before. Read it once the stream is done.
    FileStream* GetFileStream();
    bool HasError() const { return m_Error.load(std::memory_order_acquire); }
    // Set before the error flag and never changed afterwards.
    const std::string& GetError() const { return m_ErrorText; }
    bool IsFinished() const { return m_Finished.load(std::memory_order_acquire); }
    bool IsHeaderParsed() const { return m_HeaderParsed.load(std::memory_order_acquire); }
    // Only once IsHeaderParsed.
    const WebArchiveHeader& GetHeader() const { return m_Header; }
    int GetLevelsAvailable() const { return m_LevelsAvailable.load(std::memory_order_acquire); }
    bool IsReady() const { return m_Ready.load(std::memory_order_acquire); }
    SInt32 GetBytesReceived() const { return m_BytesReceived.load(std::memory_order_acquire); }
    // Empty once a disk-cache stream that failed on its first data was replaced by a memory stream.
    std::string GetCacheURL();
    int GetCacheVersion() const { return m_CacheVersion; }
    // The bundle made from the stream's files (main thread).
    SInt32 GetAssetBundleInstanceID() const { return m_AssetBundleInstanceID; }
    void SetAssetBundleInstanceID(SInt32 instanceID) { m_AssetBundleInstanceID = instanceID; }
    // Priority kinds as Thread::SetPriority takes them.
    void SetThreadPriority(int priority) { m_DownloadThread.SetPriority(priority); }
    int GetBlocksHeld() const { return m_BlocksHeld.load(std::memory_order_acquire); }

private:
    struct QueuedBlock
    {
        size_t fill;
        UInt8* block;
    };

    ~IlvarWebStream();

    static int32_t DownloadThread(void* stream);
    bool ProcessBlock(const UInt8* data, size_t count);
    bool ParseHeader(const UInt8*& data, size_t& count);
    void CreateFileStream();
    // False (with "Bad file length.") when the processed count differs from the size.
    bool CheckFileLength();
    void FinishStream();
    void Fail(const std::string& error);
    UInt8* AcquireDataBlock();
    void ReleaseDataBlock(UInt8* block);
    void Unlink();

    friend void UpdateAllWebStreams();
    friend int GetLiveWebStreamCount();

    IlvarWebStream* m_Previous = nullptr;
    IlvarWebStream* m_Next = nullptr;
    bool m_Linked = false;
    std::atomic<int> m_BlocksHeld{0};
    std::string m_CacheURL;
    int m_CacheVersion;
    std::atomic<int> m_LevelsAvailable{0};
    int m_ReferenceCount = 0;
    std::atomic<SInt32> m_BytesReceived{0};
    SInt32 m_AssetBundleInstanceID = 0;
    UInt32 m_ExpectedCRC;
    std::atomic<bool> m_Ready{false};
    std::atomic<bool> m_HeaderParsed{false};
    std::atomic<bool> m_Stop{false};
    std::atomic<bool> m_AllDataFed{false};
    std::atomic<bool> m_Finished{false};
    std::atomic<bool> m_Error{false};
    std::string m_ErrorText;
    WebArchiveHeader m_Header;
    Thread m_DownloadThread;
    FileStream* m_FileStream = nullptr;
    std::list<QueuedBlock> m_Queue;
    Mutex m_QueueMutex;
};

// Every live stream whose levels are not all available yet; once per frame from the frame loop.
void UpdateAllWebStreams();
// Streams still updated each frame; tests.
int GetLiveWebStreamCount();
// Spare data blocks kept for reuse (at most four); tests.
int GetSpareWebStreamBlockCount();
// Frees the spare blocks (at exit).
void EmptyWebStreamBlockPool();
