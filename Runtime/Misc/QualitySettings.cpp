/*
 * Holds the player's quality levels, keeps their values in range and passes the current level's
 * values to the subsystems that own them. Loading picks the current index, and SetQualityLevel
 * changes it later; both end in ApplySettings, which calls the functions stored in
 * gQualityServices. The setters edit the current level's record in place, so a changed value stays
 * with that level when another one is selected. Some only store the value, some then request the
 * screen resolution again, and the rest check the data and apply the level once more.
 */
#include "Runtime/Misc/QualitySettings.h"

#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Utilities/PlayerPrefs.h"

#include <algorithm>

namespace
{
// CompleteLoad reads this key and SetQualityLevel writes it. A different string would make the
// player lose the level chosen in earlier runs.
const char* const kQualityPreferenceKey = "IlvarGraphicsQuality";

// Starts with null entries, so a level applied before the services are installed reaches no
// subsystem.
QualitySettingsServices gQualityServices;

// Cascades and bone weights come in 1, 2 or 4.
int ClampOneTwoOrFour(int value)
{
    // After the clamp only 3 is not an allowed count, and it goes down: 0 gives 1, 3 gives 2 and 9
    // gives 4.
    value = std::clamp(value, 1, 4);
    return value == 3 ? 2 : value;
}

int SnapAntiAliasing(int samples)
{
    // Rounds down to a supported count, so a request never costs more samples than asked for: 1
    // gives 0, 3 gives 2, 7 gives 4 and 16 gives 8. Negative values give 0.
    if (samples <= 1)
        return 0;
    if (samples <= 3)
        return 2;
    if (samples <= 7)
        return 4;
    return 8;
}

std::vector<QualitySetting> MakeDefaultLevels()
{
    // Level 0 is not touched below and stays the default record, "Fastest". The other levels name
    // only some fields; the rest keep the defaults of QualitySetting, so changing a default there
    // also changes these levels. "Fast", for example, has no shadows only because the default is
    // 0.
    std::vector<QualitySetting> levels(6);

    QualitySetting& fast = levels[1];
    fast.name = "Fast";
    fast.shadowDistance = 20.0f;
    fast.blendWeights = 2;
    fast.textureQuality = 0;
    fast.lodBias = 0.4f;
    fast.particleRaycastBudget = 16;

    QualitySetting& simple = levels[2];
    simple.name = "Simple";
    simple.pixelLightCount = 1;
    simple.shadows = 1;
    simple.shadowDistance = 20.0f;
    simple.blendWeights = 2;
    simple.textureQuality = 0;
    simple.anisotropicTextures = 1;
    simple.lodBias = 0.7f;
    simple.particleRaycastBudget = 64;

    QualitySetting& good = levels[3];
    good.name = "Good";
    good.pixelLightCount = 2;
    good.shadows = 2;
    good.shadowResolution = 1;
    good.shadowCascades = 2;
    good.shadowDistance = 40.0f;
    good.blendWeights = 2;
    good.textureQuality = 0;
    good.anisotropicTextures = 1;
    good.vSyncCount = 1;
    good.softVegetation = true;
    good.lodBias = 1.0f;
    good.particleRaycastBudget = 256;

    QualitySetting& beautiful = levels[4];
    beautiful.name = "Beautiful";
    beautiful.pixelLightCount = 3;
    beautiful.shadows = 2;
    beautiful.shadowResolution = 2;
    beautiful.shadowCascades = 2;
    beautiful.shadowDistance = 70.0f;
    beautiful.blendWeights = 4;
    beautiful.textureQuality = 0;
    beautiful.anisotropicTextures = 2;
    beautiful.antiAliasing = 2;
    beautiful.vSyncCount = 1;
    beautiful.softParticles = true;
    beautiful.softVegetation = true;
    beautiful.lodBias = 1.5f;
    beautiful.particleRaycastBudget = 1024;

    QualitySetting& fantastic = levels[5];
    fantastic.name = "Fantastic";
    fantastic.pixelLightCount = 4;
    fantastic.shadows = 2;
    fantastic.shadowResolution = 2;
    fantastic.shadowCascades = 4;
    fantastic.shadowDistance = 150.0f;
    fantastic.blendWeights = 4;
    fantastic.textureQuality = 0;
    fantastic.anisotropicTextures = 2;
    fantastic.antiAliasing = 2;
    fantastic.vSyncCount = 1;
    fantastic.softParticles = true;
    fantastic.softVegetation = true;
    fantastic.lodBias = 2.0f;
    fantastic.particleRaycastBudget = 4096;
    return levels;
}

void RequestScreenResolution()
{
    if (gQualityServices.requestScreenResolution != nullptr)
        gQualityServices.requestScreenResolution();
}
} // namespace

