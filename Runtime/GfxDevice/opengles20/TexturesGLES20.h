#pragma once
// How the OpenGL ES 2.0 device takes each texture format: natively (compressed or not), or converted
// or decompressed in software into its fallback format first. Main thread only.

#include "Runtime/GfxDevice/GfxDeviceTypes.h"

#include <cstddef>

struct UploadFormatChoice
{
    int uploadFormat;
    bool compressed; // sent with glCompressedTexImage2D
    bool decompress; // decoded in software into RGBA32 first
};

// Native when the device has a GL format for the code and the capabilities mark it; otherwise the
// fallback format, and for the compressed family decompression with its console warning (printed on
// every call).
UploadFormatChoice ChooseUploadFormat(int format);

// The byte count glCompressedTexImage2D receives for a level (whole 4 x 4 blocks, PVRTC minimums).
int GetCompressedUploadSize(int width, int height, int format);

// The one scratch block of an upload (texture memory label), grown when a level needs more.
class TextureUploadScratch
{
public:
    TextureUploadScratch() = default;
    TextureUploadScratch(const TextureUploadScratch&) = delete;
    TextureUploadScratch& operator=(const TextureUploadScratch&) = delete;
    ~TextureUploadScratch();
    // Null when the block cannot be had.
    UInt8* Get(size_t bytes);

private:
    UInt8* data = nullptr;
    size_t capacity = 0;
};

// The pixels one level goes up with: decoded in software (into RGBA32, the scratch sized for the
// level padded to whole decoder blocks), converted into the upload format, or the stored level
// itself. Null when no scratch memory could be had.
const UInt8* PrepareUploadLevel(const UInt8* source, int width, int height, int format, const UploadFormatChoice& choice,
                                TextureUploadScratch& scratch);
