/*
 * Holds a scene's fog, ambient, halo and flare values and pushes them to global shader state and
 * to the lights. Each fog setter stores its value and then lets ApplyFog republish the complete
 * fog set, while the halo and flare strength setters walk the loaded lights. CompleteLoad performs
 * these pushes after loading, because deserialisation writes the fields directly. Ambient light
 * and the spot cookie are instead pulled by callers through getters. Colours stay stored as
 * authored and are converted to the active colour space only on their way out.
 */
#include "Runtime/Camera/RenderSettings.h"

#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Camera/Light.h"
#include "Runtime/Camera/LightManager.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/BuiltinTextures.h"
#include "Runtime/Graphics/ColorSpace.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Serialize/SerializeMathTypes.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Serialize/TransferNameConversions.h"
#include "Runtime/Shaders/BuiltinShaderParamNames.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/QuorselGlobals.h"
#include "Runtime/Shaders/ShaderState.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
const UInt32 kSimpleFieldMetaFlag = 0x800;
// Fog values that keep every object unfogged when a pass fogs anyway.
const float kNoFogStart = 10000.0f;
const float kNoFogEnd = 20000.0f;

// Only r, g and b are converted; alpha is not a light intensity and passes through in both colour
// spaces.
ColorRGBAf ToActiveColorSpace(const ColorRGBAf& color)
{
    if (GetActiveColorSpace() != kLinearColorSpace)
        return color;
    return ColorRGBAf(GammaToLinear(color.r), GammaToLinear(color.g), GammaToLinear(color.b), color.a);
}

void SetBuiltinVector(const char* name, const Vector4f& value)
{
    // The name test has to come before the write, since it fills in the index. Without a device,
    // or for a name that is no vector parameter, the value is dropped silently.
    int index = -1;
    if (IsGfxDevice() && IsVectorBuiltinParam(name, &index))
        GetGfxDevice().GetBuiltinParamValues().SetVectorParam(index, value);
}

void SetGlobalTexture(const char* name, Texture* texture)
{
    if (Quorsel::PropertySheet* globals = GetGlobalProperties())
        globals->SetTexture(FastPropertyName(name), texture);
}
} // namespace

// The field names are the keys of the saved data, so renaming one needs a RegisterFieldRename as
// in InitializeClass. m_BuiltinSpotCookie is left out because GetSpotCookie can find it again.
template<class TransferFunction>
void RenderSettings::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Fog, "m_Fog", kSimpleFieldMetaFlag);
    // Realigns the stream after the single bool, before the colour that follows.
    transfer.Align();
    transfer.Transfer(m_FogColor, "m_FogColor", kSimpleFieldMetaFlag);
    transfer.Transfer(m_FogMode, "m_FogMode", kSimpleFieldMetaFlag);
    transfer.Transfer(m_FogDensity, "m_FogDensity", kSimpleFieldMetaFlag);
    transfer.Transfer(m_LinearFogStart, "m_LinearFogStart", kSimpleFieldMetaFlag);
    transfer.Transfer(m_LinearFogEnd, "m_LinearFogEnd", kSimpleFieldMetaFlag);
    transfer.Transfer(m_AmbientLight, "m_AmbientLight", kSimpleFieldMetaFlag);
    transfer.Transfer(m_SkyboxMaterial, "m_SkyboxMaterial", kSimpleFieldMetaFlag);
    transfer.Transfer(m_HaloStrength, "m_HaloStrength");
    transfer.Transfer(m_FlareStrength, "m_FlareStrength");
    transfer.Transfer(m_HaloTexture, "m_HaloTexture");
    transfer.Transfer(m_SpotCookie, "m_SpotCookie");
}

IMPLEMENT_CLASS_WITH_INIT(RenderSettings, &RenderSettings::InitializeClass, &RenderSettings::PostInitializeClass, &RenderSettings::CleanupClass)
IMPLEMENT_OBJECT_SERIALIZE(RenderSettings)

void RenderSettings::InitializeClass()
{
    // Data saved under the key m_Ambient still loads into m_AmbientLight.
    RegisterFieldRename("RenderSettings", "m_Ambient", "m_AmbientLight");
    CreateLightManager();
}

