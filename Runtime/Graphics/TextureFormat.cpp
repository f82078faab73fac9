/*
 * Classifies texture format codes and computes the byte sizes that storage and decoding rely on.
 * LevelSize holds the storage rule of each format and saturates instead of overflowing;
 * CalculateImageSize and CalculateMipMapOffset build on it and pass their totals through
 * RefuseOversize, which turns anything over the limit into a logged 0. Callers therefore have to
 * treat 0 as having no usable size.
 */
#include "Runtime/Graphics/TextureFormat.h"

#include "Runtime/Utilities/Format.h"
#include "Runtime/Utilities/LogAssert.h"

#include <algorithm>

namespace
{
// Indexed by format code; compressed and unused codes hold 0.
const int kBytesPerPixel[41] = {
    0, 1, 2, 3, 4, 4, 16, 2, 3, 2, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
};

// Answers -1 for 0 or less, which makes the mip count of an all-zero size come out as 0. 5 gives
// 2.
int FloorLog2(int value)
{
    if (value <= 0)
        return -1;
    int result = 0;
    while (value > 1)
    {
        value >>= 1;
        ++result;
    }
    return result;
}

// The shift is capped at 31 because shifting an int by 32 or more is undefined. A side of 5 runs
// 5, 2, 1 and then stays at 1.
int FormatMipSide(int side, int level)
{
    return std::max(1, side >> std::min(level, 31));
}

// Returns 64 bits so that callers multiply in 64 bits or wider rather than in int.
int64_t Side(int side)
{
    return side > 0 ? side : 0;
}

// A size equal to the limit still passes. For a mip chain the logged figure can be below the true
// size, since the caller caps each level and stops early.
int64_t RefuseOversize(int width, int height, int format, int64_t bytes, const char* what)
{
    if (bytes <= kMaxTextureDataSize)
        return bytes;
    ErrorString(Format("Texture %s of %d x %d in format %d needs %lld bytes, more than texture data can hold; the size is refused", what, width,
                       height, format, static_cast<long long>(bytes)));
    return 0;
}

// Sides of up to 2^31 - 1 and 16 bytes a pixel reach 2^66 bytes: the products are taken in 128 bits
// and answered up to the largest 64-bit value.
int64_t LevelSize(int width, int height, int format)
{
    typedef unsigned __int128 Wide;
    const Wide w = Wide(Side(width));
    const Wide h = Wide(Side(height));
    const Wide blocks = ((w + 3) / 4) * ((h + 3) / 4);
    Wide bytes;
    switch (format)
    {
    case kTexFormatDXT1:
    case kTexFormatATC_RGB4: bytes = blocks * 8; break;
    case kTexFormatDXT3:
    case kTexFormatDXT5:
    case kTexFormatATC_RGBA8: bytes = blocks * 16; break;
    // PVRTC stores at least 16 x 8 (2 bpp) or 8 x 8 (4 bpp) pixels; ETC at least one 4 x 4 block,
    // without rounding the sides to whole blocks.
    case kTexFormatPVRTC_RGB2:
    // Small levels are charged the minimum: 4 x 4 counts as 16 x 8, (16 * 2 * 8 + 7) / 8 = 32
    // bytes. The + 7 rounds bits up to whole bytes.
    case kTexFormatPVRTC_RGBA2: bytes = (std::max<Wide>(w, 16) * 2 * std::max<Wide>(h, 8) + 7) / 8; break;
    case kTexFormatPVRTC_RGB4:
    case kTexFormatPVRTC_RGBA4: bytes = (std::max<Wide>(w, 8) * 4 * std::max<Wide>(h, 8) + 7) / 8; break;
    case kTexFormatETC_RGB4: bytes = (std::max<Wide>(w, 4) * 4 * std::max<Wide>(h, 4) + 7) / 8; break;
    default:
        if (format >= kTexFormatVariableSizeFirst && format <= kTexFormatVariableSizeLast)
            return 0;
        bytes = h * w * Wide(GetBytesFromTextureFormat(format));
        break;
    }
    return bytes > Wide(INT64_MAX) ? INT64_MAX : int64_t(bytes);
}
} // namespace

