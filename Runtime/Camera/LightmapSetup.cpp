/*
 * Turns a lightmap index into device state for one draw. SetupLightmaps picks the entry from the
 * settings, switches the global shader keywords, then writes textures, tiling and the optional
 * matrix into the device's builtin shader parameters. Keyword and parameter indices are looked up
 * by name and, apart from those of the textures, kept in function statics after the first use.
 */
#include "Runtime/Camera/LightmapSetup.h"

#include "Runtime/Camera/LightmapSettings.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/BuiltinTextures.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Shaders/BuiltinShaderParamNames.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/TexEnv.h"

namespace
{
struct LightmapKeywords
{
    ShaderKeyword off = ShaderKeywords::GetKeywordIndex("LIGHTMAP_OFF");
    ShaderKeyword on = ShaderKeywords::GetKeywordIndex("LIGHTMAP_ON");
    ShaderKeyword directionalOff = ShaderKeywords::GetKeywordIndex("DIRLIGHTMAP_OFF");
    ShaderKeyword directionalOn = ShaderKeywords::GetKeywordIndex("DIRLIGHTMAP_ON");
};

// Built on the first call, so the keyword names are looked up once rather than for each draw.
const LightmapKeywords& Keywords()
{
    static const LightmapKeywords keywords;
    return keywords;
}

int BuiltinIndex(bool (*lookup)(const char*, int*), const char* name)
{
    // Stays -1 unless the lookup writes an index; callers take a negative result to mean that
    // there is no such parameter and skip the write.
    int index = -1;
    lookup(name, &index);
    return index;
}

void BindTexture(BuiltinShaderParamValues& params, const char* name, Texture* texture)
{
    const int index = BuiltinIndex(&IsTexEnvBuiltinParam, name);
    if (index >= 0)
        params.GetWritableTexEnvParam(index).SetFromTexture(texture, nullptr, -1);
}
} // namespace

bool SetupLightmaps(const LightmapSettings& settings, int lightmapIndex, const Vector4f& tilingOffset, bool withMatrix)
{
    const LightmapKeywords& keywords = Keywords();
    const std::vector<LightmapData>& lightmaps = settings.GetLightmaps();
    // An index outside the list and an entry without a first texture both end as null and take the
    // unlit path below.
    Texture2D* first = lightmapIndex >= 0 && lightmapIndex < int(lightmaps.size()) ? static_cast<Texture2D*>(lightmaps[size_t(lightmapIndex)].lightmap)
                                                                                   : nullptr;
    if (first == nullptr)
    {
        // Keywords are global and outlast the draw, so both halves of each pair are set; otherwise
        // an ON keyword from the previous lightmapped draw would stay active.
        gShaderKeywords.Enable(keywords.off);
        gShaderKeywords.Disable(keywords.on);
        gShaderKeywords.Enable(keywords.directionalOff);
        gShaderKeywords.Disable(keywords.directionalOn);
        return false;
    }
    gShaderKeywords.Enable(keywords.on);
    gShaderKeywords.Disable(keywords.off);
    const bool directional = settings.GetLightmapsMode() == kDirectionalLightmapsMode;
    gShaderKeywords.Enable(directional ? keywords.directionalOn : keywords.directionalOff);
    gShaderKeywords.Disable(directional ? keywords.directionalOff : keywords.directionalOn);

    const LightmapData& data = lightmaps[size_t(lightmapIndex)];
    Texture2D* indirect = data.indirectLightmap;
    Texture2D* third = data.thirdLightmap;
    BuiltinShaderParamValues& params = GetGfxDevice().GetBuiltinParamValues();
    BindTexture(params, "ilvar_Lightmap", first);
    // Black stands in for a missing texture, so the slot doesn't keep the one bound for an earlier
    // draw.
    BindTexture(params, "ilvar_LightmapInd", indirect != nullptr ? indirect : GetBlackTexture());
    BindTexture(params, "ilvar_LightmapThird", third != nullptr ? third : GetBlackTexture());
    static const int tilingIndex = BuiltinIndex(&IsVectorBuiltinParam, "ilvar_LightmapST");
    if (tilingIndex >= 0)
        params.SetVectorParam(tilingIndex, tilingOffset);
    if (withMatrix)
    {
        static const int matrixIndex = BuiltinIndex(&IsMatrixBuiltinParam, "ilvar_LightmapMatrix");
        Matrix4x4f matrix = Matrix4x4f::identity;
        // Elements 0 and 5 scale u and v, 12 and 13 move them. With a tilingOffset of (0.5, 0.5,
        // 0.25, 0), the coordinate (1, 1) becomes (0.75, 0.5).
        matrix.GetPtr()[0] = tilingOffset.x;
        matrix.GetPtr()[5] = tilingOffset.y;
        matrix.GetPtr()[12] = tilingOffset.z;
        matrix.GetPtr()[13] = tilingOffset.w;
        if (matrixIndex >= 0)
            params.SetMatrixParam(matrixIndex, matrix);
    }
    return true;
}

void SetWorldMatrixAndType(const Matrix4x4f& matrix, int transformType)
{
    GetGfxDevice().SetWorldMatrixWithType(matrix, transformType);
}
