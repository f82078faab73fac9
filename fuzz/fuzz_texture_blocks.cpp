// DEPS: ilvar_graphics
// The software decoders of the compressed texture formats (DXT, ETC1, ATC, PVRTC) on arbitrary
// block data and level sizes: a level reads only the bytes its size gives it (ETC levels whose
// sides are not multiples of 4 store fewer bytes than their blocks) and writes only its pixels.
// Pixel reads of DXT levels go through the image routines' block addressing.
#include "Runtime/Graphics/Image.h"
#include "Runtime/Graphics/TextureDecompression.h"
#include "Runtime/Graphics/TextureFormat.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

namespace
{
const int kFormats[] = {10, 11, 12, 30, 31, 32, 33, 34, 35, 36};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 3)
        return 0;
    const int format = kFormats[data[0] % (sizeof(kFormats) / sizeof(kFormats[0]))];
    const int width = data[1] % 40 + 1;
    const int height = data[2] % 40 + 1;
    const size_t levelBytes = size_t(CalculateImageSize(width, height, format));
    if (size - 3 < levelBytes)
        return 0;
    // An exact copy of the level, so that the sanitizer sees any read past it.
    const std::vector<uint8_t> level(data + 3, data + 3 + levelBytes);
    std::vector<uint8_t> pixels(size_t(width) * size_t(height) * 4);
    const int block = GetTextureDecompressionBlockSize(format);
    if (!DecompressNativeTextureFormat(format, width, height, level.data(), width + block, height + block, pixels.data()))
        __builtin_trap();
    if (format <= 12)
    {
        std::vector<ColorRGBAf> colors(size_t(width) * size_t(height));
        GetImagePixels(level.data(), width, height, format, 0, 0, width, height, colors.data());
        GetImagePixelBilinear(level.data(), width, height, format, data[1] & 1, 0.7f, 0.3f);
        GetImagePixel32(level.data(), width, height, format, false, -3, 77);
    }
    return 0;
}
