#pragma once
// The software blitter: copies a rectangle of pixels from one surface to another, converting between
// pixel layouts and optionally scaling with point sampling or bilinear filtering; clears surfaces to a
// colour and flips them vertically. Its clients are the image operations (Image.h).
//
// A layout is described by bit masks over a little-endian pixel of 1 to 4 bytes. A blit picks one row
// function for its pair of layouts and its mode, then calls it once per row. Any thread; blits on
// different surfaces may run at once (the grey-weight table is built lazily without a lock: two
// threads building it write the same values).

#include <cstdint>

enum PixelLayoutFlags : uint32_t
{
    kPixelBitsMask = 0xFFFF,
    kPixelLuminance = 1u << 27, // the masks are luminance (word 3) and alpha (word 4)
    kPixelMasks = 1u << 28,     // the masks are red, green, blue, alpha
    kPixelFloat = 1u << 29,
    kPixel16BitUnits = 1u << 30,
    kPixelInteger = 1u << 31, // normalised unsigned integer channels
};

// Seven words; two layouts are equal when words 0 to 4 are.
struct PixelLayout
{
    uint32_t flags = 0; // bits 0-15 bits per pixel, then the kind flags
    uint32_t redMask = 0;
    uint32_t greenMask = 0;
    uint32_t blueMask = 0; // or the luminance mask
    uint32_t alphaMask = 0;
    uint32_t channelBits = 0; // width of each mask in bits: byte 0 blue/luminance, 1 green, 2 red, 3 alpha
    uint32_t topBits = 0;     // index of each mask's highest bit (255 when empty), same byte order

    int GetBitsPerPixel() const { return int(flags & kPixelBitsMask); }
    int GetBytesPerPixel() const { return GetBitsPerPixel() / 8; }
    bool operator==(const PixelLayout& o) const
    {
        return flags == o.flags && redMask == o.redMask && greenMask == o.greenMask && blueMask == o.blueMask && alphaMask == o.alphaMask;
    }
    bool operator!=(const PixelLayout& o) const { return !(*this == o); }
};
static_assert(sizeof(PixelLayout) == 28, "seven 32-bit words");

PixelLayout MakeMaskLayout(int bitsPerPixel, uint32_t red, uint32_t green, uint32_t blue, uint32_t alpha, uint32_t kind);
PixelLayout MakeLuminanceLayout(int bitsPerPixel, uint32_t luminance, uint32_t alpha, uint32_t kind);
// The layout of a texture format; the all-zero layout for formats without a pixel layout.
PixelLayout GetImagePixelLayout(int format);

struct BlitSurface
{
    int width = 0;
    int height = 0;
    int pitch = 0; // bytes from one row to the next
    PixelLayout layout;
    uint8_t* data = nullptr;
};

BlitSurface MakeBlitSurface(int width, int height, int pitch, const PixelLayout& layout, void* data);

// Internal blit modes: bit 0 scale, bit 1 convert, bit 2 filter.
enum
{
    kBlitInternalCopy = 0,
    kBlitInternalScale = 1,
    kBlitInternalConvert = 2,
    kBlitInternalConvertScale = 3,
    kBlitInternalFilter = 5,
};

struct PixelConverter;

// One row of work: positions are 16.16 fixed point, the vertical fraction 16 bits.
struct PixelRowJob
{
    uint8_t* destination;
    const uint8_t* source;
    const uint8_t* nextSource; // the row below for bilinear filtering
    int count;                 // destination pixels
    int32_t x;
    int32_t xStep;
    uint32_t yFraction;
};

typedef void (*PixelRowFunction)(const PixelConverter& converter, const PixelRowJob& job);

struct PixelConverter
{
    // Red, green, blue, alpha, luminance.
    enum { kRed, kGreen, kBlue, kAlpha, kLuminance, kChannelCount };
    // A channel's value: ((pixel & sourceMask) << leftShift >> rightShift) & mask (0 when either mask
    // is empty). The luminance entry moves an 8-bit luminance into a luminance destination.
    int leftShift[kChannelCount] = {};
    int rightShift[kChannelCount] = {};
    uint32_t mask[kChannelCount] = {};
    uint32_t sourceMask[kChannelCount] = {};
    uint32_t alphaFill = 0;
    PixelLayout destination;
    PixelLayout source;
    int mode = 0;
    int sourceWidth = 0; // the last column a bilinear sample may read, plus one
    PixelRowFunction rowFunction = nullptr;
};

// Fills the converter for the internal mode; its row function stays null when either layout is wider
// than 39 bits per pixel.
void SelectPixelConverter(PixelConverter& converter, const PixelLayout& destination, const PixelLayout& source, int mode);

// mode: 0 copy (never scales), 1 nearest, 2 bilinear (both scale only when the sizes differ). A
// conversion with scaling is always point-sampled. Float layouts are refused with "Float blitting is
// not supported in the standalone player" unless the blit is a plain copy between equal layouts.
void BlitSurfaces(const BlitSurface& destination, const BlitSurface& source, int mode);
// colour: alpha in bits 24-31, red 16-23, green 8-15, blue 0-7. clearMode: 1 colour or luminance
// channels, 2 alpha; channels not named keep their bits.
void ClearSurface(const BlitSurface& surface, uint32_t color, int clearMode);
void FlipSurfaceY(const BlitSurface& surface);
