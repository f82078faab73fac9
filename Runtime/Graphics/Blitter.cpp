/*
 * Copies, converts, scales, clears and vertically flips pixel rectangles whose layouts are
 * described by channel bit masks. A blit compares the two layouts and sizes to choose an internal
 * mode, and a converter for that mode is filled with per-channel shifts and a row function. That
 * function then runs once per destination row on a job holding the row pointers and a 16.16 source
 * position. Hand-written row functions take precedence for three common layouts, and templates by
 * pixel size serve the rest. Conversions to luminance read a shared weight table, which has to be
 * built before their rows run.
 */
#include "Runtime/Graphics/Blitter.h"

#include "Runtime/Graphics/TextureFormat.h"
#include "Runtime/Utilities/LogAssert.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace
{
// Lies outside the bit positions 0 to 31, so an absent channel cannot be mistaken for one whose
// top bit is bit 0.
const uint32_t kTopEmpty = 255;

// Blue, green and red weights of each byte value for the luminance of a pixel, computed in single
// precision and truncated: a white pixel weighs 29 + 149 + 76 = 254.
uint8_t gGreyWeights[256][4];
bool gGreyWeightsBuilt = false;

// Fills the table on the first call and returns at once afterwards. The luminance row functions
// index the table without checking it, so BlitSurfaces and ClearSurface call this before they
// touch pixels.
void BuildGreyWeights()
{
    if (gGreyWeightsBuilt)
        return;
    for (int x = 0; x < 256; ++x)
    {
        gGreyWeights[x][0] = uint8_t(int(float(x) * 0.114f));
        gGreyWeights[x][1] = uint8_t(int(float(x) * 0.587f));
        gGreyWeights[x][2] = uint8_t(int(float(x) * 0.299f));
        gGreyWeights[x][3] = 0;
    }
    gGreyWeightsBuilt = true;
}

// Position of the highest set bit, or -1 for an empty mask. The zero test has to come first
// because __builtin_clz is undefined for 0.
int TopBit(uint32_t mask)
{
    if (mask == 0)
        return -1;
    return 31 - __builtin_clz(mask);
}

// Measures from the lowest to the highest set bit, so the width is a true bit count only for a
// mask without gaps. 0x07E0 has low bit 5 and high bit 10, giving width 6 and top 10.
void GetMaskBitRange(uint32_t mask, uint32_t& width, uint32_t& top)
{
    if (mask == 0)
    {
        width = 0;
        top = kTopEmpty;
        return;
    }
    const int high = TopBit(mask);
    const int low = __builtin_ctz(mask);
    width = uint32_t(high - low + 1);
    top = uint32_t(high);
}

// Packs one byte per channel into each of two words, blue in the lowest byte. RGB565 gives
// channelBits 0x00050605 and topBits 0xFF0F0A04, where the FF marks the missing alpha.
void FillMaskRanges(PixelLayout& layout)
{
    // Byte order: blue (or luminance), green, red, alpha.
    const uint32_t masks[4] = {layout.blueMask, layout.greenMask, layout.redMask, layout.alphaMask};
    layout.channelBits = 0;
    layout.topBits = 0;
    for (int i = 0; i < 4; ++i)
    {
        uint32_t width, top;
        GetMaskBitRange(masks[i], width, top);
        layout.channelBits |= width << (8 * i);
        layout.topBits |= top << (8 * i);
    }
}

// Assembles the pixel with its first byte in memory as the lowest bits, whatever the host's byte
// order or the pointer's alignment. All channel masks refer to this word. Exactly Bytes bytes are
// read, so the last 24-bit pixel of a row does not reach past its end.
template<int Bytes>
inline uint32_t LoadPixel(const uint8_t* p)
{
    if constexpr (Bytes == 1)
        return p[0];
    else if constexpr (Bytes == 2)
        return uint32_t(p[0]) | uint32_t(p[1]) << 8;
    else if constexpr (Bytes == 3)
        return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16;
    else
        return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// The inverse of LoadPixel: the lowest bits go to the first byte, and only Bytes bytes are
// written, so the neighbouring pixel stays intact.
template<int Bytes>
inline void StorePixel(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v);
    if constexpr (Bytes >= 2)
        p[1] = uint8_t(v >> 8);
    if constexpr (Bytes >= 3)
        p[2] = uint8_t(v >> 16);
    if constexpr (Bytes >= 4)
        p[3] = uint8_t(v >> 24);
}

// (pixel & source mask) moved so that its top bit lands on the destination's top bit, then masked.
struct ChannelMove
{
    uint32_t sourceMask = 0;
    uint32_t destinationMask = 0;
    int left = 0;
    int right = 0;

    void Set(uint32_t source, uint32_t destination)
    {
        // A channel missing on either side gets empty masks, which makes Apply return 0. The
        // caller can then OR all channels together without testing which ones exist.
        if (source == 0 || destination == 0)
        {
            sourceMask = destinationMask = 0;
            left = right = 0;
            return;
        }
        sourceMask = source;
        destinationMask = destination;
        // At most one of the two shifts is nonzero. Green from RGB565 (top bit 10) to a 32-bit
        // word with green on top bit 15 gives k = 5, so a full 0x07E0 becomes 0xFC00: the low bits
        // stay zero and are not filled by repetition. Going the other way the extra bits are cut
        // off, not rounded.
        const int k = TopBit(destination) - TopBit(source);
        left = std::max(k, 0);
        right = std::max(-k, 0);
    }
    uint32_t Apply(uint32_t pixel) const { return (((pixel & sourceMask) << left) >> right) & destinationMask; }
};

struct Moves
{
    ChannelMove channel[PixelConverter::kChannelCount];
};

// Regroups the converter's parallel arrays into one move per channel. The luminance slot is set
// only for a luminance destination, and ConvertRow reads it only in that case.
Moves GatherMoves(const PixelConverter& c)
{
    Moves moves;
    for (int k = 0; k < PixelConverter::kChannelCount; ++k)
    {
        moves.channel[k].sourceMask = c.sourceMask[k];
        moves.channel[k].destinationMask = c.mask[k];
        moves.channel[k].left = c.leftShift[k];
        moves.channel[k].right = c.rightShift[k];
    }
    return moves;
}

// Generic conversion of one row. The source column is the whole part of the 16.16 position x, so a
// step of 0x10000 converts pixel for pixel and any other step point-samples while converting.
template<int SourceBytes, int DestinationBytes, bool LuminanceDestination>
void ConvertRow(const PixelConverter& c, const PixelRowJob& job)
{
    const Moves m = GatherMoves(c);
    uint8_t* out = job.destination;
    int32_t x = job.x;
    for (int i = 0; i < job.count; ++i, x += job.xStep, out += DestinationBytes)
    {
        const uint32_t pixel = LoadPixel<SourceBytes>(job.source + (x >> 16) * SourceBytes);
        uint32_t result;
        if constexpr (LuminanceDestination)
        {
            // For a luminance destination SelectPixelConverter aims these three moves at the mask
            // 0xFF, so each result is 0 to 255 and a valid table index.
            const uint32_t r = m.channel[PixelConverter::kRed].Apply(pixel);
            const uint32_t g = m.channel[PixelConverter::kGreen].Apply(pixel);
            const uint32_t b = m.channel[PixelConverter::kBlue].Apply(pixel);
            // The truncated weights add up to 254 at most, so the sum fits in 8 bits. White from
            // RGB565 arrives as 248, 252, 248 and gives 74 + 147 + 28 = 249.
            const uint32_t luminance = uint32_t(gGreyWeights[r][2]) + gGreyWeights[g][1] + gGreyWeights[b][0];
            result = m.channel[PixelConverter::kLuminance].Apply(luminance);
        }
        else
        {
            result = m.channel[PixelConverter::kRed].Apply(pixel) | m.channel[PixelConverter::kGreen].Apply(pixel) |
                     m.channel[PixelConverter::kBlue].Apply(pixel);
        }
        // The two alpha terms never mix: without source alpha the move yields 0 and alphaFill sets
        // every destination alpha bit, and with source alpha the fill is 0.
        result |= m.channel[PixelConverter::kAlpha].Apply(pixel) | c.alphaFill;
        StorePixel<DestinationBytes>(out, result);
    }
}

// Copies whole pixels without looking at channels, so it is valid only when both layouts are
// equal. BlitSurfaces selects the plain scale mode only in that case.
template<int Bytes>
void PointSampleRow(const PixelConverter&, const PixelRowJob& job)
{
    uint8_t* out = job.destination;
    int32_t x = job.x;
    for (int i = 0; i < job.count; ++i, x += job.xStep, out += Bytes)
        std::memcpy(out, job.source + (x >> 16) * Bytes, Bytes);
}

// Each channel taken at 8 bits from its top bit down (without masking, so a narrower channel brings
// the bits below it along), filtered, shifted back and masked, which drops those bits again.
template<int Bytes>
void BilinearRow(const PixelConverter& c, const PixelRowJob& job)
{
    const uint32_t masks[4] = {c.source.redMask, c.source.greenMask, c.source.blueMask, c.source.alphaMask};
    int shifts[4];
    // Distance from the channel's top bit to bit 7. It is negative for a channel that ends lower:
    // blue in RGB565 has top bit 4, so the shift is -3 and the value moves left by 3 to reach 8
    // bits.
    for (int k = 0; k < 4; ++k)
        shifts[k] = masks[k] != 0 ? TopBit(masks[k]) - 7 : 0;
    const uint32_t fy = job.yFraction;
    const int lastColumn = c.sourceWidth - 1;
    uint8_t* out = job.destination;
    int32_t x = job.x;
    for (int i = 0; i < job.count; ++i, x += job.xStep, out += Bytes)
    {
        const int column = x >> 16;
        // At the last column the pixel is blended with itself, which keeps the read inside the
        // row. This depends on sourceWidth having been set in the converter.
        const int right = std::min(column + 1, lastColumn);
        const uint32_t fx = uint32_t(x) & 0xFFFF;
        const uint32_t p00 = LoadPixel<Bytes>(job.source + column * Bytes);
        const uint32_t p01 = LoadPixel<Bytes>(job.source + right * Bytes);
        const uint32_t p10 = LoadPixel<Bytes>(job.nextSource + column * Bytes);
        const uint32_t p11 = LoadPixel<Bytes>(job.nextSource + right * Bytes);
        uint32_t result = 0;
        for (int k = 0; k < 4; ++k)
        {
            if (masks[k] == 0)
                continue;
            const int s = shifts[k];
            auto eight = [s](uint32_t p) -> uint32_t { return (s >= 0 ? p >> s : p << -s) & 0xFF; };
            // The two weights add up to 65536, so equal neighbours come back unchanged and 255 *
            // 65536 still fits in 32 bits. With fx = 0x8000, the values 100 and 200 give 150.
            const uint32_t h0 = (eight(p00) * (65536 - fx) + eight(p01) * fx) >> 16;
            const uint32_t h1 = (eight(p10) * (65536 - fx) + eight(p11) * fx) >> 16;
            const uint32_t v = uint32_t((uint64_t(h0) * (65536 - fy) + uint64_t(h1) * fy) >> 16);
            result |= (s >= 0 ? v << s : v >> -s) & masks[k];
        }
        StorePixel<Bytes>(out, result);
    }
}

// ---- Fast paths for the 16-bit layouts and the 32-bit word with alpha on top ----

const PixelLayout& RGB565Layout()
{
    static const PixelLayout layout = MakeMaskLayout(16, 0xF800, 0x07E0, 0x001F, 0, kPixelInteger);
    return layout;
}
const PixelLayout& ARGB4444Layout()
{
    static const PixelLayout layout = MakeMaskLayout(16, 0x0F00, 0x00F0, 0x000F, 0xF000, kPixelInteger);
    return layout;
}
const PixelLayout& BGRA32Layout()
{
    static const PixelLayout layout = MakeMaskLayout(32, 0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000, kPixelInteger);
    return layout;
}

// Same walk over the source as ConvertRow, but the conversion is a compile-time function and the
// converter's masks and shifts are ignored.
template<int SourceBytes, int DestinationBytes, uint32_t (*Convert)(uint32_t)>
void FastConvertRow(const PixelConverter&, const PixelRowJob& job)
{
    uint8_t* out = job.destination;
    int32_t x = job.x;
    for (int i = 0; i < job.count; ++i, x += job.xStep, out += DestinationBytes)
        StorePixel<DestinationBytes>(out, Convert(LoadPixel<SourceBytes>(job.source + (x >> 16) * SourceBytes)));
}

// Each channel keeps its top four bits, and the missing source alpha becomes opaque.
uint32_t RGB565ToARGB4444(uint32_t p)
{
    return 0xF000 | ((p >> 4) & 0x0F00) | ((p >> 3) & 0x00F0) | ((p >> 1) & 0x000F);
}
// Channels are moved up without filling their low bits, as the generic path does: white 0xFFFF
// becomes 0xFFF8FCF8.
uint32_t RGB565ToBGRA32(uint32_t p)
{
    return 0xFF000000u | ((p & 0xF800) << 8) | ((p & 0x07E0) << 5) | ((p & 0x001F) << 3);
}
// Source alpha is dropped and the low bits of the wider channels stay zero, so 0xFFFF becomes
// 0xF79E.
uint32_t ARGB4444ToRGB565(uint32_t p)
{
    return ((p & 0x0F00) << 4) | ((p & 0x00F0) << 3) | ((p & 0x000F) << 1);
}
// Alpha is widened by repetition (F becomes FF), unlike the generic channel move.
uint32_t ARGB4444ToBGRA32(uint32_t p)
{
    // An alpha of 8 becomes 0x88, where the generic move would give 0x80. The colour channels are
    // not repeated, so 0xFFFF becomes 0xFFF0F0F0.
    const uint32_t alpha = ((p >> 12) & 0xF) * 17;
    return (alpha << 24) | ((p & 0x0F00) << 12) | ((p & 0x00F0) << 8) | ((p & 0x000F) << 4);
}
uint32_t BGRA32ToRGB565(uint32_t p)
{
    return ((p >> 8) & 0xF800) | ((p >> 5) & 0x07E0) | ((p >> 3) & 0x001F);
}
uint32_t BGRA32ToARGB4444(uint32_t p)
{
    return ((p >> 16) & 0xF000) | ((p >> 12) & 0x0F00) | ((p >> 8) & 0x00F0) | ((p >> 4) & 0x000F);
}

// Bilinear filtering with n-bit weights (the top n bits of each fraction) on channels of the given
// bit positions and widths.
template<int Bytes, int WeightBits, int Channels>
void FastBilinearRow(const int (&shift)[Channels], const int (&width)[Channels], const PixelConverter& c, const PixelRowJob& job)
{
    const uint32_t W = 1u << WeightBits;
    // Only the top bits of the fraction count, so positions are rounded down to steps of 1/W. With
    // 5 weight bits a fraction of 0x8000 becomes 16 of 32, and blending 31 with 0 gives 496 >> 5 =
    // 15.
    const uint32_t g = job.yFraction >> (16 - WeightBits);
    const int lastColumn = c.sourceWidth - 1;
    uint8_t* out = job.destination;
    int32_t x = job.x;
    for (int i = 0; i < job.count; ++i, x += job.xStep, out += Bytes)
    {
        const int column = x >> 16;
        const int right = std::min(column + 1, lastColumn);
        const uint32_t f = (uint32_t(x) & 0xFFFF) >> (16 - WeightBits);
        const uint32_t p00 = LoadPixel<Bytes>(job.source + column * Bytes);
        const uint32_t p01 = LoadPixel<Bytes>(job.source + right * Bytes);
        const uint32_t p10 = LoadPixel<Bytes>(job.nextSource + column * Bytes);
        const uint32_t p11 = LoadPixel<Bytes>(job.nextSource + right * Bytes);
        uint32_t result = 0;
        for (int k = 0; k < Channels; ++k)
        {
            // Channels are filtered at their own width instead of being widened to 8 bits as in
            // BilinearRow, so the two paths can round differently for the same picture.
            const uint32_t m = (1u << width[k]) - 1;
            auto at = [&](uint32_t p) { return (p >> shift[k]) & m; };
            const uint32_t h0 = (at(p00) * (W - f) + at(p01) * f) >> WeightBits;
            const uint32_t h1 = (at(p10) * (W - f) + at(p11) * f) >> WeightBits;
            const uint32_t v = (h0 * (W - g) + h1 * g) >> WeightBits;
            result |= (v & m) << shift[k];
        }
        StorePixel<Bytes>(out, result);
    }
}

// The shift and width entries belong together by index, here red, green and blue. Both arrays are
// passed by reference with their length, so a count that disagrees with the template argument does
// not compile.
void BilinearRowRGB565(const PixelConverter& c, const PixelRowJob& job)
{
    static const int shift[3] = {11, 5, 0};
    static const int width[3] = {5, 6, 5};
    FastBilinearRow<2, 5, 3>(shift, width, c, job);
}
void BilinearRowARGB4444(const PixelConverter& c, const PixelRowJob& job)
{
    static const int shift[4] = {12, 8, 4, 0};
    static const int width[4] = {4, 4, 4, 4};
    FastBilinearRow<2, 4, 4>(shift, width, c, job);
}
void BilinearRowBGRA32(const PixelConverter& c, const PixelRowJob& job)
{
    static const int shift[4] = {24, 16, 8, 0};
    static const int width[4] = {8, 8, 8, 8};
    FastBilinearRow<4, 8, 4>(shift, width, c, job);
}

// Returns null where no special function exists, and the caller then falls back to the templates.
// Plain scaling has no entry here.
PixelRowFunction FindFastPath(const PixelLayout& destination, const PixelLayout& source, int mode)
{
    const PixelLayout& rgb565 = RGB565Layout();
    const PixelLayout& argb4444 = ARGB4444Layout();
    const PixelLayout& bgra32 = BGRA32Layout();
    if (mode == kBlitInternalConvert || mode == kBlitInternalConvertScale)
    {
        if (source == rgb565 && destination == argb4444)
            return &FastConvertRow<2, 2, &RGB565ToARGB4444>;
        if (source == rgb565 && destination == bgra32)
            return &FastConvertRow<2, 4, &RGB565ToBGRA32>;
        if (source == argb4444 && destination == rgb565)
            return &FastConvertRow<2, 2, &ARGB4444ToRGB565>;
        if (source == argb4444 && destination == bgra32)
            return &FastConvertRow<2, 4, &ARGB4444ToBGRA32>;
        if (source == bgra32 && destination == rgb565)
            return &FastConvertRow<4, 2, &BGRA32ToRGB565>;
        if (source == bgra32 && destination == argb4444)
            return &FastConvertRow<4, 2, &BGRA32ToARGB4444>;
    }
    else if (mode == kBlitInternalFilter)
    {
        // Only the source is compared because BlitSurfaces filters only between equal layouts. A
        // caller that asks for filtering with two different layouts would get pixels in the
        // source's layout.
        if (source == rgb565)
            return &BilinearRowRGB565;
        if (source == argb4444)
            return &BilinearRowARGB4444;
        if (source == bgra32)
            return &BilinearRowBGRA32;
    }
    return nullptr;
}

// Sizes outside 1 to 4 bytes yield null, which BlitSurfaces takes as a reason to leave the
// destination untouched.
PixelRowFunction PickBySize(int bytes, PixelRowFunction one, PixelRowFunction two, PixelRowFunction three, PixelRowFunction four)
{
    switch (bytes)
    {
    case 1: return one;
    case 2: return two;
    case 3: return three;
    case 4: return four;
    default: return nullptr;
    }
}

template<int SourceBytes, bool Luminance>
PixelRowFunction ConvertRowFor(int destinationBytes)
{
    return PickBySize(destinationBytes, &ConvertRow<SourceBytes, 1, Luminance>, &ConvertRow<SourceBytes, 2, Luminance>,
                         &ConvertRow<SourceBytes, 3, Luminance>, &ConvertRow<SourceBytes, 4, Luminance>);
}

// Together with the overload above, turns the run-time pixel sizes into template arguments: 4
// source sizes, 4 destination sizes and 2 kinds of destination make 32 row functions.
template<bool Luminance>
PixelRowFunction ConvertRowFor(int sourceBytes, int destinationBytes)
{
    switch (sourceBytes)
    {
    case 1: return ConvertRowFor<1, Luminance>(destinationBytes);
    case 2: return ConvertRowFor<2, Luminance>(destinationBytes);
    case 3: return ConvertRowFor<3, Luminance>(destinationBytes);
    case 4: return ConvertRowFor<4, Luminance>(destinationBytes);
    default: return nullptr;
    }
}

bool IsIntegerSurface(const BlitSurface& surface)
{
    return (surface.layout.flags & kPixelInteger) != 0;
}

bool IsEmpty(const BlitSurface& surface)
{
    return surface.width <= 0 || surface.height <= 0 || surface.data == nullptr;
}

// Computes the 16.16 source position of the first destination pixel and the distance between
// pixels along one axis. Both sizes must be positive, which the IsEmpty test in BlitSurfaces
// ensures.
void AxisSteps(int sourceSize, int destinationSize, bool filtered, int32_t& start, int32_t& step)
{
    // A signed 32-bit value in 16.16 form holds sizes up to 32767.
    const int32_t source = int32_t(sourceSize) << 16;
    if (filtered)
    {
        if (destinationSize < sourceSize)
        {
            // Shrinking samples at the centre of each destination pixel; the 0x8000 turns a centre
            // into a position between source pixels. From 8 to 4 the step is 2.0 and the start
            // 0.5, so the positions are 0.5, 2.5, 4.5 and 6.5.
            step = source / destinationSize;
            start = step / 2 - 0x8000;
        }
        else
        {
            // Enlarging maps the first and last pixels onto each other. From 4 to 7 the step is 3
            // / 6 = 0.5 and the last position is 3.0. A destination of 1 gets here only with a
            // source of 1, and the divisor is then kept from being 0.
            step = (source - 0x10000) / (destinationSize == 1 ? 1 : destinationSize - 1);
            start = 0;
        }
    }
    else
    {
        // Starting half a step in picks the source pixel under each destination centre: from 2 to
        // 4 the positions 0.25, 0.75, 1.25 and 1.75 select columns 0, 0, 1 and 1.
        step = source / destinationSize;
        start = step / 2;
    }
}

// Replaces only the bits chosen by the caller and keeps the others from the existing pixel, which
// is how colour can be cleared without alpha and the reverse.
template<int Bytes>
void ClearRow(uint8_t* row, int width, uint32_t value, uint32_t bits)
{
    for (int x = 0; x < width; ++x, row += Bytes)
        StorePixel<Bytes>(row, (value & bits) | (LoadPixel<Bytes>(row) & ~bits));
}
} // namespace

