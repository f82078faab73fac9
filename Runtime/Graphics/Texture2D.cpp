/*
 * Keeps a 2D texture's texels in one CPU block and turns them into one or two device textures.
 * Loading or InitTexture fills m_ImageData, where image i starts at i * m_CompleteImageSize and
 * holds its own mip chain; UpdateDeviceSize then derives the size the device takes. UploadTexture
 * sends the block as it is, or builds a scaled copy for m_TexID and a padded one for
 * m_UnscaledTexID, and drops the block when the texture is not readable. Uploads start from load
 * completion, an image update, a reload, or a mutex-guarded queue that the loading thread fills
 * and IntegratePendingUploads drains.
 */
#include "Runtime/Graphics/Texture2D.h"

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/Image.h"
#include "Runtime/Graphics/TextureDecompression.h"
#include "Runtime/Graphics/TextureFormat.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/Format.h"
#include "Runtime/Utilities/LogAssert.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <type_traits>

namespace
{
// Batches above this are uploaded with the queue locked, so that the loading thread waits instead
// of piling up more texture memory.
const size_t kLockedUploadBatchBytes = 524288;
// The companion file slot (".resG") that keeps the image data of a file's textures.
const int kTextureResourceImageSlot = 0;

// Function-local, so the mutex is constructed on first use and does not depend on the order in
// which static objects are initialized.
Mutex& QueueMutex()
{
    static Mutex mutex;
    return mutex;
}

// Holds plain pointers without owning them; touch it with QueueMutex held. The destructor takes a
// texture out again.
std::vector<Texture2D*>& UploadQueue()
{
    static std::vector<Texture2D*> queue;
    return queue;
}

void LogTextureError(const std::string& message, int instanceID)
{
    LogMessage(message, 0, "", 0, kError, instanceID, 0);
}

// 64 & 63 is 0, so 64 passes; 96 & 95 is 64, so 96 fails. Zero needs the separate test because its
// mask is 0 too.
bool IsPowerOfTwoSide(int value)
{
    return value > 0 && (value & (value - 1)) == 0;
}

// 100 gives 128 and 128 stays 128; zero and negative values give 1. The 1 << 30 bound keeps the
// shift from overflowing a signed int.
int NextPowerOfTwo(int value)
{
    int result = 1;
    while (result < value && result < (1 << 30))
        result <<= 1;
    return result;
}

// 130 with multiple 4 gives 133 / 4 * 4 = 132. The multiple must be above zero.
int RoundUp(int value, int multiple)
{
    return (value + multiple - 1) / multiple * multiple;
}

// Side 100 gives 50 at level 1 and 1 from level 6 on. The level is capped at 31 because shifting
// an int by 32 or more is undefined.
int MipSide(int side, int level)
{
    return std::max(1, side >> std::min(level, 31));
}

// Both ranges rest on the numeric order of the format enumerators, so a format added inside one of
// them is treated as block data by PadLevel.
bool IsBlockCopyFormat(int format)
{
    return (format >= kTexFormatDXT1 && format <= kTexFormatDXT5) || (format >= kTexFormatETC_RGB4 && format <= kTexFormatATC_RGBA8);
}

bool IsPVRTCFormat(int format)
{
    return format >= kTexFormatPVRTC_RGB2 && format <= kTexFormatPVRTC_RGBA4;
}

// Returns null when memory runs out, so callers must check. The memory has to go back through
// ILVAR_FREE with the same kMemTexture label.
UInt8* AllocateTextureData(size_t bytes)
{
    return static_cast<UInt8*>(MallocAlignedWithLabel(bytes, 32, kMemTexture, kAllocateOptionReturnNullIfOutOfMemory, "", __LINE__));
}

// A negative result becomes 0 here, since casting it to size_t would give a huge byte count.
size_t LevelSize(int width, int height, int format)
{
    const auto size = CalculateImageSize(width, height, format);
    return size > 0 ? size_t(size) : 0;
}

// Bytes of the first `levels` levels, which serves both as the size of a chain and as the offset
// of a level. For 128x64 with 4 bytes per texel, level 1 starts at 32768 and level 2 at 32768 +
// 8192 = 40960.
size_t ChainSize(int width, int height, int format, int levels)
{
    const auto size = CalculateMipMapOffset(width, height, format, levels);
    return size > 0 ? size_t(size) : 0;
}

// Temporary images built when the stored size is not what the device takes.
struct UploadImages
{
    // scaled and padded are what gets uploaded. They point either at the texture's own m_ImageData
    // or at the two buffers below, and just the buffers belong to this struct.
    const UInt8* scaled = nullptr;
    const UInt8* padded = nullptr;
    size_t scaledSize = 0;
    size_t paddedSize = 0;
    int scaledFormat = 0;
    UInt8* scaledBuffer = nullptr;
    UInt8* paddedBuffer = nullptr;

