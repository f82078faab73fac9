/*
 * Holds pixel memory and works on it: converting and scaling images, building mip chains, moving
 * compressed blocks, and reading or writing single pixels, rectangles and filtered samples.
 * ImageReference is a view of memory supplied by its creator, while Image allocates, reuses and
 * frees its own. Conversions go through SurfaceOf to the blitter; the pixel functions address the
 * bytes themselves, with a channel order per format, and decode DXT data block by block. Functions
 * that take a raw data pointer assume rows packed without padding, whereas a view carries its own
 * row size. A null image pointer marks an empty image, which blits, flips and clears leave alone.
 */
#include "Runtime/Graphics/Image.h"

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/Graphics/Blitter.h"
#include "Runtime/Graphics/TextureDecompression.h"
#include "Runtime/Graphics/TextureFormat.h"
#include "Runtime/Utilities/LogAssert.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace
{
const char* const kUnsupportedWrite = "Unsupported texture format - needs to be ARGB32, RGBA32, RGB24 or Alpha8";
const char* const kUnsupportedRead = "Unsupported texture format - needs to be ARGB32, RGBA32, BGRA32, RGB24, Alpha8 or DXT";
const ColorRGBA32 kOpaqueWhite(255, 255, 255, 255);

void LogImageError(const char* message)
{
    LogMessage(message, 0, "", 0, kError, 0, 0);
}

bool IsDXTFormat(int format)
{
    // A range test on the format numbers, so every number between the two ends counts as DXT.
    return format >= kTexFormatDXT1 && format <= kTexFormatDXT5;
}

bool IsBlockFormat(int format)
{
    return IsDXTFormat(format) || (format >= kTexFormatETC_RGB4 && format <= kTexFormatATC_RGBA8);
}

int BlockBytes(int format)
{
    // Any format not named here gets 16, even one without blocks, so callers establish first that
    // the format is a block format.
    return format == kTexFormatDXT1 || format == kTexFormatETC_RGB4 || format == kTexFormatATC_RGB4 ? 8 : 16;
}

BlitSurface SurfaceOf(const ImageReference& image)
{
    // The surface points at the image's own pixels, so a blit, flip or clear of it changes the
    // image directly.
    return MakeBlitSurface(image.GetWidth(), image.GetHeight(), image.GetRowBytes(), GetImagePixelLayout(image.GetFormat()),
                           image.GetImageData());
}

// Clamps or wraps one coordinate into 0 .. size - 1 (0 for a size of 0 or less).
int AddressCoordinate(int c, int size, bool clamp)
{
    // Leaves before the remainder below, which would divide by zero for a size of 0.
    if (size <= 0)
        return 0;
    if (c >= 0 && c < size)
        return c;
    if (clamp)
        return std::clamp(c, 0, size - 1);
    // The remainder, moved into range for a negative coordinate (no multiple of the size is
    // added: that overflows for coordinates near the integer limits).
    const int wrapped = c % size;
    // With a size of 4, -1 has the remainder -1 and becomes 3, while -4 has the remainder 0 and
    // stays there.
    return wrapped < 0 ? wrapped + size : wrapped;
}

// A texture coordinate whose texel position would leave the integer range is brought into one
// repeat of the texture first (or clamped to its edge), so that the position and its fraction
// stay exact; one that is not finite samples the origin.
float SampleableCoordinate(float t, bool clamp)
{
    const float kLargestDirect = 65536.0f;
    if (!std::isfinite(t))
        return 0.0f;
    if (std::fabs(t) <= kLargestDirect)
        return t;
    // Coordinates this far out lie past an edge whatever the texture size, so the edge itself
    // stands in for them.
    if (clamp)
        return t > 0.0f ? 1.0f : 0.0f;
    // Keeps the fraction above the next lower integer, so a negative coordinate also lands in the
    // repeat that starts at 0.
    return t - std::floor(t);
}

// floor for the sample positions: negative values take -0.99999994 before truncation.
int FloorToInt(float v)
{
    // Plain truncation goes towards zero and would give 0 for -0.25, leaving a negative fraction
    // for the filter. Here -0.25 becomes about -1.25 and truncates to -1, so the fraction is 0.75.
    return v >= 0.0f ? int(v) : int(v - 0.99999994f);
}

// Decodes the whole 4 × 4 block around the pixel to answer one colour, so reading many pixels this
// way repeats the work; ReadDXTPixels decodes each block once. The coordinates must already lie
// inside the texture.
ColorRGBA32 DecodeDXTPixel(const uint8_t* data, int width, int format, int x, int y)
{
    // A partial block at the right edge is stored whole, hence the rounding up. For width 10 there
    // are 3 blocks per row, and pixel (5, 6) is in block 3 × 1 + 1 = 4, at entry 2 × 4 + 1 = 9 of
    // its colours.
    const int blocksPerRow = (width + 3) / 4;
    const size_t block = size_t(blocksPerRow) * size_t(y / 4) + size_t(x / 4);
    ColorRGBA32 colors[16];
    DecodeDXTBlock(format, data + block * size_t(BlockBytes(format)), colors);
    return colors[(y % 4) * 4 + x % 4];
}

// Reads one uncompressed texel as floats, or false for a format the pixel reads do not cover.
bool ReadTexelFloat(const uint8_t* data, int width, int format, int x, int y, ColorRGBAf& out)
{
    const size_t bpp = size_t(GetBytesFromTextureFormat(format));
    // Only an address is formed here; no byte is read before the switch has accepted the format.
    // The caller keeps x and y in range.
    const uint8_t* p = data + (size_t(y) * size_t(width) + size_t(x)) * bpp;
    const float k = 1.0f / 255.0f;
    switch (format)
    {
    case kTexFormatAlpha8: out = ColorRGBAf(1.0f, 1.0f, 1.0f, p[0] * k); return true;
    case kTexFormatRGB24: out = ColorRGBAf(p[0] * k, p[1] * k, p[2] * k, 1.0f); return true;
    case kTexFormatRGBA32: out = ColorRGBAf(p[0] * k, p[1] * k, p[2] * k, p[3] * k); return true;
    case kTexFormatARGB32: out = ColorRGBAf(p[1] * k, p[2] * k, p[3] * k, p[0] * k); return true;
    case kTexFormatBGRA32: out = ColorRGBAf(p[2] * k, p[1] * k, p[0] * k, p[3] * k); return true;
    default: return false;
    }
}

// Stores one colour in the byte order of the format and drops the channels the format lacks. It
// covers one format fewer than ReadTexelFloat: BGRA32 can be read but not written. Callers test
// the format beforehand and ignore the result.
bool WriteTexel(uint8_t* p, int format, const ColorRGBAf& c)
{
    switch (format)
    {
    case kTexFormatAlpha8: p[0] = NormalizedToByte(c.a); return true;
    case kTexFormatRGB24:
        p[0] = NormalizedToByte(c.r);
        p[1] = NormalizedToByte(c.g);
        p[2] = NormalizedToByte(c.b);
        return true;
    case kTexFormatRGBA32:
        p[0] = NormalizedToByte(c.r);
        p[1] = NormalizedToByte(c.g);
        p[2] = NormalizedToByte(c.b);
        p[3] = NormalizedToByte(c.a);
        return true;
    case kTexFormatARGB32:
        p[0] = NormalizedToByte(c.a);
        p[1] = NormalizedToByte(c.r);
        p[2] = NormalizedToByte(c.g);
        p[3] = NormalizedToByte(c.b);
        return true;
    default: return false;
    }
}

ColorRGBAf ToFloat(const ColorRGBA32& c)
{
    const float k = 1.0f / 255.0f;
    return ColorRGBAf(c.r * k, c.g * k, c.b * k, c.a * k);
}

// Whether x .. x + w lies inside 0 .. size (a sum that overflows counts as outside).
bool SpanOutside(int start, int length, int size)
{
    // True means that the span ends past size; ending exactly at size is still inside. The sum is
    // made in 64 bits, so a start of 2147483647 with length 1 is caught instead of turning
    // negative. A negative start is not noticed here, so callers test for it themselves.
    return int64_t(start) + int64_t(length) > int64_t(size);
}

// The rectangle of blocks covering the wanted pixels, decoded 4 rows at a time.
void ReadDXTPixels(const uint8_t* data, int width, int format, int x, int y, int blockWidth, int blockHeight, ColorRGBAf* colors)
{
    // Rounds the rectangle outwards to block borders: x = 5 with a width of 6 covers pixels 5 to
    // 10, so left is 4, right is 12 and the strip is 8 pixels wide.
    const int left = x & ~3;
    const int right = (x + blockWidth + 3) & ~3;
    const int bottom = y & ~3;
    const int top = (y + blockHeight + 3) & ~3;
    const int stripWidth = right - left;
    const int blocksPerRow = (width + 3) / 4;
    const size_t stripBytes = size_t(stripWidth) * 4 * sizeof(ColorRGBA32);
    // Small strips decode on the stack.
    alignas(16) uint8_t stackBuffer[1984];
    uint8_t* heap = nullptr;
    uint8_t* buffer = stackBuffer;
    // The strip takes 16 bytes per pixel of width, and its width is a multiple of 4. A width of
    // 124 needs 1984 bytes and just fits the stack buffer; 128 needs 2048 and goes to the heap.
    if (stripBytes + 15 >= 2000)
    {
        heap = static_cast<uint8_t*>(ILVAR_MALLOC(kMemTextureTemp, stripBytes));
        buffer = heap;
    }
    ColorRGBA32* strip = reinterpret_cast<ColorRGBA32*>(buffer);
    const int blockBytes = BlockBytes(format);
    for (int stripY = bottom; stripY < top; stripY += 4)
    {
        for (int bx = left; bx < right; bx += 4)
        {
            // The decoder writes 16 colours in a row, so each block goes through this array and
            // its rows are then spread over the strip, which is stripWidth colours wide.
            ColorRGBA32 block[16];
            const size_t index = size_t(blocksPerRow) * size_t(stripY / 4) + size_t(bx / 4);
            DecodeDXTBlock(format, data + index * size_t(blockBytes), block);
            for (int row = 0; row < 4; ++row)
                std::memcpy(strip + row * stripWidth + (bx - left), block + row * 4, 4 * sizeof(ColorRGBA32));
        }
        for (int row = 0; row < 4; ++row)
        {
            const int py = stripY + row;
            // The first and last strips can hold rows outside the wanted rectangle, decoded only
            // because their blocks were; colors has no room for them.
            if (py < y || py >= y + blockHeight)
                continue;
            for (int px = x; px < x + blockWidth; ++px)
                colors[size_t(py - y) * size_t(blockWidth) + size_t(px - x)] = ToFloat(strip[row * stripWidth + (px - left)]);
        }
    }
    // heap stays null when the stack buffer was used, which must not be freed.
    if (heap != nullptr)
        ILVAR_FREE(kMemTextureTemp, heap);
}
} // namespace