PixelLayout MakeMaskLayout(int bitsPerPixel, uint32_t red, uint32_t green, uint32_t blue, uint32_t alpha, uint32_t kind)
{
    PixelLayout layout;
    // The bit count shares one word with the kind flags.
    layout.flags = uint32_t(bitsPerPixel) | kind | kPixelMasks;
    layout.redMask = red;
    layout.greenMask = green;
    layout.blueMask = blue;
    layout.alphaMask = alpha;
    FillMaskRanges(layout);
    return layout;
}

PixelLayout MakeLuminanceLayout(int bitsPerPixel, uint32_t luminance, uint32_t alpha, uint32_t kind)
{
    PixelLayout layout;
    layout.flags = uint32_t(bitsPerPixel) | kind | kPixelLuminance;
    // Luminance is kept in the blue mask. Code that reads the masks has to test kPixelLuminance
    // first, as SelectPixelConverter does when it feeds red and green from the blue mask.
    layout.blueMask = luminance;
    layout.alphaMask = alpha;
    FillMaskRanges(layout);
    return layout;
}

// The masks apply to the word LoadPixel builds, so the low byte is the first in memory: ARGB32 has
// its alpha mask at 0x000000FF because alpha is the first byte.
PixelLayout GetImagePixelLayout(int format)
{
    switch (format)
    {
    case kTexFormatAlpha8: return MakeLuminanceLayout(8, 0, 0xFF, kPixelInteger);
    case kTexFormatARGB4444: return MakeMaskLayout(16, 0x0F00, 0x00F0, 0x000F, 0xF000, kPixelInteger);
    case kTexFormatRGB24:
    case kTexFormatRGB24Alias: return MakeMaskLayout(24, 0x0000FF, 0x00FF00, 0xFF0000, 0, kPixelInteger);
    case kTexFormatRGBA32: return MakeMaskLayout(32, 0x000000FF, 0x0000FF00, 0x00FF0000, 0xFF000000, kPixelInteger);
    case kTexFormatARGB32: return MakeMaskLayout(32, 0x0000FF00, 0x00FF0000, 0xFF000000, 0x000000FF, kPixelInteger);
    // A 128-bit pixel cannot be covered by 32-bit masks, so these are not bit positions within the
    // pixel. The float kind keeps it away from the mask code: BlitSurfaces only copies it between
    // equal layouts, and ClearSurface refuses it.
    case kTexFormatARGBFloat: return MakeMaskLayout(128, 2, 4, 8, 1, kPixelFloat);
    case kTexFormatRGB565: return MakeMaskLayout(16, 0xF800, 0x07E0, 0x001F, 0, kPixelInteger);
    case kTexFormatRGBA4444: return MakeMaskLayout(16, 0xF000, 0x0F00, 0x00F0, 0x000F, kPixelInteger);
    case kTexFormatBGRA32: return MakeMaskLayout(32, 0x00FF0000, 0x0000FF00, 0x000000FF, 0xFF000000, kPixelInteger);
    default: return PixelLayout();
    }
}