    // Frees each buffer on its own, which covers the early return in UploadTexture when one of the
    // two allocations failed. A copy of this struct would free the same buffers twice.
    ~UploadImages()
    {
        if (scaledBuffer != nullptr)
            ILVAR_FREE(kMemTexture, scaledBuffer);
        if (paddedBuffer != nullptr)
            ILVAR_FREE(kMemTexture, paddedBuffer);
    }
};

// Copies a stored level into the top-left corner of a larger device level.
void PadLevel(const UInt8* source, int width, int height, UInt8* destination, int destinationWidth, int destinationHeight, int format)
{
    // Block formats cannot be copied by texel rows, so whole 4x4 blocks are moved. A 5x5 DXT1
    // level has 2 * 2 blocks of 8 bytes, 32 in all.
    if (IsBlockCopyFormat(format))
    {
        // ETC levels store fewer bytes than their blocks when a side is not a multiple of 4.
        const size_t blockBytes = size_t((width + 3) / 4) * size_t((height + 3) / 4) * (format == kTexFormatDXT1 || format == kTexFormatETC_RGB4 || format == kTexFormatATC_RGB4 ? 8 : 16);
        const size_t stored = LevelSize(width, height, format);
        std::vector<UInt8> whole;
        if (stored < blockBytes)
        {
            // The stored bytes are copied into a zeroed buffer of full block size, so the blit
            // does not read past the end of the stored level.
            whole.assign(blockBytes, 0);
            std::memcpy(whole.data(), source, stored);
            source = whole.data();
        }
        BlitCompressedImage(format, source, width, height, destination, destinationWidth, destinationHeight, true);
        return;
    }
    if (IsPVRTCFormat(format))
    {
        // PVRTC data is not laid out in block rows: the level keeps within its own size.
        const size_t target = LevelSize(destinationWidth, destinationHeight, format);
        const size_t copied = std::min(LevelSize(width, height, format), target);
        std::memcpy(destination, source, copied);
        std::memset(destination + copied, 0, target - copied);
        return;
    }
    // A format without a whole number of bytes per texel is not copied; the level then keeps the
    // zeros UploadTexture filled it with.
    const int bpp = GetBytesFromTextureFormat(format);
    if (bpp == 0)
        return;
    // Rows are tightly packed on both sides but differ in length: at 4 bytes per texel, going from
    // width 100 to 128, row 1 is read at byte 400 and written at byte 512.
    for (int y = 0; y < height; ++y)
        std::memcpy(destination + size_t(y) * size_t(destinationWidth) * size_t(bpp), source + size_t(y) * size_t(width) * size_t(bpp),
                    size_t(width) * size_t(bpp));
    ImageReference view(destinationWidth, destinationHeight, destinationWidth * bpp, format, destination);
    // The area right of and below the copied corner is handed to PadImageBorder, which gets the
    // stored size to know where that area begins.
    PadImageBorder(view, width, height);
}
} // namespace

// ---------------------------------------------------------------------------------------------

