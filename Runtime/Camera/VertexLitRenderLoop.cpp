/*
 * Draws one range of a render queue with vertex-lit passes, in two phases. Prepare makes one
 * record per queue entry, gathers the light lists in a shared byte buffer, lists and sorts the
 * passes that apply, then calls Render itself. Render walks that sorted list, compares each pass
 * with the state that began the current run, and sets lights, lightmap and material only where a
 * run begins. Renderables registered with the render manager are interleaved at queue changes
 * through an iterator that only moves forward, so both sort orders must put the queue first.
 */
#include "Runtime/Camera/VertexLitRenderLoop.h"

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/LightManager.h"
#include "Runtime/Camera/LightmapSettings.h"
#include "Runtime/Camera/LightmapSetup.h"
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/Camera/ShaderWarmup.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Misc/QualitySettings.h"
#include "Runtime/Shaders/IntShader.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderKeywords.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
const size_t kLightBufferCapacity = 8192;
const size_t kObjectReserve = 256;

// Whether the renderer's lightmap exists in the scene's settings (a lightmap index past the
// settings' list, or one without its first texture, is not lightmapped here).
bool HasUsableLightmap(const BaseRenderer& renderer, const LightmapSettings* settings)
{
    const int index = renderer.GetLightmapIndex();
    if (settings == nullptr || index < 0 || index >= settings->GetLightmapCount())
        return false;
    return static_cast<Texture2D*>(settings->GetLightmaps()[size_t(index)].lightmap) != nullptr;
}

void BindLightmap(int lightmapIndex, const Vector4f& tilingOffset)
{
    if (const LightmapSettings* settings = GetLightmapSettingsPtr())
    {
        SetupLightmaps(*settings, lightmapIndex, tilingOffset, true);
        return;
    }
    // Without lightmap settings nothing can be bound, so only the keywords are switched to the
    // unlightmapped variant. The two indices are looked up once, on the first call that gets here.
    static const ShaderKeyword off = ShaderKeywords::GetKeywordIndex("LIGHTMAP_OFF");
    static const ShaderKeyword on = ShaderKeywords::GetKeywordIndex("LIGHTMAP_ON");
    gShaderKeywords.Disable(on);
    gShaderKeywords.Enable(off);
}

int StaticBatchKey(const RenderQueueEntry& entry)
{
    return entry.staticBatchIndex;
}

// Lightmap, static batch (ascending), material slot (unbatched only), material, pass; 0 when equal.
int CompareBatchKeys(const RenderQueueEntry& a, const RenderQueueEntry& b, const VertexPassEntry& pa, const VertexPassEntry& pb)
{
    if (a.lightmapIndex != b.lightmapIndex)
        return a.lightmapIndex < b.lightmapIndex ? -1 : 1;
    if (StaticBatchKey(a) != StaticBatchKey(b))
        return StaticBatchKey(a) < StaticBatchKey(b) ? -1 : 1;
    // The batch indices are already equal here. Index 0 means unbatched, and only then does the
    // material slot count; inside a static batch the material decides next.
    if (a.staticBatchIndex == 0 && b.staticBatchIndex == 0 && a.materialIndex != b.materialIndex)
        return a.materialIndex < b.materialIndex ? -1 : 1;
    const int materialA = a.material->GetInstanceID();
    const int materialB = b.material->GetInstanceID();
    if (materialA != materialB)
        return materialA < materialB ? -1 : 1;
    if (pa.GetPassIndex() != pb.GetPassIndex())
        return pa.GetPassIndex() < pb.GetPassIndex() ? -1 : 1;
    return 0;
}

bool IsFirst(const VertexPassEntry& pass)
{
    return (pass.passWord & kVertexPassFirstBit) != 0;
}

int LightCount(const UInt8* list)
{
    // Copied out bytewise because a byte pointer promises neither the type nor the alignment of an
    // int.
    int count = 0;
    std::memcpy(&count, list, sizeof(count));
    return count;
}

