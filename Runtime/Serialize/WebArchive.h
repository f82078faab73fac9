#pragma once
// Web archives: the one file in which the serialized files of an asset bundle travel or sit in the
// download cache. A big-endian header names the format ("IlvarWeb": the archive data is an LZMA
// stream; "IlvarRaw": stored as it is) and holds a table of per-level byte ranges; the archive data,
// decoded, is a directory of named files followed by their bytes.
//
// Here: the header parser, the directory reader, the LZMA stream header reader and the decoder
// (liblzma's raw LZMA1 decoder, used nowhere else), the dictionary allocator the decoders share,
// the archive check value (CRC-32), and the fixed-placement reader of uncompressed bundle files.
// Everything reads outside input: every count, size and offset is checked against the bytes given.
// Any thread; the dictionary allocator is guarded by its own mutex.

#include "Runtime/Serialize/SerializeTypes.h"

#include <cstddef>
#include <string>
#include <vector>

class CompressedFileStream;
class FileStream;

// The texts of a directory that cannot be read and of LZMA data that cannot be decoded.
extern const char kWebArchiveDirectoryError[];
extern const char kWebArchiveDecompressionError[];

// Decoded archive data is kept in blocks of this many bytes: byte x lies in block x / 102400 at
// x mod 102400. Serialized files are read straight out of them.
const size_t kWebArchiveBlockSize = 102400;
// One decoding step produces at most this many bytes.
const size_t kLzmaOutputBufferSize = 262144;
// Properties (5 bytes) and the little-endian decoded size (8 bytes) in front of the LZMA data.
const size_t kLzmaStreamHeaderSize = 13;

struct LevelRange
{
    // Bytes of archive data, counted from the end of the header as it arrives, needed for the level.
    UInt32 compressedEnd;
    // Bytes of decoded archive data needed for the level.
    UInt32 uncompressedEnd;
};

struct WebArchiveHeader
{
    UInt32 version = 0;
    // Not interpreted by the readers.
    std::string firstText;
    std::string secondText;
    UInt32 wordA = 0;
    // The archive data starts at this file offset.
    UInt32 headerSize = 0;
    // The whole file, header included; 0 for version 1.
    UInt32 completeFileSize = 0;
    // Levels that must be available before the archive counts as ready; at most the level count.
    UInt32 levelsNeededFirst = 0;
    std::vector<LevelRange> levels;
    bool complete = false;
    // "IlvarWeb".
    bool compressed = false;
};

enum WebArchiveHeaderResult
{
    kWebArchiveHeaderParsed = 0,
    kWebArchiveHeaderNeedsMoreData = 1,
    kWebArchiveHeaderInvalid = 2,
};

// Parses the header at the start of [begin, end): 0 parsed (the whole header is present), 1 more
// bytes are needed, 2 not a web archive or a header that cannot be valid. The signature is decided
// by the first bytes given: bytes that are not the start of either signature (with its NUL) are no
// web archive, however few.
int ParseWebArchiveHeader(WebArchiveHeader& header, const UInt8* begin, const UInt8* end);

// With result 1, what the parse waits for: at least `bytes` bytes in all and, with `terminator`, a
// NUL among the bytes after those given (one of the header's texts runs to their end). A caller fed
// the bytes piece by piece parses again only once they are there, and so examines each byte of a
// long text once.
struct WebArchiveHeaderNeed
{
    size_t bytes = 0;
    bool terminator = false;
};
int ParseWebArchiveHeader(WebArchiveHeader& header, const UInt8* begin, const UInt8* end, WebArchiveHeaderNeed* need);

// Each succeeds only when the value lies wholly before end, and then advances the cursor past it.
bool ReadBigEndianUInt32(const UInt8*& cursor, const UInt8* end, UInt32& value);
bool ReadCString(const UInt8*& cursor, const UInt8* end, std::string& value);

