#pragma once
// The file streams a web stream feeds with the archive data of a web archive (the bytes after its
// header), and that keep the directory of the archive's files: decoded from LZMA or stored, kept in
// memory (in 102400-byte blocks that never move, so the persistent manager reads files straight out
// of them) or written into the download cache (Runtime/Misc/FileStreamDiskCache.h).
//
// Threads: the web stream's download thread alone feeds and finishes a stream. The main thread
// reads the directory from the blocks while data still arrives and reads the entries, the error
// text and the processed count; the stream's mutex guards the entries and the error text, and the
// processed count and the block table are published atomically.

#include "Runtime/Serialize/SerializeTypes.h"
#include "Runtime/Threads/Mutex.h"

#include <atomic>
#include <string>
#include <vector>

struct LzmaDecoder;

// One file of the archive: its bytes are [begin, end) of the archive data.
struct FileEntry
{
    std::string name;
    UInt32 end;
    // The blocks holding the archive data, or null (streams written to the cache).
    UInt8** blocks;
    UInt32 begin;
};

class FileStream
{
public:
    enum Kind
    {
        kCompressedMemory = 0,
        kCompressedDiskCache = 1,
        kUncompressedMemory = 2,
        kUncompressedDiskCache = 3,
    };

    FileStream() = default;
    FileStream(const FileStream&) = delete;
    FileStream& operator=(const FileStream&) = delete;

    // Records one directory entry. Called with the stream's mutex held (by the directory reader).
    virtual void AddFile(const std::string& name, UInt32 begin, UInt32 end) = 0;
    virtual ~FileStream();
    // The end of the data.
    virtual void Finish() = 0;
    // The next bytes of archive data (the header excluded).
    virtual void Feed(const UInt8* bytes, size_t count) = 0;
    virtual int GetKind() const = 0;
    // Bytes the archive data must reach.
    virtual SInt32 GetSize() const = 0;
    // Bytes of archive data processed so far; any thread.
    virtual SInt32 GetProcessed() const = 0;

    // The blocks of streams kept in memory (null until the first data, and for the cache streams).
    // Any thread.
    UInt8** GetBlockTable() const { return m_BlockTable.load(std::memory_order_acquire); }
    bool IsInMemory() const { return GetKind() == kCompressedMemory || GetKind() == kUncompressedMemory; }

    // Checks the CRC-32 of the files held in memory blocks against the stream's expected CRC (0: no
    // check); a mismatch becomes the stream's error.
    static void CheckCRC(FileStream& stream);

    // Copies, under the mutex; any thread.
    std::vector<FileEntry> GetEntries();
    std::string GetError();
    bool HasError();
    void SetError(const std::string& error);
    void ClearError();

    UInt32 GetExpectedCRC() const { return m_ExpectedCRC; }
    void SetExpectedCRC(UInt32 crc) { m_ExpectedCRC = crc; }

    // For the directory reader: it holds the mutex while it replaces the entries.
    Mutex& GetMutex() { return m_Mutex; }
    std::vector<FileEntry>& EntriesLocked() { return m_Entries; }
    void SetErrorLocked(const std::string& error) { m_Error = error; }

protected:
    // Memory streams: the table of blocks, made at the first data and owned by the stream with
    // the blocks the data has reached. False (the failure printed and stored as the error) when
    // memory runs out.
    bool AllocateBlocks(size_t blockCount);
    void FreeBlocks();
    size_t GetBlockCount() const { return m_BlockCount; }
    // A memory stream lists only files whose bytes have all been processed; each points at the
    // blocks. The caller holds the mutex.
    void AddFileInBlocks(const std::string& name, UInt32 begin, UInt32 end);
    // Copies count bytes to archive offset position, split at block boundaries, making the blocks
    // they reach first; the table must cover them. False (the failure printed and stored as the
    // error) when a block cannot be made.
    bool CopyIntoBlocks(size_t position, const UInt8* bytes, size_t count);

    std::vector<FileEntry> m_Entries;
    std::string m_Error;
    UInt32 m_ExpectedCRC = 0;
    Mutex m_Mutex;

private:
    std::atomic<UInt8**> m_BlockTable{nullptr};
    size_t m_BlockCount = 0;
};

// Decodes an LZMA stream ("IlvarWeb" archives); what one decoding step produced goes to StoreOutput.
class CompressedFileStream : public FileStream
{
public:
    CompressedFileStream();
    ~CompressedFileStream() override;

    void Finish() override;
    void Feed(const UInt8* bytes, size_t count) override;
    SInt32 GetSize() const override { return m_DecodedSize; }
    SInt32 GetProcessed() const override { return m_Processed.load(std::memory_order_acquire); }

    // Takes the count bytes one decoding step left at the start of the output buffer; they belong at
    // archive offset GetProcessed().
    virtual void StoreOutput(size_t count) = 0;

    // Set by ReadLzmaStreamHeader.
    void SetDecoder(LzmaDecoder* decoder, SInt32 decodedSize, UInt8* output);
    bool IsDecoderReady() const { return m_DecoderReady; }

protected:
    void Decompress(const UInt8* bytes, size_t count);
    // Frees the decoder and the output buffer.
    void ReleaseDecoder();
    const UInt8* GetOutput() const { return m_Output; }

private:
    bool m_DecoderReady = false;
    LzmaDecoder* m_Decoder = nullptr;
    SInt32 m_DecodedSize = 0;
    std::atomic<SInt32> m_Processed{0};
    UInt8* m_Output = nullptr;
};

// Kind 0: decoded data in memory blocks.
class CompressedFileStreamMemory : public CompressedFileStream
{
public:
    ~CompressedFileStreamMemory() override;
    // Only entries whose bytes have all been decoded.
    void AddFile(const std::string& name, UInt32 begin, UInt32 end) override;
    // The directory from the blocks, the CRC check, then the decoder is released.
    void Finish() override;
    int GetKind() const override { return kCompressedMemory; }
    void StoreOutput(size_t count) override;
};

// Kind 2: stored archive data copied into memory blocks.
class UncompressedFileStream : public FileStream
{
public:
    ~UncompressedFileStream() override;
    void AddFile(const std::string& name, UInt32 begin, UInt32 end) override;
    void Finish() override;
    void Feed(const UInt8* bytes, size_t count) override;
    int GetKind() const override { return kUncompressedMemory; }
    SInt32 GetSize() const override { return m_ExpectedSize; }
    SInt32 GetProcessed() const override { return m_Processed.load(std::memory_order_acquire); }

    // Complete file size minus header size (negative for version 1 archives); set before the first
    // Feed.
    void SetExpectedSize(SInt32 size) { m_ExpectedSize = size; }

protected:
    SInt32 m_ExpectedSize = 0;
    std::atomic<SInt32> m_Processed{0};
};

// Reads the directory from block 0 (at most the first 102400 processed bytes) of a memory stream;
// without a block table it succeeds. With forgetError an error the attempt produced is cleared
// when the stream had none before: an incomplete directory is tried again later. Any thread.
bool ReadDirectoryFromBlocks(FileStream& stream, bool forgetError);
