/*
 * Keeps a CPU-side 32-bit picture for each video texture and copies it to a GPU texture that may
 * be larger than the video. InitVideoMemory sizes both and must succeed before UploadTextureData
 * or ExtractImage has anything to work on. A registry of raw, non-owning pointers, filled by the
 * constructor and emptied by the destructor, lets the static functions update, pause or stop every
 * live video texture. Shared colour conversion tables are built once on first demand.
 */
#include "Runtime/Graphics/BaseVideoTexture.h"

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/Image.h"
#include "Runtime/Graphics/TextureFormat.h"
#include "Runtime/Utilities/LogAssert.h"

#include <algorithm>
#include <vector>

namespace
{
// Every video texture, in construction order.
std::vector<BaseVideoTexture*>& VideoTextures()
{
    // Being a function-local static, the list is constructed on first use, whatever order other
    // globals are initialised in.
    static std::vector<BaseVideoTexture*> textures;
    return textures;
}

VideoYCbCrTables gTables;
bool gTablesBuilt = false;

void BuildTables()
{
    if (gTablesBuilt)
        return;
    // Fixed-point products with 8 fractional bits. Each chroma constant folds in the centre 128
    // and a rounding half: 409 * 128 - 52224 = 128, which shifts to 0. Luma subtracts 298 * 16
    // with no half, so 16 gives 0 and 235 gives 254.
    for (int i = 0; i < 256; ++i)
    {
        gTables.redFromCr[i] = (409 * i - 52224) >> 8;
        gTables.greenFromCr[i] = (208 * i - 26496) >> 8;
        gTables.greenFromCb[i] = (100 * i - 12672) >> 8;
        gTables.blueFromCb[i] = (516 * i - 65920) >> 8;
        gTables.luma[i] = (298 * i - 4768) >> 8;
    }
    // Indexed by a colour sum plus 384, which replaces branches per pixel. Luma plus blue spans
    // -277 to 534, so its indices run from 107 to 918, inside the table.
    for (int i = 0; i < 1024; ++i)
        gTables.clamp[i] = static_cast<uint8_t>(std::clamp(i - 384, 0, 255));
    gTablesBuilt = true;
}

int NextPowerOfTwo(int value)
{
    // Values of 1 or less give 1, 640 gives 1024, and the result stops at 2^30 so that the shift
    // cannot overflow.
    int result = 1;
    while (result < value && result < (1 << 30))
        result <<= 1;
    return result;
}

// Opaque black in ARGB32 byte order (alpha first) as one 32-bit value on this little-endian host.
const uint32_t kOpaqueBlack = 255;
} // namespace

const VideoYCbCrTables& GetVideoYCbCrTables()
{
    BuildTables();
    return gTables;
}

BaseVideoTexture::BaseVideoTexture(MemLabelIdentifier label, ObjectCreationMode mode) : Texture(label, mode)
{
    VideoTextures().push_back(this);
    BuildTables();
}

BaseVideoTexture::~BaseVideoTexture()
{
    ReleaseVideoMemory();
    std::vector<BaseVideoTexture*>& textures = VideoTextures();
    auto found = std::find(textures.begin(), textures.end(), this);
    if (found != textures.end())
        textures.erase(found);
    if (IsGfxDevice())
        GetGfxDevice().DeleteTexture(m_TexID);
}

int BaseVideoTexture::GetBufferTextureFormat() const
{
    // Buffer sizes and row strides here assume this format's four bytes per pixel.
    return kTexFormatARGB32;
}

bool BaseVideoTexture::ExtractImage(ImageReference* image, int) const
{
    if (m_ImageBuffer == nullptr || image == nullptr)
        return false;
    // The stride is the buffer's row length, not the video width, so a spare column is stepped
    // over.
    ImageReference source(m_VideoWidth, m_VideoHeight, m_RowLength * 4, GetBufferTextureFormat(), m_ImageBuffer);
    image->BlitImage(source);
    return true;
}

