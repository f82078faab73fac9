#include "Runtime/Camera/Shadows.h"

#include "Runtime/Camera/Light.h"
#include "Runtime/Camera/RenderQuality.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Misc/QualitySettings.h"
#include "Runtime/Shaders/ShaderKeywords.h"

namespace
{
// The shadow keywords' indices are those of the built-in keyword table.
enum
{
    kKeywordShadowsOff = 5,
    kKeywordShadowsDepth = 6,
    kKeywordShadowsScreen = 7,
    kKeywordShadowsCube = 8,
    kKeywordShadowsSoft = 9,
    kKeywordShadowsSplitSpheres = 10,
    kKeywordShadowsNative = 11,
};

void SetKeyword(int keyword, bool on)
{
    if (on)
        gShaderKeywords.Enable(keyword);
    else
        gShaderKeywords.Disable(keyword);
}
} // namespace

void SetShadowKeywords(int lightType, int shadowType, bool screen, bool softAllowed)
{
    SetKeyword(kKeywordShadowsOff, false);
    SetKeyword(kKeywordShadowsNative, false);
    SetKeyword(kKeywordShadowsSoft, shadowType == kShadowSoft && softAllowed);
    SetKeyword(kKeywordShadowsSplitSpheres,
               shadowType != 0 && lightType == kLightDirectional && GetRenderQuality().shadowProjection == 1);
    // Neither OpenGL ES device has a screen-space collection pass.
    const bool hasCollectionPass = false;
    if (screen)
    {
        SetKeyword(kKeywordShadowsScreen, true);
        SetKeyword(kKeywordShadowsDepth, false);
        SetKeyword(kKeywordShadowsCube, false);
        SetKeyword(kKeywordShadowsNative, gGraphicsCaps.hasNativeShadowMap && !hasCollectionPass);
    }
    else if (lightType == kLightPoint)
    {
        SetKeyword(kKeywordShadowsCube, true);
        SetKeyword(kKeywordShadowsDepth, false);
        SetKeyword(kKeywordShadowsScreen, false);
    }
    else
    {
        SetKeyword(kKeywordShadowsDepth, true);
        SetKeyword(kKeywordShadowsScreen, false);
        SetKeyword(kKeywordShadowsCube, false);
        SetKeyword(kKeywordShadowsNative, gGraphicsCaps.hasNativeShadowMap);
    }
}

void SetNoShadowKeywords()
{
    SetKeyword(kKeywordShadowsOff, true);
    for (int keyword = kKeywordShadowsDepth; keyword <= kKeywordShadowsNative; ++keyword)
        SetKeyword(keyword, false);
}

bool IsShadowRenderingSupported()
{
    const GraphicsCaps& caps = gGraphicsCaps;
    return caps.hasRenderToTexture && caps.shaderLevel >= 20 && caps.supportsRenderTextureFormat[kRTFormatDepth] &&
           caps.hasCubeTextures && caps.npotRenderTextureLevel > 0;
}

RenderTexture* RenderShadowMap(ShadowCullData&, const MinMaxAABB& receiverBounds, bool, Light&, Matrix4x4f outShadowMatrices[4])
{
    // Shadow maps are drawn by the shadow renderer, which is not part of the engine yet: no light
    // gets a map, and receivers draw unshadowed.
    (void)receiverBounds;
    for (int i = 0; i < 4; ++i)
        outShadowMatrices[i].SetZero();
    return nullptr;
}
