#pragma once
// Image views and owned images: every piece of the engine that touches pixels on the processor works
// through them (texture creation and mip generation, pixel access, the devices' software conversion
// before upload, image files, screenshots). Row 0 is the bottom row of the picture.
//
// A view holds pixel memory only for the formats with a pixel layout (1-8, 13, 37), a positive size
// and a non-null pointer; any other view keeps its shape but has no data and is ignored by every
// operation here. No locks: a view may be read by several threads, writers need exclusive use of the
// pixels they touch.

#include "Runtime/Math/Color.h"

#include <cstddef>
#include <cstdint>

enum BlitMode
{
    kBlitCopy = 0,     // copy and convert, never scale
    kBlitNearest = 1,  // point-sampled scaling when the sizes differ
    kBlitBilinear = 2, // bilinear scaling when the sizes differ
};

enum ClearMode
{
    kClearColor = 1, // the colour or luminance channels
    kClearAlpha = 2,
    kClearColorAndAlpha = 3,
};

class ImageReference
{
public:
    ImageReference() = default;
    ImageReference(int width, int height, int rowBytes, int format, void* data);

    // The view of a sub-rectangle (clamped into this view; empty when nothing is left).
    ImageReference ClipImage(int x, int y, int width, int height) const;
    // Copies the source into this view through the pixel converter.
    void BlitImage(const ImageReference& source, int mode = kBlitCopy);
    void FlipImageY();
    void ClearImage(const ColorRGBA32& color, int clearMode = kClearColorAndAlpha);

    int GetFormat() const { return int(m_Format); }
    int GetWidth() const { return m_Width; }
    int GetHeight() const { return m_Height; }
    int GetRowBytes() const { return m_RowBytes; }
    uint8_t* GetImageData() const { return m_Image; }
    uint8_t* GetRowPtr(int y) const { return m_Image + ptrdiff_t(y) * m_RowBytes; }
    bool IsValidImage() const { return m_Image != nullptr; }

protected:
    uint32_t m_Format = 0;
    int m_Width = 0;
    int m_Height = 0;
    int m_RowBytes = 0;
    uint8_t* m_Image = nullptr;
};
static_assert(sizeof(ImageReference) == 24, "format, width, height, rowBytes, data");

// An image that owns its pixels: rows of width x bytes per pixel, no padding; the buffer is 16-byte
// aligned and 16 bytes (the largest pixel) longer than the pixels. Contents are undefined after
// allocation.
class Image : public ImageReference
{
public:
    Image() = default;
    Image(int width, int height, int format);
    ~Image();
    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;

    // Keeps the buffer when it is large enough (exact: only when it is exactly as large).
    void SetImageSize(int width, int height, int format, bool exactSize = false);
    // A new buffer of this shape filled from the source (which may be this image) by BlitImage.
    void ReformatImage(const ImageReference& source, int width, int height, int format, int mode = kBlitCopy);
    // ReformatImage from itself when the shape or format differs.
    void ReformatImageInPlace(int width, int height, int format, int mode = kBlitCopy);

private:
    void Allocate(int width, int height, int format);
    void Release();
};

// ---- Block-compressed helpers (DXT1/3/5, ETC1, ATC) ----

// Copies a block image into the corner of a larger one; with clearPadding the rest of each copied
// block row and the block rows below are zeroed.
void BlitCompressedImage(int format, const uint8_t* source, int sourceWidth, int sourceHeight, uint8_t* destination,
                         int destinationWidth, int destinationHeight, bool clearPadding);
// Each DXT1 block becomes a DXT5 block with an opaque alpha block in front.
void ExpandDXT1ToDXT5(const uint8_t* source, int width, int height, uint8_t* destination, int destinationWidth);

// ---- Whole images ----

// Repeats the last used column and row over the rest of the image (raw bytes).
void PadImageBorder(ImageReference& image, int usedWidth, int usedHeight);
// Fills levels 1 and up of a mip chain (levels one after the other, slices within a level) whose
// level 0 is in place. Formats without a pixel layout generate nothing.
void CreateMipMap(uint8_t* data, int width, int height, int depth, int format);

// ---- Pixels ----
// Coordinates outside the image clamp (clamp set) or wrap. The raw-data forms take the data of one
// level with rows of width x bytes per pixel.

// Alpha8, RGB24, RGBA32 and ARGB32 only.
void SetImagePixel(ImageReference& image, int x, int y, bool clamp, const ColorRGBAf& color);
// Also reads DXT1/3/5 and BGRA32; opaque white for anything else.
ColorRGBA32 GetImagePixel32(const uint8_t* data, int width, int height, int format, bool clamp, int x, int y);
ColorRGBAf GetImagePixelBilinear(const uint8_t* data, int width, int height, int format, bool clamp, float u, float v);
// A rectangle inside the image, row by row from row y up, into blockWidth x blockHeight colours.
bool GetImagePixels(const uint8_t* data, int width, int height, int format, int x, int y, int blockWidth, int blockHeight,
                    ColorRGBAf* colors);
// colorCount must be at least blockWidth x blockHeight.
bool SetImagePixels(uint8_t* data, int width, int height, int format, int x, int y, int blockWidth, int blockHeight,
                    int colorCount, const ColorRGBAf* colors);
