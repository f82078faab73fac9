// DEPS: ilvar_platform_defaults ilvar_utilities
// The user-defaults file decoder on arbitrary bytes: it refuses or accepts whole, and what it
// accepts encodes back to the same bytes.
#include "Platform/Defaults/UserDefaultsFile.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    UserDefaultsDictionary values;
    std::string reason;
    if (!DecodeUserDefaultsFile(data, size, values, reason))
    {
        if (!values.empty() || reason.empty())
            abort();
        return 0;
    }
    const std::string again = EncodeUserDefaultsFile(values);
    if (again.size() != size || std::memcmp(again.data(), data, size) != 0)
        abort();
    return 0;
}
