#include "Runtime/Graphics/DecompressPVRTC.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <vector>

namespace
{
const int kRGB2 = 30, kRGBA2 = 31, kRGBA4 = 33;

struct RGBA
{
    int r, g, b, a;
    bool operator==(const RGBA& o) const { return r == o.r && g == o.g && b == o.b && a == o.a; }
};

std::ostream& operator<<(std::ostream& out, const RGBA& c) { return out << "(" << c.r << ", " << c.g << ", " << c.b << ", " << c.a << ")"; }

bool operator==(const PVRTCColor& c, const RGBA& o) { return c.r == o.r && c.g == o.g && c.b == o.b && c.a == o.a; }

// Colour words: opaque colour B (5:5:5), opaque colour A (5:5:4 and the mode bit).
uint32_t OpaqueB(int r, int g, int b) { return 0x8000u | uint32_t(r << 10) | uint32_t(g << 5) | uint32_t(b); }
uint32_t OpaqueA(int r, int g, int b4, int mode) { return 0x8000u | uint32_t(r << 10) | uint32_t(g << 5) | uint32_t(b4 << 1) | uint32_t(mode); }

uint64_t MakeBlock(uint32_t modulation, uint32_t colorA, uint32_t colorB)
{
    return uint64_t(modulation) | (uint64_t(colorA | (colorB << 16)) << 32);
}

// A texture's compressed data, each block placed at its Morton index.
std::vector<uint8_t> MakeData(int format, int width, int height, const std::function<uint64_t(int bx, int by)>& blockAt)
{
    const int blockWidth = format <= 31 ? 8 : 4;
    const int blocksX = std::max(width / blockWidth, 2), blocksY = std::max(height / 4, 2);
    std::vector<uint8_t> data(GetPVRTCDataSize(format, width, height), 0);
    EXPECT_EQ(data.size(), size_t(blocksX * blocksY * 8));
    for (int by = 0; by < blocksY; ++by)
    {
        for (int bx = 0; bx < blocksX; ++bx)
        {
            const uint64_t index = PVRTCBlockIndexY(blocksX, blocksY, by) | PVRTCBlockIndexX(blocksX, blocksY, bx);
            if (index * 8 >= data.size())
                continue;
            const uint64_t block = blockAt(bx, by);
            for (int i = 0; i < 8; ++i)
                data[index * 8 + i] = uint8_t(block >> (8 * i));
        }
    }
    return data;
}

struct Image
{
    int width = 0;
    std::vector<uint8_t> pixels;
    RGBA At(int x, int y) const
    {
        const uint8_t* p = &pixels[size_t(y * width + x) * 4];
        return {p[0], p[1], p[2], p[3]};
    }
};

Image Decode(int format, int width, int height, const std::vector<uint8_t>& data)
{
    Image image;
    image.width = width;
    image.pixels.assign(size_t(width) * size_t(height) * 4, 0xCD);
    EXPECT_TRUE(DecompressPVRTC(format, width, height, data.data(), data.size(), image.pixels.data()));
    return image;
}

// Colour A: opaque (4, 10, 6 from the 4-bit 3) widens to (33, 82, 49); colour B (31, 0, 20) to (255, 0, 165).
const uint32_t kColorA = OpaqueA(4, 10, 3, 0);
const uint32_t kColorB = OpaqueB(31, 0, 20);
// Modulation values 0, 1, 2, 3 along every row: pixel x of a block holds value x.
const uint32_t kValueIsColumn = 0xE4E4E4E4u;
} // namespace

TEST(PVRTCBlockOrder, MortonIndexOfBlockPositions)
{
    struct Case
    {
        int blocksX, blocksY, x, y;
        uint64_t index;
    };
    const Case cases[] = {
        {2, 2, 0, 0, 0}, {2, 2, 0, 1, 1}, {2, 2, 1, 0, 2}, {2, 2, 1, 1, 3},
        {8, 8, 5, 3, 39},                // y bits 011 at 0, 2, 4; x bits 101 at 1, 3, 5
        {4, 2, 3, 1, 7}, {4, 2, 2, 0, 4}, // the wider grid's high x bits above the shared ones
        {2, 4, 1, 3, 7}, {2, 4, 0, 2, 4}, // the taller grid's high y bits likewise
        {16, 2, 13, 0, 26},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PVRTCBlockIndexY(c.blocksX, c.blocksY, c.y) | PVRTCBlockIndexX(c.blocksX, c.blocksY, c.x), c.index)
            << c.blocksX << "x" << c.blocksY << " block (" << c.x << ", " << c.y << ")";
}

