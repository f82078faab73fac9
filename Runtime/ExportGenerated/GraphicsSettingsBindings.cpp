/*
 * Backs the script classes RenderSettings, QualitySettings and Shader with native functions, which
 * a single name-to-function table at the end exposes through GetGraphicsSettingsBindings. A call
 * converts its managed arguments, fetches the native settings object or the global property sheet
 * afresh, and reads or writes it, so no such pointer is kept between calls. When that object is
 * absent, getters answer a fallback and setters have no effect, whereas calls on a Shader instance
 * use conversions that throw. Plain numeric properties share templates over member pointers;
 * properties that need a bool, colour or object conversion have functions of their own.
 */
#include "Runtime/ExportGenerated/GraphicsSettingsBindings.h"

#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/Camera/ShaderWarmup.h"
#include "Runtime/ExportGenerated/FiniteArguments.h"
#include "Runtime/ExportGenerated/GraphicsBindingConversions.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/ColorSpace.h"
#include "Runtime/Graphics/Texture.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Misc/QualitySettings.h"
#include "Runtime/Misc/ResourceManager.h"
#include "Runtime/Mono/MonoRuntime.h"
#include "Runtime/Mono/ScriptingUtility.h"
#include "Runtime/Shaders/ComputeBuffer.h"
#include "Runtime/Shaders/IntShader.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/QuorselGlobals.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Shaders/TexEnv.h"

#include <type_traits>
#include <algorithm>

