#pragma once
// A texture object over a GL texture name that someone else owns (class 217): the host shell's
// lower-resolution render target, which it hands to the blits so that the target can be stretched
// onto the screen like any other texture. It uploads, reads back and releases nothing: the name and
// its storage stay the owner's, and destroying this object leaves them alone. Its sampling settings
// are not applied either (the owner set them when it made the texture). Main thread only.

#include "Runtime/Graphics/Texture.h"

class LowerResBlitTexture : public Texture
{
    REGISTER_DERIVED_CLASS(LowerResBlitTexture, Texture)
public:
    LowerResBlitTexture(MemLabelIdentifier label, ObjectCreationMode mode);
    // Lets go of the wrapped name without returning it to the device.
    ~LowerResBlitTexture() override;
    bool ReleaseEngineResources() override;

    int GetDimension() const override { return kTexDim2D; }
    bool ExtractImage(ImageReference*, int) const override { return false; }
    int GetDataWidth() const override { return m_Width; }
    int GetDataHeight() const override { return m_Height; }
    bool HasMipMap() const override { return false; }
    int CountMipmaps() const override { return 1; }
    void ApplySettings() override {}
    void ReloadToGfxDevice() override {}

    // The GL texture name to show (0: none).
    void SetTextureName(unsigned name);
    unsigned GetTextureName() const { return static_cast<unsigned>(m_TexID.m_ID); }
    // The wrapped texture's size in pixels.
    void SetSize(int width, int height);

private:
    int m_Width = 0;
    int m_Height = 0;
};

int RegisterClass_LowerResBlitTexture();