TEST(PVRTCColors, OpaqueAndTranslucentColoursWiden)
{
    struct Case
    {
        uint32_t colorWord;
        RGBA a, b;
    };
    const Case cases[] = {
        // A opaque (17, 9, 4-bit 11); B translucent alpha 5, (10, 3, 12) in 4 bits.
        {0x5A3Cu << 16 | 0xC536u, {17, 9, 23, 15}, {21, 6, 25, 10}},
        // A translucent alpha 2, (1, 15) in 4 bits and blue 5 in 3 bits, mode bit set; B opaque white.
        {0xFFFFu << 16 | 0x21FBu, {2, 31, 22, 4}, {31, 31, 31, 15}},
        {0, {0, 0, 0, 0}, {0, 0, 0, 0}},
    };
    for (const Case& c : cases)
    {
        PVRTCColor a, b;
        UnpackPVRTCColors(uint64_t(c.colorWord) << 32 | 0x12345678u, a, b);
        EXPECT_TRUE(a == c.a) << std::hex << c.colorWord;
        EXPECT_TRUE(b == c.b) << std::hex << c.colorWord;
    }
}

TEST(PVRTCColors, TwoBitColoursBlendAcrossEightPixels)
{
    const PVRTCColor red = {31, 0, 0, 15}, none = {0, 0, 0, 0};
    // Block centres at x = 4 and 12: red fades towards the right neighbour over eight pixels.
    const struct
    {
        int x, red, alpha;
    } cases[] = {{4, 255, 255}, {8, 127, 127}, {11, 31, 31}, {3, 31, 31}};
    for (const auto& c : cases)
    {
        const PVRTCColor out = InterpolatePVRTCColors2bpp(red, none, red, none, c.x, 2);
        EXPECT_EQ(out.r, c.red) << c.x;
        EXPECT_EQ(out.a, c.alpha) << c.x;
        EXPECT_EQ(out.g, 0);
    }
}

TEST(PVRTCDecode, FourBitModulationWeightsOnAUniformTexture)
{
    // (A × 8 + (B − A) × w) / 8 per channel for the weights 0, 3, 5, 8 (mode 0) and 0, 4, 4, 8
    // (punch-through mode, value 2 also clears alpha).
    const RGBA w0 = {33, 82, 49, 255}, w3 = {116, 51, 92, 255}, w4 = {144, 41, 107, 255}, w5 = {171, 30, 121, 255}, w8 = {255, 0, 165, 255};
    const RGBA punched = {144, 41, 107, 0};
    const struct
    {
        int mode;
        RGBA columns[4];
    } cases[] = {{0, {w0, w3, w5, w8}}, {1, {w0, w4, punched, w8}}};
    for (const auto& c : cases)
    {
        const uint64_t block = MakeBlock(kValueIsColumn, OpaqueA(4, 10, 3, c.mode), kColorB);
        const Image image = Decode(kRGBA4, 8, 8, MakeData(kRGBA4, 8, 8, [&](int, int) { return block; }));
        for (int y = 0; y < 8; ++y)
            for (int x = 0; x < 8; ++x)
                EXPECT_EQ(image.At(x, y), c.columns[x % 4]) << "mode " << c.mode << " pixel " << x << ", " << y;
    }
}

TEST(PVRTCDecode, PunchThroughBlockIsTransparentAverageOfBothColours)
{
    const uint64_t block = MakeBlock(0xAAAAAAAAu, OpaqueA(4, 10, 3, 1), kColorB);
    const Image image = Decode(kRGBA4, 4, 4, MakeData(kRGBA4, 4, 4, [&](int, int) { return block; }));
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(image.At(x, y), (RGBA{(33 + 255) / 2, (82 + 0) / 2, (49 + 165) / 2, 0})) << x << ", " << y;
}