template<class TransferFunction>
void Texture2D::Transfer(TransferFunction& transfer)
{
    // The order of these calls is the order of the fields in the stored data. TransferImageData
    // has to come last, because it checks the block against the size, format and image count read
    // here and may then change the wrap mode.
    Super::Transfer(transfer);
    transfer.Transfer(m_Width, "m_Width", kNotEditableMask);
    transfer.Transfer(m_Height, "m_Height", kNotEditableMask);
    transfer.Transfer(m_CompleteImageSize, "m_CompleteImageSize", kNotEditableMask);
    transfer.Transfer(m_TextureFormat, "m_TextureFormat", kHideInEditorMask);
    transfer.Transfer(m_MipMap, "m_MipMap", kNotEditableMask);
    transfer.Transfer(m_IsReadable, "m_IsReadable");
    transfer.Transfer(m_ReadAllowed, "m_ReadAllowed", kNotEditableMask);
    transfer.Align();
    transfer.Transfer(m_ImageCount, "m_ImageCount", kNotEditableMask);
    transfer.Transfer(m_TextureDimension, "m_TextureDimension", kHideInEditorMask);
    transfer.Transfer(m_TextureSettings, "m_TextureSettings");
    transfer.Transfer(m_LightmapFormat, "m_LightmapFormat");
    transfer.Transfer(m_ColorSpace, "m_ColorSpace");
    TransferImageData(transfer);
}

// Reading frees the old texels, checks the new block against the fields and only then allocates.
// On a mismatch or a failed allocation the object stays usable but has no data and
// m_CompleteImageSize is 0. Other transfers pass on the current block, with size 0 when there is
// none.
template<class TransferFunction>
void Texture2D::TransferImageData(TransferFunction& transfer)
{
    // Resolved at compile time, so the calls that need a StreamReader are not instantiated for the
    // other transfer types.
    if constexpr (std::is_same_v<TransferFunction, StreamReader>)
    {
        // The fields already describe the new texture at this point, so the old texels and device
        // textures must go before anything uses them together.
        FreeImageData();
        DeleteDeviceTextures();
        UInt32 size = 0;
        const UInt8* imageBytes = nullptr;
        const bool fromResourceImage = transfer.GetCache().OfferResourceImage(kTextureResourceImageSlot);
        if (fromResourceImage)
            imageBytes = transfer.ReadResourceImageBlock(size);
        else
            transfer.TransferTypeless(&size, "image data");

        // The fields must describe the block: sizes InitTexture takes, a valid format, an image size
        // as the format's rules give it (the variable-size group excepted) and a block of that many
        // bytes per image. A texture that was stored without data reads as one without data.
        const long long expected = ExpectedImageSize();
        // ExpectedImageSize gives -1 for a side out of range or an invalid format, which fails
        // here even when the block is empty.
        bool agree = expected >= 0 && m_ImageCount >= 0;
        if (agree && size != 0)
            agree = IsValidImageCount(m_ImageCount);
        if (agree && size != 0)
        {
            const bool variableSize = m_TextureFormat >= kTexFormatVariableSizeFirst && m_TextureFormat <= kTexFormatVariableSizeLast;
            // The product is taken in 64 bits so that it cannot wrap round to a matching value.
            // Two 4x4 images at 4 bytes per texel without mips need 64 bytes each and a block of
            // exactly 128. The bytes left are checked just for inline data, as a resource image
            // block lies outside this stream.
            agree = (variableSize || m_CompleteImageSize == expected) && m_CompleteImageSize >= 0 &&
                    (long long)(m_CompleteImageSize) * m_ImageCount == (long long)(size) && (fromResourceImage || size <= transfer.GetCache().GetBytesLeft());
        }
        if (!agree)
        {
            LogTextureError(Format("The %s '%s' holds %u bytes of image data that its fields (%d x %d, format %d, %d bytes per image, "
                                   "%d images) do not describe; it is read without image data",
                                   GetClassName().c_str(), GetName(), size, m_Width, m_Height, m_TextureFormat, m_CompleteImageSize, m_ImageCount),
                            GetInstanceID());
            // An inline block is still passed through the transfer when it is refused, to complete
            // the TransferTypeless call above.
            if (!fromResourceImage)
                transfer.TransferTypelessData(size, nullptr);
            m_CompleteImageSize = 0;
        }
        else if (size != 0 && (!fromResourceImage || imageBytes != nullptr))
        {
            const size_t padding = size_t(GetBytesFromTextureFormat(m_TextureFormat));
            // Allocates one texel more than the data, as InitTexture does; m_CompleteImageSize
            // does not count it.
            m_ImageData = AllocateTextureData(size_t(size) + padding);
            if (m_ImageData == nullptr)
            {
                if (!fromResourceImage)
                    transfer.TransferTypelessData(size, nullptr);
                m_CompleteImageSize = 0;
            }
            else if (fromResourceImage)
                std::memcpy(m_ImageData, imageBytes, size);
            else
                transfer.TransferTypelessData(size, m_ImageData);
        }
        else
        {
            if (!fromResourceImage)
                transfer.TransferTypelessData(size, nullptr);
            if (size == 0)
                m_CompleteImageSize = 0;
        }
        // The device size is not among the transferred fields, so it is derived again here, before
        // CompleteLoad or the upload queue can upload the texture.
        UpdateDeviceSize();
    }
    else
    {
        // A texture whose CPU copy was dropped is written with size 0. Otherwise the size covers
        // all images, not just the one m_CompleteImageSize describes.
        UInt32 size = m_ImageData != nullptr ? UInt32(m_CompleteImageSize) * UInt32(std::max(m_ImageCount, 0)) : 0;
        transfer.TransferTypeless(&size, "image data");
        transfer.TransferTypelessData(size, m_ImageData);
    }
}