void SetQualitySettingsServices(const QualitySettingsServices& services)
{
    // Replaces the whole table: a null entry in the new one removes the function installed before.
    // Nothing is applied here, so new functions first hear of the current level at the next
    // ApplySettings.
    gQualityServices = services;
}

void QualitySetting::CheckConsistency()
{
    pixelLightCount = std::max(pixelLightCount, 0);
    shadows = std::clamp(shadows, 0, 2);
    shadowResolution = std::clamp(shadowResolution, 0, 3);
    shadowProjection = std::clamp(shadowProjection, 0, 1);
    shadowCascades = ClampOneTwoOrFour(shadowCascades);
    shadowDistance = std::max(shadowDistance, 0.0f);
    blendWeights = ClampOneTwoOrFour(blendWeights);
    textureQuality = std::clamp(textureQuality, 0, 10);
    anisotropicTextures = std::clamp(anisotropicTextures, 0, 3);
    antiAliasing = SnapAntiAliasing(antiAliasing);
    vSyncCount = std::clamp(vSyncCount, 0, 2);
    // Written so that a NaN bias also becomes 0.
    if (!(lodBias > 0.0f))
        lodBias = 0.0f;
    maximumLODLevel = std::clamp(maximumLODLevel, 0, 7);
}

template<class TransferFunction>
void QualitySetting::Transfer(TransferFunction& transfer)
{
    // The order of the calls is the order of the fields in the data, so reading and writing must
    // keep it. The alignment steps follow the name, whose length varies, and the bools, so that
    // the numbers after them start on an aligned position.
    transfer.SetVersion(2);
    transfer.Transfer(name, "name");
    transfer.Align();
    transfer.Transfer(pixelLightCount, "pixelLightCount");
    transfer.Transfer(shadows, "shadows");
    transfer.Transfer(shadowResolution, "shadowResolution");
    transfer.Transfer(shadowProjection, "shadowProjection");
    transfer.Transfer(shadowCascades, "shadowCascades");
    transfer.Transfer(shadowDistance, "shadowDistance");
    transfer.Transfer(blendWeights, "blendWeights");
    transfer.Transfer(textureQuality, "textureQuality");
    transfer.Transfer(anisotropicTextures, "anisotropicTextures");
    transfer.Transfer(antiAliasing, "antiAliasing");
    transfer.Transfer(softParticles, "softParticles");
    transfer.Transfer(softVegetation, "softVegetation");
    transfer.Align();
    transfer.Transfer(vSyncCount, "vSyncCount");
    transfer.Transfer(lodBias, "lodBias");
    transfer.Transfer(maximumLODLevel, "maximumLODLevel");
    transfer.Transfer(particleRaycastBudget, "particleRaycastBudget");
    transfer.Align();
}

template<class TransferFunction>
void QualitySettings::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(5);
    transfer.Transfer(m_CurrentQuality, "m_CurrentQuality");
    transfer.Transfer(m_QualitySettings, "m_QualitySettings");
    transfer.Transfer(m_StrippedMaximumLODLevel, "m_StrippedMaximumLODLevel");
}

IMPLEMENT_CLASS(QualitySettings)
IMPLEMENT_OBJECT_SERIALIZE(QualitySettings)

