// The pixel operations of two-dimensional textures: single pixels and rectangles as colours, whole
// levels as 32-bit colours, frame-buffer reads, PNG encoding, resizing and applying changes. Main
// thread only.

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/Image.h"
#include "Runtime/Graphics/ImageDecoding.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/TextureDecompression.h"
#include "Runtime/Graphics/TextureFormat.h"
#include "Runtime/Utilities/Format.h"
#include "Runtime/Utilities/LogAssert.h"

#include <algorithm>
#include <cstdint>

namespace
{
const char* const kUnsupportedWrite = "Unsupported texture format - needs to be ARGB32, RGBA32, RGB24 or Alpha8";
const ColorRGBAf kWhite(1.0f, 1.0f, 1.0f, 1.0f);

void LogTextureError(const std::string& message, int instanceID = 0)
{
    LogMessage(message, 0, "", 0, kError, instanceID, 0);
}

// Gives the length of one side at a mip level, halving per level and never falling below 1: a side
// of 300 gives 37 at level 3 and 1 at level 12. The shift is capped at 31 because shifting a
// 32-bit int by 32 or more is undefined in C++.
int MipSide(int side, int level)
{
    return std::max(1, side >> std::min(level, 31));
}
} // namespace

// Decides by the data pointer, not by the readable flag. The flag just selects the message: a
// texture marked readable that has no data is told apart from one whose data was given up on
// purpose.
bool Texture2D::CheckReadable() const
{
    if (m_ImageData != nullptr)
        return true;
    if (m_IsReadable)
        LogTextureError(Format("Texture '%s' has no data", GetName()));
    else
        LogTextureError(Format("Texture '%s' is not readable, the texture memory can not be accessed from scripts. You can make the "
                               "texture readable in the Texture Import Settings.",
                               GetName()));
    return false;
}

// Changes the copy in memory and starts no upload, so the device texture keeps its old pixels
// until the changes are applied. A refused call logs an error and writes nothing.
void Texture2D::SetPixel(int frame, int x, int y, const ColorRGBAf& color)
{
    if (!CheckReadable())
        return;
    // With no images the count is 0, so this refuses every frame number.
    if (frame < 0 || frame >= m_ImageCount)
    {
        LogTextureError(Format("SetPixel called on an undefined image (valid values are 0 - %d", m_ImageCount - 1));
        return;
    }
    ImageReference image;
    if (GetImageReference(&image, frame, 0))
    {
        // Any wrap mode other than repeat asks for clamping of coordinates outside the image.
        SetImagePixel(image, x, y, m_TextureSettings.m_WrapMode != kTexWrapRepeat, color);
        return;
    }
    // GetImageReference fails for compressed formats as well as for absent data, so the format is
    // tested again here to choose the message that tells the caller what to change.
    LogTextureError(IsCompressedTextureFormat(m_TextureFormat) ? kUnsupportedWrite : "Unable to retrieve image reference");
}

ColorRGBAf Texture2D::GetPixel(int frame, int x, int y) const
{
    if (!CheckReadable())
        return kWhite;
    if (frame < 0 || frame >= m_ImageCount)
    {
        LogTextureError(Format("GetPixel called on an undefined image (valid values are 0 - %d", m_ImageCount - 1));
        return kWhite;
    }
    // Images lie back to back, each m_CompleteImageSize bytes long with its mips, so frame 2 of
    // 87380-byte images starts at byte 174760. Both factors are widened to size_t first, so the
    // product is not computed in int.
    const UInt8* level = m_ImageData + size_t(frame) * size_t(m_CompleteImageSize);
    // The pixel passes through a 32-bit colour, so the result has steps of 1/255: a stored 128
    // comes back as about 0.502. Unlike SetPixel, this does not go through GetImageReference, so
    // compressed formats are not turned away here.
    const ColorRGBA32 c = GetImagePixel32(level, m_Width, m_Height, m_TextureFormat, m_TextureSettings.m_WrapMode != kTexWrapRepeat, x, y);
    return ColorRGBAf(c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, c.a / 255.0f);
}

