#pragma once
// The scene's look (class 104, manager slot 18): fog, ambient light, the skybox material, halo and
// flare strength, the halo falloff texture and the default spot cookie. Fog values go to the
// shaders whenever they change. The class's start-up callbacks create and destroy the light
// manager and make the built-in textures. Main thread only.

#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Math/Color.h"

class Material;
class Texture2D;

class RenderSettings : public LevelGameManager
{
    REGISTER_DERIVED_CLASS(RenderSettings, LevelGameManager)
    DECLARE_OBJECT_SERIALIZE()
public:
    RenderSettings(MemLabelIdentifier label, ObjectCreationMode mode) : LevelGameManager(label, mode) {}

    void Reset() override;
    // Fog density and halo strength into [0, 1].
    void CheckConsistency() override;
    void CompleteLoad(int mode) override;
    static void InitializeClass();
    static void PostInitializeClass();
    static void CleanupClass();

    bool GetUseFog() const { return m_Fog; }
    void SetUseFog(bool fog);
    int GetFogMode() const { return m_FogMode; }
    void SetFogMode(int mode);
    const ColorRGBAf& GetFogColor() const { return m_FogColor; }
    void SetFogColor(const ColorRGBAf& color);
    float GetFogDensity() const { return m_FogDensity; }
    void SetFogDensity(float density);
    float GetLinearFogStart() const { return m_LinearFogStart; }
    void SetLinearFogStart(float start);
    float GetLinearFogEnd() const { return m_LinearFogEnd; }
    void SetLinearFogEnd(float end);
    // Gamma space, as authored.
    const ColorRGBAf& GetAmbientLight() const { return m_AmbientLight; }
    void SetAmbientLight(const ColorRGBAf& color);
    Material* GetSkyboxMaterial() const;
    void SetSkyboxMaterial(Material* material);
    float GetHaloStrength() const { return m_HaloStrength; }
    void SetHaloStrength(float strength);
    float GetFlareStrength() const { return m_FlareStrength; }
    void SetFlareStrength(float strength);
    Texture2D* GetHaloTexture() const;
    void SetHaloTexture(Texture2D* texture);
    void SetSpotCookie(Texture2D* texture);

    // The ambient colour in the active colour space (alpha unchanged).
    ColorRGBAf GetAmbientForShading() const;
    // Device ambient = half of GetAmbientForShading, all four channels.
    void SetupAmbient() const;
    // m_SpotCookie, else the built-in "Soft.psd"; null when neither exists.
    Texture2D* GetSpotCookie();
    // 0 with fog off; else 1 - exp(-(d x density)^2) whatever the mode.
    float CalcFogFactor(float distance) const;

    void ApplyFog() const;
    void ApplyHaloTexture() const;
    void UpdateAllLightHalosAndFlares();

private:
    bool m_Fog = false;
    ColorRGBAf m_FogColor = ColorRGBAf(0.5f, 0.5f, 0.5f, 1.0f);
    int m_FogMode = kFogExp2;
    float m_FogDensity = 0.01f;
    float m_LinearFogStart = 0.0f;
    float m_LinearFogEnd = 300.0f;
    ColorRGBAf m_AmbientLight = ColorRGBAf(0.2f, 0.2f, 0.2f, 1.0f);
    PPtr<Material> m_SkyboxMaterial;
    float m_HaloStrength = 0.5f;
    float m_FlareStrength = 1.0f;
    PPtr<Texture2D> m_HaloTexture;
    PPtr<Texture2D> m_SpotCookie;
    // The instance ID of the built-in spot cookie found last.
    SInt32 m_BuiltinSpotCookie = 0;
};

int RegisterClass_RenderSettings();
// The loaded scene's settings; null while none is loaded.
RenderSettings* GetRenderSettingsPtr();
// The ambient colour for shading from the scene's settings, black without settings.
ColorRGBAf GetAmbientForShading();
