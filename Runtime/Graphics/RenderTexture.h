#pragma once
// A texture the device draws into (class 84). It describes the target (size, colour format, depth
// buffer, cube or volume, mip maps, sRGB, random write), makes the device's colour and depth
// surfaces on demand, binds them as the render target, and is sampled like any texture through its
// texture IDs. Every render texture that completed loading is in one global list, so that all can
// drop their surfaces at once (device loss, level loads, shutdown). Main thread only.

#include "Runtime/GfxDevice/ListElement.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Shaders/FastPropertyName.h"

// Bytes per pixel of a colour surface (0 for codes outside the table).
int GetRenderTextureColorBytesPerPixel(int format);

class RenderTexture : public Texture
{
    REGISTER_DERIVED_CLASS(RenderTexture, Texture)
    DECLARE_OBJECT_SERIALIZE()
public:
    // Creation flags of the surfaces beyond the device's own (depth surface).
    enum
    {
        kDepthHintSurfaceFlag = 32,
        kRandomWriteSurfaceFlag = 16,
    };

    RenderTexture(MemLabelIdentifier label, ObjectCreationMode mode);
    // Releases the surfaces, leaves the global list and gives the secondary texture ID back.
    ~RenderTexture() override;

    // Sizes below 1 become 1; a depth format turns mip maps off and wraps clamp; a cube takes its
    // height from its width; joins the global list.
    void CompleteLoad(int mode) override;
    int GetRuntimeMemorySize() const override;

    int GetDimension() const override { return m_Dimension; }
    bool ExtractImage(ImageReference*, int) const override { return false; }
    int GetDataWidth() const override { return m_Width; }
    int GetDataHeight() const override { return m_Height; }
    bool HasMipMap() const override { return m_MipMap; }
    int CountMipmaps() const override { return 1; }
    // Also applies the settings to the depth surface's texture when it is sampled.
    void ApplySettings() override;
    void ReloadToGfxDevice() override {}

    // Setters of what shapes the surfaces: refused with an error while the texture is created.
    void SetWidth(int width);
    void SetHeight(int height);
    void SetColorFormat(int format);
    void SetDepthFormat(int format);
    void SetDimension(int dimension);
    void SetVolumeDepth(int depth);
    void SetMipMap(bool mipMap);
    // True only in linear colour space and for a format other than the device's default HDR one.
    void SetSRGB(bool sRGB);
    void SetEnableRandomWrite(bool enable);
    void SetDepthHint(bool hint) { m_DepthHint = hint; }
    void SetScriptOwned(bool owned) { m_ScriptOwned = owned; }

    // Makes the colour and depth surfaces; false, with the reason logged, when it cannot.
    bool Create();
    void Release();
    bool IsCreated() const { return m_ColorHandle.IsValid() || m_DepthHandle.IsValid(); }
    // Tells the device both surfaces' contents may be dropped.
    void DiscardContents();

    // Copies a rectangle of the current frame buffer (clipped to the texture) into the texture.
    void GrabPixels(int left, int bottom, int width, int height);
    // Sets the sign of the vertical texel size (nothing when the device keeps render textures
    // unflipped).
    void CorrectVerticalTexelSize(bool positive);
    // Sets this texture as the global texture property of the name and resets that property's
    // texture transform.
    void SetGlobalShaderProperty(FastPropertyName name);
    // UV scale (1, 1) and the texel size from the stored size.
    void UpdateTexelSize();

    int GetColorFormat() const { return m_ColorFormat; }
    int GetDepthFormat() const { return m_DepthFormat; }
    int GetVolumeDepth() const { return m_VolumeDepth; }
    bool GetSRGB() const { return m_SRGB; }
    bool GetEnableRandomWrite() const { return m_RandomWrite; }
    bool GetDepthHint() const { return m_DepthHint; }
    bool IsScriptOwned() const { return m_ScriptOwned; }
    bool IsSecondaryTextureIDUsed() const { return m_SecondaryTextureIDUsed; }
    TextureID GetSecondaryTextureID() const { return m_SecondaryTexID; }
    RenderSurfaceHandle GetColorSurfaceHandle() const { return m_ColorHandle; }
    RenderSurfaceHandle GetDepthSurfaceHandle() const { return m_DepthHandle; }
    // Bytes of the surfaces (the render-texture memory statistic counts created textures).
    int GetSurfaceMemorySize() const;

    // Binds the texture (created first when needed) or, for null, the screen. A texture that has no
    // surface, or any texture while render textures are disabled, binds the screen.
    static void SetActive(RenderTexture* texture, int mipLevel = -1, int faceFlags = 0);
    static RenderTexture* GetActive();
    // The device's sRGB write mode: on in linear colour space for the screen and sRGB textures.
    static void SetSRGBWrite(RenderTexture* texture);
    // Render textures are usable when the device renders to textures and the global flag is set.
    static bool IsEnabled();
    // Clearing first binds the screen and releases every render texture.
    static void SetEnabled(bool enabled);
    // Binds the screen, then releases every render texture.
    static void ReleaseAll();

private:
    bool IsDepthSampledNatively() const;

    int m_Width = 256;
    int m_Height = 256;
    int m_VolumeDepth = 1;
    int m_ColorFormat = kRTFormatARGB32;
    int m_DepthFormat = kDepthFormat24;
    int m_Dimension = kTexDim2D;
    bool m_MipMap = false;
    bool m_SRGB = false;
    bool m_RandomWrite = false;
    bool m_ScriptOwned = false;
    bool m_DepthHint = false;
    TextureID m_SecondaryTexID;
    RenderSurfaceHandle m_ColorHandle;
    RenderSurfaceHandle m_DepthHandle;
    // Membership in the global list; knows its texture.
    struct ListNode : ListElement
    {
        RenderTexture* owner = nullptr;
    };
    ListNode m_ListNode;
    bool m_SecondaryTextureIDUsed = false;
};

// Binds colour surfaces and a depth surface as the device's targets for the texture (null: the
// screen) and sets the viewport and projection flip for them; false when the binding did not change.
// flags: bit 0 keeps the viewport; bits 1-2 and 3 give the cube face.
bool SetRenderTargets(int count, RenderSurfaceHandle* colorSurfaces, RenderSurfaceHandle depthSurface, RenderTexture* texture,
                      int width, int height, int mipLevel, UInt32 flags);

int RegisterClass_RenderTexture();
