/*
 * Gets pixels onto the device from one of three sources: baked bytes stored with the object,
 * pixels the kit has generated, or a 1x1 placeholder. CompleteLoad chooses between the first and
 * the last, and UploadGeneratedData later replaces whichever is there. The three uploads record
 * size, level count and format in the m_Uploaded fields and set kHasDeviceTexture, which the next
 * upload reads to decide whether the device texture can be updated in place. CopyForMaterial makes
 * a twin for another material, and its first generated upload swaps the twin into that material's
 * property sheet.
 */
#include "Runtime/Substance/ProceduralTexture.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/Image.h"
#include "Runtime/Graphics/TextureFormat.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Shaders/TexEnv.h"
#include "Runtime/Substance/ProceduralMaterial.h"
#include "Runtime/Substance/SubstanceSystem.h"
#include "Runtime/Utilities/Format.h"
#include "Runtime/Utilities/LogAssert.h"

#include <cstring>

namespace
{
// Bytes of `levels` levels of a chain (the levels actually delivered; at least 1).
int64_t ChainBytes(int width, int height, int format, int levels)
{
    return CalculateMipMapOffset(width, height, format, levels < 1 ? 1 : levels);
}

int FullChainLevels(int width, int height) { return CalculateMipMapCount3D(width, height, 1); }
} // namespace

template<class TransferFunction>
void TextureParameters::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(width, "width");
    transfer.Transfer(height, "height");
    transfer.Transfer(mipLevels, "mipLevels");
    transfer.Transfer(textureFormat, "textureFormat");
}

// One function serves reading and writing, so the order of the calls and the Align are part of the
// stored layout.
template<class TransferFunction>
void ProceduralTexture::Transfer(TransferFunction& transfer)
{
    NamedObject::Transfer(transfer);
    transfer.Transfer(m_SubstanceMaterial, "m_SubstanceMaterial");
    transfer.Transfer(m_SubstanceTextureUID, "m_SubstanceTextureUID");
    transfer.Transfer(m_Type, "Type");
    transfer.Transfer(m_AlphaSource, "AlphaSource");
    // When writing, this clamp keeps a bad value in memory from being stored; the one after the
    // transfer catches a bad value just read.
    if (m_Format > 1)
        m_Format = 0;
    transfer.Transfer(m_Format, "Format");
    if (m_Format > 1)
        m_Format = 0;
    transfer.Transfer(m_TextureSettings, "m_TextureSettings");
    transfer.Transfer(m_BakedData, "m_BakedData");
    // The byte array can have a length that is not a multiple of 4, say 6, so padding is needed
    // before the integers that follow.
    transfer.Align();
    transfer.Transfer(m_BakedParameters, "m_BakedParameters");
    transfer.Transfer(m_LightmapFormat, "m_LightmapFormat");
    transfer.Transfer(m_ColorSpace, "m_ColorSpace");
}

IMPLEMENT_CLASS(ProceduralTexture)
IMPLEMENT_OBJECT_SERIALIZE(ProceduralTexture)

ProceduralTexture::ProceduralTexture(MemLabelIdentifier label, ObjectCreationMode mode) : Texture(label, mode) {}

ProceduralTexture::~ProceduralTexture()
{
    // The owning material may have been deleted first, in the same destruction.
    if (m_Material != nullptr && !ProceduralMaterial::IsAlive(m_Material))
        m_Material = nullptr;
    if (m_Material == nullptr)
        m_Material = dynamic_cast<ProceduralMaterial*>(Object::IDToPointer(m_SubstanceMaterial.GetInstanceID()));
    if (SubstanceSystem* system = GetSubstanceSystem())
        system->UnregisterTexture(this);
    ProceduralMaterial::ForgetTextureEverywhere(this);
    DeleteDeviceTexture();
}

void ProceduralTexture::Reset()
{
    Texture::Reset();
    m_TextureSettings.Reset();
}

