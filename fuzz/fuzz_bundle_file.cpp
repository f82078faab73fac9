// DEPS: ilvar_serialize
// Uncompressed bundle files from arbitrary bytes, read through the fixed placements as the bundle
// loader reads them: every size comes from the file and is checked against the bytes before use;
// directory entries stay inside 32 bits.
#include "Runtime/Serialize/WebArchive.h"

#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string signature;
    UInt32 headerSize = 0;
    UInt32 levelCount = 0;
    if (ReadAssetBundleFilePrefix(data, size, signature, headerSize, levelCount) != kBundleFileHeaderRead)
        return 0;
    if (signature != "IlvarRaw")
        abort();
    // As the loader does: the header and the directory are read only when the file holds them.
    UInt32 directorySize = 0;
    if (headerSize > size || !ReadAssetBundleDirectorySize(data, headerSize, levelCount, directorySize) ||
        UInt64(headerSize) + directorySize > size)
        return 0;
    std::vector<AssetBundleFileEntry> entries;
    if (!ParseAssetBundleDirectory(data + headerSize, directorySize, headerSize, entries))
    {
        if (!entries.empty())
            abort();
        return 0;
    }
    for (const AssetBundleFileEntry& entry : entries)
    {
        if (entry.offset < headerSize || UInt64(entry.offset) + entry.size > std::numeric_limits<UInt32>::max())
            abort();
    }
    return 0;
}
