/*
 * Translates built-in parameter names to their numbers and back by scanning constant string
 * tables. The five name-to-number functions hand their table to one linear search, FindName, which
 * tries the primary list first and then the aliases where the list has some. The three
 * number-to-name functions index the same tables through NameAt, which checks the range. One table
 * serves both directions, so moving an entry changes both results at once and must be matched by
 * the enum values in the header.
 */
#include "Runtime/Shaders/BuiltinShaderParamNames.h"

#include <cstring>

namespace
{
// Maps an extra spelling to a position in a primary list. The index is written by hand, so it has
// to be updated whenever the entry it points at moves.
struct Alias
{
    const char* name;
    int index;
};

// Order must follow BuiltinShaderInstanceMatrixParam: the eight texture matrices fill 6 to 13,
// which puts "_glesNormalMatrix" at 14.
const char* const kInstanceMatrixNames[] = {
    "glstate_matrix_mvp", "glstate_matrix_modelview0", "_Object2World", "_World2Object",
    "glstate_matrix_transpose_modelview0", "glstate_matrix_invtrans_modelview0",
    "glstate_matrix_texture0", "glstate_matrix_texture1", "glstate_matrix_texture2", "glstate_matrix_texture3",
    "glstate_matrix_texture4", "glstate_matrix_texture5", "glstate_matrix_texture6", "glstate_matrix_texture7",
    "_glesNormalMatrix",
};
// Checks the length only. Two swapped entries would still compile and give each name the other's
// number.
static_assert(sizeof(kInstanceMatrixNames) / sizeof(kInstanceMatrixNames[0]) == kShaderInstanceMatCount, "list length");

const char* const kInstanceVectorNames[] = {"ilvar_Scale"};
static_assert(sizeof(kInstanceVectorNames) / sizeof(kInstanceVectorNames[0]) == kShaderInstanceVecCount, "list length");

// Order must follow BuiltinShaderVectorParam. For example, four blocks of eight light entries fill
// 0 to 31, the ambient entry is 32, and three more names put "_ProjectionParams" at 36, the value
// of kShaderVecProjectionParams. Inserting a name anywhere but at the end shifts all later
// numbers.
const char* const kVectorNames[] = {
    "ilvar_LightColor0", "ilvar_LightColor1", "ilvar_LightColor2", "ilvar_LightColor3",
    "ilvar_LightColor4", "ilvar_LightColor5", "ilvar_LightColor6", "ilvar_LightColor7",
    "ilvar_LightPosition0", "ilvar_LightPosition1", "ilvar_LightPosition2", "ilvar_LightPosition3",
    "ilvar_LightPosition4", "ilvar_LightPosition5", "ilvar_LightPosition6", "ilvar_LightPosition7",
    "glstate_light0_spotDirection", "glstate_light1_spotDirection", "glstate_light2_spotDirection", "glstate_light3_spotDirection",
    "glstate_light4_spotDirection", "glstate_light5_spotDirection", "glstate_light6_spotDirection", "glstate_light7_spotDirection",
    "ilvar_LightAtten0", "ilvar_LightAtten1", "ilvar_LightAtten2", "ilvar_LightAtten3",
    "ilvar_LightAtten4", "ilvar_LightAtten5", "ilvar_LightAtten6", "ilvar_LightAtten7",
    "glstate_lightmodel_ambient", "_WorldSpaceLightPos0", "_LightColor0", "_WorldSpaceCameraPos",
    "_ProjectionParams", "_ScreenParams", "_ZBufferParams", "_LightPositionRange", "ilvar_Ambient", "ilvar_LightmapFade",
    "_ShadowOffsets0", "_ShadowOffsets1", "_ShadowOffsets2", "_ShadowOffsets3",
    "_LightShadowData", "ilvar_LightShadowBias", "_LightSplitsNear", "_LightSplitsFar",
    "ilvar_ShadowSplitSpheres0", "ilvar_ShadowSplitSpheres1", "ilvar_ShadowSplitSpheres2", "ilvar_ShadowSplitSpheres3",
    "ilvar_ShadowSplitSqRadii", "ilvar_ShadowFadeCenterAndType",
    "ilvar_SHAr", "ilvar_SHAg", "ilvar_SHAb", "ilvar_SHBr", "ilvar_SHBg", "ilvar_SHBb", "ilvar_SHC",
    "_Time", "_SinTime", "_CosTime", "_PiTime", "ilvar_DeltaTime",
    "ilvar_4LightPosX0", "ilvar_4LightPosY0", "ilvar_4LightPosZ0", "ilvar_4LightAtten0", "ilvar_LightmapST",
    "ilvar_FogStart", "ilvar_FogEnd", "ilvar_FogDensity", "ilvar_FogColor", "ilvar_ColorSpaceGrey", "ilvar_NPOTScale",
    "ilvar_CameraWorldClipPlanes0", "ilvar_CameraWorldClipPlanes1", "ilvar_CameraWorldClipPlanes2",
    "ilvar_CameraWorldClipPlanes3", "ilvar_CameraWorldClipPlanes4", "ilvar_CameraWorldClipPlanes5",
    "white_TexelSize", "black_TexelSize", "red_TexelSize", "gray_TexelSize", "grey_TexelSize",
    "grayscaleRamp_TexelSize", "greyscaleRamp_TexelSize", "bump_TexelSize", "lightmap_TexelSize",
    "ilvar_Lightmap_TexelSize", "ilvar_LightmapInd_TexelSize", "ilvar_LightmapThird_TexelSize",
    "_LightTextureB0_TexelSize", "_GUIClipTexture_TexelSize", "_DitherMaskLOD_TexelSize",
    "ilvar_RandomRotation16_TexelSize",
    "_glesFFColor",
    "_glesTextureEnvColor0", "_glesTextureEnvColor1", "_glesTextureEnvColor2", "_glesTextureEnvColor3",
    "_glesTextureEnvColor4", "_glesTextureEnvColor5", "_glesTextureEnvColor6", "_glesTextureEnvColor7",
    "_glesFrontMaterial.emission", "_glesFrontMaterial.ambient", "_glesFrontMaterial.diffuse",
    "_glesFrontMaterial.specular", "_glesFrontMaterial.shininess",
    "_glesAlphaTestReference", "_glesFogColor", "_glesFogParams",
};
static_assert(sizeof(kVectorNames) / sizeof(kVectorNames[0]) == kShaderVecCount, "list length");

// Light N maps to N for diffuse, 8 + N for position and 24 + N for attenuation, so
// "glstate_light2_position" gives 10, the slot of "ilvar_LightPosition2". Only lights 0 to 3 have
// these spellings; "glstate_light4_diffuse" is not found.
const Alias kVectorAliases[] = {
    {"glstate_light0_diffuse", 0}, {"glstate_light1_diffuse", 1}, {"glstate_light2_diffuse", 2}, {"glstate_light3_diffuse", 3},
    {"glstate_light0_position", 8}, {"glstate_light1_position", 9}, {"glstate_light2_position", 10}, {"glstate_light3_position", 11},
    {"glstate_light0_attenuation", 24}, {"glstate_light1_attenuation", 25}, {"glstate_light2_attenuation", 26}, {"glstate_light3_attenuation", 27},
};

const char* const kMatrixNames[] = {
    "ilvar_MatrixV", "glstate_matrix_projection", "ilvar_MatrixVP", "_WorldToCamera", "_CameraToWorld",
    "_World2Shadow", "_World2Shadow1", "_World2Shadow2", "_World2Shadow3", "ilvar_LightmapMatrix",
    "_Projector", "_ProjectorDistance", "_ProjectorClip", "_GUIClipTextureMatrix", "_LightMatrix0",
};
static_assert(sizeof(kMatrixNames) / sizeof(kMatrixNames[0]) == kShaderMatCount, "list length");

// The unnumbered name and the one ending in 0 both give 5, the position of "_World2Shadow". Asking
// for the name of 5 returns that primary spelling, so a round trip from an alias does not give the
// alias back.
const Alias kMatrixAliases[] = {
    {"ilvar_World2Shadow", 5}, {"ilvar_World2Shadow0", 5}, {"ilvar_World2Shadow1", 6},
    {"ilvar_World2Shadow2", 7}, {"ilvar_World2Shadow3", 8},
};

// "gray" and "grey" are separate entries with numbers 3 and 4, not aliases of each other, and so
// are the two ramp spellings at 5 and 6.
const char* const kTexEnvNames[] = {
    "white", "black", "red", "gray", "grey", "grayscaleRamp", "greyscaleRamp", "bump", "lightmap",
    "ilvar_Lightmap", "ilvar_LightmapInd", "ilvar_LightmapThird", "_DitherMaskLOD", "ilvar_RandomRotation16",
};
static_assert(sizeof(kTexEnvNames) / sizeof(kTexEnvNames[0]) == kShaderTexEnvCount, "list length");

// Cost grows with the list, as each lookup compares strings from the start. outIndex is written
// without a check, so it must be valid whenever the name can match.
bool FindName(const char* name, const char* const* names, int count, const Alias* aliases, int aliasCount, int* outIndex)
{
    // strcmp must not be given a null pointer, so a null name counts as not found.
    if (name == nullptr)
        return false;
    for (int i = 0; i < count; ++i)
    {
        if (strcmp(names[i], name) == 0)
        {
            *outIndex = i;
            return true;
        }
    }
    // Reached only when no primary name matched, so a primary name wins over an equal alias. With
    // an aliasCount of 0 the loop does not run and a null aliases pointer is never read.
    for (int i = 0; i < aliasCount; ++i)
    {
        if (strcmp(aliases[i].name, name) == 0)
        {
            *outIndex = aliases[i].index;
            return true;
        }
    }
    return false;
}

// N is deduced from the array itself, so the range check follows the table's real length without a
// separate count. It accepts arrays only, not plain pointers.
template <int N>
const char* NameAt(const char* const (&names)[N], int index)
{
    return index >= 0 && index < N ? names[index] : nullptr;
}
} // namespace