IMPLEMENT_CLASS(Texture2D)
IMPLEMENT_OBJECT_SERIALIZE(Texture2D)

Texture2D::Texture2D(MemLabelIdentifier label, ObjectCreationMode mode) : Texture(label, mode)
{
    // The second ID is for the padded copy and is separate from m_TexID. Without a device it keeps
    // its default value.
    if (IsGfxDevice())
        m_UnscaledTexID = GetUncheckedGfxDevice().CreateTextureID();
}

Texture2D::~Texture2D()
{
    // Comes first, so that IntegratePendingUploads cannot pick the pointer up from the queue once
    // the texels are gone.
    RemoveFromUploadQueue();
    FreeImageData();
    // Must run here: by the time the base destructor runs, a virtual call no longer reaches this
    // class and the unscaled ID would not be returned.
    Texture2D::ReleaseEngineResources();
}

// Can be called repeatedly, since the pointer is cleared. m_CompleteImageSize is left alone, so
// callers that keep the texture without data set it to 0 themselves.
void Texture2D::FreeImageData()
{
    if (m_ImageData != nullptr)
        ILVAR_FREE(kMemTexture, m_ImageData);
    m_ImageData = nullptr;
}

// Deletes the device copies but keeps both IDs for a later upload. Clearing the flags makes the
// next UploadTexture ask for a full upload instead of updating a texture that no longer exists.
void Texture2D::DeleteDeviceTextures()
{
    if (IsGfxDevice())
    {
        if (m_TextureUploaded)
            GetGfxDevice().DeleteTexture(m_TexID);
        if (m_UnscaledTextureUploaded)
            GetGfxDevice().DeleteTexture(m_UnscaledTexID);
    }
    m_TextureUploaded = false;
    m_UnscaledTextureUploaded = false;
}

// The device textures are deleted while their IDs are still held; the base class gives back
// m_TexID afterwards. Clearing m_UnscaledTexID lets the destructor call this again after an
// earlier release.
bool Texture2D::ReleaseEngineResources()
{
    DeleteDeviceTextures();
    if (m_UnscaledTexID.m_ID != 0 && IsGfxDevice())
        GetGfxDevice().FreeTextureID(m_UnscaledTexID);
    m_UnscaledTexID = TextureID();
    return Texture::ReleaseEngineResources();
}

void Texture2D::Reset()
{
    Super::Reset();
    m_TextureSettings.Reset();
}

void Texture2D::CompleteLoad(int mode)
{
    Super::CompleteLoad(mode);
    // A texture without data (its CPU copy was dropped before it was stored) has nothing to upload.
    if (m_ImageData == nullptr)
        return;
    // With bit 2 set, a texture that the upload queue has already sent is not sent twice. This
    // matters for readable textures, as the others lost their data in that upload and returned
    // above.
    if ((mode & 2) != 0 && m_TextureUploaded)
        return;
    UploadTexture(false);
}

// Puts the texture in the queue for IntegratePendingUploads. The inner scope releases the mutex
// before the sleep, so the thread draining the queue can take it meanwhile.
void Texture2D::PrepareOnLoadingThread()
{
    {
        Mutex::AutoLock lock(QueueMutex());
        UploadQueue().push_back(this);
    }
    Thread::Sleep(0.001);
}

