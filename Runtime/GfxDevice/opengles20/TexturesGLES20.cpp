/*
 * Moves pixels between memory and GL textures or the framebuffer, converting where the device
 * lacks a format. An upload first calls ChooseUploadFormat once, then PrepareUploadLevel per level
 * for the pixels, which are the source itself or a converted copy in scratch memory; SendLevel
 * passes full levels to GL. The texture must be bound on unit 0 before the GL calls, and full
 * uploads renew the texture's entry in the GPU allocation registry. Readback takes a direct route
 * when GL's own read format fits the image, and otherwise goes through RGBA32.
 */
#include "Runtime/GfxDevice/opengles20/TexturesGLES20.h"

#include "Runtime/Allocator/GpuAllocationRegistry.h"
#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles20/GLES2Functions.h"
#include "Runtime/GfxDevice/opengles20/GfxDeviceGLES20.h"
#include "Runtime/Filters/Mesh/VertexData.h"
#include "Runtime/Graphics/Image.h"
#include "Runtime/Graphics/TextureDecompression.h"
#include "Runtime/Graphics/TextureFormat.h"
#include "Runtime/Math/FloatConversion.h"
#include "Runtime/Utilities/Format.h"
#include "Runtime/Utilities/LogAssert.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace
{
// A linear format of 0 means GL has no form for this code, so the fallback is used. An srgb of 0
// means it cannot be uploaded as sRGB. Compressed rows have type 0, as the compressed upload call
// takes no type.
struct UploadFormatRow
{
    GLenum linear;
    GLenum srgb;
    GLenum type;
    int fallback; // 0 stands for RGBA32
};

// By texture format code. For compressed formats the two formats are compressed internal formats.
const UploadFormatRow kUploadFormats[41] = {
    {0, 0, 0, 4},
    {GL_ALPHA, GL_ALPHA, GL_UNSIGNED_BYTE, 4},                                      // 1 Alpha8
    {GL_RGBA, GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4, 4},                               // 2 ARGB4444
    {GL_RGB, GL_SRGB_EXT, GL_UNSIGNED_BYTE, 4},                                     // 3 RGB24
    {GL_RGBA, GL_SRGB_ALPHA_EXT, GL_UNSIGNED_BYTE, 4},                              // 4 RGBA32
    {0, 0, 0, 4},                                                                   // 5 ARGB32
    {GL_RGBA, GL_SRGB_ALPHA_EXT, GL_HALF_FLOAT_OES, 4},                             // 6 ARGBFloat
    {GL_RGB, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, 4},                                   // 7 RGB565
    {0, 0, 0, 3},                                                                   // 8 RGB24Alias
    {0, 0, 0, 1},                                                                   // 9 Alpha16
    {GL_COMPRESSED_RGB_S3TC_DXT1_EXT, GL_COMPRESSED_SRGB_S3TC_DXT1_EXT, 0, 4},      // 10 DXT1
    {GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT3_EXT, 0, 4}, // 11 DXT3
    {GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, GL_COMPRESSED_SRGB_ALPHA_S3TC_DXT5_EXT, 0, 4}, // 12 DXT5
    {GL_RGBA, GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4, 4},                               // 13 RGBA4444
    {0, 0, 0, 4}, {0, 0, 0, 4}, {0, 0, 0, 4}, {0, 0, 0, 4}, {0, 0, 0, 4}, {0, 0, 0, 4}, {0, 0, 0, 4}, {0, 0, 0, 4},
    {0, 0, 0, 4}, {0, 0, 0, 4}, {0, 0, 0, 4}, {0, 0, 0, 4}, {0, 0, 0, 4}, {0, 0, 0, 4}, {0, 0, 0, 4}, {0, 0, 0, 4},
    {GL_COMPRESSED_RGB_PVRTC_2BPPV1_IMG, 0, 0, 4},  // 30 PVRTC_RGB2
    {GL_COMPRESSED_RGBA_PVRTC_2BPPV1_IMG, 0, 0, 4}, // 31 PVRTC_RGBA2
    {GL_COMPRESSED_RGB_PVRTC_4BPPV1_IMG, 0, 0, 4},  // 32 PVRTC_RGB4
    {GL_COMPRESSED_RGBA_PVRTC_4BPPV1_IMG, 0, 0, 4}, // 33 PVRTC_RGBA4
    {GL_ETC1_RGB8_OES, 0, 0, 4},                    // 34 ETC_RGB4
    {GL_ATC_RGB_AMD, 0, 0, 4},                      // 35 ATC_RGB4
    {GL_ATC_RGBA_INTERPOLATED_ALPHA_AMD, 0, 0, 4},  // 36 ATC_RGBA8
    {GL_BGRA_EXT, GL_BGRA_EXT, GL_UNSIGNED_BYTE, 4}, // 37 BGRA32
    {0, 0, 0, 4}, {0, 0, 0, 4}, {0, 0, 0, 4},
};

const UploadFormatRow& RowOf(int format)
{
    // Codes outside the table land on row 0, which has no GL format and falls back to RGBA32, so
    // an unknown code is treated as an unsupported one.
    return kUploadFormats[format >= 0 && format <= 40 ? format : 0];
}

bool IsSRGB(int colorSpace)
{
    return colorSpace == 1 || colorSpace == 2;
}

void LogTextureError(const std::string& message)
{
    LogMessage(message, 0, "", 0, kError, 0, 0);
}

void LogUnsupported(int format)
{
    LogTextureError(Format("Format not supported: %u!", unsigned(format)));
}

size_t LevelBytes(int width, int height, int format)
{
    const auto size = CalculateImageSize(width, height, format);
    // A size that is not positive becomes 0, so that a negative value does not turn into a huge
    // size_t.
    return size > 0 ? size_t(size) : 0;
}

// Floats alpha, red, green, blue to bytes red, green, blue, alpha.
void ConvertFloatPixels(const UInt8* source, int count, UInt8* destination)
{
    for (int i = 0; i < count; ++i, source += 16, destination += 4)
    {
        float argb[4];
        // Copied rather than read through a float pointer, since the source bytes need not be
        // aligned for floats.
        std::memcpy(argb, source, sizeof(argb));
        destination[0] = NormalizedToByte(argb[1]);
        destination[1] = NormalizedToByte(argb[2]);
        destination[2] = NormalizedToByte(argb[3]);
        destination[3] = NormalizedToByte(argb[0]);
    }
}

// One level to GL; false (logged) when the upload format has no GL format.
bool SendLevel(GLenum target, int glLevel, int width, int height, const UInt8* pixels, int format, const UploadFormatChoice& choice,
               int colorSpace, TextureUploadScratch& padding)
{
    const UploadFormatRow& row = RowOf(choice.uploadFormat);
    const GLenum glFormat = IsSRGB(colorSpace) ? row.srgb : row.linear;
    // This can fail even for a format that ChooseUploadFormat accepted: that choice looks at the
    // linear column, while PVRTC, ETC and ATC rows have no sRGB format.
    if (glFormat < 1)
    {
        LogUnsupported(choice.uploadFormat);
        return false;
    }
    if (choice.compressed)
    {
        // GL rejects a compressed upload whose size is not exactly what it expects for the
        // dimensions, so the size is computed from the upload format and not taken from the stored
        // data.
        const int size = GetCompressedUploadSize(width, height, choice.uploadFormat);
        // ETC levels with sides that are not multiples of 4 store fewer bytes than GL reads.
        const size_t stored = LevelBytes(width, height, format);
        if (size_t(size) > stored)
        {
            // The tail is filled with zeros in a copy, so GL does not read beyond the end of the
            // stored level.
            UInt8* padded = padding.Get(size_t(size));
            std::memcpy(padded, pixels, stored);
            std::memset(padded + stored, 0, size_t(size) - stored);
            pixels = padded;
        }
        gGL.CompressedTexImage2D(target, glLevel, glFormat, width, height, 0, size, pixels);
        return true;
    }
    // BGRA data goes to an RGBA texture.
    const GLint internalFormat = GLint(choice.uploadFormat == kTexFormatBGRA32 ? GL_RGBA : glFormat);
    // Rows are passed tightly packed, which relies on the callers having set the unpack alignment
    // to 1.
    gGL.TexImage2D(target, glLevel, internalFormat, width, height, 0, glFormat, row.type, pixels);
    // True means that the call was issued; GL's error state is not read here.
    return true;
}
} // namespace

