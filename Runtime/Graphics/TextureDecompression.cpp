/*
 * Decodes compressed texture levels into 4-byte RGBA pixels on the CPU.
 * DecompressNativeTextureFormat checks the request and picks a block decoder and block size;
 * DecompressBlocks then walks the level, decodes each 4 x 4 block into a scratch array of sixteen
 * colours and copies the part inside the level to the destination. PVRTC skips that walk and goes
 * to DecompressPVRTC as a whole level. The DXT and ATC decoders share the end point, mixing and
 * alpha helpers, and in both the colours must be written before the alpha.
 */
#include "Runtime/Graphics/TextureDecompression.h"

#include "Runtime/Graphics/DecompressPVRTC.h"
#include "Runtime/Graphics/TextureFormat.h"

#include <algorithm>
#include <cstring>

namespace
{
// Assembled byte by byte, low byte first, so the result depends neither on the host's byte order
// nor on the alignment of p: bytes 0x34, 0x12 give 0x1234.
uint32_t Load16(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8;
}

uint32_t Load32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// Widens an n-bit channel to 8 bits by repeating its top bits.
int Widen5(int v) { return (v << 3) | (v >> 2); }
// Both ends of the range stay exact: 0 gives 0, and 63 gives 252 | 3 = 255.
int Widen6(int v) { return (v << 2) | (v >> 4); }

// Channels are kept as int so that weighted sums (255 * 5 + 255 * 3 = 2040) and negative
// differences survive until the final narrowing to a byte.
struct RGB
{
    int r, g, b;
};

RGB FromRGB565(uint32_t c)
{
    return {Widen5(int(c >> 11) & 31), Widen6(int(c >> 5) & 63), Widen5(int(c) & 31)};
}

// Bit 15 is masked away here; DecodeATCBlock reads it separately as the block's mode flag.
RGB FromRGB555(uint32_t c)
{
    return {Widen5(int(c >> 10) & 31), Widen5(int(c >> 5) & 31), Widen5(int(c) & 31)};
}

// The weights must add up to divisor, or the result can leave the 0-255 range. Division truncates:
// 255 and 0 mixed 2:1 over 3 give 510 / 3 = 170.
RGB Mix(const RGB& a, int wa, const RGB& b, int wb, int divisor)
{
    return {(a.r * wa + b.r * wb) / divisor, (a.g * wa + b.g * wb) / divisor, (a.b * wa + b.b * wb) / divisor};
}

// The S3TC colour block: two RGB565 end points and sixteen 2-bit indices. Four colours when the
// first end point is the larger (always for DXT3 and DXT5), else three and transparent black.
void DecodeColorBlock(const uint8_t* block, bool allowPunchThrough, ColorRGBA32 colors[16])
{
    const uint32_t c0 = Load16(block);
    const uint32_t c1 = Load16(block + 2);
    const RGB e0 = FromRGB565(c0);
    const RGB e1 = FromRGB565(c1);
    ColorRGBA32 palette[4];
    palette[0] = ColorRGBA32(uint8_t(e0.r), uint8_t(e0.g), uint8_t(e0.b), 255);
    palette[1] = ColorRGBA32(uint8_t(e1.r), uint8_t(e1.g), uint8_t(e1.b), 255);
    // The packed 16-bit values are compared, not the widened colours. Equal end points fall into
    // the three-colour branch when punch-through is allowed.
    if (c0 > c1 || !allowPunchThrough)
    {
        const RGB p2 = Mix(e0, 2, e1, 1, 3);
        const RGB p3 = Mix(e0, 1, e1, 2, 3);
        palette[2] = ColorRGBA32(uint8_t(p2.r), uint8_t(p2.g), uint8_t(p2.b), 255);
        palette[3] = ColorRGBA32(uint8_t(p3.r), uint8_t(p3.g), uint8_t(p3.b), 255);
    }
    else
    {
        const RGB p2 = Mix(e0, 1, e1, 1, 2);
        palette[2] = ColorRGBA32(uint8_t(p2.r), uint8_t(p2.g), uint8_t(p2.b), 255);
        palette[3] = ColorRGBA32(0, 0, 0, 0);
    }
    // Pixel i takes bits 2i and 2i + 1, lowest bits first, so pixel 0 is in the low bits of the
    // fifth byte.
    const uint32_t indices = Load32(block + 4);
    for (int i = 0; i < 16; ++i)
        colors[i] = palette[(indices >> (2 * i)) & 3];
}

// The DXT5 (and interpolated ATC) alpha block: two end points and sixteen 3-bit indices.
void DecodeInterpolatedAlpha(const uint8_t* block, ColorRGBA32 colors[16])
{
    const int a0 = block[0];
    const int a1 = block[1];
    int palette[8] = {a0, a1};
    // The order of the end points selects the mode. With 70 and 0 the six steps between them are
    // 60, 50, 40, 30, 20 and 10; with 0 and 50 there are four steps, 10 to 40, and the last two
    // entries are fixed at 0 and 255.
    if (a0 > a1)
    {
        for (int i = 1; i < 7; ++i)
            palette[i + 1] = ((7 - i) * a0 + i * a1) / 7;
    }
    else
    {
        for (int i = 1; i < 5; ++i)
            palette[i + 1] = ((5 - i) * a0 + i * a1) / 5;
        palette[6] = 0;
        palette[7] = 255;
    }
    // The indices form one 48-bit little-endian number, since a 3-bit index can straddle two
    // bytes: pixel 2 takes bits 6 to 8.
    uint64_t indices = 0;
    for (int i = 0; i < 6; ++i)
        indices |= uint64_t(block[2 + i]) << (8 * i);
    // Replaces alpha alone, so the colour pass, which writes 255 there, has to run first.
    for (int i = 0; i < 16; ++i)
        colors[i].a = uint8_t(palette[(indices >> (3 * i)) & 7]);
}

// ETC1 intensity modifiers, by table code word and pixel index (0 +small, 1 +large, 2 -small,
// 3 -large).
const int kETC1Modifiers[8][4] = {
    {2, 8, -2, -8},     {5, 17, -5, -17},   {9, 29, -9, -29},   {13, 42, -13, -42},
    {18, 60, -18, -60}, {24, 80, -24, -80}, {33, 106, -33, -106}, {47, 183, -47, -183},
};

// Saturates instead of wrapping: 250 + 47 gives 255, and 8 - 47 gives 0.
uint8_t ClampByte(int v)
{
    return uint8_t(std::clamp(v, 0, 255));
}

// The signature DecompressBlocks calls. DecodeATCBlock matches it directly; the DXT and ETC1
// decoders need the small adapters below because of their return value and missing format
// parameter.
typedef void (*BlockDecoder)(int format, const uint8_t* block, ColorRGBA32 colors[16]);

void DecodeDXT(int format, const uint8_t* block, ColorRGBA32 colors[16])
{
    DecodeDXTBlock(format, block, colors);
}

void DecodeETC(int, const uint8_t* block, ColorRGBA32 colors[16])
{
    DecodeETC1Block(block, colors);
}

// Decodes the 4 x 4 blocks of a level, clipping them to its width x height. Blocks that would lie
// past sourceSize bytes decode as all-zero blocks.
void DecompressBlocks(BlockDecoder decoder, int format, int blockBytes, int width, int height, const uint8_t* source,
                      size_t sourceSize, uint8_t* destination)
{
    // Rounds up so that a partial block at the right or bottom edge is visited too: a width of 5
    // makes 2 blocks.
    const int blocksX = (width + 3) / 4;
    const int blocksY = (height + 3) / 4;
    // Sized for the largest block, 16 bytes; 8-byte formats use its first half.
    const uint8_t zeroBlock[16] = {};
    ColorRGBA32 colors[16];
    for (int by = 0; by < blocksY; ++by)
    {
        for (int bx = 0; bx < blocksX; ++bx)
        {
            const size_t offset = (size_t(by) * size_t(blocksX) + size_t(bx)) * size_t(blockBytes);
            // A block must fit entirely to be read from the source. A 5 x 5 ETC level has 13 bytes
            // but 4 blocks of 8: block 0 ends at 8 and is read, block 1 would end at 16 and
            // becomes a zero block.
            const uint8_t* block = offset + size_t(blockBytes) <= sourceSize ? source + offset : zeroBlock;
            decoder(format, block, colors);
            const int rows = std::min(4, height - by * 4);
            const int columns = std::min(4, width - bx * 4);
            for (int y = 0; y < rows; ++y)
            {
                // Destination rows are exactly width pixels apart, without padding. Copying only
                // the clipped columns keeps an edge block from running into the start of the next
                // row.
                uint8_t* out = destination + ((size_t(by) * 4 + size_t(y)) * size_t(width) + size_t(bx) * 4) * 4;
                std::memcpy(out, &colors[y * 4], size_t(columns) * 4);
            }
        }
    }
}
} // namespace