// Sets the raw pointer and the serialized reference together so that they agree; ForgetMaterial
// later drops the pointer alone.
void ProceduralTexture::SetOwningMaterial(ProceduralMaterial* material)
{
    m_Material = material;
    m_SubstanceMaterial = PPtr<ProceduralMaterial>(material);
}

// m_Format 1 gives texture format 5, anything else 33. Lightmap format 3 is stored as 4, so
// ShuffleOutputs takes its case 4 unless the value is set again afterwards. Running this twice
// gives the same result.
void ProceduralTexture::DeriveTextureFormat()
{
    m_TextureFormat = m_Format == 1 ? 5 : 33;
    if (m_LightmapFormat == 3)
        m_LightmapFormat = 4;
}

void ProceduralTexture::PrepareOnLoadingThread() { DeriveTextureFormat(); }

void ProceduralTexture::CompleteLoad(int mode)
{
    Texture::CompleteLoad(mode);
    if ((mode & 2) == 0)
        m_SubstanceMaterial.Deref(); // loads the owner, which stores itself here
    // Baked bytes do not replace a baked or generated upload already made, and the placeholder
    // goes up only when nothing has been uploaded yet.
    if (m_BakedParameters.width != 0 && !m_BakedData.empty())
    {
        if (m_UploadState != kBakedUploaded && m_UploadState != kGeneratedUploaded)
            UploadBakedData();
    }
    else if (m_UploadState == kNothingUploaded)
        UploadPlaceholder();
    // Repeated here because CopyForMaterial calls CompleteLoad directly, without
    // PrepareOnLoadingThread.
    DeriveTextureFormat();
}

void ProceduralTexture::DeleteDeviceTexture()
{
    if ((m_StateFlags & kHasDeviceTexture) == 0)
        return;
    if (IsGfxDevice())
        GetGfxDevice().DeleteTexture(m_TexID);
    // Makes a second call do nothing. The m_Uploaded fields keep their old values, which is why
    // UploadGeneratedData tests this flag as well as the sizes.
    m_StateFlags &= ~uint8_t(kHasDeviceTexture);
}

void ProceduralTexture::UploadBakedData()
{
    if (!IsGfxDevice())
        return;
    DeleteDeviceTexture();
    // Sums the levels of the chain: 4x4 in format 5 with 3 levels needs 64 + 16 + 4 = 84 bytes, so
    // 80 stored bytes would end in the placeholder.
    const int64_t needed = ChainBytes(m_BakedParameters.width, m_BakedParameters.height, m_BakedParameters.textureFormat,
                                      m_BakedParameters.mipLevels);
    // Baked bytes come from a file: never upload more than they hold.
    if (needed <= 0 || int64_t(m_BakedData.size()) < needed)
    {
        UploadPlaceholder();
        m_BakedData.clear();
        return;
    }
    GetGfxDevice().UploadTexture2D(m_TexID, kTexDim2D, m_BakedData.data(), int(needed), m_BakedParameters.width,
                                   m_BakedParameters.height, m_BakedParameters.textureFormat, m_BakedParameters.mipLevels, 1,
                                   GetMasterTextureLimit(), m_LightmapFormat, GetUploadColorSpace());
    m_StateFlags |= kHasDeviceTexture;
    m_UploadState = kBakedUploaded;
    m_UploadedWidth = m_BakedParameters.width;
    m_UploadedHeight = m_BakedParameters.height;
    m_UploadedMipCount = m_BakedParameters.mipLevels;
    m_UploadedFormat = m_BakedParameters.textureFormat;
    ApplySettingsToDevice(m_TexID);
    // Swapping with an empty vector gives the memory back, where clear() would keep the capacity.
    // ReloadBakedData finds the vector empty afterwards and rereads the object.
    std::vector<uint8_t>().swap(m_BakedData);
}

