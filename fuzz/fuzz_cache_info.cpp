// DEPS: ilvar_misc
// The download cache's "__info" texts from arbitrary bytes: an archive's file list is accepted only
// with at least as many names as it counts, each a name the cached folder may hold, and nothing is
// reserved for a count the text does not back.
#include "Runtime/Misc/CachingManager.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    SInt32 time = 0;
    std::vector<std::string> names;
    if (ParseCachedFolderInfo(text, &time, &names))
    {
        if (names.size() > size)
            abort();
        for (const std::string& name : names)
        {
            if (!IsValidCachedFileName(name))
                abort();
        }
    }
    // Without names the same text needs no more than its three lines.
    if (ParseCachedFolderInfo(text, &time, &names) && !ParseCachedFolderInfo(text, nullptr, nullptr))
        abort();
    SInt64 expiration = 0;
    SInt64 oldest = 0;
    ParseCacheInfo(text, &expiration, &oldest);
    IsValidCachedFileName(text);
    return 0;
}