// ---------------------------------------------------------------------------------------------
// ImageReference

ImageReference::ImageReference(int width, int height, int rowBytes, int format, void* data)
    : m_Format(uint32_t(format)), m_Width(width), m_Height(height), m_RowBytes(rowBytes)
{
    // The pointer is taken only for a usable image, so later code can test the pointer alone
    // rather than size and format again. The size and format are recorded either way.
    if (data != nullptr && width > 0 && height > 0 && IsConvertibleTextureFormat(format))
        m_Image = static_cast<uint8_t*>(data);
}

// Answers a view into the same pixels, not a copy: writing through it changes this image, and it
// must not outlive the memory. It keeps the full row size, since its rows are still that far
// apart.
ImageReference ImageReference::ClipImage(int x, int y, int width, int height) const
{
    if (m_Image == nullptr)
        return ImageReference(0, 0, 0, int(m_Format), nullptr);
    x = std::clamp(x, 0, m_Width);
    y = std::clamp(y, 0, m_Height);
    // The end is computed in 64 bits and cut at the image's edge: x = 8 with width 5 in an image
    // 10 wide leaves 2. A clip wholly past the edge ends with width 0, which the constructor turns
    // into an empty view.
    const int clippedWidth = std::max(int(std::min<int64_t>(int64_t(x) + width, m_Width) - x), 0);
    const int clippedHeight = std::max(int(std::min<int64_t>(int64_t(y) + height, m_Height) - y), 0);
    uint8_t* origin = m_Image + ptrdiff_t(y) * m_RowBytes + ptrdiff_t(x) * GetBytesFromTextureFormat(int(m_Format));
    return ImageReference(clippedWidth, clippedHeight, m_RowBytes, int(m_Format), origin);
}

