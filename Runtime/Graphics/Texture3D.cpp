/*
 * Holds a volume texture's texels in one block of memory, loads and saves that block, and passes
 * it to the graphics device. Data arrives through Init, which makes a zeroed block, or through
 * Transfer when reading, which accepts stored bytes only if they match the size fields. Pixel
 * writes change the block alone; Apply then rebuilds the mips on request and uploads. The size,
 * format and mip fields together determine every level's offset, so they must always describe the
 * block that m_ImageData points to. m_TextureUploaded records whether a device texture exists that
 * has to be deleted.
 */
#include "Runtime/Graphics/Texture3D.h"

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Image.h"
#include "Runtime/Graphics/TextureFormat.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Utilities/Format.h"
#include "Runtime/Utilities/LogAssert.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <type_traits>

namespace
{
// The companion file slot (".resG") that keeps the image data of a file's textures.
const int kTextureResourceImageSlot = 0;

void LogVolumeError(const std::string& message, int instanceID)
{
    LogMessage(message, 0, "", 0, kError, instanceID, 0);
}

// 0 counts as a power of two here.
bool IsPowerOfTwoOrZero(int value)
{
    return value >= 0 && (value & (value - 1)) == 0;
}

// The upper bound keeps out the formats numbered after Alpha16, and IsValidTextureFormat rejects
// the invalid numbers below it.
bool IsVolumeFormat(int format)
{
    return format <= kTexFormatAlpha16 && IsValidTextureFormat(format);
}

// A side of 0 also yields 1, so a texture with zero sides still occupies one texel per level. The
// cap at 31 avoids an undefined shift.
int VolumeMipSide(int side, int level)
{
    return std::max(1, side >> std::min(level, 31));
}

// Returns null when memory runs out, so each caller has to test the result before using it.
UInt8* AllocateVolumeData(size_t bytes)
{
    return static_cast<UInt8*>(MallocAlignedWithLabel(bytes, 32, kMemTexture, kAllocateOptionReturnNullIfOutOfMemory, "", __LINE__));
}
} // namespace

// The order of the transfers is the stored layout, so moving or inserting one changes how existing
// data is read. When reading, the size fields come first because the image block is checked
// against them.
template<class TransferFunction>
void Texture3D::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Width, "m_Width", kNotEditableMask);
    transfer.Transfer(m_Height, "m_Height", kNotEditableMask);
    transfer.Transfer(m_Depth, "m_Depth", kNotEditableMask);
    transfer.TransferWithTypeString(m_Format, "m_Format", "UInt32", kNotEditableMask);
    transfer.Transfer(m_MipMap, "m_MipMap", kNotEditableMask);
    // The bool before this takes a single byte; aligning puts the next field back on its boundary.
    transfer.Align();
    transfer.TransferWithTypeString(m_DataSize, "m_DataSize", "UInt32", kNotEditableMask);
    transfer.Transfer(m_TextureSettings, "m_TextureSettings");
    if constexpr (std::is_same_v<TransferFunction, StreamReader>)
    {
        // An object can be read again over its old state. The old block and device texture belong
        // to the previous sizes, so both go before new data is taken.
        FreeData();
        if (m_TextureUploaded && IsGfxDevice())
            GetGfxDevice().DeleteTexture(m_TexID);
        m_TextureUploaded = false;
        UInt32 size = 0;
        const UInt8* imageBytes = nullptr;
        // The bytes come either from the companion resource, as a pointer to copy from, or inline
        // in the stream. The inline path has to consume its block in every branch below, or
        // whatever follows would be read from the wrong position.
        const bool fromResourceImage = transfer.GetCache().OfferResourceImage(kTextureResourceImageSlot);
        if (fromResourceImage)
            imageBytes = transfer.ReadResourceImageBlock(size);
        else
            transfer.TransferTypeless(&size, "image data");
        // The fields must describe the block (sizes and formats Init takes, the size of the levels
        // they imply); a stored texture without data reads as one without data.
        const bool valid = IsPowerOfTwoOrZero(m_Width) && IsPowerOfTwoOrZero(m_Height) && IsPowerOfTwoOrZero(m_Depth) &&
                           m_Width < kMaxVolumeSide && m_Height < kMaxVolumeSide && m_Depth < kMaxVolumeSide && IsVolumeFormat(m_Format);
        // The sides and format are validated first, so LevelsSize works on bounded values. An
        // inline block must also fit in the bytes left, which stops a bad size from causing a
        // large allocation.
        const bool agrees = valid && (size == 0 || (m_DataSize >= 0 && (long long)(size) == m_DataSize && m_DataSize == LevelsSize(CountMipmaps()) &&
                                                    (fromResourceImage || size <= transfer.GetCache().GetBytesLeft())));
        if (!agrees)
        {
            LogVolumeError(Format("The Texture3D '%s' holds %u bytes of image data that its fields (%d x %d x %d, format %d, %d bytes) "
                                  "do not describe; it is read without image data",
                                  GetName(), size, m_Width, m_Height, m_Depth, m_Format, m_DataSize),
                           GetInstanceID());
            if (!fromResourceImage)
                transfer.TransferTypelessData(size, nullptr);
            m_DataSize = 0;
        }
        else if (size != 0 && (!fromResourceImage || imageBytes != nullptr))
        {
            // The block is one texel larger than the data, as in Init; m_DataSize does not count
            // that extra texel.
            m_ImageData = AllocateVolumeData(size_t(size) + size_t(GetBytesFromTextureFormat(m_Format)));
            if (fromResourceImage && m_ImageData != nullptr)
                std::memcpy(m_ImageData, imageBytes, size);
            else if (!fromResourceImage)
                transfer.TransferTypelessData(size, m_ImageData);
            // Keeps the size at 0 whenever there is no block, so GetRuntimeMemorySize and later
            // uploads do not count bytes that were never allocated.
            if (m_ImageData == nullptr)
                m_DataSize = 0;
        }
        else
        {
            if (!fromResourceImage)
                transfer.TransferTypelessData(size, nullptr);
            m_DataSize = 0;
        }
        // A side may be 0, so it is raised to 1 before the division.
        SetTexelSize(1.0f / float(std::max(m_Width, 1)), 1.0f / float(std::max(m_Height, 1)));
    }
    else
    {
        // Without a block the size is written as 0, which the reading branch accepts as a texture
        // without data.
        UInt32 size = m_ImageData != nullptr ? UInt32(m_DataSize) : 0;
        transfer.TransferTypeless(&size, "image data");
        transfer.TransferTypelessData(size, m_ImageData);
    }
}