// The buffer lives as long as this object, so pointers returned by Get must not outlive it.
TextureUploadScratch::~TextureUploadScratch()
{
    if (data != nullptr)
        ILVAR_FREE(kMemTexture, data);
}

// Returns at least the requested bytes, reusing the buffer while it is large enough. Growing frees
// the old block first, so earlier contents are lost and earlier pointers become invalid. If the
// allocation fails, the result is null and the capacity 0, so the next request tries again.
UInt8* TextureUploadScratch::Get(size_t bytes)
{
    if (bytes > capacity)
    {
        if (data != nullptr)
            ILVAR_FREE(kMemTexture, data);
        data = static_cast<UInt8*>(ILVAR_MALLOC_ALIGNED(kMemTexture, bytes, 32));
        capacity = data != nullptr ? bytes : 0;
    }
    return data;
}

// The result is either source, uncopied, or memory owned by scratch. It must be consumed before
// the next call with the same scratch, which may overwrite or free it. Null means that scratch
// memory could not be allocated.
const UInt8* PrepareUploadLevel(const UInt8* source, int width, int height, int format, const UploadFormatChoice& choice,
                                TextureUploadScratch& scratch)
{
    if (choice.decompress)
    {
        // Sides are rounded up to whole blocks, because block formats decode in blocks: with
        // blocks of 4, width 5 gives 8 and width 1 gives 4. The factor 4 in the buffer size is the
        // bytes of an RGBA32 pixel.
        const int block = GetTextureDecompressionBlockSize(format);
        const int paddedWidth = (std::max(width, block) + block - 1) / block * block;
        const int paddedHeight = (std::max(height, block) + block - 1) / block * block;
        UInt8* out = scratch.Get(size_t(paddedWidth) * size_t(paddedHeight) * 4);
        if (out == nullptr)
            return nullptr;
        // If decoding fails, the level is uploaded as zeros instead of whatever the reused scratch
        // held before.
        if (!DecompressNativeTextureFormat(format, width, height, source, paddedWidth, paddedHeight, out))
            std::memset(out, 0, size_t(width) * size_t(height) * 4);
        return out;
    }
    if (choice.uploadFormat == format)
        return source;
    const size_t pixels = size_t(width) * size_t(height);
    UInt8* out = scratch.Get(pixels * size_t(GetBytesFromTextureFormat(choice.uploadFormat)) + size_t(GetMaxBytesPerPixel()));
    if (out == nullptr)
        return nullptr;
    // The float loop writes RGBA32 only. That holds because ChooseUploadFormat never passes this
    // format through and its table row falls back to 4.
    if (format == kTexFormatARGBFloat)
    {
        ConvertFloatPixels(source, int(pixels), out);
        return out;
    }
    // The variable-size group has no pixels to convert: the device texture is left black.
    if (!IsConvertibleTextureFormat(format))
    {
        std::memset(out, 0, pixels * size_t(GetBytesFromTextureFormat(choice.uploadFormat)));
        return out;
    }
    // Both images are described with the row size that follows from their width. The const_cast
    // only serves to build the source wrapper, which is the input of the blit.
    ImageReference destination(width, height, int(GetRowBytesFromWidthAndFormat(width, choice.uploadFormat)), choice.uploadFormat, out);
    destination.BlitImage(ImageReference(width, height, int(GetRowBytesFromWidthAndFormat(width, format)), format, const_cast<UInt8*>(source)));
    return out;
}

