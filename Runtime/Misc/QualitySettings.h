#pragma once
// The quality levels of the player (class 47, manager slot 12): an ordered list of named records of
// rendering limits (index 0 the lowest) and the index of the current level, which the player
// preference "IlvarGraphicsQuality" remembers across runs. Renderers, shadows, lights, LOD groups,
// particles and skinning read the current level directly; applying a level pushes its texture and
// level-of-detail values to their services and, when asked, re-requests the screen resolution so
// that a new anti-aliasing or vertical-sync value rebuilds the surface. Main thread only.

#include "Runtime/BaseClasses/GameManager.h"

#include <string>
#include <vector>

// One quality level. A new record is the level "Fastest".
struct QualitySetting
{
    std::string name = "Fastest";
    int pixelLightCount = 0;
    int shadows = 0;
    int shadowResolution = 0;
    int shadowProjection = 1;
    int shadowCascades = 1;
    // World units.
    float shadowDistance = 15.0f;
    int blendWeights = 1;
    // Mip levels skipped on upload.
    int textureQuality = 1;
    int anisotropicTextures = 0;
    // Samples: 0, 2, 4 or 8 after the consistency check.
    int antiAliasing = 0;
    int vSyncCount = 0;
    bool softParticles = false;
    bool softVegetation = false;
    float lodBias = 0.3f;
    int maximumLODLevel = 0;
    int particleRaycastBudget = 4;

    // Every field into its range (pixelLightCount at least 0, shadowCascades and blendWeights 1, 2
    // or 4, antiAliasing snapped down to 0, 2, 4 or 8, lodBias 0 unless above 0...).
    void CheckConsistency();

    static const char* GetTypeString() { return "QualitySetting"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

// What applying a level asks of the subsystems that own the values. Each entry stays null (nothing
// is done) until its subsystem installs it.
struct QualitySettingsServices
{
    // The texture service's global anisotropic mode.
    void (*setGlobalAnisoMode)(int mode) = nullptr;
    // The master texture limit; the texture service re-uploads loaded textures when it changes.
    void (*setMasterTextureLimit)(int limit) = nullptr;
    // The level-of-detail manager's bias and maximum level; installed while that manager exists.
    void (*setLODSettings)(float bias, int maximumLevel) = nullptr;
    // Re-requests the screen's current resolution (requested size, full-screen state and refresh
    // rate), so the next frame rebuilds the surface for new anti-aliasing or vertical sync.
    void (*requestScreenResolution)() = nullptr;
};
void SetQualitySettingsServices(const QualitySettingsServices& services);

class QualitySettings : public GlobalGameManager
{
    REGISTER_DERIVED_CLASS(QualitySettings, GlobalGameManager)
    DECLARE_OBJECT_SERIALIZE()
public:
    QualitySettings(MemLabelIdentifier label, ObjectCreationMode mode) : GlobalGameManager(label, mode) {}

    // The six default levels, current level 3 ("Good").
    void Reset() override;
    // An empty list becomes the six default levels; every level is clamped, then the current index.
    void CheckConsistency() override;
    // The current level from the preference "IlvarGraphicsQuality" (the stored index by default),
    // clamped to the list; then the cheap settings are applied.
    void CompleteLoad(int mode) override;

    // The current level; a default record while the list is empty.
    const QualitySetting& GetCurrentLevelSettings() const;
    int GetCurrentIndex() const { return m_CurrentQuality; }
    int GetLevelCount() const { return int(m_QualitySettings.size()); }
    float GetShadowDistance() const { return GetCurrentLevelSettings().shadowDistance; }
    std::vector<std::string> GetLevelNames() const;

    // Clamps the index to the list, stores it and the preference, then applies the level.
    void SetQualityLevel(int index, bool applyExpensiveChanges);
    // previous is the level applied before (-1 for none). Expensive changes (a surface rebuild) are
    // made only when asked for and anti-aliasing or vertical sync differ from the previous level.
    void ApplySettings(int previous, bool applyExpensiveChanges);

    // Setters of the current level; an unchanged value does nothing.
    void SetPixelLightCount(int count);
    void SetShadowProjection(int projection);
    void SetShadowCascades(int cascades);
    void SetShadowDistance(float distance);
    void SetSoftVegetation(bool enabled);
    // Store, check consistency, then re-request the screen resolution.
    void SetVSyncCount(int count);
    void SetAntiAliasing(int samples);
    // Store, check consistency, then ApplySettings(-1, false).
    void SetLODBias(float bias);
    void SetMaximumLODLevel(int level);
    void SetParticleRaycastBudget(int budget);
    void SetBlendWeights(int weights);
    void SetTextureQuality(int quality);

    std::vector<QualitySetting> m_QualitySettings;
    // The lowest maximum LOD level the build still contains.
    int m_StrippedMaximumLODLevel = 0;
    int m_CurrentQuality = 0;

private:
    QualitySetting* CurrentLevel();
    // Stores the value into the current level; false when there is none or the value is unchanged.
    template<class T>
    bool ChangeCurrentLevel(T QualitySetting::*field, T value);
    int ClampLevelIndex(int index) const;
    void ApplyAfterCheck();
};

// The manager in slot 12. Only after the global managers are loaded; GetQualitySettingsIfLoaded
// answers null before.
QualitySettings& GetQualitySettings();
QualitySettings* GetQualitySettingsIfLoaded();

int RegisterClass_QualitySettings();