void ProceduralTexture::UploadPlaceholder()
{
    if (!IsGfxDevice())
        return;
    DeleteDeviceTexture();
    static const uint8_t kRed[4] = {0xff, 0x00, 0x00, 0xff};
    GetGfxDevice().UploadTexture2D(m_TexID, kTexDim2D, kRed, 4, 1, 1, 5, 1, 1, GetMasterTextureLimit(), m_LightmapFormat, 0);
    m_StateFlags |= kHasDeviceTexture;
    // This state stops CompleteLoad from uploading a second placeholder but still lets baked data
    // replace this one.
    m_UploadState = kPlaceholderUploaded;
    m_UploadedWidth = 1;
    m_UploadedHeight = 1;
    m_UploadedMipCount = 1;
    m_UploadedFormat = 5;
    ApplySettingsToDevice(m_TexID);
}

// ShuffleOutputs asks the kit for this format, and UploadGeneratedData hands the result to the
// device as m_TextureFormat, so the two must describe the same layout. Formats 4 and 5 share one
// code here; their channel order is settled in ShuffleOutputs.
uint32_t ProceduralTexture::GetKitFormatCode(int textureFormat)
{
    switch (textureFormat)
    {
    case 12: return 17;
    case 33: return prockit::kFormatPVRTC4;
    case 34: return 11;
    default: return prockit::kFormatRGBA8;
    }
}

// data.pixels must hold data.mipCount levels in m_TextureFormat, one after the other, as the byte
// count is computed from those values.
void ProceduralTexture::UploadGeneratedData(GeneratedTextureData& data)
{
    if (data.pixels == nullptr || data.width == 0 || data.height == 0 || !IsGfxDevice())
        return; // the kit delivered nothing for this output (logged where it failed)
    // Zero stands for a full chain and is written back into data: 256x256 becomes 9 levels.
    if (data.mipCount == 0)
        data.mipCount = uint8_t(FullChainLevels(data.width, data.height));
    // The device texture is updated in place only when size, level count and format all match.
    // After the 1x1 placeholder, a 512x512 output therefore deletes and recreates it.
    const bool recreate = m_UploadedWidth != data.width || m_UploadedHeight != data.height || m_UploadedMipCount != data.mipCount ||
                          m_UploadedFormat != m_TextureFormat || (m_StateFlags & kHasDeviceTexture) == 0;
    if (recreate)
        DeleteDeviceTexture();
    const int64_t bytes = ChainBytes(data.width, data.height, m_TextureFormat, data.mipCount);
    GetGfxDevice().UploadTexture2D(m_TexID, kTexDim2D, static_cast<const UInt8*>(data.pixels), int(bytes), data.width, data.height,
                                   m_TextureFormat, data.mipCount, recreate ? 1 : 0, GetMasterTextureLimit(), m_LightmapFormat,
                                   GetUploadColorSpace());
    m_StateFlags |= kHasDeviceTexture;
    m_UploadedWidth = data.width;
    m_UploadedHeight = data.height;
    m_UploadedMipCount = data.mipCount;
    m_UploadedFormat = m_TextureFormat;
    // GetPixels32 reads this copy and not the device texture, so it is refreshed with each
    // generated upload. A 64x32 output keeps 64 * 32 * 4 = 8192 bytes.
    if (m_Material != nullptr && (m_Material->GetFlags() & kProceduralReadable) != 0 && (m_TextureFormat == 4 || m_TextureFormat == 5))
    {
        const size_t level0 = size_t(data.width) * data.height * 4;
        m_BakedData.assign(static_cast<const uint8_t*>(data.pixels), static_cast<const uint8_t*>(data.pixels) + level0);
        m_BakedParameters.width = data.width;
        m_BakedParameters.height = data.height;
        m_BakedParameters.mipLevels = data.mipCount;
        m_BakedParameters.textureFormat = m_TextureFormat;
    }
    // A copy made by CopyForMaterial takes over the property slots that still show its source's
    // texture ID. Without a material the flag stays set, and the next upload tries again.
    if ((m_StateFlags & kRebindProperties) != 0 && m_Material != nullptr)
    {
        const Quorsel::PropertySheet& sheet = m_Material->GetProperties();
        // Names are gathered first because SetTexture may change the map this loop walks.
        std::vector<FastPropertyName> rebind;
        for (const auto& entry : sheet.GetTexEnvsMap())
            if (entry.second.texEnv != nullptr && entry.second.texEnv->GetGivenTextureID() == m_SourceTextureID)
                rebind.push_back(entry.first);
        for (const FastPropertyName& name : rebind)
            m_Material->SetTexture(name, this);
        m_StateFlags &= ~uint8_t(kRebindProperties);
    }
    ApplySettingsToDevice(m_TexID);
    m_UploadState = kGeneratedUploaded;
}