// Decides between three ways: send the data as stored, convert it to the fallback format, or
// decompress it to RGBA32. Codes 8 and 9, for example, fall back to 3 and 1.
UploadFormatChoice ChooseUploadFormat(int format)
{
    const bool family = IsCompressedTextureFormat(format);
    // Has to be tested before the caps array is indexed with the format.
    const bool known = format >= 0 && format <= 40;
    // Format 6 stores 32-bit floats alpha first; the table's half-float type cannot take them, so
    // they are always converted to RGBA32.
    if (known && format != kTexFormatARGBFloat && RowOf(format).linear != 0 && gGraphicsCaps.supportsTextureFormat[format])
        return {format, family, false};
    // The table's fallbacks are byte alpha, RGB and RGBA, which OpenGL ES 2.0 accepts on every
    // device, so they are not checked against the caps. The compressed flag stays false because
    // what reaches GL is plain pixels.
    UploadFormatChoice choice = {RowOf(format).fallback != 0 ? RowOf(format).fallback : int(kTexFormatRGBA32), false, false};
    if (family)
    {
        // Compressed formats from the variable-size group on are not decompressed here;
        // PrepareUploadLevel fills their levels with zeros.
        choice.decompress = format < kTexFormatVariableSizeFirst;
        if (format >= kTexFormatPVRTC_RGB2 && format <= kTexFormatPVRTC_RGBA4)
            ConsolePrintf("WARNING: PVRTC texture format is not supported, decompressing texture\n");
        else if (format >= kTexFormatDXT1 && format <= kTexFormatDXT5)
            ConsolePrintf("WARNING: DXT texture format is not supported, decompressing texture\n");
        else if (format == kTexFormatETC_RGB4)
            ConsolePrintf("WARNING: ETC texture format is not supported, decompressing texture\n");
        else if (format == kTexFormatATC_RGB4 || format == kTexFormatATC_RGBA8)
            ConsolePrintf("WARNING: ATC texture format is not supported, decompressing texture\n");
    }
    return choice;
}