TEST(PVRTCDecode, SmallestTextureReadsTheTwoByTwoGridWithWrapAround)
{
    // Colour A's red in 5 bits: 0, 8 (right), 16 (below), 24 (diagonal); modulation all 0.
    const int reds[2][2] = {{0, 8}, {16, 24}};
    const std::vector<uint8_t> data =
        MakeData(kRGBA4, 4, 4, [&](int bx, int by) { return MakeBlock(0, OpaqueA(reds[by][bx], 0, 0, 0), OpaqueB(31, 31, 31)); });
    ASSERT_EQ(data.size(), 32u);
    const Image image = Decode(kRGBA4, 4, 4, data);
    const struct
    {
        int x, y, red;
    } cases[] = {
        {2, 2, 0},  // the first block's centre: its own colour
        {3, 2, 16}, // a quarter of the way to the right block (8 in 5 bits)
        {1, 2, 16}, // a quarter of the way to the left neighbour, the right block wrapped
        {2, 3, 33}, // a quarter of the way down
        {2, 1, 33}, // a quarter of the way up, to the lower block wrapped
        {2, 0, 66}, // half way between the first block and the lower one wrapped above it
        {0, 0, 99}, // the corner: all four blocks equally (12 in 5 bits)
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ(image.At(c.x, c.y), (RGBA{c.red, 0, 0, 255})) << c.x << ", " << c.y;
    }
}

TEST(PVRTCDecode, TwoBitDirectModulationReadsBlocksInMortonOrder)
{
    // One bit per pixel, rows of 8 bits: block (0, 0) all 0, (1, 0) all 1, (0, 1) rows 2 and 3,
    // (1, 1) the even columns.
    const uint32_t modulation[2][2] = {{0x00000000u, 0xFFFFFFFFu}, {0xFFFF0000u, 0x55555555u}};
    const Image image = Decode(kRGBA2, 16, 8, MakeData(kRGBA2, 16, 8, [&](int bx, int by) { return MakeBlock(modulation[by][bx], kColorA, kColorB); }));
    const RGBA colorA = {33, 82, 49, 255}, colorB = {255, 0, 165, 255};
    const struct
    {
        int x, y;
        RGBA expected;
    } cases[] = {
        {0, 0, colorA}, {7, 3, colorA}, {8, 0, colorB}, {15, 3, colorB}, {0, 4, colorA},
        {0, 6, colorB}, {7, 7, colorB}, {8, 4, colorB}, {9, 4, colorA}, {14, 7, colorB},
    };
    for (const auto& c : cases)
        EXPECT_EQ(image.At(c.x, c.y), c.expected) << c.x << ", " << c.y;
}

TEST(PVRTCDecode, TwoBitInterpolatedPixelsAverageTheirFourNeighbours)
{
    // Mode 1 in every block; stored checkerboard values (row order): 0 → 3, 7 → 1, 8 → 1, the rest 0.
    // Colour A black, B red 31: a pixel's red is 255 × weight / 8.
    const uint64_t block = MakeBlock(3u | 1u << 14 | 1u << 16, OpaqueA(0, 0, 0, 1), OpaqueB(31, 0, 0));
    const Image image = Decode(kRGB2, 16, 8, MakeData(kRGB2, 16, 8, [&](int, int) { return block; }));
    const struct
    {
        int x, y, red;
    } cases[] = {
        {0, 0, 255}, // stored 3: weight 8
        {1, 1, 0},   // stored 0
        {7, 1, 95},  // stored 1: weight 3
        {0, 1, 127}, // (3 from the left block wrapped + 0 + 8 + 3 + 2) / 4 = 4, rounded up
        {0, 3, 95},  // (0 + 0 + 3 + 8 from the block below + 2) / 4 = 3
        {8, 1, 127}, // the right block: its left neighbour lies in the first block
    };
    for (const auto& c : cases)
        EXPECT_EQ(image.At(c.x, c.y), (RGBA{c.red, 0, 0, 255})) << c.x << ", " << c.y;
}

