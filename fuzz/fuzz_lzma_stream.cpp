// DEPS: ilvar_serialize
// LZMA-coded archive data from arbitrary bytes, fed in pieces to a memory stream as the download
// thread feeds it: a bad stream header or coded data ends in an error text; nothing is decoded past
// the decoded size; the directory lists only decoded files. Streams that would need more than a
// few megabytes (their decoded size or dictionary) are left out to keep the runs fast.
#include "Runtime/Serialize/FileStream.h"
#include "Runtime/Serialize/WebArchive.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1 + kLzmaStreamHeaderSize)
        return 0;
    const UInt8* stream = data + 1;
    const size_t length = size - 1;
    const UInt32 dictionary = UInt32(stream[1]) | (UInt32(stream[2]) << 8) | (UInt32(stream[3]) << 16) | (UInt32(stream[4]) << 24);
    const UInt32 decoded = UInt32(stream[5]) | (UInt32(stream[6]) << 8) | (UInt32(stream[7]) << 16) | (UInt32(stream[8]) << 24);
    if (dictionary > (16u << 20) || decoded > (4u << 20))
        return 0;
    // The first byte picks the size of the pieces.
    const size_t piece = 1 + data[0] * 37;
    CompressedFileStreamMemory memory;
    for (size_t at = 0; at < length; at += piece)
        memory.Feed(stream + at, std::min(piece, length - at));
    if (memory.GetProcessed() < 0 || (memory.IsDecoderReady() && memory.GetProcessed() > memory.GetSize()))
        abort();
    memory.Finish();
    for (const FileEntry& entry : memory.GetEntries())
    {
        if (entry.begin > entry.end || SInt64(entry.end) > memory.GetProcessed())
            abort();
    }
    return 0;
}