bool DecodeDXTBlock(int format, const uint8_t* block, ColorRGBA32 colors[16])
{
    switch (format)
    {
    case kTexFormatDXT1: DecodeColorBlock(block, true, colors); return true;
    case kTexFormatDXT3:
    {
        // The second eight bytes hold the colours and the first eight the alpha. Punch-through is
        // off, so the end point order has no effect here.
        DecodeColorBlock(block + 8, false, colors);
        for (int i = 0; i < 16; ++i)
        {
            // Two pixels share a byte, the even one in the low four bits: pixel 5 is the high half
            // of byte 2. Multiplying by 17 maps 0-15 onto 0-255 exactly.
            const int alpha = (block[i / 2] >> ((i & 1) * 4)) & 0xF;
            colors[i].a = uint8_t(alpha * 17);
        }
        return true;
    }
    case kTexFormatDXT5:
        DecodeColorBlock(block + 8, false, colors);
        DecodeInterpolatedAlpha(block, colors);
        return true;
    default: return false;
    }
}

// Splits the block into two halves, each with its own base colour and modifier table. A pixel is
// its half's base plus one modifier added equally to red, green and blue, then clamped; alpha is
// 255 throughout.
void DecodeETC1Block(const uint8_t* block, ColorRGBA32 colors[16])
{
    const bool differential = (block[3] & 2) != 0;
    const bool flip = (block[3] & 1) != 0;
    RGB base[2];
    if (differential)
    {
        auto channel = [&](int byte, int& first, int& second) {
            const int value = block[byte] >> 3;
            int delta = block[byte] & 7;
            // Sign-extends the 3-bit difference, giving -4 to 3: 7 becomes -1.
            if (delta >= 4)
                delta -= 8;
            first = Widen5(value);
            // A second base colour past the 5-bit range (not a valid ETC1 block) wraps.
            second = Widen5((value + delta) & 31);
        };
        channel(0, base[0].r, base[1].r);
        channel(1, base[0].g, base[1].g);
        channel(2, base[0].b, base[1].b);
    }
    else
    {
        // Without the differential flag each half has its own 4-bit channels, the first in the
        // high bits and the second in the low bits of the same byte.
        base[0] = {(block[0] >> 4) * 17, (block[1] >> 4) * 17, (block[2] >> 4) * 17};
        base[1] = {(block[0] & 0xF) * 17, (block[1] & 0xF) * 17, (block[2] & 0xF) * 17};
    }
    const int table[2] = {(block[3] >> 5) & 7, (block[3] >> 2) & 7};
    // Each pixel's index is split over two 16-bit planes, high bits first. For x = 1, y = 2 it is
    // bit 6 of both; 1 in msb and 0 in lsb make index 2, the small negative modifier.
    const uint32_t msb = uint32_t(block[4]) << 8 | block[5];
    const uint32_t lsb = uint32_t(block[6]) << 8 | block[7];
    for (int y = 0; y < 4; ++y)
    {
        for (int x = 0; x < 4; ++x)
        {
            // Pixels are numbered down the columns.
            const int bit = x * 4 + y;
            const int index = int((msb >> bit) & 1) << 1 | int((lsb >> bit) & 1);
            // With flip set the halves are the upper and lower two rows, otherwise the left and
            // right two columns.
            const int sub = flip ? (y >= 2) : (x >= 2);
            const int modifier = kETC1Modifiers[table[sub]][index];
            colors[y * 4 + x] = ColorRGBA32(ClampByte(base[sub].r + modifier), ClampByte(base[sub].g + modifier),
                                            ClampByte(base[sub].b + modifier), 255);
        }
    }
}