void Texture2D::RemoveFromUploadQueue()
{
    Mutex::AutoLock lock(QueueMutex());
    std::vector<Texture2D*>& queue = UploadQueue();
    // Erases each occurrence, so a texture queued twice leaves no pointer behind.
    queue.erase(std::remove(queue.begin(), queue.end(), this), queue.end());
}

// Takes the whole queue in one swap and uploads from the local list, so textures queued later wait
// for the next call.
void Texture2D::IntegratePendingUploads()
{
    Mutex& mutex = QueueMutex();
    mutex.Lock();
    std::vector<Texture2D*> pending;
    pending.swap(UploadQueue());
    size_t total = 0;
    // Adds the size of one image per texture. Two of 262144 bytes make exactly 524288 and are
    // uploaded unlocked; a third brings 786432 and keeps the mutex held throughout.
    for (Texture2D* texture : pending)
        total += size_t(std::max(texture->m_CompleteImageSize, 0));
    bool locked = true;
    if (total <= kLockedUploadBatchBytes)
    {
        mutex.Unlock();
        locked = false;
    }
    for (Texture2D* texture : pending)
    {
        // A texture without data is passed over, since UploadTexture would log an error for it.
        if (texture->m_ImageData != nullptr)
            texture->UploadTexture(false);
    }
    if (locked)
        mutex.Unlock();
}

// While a caller holds this mutex, the loading thread cannot queue textures and
// IntegratePendingUploads cannot take a batch.
Mutex& Texture2D::GetUploadQueueMutex()
{
    return QueueMutex();
}

size_t Texture2D::GetPendingUploadCount()
{
    Mutex::AutoLock lock(QueueMutex());
    return UploadQueue().size();
}

// Counts the levels of the device size, while GetMipmapCount counts those in memory. A 100x60
// texture stored with mips has 7 levels, but 8 once its device size is 128x64.
int Texture2D::CountMipmaps() const
{
    return m_MipMap ? CalculateMipMapCount3D(m_GLWidth, m_GLHeight, 1) : 1;
}

int Texture2D::GetMipmapCount() const
{
    return m_MipMap ? CalculateMipMapCount3D(m_Width, m_Height, 1) : 1;
}

// Size of one image in bytes, or -1 when the fields cannot describe a texture. The unsigned casts
// let one comparison catch negative sides too, as -1 becomes 4294967295.
long long Texture2D::ExpectedImageSize() const
{
    if (unsigned(m_Width) > unsigned(kMaxTextureSide) || unsigned(m_Height) > unsigned(kMaxTextureSide) || !IsValidTextureFormat(m_TextureFormat))
        return -1;
    return (long long)(m_MipMap ? CalculateImageMipMapSize(m_Width, m_Height, m_TextureFormat)
                                : CalculateImageSize(m_Width, m_Height, m_TextureFormat));
}

// Checks and allocates before changing any member, so a false return leaves the previous image
// intact. The flags choose the mip chain and whether the old data is released, and are kept for
// later uploads. Nothing is uploaded here.
bool Texture2D::InitTexture(int width, int height, int format, int flags, int imageCount)
{
    if (unsigned(width) > unsigned(kMaxTextureSide) || unsigned(height) > unsigned(kMaxTextureSide))
    {
        LogTextureError("Texture has out of range widht / height", GetInstanceID());
        return false;
    }
    if (!IsValidTextureFormat(format))
    {
        LogTextureError("TextureFormat is invalid!", GetInstanceID());
        return false;
    }
    const long long imageSize = (flags & kMipmapMask) ? (long long)(CalculateImageMipMapSize(width, height, format))
                                                      : (long long)(CalculateImageSize(width, height, format));
    // Computed in 64 bits and limited to INT_MAX together with the padding: eight images of
    // 268435456 bytes make 2147483648, one too many, and are refused.
    const long long total = imageSize * (long long)(imageCount);
    const long long padding = GetBytesFromTextureFormat(format);
    if (imageSize < 0 || imageCount < 0 || total > INT_MAX || total + padding > INT_MAX)
        return false;
    UInt8* data = AllocateTextureData(size_t(total + padding));
    if (data == nullptr)
        return false;
    // A new image starts black and transparent, not with what the heap left there (a script's new
    // texture showed that, and GetPixels or EncodeToPNG handed it out, until it was written).
    std::memset(data, 0, size_t(total + padding));

    // With kKeepPreviousData the device textures and their uploaded flags survive, so the next
    // ordinary upload does not ask for a full one.
    if ((flags & kKeepPreviousData) == 0)
    {
        FreeImageData();
        DeleteDeviceTextures();
    }
    m_TextureDimension = kTexDim2D;
    m_TextureFormat = format;
    m_CompleteImageSize = int(imageSize);
    m_ImageData = data;
    m_Width = width;
    m_Height = height;
    m_MipMap = (flags & kMipmapMask) != 0;
    m_InitFlags = flags;
    m_ImageCount = imageCount;
    UpdateDeviceSize();
    return true;
}

