#include "Runtime/Camera/BaseRenderer.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Utilities/LogAssert.h"

BaseRenderer::BaseRenderer(RendererType type) : m_RendererType(static_cast<UInt8>(type))
{
}

BaseRenderer::~BaseRenderer() = default;

void BaseRenderer::GetWorldAABB(AABB& result)
{
    RefreshTransformInfoIfDirty();
    result = m_TransformInfo.worldAABB;
}

void BaseRenderer::RefreshTransformInfoIfDirty()
{
    if (m_TransformDirty || m_BoundsDirty)
    {
        UpdateTransformInfo();
        m_TransformDirty = false;
        m_BoundsDirty = false;
    }
}

void BaseRenderer::SetLightmapIndex(int index)
{
    if (index == -1)
        m_LightmapIndex = kNoLightmapIndex;
    else if (index >= 0 && index <= 255)
        m_LightmapIndex = static_cast<UInt8>(index);
    else
    {
        m_LightmapIndex = kNoLightmapIndex;
        ErrorString("Lightmap index must be less than 256");
    }
}

bool BaseRenderer::ApplyCustomProperties(Material&, Shader*, int) const
{
    // Subshaders keep no list of the property names they use, so nothing is copied into the material.
    return m_CustomProperties != nullptr;
}

void SetupObjectLODFade(GfxDevice& device, float fade, float invScale)
{
    static const ShaderKeyword lodFadeKeyword = ShaderKeywords::GetKeywordIndex("ENABLE_LOD_FADE");
    device.SetInverseScale(invScale);
    BuiltinShaderParamValues& params = device.GetBuiltinParamValues();
    Vector4f value = params.GetInstanceVectorParam();
    value.z = fade;
    params.SetInstanceVectorParam(value);
    if (fade != kNotFadingLODFade)
        gShaderKeywords.Enable(lodFadeKeyword);
    else
        gShaderKeywords.Disable(lodFadeKeyword);
}
