#pragma once
// The abstract engine object behind every texture (class 27). It owns what all textures share: the
// sampling settings and how they reach the device, the device texture ID, the colour-space tag, the
// texel-size and UV-scale terms shaders read, and the list of shader texture environments that show
// the texture (so that mip-bias and UV-scale changes reach them). Three process-wide controls act on
// every live texture: the master texture limit, the anisotropic filtering mode and its limits.
//
// Main thread only (the global controls are plain variables).

#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Serialize/SerializeTraits.h"

#include <vector>

class ImageReference;
class TexEnv;

// Sampling settings, serialized as "GLTextureSettings".
struct GLTextureSettings
{
    int m_FilterMode = kTexFilterBilinear; // 0 point, 1 bilinear, 2 trilinear
    int m_Aniso = 1;                       // anisotropy level; 0 is off
    float m_MipBias = 0.0f;                // mip-map level bias (kept by the texture environments)
    int m_WrapMode = kTexWrapRepeat;       // 0 repeat, 1 clamp

    // Filter 1, aniso 1, bias 0, wrap 0.
    void Reset() { *this = GLTextureSettings(); }

    static const char* GetTypeString() { return "GLTextureSettings"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_FilterMode, "m_FilterMode");
        transfer.Transfer(m_Aniso, "m_Aniso");
        transfer.Transfer(m_MipBias, "m_MipBias");
        transfer.Transfer(m_WrapMode, "m_WrapMode");
    }
};

// The anisotropic filtering mode of every texture.
enum AnisotropicFiltering
{
    kAnisoDisable = 0,
    kAnisoEnable = 1,     // each texture's own level
    kAnisoForceEnable = 2 // at least the global minimum
};

// The concrete classes transfer their own fields; Texture itself adds none to the name.
class Texture : public NamedObject
{
    REGISTER_DERIVED_CLASS(Texture, NamedObject)
    DECLARE_OBJECT_SERIALIZE()
public:
    Texture(MemLabelIdentifier label, ObjectCreationMode mode);
    // Runs ReleaseEngineResources.
    ~Texture() override;

    // Returns the texture ID to the device and clears every texture environment's back-reference.
    bool ReleaseEngineResources() override;
    // Clamps the filter mode into 0..2 and the wrap mode into 0..1 (after loading).
    void CheckConsistency() override;
    // Usage tag and colour space 0; the concrete classes also reset the settings.
    void Reset() override;
    // Textures are assets.
    bool IsExcludedFromDependencyTracking() const override { return true; }

    virtual int GetDimension() const = 0;
    // Copies one image into the caller's view; false when impossible.
    virtual bool ExtractImage(ImageReference* image, int imageIndex) const = 0;
    virtual TextureID GetUnscaledTextureID() const { return m_TexID; }
    virtual int GetDataWidth() const = 0;
    virtual int GetDataHeight() const = 0;
    virtual int GetGLWidth() const { return GetDataWidth(); }
    virtual int GetGLHeight() const { return GetDataHeight(); }
    virtual bool HasMipMap() const = 0;
    virtual int CountMipmaps() const = 0;
    // Pushes the sampling settings to the device and the mip bias to the texture environments.
    virtual void ApplySettings();
    // Re-creates the device copy (master texture limit change, device reset).
    virtual void ReloadToGfxDevice() = 0;

    // Each setter does nothing when the value is unchanged, else stores it and applies the settings.
    void SetFilterMode(int mode);
    void SetWrapMode(int mode);
    void SetAnisoLevel(int level);
    void SetMipMapBias(float bias);
    void SetStoredColorSpace(int space);
    void SetLightmapFormat(int format);
    // Render textures store the colour space without applying while they make their surfaces.
    void SetStoredColorSpaceNoApply(int space) { m_ColorSpace = space; }

    int GetFilterMode() const { return m_TextureSettings.m_FilterMode; }
    int GetWrapMode() const { return m_TextureSettings.m_WrapMode; }
    int GetAnisoLevel() const { return m_TextureSettings.m_Aniso; }
    float GetMipMapBias() const { return m_TextureSettings.m_MipBias; }
    int GetStoredColorSpace() const { return m_ColorSpace; }
    int GetLightmapFormat() const { return m_LightmapFormat; }
    const GLTextureSettings& GetSettings() const { return m_TextureSettings; }
    GLTextureSettings& GetSettings() { return m_TextureSettings; }
    TextureID GetTextureID() const { return m_TexID; }
    float GetTexelSizeX() const { return m_TexelSizeX; }
    float GetTexelSizeY() const { return m_TexelSizeY; }
    void SetTexelSize(float x, float y) { m_TexelSizeX = x; m_TexelSizeY = y; }
    float GetUVScaleX() const { return m_UVScaleX; }
    float GetUVScaleY() const { return m_UVScaleY; }
    void SetUVScale(float x, float y) { m_UVScaleX = x; m_UVScaleY = y; }

    // The texture environments that show this texture. Order carries no meaning: removal moves the
    // last user into the freed slot.
    void AddTexEnvUser(TexEnv* texEnv);
    void RemoveTexEnvUser(TexEnv* texEnv, int index);
    int GetTexEnvUserCount() const { return static_cast<int>(m_TexEnvUsers.size()); }
    void NotifyMipMapBiasChanged();
    void NotifyUVScaleChanged();

    static void SetMasterTextureLimit(int limit, bool reload = true);
    static int GetMasterTextureLimit();
    // Without force an unchanged mode does nothing; otherwise every live texture re-applies.
    static void SetGlobalAnisoMode(int mode, bool force = false);
    static int GetGlobalAnisoMode();
    // -1 stands for the default minimum 9 and maximum 16.
    static void SetGlobalAnisoLimits(int min, int max);
    static void GetGlobalAnisoLimits(int& outMin, int& outMax);
    static void GetUserAnisoLimits(int& outMin, int& outMax);
    static void SetUserAnisoLimits(int min, int max);
    // ReloadToGfxDevice on every live texture, then the procedural textures regenerate.
    static void ReloadAll();

protected:
    // The first three steps of ApplySettings (the effective anisotropy, the colour space, the device's
    // texture parameters) for one of the texture's device textures.
    void ApplySettingsToDevice(TextureID textureID);
    // The colour space uploads and sampler settings pass on: the stored one while rendering is
    // linear, else 0.
    int GetUploadColorSpace() const;

    GLTextureSettings m_TextureSettings;
    TextureID m_TexID;
    int m_LightmapFormat = 0;
    int m_ColorSpace = 0; // of the stored texels: 0 linear, 1 (or 2) sRGB
    float m_UVScaleX = 1.0f;
    float m_UVScaleY = 1.0f;
    float m_TexelSizeX = 1.0f;
    float m_TexelSizeY = 1.0f;

private:
    void ClearTexEnvUsers();

    std::vector<TexEnv*> m_TexEnvUsers;
};

// Whether the device takes a non-power-of-two texture with (full support needed) or without a mip
// chain (any support).
bool IsNPOTTextureAllowed(bool hasMipMap);

// Called after every texture has been reloaded, so that procedural materials re-create their
// textures. Null (the default) means there are none.
typedef void ProceduralTextureRegenerationHook();
void SetProceduralTextureRegenerationHook(ProceduralTextureRegenerationHook* hook);

int RegisterClass_Texture();
