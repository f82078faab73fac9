/*
 * Supplies renderer state shared by drawing code: bounds computed on demand, the lightmap index,
 * per-renderer property overrides and the LOD fade parameters. Bounds are cached behind two dirty
 * flags and refreshed when asked for. Overrides are copied into the material passed in, and fade
 * values go to the device and the global shader keywords, where they stay until changed again.
 */
#include "Runtime/Camera/BaseRenderer.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Shaders/IntShader.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/MaterialPropertyBlock.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Utilities/LogAssert.h"

#include <algorithm>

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
    // Either flag triggers one update that settles both. They are cleared after
    // UpdateTransformInfo, so they are still set while it runs.
    if (m_TransformDirty || m_BoundsDirty)
    {
        UpdateTransformInfo();
        m_TransformDirty = false;
        m_BoundsDirty = false;
    }
}

void BaseRenderer::SetLightmapIndex(int index)
{
    // -1 is the regular way to ask for no lightmap. Other values outside 0 to 255 have the same
    // result but log an error, as the index is stored in one byte.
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

// Returns whether the renderer has a property block, not whether anything was copied: a missing
// shader or an empty list of used names still gives true.
bool BaseRenderer::ApplyCustomProperties(Material& material, Shader* shader, int subShaderIndex) const
{
    if (m_CustomProperties == nullptr)
        return false;
    const Quorsel::IntShader* parsed = shader != nullptr ? shader->GetParsedShader() : nullptr;
    if (parsed == nullptr || subShaderIndex < 0 || size_t(subShaderIndex) >= parsed->GetSubShaders().size())
        return true;
    // Fixed-function passes read these names from the material, not from the device's values: the
    // block's values reach them through the material.
    const std::vector<FastPropertyName>& used = parsed->GetSubShaders()[size_t(subShaderIndex)]->GetUsedProperties();
    if (used.empty())
        return true;
    for (const MaterialPropertyBlock::Property& property : m_CustomProperties->GetProperties())
    {
        // Skips names the subshader doesn't use and properties holding fewer values than their
        // shape needs. A 4x4 property must have 16, because the matrix copy below reads that many.
        // Shapes other than 1x4, 1x1 and 4x4 are passed over silently.
        if (std::find(used.begin(), used.end(), property.name) == used.end() ||
            MaterialPropertyBlock::GetValueCount(property) < property.rows * property.cols)
            continue;
        const float* value = m_CustomProperties->GetValue(property);
        if (property.rows == 1 && property.cols == 4)
            material.SetColor(property.name, ColorRGBAf(value[0], value[1], value[2], value[3]));
        else if (property.rows == 1 && property.cols == 1)
            material.SetFloat(property.name, value[0]);
        else if (property.rows == 4 && property.cols == 4)
        {
            Matrix4x4f matrix;
            std::copy(value, value + 16, matrix.GetPtr());
            material.SetMatrix(property.name, matrix);
        }
    }
    // Sent once after the loop, even if no property matched.
    GetGfxDevice().NotifyPropertiesChanged();
    return true;
}

void SetupObjectLODFade(GfxDevice& device, float fade, float invScale)
{
    static const ShaderKeyword lodFadeKeyword = ShaderKeywords::GetKeywordIndex("ENABLE_LOD_FADE");
    device.SetInverseScale(invScale);
    BuiltinShaderParamValues& params = device.GetBuiltinParamValues();
    // Read, changed and written back so that only z takes the fade and the other components keep
    // their values.
    Vector4f value = params.GetInstanceVectorParam();
    value.z = fade;
    params.SetInstanceVectorParam(value);
    // The keyword is global, so after a fading object it stays on until a call passes
    // kNotFadingLODFade.
    if (fade != kNotFadingLODFade)
        gShaderKeywords.Enable(lodFadeKeyword);
    else
        gShaderKeywords.Disable(lodFadeKeyword);
}