void QualitySettings::Reset()
{
    Super::Reset();
    m_QualitySettings = MakeDefaultLevels();
    m_CurrentQuality = 3;
}

void QualitySettings::CheckConsistency()
{
    // The order matters: the list is filled before the index is clamped, because ClampLevelIndex
    // depends on the list's size. An index of 9 with an empty list first gets the six default
    // levels and then becomes 5.
    Super::CheckConsistency();
    if (m_QualitySettings.empty())
        m_QualitySettings = MakeDefaultLevels();
    for (QualitySetting& level : m_QualitySettings)
        level.CheckConsistency();
    m_CurrentQuality = ClampLevelIndex(m_CurrentQuality);
}

void QualitySettings::CompleteLoad(int mode)
{
    Super::CompleteLoad(mode);
    // The preference may come from a run with a longer list: a stored 5 with three levels becomes
    // 2. The clamped index is not written back to the preference here.
    m_CurrentQuality = ClampLevelIndex(PlayerPrefs::GetInt(kQualityPreferenceKey, m_CurrentQuality));
    // Loading pushes the texture and level-of-detail values but requests no new screen resolution.
    ApplySettings(-1, false);
}

int QualitySettings::ClampLevelIndex(int index) const
{
    // An empty list (data not yet checked for consistency) has no last index: 0 stands in.
    const int last = std::max(GetLevelCount() - 1, 0);
    // With last kept at 0 or above the bounds are in order, which std::clamp requires.
    return std::clamp(index, 0, last);
}

// The setters reach the record through this pointer and do nothing on null. It points into the
// vector, so it must not be kept across a change of the list.
QualitySetting* QualitySettings::CurrentLevel()
{
    if (m_CurrentQuality < 0 || m_CurrentQuality >= GetLevelCount())
        return nullptr;
    return &m_QualitySettings[size_t(m_CurrentQuality)];
}

const QualitySetting& QualitySettings::GetCurrentLevelSettings() const
{
    // Static, so the returned reference stays valid after the call when no level can be answered.
    static const QualitySetting kDefaultLevel;
    if (m_CurrentQuality < 0 || m_CurrentQuality >= GetLevelCount())
        return kDefaultLevel;
    return m_QualitySettings[size_t(m_CurrentQuality)];
}

std::vector<std::string> QualitySettings::GetLevelNames() const
{
    std::vector<std::string> names;
    names.reserve(m_QualitySettings.size());
    for (const QualitySetting& level : m_QualitySettings)
        names.push_back(level.name);
    return names;
}

void QualitySettings::SetQualityLevel(int index, bool applyExpensiveChanges)
{
    // Taken before the index is overwritten; otherwise ApplySettings would compare the new level
    // with itself and find no difference.
    const int previous = m_CurrentQuality;
    m_CurrentQuality = ClampLevelIndex(index);
    // The clamped index is stored, not the requested one: asking for 10 with six levels saves 5.
    PlayerPrefs::SetInt(kQualityPreferenceKey, m_CurrentQuality);
    ApplySettings(previous, applyExpensiveChanges);
}

void QualitySettings::ApplySettings(int previous, bool applyExpensiveChanges)
{
    // With an empty list this is the default record, so the services still get usable values.
    const QualitySetting& level = GetCurrentLevelSettings();
    if (gQualityServices.setGlobalAnisoMode != nullptr)
        gQualityServices.setGlobalAnisoMode(level.anisotropicTextures);
    if (gQualityServices.setMasterTextureLimit != nullptr)
        gQualityServices.setMasterTextureLimit(level.textureQuality);
    // The world always runs in the player, so the stripped levels always bound the maximum.
    if (gQualityServices.setLODSettings != nullptr)
        gQualityServices.setLODSettings(level.lodBias, std::max(level.maximumLODLevel, m_StrippedMaximumLODLevel));

    // The cheap values have been pushed by now; only the screen request below depends on the flag.
    if (!applyExpensiveChanges)
        return;
    // Without a previous level to compare with, the surface cannot be known to match.
    const bool knownPrevious = previous >= 0 && previous < GetLevelCount();
    // The range test comes first, so the list is not indexed with -1. Among the default levels,
    // "Simple" to "Good" requests the resolution because vertical sync goes from 0 to 1, while
    // "Beautiful" to "Fantastic" does not, as both use 2 samples and a sync count of 1.
    if (!knownPrevious || m_QualitySettings[size_t(previous)].antiAliasing != level.antiAliasing ||
        m_QualitySettings[size_t(previous)].vSyncCount != level.vSyncCount)
        RequestScreenResolution();
}