// Forces the next generated upload to recreate the device texture, since a width of 0 cannot match
// real data. kHasDeviceTexture stays set so that the old texture is still deleted.
void ProceduralTexture::ResetUploadState()
{
    m_UploadedWidth = 0;
    m_UploadedHeight = 0;
    m_UploadedMipCount = 0;
    m_UploadedFormat = 41;
}

void ProceduralTexture::ReloadBakedData()
{
    if (m_BakedParameters.width == 0)
        return;
    if (m_BakedData.empty())
        GetPersistentManager().RereadObject(*this);
    else
        UploadBakedData();
}

ProceduralTexture* ProceduralTexture::CopyForMaterial(const ProceduralTexture& source, ProceduralMaterial* material)
{
    ProceduralTexture* copy = dynamic_cast<ProceduralTexture*>(Object::CreateByClassID(ClassID(ProceduralTexture)));
    if (copy == nullptr)
        return nullptr;
    // Reset and CompleteLoad come before the fields are filled in. The copy has no baked data at
    // this point, so it starts with the placeholder.
    copy->Reset();
    copy->CompleteLoad(4);
    copy->SetOwningMaterial(material);
    copy->m_SubstanceTextureUID = source.m_SubstanceTextureUID;
    copy->m_Type = source.m_Type;
    copy->m_AlphaSource = source.m_AlphaSource;
    copy->SetFormat(source.m_Format);
    copy->SetName(source.GetName());
    // Remembered so that the first generated upload can find the slots bound to the source.
    copy->m_SourceTextureID = source.GetTextureID();
    copy->m_StateFlags |= kRebindProperties;
    copy->SetLightmapFormat(source.GetLightmapFormat());
    return copy;
}

bool ProceduralTexture::GetPixels32(int x, int y, int blockWidth, int blockHeight, ColorRGBA32* out)
{
    const char* materialName = m_Material != nullptr ? m_Material->GetName() : "";
    if (m_Format != 1)
    {
        WarningString(Format("Substance %s should be set to RAW in order to use GetPixels32 on its texture outputs.", materialName));
        return false;
    }
    if (m_Material == nullptr || (m_Material->GetFlags() & kProceduralReadable) == 0)
    {
        WarningString(Format("The isReadable property of Substance %s should be set to true in order to use GetPixels32 on its texture outputs.",
                             materialName));
        return false;
    }
    const TextureParameters& p = m_BakedParameters;
    if (m_BakedData.empty() || (p.textureFormat != 4 && p.textureFormat != 5))
        return false;
    // Subtracting the block size avoids the integer overflow that x + blockWidth could cause. With
    // a width of 256 and a block of 64, x may be at most 192.
    if (out == nullptr || x < 0 || y < 0 || blockWidth <= 0 || blockHeight <= 0 || x > p.width - blockWidth || y > p.height - blockHeight ||
        int64_t(m_BakedData.size()) < int64_t(p.width) * p.height * 4)
        return false;
    ImageReference source(p.width, p.height, p.width * 4, p.textureFormat, m_BakedData.data());
    ImageReference block = source.ClipImage(x, y, blockWidth, blockHeight);
    // out must have room for blockWidth * blockHeight colours. The destination is format 4, so a
    // source in format 5 has its channels reordered by the blit.
    ImageReference destination(blockWidth, blockHeight, blockWidth * 4, 4, out);
    destination.BlitImage(block);
    return true;
}