BlitSurface MakeBlitSurface(int width, int height, int pitch, const PixelLayout& layout, void* data)
{
    BlitSurface surface;
    surface.width = width;
    surface.height = height;
    surface.pitch = pitch;
    surface.layout = layout;
    // The surface points at the caller's pixels and copies nothing, so they must stay alive while
    // it is in use.
    surface.data = static_cast<uint8_t*>(data);
    return surface;
}

// Resets the converter, derives one move per channel, then looks for a row function, fast paths
// first. The function stays unset for pixels that are too wide, or for a mode or size without an
// implementation, so callers must test it before running rows.
void SelectPixelConverter(PixelConverter& converter, const PixelLayout& destination, const PixelLayout& source, int mode)
{
    converter = PixelConverter();
    converter.destination = destination;
    converter.source = source;
    converter.mode = mode;

    const bool luminanceSource = (source.flags & kPixelLuminance) != 0;
    const bool luminanceDestination = (destination.flags & kPixelLuminance) != 0;
    auto setChannel = [&](int channel, uint32_t sourceMask, uint32_t destinationMask) {
        ChannelMove move;
        move.Set(sourceMask, destinationMask);
        converter.leftShift[channel] = move.left;
        converter.rightShift[channel] = move.right;
        converter.mask[channel] = move.destinationMask;
        converter.sourceMask[channel] = move.sourceMask;
    };
    // A luminance source feeds its single channel to red, green and blue alike, which yields grey
    // in a colour destination.
    const uint32_t sourceRed = luminanceSource ? source.blueMask : source.redMask;
    const uint32_t sourceGreen = luminanceSource ? source.blueMask : source.greenMask;
    if (luminanceDestination)
    {
        // Red, green and blue to 8 bits for the grey weights, the luminance into the destination.
        setChannel(PixelConverter::kRed, sourceRed, 0xFF);
        setChannel(PixelConverter::kGreen, sourceGreen, 0xFF);
        setChannel(PixelConverter::kBlue, source.blueMask, 0xFF);
        setChannel(PixelConverter::kLuminance, 0xFF, destination.blueMask);
    }
    else
    {
        setChannel(PixelConverter::kRed, sourceRed, destination.redMask);
        setChannel(PixelConverter::kGreen, sourceGreen, destination.greenMask);
        setChannel(PixelConverter::kBlue, source.blueMask, destination.blueMask);
    }
    setChannel(PixelConverter::kAlpha, source.alphaMask, destination.alphaMask);
    // Makes pixels opaque when the source carries no alpha; if the destination has none either,
    // its mask is 0 and nothing is filled.
    converter.alphaFill = source.alphaMask == 0 ? destination.alphaMask : 0;

    const int sourceBits = source.GetBitsPerPixel();
    const int destinationBits = destination.GetBitsPerPixel();
    if (sourceBits > 39 || destinationBits > 39)
        return;
    const int sourceBytes = source.GetBytesPerPixel();
    const int destinationBytes = destination.GetBytesPerPixel();
    if (PixelRowFunction fast = FindFastPath(destination, source, mode))
    {
        converter.rowFunction = fast;
        return;
    }
    switch (mode)
    {
    case kBlitInternalScale:
        converter.rowFunction = PickBySize(sourceBytes, &PointSampleRow<1>, &PointSampleRow<2>, &PointSampleRow<3>, &PointSampleRow<4>);
        break;
    case kBlitInternalConvert:
    case kBlitInternalConvertScale:
        converter.rowFunction = luminanceDestination ? ConvertRowFor<true>(sourceBytes, destinationBytes)
                                                     : ConvertRowFor<false>(sourceBytes, destinationBytes);
        break;
    case kBlitInternalFilter:
        converter.rowFunction = PickBySize(sourceBytes, &BilinearRow<1>, &BilinearRow<2>, &BilinearRow<3>, &BilinearRow<4>);
        break;
    default: break;
    }
}

