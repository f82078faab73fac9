// DEPS: ilvar_serialize
// Web archive directories from arbitrary bytes, read from the blocks of a memory stream as the main
// thread reads them while data arrives and as the end of the data reads them: a read either fails
// with the directory error and lists nothing, or lists only entries whose bytes have all arrived; the
// CRC walk over the listed files stays inside the blocks.
#include "Runtime/Serialize/FileStream.h"
#include "Runtime/Serialize/WebArchive.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    // The first byte decides how much of the rest has arrived and whether a CRC is checked.
    const UInt8* bytes = data + 1;
    const size_t length = size - 1;
    const size_t arrived = length * (data[0] & 0x7F) / 0x7F;
    UncompressedFileStream stream;
    stream.SetExpectedSize(SInt32(length));
    stream.SetExpectedCRC((data[0] & 0x80) != 0 ? 0x12345678u : 0u);
    stream.Feed(bytes, arrived);
    const bool read = ReadDirectoryFromBlocks(stream, true);
    for (const FileEntry& entry : stream.GetEntries())
    {
        if (entry.begin > entry.end || entry.end > arrived || entry.blocks == nullptr)
            abort();
    }
    if (!read && (!stream.GetEntries().empty() || stream.HasError()))
        abort();
    stream.Feed(bytes + arrived, length - arrived);
    stream.Finish();
    if (stream.GetError() == "Invalid Ilvar Web File (Can't read Directory)." && !stream.GetEntries().empty())
        abort();
    for (const FileEntry& entry : stream.GetEntries())
    {
        if (entry.begin > entry.end || entry.end > length)
            abort();
    }
    return 0;
}
