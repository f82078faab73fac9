// DEPS: ilvar_graphics
// The PVRTC decoder on arbitrary block data and sizes: it never reads past the source it was
// given nor writes past width × height pixels.
#include "Runtime/Graphics/DecompressPVRTC.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 3)
        return 0;
    const int format = 28 + data[0] % 8;
    const int width = data[1] % 70 - 2;
    const int height = data[2] % 70 - 2;
    // An exact copy, so that the sanitizer sees any read past the source's end.
    const std::vector<uint8_t> source(data + 3, data + size);
    const size_t pixels = width > 0 && height > 0 ? size_t(width) * size_t(height) : 0;
    std::vector<uint8_t> destination(pixels * 4);
    const bool decoded = DecompressPVRTC(format, width, height, source.data(), source.size(), destination.data());
    if (decoded && (format < 30 || format > 33))
        abort();
    return 0;
}