// ETC takes 8 bytes per 4x4 block, with partial blocks counted whole: 10x6 is 3 * 2 * 8 = 48
// bytes, and 1x1 is still 8. Uncompressed formats give 0.
int GetCompressedUploadSize(int width, int height, int format)
{
    // GL takes whole ETC blocks; every other format is the size it is stored at.
    if (format == kTexFormatETC_RGB4)
        return ((width + 3) / 4) * ((height + 3) / 4) * 8;
    return IsCompressedTextureFormat(format) ? CalculateImageSize(width, height, format) : 0;
}

// The source holds the levels back to back, largest first, in the stored format. Levels skipped by
// request or too large for the device are stepped over, and the first one sent becomes GL level 0.
void GfxDeviceGLES20::UploadTexture2D(TextureID texture, TextureDimension dimension, const UInt8* srcData, int, int width, int height,
                                      int format, int mipCount, UInt32, int skipMipLevels, int, int colorSpace)
{
    if (dimension != kTexDim2D)
    {
        LogTextureError(Format("Incorrect texture dimension! (dimension = %d)", int(dimension)));
        return;
    }
    const UploadFormatChoice choice = ChooseUploadFormat(format);
    // The old entry is removed first and a new one added only at the end, so an upload that stops
    // early leaves the texture without an entry.
    UntrackGpuAllocation(UInt32(texture.m_ID), "", __LINE__);
    // Unit 0 made active too: a texture already bound there is not bound again, and the upload
    // would otherwise go to the texture of whatever unit was active (the GUI's clip texture
    // after a text draw, overwritten with the font's pixels).
    BindTextureOnUnit0(texture, kTexDim2D);
    // Source rows have no padding. With GL's default alignment of 4, an RGB24 row of 5 pixels, 15
    // bytes, would be read as 16 and the image would skew.
    gGL.PixelStorei(GL_UNPACK_ALIGNMENT, 1);

    // The skip is limited so that the smallest level remains: with 4 levels, a skip of 10 becomes
    // 3. The outer max covers a count of 0.
    const int baseSkip = std::max(0, std::min(mipCount - 1, skipMipLevels));
    if (gGraphicsCaps.hasMipMaxLevel)
        gGL.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL_APPLE, mipCount - 1);

    TextureUploadScratch scratch;
    TextureUploadScratch padding;
    const UInt8* source = srcData;
    size_t total = 0;
    int dropped = 0;
    int levelWidth = width;
    int levelHeight = height;
    for (int level = 0; level < mipCount; ++level)
    {
        // Measured in the stored format, since it moves the source pointer; the size after
        // conversion plays no part.
        const size_t levelBytes = LevelBytes(levelWidth, levelHeight, format);
        if (level >= baseSkip)
        {
            // Levels larger than the device takes are skipped, so the chain starts at the first that fits.
            if (levelWidth > gGraphicsCaps.maxTextureSize || levelHeight > gGraphicsCaps.maxTextureSize)
                ++dropped;
            else
            {
                const UInt8* pixels = PrepareUploadLevel(source, levelWidth, levelHeight, format, choice, scratch);
                // Sizes only shrink along the chain, so dropped levels all come before the first
                // one sent. With a limit of 2048, an 8192 texture drops levels 0 and 1, and level
                // 2 goes to GL as 2 - 0 - 2 = 0. GL copies the pixels during the call, so scratch
                // can be reused for the next level.
                if (!SendLevel(GL_TEXTURE_2D, level - baseSkip - dropped, levelWidth, levelHeight, pixels, format, choice, colorSpace, padding))
                    return;
            }
        }
        total += levelBytes;
        // Advances for skipped levels too, or the next level would be read from the wrong place.
        source += levelBytes;
        // Each side halves, rounding down, and stops at 1 on its own: 8x2 goes to 4x1, 2x1 and
        // 1x1.
        levelWidth = std::max(1, levelWidth / 2);
        levelHeight = std::max(1, levelHeight / 2);
    }
    TrackGpuAllocation(UInt32(texture.m_ID), total, UInt32(texture.m_ID), "", __LINE__);
}

