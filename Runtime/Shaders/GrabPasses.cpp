/*
 * Copies the current camera's picture into a pooled texture and publishes it under a shader
 * property name, together with a matrix that projects eye-space positions onto it. The shared
 * state is one default texture and a list of named ones, all borrowed from the temporary pool.
 * ApplyGrabPass fills both; ReleaseGrabTextures and ResetGrabTextures empty them, after which a
 * named grab copies afresh.
 */
#include "Runtime/Shaders/GrabPasses.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/TempRenderTexturePool.h"
#include "Runtime/Shaders/CurrentCamera.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/QuorselGlobals.h"
#include "Runtime/Shaders/TexEnv.h"

#include <cmath>
#include <utility>
#include <vector>

namespace
{
RenderTexture* gDefaultGrabTexture = nullptr;
std::vector<std::pair<FastPropertyName, RenderTexture*>> gNamedGrabs;

RenderTexture* GetGrabBuffer(const RenderCamera& camera, int width, int height)
{
    // Without a pool the result is null, and ApplyGrabPass then stops before it publishes
    // anything.
    TempRenderTexturePool* pool = GetTempRenderTexturePool();
    if (pool == nullptr)
        return nullptr;
    const int colorFormat = camera.IsHDR() ? kRTFormatDefaultHDR : kRTFormatDefault;
    return pool->GetTempBuffer(width, height, kDepthFormat24, colorFormat, 0, 0);
}

void ReleaseToPool(RenderTexture* texture)
{
    if (TempRenderTexturePool* pool = GetTempRenderTexturePool())
        pool->ReleaseTempBuffer(texture);
}

// x and y rounded down after adding 0.5; width and height truncated after adding 0.5.
void RoundToRectInt(const Rectf& rect, int& x, int& y, int& width, int& height)
{
    // The floor matters for negative origins: -0.7 becomes -1 here, where a plain cast of -0.2
    // would give 0.
    x = static_cast<int>(std::floor(rect.x + 0.5f));
    y = static_cast<int>(std::floor(rect.y + 0.5f));
    width = static_cast<int>(rect.width + 0.5f);
    height = static_cast<int>(rect.height + 0.5f);
}
} // namespace

bool IsGrabPassSupported()
{
    return RenderTexture::IsEnabled() && gGraphicsCaps.npotRenderTextureLevel > 0 && gGraphicsCaps.passSupportFlag;
}

void ApplyGrabPass(FastPropertyName textureName)
{
    const RenderCamera* camera = GetCurrentCamera();
    if (camera == nullptr)
        return;
    int width = 0;
    int height = 0;
    // The buffer takes the size of the active render texture; only without one does the camera's
    // pixel rectangle decide, rounded so that 799.6 gives 800.
    if (const RenderTexture* active = RenderTexture::GetActive())
    {
        width = active->GetDataWidth();
        height = active->GetDataHeight();
    }
    else
    {
        const Rectf pixelRect = camera->GetPixelRect();
        width = static_cast<int>(pixelRect.width + 0.5f);
        height = static_cast<int>(pixelRect.height + 0.5f);
    }

    RenderTexture* texture = nullptr;
    bool fresh = false;
    if (!textureName.IsValid())
    {
        // The previous default grab goes back before a new buffer is asked for, so at most one is
        // held at a time.
        if (gDefaultGrabTexture != nullptr)
            ReleaseToPool(gDefaultGrabTexture);
        gDefaultGrabTexture = texture = GetGrabBuffer(*camera, width, height);
        fresh = true;
    }
    else
    {
        for (const auto& [name, grabbed] : gNamedGrabs)
        {
            // A record without a texture does not count as grabbed, so a name whose buffer could
            // not be had is tried again.
            if (name == textureName && grabbed != nullptr)
                texture = grabbed;
        }
        if (texture == nullptr)
        {
            texture = GetGrabBuffer(*camera, width, height);
            gNamedGrabs.emplace_back(textureName, texture);
            fresh = true;
        }
    }
    if (texture == nullptr)
        return;

    // A named texture that was already grabbed skips the copy, but is still published again with
    // the matrix of the current projection.
    if (fresh)
    {
        int x, y, w, h;
        RoundToRectInt(camera->GetScreenViewportRect(), x, y, w, h);
        texture->GrabPixels(x, y, w, h);
        texture->CorrectVerticalTexelSize(false);
    }
    texture->SetFilterMode(kTexFilterBilinear);
    const FastPropertyName publishedName = textureName.IsValid() ? textureName : GetDefaultGrabTextureName();
    texture->SetGlobalShaderProperty(publishedName);

    TexEnv* texEnv = GetGlobalProperties() != nullptr ? GetGlobalProperties()->GetTexEnv(publishedName) : nullptr;
    if (texEnv == nullptr)
        return;
    // Eye-space positions through projection into [0, 1] texture space.
    const GfxDevice& device = GetGfxDevice();
    // Clip-space y = 1 maps to 1 with +0.5 and to 0 with -0.5, which follows where the device puts
    // its texture origin.
    const float v = (device.GetAuxiliaryFlag() || device.UsesBottomLeftOrigin()) ? 0.5f : -0.5f;
    Matrix4x4f toTexture = Matrix4x4f::identity;
    toTexture.Get(0, 0) = 0.5f;
    // The offsets sit in the last column, so they are scaled by w and come out as 0.5 after the
    // perspective divide: x/w = -1 gives 0, and x/w = 1 gives 1.
    toTexture.Get(0, 3) = 0.5f;
    toTexture.Get(1, 1) = v;
    toTexture.Get(1, 3) = 0.5f;
    toTexture.Get(2, 2) = 0.5f;
    toTexture.Get(2, 3) = 0.5f;
    const Matrix4x4f projection = camera->GetProjectionMatrix();
    Matrix4x4f product;
    MultiplyMatrices4x4(&toTexture, &projection, &product);
    texEnv->SetMatrix(product.GetPtr());
    texEnv->SetTexGen(kTexGenEyeLinear);
}

void ReleaseGrabTextures()
{
    ReleaseToPool(gDefaultGrabTexture);
    gDefaultGrabTexture = nullptr;
    for (const auto& grab : gNamedGrabs)
        ReleaseToPool(grab.second);
    gNamedGrabs.clear();
}

void ResetGrabTextures()
{
    gDefaultGrabTexture = nullptr;
    gNamedGrabs.clear();
}

RenderTexture* GetGrabTexture(FastPropertyName textureName)
{
    if (!textureName.IsValid())
        return gDefaultGrabTexture;
    for (const auto& [name, grabbed] : gNamedGrabs)
    {
        if (name == textureName)
            return grabbed;
    }
    return nullptr;
}