// Needs the size, format and mip flag in place. With an alignment of 4, width 130 becomes 132, and
// 256 where the device does not take the size as it is. The sides are clamped first because a
// loaded texture can arrive here with values that failed the checks.
void Texture2D::UpdateDeviceSize()
{
    const int width = std::clamp(m_Width, 0, int(kMaxTextureSide));
    const int height = std::clamp(m_Height, 0, int(kMaxTextureSide));
    m_PowerOfTwo = IsPowerOfTwoSide(width) && IsPowerOfTwoSide(height);
    // Overwrites the wrap setting itself, so the stored or chosen mode is lost for such a texture.
    if (!m_PowerOfTwo && !m_MipMap && gGraphicsCaps.npotLevel == 1)
        m_TextureSettings.m_WrapMode = kTexWrapClamp;
    const int alignment = GetTextureSizeAlignment(m_TextureFormat);
    m_GLWidth = RoundUp(width, alignment);
    m_GLHeight = RoundUp(height, alignment);
    if (!IsNPOTTextureAllowed(m_MipMap))
    {
        m_GLWidth = NextPowerOfTwo(m_GLWidth);
        m_GLHeight = NextPowerOfTwo(m_GLHeight);
    }
    SetTexelSize(1.0f / float(std::max(m_GLWidth, 1)), 1.0f / float(std::max(m_GLHeight, 1)));
}

// Bit 0 asks for a full upload, bit 1 passes on the option given to InitTexture; with both the
// result is 3.
UInt32 Texture2D::UploadFlags(bool fullUpload) const
{
    return (fullUpload ? 1u : 0u) | ((m_InitFlags & kUploadFlagsFromInit) != 0 ? 2u : 0u);
}

