/*
 * Holds the scene's lightmap list and keeps a flat array of device texture IDs beside it, so that
 * lookups need not resolve texture references. Loading, replacing and appending all end in
 * RebuildTextureIDs, which reads the list and refills the array; GetTextureID reads only the
 * array. After any other change to the list or its textures, RebuildTextureIDs has to be called
 * before the IDs match again.
 */
#include "Runtime/Camera/LightmapSettings.h"

#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Utilities/Format.h"
#include "Runtime/Utilities/LogAssert.h"

#include <algorithm>

template<class TransferFunction>
void LightmapData::Transfer(TransferFunction& transfer)
{
    transfer.Transfer(lightmap, "m_Lightmap");
    transfer.Transfer(indirectLightmap, "m_IndirectLightmap");
}

template<class TransferFunction>
void LightmapSettings::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_LightProbes, "m_LightProbes");
    transfer.Transfer(m_Lightmaps, "m_Lightmaps");
    transfer.Transfer(m_LightmapsMode, "m_LightmapsMode");
    transfer.Transfer(m_BakedColorSpace, "m_BakedColorSpace");
    transfer.Transfer(m_UseDualLightmapsInForward, "m_UseDualLightmapsInForward");
    // Pads after the one-byte bool so that whatever follows in the stream starts aligned.
    transfer.Align();
}

void LightmapSettings::CompleteLoad(int mode)
{
    Super::CompleteLoad(mode);
    // The IDs are not serialized, so they are derived here from the references just loaded.
    RebuildTextureIDs();
}

void LightmapSettings::SetLightmaps(const std::vector<LightmapData>& lightmaps)
{
    m_Lightmaps = lightmaps;
    RebuildTextureIDs();
}

void LightmapSettings::AppendLightmaps(const std::vector<LightmapData>& lightmaps)
{
    const size_t existing = m_Lightmaps.size();
    size_t count = lightmaps.size();
    if (existing + count > size_t(kMaxLightmaps))
    {
        // What still fits under the limit: with 250 lightmaps present and 10 given, 4 are kept. A
        // list already at or over the limit keeps none, which also avoids an unsigned wrap-around.
        const size_t kept = existing >= size_t(kMaxLightmaps) ? 0 : size_t(kMaxLightmaps) - existing;
        ErrorString(Format("Can't append %i lightmaps, since that would exceed the %i lightmaps limit. Appending only %i lightmaps. "
                           "Objects that use lightmaps past that limit won't get proper lightmaps.",
                           int(count), kMaxLightmaps, int(kept)));
        count = kept;
    }
    if (count == 0)
        return;
    m_Lightmaps.insert(m_Lightmaps.end(), lightmaps.begin(), lightmaps.begin() + std::ptrdiff_t(count));
    RebuildTextureIDs();
}

void LightmapSettings::ResizeLightmaps(int count)
{
    m_Lightmaps.resize(size_t(std::max(count, 0)));
}

void LightmapSettings::RebuildTextureIDs()
{
    // Lightmap i owns the entries 3 * i to 3 * i + 2, so the indirect texture of lightmap 2 is at
    // index 7. Missing textures keep the ID 0.
    m_TextureIDs.assign(m_Lightmaps.size() * 3, 0);
    for (size_t i = 0; i < m_Lightmaps.size(); ++i)
    {
        const PPtr<Texture2D> textures[3] = {m_Lightmaps[i].lightmap, m_Lightmaps[i].indirectLightmap, m_Lightmaps[i].thirdLightmap};
        for (size_t j = 0; j < 3; ++j)
        {
            const Texture2D* texture = textures[j];
            m_TextureIDs[3 * i + j] = texture != nullptr ? texture->GetTextureID().m_ID : 0;
        }
    }
}

int LightmapSettings::GetTextureID(int lightmap, int which) const
{
    // The bound is the size of the cache, not of the lightmap list, because ResizeLightmaps can
    // leave the two different.
    if (lightmap < 0 || which < 0 || which > 2 || size_t(lightmap) * 3 + size_t(which) >= m_TextureIDs.size())
        return 0;
    return m_TextureIDs[size_t(lightmap) * 3 + size_t(which)];
}

IMPLEMENT_CLASS(LightmapSettings)
IMPLEMENT_OBJECT_SERIALIZE(LightmapSettings)

LightmapSettings* GetLightmapSettingsPtr()
{
    return dynamic_cast<LightmapSettings*>(GetManagerSlot(ManagerContext::kLightmapSettings));
}

template<class TransferFunction>
void LightProbeGroup::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
}

IMPLEMENT_CLASS(LightProbeGroup)
IMPLEMENT_OBJECT_SERIALIZE(LightProbeGroup)