// Does the same checks as GetPixel, then samples level 0 of the frame at u and v. The lower mips
// play no part.
ColorRGBAf Texture2D::GetPixelBilinear(int frame, float u, float v) const
{
    if (!CheckReadable())
        return kWhite;
    if (frame < 0 || frame >= m_ImageCount)
    {
        LogTextureError(Format("GetPixelBilinear called on an undefined image (valid values are 0 - %d", m_ImageCount - 1));
        return kWhite;
    }
    const UInt8* level = m_ImageData + size_t(frame) * size_t(m_CompleteImageSize);
    return GetImagePixelBilinear(level, m_Width, m_Height, m_TextureFormat, m_TextureSettings.m_WrapMode != kTexWrapRepeat, u, v);
}

void Texture2D::SetPixels(int x, int y, int blockWidth, int blockHeight, int colorCount, const ColorRGBAf* colors, int mip, int frame)
{
    // An empty block is accepted before anything else is checked, so it logs no error even on a
    // texture without data.
    if (blockWidth == 0 || blockHeight == 0)
        return;
    if (!CheckReadable())
        return;
    if (mip < 0 || mip >= CountMipmaps())
    {
        LogTextureError("Invalid mip level");
        return;
    }
    // Frames outside the images never reach the image data.
    if (frame < 0 || frame >= m_ImageCount)
    {
        LogTextureError(Format("SetPixels called on an undefined image (valid values are 0 - %d", m_ImageCount - 1));
        return;
    }
    // The device may hold more levels than the stored chain (a padded size): those have no data.
    if (mip >= GetMipmapCount())
    {
        LogTextureError("Invalid mip level");
        return;
    }
    // The address is the start of the frame plus the bytes of the levels before this one. In a 256
    // x 256 ARGB32 image, level 2 starts 262144 + 65536 = 327680 bytes in and measures 64 x 64.
    UInt8* level = m_ImageData + size_t(frame) * size_t(m_CompleteImageSize) + size_t(CalculateMipMapOffset(m_Width, m_Height, m_TextureFormat, mip));
    SetImagePixels(level, MipSide(m_Width, mip), MipSide(m_Height, mip), m_TextureFormat, x, y, blockWidth, blockHeight, colorCount, colors);
}

// The reading counterpart of SetPixels, with the same address calculation. An empty block counts
// as success and leaves the output untouched; a false result from the checks here also leaves it
// untouched.
bool Texture2D::GetPixels(int x, int y, int blockWidth, int blockHeight, int mip, int frame, ColorRGBAf* colors) const
{
    if (blockWidth == 0 || blockHeight == 0)
        return true;
    if (!CheckReadable())
        return false;
    // The level must lie within both the device's count and the stored chain, since only stored
    // levels have bytes to read.
    if (mip < 0 || mip >= CountMipmaps() || mip >= GetMipmapCount())
    {
        LogTextureError("Invalid mip level");
        return false;
    }
    if (frame < 0 || frame >= m_ImageCount)
    {
        LogTextureError(Format("GetPixels called on an undefined image (valid values are 0 - %d", m_ImageCount - 1));
        return false;
    }
    const UInt8* level =
        m_ImageData + size_t(frame) * size_t(m_CompleteImageSize) + size_t(CalculateMipMapOffset(m_Width, m_Height, m_TextureFormat, mip));
    return GetImagePixels(level, MipSide(m_Width, mip), MipSide(m_Height, mip), m_TextureFormat, x, y, blockWidth, blockHeight, colors);
}

// Replaces one whole level of image 0. Refusals are silent: null colours, a level without an image
// reference or a wrong count simply return.
void Texture2D::SetPixels32(int mip, const ColorRGBA32* colors, int count)
{
    ImageReference level;
    // The blit below reads a full level from the caller's array, so the count has to match
    // exactly: a 64 x 32 level needs 2048 colours. The product is taken in 64 bits so that it
    // cannot overflow and match by accident.
    if (colors == nullptr || !GetImageReference(&level, 0, mip) || int64_t(count) != int64_t(level.GetWidth()) * level.GetHeight())
        return;
    // The caller's array is wrapped as a tightly packed RGBA32 image, and the blit converts it to
    // the stored format. The const_cast is there because ImageReference takes a mutable pointer;
    // the array is just the source here.
    level.BlitImage(ImageReference(level.GetWidth(), level.GetHeight(), level.GetWidth() * 4, kTexFormatRGBA32, const_cast<ColorRGBA32*>(colors)));
}