void ImageReference::BlitImage(const ImageReference& source, int mode)
{
    if (m_Image == nullptr || source.m_Image == nullptr)
        return;
    BlitSurfaces(SurfaceOf(*this), SurfaceOf(source), mode);
}

void ImageReference::FlipImageY()
{
    if (m_Image == nullptr)
        return;
    FlipSurfaceY(SurfaceOf(*this));
}

void ImageReference::ClearImage(const ColorRGBA32& color, int clearMode)
{
    if (m_Image == nullptr)
        return;
    // Packs the colour with alpha in the highest byte, then red, green and blue: red 1, green 2,
    // blue 3 and alpha 255 give 0xFF010203.
    const uint32_t word = uint32_t(color.a) << 24 | uint32_t(color.r) << 16 | uint32_t(color.g) << 8 | color.b;
    ClearSurface(SurfaceOf(*this), word, clearMode);
}

// ---------------------------------------------------------------------------------------------
// Image

Image::Image(int width, int height, int format)
{
    Allocate(width, height, format);
}

Image::~Image()
{
    Release();
}

// Overwrites the pointer without freeing what it held, so an image that already has memory must be
// released first, as SetImageSize does. For an unusable size or format the fields are set but the
// image stays empty. New pixels are not initialized.
void Image::Allocate(int width, int height, int format)
{
    m_Format = uint32_t(format);
    m_Width = width;
    m_Height = height;
    m_RowBytes = int(GetRowBytesFromWidthAndFormat(width, format));
    m_Image = nullptr;
    if (width <= 0 || height <= 0 || !IsConvertibleTextureFormat(format))
        return;
    // The size is computed as size_t, since the product of row size and height can pass the int
    // range. One largest pixel is added after the last row.
    const size_t bytes = size_t(m_RowBytes) * size_t(height) + size_t(GetMaxBytesPerPixel());
    m_Image = static_cast<uint8_t*>(ILVAR_MALLOC_ALIGNED(kMemTexture, bytes, 16));
}

