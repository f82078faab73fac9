/*
 * Lights objects with ambient colour alone: no light is culled or listed, and shadows stay off.
 * BuildForwardLightsBlock stores the ambient colour as the constant harmonics term, and
 * SetupForwardBaseLights passes it through SetSHConstants into the device's built-in shader
 * values.
 */
#include "Runtime/Camera/LightingStandIns.h"

#include "Runtime/Camera/Camera.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Shaders/BuiltinShaderParamNames.h"
#include "Runtime/Shaders/ShaderKeywords.h"

#include <cmath>
#include <cstring>

namespace
{
int VectorIndex(const char* name)
{
    // Stays -1 for a name that is not a built-in vector, and SetVector then skips the write.
    int index = -1;
    IsVectorBuiltinParam(name, &index);
    return index;
}

void SetVector(const char* name, const Vector4f& value)
{
    const int index = VectorIndex(name);
    if (index >= 0)
        GetGfxDevice().GetBuiltinParamValues().SetVectorParam(index, value);
}
} // namespace

void SetupShadowCullData(Camera& camera, const Vector3f& position, ShadowCullData& data)
{
    data.viewToWorld = camera.GetCameraToWorldMatrix();
    data.viewPos = position;
    // The camera looks down its negative z axis. The matrix must be stored before this line reads
    // it.
    data.viewDir = -data.viewToWorld.GetAxisZ();
    // Zero makes IsWithinShadowRange answer false for every box.
    data.shadowDistance = 0.0f;
    data.useSphereCulling = false;
}

bool IsWithinShadowRange(const ShadowCullData& data, const AABB&)
{
    return data.shadowDistance > 0.0f;
}

bool IsShadowRenderingSupported()
{
    return false;
}

void SetNoShadowKeywords()
{
    // Looked up once, on the first call.
    static const ShaderKeyword off = ShaderKeywords::GetKeywordIndex("SHADOWS_OFF");
    gShaderKeywords.Enable(off);
}

void LightManager::BeginCulling(const ShadowCullData&) {}
void LightManager::EndCulling() {}

void LightManager::BuildForwardLightsBlock(const VisibleItem&, bool, bool, bool, int, bool, const ColorRGBAf& ambient,
                                           std::vector<UInt8>& out, std::vector<UInt8>&)
{
    const size_t offset = out.size();
    out.resize(offset + sizeof(ForwardLightsBlock));
    ForwardLightsBlock block;
    // Leaves the main light null and both light counts zero, so no references follow the header.
    std::memset(&block, 0, sizeof(block));
    const float kSqrt4Pi = 3.5449078f;
    // Cancels the division by 2 * sqrt(pi) in SetSHConstants: an ambient of 0.2 is stored as about
    // 0.709 and comes out as 0.2 again.
    block.sh[0] = ambient.r * kSqrt4Pi;
    block.sh[1] = ambient.g * kSqrt4Pi;
    block.sh[2] = ambient.b * kSqrt4Pi;
    block.lastAddLightBlend = 1.0f;
    block.lastVertexLightBlend = 1.0f;
    std::memcpy(out.data() + offset, &block, sizeof(block));
}

LightManager& GetLightManager()
{
    static LightManager manager;
    return manager;
}

void SetSHConstants(const float sh[27])
{
    const float a = std::sqrt(3.14159265f);
    const float k1 = std::sqrt(3.0f) / (3.0f * a);
    const float k2 = std::sqrt(15.0f) / (8.0f * a);
    const float k3 = std::sqrt(5.0f) / (16.0f * a);
    const float k4 = std::sqrt(15.0f) / (16.0f * a);
    const char* namesA[3] = {"ilvar_SHAr", "ilvar_SHAg", "ilvar_SHAb"};
    const char* namesB[3] = {"ilvar_SHBr", "ilvar_SHBg", "ilvar_SHBb"};
    for (int ch = 0; ch < 3; ++ch)
    {
        // Picks coefficient i of channel ch; i = 6 in green is sh[19].
        auto c = [&](int i) { return sh[i * 3 + ch]; };
        // The term k3 * (3z^2 - 1) * c(6) is split: its constant part goes into w here, its z^2
        // part into the z of the next vector.
        SetVector(namesA[ch], Vector4f(-k1 * c(3), -k1 * c(1), k1 * c(2), c(0) / (2.0f * a) - k3 * c(6)));
        SetVector(namesB[ch], Vector4f(k2 * c(4), -k2 * c(5), 3.0f * k3 * c(6), -k2 * c(7)));
    }
    SetVector("ilvar_SHC", Vector4f(k4 * sh[24], k4 * sh[25], k4 * sh[26], 1.0f));
}

void SetupForwardBaseLights(const ForwardLightsBlock& block)
{
    static const ShaderKeyword vertexLights = ShaderKeywords::GetKeywordIndex("VERTEXLIGHT_ON");
    SetSHConstants(block.sh);
    gShaderKeywords.Disable(vertexLights);
    // Black, so the main light adds nothing to the base pass.
    SetVector("_LightColor0", Vector4f(0.0f, 0.0f, 0.0f, 0.0f));
}

void SetupForwardAddLight(const Light*, float) {}

void SetupVertexLights(int, const Light* const*)
{
    GetGfxDevice().DisableLights(0);
}

ColorRGBAf GetRenderSettingsAmbient()
{
    return ColorRGBAf(0.2f, 0.2f, 0.2f, 1.0f);
}

void SetupRenderSettingsAmbient()
{
    GetGfxDevice().SetAmbient(GetRenderSettingsAmbient());
}
