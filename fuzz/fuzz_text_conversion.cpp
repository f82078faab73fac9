// DEPS: ilvar_utilities
// UTF-8 to UTF-16 conversion and the text number parsers on arbitrary bytes.
#include "Runtime/Utilities/UTF8.h"
#include "Runtime/Utilities/Word.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<uint16_t> units;
    const std::string text(reinterpret_cast<const char*>(data), size);
    const bool converted = UTF8ToUTF16Array(text, units);
    if (units.size() > size || (!converted && !units.empty()))
        abort();

    // A target of every size up to one unit per byte, strict and lenient: nothing is written past it
    // and the cursors never run backwards or past their ends.
    for (size_t room = 0; room <= size && room < 8; ++room)
    {
        for (UTFConversionFlags flags : {kUTFStrictConversion, kUTFLenientConversion})
        {
            std::vector<uint16_t> target(room);
            const uint8_t* source = data;
            uint16_t* cursor = target.data();
            ConvertUTF8toUTF16(&source, data + size, &cursor, target.data() + room, flags);
            if (source < data || source > data + size || cursor < target.data() || cursor > target.data() + room)
                abort();
        }
    }

    // The parsers read zero-terminated text from a buffer that ends exactly at the terminator, so a
    // read past it is seen by the address sanitizer.
    std::unique_ptr<char[]> terminated(new char[size + 1]);
    memcpy(terminated.get(), data, size);
    terminated[size] = 0;
    ParseNumericVersion(terminated.get());
    size_t consumed = 0;
    StringToFloat(terminated.get(), &consumed);
    if (consumed > size)
        abort();
    StringToInt(terminated.get());
    std::vector<uint8_t> bytes(size / 2 + 1);
    HexStringToBytes(terminated.get(), size / 2, bytes.data());
    if (HexStringToBytes(terminated.get(), size / 2 + 1, bytes.data()))
        abort();
    std::vector<std::string> pieces;
    SplitString(text.data(), size, ',', pieces);
    return 0;
}