void Image::Release()
{
    if (m_Image != nullptr)
        ILVAR_FREE(kMemTexture, m_Image);
    // Cleared so that a second release, or the destructor after one, does not free the memory
    // twice.
    m_Image = nullptr;
}

// Changes the size and format without converting pixels: when the memory is kept, the old bytes
// remain and are simply read in the new layout. Use ReformatImage to carry the picture over.
void Image::SetImageSize(int width, int height, int format, bool exactSize)
{
    const int64_t oldSize = int64_t(m_Height) * m_RowBytes + GetBytesFromTextureFormat(int(m_Format));
    const int64_t newSize = int64_t(height) * int64_t(GetRowBytesFromWidthAndFormat(width, format)) + GetBytesFromTextureFormat(format);
    // Kept memory must be at least as large as needed, or exactly equal when exactSize is set. The
    // old size comes from the current fields, not from the original allocation, so after shrinking
    // in place, growing back allocates anew.
    const bool keep = m_Image != nullptr && IsConvertibleTextureFormat(format) && width > 0 && height > 0 &&
                      ((oldSize >= newSize && !exactSize) || oldSize == newSize);
    if (keep)
    {
        m_Format = uint32_t(format);
        m_Width = width;
        m_Height = height;
        m_RowBytes = int(GetRowBytesFromWidthAndFormat(width, format));
        return;
    }
    Release();
    Allocate(width, height, format);
}

void Image::ReformatImage(const ImageReference& source, int width, int height, int format, int mode)
{
    // The result is built completely before the old memory goes, because source may be this very
    // image, as it is in ReformatImageInPlace, or a clip of it.
    Image fresh(width, height, format);
    fresh.BlitImage(source, mode);
    Release();
    m_Format = fresh.m_Format;
    m_Width = fresh.m_Width;
    m_Height = fresh.m_Height;
    m_RowBytes = fresh.m_RowBytes;
    m_Image = fresh.m_Image;
    // Ownership has moved to this image; without this, the destructor of fresh would free the
    // memory just taken over.
    fresh.m_Image = nullptr;
}