// The first end point has 5 bits for green, which frees its top bit to select the palette; the
// second is RGB565.
void DecodeATCBlock(int format, const uint8_t* block, ColorRGBA32 colors[16])
{
    const uint8_t* colorBlock = format == kTexFormatATC_RGBA8 ? block + 8 : block;
    const uint32_t c0 = Load16(colorBlock);
    const uint32_t c1 = Load16(colorBlock + 2);
    const RGB low = FromRGB555(c0);
    const RGB high = FromRGB565(c1);
    RGB palette[4];
    // Top bit clear: two blends in eighths lie between the end points. For low 0 and high 255 they
    // are 765 / 8 = 95 and 1275 / 8 = 159.
    if ((c0 & 0x8000) == 0)
    {
        palette[0] = low;
        palette[1] = Mix(low, 5, high, 3, 8);
        palette[2] = Mix(low, 3, high, 5, 8);
        palette[3] = high;
    }
    else
    {
        palette[0] = {0, 0, 0};
        // The subtraction can go below zero and is stopped there: low 100 and high 200 give 50,
        // low 30 and high 200 give 0.
        palette[1] = {std::max(0, low.r - high.r / 4), std::max(0, low.g - high.g / 4), std::max(0, low.b - high.b / 4)};
        palette[2] = low;
        palette[3] = high;
    }
    const uint32_t indices = Load32(colorBlock + 4);
    for (int i = 0; i < 16; ++i)
    {
        const RGB& c = palette[(indices >> (2 * i)) & 3];
        colors[i] = ColorRGBA32(uint8_t(c.r), uint8_t(c.g), uint8_t(c.b), 255);
    }
    // Must follow the loop above, which sets every alpha to 255.
    if (format == kTexFormatATC_RGBA8)
        DecodeInterpolatedAlpha(block, colors);
}

