/*
 * Holds what textures of all kinds share: the device ID, the sampler settings, the list of texture
 * environments using the texture, and global limits for anisotropy and mip levels. A setter that
 * changes a value calls ApplySettings, which sends filter, wrap and clamped anisotropy to the
 * device and the mip bias to the environments. The global anisotropy mode and limits are turned
 * into one clamp, after which the live textures are applied again. Each environment is told its
 * index in the user list, so list and environments must change together.
 */
#include "Runtime/Graphics/Texture.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/ColorSpace.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Shaders/TexEnv.h"
#include "Runtime/Utilities/LogAssert.h"

#include <algorithm>

namespace
{
// Top mip levels that every upload skips.
int gMasterTextureLimit = 0;
int gAnisoMode = kAnisoEnable;
// The limits of the forced mode: the minimum 9 gives textures that ask for 8 or less a level the
// hardware still filters well at grazing angles.
const int kDefaultAnisoLimitMin = 9;
const int kDefaultAnisoLimitMax = 16;
// The configured limits, kept apart from the clamp below so that disabling anisotropy and enabling
// it again does not lose them.
int gAnisoLimitMin = kDefaultAnisoLimitMin;
int gAnisoLimitMax = kDefaultAnisoLimitMax;
// The clamp applied to every texture's level.
int gUserMinAniso = 1;
int gUserMaxAniso = 16;
ProceduralTextureRegenerationHook* gProceduralRegeneration = nullptr;

template<class Visit>
void ForEachLiveTexture(Visit visit)
{
    std::vector<Object*> textures;
    // The pointers are gathered before the first visit, so a visitor must not destroy textures
    // still ahead in the list.
    Object::FindAllDerivedObjects(ClassID(Texture), &textures, false);
    for (Object* object : textures)
        visit(*static_cast<Texture*>(object));
}
} // namespace

template<class TransferFunction>
void Texture::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
}

IMPLEMENT_ABSTRACT_CLASS(Texture)
IMPLEMENT_OBJECT_SERIALIZE(Texture)

Texture::Texture(MemLabelIdentifier label, ObjectCreationMode mode) : NamedObject(label, mode)
{
    m_TextureSettings.Reset();
    // Without a device the ID keeps its default value, and there is nothing to free later.
    if (IsGfxDevice())
        m_TexID = GetUncheckedGfxDevice().CreateTextureID();
}

Texture::~Texture()
{
    // Virtual calls no longer reach derived classes here, so these must release their own
    // resources in their own destructors.
    Texture::ReleaseEngineResources();
}

bool Texture::ReleaseEngineResources()
{
    if (m_TexID.m_ID != 0 && IsGfxDevice())
        GetGfxDevice().FreeTextureID(m_TexID);
    // Emptied so that the destructor, running after an earlier release, does not free the same ID
    // again.
    m_TexID = TextureID();
    ClearTexEnvUsers();
    return true;
}

void Texture::CheckConsistency()
{
    Super::CheckConsistency();
    // Values out of range move to the nearest valid one: 5 becomes 2 for the filter and 1 for the
    // wrap mode.
    m_TextureSettings.m_FilterMode = std::clamp(m_TextureSettings.m_FilterMode, 0, 2);
    m_TextureSettings.m_WrapMode = std::clamp(m_TextureSettings.m_WrapMode, 0, 1);
}

void Texture::Reset()
{
    Super::Reset();
    m_LightmapFormat = 0;
    m_ColorSpace = 0;
}

void Texture::ApplySettings()
{
    ApplySettingsToDevice(m_TexID);
    NotifyMipMapBiasChanged();
}