TEST(PVRTCDecode, UnsupportedFormatsAndEmptySides)
{
    const std::vector<uint8_t> data(1024, 0x5A);
    std::vector<uint8_t> pixels(16 * 16 * 4, 0xCD);
    for (int format : {0, 29, 34, 35, -1})
    {
        EXPECT_FALSE(DecompressPVRTC(format, 4, 4, data.data(), data.size(), pixels.data())) << format;
        EXPECT_EQ(GetPVRTCDataSize(format, 4, 4), 0u);
    }
    const struct
    {
        int width, height;
    } empty[] = {{4, 0}, {0, 4}, {4, -4}, {-8, 4}};
    for (const auto& side : empty)
    {
        EXPECT_TRUE(DecompressPVRTC(kRGBA4, side.width, side.height, data.data(), data.size(), pixels.data()));
        EXPECT_TRUE(DecompressPVRTC(kRGBA4, side.width, side.height, nullptr, 0, pixels.data()));
    }
    for (uint8_t byte : pixels)
        ASSERT_EQ(byte, 0xCD);
}

TEST(PVRTCDecode, SourceShorterThanTheBlockGridIsRefused)
{
    const struct
    {
        int format, width, height;
        size_t bytes;
    } sizes[] = {{33, 4, 4, 32}, {31, 4, 4, 32}, {33, 1, 1, 32}, {32, 16, 8, 64}, {30, 16, 8, 32}, {30, 32, 8, 64}, {33, 8, 32, 128}};
    for (const auto& s : sizes)
    {
        ASSERT_EQ(GetPVRTCDataSize(s.format, s.width, s.height), s.bytes) << s.format << " " << s.width << "x" << s.height;
        const std::vector<uint8_t> data(s.bytes - 1, 0);
        std::vector<uint8_t> pixels(size_t(s.width * s.height * 4), 0xCD);
        EXPECT_FALSE(DecompressPVRTC(s.format, s.width, s.height, data.data(), data.size(), pixels.data()));
        EXPECT_FALSE(DecompressPVRTC(s.format, s.width, s.height, nullptr, s.bytes, pixels.data())) << "a null source holds nothing";
        for (uint8_t byte : pixels)
            ASSERT_EQ(byte, 0xCD);
    }
}

TEST(PVRTCDecode, NonPowerOfTwoGridDecodesOutOfRangeBlocksAsZero)
{
    // A 3 × 3 grid: the Morton indices of blocks (2, 1) and (2, 2) are 9 and 12, past its 9 blocks.
    const uint64_t white = MakeBlock(0, OpaqueA(31, 31, 15, 0), OpaqueB(0, 0, 0));
    std::vector<uint8_t> blocks(72, 0);
    for (size_t i = 0; i < 9; ++i)
        for (int b = 0; b < 8; ++b)
            blocks[i * 8 + size_t(b)] = uint8_t(white >> (8 * b));
    const Image image = Decode(kRGBA4, 12, 12, blocks);
    EXPECT_EQ(image.At(2, 2), (RGBA{255, 255, 255, 255}));
    EXPECT_EQ(image.At(10, 2), (RGBA{255, 255, 255, 255}));
    EXPECT_EQ(image.At(10, 6), (RGBA{0, 0, 0, 0}));
    EXPECT_EQ(image.At(10, 10), (RGBA{0, 0, 0, 0}));
}

TEST(PVRTCDecode, PixelsPastTheLastWholeBlockWrapToTheFirstColumns)
{
    // 13 pixels wide: three whole blocks; column 12 reads the grid from its start again.
    std::vector<uint8_t> data(GetPVRTCDataSize(kRGBA4, 13, 8));
    ASSERT_EQ(data.size(), 48u);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = uint8_t(i * 37 + 11);
    const Image wide = Decode(kRGBA4, 13, 8, data);
    const Image whole = Decode(kRGBA4, 12, 8, data);
    for (int y = 0; y < 8; ++y)
    {
        EXPECT_EQ(wide.At(12, y), wide.At(0, y)) << y;
        for (int x = 0; x < 12; ++x)
            ASSERT_EQ(wide.At(x, y), whole.At(x, y)) << x << ", " << y;
    }
}