// Uploads all images and levels, then releases the CPU copy of a texture that is not readable. An
// early return leaves the CPU copy and the uploaded flags as they were. With dontUseSubImage the
// device is asked for a full upload even if the texture was uploaded before.
void Texture2D::UploadTexture(bool dontUseSubImage)
{
    if (m_ImageData == nullptr)
    {
        LogTextureError("No Texture memory available to upload", GetInstanceID());
        return;
    }
    if (m_Width == 0 || m_Height == 0 || !IsGfxDevice())
        return;
    if (m_TextureDimension == 1)
        m_TextureDimension = kTexDim2D;

    UploadImages images;
    const int levels = CountMipmaps();
    const int alignment = GetTextureSizeAlignment(m_TextureFormat);
    // When this holds, the stored size equals m_GLWidth x m_GLHeight, so no second device texture
    // is needed further down.
    const bool direct = m_Width % alignment == 0 && m_Height % alignment == 0 && (m_PowerOfTwo || IsNPOTTextureAllowed(m_MipMap));
    int uploadWidth = m_Width;
    int uploadHeight = m_Height;
    if (direct)
    {
        images.scaled = images.padded = m_ImageData;
        images.scaledSize = images.paddedSize = size_t(m_CompleteImageSize);
        images.scaledFormat = m_TextureFormat;
        SetTexelSize(1.0f / float(m_Width), 1.0f / float(m_Height));
    }
    else
    {
        uploadWidth = m_GLWidth;
        uploadHeight = m_GLHeight;
        const bool compressed = IsCompressedTextureFormat(m_TextureFormat);
        // Compressed texels cannot be resampled directly, so the scaled copy is RGBA32; the padded
        // copy keeps the stored format.
        images.scaledFormat = compressed ? int(kTexFormatRGBA32) : m_TextureFormat;
        const size_t scaledImage = ChainSize(m_GLWidth, m_GLHeight, images.scaledFormat, levels);
        const size_t paddedImage = ChainSize(m_GLWidth, m_GLHeight, m_TextureFormat, levels);
        images.scaledSize = scaledImage * size_t(m_ImageCount);
        images.paddedSize = paddedImage * size_t(m_ImageCount);
        images.scaledBuffer = AllocateTextureData(images.scaledSize + size_t(GetMaxBytesPerPixel()));
        images.paddedBuffer = AllocateTextureData(images.paddedSize + size_t(GetMaxBytesPerPixel()));
        if (images.scaledBuffer == nullptr || images.paddedBuffer == nullptr)
            return;
        std::memset(images.scaledBuffer, 0, images.scaledSize);
        std::memset(images.paddedBuffer, 0, images.paddedSize);
        const int storedLevels = GetMipmapCount();
        const int scaledBpp = GetBytesFromTextureFormat(images.scaledFormat);
        for (int image = 0; image < m_ImageCount; ++image)
        {
            for (int level = 0; level < levels; ++level)
            {
                const int width = MipSide(m_GLWidth, level);
                const int height = MipSide(m_GLHeight, level);
                UInt8* scaledLevel = images.scaledBuffer + size_t(image) * scaledImage + ChainSize(m_GLWidth, m_GLHeight, images.scaledFormat, level);
                ImageReference scaledView(width, height, width * scaledBpp, images.scaledFormat, scaledLevel);
                // Resamples the stored image to fill this level. If it fails, the level keeps the
                // zeros from the memset.
                ExtractImage(&scaledView, image);

                // The device chain can be longer than the stored one: for 100x60 in 128x64, device
                // level 7 reuses stored level 6.
                const int stored = std::min(level, storedLevels - 1);
                const UInt8* source = m_ImageData + size_t(image) * size_t(m_CompleteImageSize) + ChainSize(m_Width, m_Height, m_TextureFormat, stored);
                UInt8* paddedLevel = images.paddedBuffer + size_t(image) * paddedImage + ChainSize(m_GLWidth, m_GLHeight, m_TextureFormat, level);
                PadLevel(source, MipSide(m_Width, stored), MipSide(m_Height, stored), paddedLevel, width, height, m_TextureFormat);
            }
        }
        images.scaled = images.scaledBuffer;
        images.padded = images.paddedBuffer;
    }

    GfxDevice& device = GetGfxDevice();
    const int colorSpace = GetUploadColorSpace();
    device.UploadTexture2D(m_TexID, TextureDimension(GetDimension()), images.scaled, int(images.scaledSize), uploadWidth, uploadHeight,
                           images.scaledFormat, levels, UploadFlags(dontUseSubImage || !m_TextureUploaded), GetMasterTextureLimit(),
                           m_LightmapFormat, colorSpace);
    ApplySettingsToDevice(m_TexID);
    m_TextureUploaded = true;

    // m_UnscaledTexID receives the padded copy, whose texels sit unscaled in the top-left corner.
    if (m_Width != m_GLWidth || m_Height != m_GLHeight)
    {
        // Read before the flag is set on the next line; the other way round, the first upload
        // would not be a full one.
        const bool full = dontUseSubImage || !m_UnscaledTextureUploaded;
        m_UnscaledTextureUploaded = true;
        device.UploadTexture2D(m_UnscaledTexID, TextureDimension(GetDimension()), images.padded, int(images.paddedSize), m_GLWidth,
                               m_GLHeight, m_TextureFormat, levels, UploadFlags(full), GetMasterTextureLimit(), m_LightmapFormat, colorSpace);
        ApplySettingsToDevice(m_UnscaledTexID);
    }

    // Has to follow both uploads, because on the direct path the upload pointers refer to
    // m_ImageData itself. From here on GetImageReference and ExtractImage return false.
    if (!m_IsReadable)
    {
        FreeImageData();
        m_CompleteImageSize = 0;
    }
}

void Texture2D::ApplySettings()
{
    ApplySettingsToDevice(m_TexID);
    if (m_UnscaledTextureUploaded)
        ApplySettingsToDevice(m_UnscaledTexID);
    NotifyMipMapBiasChanged();
}

