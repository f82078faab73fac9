#pragma once
// Software decoding of PVRTC textures into 32-bit RGBA pixels, for devices that cannot take the
// format and for reading the pixels of such a texture. Texture format numbers: 30 RGB 2 bpp,
// 31 RGBA 2 bpp, 32 RGB 4 bpp, 33 RGBA 4 bpp (the RGB and RGBA variants decode alike).
// No state: any thread.
//
// The data is a grid of 64-bit little-endian blocks (4 × 4 pixels at 4 bpp, 8 × 4 at 2 bpp),
// max(width / block width, 2) × max(height / 4, 2) blocks in Morton order. The grid wraps in both
// directions: pixels past the last whole block read the grid from its start again. When a block
// count is not a power of two, Morton indices of some blocks fall outside the grid's bytes;
// those blocks decode as all-zero blocks instead of reading past the data.

#include <cstddef>
#include <cstdint>

// A colour of the decoder. Unpacked from a block: red, green, blue of 5 bits and alpha of 4;
// interpolated: 8 bits per channel.
struct PVRTCColor
{
    int r, g, b, a;
};

// Bytes of one level: the block grid × 8; 0 for a format other than 30-33 or a side of 0 or less.
size_t GetPVRTCDataSize(int format, int width, int height);

// Writes every pixel of width × height to destination (width × 4 bytes per row, red, green,
// blue, alpha, first row first) from a source of sourceSize bytes. True, writing nothing, when a
// side is 0 or less; otherwise false, with nothing written, for a format other than 30-33 or a
// source (null counts as none) of fewer than GetPVRTCDataSize bytes.
bool DecompressPVRTC(int format, int width, int height, const uint8_t* source, size_t sourceSize, uint8_t* destination);

// The two halves of a block's Morton index, which is their bitwise OR: the y index's bits go to
// the even positions and the x index's to the odd ones, for as many bits as the smaller block
// count needs; the remaining high bits of the index along the larger count follow above them.
// Indices are within 0 .. count - 1.
uint64_t PVRTCBlockIndexY(int blocksX, int blocksY, int y);
uint64_t PVRTCBlockIndexX(int blocksX, int blocksY, int x);

// Colour A (low half of the block's second word, whose bit 0 is the modulation mode) and
// colour B (its high half), widened to 5-bit RGB and 4-bit alpha.
void UnpackPVRTCColors(uint64_t block, PVRTCColor& colorA, PVRTCColor& colorB);

// Bilinear upscaling of one of the colour images to pixel (x, y) of the texture: p, q, r, s are
// the unpacked colours of the blocks to the upper left, upper right, lower left and lower right
// of the pixel (the blocks whose centres surround it). Answers 8 bits per channel.
PVRTCColor InterpolatePVRTCColors4bpp(const PVRTCColor& p, const PVRTCColor& q, const PVRTCColor& r, const PVRTCColor& s, int x, int y);
PVRTCColor InterpolatePVRTCColors2bpp(const PVRTCColor& p, const PVRTCColor& q, const PVRTCColor& r, const PVRTCColor& s, int x, int y);