// Has two paths: levels that GetImageReference can view are converted by a blit, and compressed
// levels are decoded straight into the output. The caller must supply room for width x height
// colours of that level, since no count is passed in.
bool Texture2D::GetPixels32(int mip, ColorRGBA32* colors) const
{
    if (colors == nullptr)
        return false;
    const int width = MipSide(m_Width, mip);
    const int height = MipSide(m_Height, mip);
    ImageReference level;
    if (GetImageReference(&level, 0, mip))
    {
        ImageReference(width, height, width * 4, kTexFormatRGBA32, colors).BlitImage(level);
        return true;
    }
    // A failed reference can also mean absent data or a bad level, so these are ruled out before
    // the compressed path computes an address.
    if (m_ImageData == nullptr || !IsCompressedTextureFormat(m_TextureFormat) || mip < 0 || mip >= GetMipmapCount() || m_ImageCount < 1)
        return false;
    // Decoded with the level padded to the format's block size; the decoder writes just the level's
    // pixels, rows packed, so the output takes them directly.
    const int block = GetTextureDecompressionBlockSize(m_TextureFormat);
    // Rounds up to whole blocks: with a block size of 4, a width of 5 becomes 8 and a width of 1
    // becomes 4.
    const int paddedWidth = (std::max(width, block) + block - 1) / block * block;
    const int paddedHeight = (std::max(height, block) + block - 1) / block * block;
    const UInt8* source = m_ImageData + size_t(CalculateMipMapOffset(m_Width, m_Height, m_TextureFormat, mip));
    return DecompressNativeTextureFormat(m_TextureFormat, width, height, source, paddedWidth, paddedHeight, reinterpret_cast<UInt8*>(colors));
}

// Reads into the image in memory, then optionally flips the rectangle and rebuilds the mips. It
// uploads nothing itself. A rectangle that is clipped away entirely still returns true; false
// means that there is no device or that the frame, format or image was refused.
bool Texture2D::ReadPixels(int frame, int x, int y, int width, int height, int destX, int destY, bool flip, bool recalculateMipMaps)
{
    if (!IsGfxDevice())
        return false;
    GfxDevice& device = GetGfxDevice();
    RenderTexture* active = RenderTexture::GetActive();
    // This just logs. The read still goes ahead.
    if (!device.IsInsideFrame() && active == nullptr)
        LogTextureError("ReadPixels was called to read pixels from system frame buffer, while not inside drawing frame.");
    if (frame < 0 || frame >= m_ImageCount)
    {
        LogTextureError(Format("ReadPixels called on undefined image %d (valid values are 0 - %d", frame, m_ImageCount - 1));
        return false;
    }
    const int renderer = device.GetRenderer();
    const bool glesDevice = renderer == kGfxRendererOpenGLES || renderer == kGfxRendererOpenGLES20Mobile;
    // Alpha8 is accepted as a target on the OpenGL ES renderers alone; RGB24 and ARGB32 are
    // accepted on all of them.
    if (m_TextureFormat != kTexFormatRGB24 && m_TextureFormat != kTexFormatARGB32 && !(m_TextureFormat == kTexFormatAlpha8 && glesDevice))
    {
        LogTextureError("Unsupported image format - the texture needs to be ARGB32 or RGB24");
        return false;
    }
    ImageReference image;
    if (!GetImageReference(&image, frame, 0))
    {
        LogTextureError("Unable to retrieve image reference");
        return false;
    }
    // The render manager's window rectangle starts at (0, 0) here, so screen reads need no shift.
    // A negative destination clips the rectangle like a negative source. The clip is worked out in
    // 64 bits: a rectangle near the ends of the int range is clipped, never wrapped round onto the
    // screen, and one that starts past any screen reads nothing.
    constexpr int64_t kBeyondAnyScreen = int64_t(1) << 28;
    int64_t sourceX = x, sourceY = y, readWidth = width, readHeight = height;
    // A negative source shortens the read, and the start is raised to 0 further down: x = -10 with
    // width 100 reads 90 columns from column 0.
    if (sourceX < 0)
        readWidth += sourceX;
    if (sourceY < 0)
        readHeight += sourceY;
    if (destX < 0)
    {
        // The columns left of the image are dropped from the source too, so the rest keep their
        // place: destX = -5 with x = 20 and width 100 reads 95 columns from column 25 into column
        // 0.
        readWidth += destX;
        sourceX -= destX;
        destX = 0;
    }
    if (destY < 0)
    {
        readHeight += destY;
        sourceY -= destY;
        destY = 0;
    }
    // Limits the read to the space right of the destination: at destX 200 in a 256-wide image at
    // most 56 columns fit. A destination past the edge gives zero or less, and the read is
    // skipped.
    readWidth = std::min<int64_t>(readWidth, int64_t(m_Width) - destX);
    readHeight = std::min<int64_t>(readHeight, int64_t(m_Height) - destY);
    sourceX = std::max<int64_t>(sourceX, 0);
    sourceY = std::max<int64_t>(sourceY, 0);
    // These tests also make the narrowing casts below lossless, because the sizes are already
    // bounded by the image and the starts by the limit above.
    if (readWidth > 0 && readHeight > 0 && sourceX < kBeyondAnyScreen && sourceY < kBeyondAnyScreen)
    {
        device.ReadbackImage(image, int(sourceX), int(sourceY), int(readWidth), int(readHeight), destX, destY);
        // Flips just the rectangle that was read; the pixels around it stay as they are.
        if (flip)
            image.ClipImage(destX, destY, int(readWidth), int(readHeight)).FlipImageY();
    }
    if (recalculateMipMaps && m_MipMap)
        RebuildMipMap();
    return true;
}