// The lower levels are recomputed from level 0 before the upload, so changes written to them by
// hand are lost; UpdateImageDataDontTouchMipmap keeps them.
void Texture2D::UpdateImageData()
{
    RebuildMipMap();
    UploadTexture(false);
}

void Texture2D::UpdateImageDataDontTouchMipmap()
{
    UploadTexture(false);
}

void Texture2D::RebuildMipMap()
{
    if (m_ImageData == nullptr || !m_MipMap)
        return;
    // UpdateImageData still uploads after this return, with the levels as they are stored.
    if (IsCompressedTextureFormat(m_TextureFormat))
    {
        LogTextureError("Rebuilding mipmaps of compressed textures is not supported", GetInstanceID());
        return;
    }
    for (int image = 0; image < m_ImageCount; ++image)
        CreateMipMap(m_ImageData + size_t(image) * size_t(m_CompleteImageSize), m_Width, m_Height, 1, m_TextureFormat);
}

// Gives a view into m_ImageData, not a copy: writing through it changes the texture, and it
// dangles once the data is freed, for instance by uploading a texture that is not readable. For
// 100x60 with mips, mip 6 is the last accepted.
bool Texture2D::GetImageReference(ImageReference* image, int frame, int mip) const
{
    if (m_ImageData == nullptr || IsCompressedTextureFormat(m_TextureFormat) || frame < 0 || frame >= m_ImageCount || mip < 0 ||
        mip >= GetMipmapCount())
        return false;
    const int width = MipSide(m_Width, mip);
    const int height = MipSide(m_Height, mip);
    UInt8* level = m_ImageData + size_t(frame) * size_t(m_CompleteImageSize) + ChainSize(m_Width, m_Height, m_TextureFormat, mip);
    *image = ImageReference(width, height, int(GetRowBytesFromWidthAndFormat(width, m_TextureFormat)), m_TextureFormat, level);
    return true;
}

bool Texture2D::ExtractImage(ImageReference* image, int imageIndex) const
{
    if (m_ImageData == nullptr || image == nullptr || imageIndex < 0 || imageIndex >= m_ImageCount)
        return false;
    // Starts from the level that suits the caller's size, limited to the levels stored; the
    // bilinear blit makes up the remaining difference.
    const int level = std::min(GetMipLevelForSize(m_Width, m_Height, image->GetWidth(), image->GetHeight()), GetMipmapCount() - 1);
    const int width = MipSide(m_Width, level);
    const int height = MipSide(m_Height, level);
    const UInt8* source = m_ImageData + size_t(imageIndex) * size_t(m_CompleteImageSize) + ChainSize(m_Width, m_Height, m_TextureFormat, level);
    if (IsCompressedTextureFormat(m_TextureFormat))
    {
        // The whole level is decoded to a temporary RGBA32 image, since the blit cannot read
        // compressed texels.
        Image decoded(width, height, kTexFormatRGBA32);
        if (!DecompressNativeTextureFormat(m_TextureFormat, width, height, source, width, height, decoded.GetImageData()))
            return false;
        image->BlitImage(decoded, kBlitBilinear);
        return true;
    }
    image->BlitImage(ImageReference(width, height, int(GetRowBytesFromWidthAndFormat(width, m_TextureFormat)), m_TextureFormat,
                                    const_cast<UInt8*>(source)),
                     kBlitBilinear);
    return true;
}

void Texture2D::ReloadToGfxDevice()
{
    if (m_IsUnreloadable)
        return;
    // A readable texture does not take the path below, where reading the file again would replace
    // pixels changed in memory.
    if (m_ImageData != nullptr || m_IsReadable)
    {
        DeleteDeviceTextures();
        UploadTexture(true);
        return;
    }
    // The CPU copy is gone: the object is read again from its file and uploads itself on completion.
    const GLTextureSettings kept = m_TextureSettings;
    if (PersistentManager* manager = GetPersistentManagerPtr())
        manager->RereadObject(*this);
    // Reading the object again overwrote the sampling settings with the stored ones; the values in
    // use before the reload are put back and sent to the device.
    m_TextureSettings = kept;
    ApplySettings();
}
