// DEPS: ilvar_graphics ilvar_baseclasses
// Album photos and images at paths that the general plugin scales into JPEG files: PNG or JPEG bytes
// from outside, decoded to pixels, scaled and encoded again. No read past the input; a success
// decodes back to the size asked for.
#include "Runtime/Graphics/Image.h"
#include "Runtime/Graphics/ImageDecoding.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    // The first two bytes pick the size asked for.
    const int width = 1 + (data[0] & 63);
    const int height = 1 + (data[1] & 63);
    const std::vector<uint8_t> file(data + 2, data + size);
    std::vector<uint8_t> jpeg;
    if (!ScaleImageFileToJPEG(file, width, height, 50, jpeg))
        return 0;
    Image decoded;
    if (!DecodeImageFilePixels(jpeg.data(), jpeg.size(), decoded) || decoded.GetWidth() != width || decoded.GetHeight() != height)
        abort();
    return 0;
}