// Mode 1 scales by point sampling and mode 2 with filtering; with any other value, differing sizes
// are not scaled and only the overlap from the first row and column is written. Empty surfaces are
// skipped silently.
void BlitSurfaces(const BlitSurface& destination, const BlitSurface& source, int mode)
{
    BuildGreyWeights();
    if (IsEmpty(destination) || IsEmpty(source))
        return;

    int internal = destination.layout != source.layout ? kBlitInternalConvert : kBlitInternalCopy;
    const bool sizesDiffer = destination.width != source.width || destination.height != source.height;
    if (sizesDiffer)
    {
        if (mode == 2)
            internal += kBlitInternalFilter;
        else if (mode == 1)
            internal += kBlitInternalScale;
    }

    const int rows = std::min(destination.height, source.height);
    if (internal == kBlitInternalCopy)
    {
        // The layouts are equal here, so one pixel size serves both sides. This branch comes
        // before the integer test, which lets float surfaces be copied unscaled. The memmove
        // allows source and destination bytes of a row to overlap.
        const size_t rowBytes = size_t(std::min(destination.width, source.width)) * size_t(destination.layout.GetBytesPerPixel());
        for (int y = 0; y < rows; ++y)
            std::memmove(destination.data + ptrdiff_t(y) * destination.pitch, source.data + ptrdiff_t(y) * source.pitch, rowBytes);
        return;
    }

    if (!IsIntegerSurface(destination) || !IsIntegerSurface(source))
    {
        LogMessage("Float blitting is not supported in the standalone player", 0, "", 0, kError, 0, 0);
        return;
    }

    // A conversion with scaling is always point-sampled.
    if ((internal & kBlitInternalConvert) != 0)
        internal &= ~4;
    PixelConverter converter;
    SelectPixelConverter(converter, destination.layout, source.layout, internal);
    // Must follow SelectPixelConverter, which resets the whole converter. The bilinear functions
    // need the width to stop at the last column.
    converter.sourceWidth = source.width;
    if (converter.rowFunction == nullptr)
        return;

    PixelRowJob job;
    if ((internal & kBlitInternalScale) == 0)
    {
        job.count = std::min(destination.width, source.width);
        job.x = 0;
        // One whole source pixel per destination pixel in 16.16 form.
        job.xStep = 0x10000;
        job.yFraction = 0;
        for (int y = 0; y < rows; ++y)
        {
            job.destination = destination.data + ptrdiff_t(y) * destination.pitch;
            job.source = source.data + ptrdiff_t(y) * source.pitch;
            job.nextSource = job.source;
            converter.rowFunction(converter, job);
        }
        return;
    }

    const bool filtered = internal == kBlitInternalFilter;
    int32_t xStart, xStep, yStart, yStep;
    AxisSteps(source.width, destination.width, filtered, xStart, xStep);
    AxisSteps(source.height, destination.height, filtered, yStart, yStep);
    // The horizontal values are the same for all rows and are set once. Row functions take the job
    // as const and advance their own copy of x, so only the pointers and the vertical fraction
    // change in the loop.
    job.count = destination.width;
    job.x = xStart;
    job.xStep = xStep;
    for (int r = 0; r < destination.height; ++r)
    {
        const int32_t y = yStart + r * yStep;
        const int row = y >> 16;
        int next = row + 1;
        // The last source row is paired with itself, so filtering does not read below the picture.
        if (next > source.height - 1)
            next = row;
        job.destination = destination.data + ptrdiff_t(r) * destination.pitch;
        job.source = source.data + ptrdiff_t(row) * source.pitch;
        job.nextSource = source.data + ptrdiff_t(next) * source.pitch;
        job.yFraction = uint32_t(y) & 0xFFFF;
        converter.rowFunction(converter, job);
    }
}

