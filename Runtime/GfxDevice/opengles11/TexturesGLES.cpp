// Texture upload and read-back of the OpenGL ES 1.1 device: each texture format goes up natively
// (compressed or not), or is converted or decompressed in software into its fallback format first.
// Main thread only.

#include "Runtime/Allocator/GpuAllocationRegistry.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles11/GLES1Functions.h"
#include "Runtime/GfxDevice/opengles11/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles20/TexturesGLES20.h"
#include "Runtime/Graphics/Image.h"
#include "Runtime/Graphics/TextureFormat.h"
#include "Runtime/Utilities/Format.h"
#include "Runtime/Utilities/LogAssert.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#ifndef GL_BGRA_EXT
// Token values for headers that do not declare these extensions; each group is defined only when
// the header has not already supplied it.
#define GL_BGRA_EXT 0x80E1
#endif
#ifndef GL_COMPRESSED_RGB_S3TC_DXT1_EXT
#define GL_COMPRESSED_RGB_S3TC_DXT1_EXT 0x83F0
#endif
#ifndef GL_COMPRESSED_RGBA_S3TC_DXT3_EXT
#define GL_COMPRESSED_RGBA_S3TC_DXT3_EXT 0x83F2
#endif
#ifndef GL_COMPRESSED_RGBA_S3TC_DXT5_EXT
#define GL_COMPRESSED_RGBA_S3TC_DXT5_EXT 0x83F3
#endif
#ifndef GL_COMPRESSED_RGB_PVRTC_4BPPV1_IMG
// One test covers all four PVRTC tokens, since they belong to the same extension and a header
// declares them together.
#define GL_COMPRESSED_RGB_PVRTC_4BPPV1_IMG 0x8C00
#define GL_COMPRESSED_RGB_PVRTC_2BPPV1_IMG 0x8C01
#define GL_COMPRESSED_RGBA_PVRTC_4BPPV1_IMG 0x8C02
#define GL_COMPRESSED_RGBA_PVRTC_2BPPV1_IMG 0x8C03
#endif
#ifndef GL_ETC1_RGB8_OES
#define GL_ETC1_RGB8_OES 0x8D64
#endif

