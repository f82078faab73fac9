/*
 * Checks the CPU image code byte by byte: conversion and scaling between formats, clears,
 * clipping, flips, pixel and rectangle access, mip chains and block copies. Most cases wrap a
 * small byte vector in an ImageReference with an explicit row size, run one operation and compare
 * the vector, since a view works directly on the caller's memory. The blit tests share one helper
 * that builds both views, and refused operations are recognised by their log messages and by bytes
 * that stay as they were. Expected values are in memory order, so 16-bit pixels appear low byte
 * first.
 */
#include "Runtime/Graphics/Blitter.h"
#include "Runtime/Graphics/Image.h"
#include "Runtime/Graphics/TextureFormat.h"
#include "Tests/Serialize/LogRecorder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{
const char* const kFloatRefusal = "Float blitting is not supported in the standalone player";

// One row of pixels given as bytes, blitted into a row of another format and width.
std::vector<uint8_t> BlitRow(int sourceFormat, const std::vector<uint8_t>& pixels, int destinationFormat, int destinationWidth,
                             int mode, int sourceHeight = 1, int destinationHeight = 1)
{
    // The source width follows from the data: 16 bytes of RGBA32 in one row make 16 / 4 / 1 = 4
    // pixels. The bytes must fill whole rows of equal length, or the division drops the remainder.
    const int sourceBpp = GetBytesFromTextureFormat(sourceFormat);
    const int sourceWidth = int(pixels.size()) / sourceBpp / sourceHeight;
    std::vector<uint8_t> source(pixels);
    // The spare bytes let a row function that reads in wider steps run past the last pixel and
    // stay inside the vector.
    source.resize(pixels.size() + 16);
    const int destinationBpp = GetBytesFromTextureFormat(destinationFormat);
    // The fill makes destination bytes the blit never wrote show up as 0xCD in the comparison. The
    // 16 spare bytes are cut off again before returning.
    std::vector<uint8_t> out(size_t(destinationWidth * destinationBpp * destinationHeight) + 16, 0xCD);
    ImageReference to(destinationWidth, destinationHeight, destinationWidth * destinationBpp, destinationFormat, out.data());
    to.BlitImage(ImageReference(sourceWidth, sourceHeight, sourceWidth * sourceBpp, sourceFormat, source.data()), mode);
    out.resize(size_t(destinationWidth * destinationBpp * destinationHeight));
    return out;
}

