#include "Runtime/Graphics/TextureFormat.h"

#include <algorithm>

namespace
{
// Indexed by format code; compressed and unused codes hold 0.
const int kBytesPerPixel[41] = {
    0, 1, 2, 3, 4, 4, 16, 2, 3, 2, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0,
    0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
};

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

int MipSide(int side, int level)
{
    return std::max(1, side >> std::min(level, 31));
}
} // namespace

int GetBytesFromTextureFormat(int format)
{
    if (format == kTexFormatBGRA32)
        return 4;
    if (format < 0 || format > 40)
        return 0;
    return kBytesPerPixel[format];
}

int GetRowBytesFromWidthAndFormat(int width, int format)
{
    return width * GetBytesFromTextureFormat(format);
}

int GetMaxBytesPerPixel()
{
    return 16;
}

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

int CalculateImageSize(int width, int height, int format)
{
    const int blocks = ((width + 3) / 4) * ((height + 3) / 4);
    switch (format)
    {
    case kTexFormatDXT1:
    case kTexFormatATC_RGB4: return blocks * 8;
    case kTexFormatDXT3:
    case kTexFormatDXT5:
    case kTexFormatATC_RGBA8: return blocks * 16;
    // PVRTC stores at least 16 x 8 (2 bpp) or 8 x 8 (4 bpp) pixels; ETC at least one 4 x 4 block,
    // without rounding the sides to whole blocks.
    case kTexFormatPVRTC_RGB2:
    case kTexFormatPVRTC_RGBA2: return (std::max(width, 16) * 2 * std::max(height, 8) + 7) / 8;
    case kTexFormatPVRTC_RGB4:
    case kTexFormatPVRTC_RGBA4: return (std::max(width, 8) * 4 * std::max(height, 8) + 7) / 8;
    case kTexFormatETC_RGB4: return (std::max(width, 4) * 4 * std::max(height, 4) + 7) / 8;
    default:
        if (format >= kTexFormatVariableSizeFirst && format <= kTexFormatVariableSizeLast)
            return 0;
        return height * GetRowBytesFromWidthAndFormat(width, format);
    }
}

int CalculateMipMapOffset(int width, int height, int format, int levelCount)
{
    if (width == 0 || height == 0 || levelCount <= 0)
        return 0;
    int offset = 0;
    for (int level = 0; level < levelCount; ++level)
        offset += CalculateImageSize(MipSide(width, level), MipSide(height, level), format);
    return offset;
}

int CalculateImageMipMapSize(int width, int height, int format)
{
    return CalculateMipMapOffset(width, height, format, CalculateMipMapCount3D(width, height, 1));
}

int CalculateMipMapCount3D(int width, int height, int depth)
{
    return std::max({FloorLog2(width), FloorLog2(height), FloorLog2(depth)}) + 1;
}

int GetMipLevelForSize(int width, int height, int destWidth, int destHeight)
{
    const int levelX = FloorLog2(width) - FloorLog2(destWidth);
    const int levelY = FloorLog2(height) - FloorLog2(destHeight);
    return std::max(0, std::max(levelX, levelY));
}