void RenderSettings::PostInitializeClass()
{
    // The built-in textures live on the device; a process without one makes them when it has one.
    if (IsGfxDevice())
        InitializeBuiltinTextures();
}

void RenderSettings::CleanupClass()
{
    DestroyLightManager();
}

// Repeats the defaults of the header's member initialisers, so change both together. It assigns
// the fields directly: shaders see the values only once CompleteLoad or a setter publishes them.
void RenderSettings::Reset()
{
    Super::Reset();
    m_Fog = false;
    m_FogColor = ColorRGBAf(0.5f, 0.5f, 0.5f, 1.0f);
    m_FogMode = kFogExp2;
    m_FogDensity = 0.01f;
    m_LinearFogStart = 0.0f;
    m_LinearFogEnd = 300.0f;
    m_AmbientLight = ColorRGBAf(0.2f, 0.2f, 0.2f, 1.0f);
    m_SkyboxMaterial = PPtr<Material>();
    m_HaloStrength = 0.5f;
    m_FlareStrength = 1.0f;
    m_HaloTexture = PPtr<Texture2D>();
    m_SpotCookie = PPtr<Texture2D>();
}

void RenderSettings::CheckConsistency()
{
    Super::CheckConsistency();
    // A loaded density of 3 becomes 1 and one of -0.5 becomes 0.
    m_FogDensity = std::clamp(m_FogDensity, 0.0f, 1.0f);
    m_HaloStrength = std::clamp(m_HaloStrength, 0.0f, 1.0f);
}

void RenderSettings::CompleteLoad(int mode)
{
    Super::CompleteLoad(mode);
    SetGlobalTexture("_LightTextureB0", GetAttenuationTexture());
    ApplyFog();
    ApplyHaloTexture();
    // Settings can be loaded in a process without a device, so the device is tested before it is
    // touched.
    if (IsGfxDevice())
        GetGfxDevice().DisableLights(0);
    // Bit 0 of the mode skips only the walk over the lights; fog and textures are published either
    // way.
    if ((mode & 1) == 0)
        UpdateAllLightHalosAndFlares();
}

// ---- Setters ----

void RenderSettings::SetUseFog(bool fog)
{
    m_Fog = fog;
    ApplyFog();
}

void RenderSettings::SetFogMode(int mode)
{
    m_FogMode = mode;
    ApplyFog();
}

void RenderSettings::SetFogColor(const ColorRGBAf& color)
{
    m_FogColor = color;
    ApplyFog();
}

void RenderSettings::SetFogDensity(float density)
{
    m_FogDensity = density;
    ApplyFog();
}

void RenderSettings::SetLinearFogStart(float start)
{
    m_LinearFogStart = start;
    ApplyFog();
}

void RenderSettings::SetLinearFogEnd(float end)
{
    m_LinearFogEnd = end;
    ApplyFog();
}

void RenderSettings::SetAmbientLight(const ColorRGBAf& color)
{
    m_AmbientLight = color;
    ApplyFog();
}

Material* RenderSettings::GetSkyboxMaterial() const
{
    return m_SkyboxMaterial;
}

void RenderSettings::SetSkyboxMaterial(Material* material)
{
    m_SkyboxMaterial = material;
}

void RenderSettings::SetHaloStrength(float strength)
{
    // Stored before the walk, so that whatever a light reads back from these settings during its
    // update is already the new value.
    m_HaloStrength = strength;
    UpdateAllLightHalosAndFlares();
}

void RenderSettings::SetFlareStrength(float strength)
{
    m_FlareStrength = strength;
    UpdateAllLightHalosAndFlares();
}

Texture2D* RenderSettings::GetHaloTexture() const
{
    return m_HaloTexture;
}

void RenderSettings::SetHaloTexture(Texture2D* texture)
{
    m_HaloTexture = texture;
}

void RenderSettings::SetSpotCookie(Texture2D* texture)
{
    m_SpotCookie = texture;
}