void Image::ReformatImageInPlace(int width, int height, int format, int mode)
{
    if (width == m_Width && height == m_Height && format == int(m_Format))
        return;
    ReformatImage(*this, width, height, format, mode);
}

// ---------------------------------------------------------------------------------------------
// Block images

void BlitCompressedImage(int format, const uint8_t* source, int sourceWidth, int sourceHeight, uint8_t* destination,
                         int destinationWidth, int destinationHeight, bool clearPadding)
{
    // Nothing is converted here: source and destination share the format, and whole blocks are
    // moved as bytes.
    if (!IsBlockFormat(format) || source == nullptr || destination == nullptr)
        return;
    const size_t blockBytes = size_t(BlockBytes(format));
    const size_t sourceRowBytes = size_t((sourceWidth + 3) / 4) * blockBytes;
    const size_t destinationRowBytes = size_t((destinationWidth + 3) / 4) * blockBytes;
    // Every block row of the source is copied, so the destination must have at least as many.
    // Widths may differ: a 10 pixel wide source has 3 blocks per row, and in a destination 16 wide
    // the fourth is padding.
    const int copiedRows = (sourceHeight + 3) / 4;
    const int destinationRows = (destinationHeight + 3) / 4;
    for (int row = 0; row < copiedRows; ++row)
    {
        uint8_t* out = destination + size_t(row) * destinationRowBytes;
        std::memcpy(out, source + size_t(row) * sourceRowBytes, std::min(sourceRowBytes, destinationRowBytes));
        if (clearPadding && destinationRowBytes > sourceRowBytes)
            std::memset(out + sourceRowBytes, 0, destinationRowBytes - sourceRowBytes);
    }
    if (clearPadding)
    {
        // Continues where the copy ended, to clear the block rows below the source.
        for (int row = copiedRows; row < destinationRows; ++row)
            std::memset(destination + size_t(row) * destinationRowBytes, 0, destinationRowBytes);
    }
}