TEST(Blitter, ChannelMovesFastPathsAndLuminance)
{
    // Narrow channels widen by shifting, without repeating bits: 565 white gives 31 << 3 = 0xF8
    // and 63 << 2 = 0xFC. The two ARGB4444 rows with the same pixel, 0xFF00, pin a difference
    // between paths: towards BGRA32 alpha F becomes 0xFF, towards RGBA32 it becomes 0xF0. In the
    // BGRA32 to 565 row, red 0x1F, green 1 and blue 1 pack to 0xF821, stored as 0x21, 0xF8.
    const struct
    {
        int from;
        std::vector<uint8_t> pixel;
        int to;
        std::vector<uint8_t> expected;
        const char* what;
    } cases[] = {
        {kTexFormatRGB565, {0xFF, 0xFF}, kTexFormatRGBA32, {0xF8, 0xFC, 0xF8, 0xFF}, "565 white widens with zeros"},
        {kTexFormatARGB4444, {0x00, 0xFF}, kTexFormatBGRA32, {0x00, 0x00, 0xF0, 0xFF}, "fast path replicates alpha"},
        {kTexFormatARGB4444, {0x00, 0xFF}, kTexFormatRGBA32, {0xF0, 0x00, 0x00, 0xF0}, "generic rule shifts alpha"},
        {kTexFormatBGRA32, {0x40, 0x80, 0xFF, 0x80}, kTexFormatARGB4444, {0x84, 0x8F}, "80FF8040 to 8F84"},
        {kTexFormatRGB565, {0x1F, 0x00}, kTexFormatARGB4444, {0x0F, 0xF0}, "fast path fills alpha"},
        {kTexFormatBGRA32, {0x08, 0x04, 0xF8, 0x11}, kTexFormatRGB565, {0x21, 0xF8}, "BGRA32 to 565"},
        {kTexFormatRGBA32, {1, 2, 3, 4}, kTexFormatRGB24, {1, 2, 3}, "alpha dropped"},
        {kTexFormatRGB24, {1, 2, 3}, kTexFormatRGBA32, {1, 2, 3, 0xFF}, "alpha filled"},
        {kTexFormatRGBA32, {9, 9, 9, 0x42}, kTexFormatAlpha8, {0x42}, "alpha kept"},
        {kTexFormatRGB24, {9, 9, 9}, kTexFormatAlpha8, {0xFF}, "no alpha gives 255"},
        {kTexFormatAlpha8, {0x42}, kTexFormatRGBA32, {0, 0, 0, 0x42}, "alpha only"},
        {kTexFormatRGBA4444, {0x4F, 0x12}, kTexFormatARGB32, {0xF0, 0x10, 0x20, 0x40}, "4444 orders"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(BlitRow(c.from, c.pixel, c.to, 1, kBlitCopy), c.expected) << c.what;
}

TEST(Blitter, ScalingModes)
{
    // Point-sampled conversion gives the same channel move.
    EXPECT_EQ(BlitRow(kTexFormatBGRA32, {0x40, 0x80, 0xFF, 0x80, 0x40, 0x80, 0xFF, 0x80}, kTexFormatARGB4444, 1, kBlitBilinear),
              (std::vector<uint8_t>{0x84, 0x8F}));
    // Generic bilinear halving samples at 0.5 and 2.5; doubling stops just short of the second pixel.
    const auto halved = BlitRow(kTexFormatRGBA32, {0, 0, 0, 0, 0, 0, 0, 0, 255, 255, 255, 255, 255, 255, 255, 255}, kTexFormatRGBA32,
                                2, kBlitBilinear);
    // Both samples fall midway between equal neighbours, pixels 0 and 1 and then 2 and 3, so the
    // blend leaves pure 0 and pure 255.
    EXPECT_EQ(halved, (std::vector<uint8_t>{0, 0, 0, 0, 255, 255, 255, 255}));
    const auto doubled = BlitRow(kTexFormatRGBA32, {0, 0, 0, 0, 255, 255, 255, 255}, kTexFormatRGBA32, 4, kBlitBilinear);
    // The positions are a third apart, with fractions of 85, 170 and 255 in 256ths. The products
    // are rounded down: 85 * 255 / 256 = 84.7 gives 84, and the last pixel gets 254 instead of
    // 255.
    EXPECT_EQ(doubled, (std::vector<uint8_t>{0, 0, 0, 0, 84, 84, 84, 84, 169, 169, 169, 169, 254, 254, 254, 254}));
    // Nearest picks the centre of each source span; copy never scales (the overlap is copied).
    EXPECT_EQ(BlitRow(kTexFormatAlpha8, {10, 20, 30, 40}, kTexFormatAlpha8, 2, kBlitNearest), (std::vector<uint8_t>{20, 40}));
    EXPECT_EQ(BlitRow(kTexFormatAlpha8, {10, 20, 30, 40}, kTexFormatAlpha8, 2, kBlitCopy), (std::vector<uint8_t>{10, 20}));
    // Between different layouts and sizes, bilinear becomes point sampling.
    EXPECT_EQ(BlitRow(kTexFormatRGBA32, {0, 0, 0, 0, 0, 0, 0, 0, 255, 255, 255, 255, 255, 255, 255, 255}, kTexFormatRGB24, 2,
                      kBlitBilinear),
              (std::vector<uint8_t>{0, 0, 0, 255, 255, 255}));
    // The fast 565 bilinear path weighs with the top 5 bits of the fraction: a third of the way
    // from blue 0 to 31 is 9 (the generic 8-bit rule would give 10).
    const auto fast = BlitRow(kTexFormatRGB565, {0x00, 0x00, 0x1F, 0x00}, kTexFormatRGB565, 4, kBlitBilinear);
    // Byte 2 is the low byte of the second pixel, whose low five bits are blue. The fraction 85 /
    // 256 cut to five bits is 10 / 32, and 31 * 10 / 32 = 9.7 gives 9; with all eight bits, 31 *
    // 85 / 256 = 10.3 would give 10.
    EXPECT_EQ(fast[2] & 0x1F, 9);
    // Vertical filtering reads the next row and stops at the last.
    const auto column = BlitRow(kTexFormatAlpha8, {0, 255}, kTexFormatAlpha8, 1, kBlitBilinear, 2, 3);
    // Three rows from two sample at 0, one half and the last row. The middle is 127.5 rounded
    // down, and the end reaches the full 255, unlike the horizontal doubling above.
    EXPECT_EQ(column, (std::vector<uint8_t>{0, 127, 255}));
}

TEST(Blitter, FloatsAreRefusedAndClearsKeepOtherChannels)
{
    LogRecorder log;
    std::vector<uint8_t> floats(64 + 16, 0);
    // The value 7 differs from the zeros of the float image, so a conversion in either direction
    // would change the first byte of its destination.
    std::vector<uint8_t> bytes(16 + 16, 7);
    ImageReference floatView(2, 2, 32, kTexFormatARGBFloat, floats.data());
    ImageReference byteView(2, 2, 8, kTexFormatRGBA32, bytes.data());
    byteView.BlitImage(floatView);
    floatView.BlitImage(byteView);
    // One refusal is logged for each direction, and neither destination is touched.
    EXPECT_EQ(log.Count(kFloatRefusal), 2);
    EXPECT_EQ(bytes[0], 7);
    EXPECT_EQ(floats[0], 0);

    std::vector<uint8_t> rgb565 = {0x34, 0x12, 0x78, 0x56, 0, 0};
    // RGB565 has no alpha bits, so clearing alpha alone must leave the pixels as they are,
    // although the colour passed in is red.
    ImageReference(2, 1, 4, kTexFormatRGB565, rgb565.data()).ClearImage(ColorRGBA32(255, 0, 0, 0), kClearAlpha);
    EXPECT_EQ(rgb565, (std::vector<uint8_t>{0x34, 0x12, 0x78, 0x56, 0, 0}));
    ImageReference(2, 1, 4, kTexFormatRGB565, rgb565.data()).ClearImage(ColorRGBA32(255, 0, 0, 0), kClearColor);
    EXPECT_EQ(rgb565[0], 0x00);
    // Red 255 becomes 31 in the top five bits, 0xF800, which is stored as 0x00, 0xF8.
    EXPECT_EQ(rgb565[1], 0xF8);
    std::vector<uint8_t> argb = {0x11, 0x22, 0x33, 0x44};
    ImageReference(1, 1, 4, kTexFormatARGB32, argb.data()).ClearImage(ColorRGBA32(1, 2, 3, 0x99), kClearAlpha);
    // Alpha is the first byte of ARGB32; the colour channels keep their values even though the
    // clear colour carries others.
    EXPECT_EQ(argb, (std::vector<uint8_t>{0x99, 0x22, 0x33, 0x44}));
    std::vector<uint8_t> alpha = {5};
    ImageReference(1, 1, 1, kTexFormatAlpha8, alpha.data()).ClearImage(ColorRGBA32(255, 255, 255, 0x80), kClearColorAndAlpha);
    EXPECT_EQ(alpha[0], 0x80);
    // The count is still the two refusals from above, so none of the clears logged anything.
    EXPECT_TRUE(log.Messages().size() == 2u);

    PixelConverter converter;
    SelectPixelConverter(converter, GetImagePixelLayout(kTexFormatARGBFloat), GetImagePixelLayout(kTexFormatRGBA32), kBlitInternalConvert);
    // An unsupported pair of layouts leaves the row function null, so code that selects a
    // converter has to test it before calling.
    EXPECT_EQ(converter.rowFunction, nullptr);
}

TEST(ImageViews, EmptyViewsClippingAndFlips)
{
    // Each byte holds its own index, so a value read after an operation tells where it came from.
    std::vector<uint8_t> pixels(64 + 16);
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = uint8_t(i);
    // A view is invalid when it has no width and also when its format cannot be handled as plain
    // pixels here, as with DXT1 and Alpha16.
    EXPECT_FALSE(ImageReference(0, 4, 0, kTexFormatARGB4444, pixels.data()).IsValidImage());
    EXPECT_FALSE(ImageReference(4, 4, 8, kTexFormatDXT1, pixels.data()).IsValidImage());
    EXPECT_FALSE(ImageReference(4, 4, 8, kTexFormatAlpha16, pixels.data()).IsValidImage());
    ImageReference empty(0, 4, 0, kTexFormatARGB4444, pixels.data());
    ImageReference view(4, 4, 16, kTexFormatRGBA32, pixels.data());
    // Blits from or to an empty view do nothing, so callers need not test for one first.
    empty.BlitImage(view);
    view.BlitImage(empty);
    EXPECT_EQ(pixels[0], 0);

    // The rectangle runs from -5 to 5 on both axes, and its overlap with the image is the whole 4
    // x 4. The result points into the same memory; no pixels are copied.
    const ImageReference all = view.ClipImage(-5, -5, 10, 10);
    EXPECT_EQ(all.GetWidth(), 4);
    EXPECT_EQ(all.GetImageData(), pixels.data());
    const ImageReference corner = view.ClipImage(3, 3, 10, 10);
    EXPECT_EQ(corner.GetWidth(), 1);
    EXPECT_EQ(corner.GetHeight(), 1);
    EXPECT_EQ(corner.GetImageData(), pixels.data() + 3 * 16 + 3 * 4);
    // A rectangle that starts at x = 4, the right edge, has no overlap and yields an invalid view.
    EXPECT_FALSE(view.ClipImage(4, 0, 1, 1).IsValidImage());

    // Three rows of 16 bytes start at 0, 16 and 32. The outer rows change places, and with an odd
    // height the middle one stays where it is.
    ImageReference rows(4, 3, 16, kTexFormatRGBA32, pixels.data());
    rows.FlipImageY();
    EXPECT_EQ(pixels[0], 32);
    EXPECT_EQ(pixels[16], 16);
    EXPECT_EQ(pixels[32], 0);
}

TEST(ImageViews, OwnedImagesKeepOrReplaceTheirBuffers)
{
    Image image(4, 4, kTexFormatRGBA32);
    uint8_t* buffer = image.GetImageData();
    ASSERT_NE(buffer, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(buffer) % 16, 0u);
    // 8 x 2 needs the same 64 bytes as 4 x 4, so the buffer is kept even with the last argument
    // true.
    image.SetImageSize(8, 2, kTexFormatRGBA32, true);
    EXPECT_EQ(image.GetImageData(), buffer);
    // 48 bytes fit into the existing 64, so the buffer stays while the row size drops to 4 * 3 =
    // 12.
    image.SetImageSize(4, 4, kTexFormatRGB24);
    EXPECT_EQ(image.GetImageData(), buffer);
    EXPECT_EQ(image.GetRowBytes(), 12);
    image.SetImageSize(4, 4, kTexFormatRGB24, true);
    // The address is not compared here, because an allocator may hand out the same one again; the
    // image just has to own a buffer.
    EXPECT_NE(image.GetImageData(), nullptr);

    Image source(2, 1, kTexFormatRGBA32);
    const uint8_t red[8] = {255, 0, 0, 255, 0, 255, 0, 255};
    std::memcpy(source.GetImageData(), red, 8);
    // Dropping alpha packs the two pixels from 8 bytes into 6, so the green pixel moves from byte
    // 4 to byte 3.
    source.ReformatImageInPlace(2, 1, kTexFormatRGB24);
    EXPECT_EQ(source.GetFormat(), kTexFormatRGB24);
    EXPECT_EQ(std::vector<uint8_t>(source.GetImageData(), source.GetImageData() + 6), (std::vector<uint8_t>{255, 0, 0, 0, 255, 0}));
    Image none(0, 4, kTexFormatRGBA32);
    EXPECT_FALSE(none.IsValidImage());
}

TEST(ImageViews, PixelAddressingAndWrites)
{
    LogRecorder log;
    std::vector<uint8_t> pixels(16 * 4 + 16, 0);
    ImageReference view(4, 4, 16, kTexFormatRGBA32, pixels.data());
    // The bool chooses how outside coordinates are handled: false wraps, so x = -1 is column 3,
    // and true clamps, so the next write lands in column 0.
    SetImagePixel(view, -1, 0, false, ColorRGBAf(1, 0, 0, 1));
    EXPECT_EQ(pixels[3 * 4], 255);
    SetImagePixel(view, -1, 1, true, ColorRGBAf(0.5f, 1.5f, -0.1f, 1));
    // Channels are clamped to 0..1 and rounded: 0.5 * 255 = 127.5 becomes 128, 1.5 becomes 255 and
    // -0.1 becomes 0.
    EXPECT_EQ(std::vector<uint8_t>(pixels.begin() + 16, pixels.begin() + 20), (std::vector<uint8_t>{128, 255, 0, 255}));
    SetImagePixel(view, 9, -6, false, ColorRGBAf(0, 0, 1, 1));
    // 9 wraps to column 1 and -6 to row 2, since -6 + 8 = 2; the extra 2 selects the blue byte.
    EXPECT_EQ(pixels[2 * 16 + 1 * 4 + 2], 255);

    const uint8_t alpha = 0x40;
    // Alpha8 has no colour of its own and reads as white with the stored alpha.
    EXPECT_EQ(GetImagePixel32(&alpha, 1, 1, kTexFormatAlpha8, false, 0, 0), ColorRGBA32(255, 255, 255, 64));
    const uint8_t rgb565[2] = {0, 0};
    // An unsupported format also reads as opaque white, but the read logs a message, which is
    // counted below.
    EXPECT_EQ(GetImagePixel32(rgb565, 1, 1, kTexFormatRGB565, false, 0, 0), ColorRGBA32(255, 255, 255, 255));
    std::vector<uint8_t> rgb565Image(8 + 16);
    ImageReference rgb565View(2, 2, 4, kTexFormatRGB565, rgb565Image.data());
    SetImagePixel(rgb565View, 0, 0, false, ColorRGBAf(1, 1, 1, 1));
    // Writes and reads report different lists of formats, since reading also takes BGRA32 and DXT.
    // Each message belongs to one of the two RGB565 calls above.
    EXPECT_EQ(log.Count("Unsupported texture format - needs to be ARGB32, RGBA32, RGB24 or Alpha8"), 1);
    EXPECT_EQ(log.Count("Unsupported texture format - needs to be ARGB32, RGBA32, BGRA32, RGB24, Alpha8 or DXT"), 1);

    // No half-texel offset: u = 0.5 of a 2-wide row lands on texel 1.
    const uint8_t row[8] = {0, 0, 0, 255, 200, 100, 50, 255};
    const ColorRGBAf middle = GetImagePixelBilinear(row, 2, 1, kTexFormatRGBA32, true, 0.5f, 0.0f);
    EXPECT_FLOAT_EQ(middle.r, 200.0f / 255.0f);
    const ColorRGBAf quarter = GetImagePixelBilinear(row, 2, 1, kTexFormatRGBA32, true, 0.25f, 0.0f);
    // u = 0.25 of two texels is x = 0.5, an even blend of red 0 and 200.
    EXPECT_FLOAT_EQ(quarter.r, 0.5f * 200.0f / 255.0f);
    // Wrapping from -0.25: x = -0.5 samples texel 1 (wrapped -1) and texel 0 evenly.
    const ColorRGBAf wrapped = GetImagePixelBilinear(row, 2, 1, kTexFormatRGBA32, false, -0.25f, 0.0f);
    EXPECT_NEAR(wrapped.r, 0.5f * 200.0f / 255.0f, 1e-5f);
}

TEST(ImageViews, RectangleReadsAndWritesCheckTheirBounds)
{
    LogRecorder log;
    std::vector<uint8_t> pixels(16 * 4 + 16, 0);
    std::vector<ColorRGBAf> colors(16);
    EXPECT_FALSE(GetImagePixels(pixels.data(), 4, 4, kTexFormatRGBA32, -1, -2, 2, 2, colors.data()));
    EXPECT_FALSE(GetImagePixels(pixels.data(), 4, 4, kTexFormatRGBA32, 3, 0, 2, 2, colors.data()));
    EXPECT_FALSE(GetImagePixels(pixels.data(), 4, 4, kTexFormatRGBA32, 0, 0, 0, 2, colors.data()));
    // 0x7FFFFFF0 + 0x20 exceeds the int range; a wrapped sum would be negative and pass a plain
    // comparison with the width.
    EXPECT_FALSE(GetImagePixels(pixels.data(), 4, 4, kTexFormatRGBA32, 0x7FFFFFF0, 0, 0x20, 1, colors.data()));
    ASSERT_EQ(log.Messages().size(), 4u);
    // Both x and y are negative in the first call, and the message names y.
    EXPECT_EQ(log.Messages()[0], "Texture rectangle is out of bounds (-2 < 0)");
    EXPECT_EQ(log.Messages()[1], "Texture rectangle is out of bounds (3 + 2 > 4)");
    EXPECT_EQ(log.Messages()[2], "Width and height must be positive");

    // The list at the end is compared as a whole, so it must start empty.
    log.Clear();
    const ColorRGBAf block[4] = {{1, 0, 0, 1}, {0, 1, 0, 1}, {0, 0, 1, 1}, {1, 1, 1, 0}};
    // The 2 x 2 block is read row by row into columns 1 and 2 of rows 2 and 3, so block[3] lands
    // at (2, 3) with its alpha of 0.
    EXPECT_TRUE(SetImagePixels(pixels.data(), 4, 4, kTexFormatRGBA32, 1, 2, 2, 2, 4, block));
    EXPECT_EQ(pixels[(2 * 4 + 1) * 4], 255);
    EXPECT_EQ(pixels[(3 * 4 + 2) * 4 + 3], 0);
    EXPECT_TRUE(GetImagePixels(pixels.data(), 4, 4, kTexFormatRGBA32, 1, 2, 2, 2, colors.data()));
    EXPECT_EQ(colors[1], block[1]);
    EXPECT_EQ(colors[3], block[3]);
    EXPECT_FALSE(SetImagePixels(pixels.data(), 4, 4, kTexFormatRGBA32, 1, 2, 2, 2, 3, block));
    EXPECT_FALSE(SetImagePixels(pixels.data(), 4, 4, kTexFormatRGBA32, 3, 3, 2, 2, 4, block));
    // BGRA32 can be read but not written, so this call fails while the same rectangle is read
    // successfully below.
    EXPECT_FALSE(SetImagePixels(pixels.data(), 4, 4, kTexFormatBGRA32, 0, 0, 1, 1, 4, block));
    EXPECT_TRUE(GetImagePixels(pixels.data(), 4, 4, kTexFormatBGRA32, 0, 0, 1, 1, colors.data()));
    EXPECT_EQ(log.Messages(), (std::vector<std::string>{"Array size must be at least width*height", "Texture rectangle is out of bounds",
                                                        "Unsupported texture format - needs to be ARGB32, RGBA32, RGB24 or Alpha8"}));
}

TEST(ImageViews, MipMapsOfImagesAndVolumes)
{
    // 4x4x4 RGBA32: level 1 is 2x2x2, each slice the byte average of two halved source slices.
    const int levelBytes[3] = {4 * 4 * 4 * 4, 2 * 2 * 2 * 4, 4};
    std::vector<uint8_t> volume(size_t(levelBytes[0] + levelBytes[1] + levelBytes[2]) + 16, 0);
    for (int slice = 0; slice < 4; ++slice)
        std::memset(volume.data() + slice * 64, slice * 40, 64);
    CreateMipMap(volume.data(), 4, 4, 4, kTexFormatRGBA32);
    EXPECT_EQ(volume[levelBytes[0]], (0 + 40) >> 1);
    EXPECT_EQ(volume[levelBytes[0] + 16], (80 + 120) >> 1);
    EXPECT_EQ(volume[levelBytes[0] + levelBytes[1]], (20 + 100) >> 1);

    std::vector<uint8_t> flat(4 * 2 + 2 * 1 + 1 + 16, 0);
    const uint8_t level0[8] = {0, 0, 100, 100, 0, 0, 100, 100};
    std::memcpy(flat.data(), level0, 8);
    CreateMipMap(flat.data(), 4, 2, 1, kTexFormatAlpha8);
    EXPECT_EQ(flat[8], 0);
    // Each 2 x 2 square averages to one pixel, 0 on the left and 100 on the right. Level 1 is one
    // row high, so the next step averages its two pixels alone to 50.
    EXPECT_EQ(flat[9], 100);
    EXPECT_EQ(flat[10], 50);

    std::vector<uint8_t> compressed(64, 0x5A);
    CreateMipMap(compressed.data(), 8, 8, 1, kTexFormatDXT1);
    // An 8 x 8 DXT1 level takes 32 bytes, so byte 32 is where level 1 would begin; block formats
    // are left without generated levels.
    EXPECT_EQ(compressed[32], 0x5A);
}

TEST(ImageViews, BlockImageCopiesAndBorders)
{
    std::vector<uint8_t> block(8, 0xAB);
    std::vector<uint8_t> bigger(8 * 4, 0xEE);
    BlitCompressedImage(kTexFormatDXT1, block.data(), 4, 4, bigger.data(), 8, 8, true);
    // The single source block goes to the first of the four. The other three are cleared, which
    // the 0xEE fill makes visible.
    EXPECT_EQ(std::vector<uint8_t>(bigger.begin(), bigger.begin() + 8), block);
    EXPECT_EQ(std::vector<uint8_t>(bigger.begin() + 8, bigger.end()), std::vector<uint8_t>(24, 0));

    std::vector<uint8_t> dxt5(32, 0);
    const uint8_t two[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    ExpandDXT1ToDXT5(two, 8, 4, dxt5.data(), 8);
    // A DXT5 block is 8 bytes of alpha followed by 8 bytes of colour. The second block starts at
    // 16, so its colours, source bytes 9 to 16, start at 24.
    EXPECT_EQ(dxt5[0], 0xFF);
    EXPECT_EQ(dxt5[8], 1);
    EXPECT_EQ(dxt5[24], 9);

    std::vector<uint8_t> pixels = {1, 2, 0, 3, 4, 0, 0, 0, 0};
    ImageReference view(3, 3, 3, kTexFormatAlpha8, pixels.data());
    PadImageBorder(view, 2, 2);
    // The 2 x 2 picture is extended by repeating its last column and then its last row, so the
    // corner becomes 4.
    EXPECT_EQ(pixels, (std::vector<uint8_t>{1, 2, 2, 3, 4, 4, 3, 4, 4}));
}
} // namespace