Light* const* LightsOf(const UInt8* list)
{
    // The references follow the 8-byte count slot.
    return reinterpret_cast<Light* const*>(list + 8);
}
} // namespace

void SetVertexLitLoopActive()
{
    gTextureStageCaching = true;
}

void ClearVertexLitLoopActive()
{
    gTextureStageCaching = false;
}

bool IsVertexLitLoopActive()
{
    return gTextureStageCaching;
}

bool ShouldRenderVertexPass(UInt32 availableOptions, UInt32 requiredOptions, int passType, bool lightmapped, bool rgbm)
{
    // Every required bit must be available: required 1 against available 0 gives 0, not 1, so the
    // pass is dropped, while required 0 gets through. The range check comes first because the
    // default case below takes whatever type is left. A lightmapped object with rgbm set, for
    // example, draws ALWAYS and VERTEXLMRGBM passes but neither VERTEX nor VERTEXLM.
    if ((requiredOptions & availableOptions) != requiredOptions || passType > Quorsel::kLightModeVertexLMRGBM || passType < 0)
        return false;
    switch (passType)
    {
        case Quorsel::kLightModeAlways: return true;
        case Quorsel::kLightModeVertex: return !lightmapped;
        case Quorsel::kLightModeVertexLM: return lightmapped && !rgbm;
        default: return lightmapped && rgbm;
    }
}

bool VertexOpaqueLess(const RenderQueue& queue, const VertexPassEntry& a, const VertexPassEntry& b)
{
    const RenderQueueEntry& ea = queue[a.entryIndex];
    const RenderQueueEntry& eb = queue[b.entryIndex];
    if (ea.queue != eb.queue)
        return ea.queue < eb.queue;
    // Within a queue the first pass of every object goes before any later pass: with two objects
    // of two passes each, both first passes are drawn, then both second ones.
    if (IsFirst(a) != IsFirst(b))
        return IsFirst(a);
    if (int c = CompareBatchKeys(ea, eb, a, b))
        return c < 0;
    // Distance only separates entries whose batch keys are equal, so state changes weigh more than
    // depth order here. The larger value goes first, the reverse of the transparent order.
    if (ea.sortDistance != eb.sortDistance)
        return ea.sortDistance > eb.sortDistance;
    // std::sort is not stable, so the entry index settles ties. Two passes of one entry never get
    // this far, since their pass indices differ.
    return a.entryIndex < b.entryIndex;
}

bool VertexTransparentLess(const RenderQueue& queue, const VertexPassEntry& a, const VertexPassEntry& b)
{
    const RenderQueueEntry& ea = queue[a.entryIndex];
    const RenderQueueEntry& eb = queue[b.entryIndex];
    if (ea.queue != eb.queue)
        return ea.queue < eb.queue;
    // Distance comes before the batch keys, so blending order wins over saving state changes; only
    // entries at exactly the same distance are grouped by state.
    if (ea.sortDistance != eb.sortDistance)
        return ea.sortDistance < eb.sortDistance;
    if (IsFirst(a) != IsFirst(b))
        return IsFirst(a);
    if (int c = CompareBatchKeys(ea, eb, a, b))
        return c < 0;
    return a.entryIndex < b.entryIndex;
}