void QualitySettings::ApplyAfterCheck()
{
    CheckConsistency();
    ApplySettings(-1, false);
}

void QualitySettings::SetPixelLightCount(int count)
{
    // This setter and the four after it push nothing: gQualityServices has no entry for their
    // values.
    if (QualitySetting* level = CurrentLevel())
        level->pixelLightCount = count;
}

void QualitySettings::SetShadowProjection(int projection)
{
    if (QualitySetting* level = CurrentLevel())
        level->shadowProjection = std::clamp(projection, 0, 1);
}

void QualitySettings::SetShadowCascades(int cascades)
{
    if (QualitySetting* level = CurrentLevel())
        level->shadowCascades = ClampOneTwoOrFour(cascades);
}

void QualitySettings::SetShadowDistance(float distance)
{
    if (QualitySetting* level = CurrentLevel())
        level->shadowDistance = std::max(distance, 0.0f);
}

void QualitySettings::SetSoftVegetation(bool enabled)
{
    if (QualitySetting* level = CurrentLevel())
        level->softVegetation = enabled;
}

// The member pointer lets one function serve the int and float fields. The comparison uses the
// value as given, before it is clamped: with 2 samples set, a request for 3 counts as a change,
// although the check brings it back to 2.
template<class T>
bool QualitySettings::ChangeCurrentLevel(T QualitySetting::*field, T value)
{
    QualitySetting* level = CurrentLevel();
    if (level == nullptr || level->*field == value)
        return false;
    level->*field = value;
    return true;
}

void QualitySettings::SetVSyncCount(int count)
{
    if (!ChangeCurrentLevel(&QualitySetting::vSyncCount, count))
        return;
    // Brings the stored value into range before the screen is asked to rebuild. It walks the whole
    // list, not just the current level.
    CheckConsistency();
    RequestScreenResolution();
}

void QualitySettings::SetAntiAliasing(int samples)
{
    if (!ChangeCurrentLevel(&QualitySetting::antiAliasing, samples))
        return;
    CheckConsistency();
    RequestScreenResolution();
}

void QualitySettings::SetLODBias(float bias)
{
    if (ChangeCurrentLevel(&QualitySetting::lodBias, bias))
        ApplyAfterCheck();
}

void QualitySettings::SetMaximumLODLevel(int maximum)
{
    if (ChangeCurrentLevel(&QualitySetting::maximumLODLevel, maximum))
        ApplyAfterCheck();
}

void QualitySettings::SetParticleRaycastBudget(int budget)
{
    if (ChangeCurrentLevel(&QualitySetting::particleRaycastBudget, budget))
        ApplyAfterCheck();
}

void QualitySettings::SetBlendWeights(int weights)
{
    if (ChangeCurrentLevel(&QualitySetting::blendWeights, weights))
        ApplyAfterCheck();
}

void QualitySettings::SetTextureQuality(int quality)
{
    // The check runs before the push, so a quality of 12 reaches the texture service as 10.
    if (ChangeCurrentLevel(&QualitySetting::textureQuality, quality))
        ApplyAfterCheck();
}

QualitySettings* GetQualitySettingsIfLoaded()
{
    // The cast also gives null when the slot holds an object of another class.
    return dynamic_cast<QualitySettings*>(GetManagerSlot(ManagerContext::kQualitySettings));
}

QualitySettings& GetQualitySettings()
{
    return *GetQualitySettingsIfLoaded();
}