namespace
{
// How one texture format is handed to GL. Compressed rows leave format and type at 0, because
// CompressedTexImage2D takes only the internal format. The fallback is another texture format
// code, not a GL value, and has to be looked up with RowOf again before use.
struct UploadFormatRow
{
    GLenum internalFormat; // 0: GL cannot take the format
    GLenum format;
    GLenum type;
    int fallback;
};

// By texture format code.
UploadFormatRow RowOf(int format)
{
    switch (format)
    {
    // In the uncompressed rows internalFormat equals format, as OpenGL ES 1.1 requires of
    // TexImage2D: it does no conversion between the two.
    case kTexFormatAlpha8: return {GL_ALPHA, GL_ALPHA, GL_UNSIGNED_BYTE, 4};
    case kTexFormatARGB4444:
    case kTexFormatRGBA4444: return {GL_RGBA, GL_RGBA, GL_UNSIGNED_SHORT_4_4_4_4, 4};
    case kTexFormatRGB24: return {GL_RGB, GL_RGB, GL_UNSIGNED_BYTE, 4};
    case kTexFormatRGBA32: return {GL_RGBA, GL_RGBA, GL_UNSIGNED_BYTE, 4};
    case kTexFormatRGB565: return {GL_RGB, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, 4};
    // With internal format 0 this row can never be chosen natively, so the data goes up as its
    // fallback, whose own row does have an internal format. Alpha16 below works the same way.
    case kTexFormatRGB24Alias: return {0, 0, 0, kTexFormatRGB24};
    case kTexFormatAlpha16: return {0, 0, 0, kTexFormatAlpha8};
    case kTexFormatDXT1: return {GL_COMPRESSED_RGB_S3TC_DXT1_EXT, 0, 0, 4};
    case kTexFormatDXT3: return {GL_COMPRESSED_RGBA_S3TC_DXT3_EXT, 0, 0, 4};
    case kTexFormatDXT5: return {GL_COMPRESSED_RGBA_S3TC_DXT5_EXT, 0, 0, 4};
    case kTexFormatPVRTC_RGB2: return {GL_COMPRESSED_RGB_PVRTC_2BPPV1_IMG, 0, 0, 4};
    case kTexFormatPVRTC_RGBA2: return {GL_COMPRESSED_RGBA_PVRTC_2BPPV1_IMG, 0, 0, 4};
    case kTexFormatPVRTC_RGB4: return {GL_COMPRESSED_RGB_PVRTC_4BPPV1_IMG, 0, 0, 4};
    case kTexFormatPVRTC_RGBA4: return {GL_COMPRESSED_RGBA_PVRTC_4BPPV1_IMG, 0, 0, 4};
    case kTexFormatETC_RGB4: return {GL_ETC1_RGB8_OES, 0, 0, 4};
    // Both sides blue-green-red-alpha: the pairing the BGRA8888 extension accepts.
    case kTexFormatBGRA32: return {GL_BGRA_EXT, GL_BGRA_EXT, GL_UNSIGNED_BYTE, 4};
    // Codes without a case of their own, kTexFormatARGB32 among them, count as not native.
    // ReadbackImage relies on that to send them through its RGBA path.
    default: return {0, 0, 0, 4};
    }
}

bool IsCompressed(int format)
{
    return IsCompressedTextureFormat(format);
}

// Native when the table has an internal format and the capabilities list the format; otherwise the
// fallback, decoded in software for the compressed formats (with one console line per upload).
UploadFormatChoice ChooseFormatForUpload(int format)
{
    // The range test comes first because format indexes supportsTextureFormat. A row in the table
    // is not enough: the device must list the format too.
    if (format >= 0 && format < kTextureFormatCount && RowOf(format).internalFormat != 0 && gGraphicsCaps.supportsTextureFormat[format])
        return {format, IsCompressed(format), false};
    // The fallback is not checked against the capabilities here. Callers look up its row and stop
    // with an error when that has no internal format.
    UploadFormatChoice choice{RowOf(format).fallback, false, false};
    if (!IsCompressed(format))
        return choice;
    // Compressed formats with codes from kTexFormatVariableSizeFirst upwards are not marked for
    // decompression, though they still get the fallback as upload format.
    choice.decompress = format < kTexFormatVariableSizeFirst;
    if (format >= kTexFormatPVRTC_RGB2 && format <= kTexFormatPVRTC_RGBA4)
        ConsolePrintf("WARNING: PVRTC texture format is not supported, decompressing texture\n");
    else if (format >= kTexFormatDXT1 && format <= kTexFormatDXT5)
        ConsolePrintf("WARNING: DXT texture format is not supported, decompressing texture\n");
    else if (format == kTexFormatETC_RGB4)
        ConsolePrintf("WARNING: ETC texture format is not supported, decompressing texture\n");
    else if (format == kTexFormatATC_RGB4 || format == kTexFormatATC_RGBA8)
        ConsolePrintf("WARNING: ATC texture format is not supported, decompressing texture\n");
    return choice;
}

void LogError(const std::string& message)
{
    LogMessage(message, 0, "", 0, kError, 0, 0);
}

size_t LevelBytes(int width, int height, int format)
{
    // A zero or negative size becomes 0; cast directly to size_t, a negative one would turn into a
    // huge byte count.
    const int64_t size = CalculateImageSize(width, height, format);
    return size > 0 ? size_t(size) : 0;
}

} // namespace

