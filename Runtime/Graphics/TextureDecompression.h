#pragma once
// Software decoding of the compressed texture formats into 32-bit RGBA pixels (bytes red, green,
// blue, alpha), for devices that cannot take a format and for reading the pixels of compressed
// textures: S3TC (DXT1, DXT3, DXT5), ETC1, ATC (RGB and RGBA with interpolated alpha) and PVRTC.
// No state: any thread.

#include "Runtime/Math/Color.h"

#include <cstdint>

// One 4 x 4 block of DXT1 (8 bytes), DXT3 or DXT5 (16 bytes) into 16 colours, row by row from the
// block's first row. False, with nothing written, for another format.
bool DecodeDXTBlock(int format, const uint8_t* block, ColorRGBA32 colors[16]);
// One 4 x 4 block of ETC1 (8 bytes, big-endian bit order), ATC RGB (8 bytes) or ATC RGBA with
// interpolated alpha (16 bytes).
void DecodeETC1Block(const uint8_t* block, ColorRGBA32 colors[16]);
void DecodeATCBlock(int format, const uint8_t* block, ColorRGBA32 colors[16]);

// Decodes one level of width x height pixels of a compressed format (DXT 10-12, PVRTC 30-33, ETC 34,
// ATC 35-36) into destination: rows of width pixels, 4 bytes each, first row first. The source holds
// CalculateImageSize (width, height, format) bytes, and nothing beyond it is read: ETC levels whose
// sides are not multiples of 4 store fewer bytes than their blocks, and the missing blocks decode as
// zero blocks. destinationWidth x destinationHeight is the room the caller made (the level padded to
// the format's decompression block size), at least width x height. False, with nothing written, for
// another format or too little room; true, writing nothing, for a side of 0 or less.
bool DecompressNativeTextureFormat(int format, int width, int height, const uint8_t* source, int destinationWidth,
                                   int destinationHeight, uint8_t* destination);