// Encodes level 0 of image 0. The data must still be in memory, as GetImageReference fails without
// it.
bool Texture2D::EncodeToPNG(std::vector<UInt8>& buffer)
{
    if (IsCompressedTextureFormat(m_TextureFormat))
    {
        LogTextureError(kUnsupportedWrite);
        return false;
    }
    ImageReference image;
    if (!GetImageReference(&image, 0, 0))
    {
        LogTextureError("Unable to retrieve image reference");
        return false;
    }
    if (!ConvertImageToPNGFile(image, buffer))
    {
        LogTextureError("Failed to encode to PNG");
        return false;
    }
    return true;
}

// Goes by the readable flag rather than the data pointer, unlike CheckReadable, so a readable
// texture that has no data yet can be given a size. The result has one image, whose contents are
// undefined until the caller fills them.
bool Texture2D::Resize(int width, int height, int format, bool mipMap)
{
    if (!m_IsReadable)
    {
        LogTextureError("Texture is not readable.");
        return false;
    }
    if (IsCompressedTextureFormat(format))
    {
        LogTextureError("Can't resize to a compressed texture format", GetInstanceID());
        return false;
    }
    return InitTexture(width, height, format, mipMap ? kMipmapMask : 0, 1);
}

void Texture2D::Apply(bool updateMipMaps, bool makeNoLongerReadable)
{
    // The flags are set before the update because the copy in memory is freed after an upload when
    // the texture is not readable, and this very upload has to see that.
    if (makeNoLongerReadable)
    {
        m_IsReadable = false;
        m_IsUnreloadable = true;
    }
    // Mips are not rebuilt for compressed formats, even on request; their stored levels are used
    // as they are.
    if (!IsCompressedTextureFormat(m_TextureFormat) && updateMipMaps)
        UpdateImageData();
    else
        UpdateImageDataDontTouchMipmap();
}

// Leaves the pixels and the format unchanged on every path, and logs an error when the texture is
// not readable.
void Texture2D::Compress(bool)
{
    if (!m_IsReadable)
        LogTextureError(Format("Texture '%s' is not readable, Compress will not work. You can make the texture readable in the Texture "
                               "Import Settings.",
                               GetName()));
}