// Uploads a whole mip chain stored level after level in srcData. The loop visits each level, even
// those not sent, because the position of a level is known only by adding up the sizes before it.
// Conversion goes through PrepareUploadLevel one level at a time, and a null result ends the
// upload.
void GfxDeviceGLES::UploadTexture2D(TextureID texture, TextureDimension dimension, const UInt8* srcData, int, int width, int height,
                                    int format, int mipCount, UInt32, int skipMipLevels, int, int)
{
    if (dimension != kTexDim2D)
    {
        LogError(Format("Incorrect texture dimension! (dimension = %d)", int(dimension)));
        return;
    }
    const UploadFormatChoice choice = ChooseFormatForUpload(format);
    // Drops the record of an earlier upload to this texture, so the TrackGpuAllocation call at the
    // end replaces it instead of adding a second one.
    UntrackGpuAllocation(UInt32(texture.m_ID), "", __LINE__);
    SetTexture(kShaderFragment, 0, 0, texture, kTexDim2D, INFINITY);
    // Rows are tightly packed. GL's default alignment of 4 would misread, for example, an RGB24
    // level 3 pixels wide, whose rows are 9 bytes and not 12.
    gGLES1.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
    if (gGraphicsCaps.hasMipMaxLevel)
        gGLES1.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL_APPLE, mipCount - 1);

    // At least the last level survives however many are to be skipped: 3 levels with a skip of 5
    // give base level 2. The outer max keeps the result at 0 when mipCount is 0.
    const int baseLevel = std::max(0, std::min(mipCount - 1, skipMipLevels));
    const int maxSize = std::max(gGraphicsCaps.maxTextureSize, 1);
    // The number of halvings from the size limit down to 1, which is the highest GL level a full
    // chain can have: a limit of 1024 gives 10.
    const int largestLevel = int(std::log(double(maxSize)) / std::log(2.0));
    const UploadFormatRow row = RowOf(choice.uploadFormat);
    const bool compressedUpload = choice.compressed;

    TextureUploadScratch scratch;
    TextureUploadScratch padding;
    const UInt8* source = srcData;
    size_t total = 0;
    int dropped = 0;
    int levelWidth = width;
    int levelHeight = height;
    for (int level = 0; level < mipCount; ++level)
    {
        // Measured in the source format, not the upload format, because it is used to step through
        // srcData.
        const size_t levelBytes = LevelBytes(levelWidth, levelHeight, format);
        if (level >= baseLevel)
        {
            // A level larger than the device takes is left out and the later ones move down, so the
            // chain still starts at GL level 0.
            if (levelWidth > maxSize || levelHeight > maxSize)
                ++dropped;
            else if (level - baseLevel - dropped <= largestLevel)
            {
                if (row.internalFormat == 0)
                {
                    LogError(Format("Format not supported: %d!", choice.uploadFormat));
                    return;
                }
                const UInt8* pixels = PrepareUploadLevel(source, levelWidth, levelHeight, format, choice, scratch);
                if (pixels == nullptr)
                    return;
                // With a limit of 1024, a 4096 wide chain and one skipped level, level 0 is
                // skipped, level 1 (2048) is dropped, and level 2 (1024) becomes GL level 2 - 1 -
                // 1 = 0.
                const GLint glLevel = level - baseLevel - dropped;
                if (compressedUpload)
                {
                    // GL reads whole ETC blocks; levels with sides that are not multiples of 4 store fewer bytes.
                    const size_t stored = LevelBytes(levelWidth, levelHeight, choice.uploadFormat);
                    // ETC1 blocks cover 4x4 pixels in 8 bytes, so a 6x6 level touches 2x2 blocks
                    // and GL expects 32 bytes.
                    const size_t sent = size_t(std::max(GetCompressedUploadSize(levelWidth, levelHeight, choice.uploadFormat), 0));
                    if (sent > stored)
                    {
                        UInt8* padded = padding.Get(sent);
                        if (padded == nullptr)
                            return;
                        // Copying only the stored bytes and zeroing the rest keeps GL from reading
                        // past the end of this level's data.
                        memcpy(padded, pixels, stored);
                        memset(padded + stored, 0, sent - stored);
                        pixels = padded;
                    }
                    gGLES1.CompressedTexImage2D(GL_TEXTURE_2D, glLevel, row.internalFormat, levelWidth, levelHeight, 0, GLsizei(sent), pixels);
                }
                else
                    gGLES1.TexImage2D(GL_TEXTURE_2D, glLevel, GLint(row.internalFormat), levelWidth, levelHeight, 0, row.format, row.type, pixels);
            }
        }
        total += levelBytes;
        // Moves on for skipped and dropped levels as well, or the next level would be read from
        // the wrong place.
        source += levelBytes;
        // Sides halve separately and stop at 1: 8x2 is followed by 4x1, 2x1 and 1x1.
        levelWidth = std::max(1, levelWidth / 2);
        levelHeight = std::max(1, levelHeight / 2);
    }
    TrackGpuAllocation(UInt32(texture.m_ID), total, UInt32(texture.m_ID), "", __LINE__);
}