// The colour is a word with alpha in the top byte, then red, green and blue. Bit 1 of clearMode
// selects the colour channels and bit 2 the alpha; channels not selected keep their contents.
void ClearSurface(const BlitSurface& surface, uint32_t color, int clearMode)
{
    if (!IsIntegerSurface(surface))
    {
        LogMessage("Clearing float images not supported in player", 0, "", 0, kError, 0, 0);
        return;
    }
    if (IsEmpty(surface))
        return;
    BuildGreyWeights();
    const PixelLayout& layout = surface.layout;
    uint32_t bits = 0;
    uint32_t value = 0;
    if ((layout.flags & kPixelLuminance) != 0)
    {
        if (clearMode & 1)
            bits |= layout.blueMask;
        if (clearMode & 2)
            bits |= layout.alphaMask;
        // Same weights as in ConvertRow, so clearing to a colour and converting a 32-bit pixel of
        // that colour give the same luminance.
        const uint32_t luminance =
            uint32_t(gGreyWeights[(color >> 16) & 0xFF][2]) + gGreyWeights[(color >> 8) & 0xFF][1] + gGreyWeights[color & 0xFF][0];
        ChannelMove luminanceMove, alphaMove;
        luminanceMove.Set(0xFF, layout.blueMask);
        alphaMove.Set(0xFF, layout.alphaMask);
        value = luminanceMove.Apply(luminance) | alphaMove.Apply(color >> 24);
    }
    else
    {
        if (clearMode & 1)
            bits |= layout.redMask | layout.greenMask | layout.blueMask;
        if (clearMode & 2)
            bits |= layout.alphaMask;
        const PixelLayout& from = BGRA32Layout();
        ChannelMove moves[4];
        moves[0].Set(from.redMask, layout.redMask);
        moves[1].Set(from.greenMask, layout.greenMask);
        moves[2].Set(from.blueMask, layout.blueMask);
        moves[3].Set(from.alphaMask, layout.alphaMask);
        // The value carries all channels, and ClearRow later drops those not selected. 0xFF336699
        // into RGB565 gives 0x3000 | 0x0320 | 0x0013 = 0x3333.
        for (const ChannelMove& move : moves)
            value |= move.Apply(color);
    }
    for (int y = 0; y < surface.height; ++y)
    {
        uint8_t* row = surface.data + ptrdiff_t(y) * surface.pitch;
        switch (layout.GetBytesPerPixel())
        {
        case 1: ClearRow<1>(row, surface.width, value, bits); break;
        case 2: ClearRow<2>(row, surface.width, value, bits); break;
        case 3: ClearRow<3>(row, surface.width, value, bits); break;
        case 4: ClearRow<4>(row, surface.width, value, bits); break;
        default: return;
        }
    }
}

// Swaps rows in place from the outside inwards. With 5 rows, 0 and 4 then 1 and 3 change places
// and row 2 stays.
void FlipSurfaceY(const BlitSurface& surface)
{
    if (IsEmpty(surface))
        return;
    const uint32_t flags = surface.layout.flags;
    const int bytes = surface.layout.GetBytesPerPixel();
    // Rows move in 16- or 32-bit units or whole pixels of 1 to 4 bytes; other integer pixel sizes
    // stay as they are.
    const bool units = (flags & (kPixel16BitUnits | kPixelFloat)) != 0;
    if (!units && !((flags & kPixelInteger) != 0 && bytes >= 1 && bytes <= 4))
        return;
    // Counts pixel bytes only, so padding between the row's end and the pitch is left alone.
    const size_t rowBytes = size_t(surface.width) * size_t(bytes);
    for (int top = 0, bottom = surface.height - 1; top < bottom; ++top, --bottom)
        std::swap_ranges(surface.data + ptrdiff_t(top) * surface.pitch, surface.data + ptrdiff_t(top) * surface.pitch + rowBytes,
                         surface.data + ptrdiff_t(bottom) * surface.pitch);
}