void Texture::ApplySettingsToDevice(TextureID textureID)
{
    const GLTextureSettings& settings = m_TextureSettings;
    int aniso = 1;
    // Level 0 and nearest filtering skip the clamp and stay at 1, even in the forced mode.
    // Otherwise a level of 2 becomes 9 under the forced limits 9 and 16, and stays 2 under 1 and
    // 16. The inner max keeps the upper bound from falling below the lower one, which std::clamp
    // does not allow.
    if (settings.m_Aniso != 0 && settings.m_FilterMode != kTexFilterNearest)
        aniso = std::clamp(settings.m_Aniso, gUserMinAniso, std::max(gUserMinAniso, gUserMaxAniso));
    // The mip bias is not a sampler setting here: the texture environments apply it at bind time.
    if (IsGfxDevice())
    {
        GetGfxDevice().SetTextureParams(textureID, static_cast<TextureDimension>(GetDimension()),
                                        static_cast<TextureFilterMode>(settings.m_FilterMode),
                                        static_cast<TextureWrapMode>(settings.m_WrapMode), aniso, HasMipMap(), GetUploadColorSpace());
    }
}

int Texture::GetUploadColorSpace() const
{
    // Depends on the active colour space at the time of the call, so a later change of that space
    // reaches the device only when the settings are applied again.
    return GetActiveColorSpace() == kLinearColorSpace ? m_ColorSpace : 0;
}

void Texture::SetFilterMode(int mode)
{
    // An unchanged value costs no device call; the setters below follow the same pattern.
    if (m_TextureSettings.m_FilterMode == mode)
        return;
    m_TextureSettings.m_FilterMode = mode;
    ApplySettings();
}

void Texture::SetWrapMode(int mode)
{
    if (m_TextureSettings.m_WrapMode == mode)
        return;
    m_TextureSettings.m_WrapMode = mode;
    ApplySettings();
}

void Texture::SetAnisoLevel(int level)
{
    if (m_TextureSettings.m_Aniso == level)
        return;
    m_TextureSettings.m_Aniso = level;
    ApplySettings();
}

void Texture::SetMipMapBias(float bias)
{
    if (m_TextureSettings.m_MipBias == bias)
        return;
    m_TextureSettings.m_MipBias = bias;
    ApplySettings();
}

void Texture::SetStoredColorSpace(int space)
{
    if (m_ColorSpace == space)
        return;
    m_ColorSpace = space;
    ApplySettings();
}

void Texture::SetLightmapFormat(int format)
{
    if (m_LightmapFormat == format)
        return;
    m_LightmapFormat = format;
    ApplySettings();
}

void Texture::AddTexEnvUser(TexEnv* texEnv)
{
    m_TexEnvUsers.push_back(texEnv);
    // The index lets RemoveTexEnvUser find the entry without a search.
    texEnv->SetUsedTexture(this, static_cast<int>(m_TexEnvUsers.size()) - 1);
}

void Texture::RemoveTexEnvUser(TexEnv* texEnv, int index)
{
    // An outdated index, or one that belongs to another environment, changes nothing.
    if (index < 0 || index >= static_cast<int>(m_TexEnvUsers.size()) || m_TexEnvUsers[index] != texEnv)
        return;
    // The last user fills the gap, so nothing else shifts: removing A from A, B, C leaves C, B,
    // and C is told its new index 0.
    TexEnv* last = m_TexEnvUsers.back();
    m_TexEnvUsers[index] = last;
    last->SetUsedTexture(this, index);
    m_TexEnvUsers.pop_back();
    // Must come last: when the removed environment is itself the last entry, the call above has
    // just tied it to this texture again.
    texEnv->SetUsedTexture(nullptr, 0);
}

void Texture::ClearTexEnvUsers()
{
    // Cut loose before the list is emptied, so that no listed environment keeps pointing at a
    // texture that is going away.
    for (TexEnv* texEnv : m_TexEnvUsers)
        texEnv->SetUsedTexture(nullptr, 0);
    m_TexEnvUsers.clear();
}

void Texture::NotifyMipMapBiasChanged()
{
    for (TexEnv* texEnv : m_TexEnvUsers)
        texEnv->SetMipBias(m_TextureSettings.m_MipBias);
}

