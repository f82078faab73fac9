/*
 * Checks the size arithmetic and the classification of texture format codes, with plain tests that
 * need neither a device nor a fixture. Several of them walk a table and print the failing size or
 * code. Level sizes come first, then pixel and row sizes, format classes, and mip chains that add
 * up those level sizes. The last test covers sizes around and above 2 GiB, where level and chain
 * sizes become 0 instead of a wrapped number.
 */
#include "Runtime/Graphics/TextureFormat.h"
#include "Tests/Common/ConsoleCapture.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

namespace
{
TEST(TextureFormats, LevelSizesIncludingBlockFormatsAndTheirPadding)
{
    // DXT rounds each side up to 4: 5 x 5 DXT5 becomes 8 x 8, four blocks of 16 bytes, 64. ETC
    // counts bits without rounding, 6 x 6 x 4 / 8 = 18, yet 1 x 1 still takes 8 bytes. PVRTC has a
    // minimum size as well, so 4 x 4 at 4 bits costs 32 bytes, as much as 8 x 8. Codes 38, 40 and
    // 20 give 0.
    const struct
    {
        int width, height, format;
        int64_t bytes;
    } cases[] = {
        {1, 1, kTexFormatDXT1, 8},         {5, 5, kTexFormatDXT5, 64},       {4, 4, kTexFormatDXT3, 16},
        {8, 4, kTexFormatATC_RGB4, 16},    {1, 1, kTexFormatATC_RGBA8, 16},  {4, 4, kTexFormatPVRTC_RGB4, 32},
        {8, 8, kTexFormatPVRTC_RGB2, 32},  {32, 32, kTexFormatPVRTC_RGBA2, 256}, {16, 16, kTexFormatPVRTC_RGBA4, 128},
        {6, 6, kTexFormatETC_RGB4, 18},    {1, 1, kTexFormatETC_RGB4, 8},    {10, 3, kTexFormatRGB24, 90},
        {3, 2, kTexFormatARGBFloat, 96},   {7, 1, kTexFormatBGRA32, 28},     {5, 5, kTexFormatRGB565, 50},
        {64, 64, 38, 0},                   {64, 64, 40, 0},                  {4, 4, 20, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CalculateImageSize(c.width, c.height, c.format), c.bytes) << c.width << "x" << c.height << " format " << c.format;
}

TEST(TextureFormats, PixelAndRowSizes)
{
    EXPECT_EQ(GetBytesFromTextureFormat(kTexFormatBGRA32), 4);
    EXPECT_EQ(GetBytesFromTextureFormat(kTexFormatARGBFloat), 16);
    // Block formats have no per-pixel byte count and give 0, as do codes below or above the valid
    // range.
    EXPECT_EQ(GetBytesFromTextureFormat(kTexFormatDXT1), 0);
    EXPECT_EQ(GetBytesFromTextureFormat(-3), 0);
    EXPECT_EQ(GetBytesFromTextureFormat(99), 0);
    EXPECT_EQ(GetRowBytesFromWidthAndFormat(10, kTexFormatRGB24), 30);
    EXPECT_EQ(GetRowBytesFromWidthAndFormat(10, kTexFormatETC_RGB4), 0);
    EXPECT_EQ(GetMaxBytesPerPixel(), 16);
}

TEST(TextureFormats, CodeClasses)
{
    // Alignment and block size are separate: PVRTC needs no alignment (1) yet has blocks of 8 or
    // 16, while DXT1, ETC and ATC use 4 for both. Valid and uncompressed does not imply
    // convertible, as Alpha16 shows, and 40 counts as compressed with both sizes 1.
    const struct
    {
        int format;
        bool valid, compressed, convertible;
        int alignment, block;
    } cases[] = {
        {0, false, false, false, 1, 1},
        {kTexFormatAlpha8, true, false, true, 1, 1},
        {kTexFormatAlpha16, true, false, false, 1, 1},
        {kTexFormatDXT1, true, true, false, 4, 4},
        {kTexFormatRGBA4444, true, false, true, 1, 1},
        {14, false, false, false, 1, 1},
        {29, false, false, false, 1, 1},
        {kTexFormatPVRTC_RGB2, true, true, false, 1, 16},
        {kTexFormatPVRTC_RGBA4, true, true, false, 1, 8},
        {kTexFormatETC_RGB4, true, true, false, 4, 4},
        {kTexFormatATC_RGBA8, true, true, false, 4, 4},
        {kTexFormatBGRA32, true, false, true, 1, 1},
        {40, true, true, false, 1, 1},
        {41, false, false, false, 1, 1},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(IsValidTextureFormat(c.format), c.valid) << c.format;
        EXPECT_EQ(IsCompressedTextureFormat(c.format), c.compressed) << c.format;
        EXPECT_EQ(IsConvertibleTextureFormat(c.format), c.convertible) << c.format;
        EXPECT_EQ(GetTextureSizeAlignment(c.format), c.alignment) << c.format;
        EXPECT_EQ(GetTextureDecompressionBlockSize(c.format), c.block) << c.format;
    }
}

TEST(TextureFormats, MipChains)
{
    // The levels are 4 x 2, 2 x 1 and 1 x 1: a side stops halving at 1.
    EXPECT_EQ(CalculateImageMipMapSize(4, 2, kTexFormatRGBA32), 32 + 8 + 4);
    // 8x8, 4x4, 2x2 and 1x1 DXT1 levels each take at least one block.
    EXPECT_EQ(CalculateImageMipMapSize(8, 8, kTexFormatDXT1), 32 + 8 + 8 + 8);
    // Level 2 starts after levels 0 and 1: 32 + 8.
    EXPECT_EQ(CalculateMipMapOffset(4, 2, kTexFormatRGBA32, 2), 40);
    EXPECT_EQ(CalculateMipMapOffset(0, 2, kTexFormatRGBA32, 2), 0);
    EXPECT_EQ(CalculateMipMapOffset(4, 2, kTexFormatRGBA32, 0), 0);
    EXPECT_EQ(CalculateMipMapCount3D(1, 1, 1), 1);
    // The longest side sets the count: 256 halves eight times to reach 1, making 9 levels.
    EXPECT_EQ(CalculateMipMapCount3D(256, 64, 1), 9);
    EXPECT_EQ(CalculateMipMapCount3D(0, 0, 0), 0);
    EXPECT_EQ(GetMipLevelForSize(256, 256, 64, 64), 2);
    // Halving goes on until both sides fit, so 256 decides although 64 already fits.
    EXPECT_EQ(GetMipLevelForSize(256, 64, 64, 64), 2);
    EXPECT_EQ(GetMipLevelForSize(16, 16, 64, 64), 0);
}
TEST(TextureFormats, SizesAreSixtyFourBitAndOversizeIsRefused)
{
    const std::string refused = "more than texture data can hold; the size is refused";
    // Sizes stay within INT_MAX bytes. 23170 x 23170 x 4 = 2147395600 just fits, but with the
    // smaller levels added it does not, so the chain is 0. INT_MAX x 1 Alpha8 fits exactly and its
    // chain fails the same way.
    const struct
    {
        int width, height, format;
        int64_t level, chain;
    } cases[] = {
        {16384, 16384, kTexFormatRGBA32, 1073741824, 1431655764},
        // The level fits, its chain does not.
        {23170, 23170, kTexFormatRGBA32, 2147395600, 0},
        {32768, 16384, kTexFormatRGBA32, 0, 0}, // exactly 2 GiB
        {65536, 65536, kTexFormatRGBA32, 0, 0}, // wrapped to 0 in 32 bits
        {65536, 65536, kTexFormatDXT5, 0, 0},
        {INT_MAX, INT_MAX, kTexFormatARGBFloat, 0, 0},
        {INT_MAX, INT_MAX, kTexFormatPVRTC_RGBA4, 0, 0},
        {INT_MAX, 1, kTexFormatAlpha8, INT_MAX, 0},
        {-5, 8, kTexFormatRGBA32, 0, 0},
        {8, -5, kTexFormatRGB24, 0, 0},
    };
    for (const auto& c : cases)
    {
        // A fresh capture per case keeps an earlier refusal from satisfying the search below.
        ConsoleCapture console;
        EXPECT_EQ(CalculateImageSize(c.width, c.height, c.format), c.level) << c.width << "x" << c.height << " format " << c.format;
        // A refusal prints its message when both sides are positive; a negative side gives 0
        // silently. The text is read before the chain call, so output of that call cannot count.
        EXPECT_EQ(console.Text().find(refused) != std::string::npos, c.level == 0 && c.width > 0 && c.height > 0)
            << c.width << "x" << c.height << ": " << console.Text();
        EXPECT_EQ(CalculateImageMipMapSize(c.width, c.height, c.format), c.chain) << c.width << "x" << c.height << " format " << c.format;
    }
    // A row size is not held to the 2 GiB limit: INT_MAX x 16 comes back in full.
    EXPECT_EQ(GetRowBytesFromWidthAndFormat(INT_MAX, kTexFormatARGBFloat), int64_t(INT_MAX) * 16);
    EXPECT_EQ(GetRowBytesFromWidthAndFormat(-1, kTexFormatRGBA32), 0);
}
} // namespace