// Replaces a rectangle of an existing level. mipLevel is a GL level, so 0 is the first level that
// was actually uploaded, not necessarily the first in the source data.
void GfxDeviceGLES20::UploadTextureSubData2D(TextureID texture, const UInt8* srcData, int, int mipLevel, int x, int y, int width,
                                             int height, int format, int colorSpace)
{
    // Compressed data can be neither converted nor sent as a sub-rectangle of pixels.
    if (IsCompressedTextureFormat(format) || !IsValidTextureFormat(format))
    {
        LogUnsupported(format);
        return;
    }
    // The same choice as in the full upload, because the pixels must match the format the texture
    // was created with. For the same reason colorSpace has to be the one used then.
    const UploadFormatChoice choice = ChooseUploadFormat(format);
    const UploadFormatRow& row = RowOf(choice.uploadFormat);
    const GLenum glFormat = IsSRGB(colorSpace) ? row.srgb : row.linear;
    if (glFormat < 1)
    {
        LogUnsupported(choice.uploadFormat);
        return;
    }
    TextureUploadScratch scratch;
    const UInt8* pixels = PrepareUploadLevel(srcData, width, height, format, choice, scratch);
    BindTextureOnUnit0(texture, kTexDim2D);
    gGL.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
    gGL.TexSubImage2D(GL_TEXTURE_2D, mipLevel, x, y, width, height, glFormat, row.type, pixels);
}

// Unlike the 2D upload, this sends all levels as they are numbered, without skipping any or
// checking the device's size limit.
void GfxDeviceGLES20::UploadTextureCube(TextureID texture, const UInt8* srcData, int, int faceDataSize, int size, int format,
                                        int mipCount, UInt32, int colorSpace)
{
    const UploadFormatChoice choice = ChooseUploadFormat(format);
    UntrackGpuAllocation(UInt32(texture.m_ID), "", __LINE__);
    BindTextureOnUnit0(texture, kTexDimCUBE);
    gGL.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
    TextureUploadScratch scratch;
    TextureUploadScratch padding;
    size_t total = 0;
    for (int face = 0; face < 6; ++face)
    {
        // Each face starts at its own multiple of faceDataSize instead of where the previous one
        // ended, so faces may have padding between them. The widening to ptrdiff_t keeps the
        // product from overflowing int.
        const UInt8* source = srcData + ptrdiff_t(face) * faceDataSize;
        int side = size;
        for (int level = 0; level < mipCount; ++level)
        {
            const size_t levelBytes = LevelBytes(side, side, format);
            const UInt8* pixels = PrepareUploadLevel(source, side, side, format, choice, scratch);
            // The six face targets are consecutive values, in the order +X, -X, +Y, -Y, +Z, -Z,
            // and the source faces must follow it. A failure leaves the remaining faces unsent and
            // the texture without a registry entry.
            if (!SendLevel(GLenum(GL_TEXTURE_CUBE_MAP_POSITIVE_X + face), level, side, side, pixels, format, choice, colorSpace, padding))
                return;
            total += levelBytes;
            source += levelBytes;
            side = std::max(1, side / 2);
        }
    }
    TrackGpuAllocation(UInt32(texture.m_ID), total, UInt32(texture.m_ID), "", __LINE__);
}

void GfxDeviceGLES20::DeleteTexture(TextureID texture)
{
    GLuint name = static_cast<GLuint>(texture.m_ID);
    gGL.DeleteTextures(1, &name);
    UntrackGpuAllocation(UInt32(texture.m_ID), "", __LINE__);
    // GL may hand the freed name to a new texture. If a unit's record still held it, the new
    // texture would seem to be bound already and its bind would be skipped.
    for (TextureUnitState& unit : textures)
    {
        if (unit.texID == texture.m_ID)
            unit.Invalidate();
    }
}