IMPLEMENT_CLASS(Texture3D)
IMPLEMENT_OBJECT_SERIALIZE(Texture3D)

Texture3D::Texture3D(MemLabelIdentifier label, ObjectCreationMode mode) : Texture(label, mode)
{
}

// The call names this class's version explicitly, as virtual dispatch no longer reaches further
// derived classes during destruction.
Texture3D::~Texture3D()
{
    FreeData();
    Texture3D::ReleaseEngineResources();
}

// Can be called repeatedly, because the pointer is cleared. It leaves m_DataSize alone, so a
// caller that keeps the object has to set it.
void Texture3D::FreeData()
{
    if (m_ImageData != nullptr)
        ILVAR_FREE(kMemTexture, m_ImageData);
    m_ImageData = nullptr;
}

bool Texture3D::ReleaseEngineResources()
{
    if (m_TextureUploaded && IsGfxDevice())
        GetGfxDevice().DeleteTexture(m_TexID);
    // Clearing the flag prevents a second deletion and makes the next upload a full one.
    m_TextureUploaded = false;
    return Texture::ReleaseEngineResources();
}

void Texture3D::Reset()
{
    Super::Reset();
    m_TextureSettings.Reset();
}

void Texture3D::CompleteLoad(int mode)
{
    Super::CompleteLoad(mode);
    // Modes 0 and 4 stop here when there is no data; the other modes rely on the same test in
    // UploadTexture.
    if ((mode == 0 || mode == 4) && m_ImageData == nullptr)
        return;
    UploadTexture(false);
}

int Texture3D::CountMipmaps() const
{
    return m_MipMap ? CalculateMipMapCount3D(m_Width, m_Height, m_Depth) : 1;
}

// Sums in 64 bits because permitted sizes can exceed an int: 1024 x 1024 x 1024 ARGB32 takes
// 4294967296 bytes. A 16 x 16 x 16 ARGB32 chain of five levels takes 16384 + 2048 + 256 + 32 + 4 =
// 18724.
long long Texture3D::LevelsSize(int levelCount) const
{
    const long long bpp = GetBytesFromTextureFormat(m_Format);
    long long total = 0;
    for (int level = 0; level < levelCount; ++level)
        total += bpp * VolumeMipSide(m_Width, level) * VolumeMipSide(m_Height, level) * VolumeMipSide(m_Depth, level);
    return total;
}

// The size of the levels before `mip` is also its offset, so level 0 starts at the block itself.
// Callers must have checked the level and the data pointer.
UInt8* Texture3D::LevelData(int mip, int& width, int& height, int& depth) const
{
    width = VolumeMipSide(m_Width, mip);
    height = VolumeMipSide(m_Height, mip);
    depth = VolumeMipSide(m_Depth, mip);
    return m_ImageData + LevelsSize(mip);
}

