#include "Runtime/Graphics/RenderTexture.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/QuorselGlobals.h"
#include "Runtime/Shaders/TexEnv.h"

#include <algorithm>
#include <cmath>

namespace
{
bool gRenderTexturesEnabled = true;
}

IMPLEMENT_CLASS(RenderTexture)

RenderTexture::RenderTexture(MemLabelIdentifier label, ObjectCreationMode mode) : Texture(label, mode)
{
    m_TextureSettings.m_WrapMode = kTexWrapClamp;
}

RenderTexture::~RenderTexture()
{
    Release();
}

void RenderTexture::SetWidth(int width)
{
    if (!IsCreated())
        m_Width = width;
}

void RenderTexture::SetHeight(int height)
{
    if (!IsCreated())
        m_Height = height;
}

void RenderTexture::SetColorFormat(int format)
{
    if (!IsCreated())
        m_ColorFormat = format;
}

void RenderTexture::SetDepthFormat(int format)
{
    if (!IsCreated())
        m_DepthFormat = format;
}

bool RenderTexture::Create()
{
    if (!IsEnabled() || !IsGfxDevice())
        return false;
    GfxDevice& device = GetGfxDevice();
    if (!m_ColorHandle.IsValid())
        m_ColorHandle = device.CreateRenderColorSurface(m_TexID, m_Width, m_Height, 1, static_cast<TextureDimension>(m_Dimension),
                                                        m_ColorFormat, 0);
    if (!m_DepthHandle.IsValid() && m_DepthFormat != kDepthFormatNone)
        m_DepthHandle = device.CreateRenderDepthSurface(TextureID(), m_Width, m_Height, static_cast<TextureDimension>(m_Dimension),
                                                        m_DepthFormat, 0);
    SetTexelSize(1.0f / static_cast<float>(std::max(m_Width, 1)), 1.0f / static_cast<float>(std::max(m_Height, 1)));
    return m_ColorHandle.IsValid();
}

void RenderTexture::Release()
{
    if (!IsGfxDevice())
        return;
    if (m_ColorHandle.IsValid())
        GetGfxDevice().DestroyRenderSurface(m_ColorHandle);
    if (m_DepthHandle.IsValid())
        GetGfxDevice().DestroyRenderSurface(m_DepthHandle);
    m_ColorHandle = RenderSurfaceHandle();
    m_DepthHandle = RenderSurfaceHandle();
}

void RenderTexture::GrabPixels(int left, int bottom, int width, int height)
{
    if (!m_ColorHandle.IsValid())
    {
        if (m_DepthHandle.IsValid())
            return;
        Create();
        if (!m_ColorHandle.IsValid())
            return;
    }
    if (left < 0)
    {
        width += left;
        left = 0;
    }
    if (bottom < 0)
    {
        height += bottom;
        bottom = 0;
    }
    width = std::min(width, m_Width);
    height = std::min(height, m_Height);
    GetGfxDevice().GrabIntoRenderTexture(m_ColorHandle, m_DepthHandle, left, bottom, width, height);
}

void RenderTexture::CorrectVerticalTexelSize(bool positive)
{
    // Both devices keep render textures the right way up, so the sign never needs flipping.
    if (IsGfxDevice() && GetGfxDevice().UsesBottomLeftOrigin())
        return;
    if (positive != (m_TexelSizeY > 0.0f))
        m_TexelSizeY = -m_TexelSizeY;
}

void RenderTexture::SetGlobalShaderProperty(FastPropertyName name)
{
    Quorsel::PropertySheet* global = GetGlobalProperties();
    if (global == nullptr)
        return;
    global->SetTexture(name, this);
    if (TexEnv* texEnv = global->GetTexEnv(name))
        texEnv->ResetMatrix();
}

bool RenderTexture::IsEnabled()
{
    return gGraphicsCaps.hasRenderToTexture && gRenderTexturesEnabled;
}

void RenderTexture::SetEnabled(bool enabled)
{
    gRenderTexturesEnabled = enabled;
}

RenderTexture* RenderTexture::GetActive()
{
    return IsGfxDevice() ? GetGfxDevice().GetActiveRenderTexture() : nullptr;
}