// Turns each 8-byte block into a 16-byte one. The buffers must not overlap, since the first write
// would already destroy source data. Destination blocks to the right of the source width are left
// untouched.
void ExpandDXT1ToDXT5(const uint8_t* source, int width, int height, uint8_t* destination, int destinationWidth)
{
    const int blocksX = (width + 3) / 4;
    const int blocksY = (height + 3) / 4;
    const size_t sourceRow = size_t(blocksX) * 8;
    const size_t destinationRow = size_t((destinationWidth + 3) / 4) * 16;
    for (int by = 0; by < blocksY; ++by)
    {
        for (int bx = 0; bx < blocksX; ++bx)
        {
            uint8_t* out = destination + size_t(by) * destinationRow + size_t(bx) * 16;
            // End points 255 and 255 with any indices decode to opaque alpha.
            std::memset(out, 0xFF, 8);
            // The second half of a DXT5 block holds the colours in the layout of a DXT1 block, so
            // these bytes move over unchanged.
            std::memcpy(out + 8, source + size_t(by) * sourceRow + size_t(bx) * 8, 8);
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Whole images

void PadImageBorder(ImageReference& image, int usedWidth, int usedHeight)
{
    uint8_t* data = image.GetImageData();
    if (data == nullptr || usedWidth <= 0 || usedHeight <= 0)
        return;
    const int bpp = GetBytesFromTextureFormat(image.GetFormat());
    const int width = image.GetWidth();
    const int height = image.GetHeight();
    // Limits the used area to the image, so that the last used pixel and row read below exist.
    usedWidth = std::min(usedWidth, width);
    usedHeight = std::min(usedHeight, height);
    for (int y = 0; y < usedHeight; ++y)
    {
        uint8_t* row = image.GetRowPtr(y);
        const uint8_t* last = row + (usedWidth - 1) * bpp;
        // Repeats the last used pixel to the right edge: with 5 of 8 pixels used, columns 5 to 7
        // become copies of column 4.
        for (int x = usedWidth; x < width; ++x)
            std::memcpy(row + x * bpp, last, size_t(bpp));
    }
    // This row was already widened by the loop above, so copying it whole also fills the corner.
    // Doing the rows first would leave the corner with stale pixels.
    const uint8_t* lastRow = image.GetRowPtr(usedHeight - 1);
    for (int y = usedHeight; y < height; ++y)
        std::memcpy(image.GetRowPtr(y), lastRow, size_t(width) * size_t(bpp));
}

// Builds each level from the one before it and writes it directly behind, so data must have room
// for the whole chain. An 8 × 4 image of 4 bytes per pixel has its levels at bytes 0, 128, 160 and
// 168. Rows and slices are packed without padding.
void CreateMipMap(uint8_t* data, int width, int height, int depth, int format)
{
    const int bpp = GetBytesFromTextureFormat(format);
    if (data == nullptr || bpp == 0 || !IsConvertibleTextureFormat(format))
        return;
    const int levels = CalculateMipMapCount3D(width, height, depth);
    uint8_t* scratch = nullptr;
    uint8_t* level = data;
    // The last level has no successor, so the loop makes one level fewer than the count.
    for (int i = 0; i + 1 < levels; ++i)
    {
        const size_t levelBytes = size_t(width) * size_t(height) * size_t(depth) * size_t(bpp);
        uint8_t* next = level + levelBytes;
        const int nextWidth = std::max(width / 2, 1);
        const int nextHeight = std::max(height / 2, 1);
        const int nextDepth = std::max(depth / 2, 1);
        const size_t sliceBytes = size_t(width) * size_t(height) * size_t(bpp);
        const size_t nextSliceBytes = size_t(nextWidth) * size_t(nextHeight) * size_t(bpp);
        if (depth < 2)
        {
            ImageReference destination(nextWidth, nextHeight, nextWidth * bpp, format, next);
            destination.BlitImage(ImageReference(width, height, width * bpp, format, level), kBlitBilinear);
        }
        else
        {
            // Allocated at the first level that has depth and then kept: later levels have smaller
            // or equal slices, so it remains large enough.
            if (scratch == nullptr)
                scratch = static_cast<uint8_t*>(ILVAR_MALLOC(kMemTextureTemp, nextSliceBytes + size_t(bpp)));
            for (int j = 0; j < nextDepth; ++j)
            {
                uint8_t* slice = next + size_t(j) * nextSliceBytes;
                ImageReference even(nextWidth, nextHeight, nextWidth * bpp, format, slice);
                ImageReference odd(nextWidth, nextHeight, nextWidth * bpp, format, scratch);
                // Slices 2j and 2j + 1 are each scaled down, one in place and one in scratch, then
                // averaged. With an odd depth the last slice goes unused: depth 5 gives 2 slices,
                // made from slices 0 to 3.
                even.BlitImage(ImageReference(width, height, width * bpp, format, level + size_t(2 * j) * sliceBytes), kBlitBilinear);
                odd.BlitImage(ImageReference(width, height, width * bpp, format, level + size_t(2 * j + 1) * sliceBytes), kBlitBilinear);
                // The sum is made in a wider type so that it cannot wrap, and halving rounds down:
                // 10 and 13 give 11.
                for (size_t b = 0; b < nextSliceBytes; ++b)
                    slice[b] = uint8_t((unsigned(slice[b]) + scratch[b]) >> 1);
            }
        }
        level = next;
        width = nextWidth;
        height = nextHeight;
        depth = nextDepth;
    }
    if (scratch != nullptr)
        ILVAR_FREE(kMemTextureTemp, scratch);
}

// ---------------------------------------------------------------------------------------------
// Pixels

void SetImagePixel(ImageReference& image, int x, int y, bool clamp, const ColorRGBAf& color)
{
    const int format = image.GetFormat();
    // Tested before the pointer, so an unsupported format is reported even for an empty image,
    // while an empty image of a supported format is passed over silently.
    if (format != kTexFormatAlpha8 && format != kTexFormatRGB24 && format != kTexFormatRGBA32 && format != kTexFormatARGB32)
    {
        LogImageError(kUnsupportedWrite);
        return;
    }
    if (image.GetImageData() == nullptr)
        return;
    x = AddressCoordinate(x, image.GetWidth(), clamp);
    y = AddressCoordinate(y, image.GetHeight(), clamp);
    WriteTexel(image.GetRowPtr(y) + x * GetBytesFromTextureFormat(format), format, color);
}

ColorRGBA32 GetImagePixel32(const uint8_t* data, int width, int height, int format, bool clamp, int x, int y)
{
    // Missing data gives white without a message; an unsupported format gives white too, but logs
    // an error.
    if (data == nullptr || width <= 0 || height <= 0)
        return kOpaqueWhite;
    x = AddressCoordinate(x, width, clamp);
    y = AddressCoordinate(y, height, clamp);
    if (IsDXTFormat(format))
        return DecodeDXTPixel(data, width, format, x, y);
    const uint8_t* p = data + (size_t(y) * size_t(width) + size_t(x)) * size_t(GetBytesFromTextureFormat(format));
    switch (format)
    {
    case kTexFormatAlpha8: return ColorRGBA32(255, 255, 255, p[0]);
    case kTexFormatRGB24: return ColorRGBA32(p[0], p[1], p[2], 255);
    case kTexFormatRGBA32: return ColorRGBA32(p[0], p[1], p[2], p[3]);
    case kTexFormatARGB32: return ColorRGBA32(p[1], p[2], p[3], p[0]);
    case kTexFormatBGRA32: return ColorRGBA32(p[2], p[1], p[0], p[3]);
    default: LogImageError(kUnsupportedRead); return kOpaqueWhite;
    }
}

ColorRGBAf GetImagePixelBilinear(const uint8_t* data, int width, int height, int format, bool clamp, float u, float v)
{
    const ColorRGBAf white(1.0f, 1.0f, 1.0f, 1.0f);
    if (data == nullptr || width <= 0 || height <= 0)
        return white;
    u = SampleableCoordinate(u, clamp);
    v = SampleableCoordinate(v, clamp);
    // The coordinate is scaled without a half-texel shift, so whole positions fall exactly on
    // texels. With width 4, u = 0.3 gives x = 1.2: texel 1 weighs 0.8 and texel 2 weighs 0.2.
    const float x = u * float(width);
    const float y = v * float(height);
    const int ix = FloorToInt(x);
    const int iy = FloorToInt(y);
    const float fx = x - float(ix);
    const float fy = y - float(iy);
    ColorRGBAf t[2][2]; // [b][a]: the texel at (ix + a, iy + b)
    if (IsDXTFormat(format))
    {
        // Away from the edges all four texels form one rectangle, which GetImagePixels accepts and
        // decodes with each block read once. At an edge that rectangle would be refused, so the
        // other branch clamps or wraps each texel separately.
        if (ix >= 0 && iy >= 0 && ix + 1 < width && iy + 1 < height)
        {
            ColorRGBAf block[4];
            GetImagePixels(data, width, height, format, ix, iy, 2, 2, block);
            t[0][0] = block[0];
            t[0][1] = block[1];
            t[1][0] = block[2];
            t[1][1] = block[3];
        }
        else
        {
            for (int b = 0; b < 2; ++b)
                for (int a = 0; a < 2; ++a)
                    t[b][a] = ToFloat(GetImagePixel32(data, width, height, format, clamp, ix + a, iy + b));
        }
    }
    else
    {
        for (int b = 0; b < 2; ++b)
        {
            for (int a = 0; a < 2; ++a)
            {
                // Each neighbour is addressed separately: in the last column, ix + 1 becomes
                // column 0 when wrapping, or stays in the last column when clamping.
                const int px = AddressCoordinate(ix + a, width, clamp);
                const int py = AddressCoordinate(iy + b, height, clamp);
                if (!ReadTexelFloat(data, width, format, px, py, t[b][a]))
                {
                    LogImageError(kUnsupportedRead);
                    return white;
                }
            }
        }
    }
    // Blends along x within each row, then the two rows along y. The first digit of a parameter is
    // the x offset, while t is indexed with y first, so t10 receives t[0][1].
    auto mix = [&](float t00, float t10, float t01, float t11) {
        return fy * (fx * t11 + (1.0f - fx) * t01) + (1.0f - fy) * (fx * t10 + (1.0f - fx) * t00);
    };
    return ColorRGBAf(mix(t[0][0].r, t[0][1].r, t[1][0].r, t[1][1].r), mix(t[0][0].g, t[0][1].g, t[1][0].g, t[1][1].g),
                      mix(t[0][0].b, t[0][1].b, t[1][0].b, t[1][1].b), mix(t[0][0].a, t[0][1].a, t[1][0].a, t[1][1].a));
}

bool GetImagePixels(const uint8_t* data, int width, int height, int format, int x, int y, int blockWidth, int blockHeight,
                    ColorRGBAf* colors)
{
    if (blockWidth < 1 || blockHeight < 1)
    {
        LogImageError("Width and height must be positive");
        return false;
    }
    // An empty message means that the rectangle passed. Later tests overwrite earlier ones, so a
    // rectangle wrong in several ways logs just the last problem found.
    char message[256] = {};
    if (x < 0)
        snprintf(message, sizeof(message), "Texture rectangle is out of bounds (%d < 0)", x);
    if (y < 0)
        snprintf(message, sizeof(message), "Texture rectangle is out of bounds (%d < 0)", y);
    if (SpanOutside(x, blockWidth, width))
        snprintf(message, sizeof(message), "Texture rectangle is out of bounds (%d + %d > %d)", x, blockWidth, width);
    if (SpanOutside(y, blockHeight, height))
        snprintf(message, sizeof(message), "Texture rectangle is out of bounds (%d + %d > %d)", y, blockHeight, height);
    if (message[0] != 0)
    {
        LogImageError(message);
        return false;
    }
    if (data == nullptr)
        return false;
    if (IsDXTFormat(format))
    {
        ReadDXTPixels(data, width, format, x, y, blockWidth, blockHeight, colors);
        return true;
    }
    // Reading the first texel settles whether the format is covered before colors is touched, so
    // the loop below need not check each result. The bounds tests above ensure that this texel
    // exists.
    ColorRGBAf probe;
    if (!ReadTexelFloat(data, width, format, x, y, probe))
    {
        LogImageError(kUnsupportedRead);
        return false;
    }
    for (int row = 0; row < blockHeight; ++row)
        for (int column = 0; column < blockWidth; ++column)
            ReadTexelFloat(data, width, format, x + column, y + row, colors[size_t(row) * size_t(blockWidth) + size_t(column)]);
    return true;
}

// Every test comes before the first write, so a refused call leaves the texture as it was. Surplus
// colours are ignored.
bool SetImagePixels(uint8_t* data, int width, int height, int format, int x, int y, int blockWidth, int blockHeight,
                    int colorCount, const ColorRGBAf* colors)
{
    if (IsCompressedTextureFormat(format))
    {
        LogImageError(kUnsupportedWrite);
        return false;
    }
    if (blockWidth < 1 || blockHeight < 1)
    {
        LogImageError("Width and height must be positive");
        return false;
    }
    // Multiplied in 64 bits: 65536 × 65536 would overflow an int and could let a short array pass.
    if (int64_t(colorCount) < int64_t(blockWidth) * int64_t(blockHeight))
    {
        LogImageError("Array size must be at least width*height");
        return false;
    }
    if (x < 0 || y < 0 || SpanOutside(x, blockWidth, width) || SpanOutside(y, blockHeight, height))
    {
        LogImageError("Texture rectangle is out of bounds");
        return false;
    }
    if (format != kTexFormatAlpha8 && format != kTexFormatRGB24 && format != kTexFormatRGBA32 && format != kTexFormatARGB32)
    {
        LogImageError(kUnsupportedWrite);
        return false;
    }
    if (data == nullptr || colors == nullptr)
        return false;
    const size_t bpp = size_t(GetBytesFromTextureFormat(format));
    for (int row = 0; row < blockHeight; ++row)
    {
        // Rows step by the texture's width in data but by the block's width in colors, so each
        // row's start is computed anew.
        uint8_t* out = data + (size_t(y + row) * size_t(width) + size_t(x)) * bpp;
        for (int column = 0; column < blockWidth; ++column, out += bpp)
            WriteTexel(out, format, colors[size_t(row) * size_t(blockWidth) + size_t(column)]);
    }
    return true;
}