namespace
{
namespace GraphicsSettingsBindings
{
ILVAR_GRAPHICS_CONVERSION(Material)
ILVAR_GRAPHICS_CONVERSION(Shader)
ILVAR_GRAPHICS_CONVERSION(Texture)

FastPropertyName PropertyName(ScriptingStringPtr name)
{
    // The property is carried as an index, not as text. Shader_CUSTOM_PropertyToID returns this
    // same index to scripts, so both routes must go on using this one conversion.
    FastPropertyName property;
    property.index = ManagedStringToPropertyName(&name);
    return property;
}

// ---- RenderSettings: the current scene's; without one, getters answer defaults and setters do nothing ----

template<class V, V (RenderSettings::*Getter)() const>
V RenderGet()
{
    // V() is value-initialised, so without settings an int property reads 0 and a float property
    // 0.0f, whatever defaults a real RenderSettings would start with.
    const RenderSettings* settings = GetRenderSettingsPtr();
    return settings != nullptr ? (settings->*Getter)() : V();
}
// A NaN or infinite fog distance, density or strength reaches every shader as it is: the scene
// vanishes into the fog colour. A float that is not finite is refused.
template<class V, void (RenderSettings::*Setter)(V)>
void RenderSet(V value)
{
    // Decided at compile time: the int instantiation (fog mode) drops this branch altogether and
    // passes its value straight to the setter.
    if constexpr (std::is_floating_point_v<V>)
    {
        // The test comes before the settings are fetched, so a bad value is refused even when no
        // scene settings exist. After a refusal the earlier value stays in force.
        if (!AcceptFiniteScriptValues("RenderSettings", {value}))
            return;
    }
    if (RenderSettings* settings = GetRenderSettingsPtr())
        (settings->*Setter)(value);
}
// Apart from the RenderGet template because a bool crosses to managed code as ManagedBoolResult
// and has to be converted. With no settings the answer is false.
ManagedBoolResult RenderSettings_Get_Custom_PropFog()
{
    const RenderSettings* settings = GetRenderSettingsPtr();
    return ToManagedBool(settings != nullptr && settings->GetUseFog());
}
void RenderSettings_Set_Custom_PropFog(ManagedBoolArgument value)
{
    if (RenderSettings* settings = GetRenderSettingsPtr())
        settings->SetUseFog(IsManagedTrue(value));
}
// The colour is returned through the caller's pointer rather than as a result. Both outcomes write
// all four channels, so the script's variable is never left unset; the fallback is black with zero
// alpha.
template<const ColorRGBAf& (RenderSettings::*Getter)() const>
void RenderGetColor(ColorRGBAf* value)
{
    const RenderSettings* settings = GetRenderSettingsPtr();
    *value = settings != nullptr ? (settings->*Getter)() : ColorRGBAf(0.0f, 0.0f, 0.0f, 0.0f);
}
// An ambient colour that is not finite draws every lit object black; a fog colour, the fog so.
template<void (RenderSettings::*Setter)(const ColorRGBAf&)>
void RenderSetColor(const ColorRGBAf* value)
{
    // The four channels stand or fall together: a colour with a valid r, g and b but a NaN alpha
    // is dropped whole, and the previous colour remains.
    if (!AcceptFiniteScriptValues("RenderSettings", {value->r, value->g, value->b, value->a}))
        return;
    if (RenderSettings* settings = GetRenderSettingsPtr())
        (settings->*Setter)(*value);
}
ScriptingObjectPtr RenderSettings_Get_Custom_PropSkybox()
{
    const RenderSettings* settings = GetRenderSettingsPtr();
    return settings != nullptr ? GetManagedWrapper(settings->GetSkyboxMaterial()) : nullptr;
}
// Uses the plain material conversion, not an OrThrow form as the global texture setter does. The
// argument is converted only once settings are known to exist.
void RenderSettings_Set_Custom_PropSkybox(ScriptingObjectPtr value)
{
    if (RenderSettings* settings = GetRenderSettingsPtr())
        settings->SetSkyboxMaterial(ManagedObjectToMaterial(value));
}

// ---- QualitySettings ----

QualitySettings* Quality()
{
    // The result may be null before the quality settings are loaded, so every caller here tests it
    // before use.
    return GetQualitySettingsIfLoaded();
}
// Gives the field getters something to read in all cases, which is why they need no null test of
// their own.
const QualitySetting& Level()
{
    // Static because the function returns a reference: an ordinary local would be gone by the time
    // the caller read a field. Without quality settings the getters therefore answer whatever a
    // default-constructed QualitySetting holds, not plain zeros as RenderGet does.
    static const QualitySetting kNoLevel;
    const QualitySettings* quality = Quality();
    return quality != nullptr ? quality->GetCurrentLevelSettings() : kNoLevel;
}
// Reads go straight to a field of the current level, while writes in QualitySet go through a
// setter of QualitySettings. Since the setters may clamp, a script can read back a different
// number from the one it wrote.
template<class V, V QualitySetting::*Field>
V QualityGet()
{
    return Level().*Field;
}
template<class V, void (QualitySettings::*Setter)(V)>
void QualitySet(V value)
{
    // The level's clamps keep a NaN (and an infinite shadow distance would stretch the cascades
    // to no end): a float that is not finite is refused.
    if constexpr (std::is_floating_point_v<V>)
    {
        // Only the float settings, shadow distance and LOD bias, are tested here; the int ones
        // compile without this check.
        if (!AcceptFiniteScriptValues("QualitySettings", {value}))
            return;
    }
    if (QualitySettings* quality = Quality())
        (quality->*Setter)(value);
}
ManagedBoolResult QualitySettings_Get_Custom_PropSoftVegetation()
{
    return ToManagedBool(Level().softVegetation);
}
void QualitySettings_Set_Custom_PropSoftVegetation(ManagedBoolArgument value)
{
    if (QualitySettings* quality = Quality())
        quality->SetSoftVegetation(IsManagedTrue(value));
}

// Without quality settings an empty list goes through the same conversion, so there is no separate
// return path for that case.
ScriptingArrayPtr QualitySettings_Get_Custom_PropNames()
{
    const QualitySettings* quality = Quality();
    return StringVectorToManagedArray(quality != nullptr ? quality->GetLevelNames() : std::vector<std::string>());
}
// Serves two table entries, GetQualityLevel and get_currentLevel. The fallback 0 is also a valid
// index, so a script cannot tell the two cases apart.
int QualitySettings_CUSTOM_GetQualityLevel()
{
    const QualitySettings* quality = Quality();
    return quality != nullptr ? quality->GetCurrentIndex() : 0;
}
void QualitySettings_CUSTOM_SetQualityLevel(int index, ManagedBoolArgument applyExpensiveChanges)
{
    if (QualitySettings* quality = Quality())
        quality->SetQualityLevel(index, IsManagedTrue(applyExpensiveChanges));
}
// A property setter has no room for the second argument of SetQualityLevel, so assigning
// currentLevel always asks for the expensive changes as well.
void QualitySettings_Set_Custom_PropCurrentLevel(int index)
{
    if (QualitySettings* quality = Quality())
        quality->SetQualityLevel(index, true);
}
// Steps relative to the current index: from level 2 it passes 3. No bound is applied here, so at
// the last level the index passed is one past the end, and SetQualityLevel is what decides the
// outcome.
void QualitySettings_CUSTOM_IncreaseLevel(ManagedBoolArgument applyExpensiveChanges)
{
    if (QualitySettings* quality = Quality())
        quality->SetQualityLevel(quality->GetCurrentIndex() + 1, IsManagedTrue(applyExpensiveChanges));
}
// The mirror of IncreaseLevel: from level 2 it passes 1, and from level 0 it passes -1.
void QualitySettings_CUSTOM_DecreaseLevel(ManagedBoolArgument applyExpensiveChanges)
{
    if (QualitySettings* quality = Quality())
        quality->SetQualityLevel(quality->GetCurrentIndex() - 1, IsManagedTrue(applyExpensiveChanges));
}
// Anisotropic filtering is held globally by Texture, not in the current quality level, so neither
// this getter nor its setter goes through Level() or Quality().
int QualitySettings_Get_Custom_PropAnisotropicFiltering()
{
    return Texture::GetGlobalAnisoMode();
}
void QualitySettings_Set_Custom_PropAnisotropicFiltering(int value)
{
    Texture::SetGlobalAnisoMode(value, false);
}
int QualitySettings_Get_Custom_PropMaxQueuedFrames()
{
    // GetGfxDevice is called only after IsGfxDevice confirms there is a device; without one the
    // answer is 0.
    return IsGfxDevice() ? GetGfxDevice().GetMaxBufferedFrames() : 0;
}
void QualitySettings_Set_Custom_PropMaxQueuedFrames(int value)
{
    // Out-of-range requests are pulled to the nearest limit rather than refused: 25 becomes 10 and
    // -7 becomes -1, while -1 itself passes unchanged.
    if (IsGfxDevice())
        GetGfxDevice().SetMaxBufferedFrames(std::clamp(value, -1, 10));
}
// The colour space asked for in the player settings, which may differ from the one
// get_activeColorSpace reports. Gamma is assumed while the player settings are not loaded.
int QualitySettings_Get_Custom_PropDesiredColorSpace()
{
    const PlayerSettings* settings = GetPlayerSettingsIfLoaded();
    return settings != nullptr ? settings->GetDesiredColorSpace() : kGammaColorSpace;
}
int QualitySettings_Get_Custom_PropActiveColorSpace()
{
    // Folds every answer other than linear into gamma, so scripts only ever see these two values.
    return GetActiveColorSpace() == kLinearColorSpace ? kLinearColorSpace : kGammaColorSpace;
}

// ---- Shader ----

ScriptingObjectPtr Shader_CUSTOM_Find(ScriptingStringPtr name)
{
    // Without a ScriptMapper the lookup yields null, the name is not even converted, and nothing
    // is reported.
    ScriptMapper* mapper = GetScriptMapperPtr();
    return mapper != nullptr ? GetManagedWrapper(mapper->FindShader(ManagedStringToString(name))) : nullptr;
}
ScriptingObjectPtr Shader_CUSTOM_FindBuiltin(ScriptingStringPtr name)
{
    // Asks the built-in resources by class and name, instead of the ScriptMapper that Find
    // consults.
    return GetManagedWrapper(ResourceManager::GetBuiltinResource(GetResourceManager(), ClassID(Shader), ManagedStringToString(name)));
}
ManagedBoolResult Shader_Get_Custom_PropIsSupported(ScriptingObjectPtr self)
{
    return ToManagedBool(ManagedObjectToShaderOrThrow(self).IsSupported());
}
// The keyword state is global and no shader instance is involved. Enabling and disabling must both
// resolve the name through GetKeywordIndex, so that they act on the same index.
void Shader_CUSTOM_EnableKeyword(ScriptingStringPtr keyword)
{
    gShaderKeywords.Enable(ShaderKeywords::GetKeywordIndex(ManagedStringToString(keyword)));
}
void Shader_CUSTOM_DisableKeyword(ScriptingStringPtr keyword)
{
    gShaderKeywords.Disable(ShaderKeywords::GetKeywordIndex(ManagedStringToString(keyword)));
}
int Shader_Get_Custom_PropMaximumLOD(ScriptingObjectPtr self)
{
    return ManagedObjectToShaderOrThrow(self).GetMaximumLOD();
}
void Shader_Set_Custom_PropMaximumLOD(ScriptingObjectPtr self, int value)
{
    ManagedObjectToShaderOrThrow(self).SetMaximumLOD(value);
}
int Shader_Get_Custom_PropGlobalMaximumLOD()
{
    return Shader::GetGlobalMaximumLOD();
}
void Shader_Set_Custom_PropGlobalMaximumLOD(int value)
{
    // Assigning the value already in force does nothing, so a script that sets it every frame pays
    // only for a comparison. The per-shader setter above makes no such test and passes each value
    // on.
    if (value != Shader::GetGlobalMaximumLOD())
        Shader::SetGlobalMaximumLOD(value);
}
int Shader_Get_Custom_PropRenderQueue(ScriptingObjectPtr self)
{
    Shader& shader = ManagedObjectToShaderOrThrow(self);
    // Must come before GetParsedShader, since the queue is read from the parsed form, which may
    // not have been built yet. The pointer can still be null afterwards, and the queue is then
    // reported as 0.
    shader.EnsureParsed();
    const Quorsel::IntShader* parsed = shader.GetParsedShader();
    return parsed != nullptr ? parsed->GetQueue() : 0;
}

// May be null, so each setter below tests the sheet first. Most of them resolve the property name
// only after that test.
Quorsel::PropertySheet* Globals()
{
    return GetGlobalProperties();
}
// No colour-space conversion: the four floats as a vector.
void Shader_CUSTOM_INTERNAL_CALL_SetGlobalColor(ScriptingStringPtr name, const ColorRGBAf* color)
{
    // Copied into an array in r, g, b, a order because SetVector takes plain floats; the shader
    // sees red in x and alpha in w.
    const float values[4] = {color->r, color->g, color->b, color->a};
    if (Quorsel::PropertySheet* sheet = Globals())
        sheet->SetVector(PropertyName(name), values);
}
void Shader_CUSTOM_SetGlobalFloat(ScriptingStringPtr name, float value)
{
    if (Quorsel::PropertySheet* sheet = Globals())
        sheet->SetFloat(PropertyName(name), value);
}
void Shader_CUSTOM_SetGlobalTexture(ScriptingStringPtr name, ScriptingObjectPtr texture)
{
    // Converted before the sheet is looked up, so an invalid texture raises its exception even
    // when there is no sheet to write to. Unlike a buffer, a texture has no unbinding path here.
    Texture& value = ManagedObjectToTextureOrThrow(texture);
    if (Quorsel::PropertySheet* sheet = Globals())
        sheet->SetTexture(PropertyName(name), &value);
}
void Shader_CUSTOM_INTERNAL_CALL_SetGlobalMatrix(ScriptingStringPtr name, const Matrix4x4f* matrix)
{
    // A matrix is stored as a plain value array of 16 floats (4 x 4), in the order Matrix4x4f
    // keeps them in memory.
    if (Quorsel::PropertySheet* sheet = Globals())
        sheet->SetValueArray(PropertyName(name), 16, matrix->GetPtr());
}
// A name without a global texture property yet is ignored.
void Shader_CUSTOM_SetGlobalTexGenMode(ScriptingStringPtr name, int mode)
{
    Quorsel::PropertySheet* sheet = Globals();
    // A missing sheet and a missing texture property both end as null here, so one test covers the
    // two cases.
    if (TexEnv* texEnv = sheet != nullptr ? sheet->GetTexEnv(PropertyName(name)) : nullptr)
        texEnv->SetTexGen(mode);
}
void Shader_CUSTOM_SetGlobalTextureMatrixName(ScriptingStringPtr name, ScriptingStringPtr matrixName)
{
    // The property name is tested before the matrix name, so when both are empty only the first
    // error is reported. Either error returns before anything is changed.
    if (ManagedStringArgLength(&name) == 0)
    {
        ScriptError("SetGlobalTextureMatrixName: Invalid empty propertyName");
        return;
    }
    if (ManagedStringArgLength(&matrixName) == 0)
    {
        ScriptError("SetGlobalTextureMatrixName: Invalid empty matrixName");
        return;
    }
    Quorsel::PropertySheet* sheet = Globals();
    // Only empty names are reported. A well-formed name that has no global texture property is
    // passed over silently, as in SetGlobalTexGenMode.
    if (TexEnv* texEnv = sheet != nullptr ? sheet->GetTexEnv(PropertyName(name)) : nullptr)
        texEnv->SetMatrixName(PropertyName(matrixName));
}
// A null or released buffer binds handle 0.
void Shader_CUSTOM_SetGlobalBuffer(ScriptingStringPtr name, ScriptingObjectPtr buffer)
{
    // Null is an accepted argument here, which lets a script unbind a buffer. The sheet is handed
    // only the buffer's ID, not a pointer to the ComputeBuffer.
    const ComputeBuffer* native = ManagedComputeBuffer(buffer);
    if (Quorsel::PropertySheet* sheet = Globals())
        sheet->SetBuffer(PropertyName(name), native != nullptr ? native->GetBufferID() : ComputeBufferID(0));
}
int Shader_CUSTOM_PropertyToID(ScriptingStringPtr name)
{
    return PropertyName(name).index;
}
void Shader_CUSTOM_WarmupAllShaders()
{
    WarmupAllShaders();
}

// Builds the full managed name by joining string literals: RenderSettings with "get_fog" gives
// "IlvarEngine.RenderSettings::get_fog". A function that is a template instance with two arguments
// must be wrapped in parentheses, or the preprocessor would take its comma as the start of another
// macro argument.
#define ILVAR_CALL(CLASS, NAME, FUNCTION) {"IlvarEngine." #CLASS "::" NAME, InternalCallEntry<&FUNCTION>()}

// Each string has to match the managed method exactly, as it is the only link between the two
// sides. The entries prefixed INTERNAL_ are those that pass a colour or matrix by pointer. Both
// colour space properties and the render queue have a getter only, so scripts cannot set them
// through this table.
const InternalCall kGraphicsSettingsBindings[] = {
    ILVAR_CALL(RenderSettings, "get_fog", RenderSettings_Get_Custom_PropFog),
    ILVAR_CALL(RenderSettings, "set_fog", RenderSettings_Set_Custom_PropFog),
    ILVAR_CALL(RenderSettings, "get_fogMode", (RenderGet<int, &RenderSettings::GetFogMode>)),
    ILVAR_CALL(RenderSettings, "set_fogMode", (RenderSet<int, &RenderSettings::SetFogMode>)),
    ILVAR_CALL(RenderSettings, "INTERNAL_get_fogColor", RenderGetColor<&RenderSettings::GetFogColor>),
    ILVAR_CALL(RenderSettings, "INTERNAL_set_fogColor", RenderSetColor<&RenderSettings::SetFogColor>),
    ILVAR_CALL(RenderSettings, "get_fogDensity", (RenderGet<float, &RenderSettings::GetFogDensity>)),
    ILVAR_CALL(RenderSettings, "set_fogDensity", (RenderSet<float, &RenderSettings::SetFogDensity>)),
    ILVAR_CALL(RenderSettings, "get_fogStartDistance", (RenderGet<float, &RenderSettings::GetLinearFogStart>)),
    ILVAR_CALL(RenderSettings, "set_fogStartDistance", (RenderSet<float, &RenderSettings::SetLinearFogStart>)),
    ILVAR_CALL(RenderSettings, "get_fogEndDistance", (RenderGet<float, &RenderSettings::GetLinearFogEnd>)),
    ILVAR_CALL(RenderSettings, "set_fogEndDistance", (RenderSet<float, &RenderSettings::SetLinearFogEnd>)),
    ILVAR_CALL(RenderSettings, "INTERNAL_get_ambientLight", RenderGetColor<&RenderSettings::GetAmbientLight>),
    ILVAR_CALL(RenderSettings, "INTERNAL_set_ambientLight", RenderSetColor<&RenderSettings::SetAmbientLight>),
    ILVAR_CALL(RenderSettings, "get_haloStrength", (RenderGet<float, &RenderSettings::GetHaloStrength>)),
    ILVAR_CALL(RenderSettings, "set_haloStrength", (RenderSet<float, &RenderSettings::SetHaloStrength>)),
    ILVAR_CALL(RenderSettings, "get_flareStrength", (RenderGet<float, &RenderSettings::GetFlareStrength>)),
    ILVAR_CALL(RenderSettings, "set_flareStrength", (RenderSet<float, &RenderSettings::SetFlareStrength>)),
    ILVAR_CALL(RenderSettings, "get_skybox", RenderSettings_Get_Custom_PropSkybox),
    ILVAR_CALL(RenderSettings, "set_skybox", RenderSettings_Set_Custom_PropSkybox),

    ILVAR_CALL(QualitySettings, "get_names", QualitySettings_Get_Custom_PropNames),
    ILVAR_CALL(QualitySettings, "GetQualityLevel", QualitySettings_CUSTOM_GetQualityLevel),
    ILVAR_CALL(QualitySettings, "SetQualityLevel", QualitySettings_CUSTOM_SetQualityLevel),
    ILVAR_CALL(QualitySettings, "get_currentLevel", QualitySettings_CUSTOM_GetQualityLevel),
    ILVAR_CALL(QualitySettings, "set_currentLevel", QualitySettings_Set_Custom_PropCurrentLevel),
    ILVAR_CALL(QualitySettings, "IncreaseLevel", QualitySettings_CUSTOM_IncreaseLevel),
    ILVAR_CALL(QualitySettings, "DecreaseLevel", QualitySettings_CUSTOM_DecreaseLevel),
    ILVAR_CALL(QualitySettings, "get_pixelLightCount", (QualityGet<int, &QualitySetting::pixelLightCount>)),
    ILVAR_CALL(QualitySettings, "set_pixelLightCount", (QualitySet<int, &QualitySettings::SetPixelLightCount>)),
    ILVAR_CALL(QualitySettings, "get_shadowProjection", (QualityGet<int, &QualitySetting::shadowProjection>)),
    ILVAR_CALL(QualitySettings, "set_shadowProjection", (QualitySet<int, &QualitySettings::SetShadowProjection>)),
    ILVAR_CALL(QualitySettings, "get_shadowCascades", (QualityGet<int, &QualitySetting::shadowCascades>)),
    ILVAR_CALL(QualitySettings, "set_shadowCascades", (QualitySet<int, &QualitySettings::SetShadowCascades>)),
    ILVAR_CALL(QualitySettings, "get_shadowDistance", (QualityGet<float, &QualitySetting::shadowDistance>)),
    ILVAR_CALL(QualitySettings, "set_shadowDistance", (QualitySet<float, &QualitySettings::SetShadowDistance>)),
    ILVAR_CALL(QualitySettings, "get_masterTextureLimit", (QualityGet<int, &QualitySetting::textureQuality>)),
    ILVAR_CALL(QualitySettings, "set_masterTextureLimit", (QualitySet<int, &QualitySettings::SetTextureQuality>)),
    ILVAR_CALL(QualitySettings, "get_anisotropicFiltering", QualitySettings_Get_Custom_PropAnisotropicFiltering),
    ILVAR_CALL(QualitySettings, "set_anisotropicFiltering", QualitySettings_Set_Custom_PropAnisotropicFiltering),
    ILVAR_CALL(QualitySettings, "get_lodBias", (QualityGet<float, &QualitySetting::lodBias>)),
    ILVAR_CALL(QualitySettings, "set_lodBias", (QualitySet<float, &QualitySettings::SetLODBias>)),
    ILVAR_CALL(QualitySettings, "get_maximumLODLevel", (QualityGet<int, &QualitySetting::maximumLODLevel>)),
    ILVAR_CALL(QualitySettings, "set_maximumLODLevel", (QualitySet<int, &QualitySettings::SetMaximumLODLevel>)),
    ILVAR_CALL(QualitySettings, "get_particleRaycastBudget", (QualityGet<int, &QualitySetting::particleRaycastBudget>)),
    ILVAR_CALL(QualitySettings, "set_particleRaycastBudget", (QualitySet<int, &QualitySettings::SetParticleRaycastBudget>)),
    ILVAR_CALL(QualitySettings, "get_softVegetation", QualitySettings_Get_Custom_PropSoftVegetation),
    ILVAR_CALL(QualitySettings, "set_softVegetation", QualitySettings_Set_Custom_PropSoftVegetation),
    ILVAR_CALL(QualitySettings, "get_maxQueuedFrames", QualitySettings_Get_Custom_PropMaxQueuedFrames),
    ILVAR_CALL(QualitySettings, "set_maxQueuedFrames", QualitySettings_Set_Custom_PropMaxQueuedFrames),
    ILVAR_CALL(QualitySettings, "get_blendWeights", (QualityGet<int, &QualitySetting::blendWeights>)),
    ILVAR_CALL(QualitySettings, "set_blendWeights", (QualitySet<int, &QualitySettings::SetBlendWeights>)),
    ILVAR_CALL(QualitySettings, "get_vSyncCount", (QualityGet<int, &QualitySetting::vSyncCount>)),
    ILVAR_CALL(QualitySettings, "set_vSyncCount", (QualitySet<int, &QualitySettings::SetVSyncCount>)),
    ILVAR_CALL(QualitySettings, "get_antiAliasing", (QualityGet<int, &QualitySetting::antiAliasing>)),
    ILVAR_CALL(QualitySettings, "set_antiAliasing", (QualitySet<int, &QualitySettings::SetAntiAliasing>)),
    ILVAR_CALL(QualitySettings, "get_desiredColorSpace", QualitySettings_Get_Custom_PropDesiredColorSpace),
    ILVAR_CALL(QualitySettings, "get_activeColorSpace", QualitySettings_Get_Custom_PropActiveColorSpace),

    ILVAR_CALL(Shader, "Find", Shader_CUSTOM_Find),
    ILVAR_CALL(Shader, "FindBuiltin", Shader_CUSTOM_FindBuiltin),
    ILVAR_CALL(Shader, "get_isSupported", Shader_Get_Custom_PropIsSupported),
    ILVAR_CALL(Shader, "EnableKeyword", Shader_CUSTOM_EnableKeyword),
    ILVAR_CALL(Shader, "DisableKeyword", Shader_CUSTOM_DisableKeyword),
    ILVAR_CALL(Shader, "get_maximumLOD", Shader_Get_Custom_PropMaximumLOD),
    ILVAR_CALL(Shader, "set_maximumLOD", Shader_Set_Custom_PropMaximumLOD),
    ILVAR_CALL(Shader, "get_globalMaximumLOD", Shader_Get_Custom_PropGlobalMaximumLOD),
    ILVAR_CALL(Shader, "set_globalMaximumLOD", Shader_Set_Custom_PropGlobalMaximumLOD),
    ILVAR_CALL(Shader, "get_renderQueue", Shader_Get_Custom_PropRenderQueue),
    ILVAR_CALL(Shader, "INTERNAL_CALL_SetGlobalColor", Shader_CUSTOM_INTERNAL_CALL_SetGlobalColor),
    ILVAR_CALL(Shader, "SetGlobalFloat", Shader_CUSTOM_SetGlobalFloat),
    ILVAR_CALL(Shader, "SetGlobalTexture", Shader_CUSTOM_SetGlobalTexture),
    ILVAR_CALL(Shader, "INTERNAL_CALL_SetGlobalMatrix", Shader_CUSTOM_INTERNAL_CALL_SetGlobalMatrix),
    ILVAR_CALL(Shader, "SetGlobalTexGenMode", Shader_CUSTOM_SetGlobalTexGenMode),
    ILVAR_CALL(Shader, "SetGlobalTextureMatrixName", Shader_CUSTOM_SetGlobalTextureMatrixName),
    ILVAR_CALL(Shader, "SetGlobalBuffer", Shader_CUSTOM_SetGlobalBuffer),
    ILVAR_CALL(Shader, "PropertyToID", Shader_CUSTOM_PropertyToID),
    ILVAR_CALL(Shader, "WarmupAllShaders", Shader_CUSTOM_WarmupAllShaders),
};

#undef ILVAR_CALL
} // namespace GraphicsSettingsBindings
} // namespace

// Stands outside the unnamed namespace so that other sources can link to it. The table it wraps
// has static storage, so it remains valid after the call returns.
InternalCallTable GetGraphicsSettingsBindings()
{
    return InternalCallTable(GraphicsSettingsBindings::kGraphicsSettingsBindings);
}
