#pragma once
// The scene's baked lighting (class 157, manager slot 20): the lightmaps renderers index with their
// lightmap index, the lightmap mode, the colour space the maps were baked in and the light-probe
// asset. A cache of device texture IDs, three per lightmap, serves the lightmap binding of the render
// loops. Also the light probe group (class 220), which marks where probes were placed and holds no
// data at run time. Main thread only.

#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Camera/LightProbes.h"

#include <vector>

class Texture2D;

// One lightmap: the first texture and the indirect one are serialized; the third is set at run
// time only.
struct LightmapData
{
    PPtr<Texture2D> lightmap;
    PPtr<Texture2D> indirectLightmap;
    PPtr<Texture2D> thirdLightmap;

    static const char* GetTypeString() { return "LightmapData"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

enum LightmapsMode
{
    kSingleLightmapsMode = 0,
    kDualLightmapsMode = 1,
    kDirectionalLightmapsMode = 2,
};

class LightmapSettings : public LevelGameManager
{
    REGISTER_DERIVED_CLASS(LightmapSettings, LevelGameManager)
    DECLARE_OBJECT_SERIALIZE()
public:
    // Renderer lightmap indices are bytes in which 255 means none and 254 an unlit index.
    static const int kMaxLightmaps = 254;

    LightmapSettings(MemLabelIdentifier label, ObjectCreationMode mode) : LevelGameManager(label, mode) {}

    void CompleteLoad(int mode) override;

    const std::vector<LightmapData>& GetLightmaps() const { return m_Lightmaps; }
    int GetLightmapCount() const { return int(m_Lightmaps.size()); }
    // Replaces the lightmaps, then rebuilds the cache.
    void SetLightmaps(const std::vector<LightmapData>& lightmaps);
    // Appends at most up to 254 lightmaps in all (logging what is left out), then rebuilds the cache.
    void AppendLightmaps(const std::vector<LightmapData>& lightmaps);
    // New entries hold no textures; the cache is not rebuilt.
    void ResizeLightmaps(int count);
    void RebuildTextureIDs();
    // The device texture ID of texture `which` (0..2) of a lightmap; 0 for none or out of range.
    int GetTextureID(int lightmap, int which) const;

    int GetLightmapsMode() const { return m_LightmapsMode; }
    void SetLightmapsMode(int mode) { m_LightmapsMode = mode; }
    int GetBakedColorSpace() const { return m_BakedColorSpace; }
    void SetBakedColorSpace(int colorSpace) { m_BakedColorSpace = colorSpace; }
    // Only in dual mode.
    bool GetUseDualLightmapsInForward() const { return m_LightmapsMode == kDualLightmapsMode && m_UseDualLightmapsInForward; }
    void SetUseDualLightmapsInForwardFlag(bool use) { m_UseDualLightmapsInForward = use; }

    LightProbes* GetLightProbes() const { return m_LightProbes; }
    void SetLightProbes(LightProbes* probes) { m_LightProbes = probes; }

private:
    PPtr<LightProbes> m_LightProbes;
    std::vector<LightmapData> m_Lightmaps;
    int m_LightmapsMode = kDualLightmapsMode;
    int m_BakedColorSpace = 0;
    bool m_UseDualLightmapsInForward = false;
    std::vector<int> m_TextureIDs;
};

int RegisterClass_LightmapSettings();
// The loaded scene's settings; null while none is loaded.
LightmapSettings* GetLightmapSettingsPtr();

class LightProbeGroup : public Behaviour
{
    REGISTER_DERIVED_CLASS(LightProbeGroup, Behaviour)
    DECLARE_OBJECT_SERIALIZE()
public:
    LightProbeGroup(MemLabelIdentifier label, ObjectCreationMode mode) : Behaviour(label, mode) {}
    void EnterUpdateList() override {}
    void LeaveUpdateList() override {}
};

int RegisterClass_LightProbeGroup();