// ---- Values for the render loops ----

ColorRGBAf RenderSettings::GetAmbientForShading() const
{
    return ToActiveColorSpace(m_AmbientLight);
}

void RenderSettings::SetupAmbient() const
{
    // With the default ambient of 0.2 and alpha 1 in gamma space, the device receives 0.1 and
    // alpha 0.5. No device test is made here, so the caller must have one.
    GetGfxDevice().SetAmbient(GetAmbientForShading() * 0.5f);
}

Texture2D* RenderSettings::GetSpotCookie()
{
    if (Texture2D* cookie = m_SpotCookie)
        return cookie;
    // The texture is remembered by instance ID, not by pointer: once it is destroyed the ID no
    // longer resolves and the lookup below runs again. A failed lookup stores 0, so a later call
    // retries.
    Texture2D* builtin = dynamic_cast<Texture2D*>(InstanceIDToObject(m_BuiltinSpotCookie));
    if (builtin == nullptr)
    {
        builtin = dynamic_cast<Texture2D*>(FindBuiltinResource(ClassID(Texture2D), "Soft.psd"));
        m_BuiltinSpotCookie = builtin != nullptr ? builtin->GetInstanceID() : 0;
    }
    return builtin;
}

float RenderSettings::CalcFogFactor(float distance) const
{
    if (!m_Fog)
        return 0.0f;
    // With density 0.01, distance 50 gives d = 0.5 and a factor of about 0.22; distance 100 gives
    // d = 1 and about 0.63.
    const float d = distance * m_FogDensity;
    return 1.0f - std::exp(-(d * d));
}

void RenderSettings::ApplyFog() const
{
    const int mode = m_Fog ? m_FogMode : kFogDisabled;
    SetGlobalFogMode(mode);
    // These defaults stay in place when fog is off. Density 0 makes the exponent 0 and so the fog
    // factor 0, and objects nearer than 10000 lie before the linear start.
    float start = kNoFogStart, end = kNoFogEnd, density = 0.0f;
    if (mode != kFogDisabled)
    {
        start = m_LinearFogStart;
        end = m_LinearFogEnd;
        density = m_FogDensity;
    }
    // Each scalar fills all four components, so a shader can read it from any of them.
    SetBuiltinVector("ilvar_FogStart", Vector4f(start, start, start, start));
    SetBuiltinVector("ilvar_FogEnd", Vector4f(end, end, end, end));
    SetBuiltinVector("ilvar_FogDensity", Vector4f(density, density, density, density));
    const ColorRGBAf color = ToActiveColorSpace(m_FogColor);
    SetBuiltinVector("ilvar_FogColor", Vector4f(color.r, color.g, color.b, color.a));
}

void RenderSettings::ApplyHaloTexture() const
{
    Texture* texture = GetHaloTexture();
    // The global qualifier is needed: inside the class, the plain name would find the member
    // function, which has just returned null.
    if (texture == nullptr)
        texture = ::GetHaloTexture();
    SetGlobalTexture("_HaloFalloff", texture);
}

void RenderSettings::UpdateAllLightHalosAndFlares()
{
    std::vector<SInt32> lights;
    // IDs are gathered first and resolved one at a time, so a light destroyed by an earlier
    // light's update is skipped, not dereferenced.
    Object::FindAllDerivedObjectIDs(ClassID(Light), &lights, false);
    for (SInt32 id : lights)
    {
        if (Light* light = dynamic_cast<Light*>(InstanceIDToObject(id)))
        {
            light->UpdateHalo();
            light->UpdateFlare();
        }
    }
}

RenderSettings* GetRenderSettingsPtr()
{
    return dynamic_cast<RenderSettings*>(GetManagerSlot(ManagerContext::kRenderSettings));
}

ColorRGBAf GetAmbientForShading()
{
    const RenderSettings* settings = GetRenderSettingsPtr();
    // The fallback has alpha 0 as well as black, so callers need no null test of their own.
    return settings != nullptr ? settings->GetAmbientForShading() : ColorRGBAf(0.0f, 0.0f, 0.0f, 0.0f);
}
