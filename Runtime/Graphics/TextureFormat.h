#pragma once
// Texture format codes and the byte sizes of pixels, rows, levels and mip chains. The codes are
// stored unchanged in serialized textures, so the numbers are part of the asset format. Pure
// functions over constant tables (the size refusals log); any thread.

#include <cstdint>

enum TextureFormat
{
    kTexFormatAlpha8 = 1,
    kTexFormatARGB4444 = 2,
    kTexFormatRGB24 = 3,
    kTexFormatRGBA32 = 4,
    kTexFormatARGB32 = 5,
    kTexFormatARGBFloat = 6,
    kTexFormatRGB565 = 7,
    kTexFormatRGB24Alias = 8, // same layout as RGB24
    kTexFormatAlpha16 = 9,
    kTexFormatDXT1 = 10,
    kTexFormatDXT3 = 11,
    kTexFormatDXT5 = 12,
    kTexFormatRGBA4444 = 13,
    kTexFormatPVRTC_RGB2 = 30,
    kTexFormatPVRTC_RGBA2 = 31,
    kTexFormatPVRTC_RGB4 = 32,
    kTexFormatPVRTC_RGBA4 = 33,
    kTexFormatETC_RGB4 = 34,
    kTexFormatATC_RGB4 = 35,
    kTexFormatATC_RGBA8 = 36,
    kTexFormatBGRA32 = 37,
    // 38-40: compressed data whose size does not follow from the dimensions (no storage rule,
    // no device mapping, no decoder here).
    kTexFormatVariableSizeFirst = 38,
    kTexFormatVariableSizeLast = 40,
};

// Bytes per pixel; 0 for compressed and invalid codes.
int GetBytesFromTextureFormat(int format);
// width x bytes per pixel (0 for compressed formats: use CalculateImageSize; 0 for a negative width).
int64_t GetRowBytesFromWidthAndFormat(int width, int format);
// The largest pixel of any format; image buffers are allocated this much larger than their pixels.
int GetMaxBytesPerPixel();
bool IsValidTextureFormat(int format);
bool IsCompressedTextureFormat(int format);
// Whether the pixel converter and image views take the format (1-8, 13, 37).
bool IsConvertibleTextureFormat(int format);
// Device sizes are rounded up to a multiple of this (4 for the 4x4 block formats, else 1).
int GetTextureSizeAlignment(int format);
// Software decompression treats a level as at least this wide and high, padded to a multiple of it.
int GetTextureDecompressionBlockSize(int format);

// Level and chain sizes are computed in 64 bits. One larger than this, the largest block the memory
// manager serves, cannot be texture data: it is refused with an error and answered as 0. Negative
// sides count as 0.
constexpr int64_t kMaxTextureDataSize = 0x7FFFFFFF;

// Bytes of one level.
int64_t CalculateImageSize(int width, int height, int format);
// Bytes of levels 0 to levelCount-1: the offset of level levelCount in a mip chain.
int64_t CalculateMipMapOffset(int width, int height, int format, int levelCount);
// Bytes of the whole chain down to 1 x 1.
int64_t CalculateImageMipMapSize(int width, int height, int format);
// The largest floor(log2) of the three sides plus 1 (floor(log2(0)) counts as -1).
int CalculateMipMapCount3D(int width, int height, int depth);
// The level of a width x height chain whose size corresponds to destWidth x destHeight (never < 0).
int GetMipLevelForSize(int width, int height, int destWidth, int destHeight);