int GetBytesFromTextureFormat(int format)
{
    // Tested ahead of the lookup because the table holds 0 at this code.
    if (format == kTexFormatBGRA32)
        return 4;
    if (format < 0 || format > 40)
        return 0;
    return kBytesPerPixel[format];
}

int64_t GetRowBytesFromWidthAndFormat(int width, int format)
{
    return Side(width) * GetBytesFromTextureFormat(format);
}

int GetMaxBytesPerPixel()
{
    return 16;
}

// Codes 14 to 29 are a gap and are rejected along with 0 and negative values.
bool IsValidTextureFormat(int format)
{
    return (format >= 1 && format <= 13) || (format >= 30 && format <= 40);
}

bool IsCompressedTextureFormat(int format)
{
    return (format >= kTexFormatDXT1 && format <= kTexFormatDXT5) || (format >= kTexFormatPVRTC_RGB2 && format <= kTexFormatATC_RGBA8) ||
           (format >= kTexFormatVariableSizeFirst && format <= kTexFormatVariableSizeLast);
}

bool IsConvertibleTextureFormat(int format)
{
    return (format >= kTexFormatAlpha8 && format <= kTexFormatRGB24Alias) || format == kTexFormatRGBA4444 || format == kTexFormatBGRA32;
}

int GetTextureSizeAlignment(int format)
{
    if ((format >= kTexFormatDXT1 && format <= kTexFormatDXT5) || (format >= kTexFormatETC_RGB4 && format <= kTexFormatATC_RGBA8))
        return 4;
    return 1;
}

// For PVRTC this is the minimum width LevelSize charges for, although the device alignment of
// those formats is 1.
int GetTextureDecompressionBlockSize(int format)
{
    switch (format)
    {
    case kTexFormatPVRTC_RGB2:
    case kTexFormatPVRTC_RGBA2: return 16;
    case kTexFormatPVRTC_RGB4:
    case kTexFormatPVRTC_RGBA4: return 8;
    default: return GetTextureSizeAlignment(format);
    }
}

int64_t CalculateImageSize(int width, int height, int format)
{
    return RefuseOversize(width, height, format, LevelSize(width, height, format), "level");
}

int64_t CalculateMipMapOffset(int width, int height, int format, int levelCount)
{
    if (width <= 0 || height <= 0 || levelCount <= 0)
        return 0;
    // At most 32 levels of at most 2^62 bytes each: the sum cannot overflow once each level is
    // below 2^58, and a larger level is past the limit on its own.
    int64_t offset = 0;
    // Capping a level at one byte over the limit is enough to trigger the refusal and keeps the
    // sum below 2^32. For 4 x 4 RGBA32 and three levels the offsets add up as 64 + 16 + 4 = 84.
    for (int level = 0; level < levelCount && offset <= kMaxTextureDataSize; ++level)
        offset += std::min<int64_t>(LevelSize(FormatMipSide(width, level), FormatMipSide(height, level), format), kMaxTextureDataSize + 1);
    return RefuseOversize(width, height, format, offset, "mip chain");
}

int64_t CalculateImageMipMapSize(int width, int height, int format)
{
    // A depth of 1 has logarithm 0, so it does not raise the level count.
    return CalculateMipMapOffset(width, height, format, CalculateMipMapCount3D(width, height, 1));
}

// The longest side decides: 8 x 3 has logarithms 3 and 1, so 4 levels.
int CalculateMipMapCount3D(int width, int height, int depth)
{
    return std::max({FloorLog2(width), FloorLog2(height), FloorLog2(depth)}) + 1;
}

// Takes the larger of the two level differences: 256 x 256 for 64 x 128 gives 2 and 1, so level 2,
// which is 64 x 64 and smaller than asked on one side.
int GetMipLevelForSize(int width, int height, int destWidth, int destHeight)
{
    const int levelX = FloorLog2(width) - FloorLog2(destWidth);
    const int levelY = FloorLog2(height) - FloorLog2(destHeight);
    return std::max(0, std::max(levelX, levelY));
}