void Texture::NotifyUVScaleChanged()
{
    for (TexEnv* texEnv : m_TexEnvUsers)
        texEnv->SetUVScale(m_UVScaleX, m_UVScaleY);
}

void Texture::SetMasterTextureLimit(int limit, bool reload)
{
    if (gMasterTextureLimit == limit)
        return;
    gMasterTextureLimit = limit;
    // Without a reload the new limit reaches a texture only at its next upload.
    if (reload)
        ReloadAll();
}

int Texture::GetMasterTextureLimit()
{
    return gMasterTextureLimit;
}

void Texture::SetGlobalAnisoMode(int mode, bool force)
{
    // force is for changed limits under an unchanged mode, as SetGlobalAnisoLimits needs it.
    if (gAnisoMode == mode && !force)
        return;
    gAnisoMode = mode;
    // With the default limits the clamp becomes 1 to 1 when disabled, 9 to 16 when forced and 1 to
    // 16 otherwise.
    if (mode == kAnisoDisable)
        SetUserAnisoLimits(1, 1);
    else if (mode == kAnisoForceEnable)
        SetUserAnisoLimits(gAnisoLimitMin, gAnisoLimitMax);
    else
        SetUserAnisoLimits(1, gAnisoLimitMax);
    // The clamp is read only while settings are applied, so existing textures would keep their old
    // level without this.
    ForEachLiveTexture([](Texture& texture) { texture.ApplySettings(); });
}

int Texture::GetGlobalAnisoMode()
{
    return gAnisoMode;
}

void Texture::SetGlobalAnisoLimits(int min, int max)
{
    // Replaced before the comparison, so -1 for limits already at their defaults changes nothing.
    if (min == -1)
        min = kDefaultAnisoLimitMin;
    if (max == -1)
        max = kDefaultAnisoLimitMax;
    if (gAnisoLimitMin == min && gAnisoLimitMax == max)
        return;
    gAnisoLimitMin = min;
    gAnisoLimitMax = max;
    SetGlobalAnisoMode(gAnisoMode, true);
}

void Texture::GetGlobalAnisoLimits(int& outMin, int& outMax)
{
    outMin = gAnisoLimitMin;
    outMax = gAnisoLimitMax;
}

void Texture::GetUserAnisoLimits(int& outMin, int& outMax)
{
    outMin = gUserMinAniso;
    outMax = gUserMaxAniso;
}

void Texture::SetUserAnisoLimits(int min, int max)
{
    gUserMinAniso = min;
    gUserMaxAniso = max;
    // Checked as given, before the clamp hides the error: 0 and 32 are both reported, then become
    // 1 and 16. A minimum above the maximum is not reported; ApplySettingsToDevice raises its
    // upper bound for that case.
    if (gUserMinAniso <= 0)
        AssertString("gUserMinAniso < 1");
    if (gUserMaxAniso > 16)
        AssertString("gUserMaxAniso > 16");
    // Invalid limits are reported, then kept within what a sampler takes.
    gUserMinAniso = std::clamp(gUserMinAniso, 1, 16);
    gUserMaxAniso = std::clamp(gUserMaxAniso, 1, 16);
}

void Texture::ReloadAll()
{
    ForEachLiveTexture([](Texture& texture) { texture.ReloadToGfxDevice(); });
    if (gProceduralRegeneration != nullptr)
        gProceduralRegeneration();
}

bool IsNPOTTextureAllowed(bool hasMipMap)
{
    // Mip maps need level 2, while level 1 is enough for a texture without them.
    return hasMipMap ? gGraphicsCaps.npotLevel == 2 : gGraphicsCaps.npotLevel > 0;
}

void SetProceduralTextureRegenerationHook(ProceduralTextureRegenerationHook* hook)
{
    gProceduralRegeneration = hook;
}