// Replaces the stream's entries by the directory at the start of the bytes (under the stream's
// mutex): 1 read, 0 failed with "Invalid Ilvar Web File (Can't read Directory)." as the stream's
// error. An entry whose offset + size does not fit in 32 bits makes the directory unreadable.
int ReadWebArchiveDirectory(FileStream& stream, const UInt8* bytes, size_t length);

// Reads the 13-byte LZMA stream header and makes the stream's decoder, its decoded size and its
// output buffer: the position after the header with length reduced by 13, or null with the error
// text stored in the stream. Download thread.
const UInt8* ReadLzmaStreamHeader(CompressedFileStream& stream, const UInt8* bytes, size_t& length);

// The LZMA decoder behind a compressed stream: liblzma's raw LZMA1 decoder, its dictionary from
// LzmaDictionaryAllocator. One thread at a time.
struct LzmaDecoder;
// 0 made; 2 no memory; 4 properties the decoder cannot use.
int LzmaAllocateDecoder(LzmaDecoder*& decoder, const UInt8 properties[5]);
// Decodes from input into output: capacity and inputCount go in as what is free and given, and
// come back as what was produced and consumed. 0 on success; once the stream's end marker has been
// decoded nothing more is produced or consumed.
int LzmaDecode(LzmaDecoder& decoder, UInt8* output, size_t& capacity, const UInt8* input, size_t& inputCount);
void LzmaFreeDecoder(LzmaDecoder* decoder);

// Requests of exactly 8388608 bytes (the dictionary of an 8 MB-dictionary stream) are served from
// one process-wide buffer, kept once made, while no other decoder holds it; everything else is an
// ordinary 16-byte aligned allocation. Any thread.
void* LzmaDictionaryAllocate(size_t size);
void LzmaDictionaryFree(void* pointer);
// Frees the shared buffer (the shut-down hook); it is made again on the next request.
void ReleaseSharedLzmaDictionary();
// How often the shared buffer was lent since start-up; tests only.
int GetSharedLzmaDictionaryLendCount();

// The archive check value: IEEE 802.3's CRC-32 as zlib computes it (reflected polynomial
// 0xEDB88320, preset 0xFFFFFFFF, result complemented).
UInt32 CRC32Begin();
UInt32 CRC32Update(UInt32 crc, const UInt8* bytes, size_t count);
UInt32 CRC32End(UInt32 crc);

// One file of an uncompressed bundle file: its bytes lie at [offset, offset + size) of the
// bundle file.
struct AssetBundleFileEntry
{
    std::string name;
    UInt32 offset;
    UInt32 size;
};

enum AssetBundleFileHeaderResult
{
    kBundleFileHeaderRead = 0,
    // Fewer than 43 bytes.
    kBundleFileHeaderTooShort = 1,
    // Not "IlvarRaw"; the signature read is given.
    kBundleFileNotUncompressed = 2,
    // A header field beyond the bytes read: refused without a message.
    kBundleFileHeaderUnreadable = 3,
};

// The fixed placements of an uncompressed bundle file ("IlvarRaw"): the first 43 bytes give the
// signature, the header size and the level count n; the level table starts at 43, complete file
// size at 43 + 8n and word B, the directory's byte count, at 47 + 8n. start holds at least the
// first 43 bytes of the file (fewer: kBundleFileHeaderTooShort).
int ReadAssetBundleFilePrefix(const UInt8* start, size_t count, std::string& signature, UInt32& headerSize, UInt32& levelCount);
// With the first headerSize bytes of the file: word B, when the level table, the complete file size
// and word B lie inside them.
bool ReadAssetBundleDirectorySize(const UInt8* header, size_t headerSize, UInt32 levelCount, UInt32& directorySize);
// The directory (file count, then name, offset, size per file; offsets from the header size) read
// from exactly its bytes; every field checked against its end. Offsets come back as file offsets
// (header size added); an entry that does not fit in 32 bits fails the read.
bool ParseAssetBundleDirectory(const UInt8* bytes, size_t length, UInt32 headerSize, std::vector<AssetBundleFileEntry>& entries);
