#pragma once
// A texture the device draws into (class 84). This is the part the shader runtime relies on: size
// and formats, the device surfaces made on demand, the frame-buffer grab and publishing the texture
// as a global shader property. Main thread only.

#include "Runtime/Graphics/Texture.h"
#include "Runtime/Shaders/FastPropertyName.h"

class RenderTexture : public Texture
{
    REGISTER_DERIVED_CLASS(RenderTexture, Texture)
public:
    RenderTexture(MemLabelIdentifier label, ObjectCreationMode mode);
    // Destroys the surfaces.
    ~RenderTexture() override;

    int GetDimension() const override { return m_Dimension; }
    bool ExtractImage(ImageReference*, int) const override { return false; }
    int GetDataWidth() const override { return m_Width; }
    int GetDataHeight() const override { return m_Height; }
    bool HasMipMap() const override { return m_MipMap; }
    int CountMipmaps() const override { return 1; }
    void ReloadToGfxDevice() override {}

    // Size and formats shape the surfaces: refused (unchanged) while they exist.
    void SetWidth(int width);
    void SetHeight(int height);
    void SetColorFormat(int format);
    void SetDepthFormat(int format);

    // Makes the colour and depth surfaces; true when the colour surface exists afterwards.
    bool Create();
    void Release();
    bool IsCreated() const { return m_ColorHandle.IsValid() || m_DepthHandle.IsValid(); }

    // Copies a rectangle of the current frame buffer (clipped to the texture) into the texture.
    void GrabPixels(int left, int bottom, int width, int height);
    // Sets the sign of the vertical texel size (nothing when the device keeps render textures
    // unflipped).
    void CorrectVerticalTexelSize(bool positive);
    // Sets this texture as the global texture property of the name and resets that property's
    // texture transform.
    void SetGlobalShaderProperty(FastPropertyName name);

    int GetColorFormat() const { return m_ColorFormat; }
    int GetDepthFormat() const { return m_DepthFormat; }

    // Render textures are usable when the device renders to textures and the global flag is set.
    static bool IsEnabled();
    static void SetEnabled(bool enabled);
    static RenderTexture* GetActive();

private:
    int m_Width = 256;
    int m_Height = 256;
    int m_ColorFormat = kRTFormatARGB32;
    int m_DepthFormat = kDepthFormat24;
    int m_Dimension = kTexDim2D;
    bool m_MipMap = false;
    RenderSurfaceHandle m_ColorHandle;
    RenderSurfaceHandle m_DepthHandle;
};

int RegisterClass_RenderTexture();
