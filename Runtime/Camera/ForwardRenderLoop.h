#pragma once
// The forward render loop: draws one range of a camera's render queue with per-pixel lighting. The
// prepare phase picks each entry's subshader and passes, builds its light block and sorts the passes;
// the render phase walks them, sets state up once per run of equal draw states and hands the draws
// of a run to the batch renderer. One per camera render loop, reused; main thread only.

#include "Runtime/Camera/BatchRenderer.h"
#include "Runtime/Camera/CameraRenderLoop.h"
#include "Runtime/Camera/LightManager.h"
#include "Runtime/Camera/RenderManager.h"

#include <map>

#include <vector>

class Light;
class Material;
class RenderTexture;
class Shader;

// Pass word bits of a ForwardPassEntry.
enum
{
    kForwardPassIndexMask = 0xFF,
    kForwardPassTypeShift = 8,
    kForwardPassFirstBit = 1u << 24,
    kForwardPassMultiBit = 1u << 25,
};

struct ForwardObjectInfo
{
    float invScale;
    float lodFade;
    UInt32 lightBlockOffset;
    int subShaderIndex;
};

struct ForwardPassEntry
{
    UInt32 entryIndex;
    UInt32 passWord;

    int GetPassIndex() const { return int(passWord & kForwardPassIndexMask); }
    int GetPassType() const { return int((passWord >> kForwardPassTypeShift) & 0xFF); }
};

// What the last draw set up.
struct ForwardDrawState
{
    int rendererType = -1;
    int transformType = -1;
    float invScale = 0.0f;
    float lodFade = 0.0f;
    const Material* material = nullptr;
    const Shader* shader = nullptr;
    int subShaderIndex = -1;
    int passType = 10;
    int passIndex = -1;
    const ForwardLightsBlock* lights = nullptr;
    int receivesShadows = -1;
    int lightmapIndex = -1;
    Vector4f lightmapTilingOffset;

    static bool Equals(const ForwardDrawState& a, const ForwardDrawState& b);
};

// An additional shadow-casting pixel light of the range: its receivers' bounds, then its map.
struct ShadowedLightRecord
{
    Matrix4x4f worldToShadow;
    MinMaxAABB receiverBounds;
    Light* light = nullptr;
    RenderTexture* shadowMap = nullptr;
};

// The built-in values and the "_ShadowMapTexture" global with which receivers sample a light's
// shadow map; noFade zeroes the fade terms of "_LightShadowData".
void SetupShadowReceiverValues(const Camera& camera, const Light& light, RenderTexture* shadowMap, const Matrix4x4f& worldToShadow,
                               bool noFade);

// Whether a pass of the given info draws in the forward loop (types: ShaderPassType).
bool ShouldRenderForwardPass(UInt32 availableOptions, UInt32 requiredOptions, int passType, bool lightmapped, bool rgbm,
                             bool vertexFallback, bool hasPixelLights);

// The sort keys of the opaque and transparent ranges (a before b).
bool ForwardOpaqueLess(const RenderQueue& queue, const ForwardPassEntry& a, const ForwardPassEntry& b);
bool ForwardTransparentLess(const RenderQueue& queue, const ForwardPassEntry& a, const ForwardPassEntry& b);

// The opaque order of ForwardOpaqueLess packed into four words compared in turn (sorting by them
// gives the same order, without reaching into the queue and the objects per comparison).
struct ForwardOpaqueSortKey
{
    UInt64 words[4];
    ForwardPassEntry pass;
};
// The last word alone, for passes whose first three words all agree (16 bytes to move around).
struct ForwardOpaqueShortKey
{
    UInt64 word;
    ForwardPassEntry pass;
};
// The sort's buffers, kept with their capacity from frame to frame.
struct ForwardOpaqueSortScratch
{
    std::vector<ForwardOpaqueSortKey> keys;
    std::vector<ForwardOpaqueShortKey> shortKeys;
    std::vector<ForwardOpaqueShortKey> shortKeysSpare;
};
void SortForwardOpaquePasses(const RenderQueue& queue, std::vector<ForwardPassEntry>& passes, ForwardOpaqueSortScratch& scratch);

class ForwardRenderLoop
{
public:
    ForwardRenderLoop();

    // Both phases for one range of the camera render loop.
    void Prepare(CameraRenderLoop& loop, RenderQueue& queue, bool opaque, bool linear);

    // The last prepared range (tests and statistics).
    const std::vector<ForwardPassEntry>& GetPasses() const { return m_Passes; }
    const std::vector<ForwardObjectInfo>& GetObjectInfos() const { return m_Objects; }
    const ForwardLightsBlock* GetLightBlock(size_t entryIndex) const;
    // Runs of equal draw states started by the last render (one state set-up each).
    int GetStateChangeCount() const { return m_StateChanges; }
    // The shadow receivers of the last prepared range: entries within the shadow range, the main
    // light's receiver bounds and the additional shadowed lights.
    const std::vector<UInt32>& GetReceivers() const { return m_Receivers; }
    const MinMaxAABB& GetMainLightReceiverBounds() const { return m_MainReceiverBounds; }
    const std::vector<ShadowedLightRecord>& GetShadowedLights() const { return m_ShadowedLights; }

    // The light's shadow map (or, with the screen-space collection pass, its screen-space shadow)
    // with the shadow keywords of the caster pass around it; null for no shadow.
    RenderTexture* RenderLightShadowMap(ShadowCullData& cullData, Light& light, Matrix4x4f outMatrices[4], const MinMaxAABB& receiverBounds,
                                        bool softAllowed, bool dualLightmaps);
    // The receivers' shadow term from the map gathered into a screen-sized texture (blurred for soft
    // shadows); the map goes back to the pool.
    RenderTexture* CollectScreenSpaceShadows(RenderTexture* shadowMap, Light& light, const Matrix4x4f matrices[4],
                                             const ShadowCullData& cullData, bool softAllowed, bool dualLightmaps);

private:
    void Render(Light* mainShadowLight, bool srgbWrite);
    void CallRenderables(int upToQueue);

    CameraRenderLoop* m_Loop = nullptr;
    RenderQueue* m_Queue = nullptr;
    std::vector<ForwardObjectInfo> m_Objects;
    std::vector<UInt8> m_LightBuffer;
    std::vector<UInt8> m_LightScratch;
    std::vector<ForwardPassEntry> m_Passes;
    ForwardOpaqueSortScratch m_SortKeys;
    std::vector<UInt32> m_Receivers;
    std::vector<ShadowedLightRecord> m_ShadowedLights;
    MinMaxAABB m_MainReceiverBounds;
    RenderTexture* m_MainShadowMap = nullptr;
    Matrix4x4f m_MainShadowMatrices[4];
    BatchRenderer m_BatchRenderer;
    int m_StateChanges = 0;
    bool m_Opaque = true;
    bool m_ShadowsOn = false;
    // The render manager's renderables walk of the current range.
    std::multimap<int, Renderable*>::const_iterator m_RenderableWalk;
};