bool GfxDeviceGLES20::ReadbackImage(ImageReference& image, int left, int bottom, int width, int height, int destX, int destY)
{
    // Rows are to be written without padding, which matters for formats with fewer than 4 bytes
    // per pixel.
    gGL.PixelStorei(GL_PACK_ALIGNMENT, 1);
    const int format = image.GetFormat();
    if (format != kTexFormatAlpha8 && format != kTexFormatRGB24 && format != kTexFormatRGBA32 && format != kTexFormatARGB32 &&
        format != kTexFormatRGB565)
        return false;
    // Only the part of the rectangle that lands inside the image is read.
    ImageReference destination = image.ClipImage(destX, destY, width, height);
    // A negative offset is refused, because clipping on that side would also mean moving left and
    // bottom to match.
    if (!destination.IsValidImage() || destX < 0 || destY < 0)
        return false;
    // The clipped size replaces the requested one, so GL reads no more than the image can hold.
    width = destination.GetWidth();
    height = destination.GetHeight();

    GLint readFormat = 0;
    GLint readType = 0;
    gGL.GetIntegerv(GL_IMPLEMENTATION_COLOR_READ_FORMAT, &readFormat);
    gGL.GetIntegerv(GL_IMPLEMENTATION_COLOR_READ_TYPE, &readType);
    const UploadFormatRow& row = RowOf(format);
    // GL can write straight into the image only if its preferred format and type are those of the
    // image and the rows span the full width. A 100-pixel read into a 256-pixel image would pack
    // its rows together, so it takes the route below.
    if (row.linear != 0 && GLenum(readFormat) == row.linear && GLenum(readType) == row.type && width == image.GetWidth())
    {
        gGL.ReadPixels(left, bottom, width, height, row.linear, row.type, destination.GetImageData());
        return true;
    }
    // The temporary image is packed RGBA32; the blit then converts it and places the rows at the
    // destination's own spacing.
    Image rgba(width, height, kTexFormatRGBA32);
    if (!ReadColorAsRGBA32(left, bottom, width, height, rgba.GetImageData()))
        return false;
    destination.BlitImage(rgba);
    return true;
}

// The buffer must hold width * height * 4 bytes. An empty rectangle counts as success and touches
// nothing.
bool GfxDeviceGLES20::ReadColorAsRGBA32(int left, int bottom, int width, int height, UInt8* rgba32)
{
    if (width <= 0 || height <= 0)
        return true;
    // Errors left by earlier calls are cleared, so that the checks after ReadPixels report on this
    // read alone. The limit of 8 keeps the loop from running forever if GL goes on returning
    // errors, as it may after losing its context.
    for (int stale = 0; stale < 8 && gGL.GetError() != GL_NO_ERROR; ++stale)
    {
    }
    GLint readFormat = 0;
    GLint readType = 0;
    gGL.GetIntegerv(GL_IMPLEMENTATION_COLOR_READ_FORMAT, &readFormat);
    gGL.GetIntegerv(GL_IMPLEMENTATION_COLOR_READ_TYPE, &readType);
    const size_t count = size_t(width) * size_t(height);
    // A half-float surface names the OES type or the core one (0x140B), depending on the driver.
    const bool half = GLenum(readType) == GL_HALF_FLOAT_OES || GLenum(readType) == 0x140B;
    if (GLenum(readFormat) == GL_RGBA && (half || GLenum(readType) == GL_FLOAT))
    {
        // RGBA with UNSIGNED_BYTE is refused for a floating-point surface.
        std::vector<UInt8> wide(count * 4 * (half ? 2 : 4));
        // The buffer has four components per pixel, of 2 bytes each for half floats and 4 for
        // floats: a 2x2 half-float read takes 32 bytes.
        gGL.ReadPixels(left, bottom, width, height, GL_RGBA, GLenum(readType), wide.data());
        if (gGL.GetError() != GL_NO_ERROR)
            return false;
        // Runs over components, not pixels; source and result are both in RGBA order, so the index
        // i fits both.
        for (size_t i = 0; i < count * 4; ++i)
        {
            float value;
            if (half)
            {
                UInt16 bits;
                std::memcpy(&bits, wide.data() + i * 2, sizeof(bits));
                value = HalfToFloat(bits);
            }
            else
                std::memcpy(&value, wide.data() + i * 4, sizeof(value));
            rgba32[i] = NormalizedToByte(value);
        }
        return true;
    }
    // RGBA with unsigned bytes is the pair that OpenGL ES 2.0 accepts for any normalised colour
    // buffer, whatever format it prefers.
    gGL.ReadPixels(left, bottom, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba32);
    return gGL.GetError() == GL_NO_ERROR;
}