// Replaces a rectangle of an existing level. The storage keeps its size, so the allocation
// registry is not touched. The same format choice as in UploadTexture2D is made, so the data is
// converted the same way as the full upload.
void GfxDeviceGLES::UploadTextureSubData2D(TextureID texture, const UInt8* srcData, int, int mipLevel, int x, int y, int width, int height,
                                           int format, int)
{
    // No compressed sub-image call is used and compressed data cannot be converted: nothing is sent.
    if (IsCompressed(format) || !IsValidTextureFormat(format))
        return;
    const UploadFormatChoice choice = ChooseFormatForUpload(format);
    const UploadFormatRow row = RowOf(choice.uploadFormat);
    if (row.internalFormat == 0)
    {
        LogError(Format("Format not supported: %d!", choice.uploadFormat));
        return;
    }
    SetTexture(kShaderFragment, 0, 0, texture, kTexDim2D, INFINITY);
    // TexSubImage2D writes to the texture bound on the active unit, so the unit bound above has to
    // be the active one.
    ActivateTextureUnit(0);
    gGLES1.PixelStorei(GL_UNPACK_ALIGNMENT, 1);
    TextureUploadScratch scratch;
    const UInt8* pixels = PrepareUploadLevel(srcData, width, height, format, choice, scratch);
    if (pixels == nullptr)
        return;
    gGLES1.TexSubImage2D(GL_TEXTURE_2D, mipLevel, x, y, width, height, row.format, row.type, pixels);
}

// Reads framebuffer pixels into the image, directly when the device's preferred read format
// matches the image and otherwise through an RGBA copy. Returns false for other image formats and
// for a destination that is negative or clips to nothing.
bool GfxDeviceGLES::ReadbackImage(ImageReference& image, int left, int bottom, int width, int height, int destX, int destY)
{
    const int format = image.GetFormat();
    if (format != kTexFormatAlpha8 && format != kTexFormatRGB24 && format != kTexFormatRGBA32 && format != kTexFormatARGB32 &&
        format != kTexFormatRGB565)
        return false;
    gGLES1.PixelStorei(GL_PACK_ALIGNMENT, 1);
    // Only the part of the rectangle that lands inside the image is read.
    ImageReference destination = image.ClipImage(destX, destY, width, height);
    // A negative destination is refused because left and bottom are not moved to match the clipped
    // part.
    if (!destination.IsValidImage() || destX < 0 || destY < 0)
        return false;
    width = destination.GetWidth();
    height = destination.GetHeight();
    GLint readFormat = 0;
    GLint readType = 0;
    gGLES1.GetIntegerv(GL_IMPLEMENTATION_COLOR_READ_FORMAT_OES, &readFormat);
    gGLES1.GetIntegerv(GL_IMPLEMENTATION_COLOR_READ_TYPE_OES, &readType);
    const UploadFormatRow row = RowOf(format);
    // ReadPixels writes its rows back to back, which fits the image only when the region spans its
    // full width; a narrower one would spill into neighbouring columns.
    if (row.internalFormat != 0 && GLenum(readFormat) == row.format && GLenum(readType) == row.type && width == image.GetWidth())
    {
        gGLES1.ReadPixels(left, bottom, width, height, row.format, row.type, destination.GetImageData());
        return true;
    }
    Image rgba(width, height, kTexFormatRGBA32);
    // RGBA with unsigned bytes is the pair OpenGL ES accepts for ReadPixels whatever the device
    // prefers. The blit then converts to the image's own format.
    gGLES1.ReadPixels(left, bottom, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.GetImageData());
    destination.BlitImage(rgba);
    return true;
}