bool IsVectorBuiltinParam(const char* name, int* outIndex)
{
    // The sizeof division yields the number of aliases, 12 here, so adding one needs no other
    // change.
    return FindName(name, kVectorNames, kShaderVecCount, kVectorAliases, sizeof(kVectorAliases) / sizeof(Alias), outIndex);
}

bool IsMatrixBuiltinParam(const char* name, int* outIndex)
{
    return FindName(name, kMatrixNames, kShaderMatCount, kMatrixAliases, sizeof(kMatrixAliases) / sizeof(Alias), outIndex);
}

bool IsTexEnvBuiltinParam(const char* name, int* outIndex)
{
    return FindName(name, kTexEnvNames, kShaderTexEnvCount, nullptr, 0, outIndex);
}

bool IsInstanceMatrixParam(const char* name, int* outIndex)
{
    return FindName(name, kInstanceMatrixNames, kShaderInstanceMatCount, nullptr, 0, outIndex);
}

bool IsInstanceVectorParam(const char* name, int* outIndex)
{
    return FindName(name, kInstanceVectorNames, kShaderInstanceVecCount, nullptr, 0, outIndex);
}

const char* GetBuiltinVectorParamName(int index)
{
    return NameAt(kVectorNames, index);
}

const char* GetBuiltinMatrixParamName(int index)
{
    return NameAt(kMatrixNames, index);
}

const char* GetBuiltinTexEnvParamName(int index)
{
    return NameAt(kTexEnvNames, index);
}