bool Texture3D::Init(int width, int height, int depth, int format, bool mipMap)
{
    if (!IsPowerOfTwoOrZero(width) || !IsPowerOfTwoOrZero(height) || !IsPowerOfTwoOrZero(depth))
    {
        LogVolumeError("Texture3D has non-power of two size", GetInstanceID());
        return false;
    }
    if (!IsVolumeFormat(format))
    {
        LogVolumeError("Invalid texture foramt for Texture3D", GetInstanceID());
        return false;
    }
    if (width >= kMaxVolumeSide || height >= kMaxVolumeSide || depth >= kMaxVolumeSide)
    {
        LogVolumeError("Texture3D has out of range widht / height / depth", GetInstanceID());
        return false;
    }
    m_Width = width;
    m_Height = height;
    m_Depth = depth;
    m_Format = format;
    m_MipMap = mipMap;
    const long long size = LevelsSize(CountMipmaps());
    const size_t bytes = size_t(size) + size_t(GetBytesFromTextureFormat(format));
    // The total must stay below INT_MAX because m_DataSize is an int. A larger size takes the same
    // silent false return as a failed allocation.
    UInt8* data = size < INT_MAX ? AllocateVolumeData(bytes) : nullptr;
    if (data == nullptr)
        return false;
    // Starts black and transparent, as a new 2D image does.
    std::memset(data, 0, bytes);
    FreeData();
    // The device texture still has the old size, so it is deleted here, and the next UploadTexture
    // creates its replacement with the full flag.
    if (m_TextureUploaded && IsGfxDevice())
        GetGfxDevice().DeleteTexture(m_TexID);
    m_TextureUploaded = false;
    m_ImageData = data;
    m_DataSize = int(size);
    SetTexelSize(1.0f / float(std::max(width, 1)), 1.0f / float(std::max(height, 1)));
    return true;
}

// Does nothing without device support, a device or data. The last argument is 1 on request or when
// no device texture exists yet, and 0 for an update of an existing one.
void Texture3D::UploadTexture(bool full)
{
    if (!gGraphicsCaps.has3DTextures || !IsGfxDevice() || m_ImageData == nullptr)
        return;
    GetGfxDevice().UploadTexture3D(m_TexID, m_ImageData, m_DataSize, m_Width, m_Height, m_Depth, m_Format, CountMipmaps(),
                                   full || !m_TextureUploaded ? 1u : 0u);
    // The settings are applied after the upload, once there is a device texture for them to act
    // on.
    ApplySettings();
    m_TextureUploaded = true;
}

// Level 0 is the source for the rebuilt mips, so anything written to the lower levels beforehand
// is replaced when updateMipMaps is set.
void Texture3D::Apply(bool updateMipMaps)
{
    if (updateMipMaps && m_MipMap && m_ImageData != nullptr)
    {
        if (IsCompressedTextureFormat(m_Format))
            LogVolumeError("Rebuilding mipmaps of compressed textures is not supported", GetInstanceID());
        else
            CreateMipMap(m_ImageData, m_Width, m_Height, m_Depth, m_Format);
    }
    UploadTexture(false);
}

bool Texture3D::GetPixels(ColorRGBAf* colors, int mip) const
{
    // A null output counts as success, even without data or with a bad level.
    if (colors == nullptr)
        return true;
    if (m_ImageData == nullptr)
    {
        LogVolumeError("Texture has no data", GetInstanceID());
        return false;
    }
    if (mip < 0 || mip >= CountMipmaps())
    {
        LogVolumeError("Invalid mip level", GetInstanceID());
        return false;
    }
    int width, height, depth;
    const UInt8* level = LevelData(mip, width, height, depth);
    // Slices are contiguous, so stacking them gives one tall image: row y of slice z is row y +
    // height * z. With a height of 16, row 2 of slice 1 is row 18.
    return GetImagePixels(level, width, height * depth, m_Format, 0, 0, width, height * depth, colors);
}

// Writes to memory only, so Apply has to follow for the device to see the change. The count is
// passed on to SetImagePixels and is not compared with the level's size here.
void Texture3D::SetPixels(int count, const ColorRGBAf* colors, int mip)
{
    if (count == 0 || colors == nullptr)
        return;
    if (m_ImageData == nullptr)
    {
        LogVolumeError("Texture has no data", GetInstanceID());
        return;
    }
    if (mip < 0 || mip >= CountMipmaps())
    {
        LogVolumeError("Invalid mip level", GetInstanceID());
        return;
    }
    int width, height, depth;
    UInt8* level = LevelData(mip, width, height, depth);
    SetImagePixels(level, width, height * depth, m_Format, 0, 0, width, height * depth, count, colors);
}

bool Texture3D::ExtractImage(ImageReference* image, int) const
{
    if (m_ImageData == nullptr || image == nullptr)
        return false;
    // The view spans m_Height rows from the start of the block, which is exactly the first slice;
    // the image index is ignored.
    image->BlitImage(ImageReference(m_Width, m_Height, int(GetRowBytesFromWidthAndFormat(m_Width, m_Format)), m_Format, m_ImageData), kBlitBilinear);
    return true;
}