bool VertexDrawState::Equals(const VertexDrawState& a, const VertexDrawState& b)
{
    if (&a == &b)
        return true;
    if (a.rendererType != b.rendererType || a.transformType != b.transformType || a.material != b.material || a.shader != b.shader)
        return false;
    // A default-constructed state has no lights and so equals no other state, which makes the
    // first draw of Render begin a run.
    if (a.lights == nullptr || b.lights == nullptr)
        return false;
    const int count = LightCount(a.lights);
    // The lists must hold the same lights in the same order; the same lights in another order
    // count as a difference.
    if (count != LightCount(b.lights) || !std::equal(LightsOf(a.lights), LightsOf(a.lights) + count, LightsOf(b.lights)))
        return false;
    if (a.subShaderIndex != b.subShaderIndex || a.passIndex != b.passIndex)
        return false;
    // Small differences may share a run: fades of 0.50 and 0.55 differ by less than 0.0625 and
    // match, 0.50 and 0.57 do not.
    if (std::fabs(a.invScale - b.invScale) >= 1.0e-6f || std::fabs(a.lodFade - b.lodFade) >= 0.0625f)
        return false;
    return a.lightmapIndex == b.lightmapIndex && a.lightmapTilingOffset.x == b.lightmapTilingOffset.x &&
           a.lightmapTilingOffset.y == b.lightmapTilingOffset.y && a.lightmapTilingOffset.z == b.lightmapTilingOffset.z &&
           a.lightmapTilingOffset.w == b.lightmapTilingOffset.w;
}

VertexLitRenderLoop::VertexLitRenderLoop()
{
    // Reserves capacity only. Prepare clears these vectors for each range, and clearing keeps the
    // capacity.
    m_Objects.reserve(kObjectReserve);
    m_LightBuffer.reserve(kLightBufferCapacity);
    m_LightScratch.reserve(kLightBufferCapacity);
}

void VertexLitRenderLoop::Prepare(CameraRenderLoop& loop, RenderQueue& queue, bool opaque, bool linear)
{
    // Renderers' property blocks may have changed since the last camera: cached combiner state
    // built from material values is not trusted across loops.
    GetGfxDevice().NotifyPropertiesChanged();
    m_Loop = &loop;
    // Kept by pointer for Render, which looks entries up by index. The sort below moves only the
    // pass entries; the queue itself must keep its order until Render is done.
    m_Queue = &queue;
    m_Objects.clear();
    m_Passes.clear();
    m_LightBuffer.clear();
    m_LightScratch.clear();
    const UInt32 availableOptions = GetSoftVegetationOption();
    const bool rgbm = gGraphicsCaps.maxTexUnits >= 3 && gGraphicsCaps.renderLoopFlagA;
    const LightmapSettings* lightmapSettings = GetLightmapSettingsPtr();
    LightManager& lightManager = GetLightManager();

    for (size_t i = 0; i < queue.size(); ++i)
    {
        const RenderQueueEntry& entry = queue[i];
        const VisibleItem& node = *entry.node;
        const BaseRenderer& renderer = *node.renderer;
        // Added before any of the skips below, so that m_Objects[i] belongs to queue[i] even for
        // an entry that ends up with no passes.
        ForwardObjectInfo& info = m_Objects.emplace_back();
        info.invScale = node.invScale;
        info.lodFade = node.lodFade;
        info.lightBlockOffset = 0;
        info.subShaderIndex = -1;
        const bool lightmapped = HasUsableLightmap(renderer, lightmapSettings);

        const Quorsel::IntShader* parsed = entry.shader->GetParsedShader();
        if (parsed == nullptr)
            continue;
        // An index of -1 means the entry names no subshader, so the shader picks one by render
        // path. The bounds check covers both sources.
        const int subShader = entry.subShaderIndex != -1 ? entry.subShaderIndex : parsed->GetSubShaderForRenderPath(lightmapped ? 1 : 0);
        if (subShader < 0 || subShader >= int(parsed->GetSubShaders().size()))
            continue;
        info.subShaderIndex = subShader;
        // An offset is stored instead of a pointer because lists appended for later entries can
        // grow the buffer and move its storage.
        info.lightBlockOffset = static_cast<UInt32>(lightManager.BuildVertexLitLightList(node, lightmapped, m_LightBuffer, m_LightScratch));

        const Quorsel::SubShader& sub = *parsed->GetSubShaders()[size_t(subShader)];
        const int passCount = sub.GetPassCount();
        int applying = 0;
        // Counts no further than two: all that matters is whether more than one pass applies, and
        // that has to be known before the first pass word is written.
        for (int p = 0; p < passCount && applying < 2; ++p)
        {
            const Quorsel::Pass& pass = *sub.GetPass(p);
            if (ShouldRenderVertexPass(availableOptions, pass.RequiresSoftVegetation() ? 1u : 0u, pass.GetLightMode(), lightmapped, rgbm))
                ++applying;
        }
        bool first = true;
        for (int p = 0; p < passCount; ++p)
        {
            const Quorsel::Pass& pass = *sub.GetPass(p);
            if (!ShouldRenderVertexPass(availableOptions, pass.RequiresSoftVegetation() ? 1u : 0u, pass.GetLightMode(), lightmapped, rgbm))
                continue;
            // The low byte holds the pass index, bit 16 marks the first applying pass and bit 17
            // an object with several. Pass 2 as the first of several becomes 0x30002.
            UInt32 word = UInt32(p & kVertexPassIndexMask);
            if (first)
                word |= kVertexPassFirstBit;
            if (applying >= 2)
                word |= kVertexPassMultiBit;
            first = false;
            m_Passes.push_back({static_cast<UInt32>(i), word});
        }
    }

    if (opaque)
        std::sort(m_Passes.begin(), m_Passes.end(),
                  [&queue](const VertexPassEntry& a, const VertexPassEntry& b) { return VertexOpaqueLess(queue, a, b); });
    else
        std::sort(m_Passes.begin(), m_Passes.end(),
                  [&queue](const VertexPassEntry& a, const VertexPassEntry& b) { return VertexTransparentLess(queue, a, b); });

    RenderTexture* target = loop.GetCamera().GetCurrentTargetTexture();
    // Writes are converted to sRGB only in linear rendering, and then only for the back buffer (no
    // target texture) or a target that is itself sRGB.
    Render(linear && (target == nullptr || target->GetSRGB()));
}