bool DecompressNativeTextureFormat(int format, int width, int height, const uint8_t* source, int destinationWidth,
                                   int destinationHeight, uint8_t* destination)
{
    // The order of the checks matters: an unknown format fails even for an empty level, while an
    // empty level of a known format succeeds even with null pointers.
    const bool known = (format >= kTexFormatDXT1 && format <= kTexFormatDXT5) || (format >= kTexFormatPVRTC_RGB2 && format <= kTexFormatATC_RGBA8);
    if (!known)
        return false;
    if (width <= 0 || height <= 0)
        return true;
    if (source == nullptr || destination == nullptr || destinationWidth < width || destinationHeight < height)
        return false;
    // A size over the limit comes back as 0, already logged, and ends the call before anything is
    // written.
    const auto levelSize = CalculateImageSize(width, height, format);
    if (levelSize <= 0)
        return false;
    const size_t sourceSize = size_t(levelSize);
    switch (format)
    {
    case kTexFormatDXT1:
        DecompressBlocks(&DecodeDXT, format, 8, width, height, source, sourceSize, destination);
        return true;
    case kTexFormatDXT3:
    case kTexFormatDXT5:
        DecompressBlocks(&DecodeDXT, format, 16, width, height, source, sourceSize, destination);
        return true;
    case kTexFormatETC_RGB4:
        DecompressBlocks(&DecodeETC, format, 8, width, height, source, sourceSize, destination);
        return true;
    case kTexFormatATC_RGB4:
        DecompressBlocks(&DecodeATCBlock, format, 8, width, height, source, sourceSize, destination);
        return true;
    case kTexFormatATC_RGBA8:
        DecompressBlocks(&DecodeATCBlock, format, 16, width, height, source, sourceSize, destination);
        return true;
    // After the format check and the cases above, only the four PVRTC codes get here.
    default: return DecompressPVRTC(format, width, height, source, sourceSize, destination);
    }
}
