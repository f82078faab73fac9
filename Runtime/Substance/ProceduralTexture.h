#pragma once
// One output of a ProceduralMaterial (class 186): a 2D texture whose pixels come from the kit,
// from baked data stored with the asset, or from the disk cache. It uploads what it is given
// straight to the device; a readable material's uncompressed outputs keep level 0 for
// GetPixels32. Main thread, except the link-time UID accessors (worker, while linking).

#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Substance/SubstanceTypes.h"

#include <vector>

class ProceduralMaterial;

struct TextureParameters
{
    int width = 0;
    int height = 0;
    int mipLevels = 0;
    int textureFormat = 41;
    static const char* GetTypeString() { return "TextureParameters"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

class ProceduralTexture : public Texture
{
    REGISTER_DERIVED_CLASS(ProceduralTexture, Texture)
    DECLARE_OBJECT_SERIALIZE()
public:
    enum StateFlags : uint8_t
    {
        kAltered = 0x1,
        kHasDeviceTexture = 0x2,
        kRebindProperties = 0x4,
    };
    enum UploadState
    {
        kNothingUploaded = 0,
        kPlaceholderUploaded = 1,
        kBakedUploaded = 3,
        kGeneratedUploaded = 4,
    };

    ProceduralTexture(MemLabelIdentifier label, ObjectCreationMode mode);
    ~ProceduralTexture() override;

    void CompleteLoad(int mode) override;
    void PrepareOnLoadingThread() override;
    void Reset() override;
    int GetDimension() const override { return 2; }
    bool ExtractImage(ImageReference*, int) const override { return false; }
    int GetDataWidth() const override { return m_UploadedWidth; }
    int GetDataHeight() const override { return m_UploadedHeight; }
    bool HasMipMap() const override { return m_UploadedMipCount != 1; }
    int CountMipmaps() const override { return m_UploadedMipCount; }
    void ReloadToGfxDevice() override { ReloadBakedData(); }

    void UploadGeneratedData(GeneratedTextureData& data);
    // Copies level-0 pixels as RGBA colours: the block at (x, y), or false (nothing copied) when
    // the block does not lie inside the image.
    bool GetPixels32(int x, int y, int blockWidth, int blockHeight, ColorRGBA32* out);
    static ProceduralTexture* CopyForMaterial(const ProceduralTexture& source, ProceduralMaterial* material);
    void ResetUploadState();
    void ReloadBakedData();

    int GetType() const { return m_Type; }
    void SetType(int type) { m_Type = type; }
    int GetAlphaSource() const { return m_AlphaSource; }
    void SetAlphaSource(int type) { m_AlphaSource = type; }
    int GetFormat() const { return m_Format; }
    void SetFormat(int format) { m_Format = format > 1 ? 0 : format; DeriveTextureFormat(); }
    int GetTextureFormat() const { return m_TextureFormat; }
    ProceduralMaterial* GetMaterial() const { return m_Material; }
    void SetOwningMaterial(ProceduralMaterial* material);
    // The owner is being destroyed: the pointer goes, the reference stays.
    void ForgetMaterial() { m_Material = nullptr; }
    PPtr<ProceduralMaterial> GetMaterialReference() const { return m_SubstanceMaterial; }
    int GetUploadState() const { return m_UploadState; }
    bool HasBeenGenerated() const { return m_UploadState == kGeneratedUploaded; }
    uint8_t GetStateFlags() const { return m_StateFlags; }
    void SetStateFlag(uint8_t flag, bool on) { m_StateFlags = on ? (m_StateFlags | flag) : (m_StateFlags & ~flag); }
    // Low word: linked UID; high word: the package UID.
    uint32_t GetLinkedUID() const { return uint32_t(m_SubstanceTextureUID); }
    void SetLinkedUID(uint32_t uid) { m_SubstanceTextureUID = (m_SubstanceTextureUID & 0xFFFFFFFF00000000ull) | uid; }
    uint32_t GetPackageUID() const { return uint32_t(m_SubstanceTextureUID >> 32); }
    void SetPackageUID(uint32_t uid) { m_SubstanceTextureUID = (uint64_t(uid) << 32) | (m_SubstanceTextureUID & 0xFFFFFFFFu); }
    uint32_t GetShuffleSourceUID() const { return m_ShuffleSourceUID; }
    void SetShuffleSourceUID(uint32_t uid) { m_ShuffleSourceUID = uid; }
    std::vector<uint8_t>& GetBakedData() { return m_BakedData; }
    TextureParameters& GetBakedParameters() { return m_BakedParameters; }
    int GetUploadedMipCount() const { return m_UploadedMipCount; }
    int GetUploadedFormat() const { return m_UploadedFormat; }
    TextureID GetSourceTextureID() const { return m_SourceTextureID; }

    // Kit format code of an engine texture format (0 for the 32-bit formats).
    static uint32_t GetKitFormatCode(int textureFormat);

private:
    void DeriveTextureFormat();
    void UploadBakedData();
    void UploadPlaceholder();
    void DeleteDeviceTexture();

    PPtr<ProceduralMaterial> m_SubstanceMaterial;
    ProceduralMaterial* m_Material = nullptr;
    uint64_t m_SubstanceTextureUID = 0;
    uint32_t m_ShuffleSourceUID = 0;
    int m_Type = 0;
    int m_AlphaSource = 0;
    uint8_t m_StateFlags = 0;
    int m_UploadState = kNothingUploaded;
    int m_Format = 0;
    int m_TextureFormat = 33;
    int m_UploadedWidth = 0, m_UploadedHeight = 0, m_UploadedMipCount = 0, m_UploadedFormat = 41;
    std::vector<uint8_t> m_BakedData;
    TextureParameters m_BakedParameters;
    TextureID m_SourceTextureID;
};

int RegisterClass_ProceduralTexture();
