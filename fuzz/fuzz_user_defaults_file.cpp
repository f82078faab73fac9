// DEPS: ilvar_platform_defaults ilvar_utilities z
// The user-defaults file decoder on arbitrary bytes: it refuses or accepts whole, and what it
// accepts encodes into a file that decodes to the same values. Inputs starting with an even byte
// get a fitting header (magic, version, size and checksum) so that the entries are explored too.
#include "Platform/Defaults/UserDefaultsFile.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <zlib.h>

namespace
{
void PutLittleEndian(std::string& bytes, size_t offset, uint64_t value, int count)
{
    for (int i = 0; i < count; ++i)
        bytes[offset + size_t(i)] = char(uint8_t(value >> (8 * i)));
}

std::string WithFittingHeader(const uint8_t* body, size_t size)
{
    std::string bytes("ILVARDEF", 8);
    bytes.append(16, '\0');
    bytes.append(reinterpret_cast<const char*>(body), size);
    PutLittleEndian(bytes, 8, 1, 4);
    PutLittleEndian(bytes, 16, size, 8);
    const uLong crc = crc32(0L, reinterpret_cast<const Bytef*>(bytes.data()) + 16, uInt(bytes.size() - 16));
    PutLittleEndian(bytes, 12, crc, 4);
    return bytes;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const std::string input = (data[0] & 1) == 0 ? WithFittingHeader(data + 1, size - 1) : std::string(reinterpret_cast<const char*>(data + 1), size - 1);
    UserDefaultsDictionary values;
    std::string reason;
    if (!DecodeUserDefaultsFile(reinterpret_cast<const uint8_t*>(input.data()), input.size(), values, reason))
    {
        if (!values.empty() || reason.empty())
            abort();
        return 0;
    }
    const std::string again = EncodeUserDefaultsFile(values);
    UserDefaultsDictionary reread;
    if (!DecodeUserDefaultsFile(reinterpret_cast<const uint8_t*>(again.data()), again.size(), reread, reason) || reread != values)
        abort();
    return 0;
}