void VertexLitRenderLoop::CallRenderables(int upToQueue)
{
    RenderManager* manager = GetRenderManagerPtr();
    if (manager == nullptr)
        return;
    const std::multimap<int, Renderable*>& renderables = manager->GetRenderables();
    const int start = m_Loop->GetQueueStart();
    const int end = m_Loop->GetQueueEnd();
    // The map is ordered by queue and the walk is never turned back within one Render, so each
    // renderable is met at most once. Those outside the range are stepped over without a call. A
    // renderable must not be erased from the map during its own Render, as the iterator is
    // advanced afterwards.
    while (m_RenderableWalk != renderables.end() && m_RenderableWalk->first <= upToQueue)
    {
        if (m_RenderableWalk->first >= start && m_RenderableWalk->first < end)
            m_RenderableWalk->second->Render(m_Loop->HasReplacementShader());
        ++m_RenderableWalk;
    }
}

void VertexLitRenderLoop::Render(bool srgbWrite)
{
    GfxDevice& device = GetGfxDevice();
    RenderManager* manager = GetRenderManagerPtr();
    // Without a manager the iterator stays unset; CallRenderables returns early in that case and
    // never reads it.
    if (manager != nullptr)
        m_RenderableWalk = manager->GetRenderables().begin();
    device.SetViewMatrix(m_Loop->GetWorldToCamera());
    device.SetSRGBWrite(srgbWrite);
    SetVertexLitLoopActive();

    const RenderQueue& queue = *m_Queue;
    const RenderSettings* settings = GetRenderSettingsPtr();
    int currentQueue = m_Loop->GetQueueStart();
    int runLength = 0;
    VertexDrawState last;
    const ChannelAssigns* runChannels = nullptr;
    m_StateChanges = 0;

    for (const VertexPassEntry& pass : m_Passes)
    {
        const RenderQueueEntry& entry = queue[pass.entryIndex];
        const ForwardObjectInfo& info = m_Objects[pass.entryIndex];
        const VisibleItem& node = *entry.node;
        BaseRenderer& renderer = *node.renderer;

        // Renderables up to and including the new queue run before its first draw. With a range
        // starting at 2000 and the next entry at 2450, those at 2100 and 2450 both run here. The
        // start queue is no change, so a renderable at 2000 runs after the geometry of that queue.
        if (entry.queue > currentQueue)
        {
            // Pending draws go out first, while their state is still set; the flag is then down
            // while foreign code draws.
            m_BatchRenderer.Flush();
            ClearVertexLitLoopActive();
            if (!m_Loop->GetSkipRenderables())
                CallRenderables(entry.queue);
            SetVertexLitLoopActive();
            currentQueue = entry.queue;
            runLength = 0;
        }

        const bool staticBatched = renderer.GetStaticBatchIndex() != 0;
        VertexDrawState state;
        state.rendererType = renderer.GetRendererType();
        state.transformType = node.transformType;
        state.invScale = info.invScale;
        state.lodFade = info.lodFade;
        state.material = entry.material;
        state.shader = entry.shader;
        state.subShaderIndex = info.subShaderIndex;
        state.passIndex = pass.GetPassIndex();
        // Prepare has finished filling the buffer by now, so this pointer stays valid for the
        // whole loop, also in last.
        state.lights = m_LightBuffer.data() + info.lightBlockOffset;
        state.lightmapIndex = entry.lightmapIndex;
        // Static batched renderers all report the identity offset. Equals compares this field, so
        // their own offsets would otherwise split the run.
        state.lightmapTilingOffset = staticBatched ? Vector4f(1.0f, 1.0f, 0.0f, 0.0f) : renderer.GetLightmapTilingOffset();

        if (state.lightmapIndex != last.lightmapIndex)
            device.NotifyPropertiesChanged();
        // An unbatched object with several applying passes always begins a run of its own, even if
        // its state equals the last one.
        const bool forced = !staticBatched && (pass.passWord & kVertexPassMultiBit) != 0;
        // last stays the state that began the run and is not updated by draws that join it, so the
        // tolerances in Equals cannot add up along a run.
        if (!forced && VertexDrawState::Equals(state, last))
            ++runLength;
        else
        {
            m_BatchRenderer.Flush();
            last = state;
            runLength = 0;
        }

        device.SetWorldMatrix(Matrix4x4f::identity);
        if (settings != nullptr)
            settings->SetupAmbient();
        SetupObjectLODFade(device, info.lodFade, info.invScale);
        if (renderer.ApplyCustomProperties(*entry.material, entry.shader, info.subShaderIndex))
        {
            m_BatchRenderer.Flush();
            // Two runs are cut here: the zero run length makes this draw set its own state, and
            // the null material makes the next comparison fail, so the following draw does not
            // inherit these properties.
            last.material = nullptr;
            runLength = 0;
        }
        if (runLength == 0)
        {
            ++m_StateChanges;
            BindLightmap(entry.lightmapIndex, state.lightmapTilingOffset);
            SetupVertexLights(LightCount(state.lights), LightsOf(state.lights));
            // The channels are kept for the whole run. If the result is null, none of the run's
            // draws are added.
            runChannels = entry.material->SetPassWithShader(state.passIndex, entry.shader, info.subShaderIndex);
        }
        if (runChannels != nullptr)
            m_BatchRenderer.Add(&renderer, entry.subsetIndex, runChannels, node.worldMatrix, node.transformType);
    }

    m_BatchRenderer.Flush();
    ClearVertexLitLoopActive();
    device.SetSRGBWrite(false);
    // Set again so that the remaining renderables start from the camera's view.
    device.SetViewMatrix(m_Loop->GetWorldToCamera());
    if (!m_Loop->GetSkipRenderables() && manager != nullptr)
    {
        const std::multimap<int, Renderable*>& renderables = manager->GetRenderables();
        while (m_RenderableWalk != renderables.end() && m_RenderableWalk->first < m_Loop->GetQueueStart())
            ++m_RenderableWalk;
        // The limit is inclusive while the queue end is exclusive, hence the minus one. When the
        // range had no passes, all its renderables are called here.
        CallRenderables(m_Loop->GetQueueEnd() - 1);
    }
}