void BaseVideoTexture::InitVideoMemory(int width, int height)
{
    m_VideoWidth = width;
    m_VideoHeight = height;
    const bool npot = IsNPOTTextureAllowed(false);
    m_PaddedWidth = npot ? width : NextPowerOfTwo(width);
    m_PaddedHeight = npot ? height : NextPowerOfTwo(height);
    // A padded texture gets one spare column and row for edge copies. Without NPOT support,
    // 640x360 pads to 1024x512 and the buffer is 641x361; with it, both stay 640x360.
    m_RowLength = std::min(width + 1, m_PaddedWidth);
    m_RowCount = std::min(height + 1, m_PaddedHeight);

    const uint64_t pixels = uint64_t(uint32_t(m_RowLength)) * uint64_t(uint32_t(m_RowCount) + 1u);
    // The byte count (pixels x 4) must fit in 32 bits.
    if (width < 0 || height < 0 || pixels > 0x3FFFFFFFu)
    {
        ErrorString("integer overflow in multiplication");
        return;
    }
    ReleaseVideoMemory();
    uint32_t* block = static_cast<uint32_t*>(MallocAlignedWithLabel(size_t(pixels) * 4, 16, GetMemoryLabel(), 0, "", __LINE__));
    if (block == nullptr)
        return;
    // The picture starts one row into the block; the first row is spare.
    m_ImageBuffer = block + m_RowLength;
    std::fill(m_ImageBuffer, m_ImageBuffer + size_t(m_RowLength) * size_t(m_RowCount), kOpaqueBlack);

    const size_t texturePixels = size_t(m_PaddedWidth) * size_t(m_PaddedHeight);
    // Clears the whole padded texture, because later uploads cover only the buffer's rows and
    // columns.
    std::vector<uint32_t> cleared(texturePixels, kOpaqueBlack);
    GfxDevice& device = GetGfxDevice();
    const int colorSpace = GetUploadColorSpace();
    device.UploadTexture2D(m_TexID, kTexDim2D, reinterpret_cast<const UInt8*>(cleared.data()), int(texturePixels * 4), m_PaddedWidth,
                           m_PaddedHeight, GetBufferTextureFormat(), 1, 1, 0, 0, colorSpace);
    m_UpdatedThisFrame = true;
    device.SetTextureParams(m_TexID, kTexDim2D, kTexFilterBilinear, kTexWrapClamp, 1, false, colorSpace);
    // Maps 0-1 coordinates onto the picture alone: 640 of 1024 gives 0.625.
    SetUVScale(float(m_VideoWidth) / float(m_PaddedWidth), float(m_VideoHeight) / float(m_PaddedHeight));
    NotifyUVScaleChanged();
}

void BaseVideoTexture::ReleaseVideoMemory()
{
    if (m_ImageBuffer == nullptr)
        return;
    FreeWithLabel(m_ImageBuffer - m_RowLength, GetMemoryLabel());
    m_ImageBuffer = nullptr;
}

void BaseVideoTexture::UploadTextureData()
{
    if (m_ImageBuffer == nullptr)
        return;
    // Repeats the last picture row, and below the last column, into the spare ones. Otherwise
    // bilinear filtering at the picture's edge would blend in the black padding.
    if (m_RowCount > m_VideoHeight && m_RowCount > 1 && m_VideoHeight > 0)
        std::copy_n(m_ImageBuffer + size_t(m_VideoHeight - 1) * m_RowLength, m_RowLength, m_ImageBuffer + size_t(m_VideoHeight) * m_RowLength);
    if (m_RowLength > m_VideoWidth && m_RowLength > 1 && m_VideoWidth > 0)
    {
        for (int row = 0; row < m_RowCount; ++row)
        {
            uint32_t* line = m_ImageBuffer + size_t(row) * m_RowLength;
            line[m_VideoWidth] = line[m_VideoWidth - 1];
        }
    }
    GetGfxDevice().UploadTextureSubData2D(m_TexID, reinterpret_cast<const UInt8*>(m_ImageBuffer), m_RowCount * m_RowLength * 4, 0, 0, 0,
                                          m_RowLength, m_RowCount, GetBufferTextureFormat(), GetUploadColorSpace());
    m_UpdatedThisFrame = true;
}

void BaseVideoTexture::UpdateVideoTextures()
{
    std::vector<BaseVideoTexture*>& textures = VideoTextures();
    // By index and with the size read again each step: an update may add textures.
    for (size_t i = 0; i < textures.size(); ++i)
    {
        BaseVideoTexture* texture = textures[i];
        // Cleared before Update, so that an upload made during this pass leaves it set.
        texture->m_UpdatedThisFrame = false;
        if (texture->IsPlaying())
            texture->Update();
    }
}

void BaseVideoTexture::PauseVideoTextures()
{
    std::vector<BaseVideoTexture*>& textures = VideoTextures();
    for (size_t i = 0; i < textures.size(); ++i)
        textures[i]->Pause();
}

void BaseVideoTexture::StopVideoTextures()
{
    std::vector<BaseVideoTexture*>& textures = VideoTextures();
    for (size_t i = 0; i < textures.size(); ++i)
    {
        textures[i]->Stop();
        textures[i]->ReloadToGfxDevice();
    }
}

int BaseVideoTexture::GetVideoTextureCount()
{
    return int(VideoTextures().size());
}
