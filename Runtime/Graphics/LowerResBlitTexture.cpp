#include "Runtime/Graphics/LowerResBlitTexture.h"

#include "Runtime/GfxDevice/GfxDevice.h"

IMPLEMENT_CLASS(LowerResBlitTexture)

LowerResBlitTexture::LowerResBlitTexture(MemLabelIdentifier label, ObjectCreationMode mode) : Texture(label, mode)
{
    // The base took an ID of its own; this object only ever shows a name it is given.
    if (m_TexID.m_ID != 0 && IsGfxDevice())
        GetGfxDevice().FreeTextureID(m_TexID);
    m_TexID = TextureID();
}

LowerResBlitTexture::~LowerResBlitTexture()
{
    LowerResBlitTexture::ReleaseEngineResources();
}

bool LowerResBlitTexture::ReleaseEngineResources()
{
    // The name is the owner's: the base must not hand it back to the device.
    m_TexID = TextureID();
    return Texture::ReleaseEngineResources();
}

void LowerResBlitTexture::SetTextureName(unsigned name)
{
    m_TexID = TextureID(static_cast<int>(name));
}

void LowerResBlitTexture::SetSize(int width, int height)
{
    m_Width = width;
    m_Height = height;
}
