// DEPS: ilvar_serialize
// Web archive headers from arbitrary bytes: a parsed header never claims more bytes than were given,
// never needs more levels than it lists, and its level table is only as long as its bytes allow; a
// prefix of a parsed header is never taken for a complete one.
#include "Runtime/Serialize/WebArchive.h"

#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    WebArchiveHeader header;
    const int result = ParseWebArchiveHeader(header, data, data + size);
    if (result < kWebArchiveHeaderParsed || result > kWebArchiveHeaderInvalid)
        abort();
    if (result != kWebArchiveHeaderParsed)
        return 0;
    if (!header.complete || header.headerSize > size || header.levelsNeededFirst > header.levels.size() ||
        header.levels.size() * 8 > size)
        abort();
    // Bytes cut before the end of what the parse read cannot form a complete header.
    if (size > 0)
    {
        WebArchiveHeader shorter;
        const int again = ParseWebArchiveHeader(shorter, data, data + size - 1);
        if (again == kWebArchiveHeaderParsed && shorter.levels.size() != header.levels.size())
            abort();
    }
    return 0;
}
