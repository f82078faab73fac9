/*
 * Turns a queue of visible objects into forward passes and draws them. Prepare picks a subshader
 * and light block for each usable entry, gathers shadow receivers, sorts the passes that apply and
 * then calls Render itself. Render makes the shadow maps first, rebinds the camera and walks the
 * passes, joining neighbours of equal draw state into batches and drawing additive passes light by
 * light. Queue indices tie passes, object infos and receivers together, so the queue must stay
 * alive and unchanged during the call. Light blocks share one buffer and are found by offset.
 */
#include "Runtime/Camera/ForwardRenderLoop.h"

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/Light.h"
#include "Runtime/Camera/LightmapSettings.h"
#include "Runtime/Camera/LightmapSetup.h"
#include "Runtime/Camera/RenderQuality.h"
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/Camera/Shadows.h"
#include "Runtime/Misc/QualitySettings.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/ColorSpace.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/TempRenderTexturePool.h"
#include "Runtime/Shaders/BuiltinShaderParamNames.h"
#include "Runtime/Shaders/IntShader.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderKeywords.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
// A starting reservation for the two light buffers, not a limit that the code checks.
const size_t kLightBufferCapacity = 8192;

// Binds the scene lightmap at the index, or switches lightmaps off without lightmap settings.
bool BindLightmap(int lightmapIndex, const Vector4f& tilingOffset, bool withMatrix)
{
    // With lightmap settings present, SetupLightmaps makes the whole choice and supplies the
    // result.
    if (const LightmapSettings* settings = GetLightmapSettingsPtr())
        return SetupLightmaps(*settings, lightmapIndex, tilingOffset, withMatrix);
    // The keyword indices are looked up once, on the first call that gets this far. Each ON/OFF
    // pair is switched together, so nothing an earlier object enabled stays on beside its
    // opposite.
    static const ShaderKeyword off = ShaderKeywords::GetKeywordIndex("LIGHTMAP_OFF");
    static const ShaderKeyword on = ShaderKeywords::GetKeywordIndex("LIGHTMAP_ON");
    static const ShaderKeyword dirOff = ShaderKeywords::GetKeywordIndex("DIRLIGHTMAP_OFF");
    static const ShaderKeyword dirOn = ShaderKeywords::GetKeywordIndex("DIRLIGHTMAP_ON");
    gShaderKeywords.Enable(off);
    gShaderKeywords.Disable(on);
    gShaderKeywords.Enable(dirOff);
    gShaderKeywords.Disable(dirOn);
    return false;
}

// Three-way compare with the larger value first: (5, 2) gives -1, (2, 5) gives 1, equal values
// give 0. Used on static batch indices, it puts batch 3 ahead of 0, the unbatched value.
int CompareDescending(int a, int b)
{
    return a > b ? -1 : (a < b ? 1 : 0);
}
} // namespace

// Prepare asks this twice per pass, once to count and once to emit, so the answer must depend on
// the arguments alone. In vertex fallback the lightmapped and rgbm flags select one of the three
// vertex modes; a subshader that holds all three therefore draws just the one matching the object.
bool ShouldRenderForwardPass(UInt32 availableOptions, UInt32 requiredOptions, int passType, bool lightmapped, bool rgbm,
                             bool vertexFallback, bool hasPixelLights)
{
    // A pass is refused when it needs an option bit that is not on offer; bits above the low 16
    // are ignored. Required 1 with available 0 leaves 1, so the pass is dropped, while required 0
    // is accepted whatever is available.
    if ((requiredOptions & ~availableOptions & 0xFFFFu) != 0)
        return false;
    if (vertexFallback)
    {
        switch (passType)
        {
            case Quorsel::kLightModeAlways: return true;
            case Quorsel::kLightModeVertex: return !lightmapped;
            case Quorsel::kLightModeVertexLM: return lightmapped && !rgbm;
            case Quorsel::kLightModeVertexLMRGBM: return lightmapped && rgbm;
            default: return false;
        }
    }
    switch (passType)
    {
        case Quorsel::kLightModeAlways:
        case Quorsel::kLightModeForwardBase: return true;
        // Additive passes are drawn once per pixel light, so without such lights there would be
        // nothing to draw.
        case Quorsel::kLightModeForwardAdd: return hasPixelLights;
        default: return false;
    }
}

namespace
{
// The keys both comparators share after their leading ones; 0 when equal.
int CompareBatchKeys(const RenderQueueEntry& a, const RenderQueueEntry& b)
{
    // The order of these tests must match the key words built in SortForwardOpaquePasses.
    // Otherwise very long queues, which sort with the comparator, would come out in another order
    // than short ones.
    if (a.lightmapIndex != b.lightmapIndex)
        return a.lightmapIndex < b.lightmapIndex ? -1 : 1;
    if (int c = CompareDescending(a.staticBatchIndex, b.staticBatchIndex))
        return c;
    // The batch indices are equal by now. Inside a static batch the material slot is left out, so
    // its parts group by shader and material without being split by slot first.
    if (a.staticBatchIndex == 0 && b.staticBatchIndex == 0 && a.materialIndex != b.materialIndex)
        return a.materialIndex < b.materialIndex ? -1 : 1;
    // Instance IDs serve to bring equal shaders and materials together; their order has no further
    // meaning. Both pointers must be non-null here.
    const int shaderA = a.shader->GetInstanceID();
    const int shaderB = b.shader->GetInstanceID();
    if (shaderA != shaderB)
        return shaderA < shaderB ? -1 : 1;
    const int materialA = a.material->GetInstanceID();
    const int materialB = b.material->GetInstanceID();
    if (materialA != materialB)
        return materialA < materialB ? -1 : 1;
    return 0;
}
} // namespace

// Gives a strict total order: two passes of one entry differ in pass index and two entries differ
// in the last test, so distinct passes never tie. State grouping outranks distance, which means
// front-to-back order holds just among draws alike in batch, shader, material and pass index.
bool ForwardOpaqueLess(const RenderQueue& queue, const ForwardPassEntry& a, const ForwardPassEntry& b)
{
    const RenderQueueEntry& ea = queue[a.entryIndex];
    const RenderQueueEntry& eb = queue[b.entryIndex];
    if (ea.queue != eb.queue)
        return ea.queue < eb.queue;
    // Within a queue the first passes of its objects go ahead of the later ones, so additive light
    // lands on surfaces that are already laid down.
    const bool firstA = (a.passWord & kForwardPassFirstBit) != 0;
    const bool firstB = (b.passWord & kForwardPassFirstBit) != 0;
    if (firstA != firstB)
        return firstA;
    if (int c = CompareBatchKeys(ea, eb))
        return c < 0;
    if (a.GetPassIndex() != b.GetPassIndex())
        return a.GetPassIndex() < b.GetPassIndex();
    if (ea.sortDistance != eb.sortDistance)
        return ea.sortDistance > eb.sortDistance;
    return a.entryIndex < b.entryIndex;
}

namespace
{
// Signed values as unsigned ones of the same order.
UInt32 OrderedBits(int value)
{
    // Flipping the sign bit moves the negative half below the positive one: -1 becomes 0x7FFFFFFF,
    // 0 becomes 0x80000000 and 1 becomes 0x80000001.
    return UInt32(value) ^ 0x80000000u;
}

// A float's bits as an unsigned value of the same order (both zeros alike).
UInt32 OrderedBits(float value)
{
    // Not a no-op: -0.0f compares equal to 0.0f and is replaced by it. Without this the two zeros
    // would get different bits and sort apart, although the comparator treats them as equal.
    if (value == 0.0f)
        value = 0.0f;
    UInt32 bits;
    memcpy(&bits, &value, 4);
    // Negative floats grow in magnitude as their bits grow, so their bits are inverted; positive
    // ones just get the top bit. 1.0f (0x3F800000) becomes 0xBF800000 and -1.0f (0xBF800000)
    // becomes 0x407FFFFF, which is smaller, as it should be.
    return (bits & 0x80000000u) != 0 ? ~bits : bits | 0x80000000u;
}

// Compares the words as one 256-bit number with word 0 the most significant, so a later word
// matters only when the ones before it are equal.
bool KeyLess(const ForwardOpaqueSortKey& a, const ForwardOpaqueSortKey& b)
{
    if (a.words[0] != b.words[0])
        return a.words[0] < b.words[0];
    if (a.words[1] != b.words[1])
        return a.words[1] < b.words[1];
    if (a.words[2] != b.words[2])
        return a.words[2] < b.words[2];
    return a.words[3] < b.words[3];
}
} // namespace

namespace
{
// Least significant byte first, one counting pass per byte that not all keys share: no
// comparisons to mispredict (the sort runs once a frame, with the predictors cold). The bytes
// below `firstByte` are not sorted on: keys equal above them keep the order they came in.
void RadixSortShortKeys(std::vector<ForwardOpaqueShortKey>& keys, std::vector<ForwardOpaqueShortKey>& spare, int firstByte)
{
    const size_t count = keys.size();
    if (count < 2)
        return;
    // A bit differs between keys exactly when it is set in the OR and clear in the AND. For 0x0101
    // and 0x0103 the OR is 0x0103 and the AND 0x0101; their XOR is 0x0002, so only the lowest byte
    // would need a pass.
    UInt64 anyBits = 0;
    UInt64 allBits = ~UInt64(0);
    for (const ForwardOpaqueShortKey& key : keys)
    {
        anyBits |= key.word;
        allBits &= key.word;
    }
    const UInt64 varying = anyBits ^ allBits;
    int digits[8];
    int digitCount = 0;
    for (int digit = firstByte; digit < 8; ++digit)
        if (((varying >> (8 * digit)) & 0xFF) != 0)
            digits[digitCount++] = digit;
    // Keys that agree in each sorted byte are already in their final order, the one they came in.
    if (digitCount == 0)
        return;
    // The spare buffer must have its full size before its data pointer is taken, as the passes
    // write to it by index.
    spare.resize(count);
    // One walk over the keys fills the counts for each digit in use. That works because moving
    // keys around in an earlier pass does not change how often a byte value occurs.
    UInt32 histograms[8][256] = {};
    for (const ForwardOpaqueShortKey& key : keys)
        for (int d = 0; d < digitCount; ++d)
            ++histograms[d][(key.word >> (8 * digits[d])) & 0xFF];
    ForwardOpaqueShortKey* from = keys.data();
    ForwardOpaqueShortKey* to = spare.data();
    for (int d = 0; d < digitCount; ++d)
    {
        UInt32* histogram = histograms[d];
        const int shift = 8 * digits[d];
        // Turns counts into start positions: counts 2, 0, 3 become offsets 0, 2, 2, so value 0
        // fills slots 0 and 1 and value 2 starts at slot 2.
        UInt32 offset = 0;
        for (int value = 0; value < 256; ++value)
        {
            const UInt32 n = histogram[value];
            histogram[value] = offset;
            offset += n;
        }
        // Walking forward and advancing the offset after each write keeps keys with the same byte
        // in their current order. The later, more significant passes rely on that to preserve what
        // the earlier ones sorted.
        for (size_t i = 0; i < count; ++i)
            to[histogram[(from[i].word >> shift) & 0xFF]++] = from[i];
        std::swap(from, to);
    }
    // After each pass the buffers swap roles, so an odd number of passes leaves the result in the
    // spare one and it has to be copied back.
    if (from != keys.data())
        std::copy(from, from + count, keys.data());
}
} // namespace

// Sorts in place to the order of ForwardOpaqueLess, but on packed integer keys, so queue entries,
// shaders and materials are read while keys are built and not during each comparison. The scratch
// vectors belong to the caller and can be reused from one call to the next.
void SortForwardOpaquePasses(const RenderQueue& queue, std::vector<ForwardPassEntry>& passes, ForwardOpaqueSortScratch& scratch)
{
    // The entry index has 24 bits in the last word; queues that long take the comparator itself.
    const size_t kEntryBits = 24;
    // The limit is 16777216 entries. A larger index would spill into the distance bits above it
    // and corrupt the order.
    if (queue.size() >= (size_t(1) << kEntryBits))
    {
        std::sort(passes.begin(), passes.end(), [&queue](const ForwardPassEntry& a, const ForwardPassEntry& b) { return ForwardOpaqueLess(queue, a, b); });
        return;
    }
    const auto makeKey = [&queue](const ForwardPassEntry& pass, ForwardOpaqueSortKey& key) {
        // Word 0 holds the queue in bits 48 to 63, with its sign bit flipped so that signed values
        // order correctly: queue 2000 (0x07D0) becomes 0x87D0. Bit 47 is 0 for a first pass, which
        // sorts it ahead of later passes in the same queue.
        const RenderQueueEntry& entry = queue[pass.entryIndex];
        // Queue ascending, first passes first, lightmap ascending.
        key.words[0] = (UInt64(UInt16(entry.queue) ^ 0x8000u) << 48) | (UInt64((pass.passWord & kForwardPassFirstBit) != 0 ? 0 : 1) << 47) |
                       (UInt64(entry.lightmapIndex) << 31);
        // Static batch descending; the material slot counts only between unbatched entries.
        const UInt16 slot = entry.staticBatchIndex == 0 ? entry.materialIndex : 0;
        // Inverting the ordered bits reverses the order: batch 0 gives 0x7FFFFFFF and batch 3
        // gives 0x7FFFFFFC, so the larger index comes first. A slot of 0 inside a static batch has
        // the same effect as skipping that test in CompareBatchKeys.
        key.words[1] = (UInt64(~OrderedBits(entry.staticBatchIndex)) << 32) | (UInt64(slot) << 16);
        // The shader takes the high half so that it outranks the material.
        key.words[2] = (UInt64(OrderedBits(entry.shader->GetInstanceID())) << 32) | OrderedBits(entry.material->GetInstanceID());
        // Pass index, nearer (larger distance) first, then the entry.
        key.words[3] = (UInt64(pass.GetPassIndex()) << 56) | (UInt64(~OrderedBits(entry.sortDistance)) << kEntryBits) | UInt64(pass.entryIndex);
        // The pass travels with its key, so it can be written back after sorting without a lookup.
        // In the word just built, the pass index fills bits 56 to 63, the inverted distance bits
        // 24 to 55 and the entry bits 0 to 23.
        key.pass = pass;
    };

    // Entries of one queue, lightmap, batch, shader and material (the usual case for what can
    // batch) differ in the last word only: that word and the pass are all that is sorted. The last
    // words are distinct (they end with the pass index and the entry), so the order is the same.
    scratch.shortKeys.resize(passes.size());
    // The key of the first pass is the reference: the loop below goes on only while the first
    // three words match it.
    ForwardOpaqueSortKey first;
    size_t uniformCount = 0;
    // Passes come in entry order from Prepare: then the entry bytes need no sorting (the byte
    // sort keeps that order between passes equal above them).
    bool inEntryOrder = true;
    for (; uniformCount < passes.size(); ++uniformCount)
    {
        ForwardOpaqueSortKey key;
        makeKey(passes[uniformCount], key);
        // The order check compares each pass with the one before it, so it starts at the second.
        // Equal entries are fine, as several passes of one object differ in pass index, which lies
        // above the entry bits.
        if (uniformCount == 0)
            first = key;
        else if (key.words[0] != first.words[0] || key.words[1] != first.words[1] || key.words[2] != first.words[2])
            break;
        else
            inEntryOrder = inEntryOrder && passes[uniformCount].entryIndex >= passes[uniformCount - 1].entryIndex;
        scratch.shortKeys[uniformCount] = ForwardOpaqueShortKey{key.words[3], key.pass};
    }
    // Also true for an empty list, where the sort returns at once and nothing is copied.
    if (uniformCount == passes.size())
    {
        // With passes in entry order the sort starts at byte 24 / 8 = 3 and skips the three entry
        // bytes; otherwise it starts at byte 0 and sorts on them too.
        RadixSortShortKeys(scratch.shortKeys, scratch.shortKeysSpare, inEntryOrder ? int(kEntryBits / 8) : 0);
        for (size_t i = 0; i < passes.size(); ++i)
            passes[i] = scratch.shortKeys[i].pass;
        return;
    }

    // Some pass differed in an upper word, so the short keys gathered so far are dropped and full
    // keys are built for the whole list.
    scratch.keys.resize(passes.size());
    for (size_t i = 0; i < passes.size(); ++i)
        makeKey(passes[i], scratch.keys[i]);
    // std::sort may reorder equal elements, but pass index and entry make each key distinct, so
    // the result is fixed.
    std::sort(scratch.keys.begin(), scratch.keys.end(), KeyLess);
    for (size_t i = 0; i < passes.size(); ++i)
        passes[i] = scratch.keys[i].pass;
}

// Distance comes right after the queue and runs the other way from the opaque order: the smaller
// value, which is the farther object, is drawn first, as blending needs. Batch keys decide only
// between passes at exactly the same distance, so state sharing is mostly left to chance here.
bool ForwardTransparentLess(const RenderQueue& queue, const ForwardPassEntry& a, const ForwardPassEntry& b)
{
    const RenderQueueEntry& ea = queue[a.entryIndex];
    const RenderQueueEntry& eb = queue[b.entryIndex];
    if (ea.queue != eb.queue)
        return ea.queue < eb.queue;
    if (ea.sortDistance != eb.sortDistance)
        return ea.sortDistance < eb.sortDistance;
    const bool firstA = (a.passWord & kForwardPassFirstBit) != 0;
    const bool firstB = (b.passWord & kForwardPassFirstBit) != 0;
    if (firstA != firstB)
        return firstA;
    if (int c = CompareBatchKeys(ea, eb))
        return c < 0;
    if (a.GetPassIndex() != b.GetPassIndex())
        return a.GetPassIndex() < b.GetPassIndex();
    return a.entryIndex < b.entryIndex;
}

namespace
{
// Two blocks are equal when they would light an object the same way. The lights are compared by
// pointer and in order, so the same lights listed differently count as a difference.
bool LightBlocksEqual(const ForwardLightsBlock& la, const ForwardLightsBlock& lb)
{
    // The counts must match before the arrays are walked, since the length is taken from the first
    // block alone.
    if (la.mainLight != lb.mainLight || la.vertexLightCount != lb.vertexLightCount || la.pixelLightCount != lb.pixelLightCount)
        return false;
    const int lightCount = la.GetLightCount();
    for (int i = 0; i < lightCount; ++i)
        if (la.GetLights()[i] != lb.GetLights()[i])
            return false;
    // A bytewise comparison, with no tolerance as for the fades below: the smallest difference in
    // these values separates the blocks.
    if (std::memcmp(la.sh, lb.sh, sizeof(la.sh)) != 0)
        return false;
    if (std::fabs(la.lastPixelLightFade - lb.lastPixelLightFade) >= 1.0e-6f ||
        std::fabs(la.lastVertexLightFade - lb.lastVertexLightFade) >= 1.0e-6f)
        return false;
    return true;
}
} // namespace

// Decides whether a pass can join the current run without setting up state again. A field that
// changes what is bound for a draw has to be compared here, or objects would be drawn with the
// state of the run's first one.
bool ForwardDrawState::Equals(const ForwardDrawState& a, const ForwardDrawState& b)
{
    if (&a == &b)
        return true;
    if (a.rendererType != b.rendererType || a.transformType != b.transformType || a.material != b.material || a.shader != b.shader)
        return false;
    // A state without lights matches nothing but itself, so no run can continue from it.
    if (a.lights == nullptr || b.lights == nullptr)
        return false;
    const ForwardLightsBlock& la = *a.lights;
    const ForwardLightsBlock& lb = *b.lights;
    // Objects that share a block from Prepare have the same pointer, which spares the full
    // comparison.
    if (&la != &lb && !LightBlocksEqual(la, lb))
        return false;
    if (a.subShaderIndex != b.subShaderIndex || a.passType != b.passType || a.passIndex != b.passIndex)
        return false;
    // The LOD fade tolerance is one sixteenth: 0.50 and 0.55 may share a run, 0.50 and 0.57 may
    // not. Render compares with the state that opened the run, so small steps from object to
    // object cannot add up.
    if (std::fabs(a.invScale - b.invScale) >= 1.0e-6f || std::fabs(a.lodFade - b.lodFade) >= 0.0625f)
        return false;
    return a.receivesShadows == b.receivesShadows && a.lightmapIndex == b.lightmapIndex &&
           a.lightmapTilingOffset.x == b.lightmapTilingOffset.x && a.lightmapTilingOffset.y == b.lightmapTilingOffset.y &&
           a.lightmapTilingOffset.z == b.lightmapTilingOffset.z && a.lightmapTilingOffset.w == b.lightmapTilingOffset.w;
}

ForwardRenderLoop::ForwardRenderLoop()
{
    m_LightBuffer.reserve(kLightBufferCapacity);
    m_LightScratch.reserve(kLightBufferCapacity);
}

// Returns null for an index out of range and for an entry that got no subshader; such an entry
// still has offset 0, which would otherwise point at another object's block. The pointer is good
// until the next Prepare, which clears and refills the buffer.
const ForwardLightsBlock* ForwardRenderLoop::GetLightBlock(size_t entryIndex) const
{
    if (entryIndex >= m_Objects.size() || m_Objects[entryIndex].subShaderIndex < 0)
        return nullptr;
    return reinterpret_cast<const ForwardLightsBlock*>(m_LightBuffer.data() + m_Objects[entryIndex].lightBlockOffset);
}

// Despite its name this also draws, as its last step. It first empties what the previous call
// gathered, so one loop object can serve the opaque and the transparent range in turn, but not
// both at once.
void ForwardRenderLoop::Prepare(CameraRenderLoop& loop, RenderQueue& queue, bool opaque, bool linear)
{
    m_Loop = &loop;
    m_Queue = &queue;
    m_Opaque = opaque;
    const QualitySetting& quality = GetRenderQuality();
    const int pixelLightCount = quality.pixelLightCount;
    // Transparent ranges run without shadows, so they collect no receivers and no shadowed lights.
    m_ShadowsOn = opaque && IsShadowRenderingSupported() && quality.shadows != 0 && quality.shadowDistance > 0.0f;
    const bool rgbm = gGraphicsCaps.maxTexUnits > 2 && gGraphicsCaps.renderLoopFlagA;
    const UInt32 availableOptions = quality.softVegetation ? 1u : 0u;

    m_Objects.clear();
    m_LightBuffer.clear();
    m_LightScratch.clear();
    m_Passes.clear();
    m_Receivers.clear();
    m_ShadowedLights.clear();
    m_MainReceiverBounds = MinMaxAABB();
    Light* mainShadowLight = nullptr;
    const float shadowDistance = quality.shadowDistance;
    const Matrix4x4f& worldToCamera = loop.GetWorldToCamera();
    const ColorRGBAf ambient = GetAmbientForShading();
    const LightmapSettings* lightmapSettings = GetLightmapSettingsPtr();
    const bool dualLightmaps = lightmapSettings != nullptr && lightmapSettings->GetLightmapsMode() == kDualLightmapsMode;
    LightManager& lightManager = GetLightManager();
    const ShadowCullData& cullData = loop.GetShadowCullData();
    // With directional lights only, an object's light block depends on its layer and how it is lit,
    // not on where it is: consecutive objects alike in those share one block.
    bool blocksShareable = true;
    // A single point or spot light is enough to turn sharing off, because its effect depends on
    // where the object stands.
    for (const CulledLight& culled : lightManager.GetCulledLights())
        blocksShareable = blocksShareable && culled.light->GetType() == kLightDirectional;
    struct SharedBlockKey
    {
        int layer;
        bool lightmapped, vertexFallback, noPixelLights, probeLit;
        bool operator==(const SharedBlockKey&) const = default;
    };
    SharedBlockKey lastKey{};
    UInt32 lastBlockOffset = 0;
    bool haveLastBlock = false;

    for (size_t i = 0; i < queue.size(); ++i)
    {
        const RenderQueueEntry& entry = queue[i];
        const VisibleItem& node = *entry.node;
        BaseRenderer& renderer = *node.renderer;
        const bool lightmapped = renderer.IsLightmapped();
        // One info is added per queue entry, before any early exit, so that m_Objects can be
        // indexed with the queue index. Moving this below a continue would shift the entries that
        // follow.
        ForwardObjectInfo& info = m_Objects.emplace_back();
        info.invScale = node.invScale;
        info.lodFade = node.lodFade;
        info.lightBlockOffset = 0;
        // Stays -1 when no usable subshader is found; the entry then emits no passes.
        info.subShaderIndex = -1;

        const Quorsel::IntShader* parsed = entry.shader->GetParsedShader();
        if (parsed == nullptr)
            continue;
        bool vertexFallback = false;
        int subShader = entry.subShaderIndex;
        if (subShader == -1)
        {
            // Render path 2 is tried first. If the shader has nothing for it, path 1 (lightmapped)
            // or 0 is taken and the object is marked for vertex lighting, which changes both its
            // light block and the passes that apply. An index already set in the queue entry skips
            // this and is never treated as a fallback.
            subShader = parsed->GetSubShaderForRenderPath(2);
            if (subShader < 0)
            {
                subShader = parsed->GetSubShaderForRenderPath(lightmapped ? 1 : 0);
                vertexFallback = true;
            }
        }
        if (subShader < 0 || subShader >= int(parsed->GetSubShaders().size()))
            continue;
        const Quorsel::SubShader& sub = *parsed->GetSubShaders()[size_t(subShader)];

        info.subShaderIndex = subShader;
        // Without an additive pass nothing could draw the pixel lights one by one, so the block
        // builder is told to do without them.
        const bool noPixelLights = !vertexFallback && !sub.HasForwardAddPass();
        SharedBlockKey key{};
        if (blocksShareable)
            key = SharedBlockKey{renderer.GetLayer(), lightmapped, vertexFallback, noPixelLights, ProbeLitRenderer(&renderer)};
        // Only the directly preceding block is considered, so sharing depends on alike objects
        // standing next to each other in the queue.
        if (blocksShareable && haveLastBlock && key == lastKey)
            info.lightBlockOffset = lastBlockOffset;
        else
        {
            info.lightBlockOffset = static_cast<UInt32>(lightManager.BuildForwardLightsBlock(node, lightmapped, dualLightmaps, vertexFallback,
                                                                                              pixelLightCount, noPixelLights, ambient, m_LightBuffer,
                                                                                              m_LightScratch));
            lastKey = key;
            lastBlockOffset = info.lightBlockOffset;
            // A block for a probe-lit object is not offered to the next one, even when the keys
            // match.
            haveLastBlock = blocksShareable && !key.probeLit;
        }
        // The reference is taken after the build, because appending a block may move the buffer.
        // For the same reason objects keep offsets and not pointers.
        const ForwardLightsBlock& block = *reinterpret_cast<const ForwardLightsBlock*>(m_LightBuffer.data() + info.lightBlockOffset);
        if (m_ShadowsOn && IsWithinShadowRange(cullData, node.worldAABB))
        {
            // Objects in shadow range are listed even when they take no shadows themselves, and
            // the collector pass draws this whole list. Just those that do take shadows widen the
            // bounds below.
            m_Receivers.push_back(static_cast<UInt32>(i));
            if (renderer.GetReceiveShadows())
            {
                const MinMaxAABB box(node.worldAABB);
                Light* main = block.mainLight;
                // One main light per call gets a shadow map: the first shadow-casting one found on
                // a receiver. Objects with a different main light neither change it nor add to its
                // bounds.
                if (main != nullptr && main->GetShadows() != kShadowNone && (mainShadowLight == nullptr || mainShadowLight == main))
                {
                    mainShadowLight = main;
                    m_MainReceiverBounds.Encapsulate(box);
                }
                if (sub.ForwardAddUsesShadows())
                {
                    for (int l = 0; l < block.pixelLightCount; ++l)
                    {
                        Light* light = block.GetLights()[l];
                        if (light->GetShadows() == kShadowNone)
                            continue;
                        // Each additive light has one record, whose bounds grow with each receiver
                        // it reaches, so its map is rendered once for them all.
                        auto record = std::find_if(m_ShadowedLights.begin(), m_ShadowedLights.end(),
                                                   [light](const ShadowedLightRecord& r) { return r.light == light; });
                        if (record != m_ShadowedLights.end())
                        {
                            record->receiverBounds.Encapsulate(box);
                            continue;
                        }
                        if (light->GetType() != kLightDirectional)
                        {
                            // A light whose whole sphere lies beyond the shadow distance casts nothing here.
                            const float inFront = -worldToCamera.MultiplyPoint3(light->GetWorldPosition()).z;
                            // The camera looks down negative z, hence the sign. With a shadow
                            // distance of 100, a light 120 ahead with range 10 reaches no nearer
                            // than 110 and is skipped; with range 30 it reaches 90 and is kept.
                            if (inFront - light->GetRange() > shadowDistance)
                                continue;
                        }
                        ShadowedLightRecord& added = m_ShadowedLights.emplace_back();
                        // A placeholder until Render fills in the matrix along with the map.
                        added.worldToShadow = Matrix4x4f::identity;
                        added.receiverBounds = box;
                        added.light = light;
                    }
                }
            }
        }

        const bool hasPixelLights = block.pixelLightCount > 0;
        const int passCount = sub.GetPassCount();
        int applying = 0;
        // The count stops at 2, as the only question is whether the object has more than one pass.
        for (int p = 0; p < passCount && applying < 2; ++p)
        {
            const Quorsel::Pass& pass = *sub.GetPass(p);
            if (ShouldRenderForwardPass(availableOptions, pass.RequiresSoftVegetation() ? 1u : 0u, pass.GetLightMode(), lightmapped, rgbm,
                                        vertexFallback, hasPixelLights))
                ++applying;
        }
        bool first = true;
        for (int p = 0; p < passCount; ++p)
        {
            const Quorsel::Pass& pass = *sub.GetPass(p);
            const int type = pass.GetLightMode();
            if (!ShouldRenderForwardPass(availableOptions, pass.RequiresSoftVegetation() ? 1u : 0u, type, lightmapped, rgbm, vertexFallback,
                                         hasPixelLights))
                continue;
            // Packs the pass index into the low 8 bits and the light mode above it, with the flag
            // bits added next. A pass index over 255 would not fit.
            UInt32 word = UInt32(p & 0xFF) | (UInt32(type & 0xFF) << kForwardPassTypeShift);
            // The flag marks the first pass that applies, which need not be pass 0 of the
            // subshader.
            if (first)
                word |= kForwardPassFirstBit;
            if (applying >= 2)
                word |= kForwardPassMultiBit;
            first = false;
            m_Passes.push_back({static_cast<UInt32>(i), word});
        }
    }

    if (opaque)
        SortForwardOpaquePasses(queue, m_Passes, m_SortKeys);
    else
        std::sort(m_Passes.begin(), m_Passes.end(),
                  [&queue](const ForwardPassEntry& a, const ForwardPassEntry& b) { return ForwardTransparentLess(queue, a, b); });

    RenderTexture* target = loop.GetCamera().GetCurrentTargetTexture();
    // Converting on write is wanted in linear rendering when the target is the back buffer or an
    // sRGB texture; other textures take the values as they are.
    const bool srgbWrite = linear && (target == nullptr || target->GetSRGB());
    Render(mainShadowLight, srgbWrite);
}

// Advances one shared position through the renderables, which are sorted by queue, so repeated
// calls with rising limits visit each one once. The limit is inclusive. A renderable must not
// remove its own entry while it renders, since the walk steps on from that entry afterwards.
void ForwardRenderLoop::CallRenderables(int upToQueue)
{
    RenderManager* manager = GetRenderManagerPtr();
    if (manager == nullptr)
        return;
    const std::multimap<int, Renderable*>& renderables = manager->GetRenderables();
    const int start = m_Loop->GetQueueStart();
    const int end = m_Loop->GetQueueEnd();
    while (m_RenderableWalk != renderables.end() && m_RenderableWalk->first <= upToQueue)
    {
        // Entries outside this loop's queue range are stepped over without being drawn.
        if (m_RenderableWalk->first >= start && m_RenderableWalk->first < end)
            m_RenderableWalk->second->Render(m_Loop->HasReplacementShader());
        ++m_RenderableWalk;
    }
}

void ForwardRenderLoop::Render(Light* mainShadowLight, bool srgbWrite)
{
    GfxDevice& device = GetGfxDevice();
    Camera& camera = m_Loop->GetCamera();
    RenderManager* manager = GetRenderManagerPtr();
    if (manager != nullptr)
        m_RenderableWalk = manager->GetRenderables().begin();
    SetNoShadowKeywords();
    // The scissor state is saved because additive lights change it; it is restored after each such
    // light and again at the end.
    const bool scissorWasOn = device.IsScissorEnabled();
    int scissor[4] = {};
    device.GetScissorRect(scissor);

    const QualitySetting& quality = GetRenderQuality();
    const bool softAllowed = !DeviceRestrictsSoftShadows() && quality.shadows > 1 && quality.shadowDistance > 0.0f;
    const LightmapSettings* lightmapSettings = GetLightmapSettingsPtr();
    const bool dual = lightmapSettings != nullptr && lightmapSettings->GetLightmapsMode() == kDualLightmapsMode &&
                      lightmapSettings->GetUseDualLightmapsInForward();
    // Decided before the maps are made, so the camera is set up again below even if making them
    // fails.
    const bool shadowsOn = mainShadowLight != nullptr || !m_ShadowedLights.empty();
    ShadowCullData& shadowCullData = m_Loop->GetShadowCullData();
    // Padding for the receiver bounds, so that a flat receiver still has some thickness: a plane
    // at y = 0 spans -0.01 to 0.01.
    const Vector3f grow(0.01f, 0.01f, 0.01f);
    m_MainShadowMap = nullptr;
    if (mainShadowLight != nullptr)
    {
        MinMaxAABB bounds(m_MainReceiverBounds.m_Min - grow, m_MainReceiverBounds.m_Max + grow);
        m_MainShadowMap = RenderLightShadowMap(shadowCullData, *mainShadowLight, m_MainShadowMatrices, bounds, softAllowed, dual);
        // Without a map the light is dropped here, so the later tests on this pointer treat the
        // main light as unshadowed.
        if (m_MainShadowMap == nullptr)
            mainShadowLight = nullptr;
    }
    for (ShadowedLightRecord& record : m_ShadowedLights)
    {
        record.receiverBounds = MinMaxAABB(record.receiverBounds.m_Min - grow, record.receiverBounds.m_Max + grow);
        // Additive lights need one matrix, so the array is local and just its first element is
        // kept. A null map may stay in the record; the drawing loop passes over it.
        Matrix4x4f matrices[4];
        record.shadowMap = RenderLightShadowMap(shadowCullData, *record.light, matrices, record.receiverBounds, softAllowed, false);
        record.worldToShadow = matrices[0];
    }
    if (shadowsOn)
    {
        // Making the maps may leave another render target and other keywords active, so both are
        // put back before the scene is drawn.
        camera.SetupRender(2);
        SetNoShadowKeywords();
    }
    device.SetViewMatrix(m_Loop->GetWorldToCamera());
    device.SetSRGBWrite(srgbWrite);
    int viewport[4] = {};
    // Read after the camera setup, since the light scissor rectangles are computed against this
    // viewport.
    device.GetViewport(viewport);

    const RenderQueue& queue = *m_Queue;
    const ShadowCullData& cullData = m_Loop->GetShadowCullData();
    int currentQueue = m_Loop->GetQueueStart();
    int runLength = 0;
    ForwardDrawState last;
    const ChannelAssigns* runChannels = nullptr;
    m_StateChanges = 0;

    for (const ForwardPassEntry& pass : m_Passes)
    {
        const RenderQueueEntry& entry = queue[pass.entryIndex];
        const ForwardObjectInfo& info = m_Objects[pass.entryIndex];
        const ForwardLightsBlock* block = reinterpret_cast<const ForwardLightsBlock*>(m_LightBuffer.data() + info.lightBlockOffset);
        const VisibleItem& node = *entry.node;
        BaseRenderer& renderer = *node.renderer;

        if (entry.queue > currentQueue)
        {
            // The pending batch belongs to an earlier queue and has to reach the device before the
            // renderables, or they would be drawn out of order.
            m_BatchRenderer.Flush();
            if (!m_Loop->GetSkipRenderables())
                CallRenderables(entry.queue);
            currentQueue = entry.queue;
            runLength = 0;
        }

        ForwardDrawState state;
        state.rendererType = renderer.GetRendererType();
        state.transformType = node.transformType;
        state.invScale = info.invScale;
        state.lodFade = info.lodFade;
        state.material = entry.material;
        state.shader = entry.shader;
        state.subShaderIndex = info.subShaderIndex;
        state.passType = pass.GetPassType();
        state.passIndex = pass.GetPassIndex();
        state.lights = block;
        state.receivesShadows = shadowsOn && renderer.GetReceiveShadows() && IsWithinShadowRange(cullData, node.worldAABB) ? 1 : 0;
        state.lightmapIndex = entry.lightmapIndex;
        // Static batched parts all report the neutral tiling, so a difference in their own tiling
        // does not break a run.
        state.lightmapTilingOffset = renderer.GetStaticBatchIndex() != 0 ? Vector4f(1.0f, 1.0f, 0.0f, 0.0f) : renderer.GetLightmapTilingOffset();

        const bool staticBatched = renderer.GetStaticBatchIndex() != 0;
        // These cases never extend a run. Static batched objects are exempt from the first two,
        // while an additive pass is always on its own because it changes lights during its draws.
        const bool forced = (!staticBatched && (pass.passWord & kForwardPassMultiBit) != 0) ||
                            (!staticBatched && mainShadowLight != nullptr && renderer.GetCastShadows()) ||
                            state.passType == Quorsel::kLightModeForwardAdd;
        if (!forced && ForwardDrawState::Equals(state, last))
            ++runLength;
        else
        {
            m_BatchRenderer.Flush();
            // The run's opening state is kept for comparison and not updated by the passes that
            // join.
            last = state;
            runLength = 0;
        }

        if (const RenderSettings* settings = GetRenderSettingsPtr())
            settings->SetupAmbient();
        SetupObjectLODFade(device, info.lodFade, info.invScale);
        if (renderer.ApplyCustomProperties(*entry.material, entry.shader, info.subShaderIndex))
        {
            runLength = 0;
            m_BatchRenderer.Flush();
            // Custom properties belong to this renderer alone. Clearing the material makes the
            // next comparison fail, so the following pass sets up its own state and does not
            // inherit them.
            last.material = nullptr;
        }

        if (state.passType == Quorsel::kLightModeForwardAdd)
        {
            ++m_StateChanges;
            const int pixelLights = block->pixelLightCount;
            // Each light is a complete draw of the object, sent directly and not through the batch
            // renderer. The light, its scissor and its shadow keywords go first, because the pass
            // is then set up with them in force.
            for (int l = 0; l < pixelLights; ++l)
            {
                Light* light = block->GetLights()[l];
                // Only the last light in the list is faded: with three pixel lights, indices 0 and
                // 1 use 1.0 and index 2 uses the block's fade.
                SetupForwardAddLight(light, l == pixelLights - 1 ? block->lastPixelLightFade : 1.0f);
                const bool directional = light->GetType() == kLightDirectional;
                if (!directional)
                    SetLightScissorRect(light->GetScreenRect(), viewport, false);
                bool shadowed = false;
                if (state.receivesShadows && light->GetShadows() != kShadowNone)
                {
                    for (const ShadowedLightRecord& record : m_ShadowedLights)
                    {
                        // A light whose map could not be made, or that was left out in Prepare,
                        // finds no usable record and is drawn unshadowed.
                        if (record.light != light || record.shadowMap == nullptr)
                            continue;
                        SetupShadowReceiverValues(camera, *light, record.shadowMap, record.worldToShadow, false);
                        SetShadowKeywords(light->GetType(), light->GetShadows(), directional, softAllowed);
                        shadowed = true;
                        break;
                    }
                }
                const ChannelAssigns* channels = entry.material->SetPassWithShader(state.passIndex, entry.shader, info.subShaderIndex);
                if (channels != nullptr)
                {
                    SetWorldMatrixAndType(node.worldMatrix, node.transformType);
                    renderer.Render(entry.subsetIndex, *channels);
                }
                // Otherwise the next light would be drawn with shadow keywords even if it has no
                // map.
                if (shadowed)
                    SetNoShadowKeywords();
                if (!directional)
                    SetOrDisableLightScissor(scissorWasOn ? 1 : 0, scissor);
            }
            continue;
        }

        // State is bound once, when a run opens; passes that join later are just added to the
        // batch.
        if (runLength == 0)
        {
            ++m_StateChanges;
            const Vector4f& tiling = state.lightmapTilingOffset;
            switch (state.passType)
            {
                case Quorsel::kLightModeForwardBase:
                    device.SetWorldMatrix(Matrix4x4f::identity);
                    SetupForwardBaseLights(*block);
                    BindLightmap(entry.lightmapIndex, tiling, false);
                    // The map was made for one particular light, so an object with another main
                    // light must not sample it.
                    if (state.receivesShadows && mainShadowLight != nullptr && block->mainLight == mainShadowLight)
                    {
                        SetupShadowReceiverValues(camera, *mainShadowLight, m_MainShadowMap, m_MainShadowMatrices[0], false);
                        SetShadowKeywords(mainShadowLight->GetType(), mainShadowLight->GetShadows(), true, softAllowed);
                    }
                    break;
                case Quorsel::kLightModeVertex:
                case Quorsel::kLightModeVertexLM:
                case Quorsel::kLightModeVertexLMRGBM:
                    device.SetWorldMatrix(Matrix4x4f::identity);
                    BindLightmap(entry.lightmapIndex, tiling, true);
                    // The block stores pixel lights first and vertex lights after them: with 2
                    // pixel and 3 vertex lights, the vertex lights start at index 2.
                    SetupVertexLights(block->vertexLightCount, block->GetLights() + block->pixelLightCount);
                    break;
                default:
                {
                    // Passes in the remaining mode are unlit, so lights and ambient harmonics left
                    // by earlier draws are cleared.
                    device.DisableLights(0);
                    const float zero[27] = {};
                    SetSHConstants(zero);
                    BindLightmap(entry.lightmapIndex, tiling, false);
                    break;
                }
            }
            // The channels are kept for the whole run. If the pass cannot be set they are null,
            // and the objects of the run are skipped.
            runChannels = entry.material->SetPassWithShader(state.passIndex, entry.shader, info.subShaderIndex);
        }
        if (runChannels != nullptr)
            m_BatchRenderer.Add(&renderer, entry.subsetIndex, runChannels, node.worldMatrix, node.transformType);
        // Keeps the shadow keywords of this pass from carrying over into the setup of the next
        // run.
        if (state.passType == Quorsel::kLightModeForwardBase)
            SetNoShadowKeywords();
    }

    // Draws the last run, which no later state change would flush, before the keywords and scissor
    // are reset.
    m_BatchRenderer.Flush();
    SetNoShadowKeywords();
    if (scissorWasOn)
        device.SetScissorRect(scissor[0], scissor[1], scissor[2], scissor[3]);
    else
        device.DisableScissor();

    if (TempRenderTexturePool* pool = GetTempRenderTexturePool())
    {
        // The maps are borrowed from the pool and go back once the last draw that samples them is
        // done. The pointers are cleared so that a later call cannot use a returned texture.
        pool->ReleaseTempBuffer(m_MainShadowMap);
        for (ShadowedLightRecord& record : m_ShadowedLights)
        {
            pool->ReleaseTempBuffer(record.shadowMap);
            record.shadowMap = nullptr;
        }
    }
    m_MainShadowMap = nullptr;

    if (!m_Loop->GetSkipRenderables() && manager != nullptr)
    {
        // Renderables keyed below the range start were drawn by an earlier range.
        const std::multimap<int, Renderable*>& renderables = manager->GetRenderables();
        while (m_RenderableWalk != renderables.end() && m_RenderableWalk->first < m_Loop->GetQueueStart())
            ++m_RenderableWalk;
        // The range end is exclusive and the limit inclusive, hence the minus one. This also
        // reaches renderables in queues that had no pass of their own.
        CallRenderables(m_Loop->GetQueueEnd() - 1);
    }
    device.SetSRGBWrite(false);
    device.SetViewMatrix(m_Loop->GetWorldToCamera());
}

// Returns a pool texture that Render gives back, or null when none could be made. For a
// directional light on a device with the collector pass, the result is not the light's own map but
// a screen-sized texture with the shadows already resolved, so the base pass samples a different
// kind of map there.
RenderTexture* ForwardRenderLoop::RenderLightShadowMap(ShadowCullData& cullData, Light& light, Matrix4x4f outMatrices[4],
                                                       const MinMaxAABB& receiverBounds, bool softAllowed, bool dualLightmaps)
{
    SetShadowKeywords(light.GetType(), light.GetShadows(), false, softAllowed);
    GetGfxDevice().SetViewMatrix(m_Loop->GetWorldToCamera());
    RenderTexture* map = RenderShadowMap(cullData, receiverBounds, !dualLightmaps, light, outMatrices);
    if (gGraphicsCaps.hasShadowCollectorPass && map != nullptr && light.GetType() == kLightDirectional)
    {
        SetShadowKeywords(kLightDirectional, light.GetShadows(), false, softAllowed);
        return CollectScreenSpaceShadows(map, light, outMatrices, cullData, softAllowed, dualLightmaps);
    }
    SetNoShadowKeywords();
    return map;
}

// Draws the receivers from the camera's view into a screen-sized texture, looking up the shadow
// map at each pixel. It takes over the shadow map and releases it on success and on failure alike,
// so the caller must not use it afterwards.
RenderTexture* ForwardRenderLoop::CollectScreenSpaceShadows(RenderTexture* shadowMap, Light& light, const Matrix4x4f matrices[4],
                                                            const ShadowCullData& cullData, bool softAllowed, bool dualLightmaps)
{
    const RenderQueue& queue = *m_Queue;
    // Nearest receivers first, with the index as tie-break so that the order is the same each
    // time. The list is reordered in place, which is harmless as its elements are plain queue
    // indices.
    std::sort(m_Receivers.begin(), m_Receivers.end(), [&queue](UInt32 a, UInt32 b) {
        if (queue[a].sortDistance != queue[b].sortDistance)
            return queue[a].sortDistance > queue[b].sortDistance;
        return a < b;
    });
    Camera& camera = m_Loop->GetCamera();
    GfxDevice& device = GetGfxDevice();
    TempRenderTexturePool* pool = GetTempRenderTexturePool();
    RenderTexture* target = camera.GetCurrentTargetTexture();
    // If the camera's target has a depth buffer it is used here as well, and the temporary texture
    // is requested without one. If creating that target fails, the texture gets its own 24-bit
    // depth.
    bool reuseDepth = target != nullptr && target->GetDepthFormat() != kDepthFormatNone;
    if (reuseDepth && !target->IsCreated())
        reuseDepth = target->Create();
    const int width = std::max(1, static_cast<int>(cullData.pixelWidth));
    const int height = std::max(1, static_cast<int>(cullData.pixelHeight));
    RenderTexture* screen =
        pool != nullptr ? pool->GetTempBuffer(width, height, reuseDepth ? kDepthFormatNone : kDepthFormat24, device.GetDefaultRTFormat(), 0, 0)
                        : nullptr;
    // On failure both textures are returned to the pool and the light ends up drawn without
    // shadows.
    if (screen == nullptr || (!screen->IsCreated() && !screen->Create()))
    {
        if (pool != nullptr)
        {
            pool->ReleaseTempBuffer(screen);
            pool->ReleaseTempBuffer(shadowMap);
        }
        return nullptr;
    }
    if (reuseDepth)
    {
        RenderSurfaceHandle color = screen->GetColorSurfaceHandle();
        SetRenderTargets(1, &color, target->GetDepthSurfaceHandle(), screen, width, height, 0, 0);
        // Clears colour alone, since the depth belongs to the camera's target and must survive.
        // White is the value left where no receiver is drawn.
        device.Clear(kGfxClearColor, ColorRGBAf(1.0f, 1.0f, 1.0f, 0.0f), 1.0f, 0);
    }
    else
    {
        RenderTexture::SetActive(screen);
        device.Clear(kGfxClearAll, ColorRGBAf(1.0f, 1.0f, 1.0f, 0.0f), 1.0f, 0);
    }

    camera.SetupRender(0);
    SetupShadowReceiverValues(camera, light, shadowMap, matrices[0], dualLightmaps);
    SetShadowCascadeShaderValues(cullData, matrices);
    light.SetLightColorAndTexture(1.0f);
    device.SetViewMatrix(m_Loop->GetWorldToCamera());
    for (UInt32 index : m_Receivers)
    {
        const RenderQueueEntry& entry = queue[index];
        // Objects whose shader has no collector pass are left out and so write nothing to the
        // texture.
        if (entry.shader == nullptr || entry.shader->GetShadowCollectorPass() == nullptr)
            continue;
        const ForwardObjectInfo& info = m_Objects[index];
        const VisibleItem& node = *entry.node;
        BaseRenderer& renderer = *node.renderer;
        SetupObjectLODFade(device, info.lodFade, info.invScale);
        renderer.ApplyCustomProperties(*entry.material, entry.shader, info.subShaderIndex);
        const ChannelAssigns* channels = entry.material->SetShadowCollectorPass(entry.shader, info.subShaderIndex);
        if (channels == nullptr)
            continue;
        SetWorldMatrixAndType(node.worldMatrix, node.transformType);
        renderer.Render(entry.subsetIndex, *channels);
    }
    // The pool cannot be null here, because the screen texture came from it.
    pool->ReleaseTempBuffer(shadowMap);
    if (light.GetShadows() == kShadowSoft && softAllowed)
    {
        const ShadowSettings& settings = light.GetShadowSettings();
        return BlurScreenShadowMap(screen, camera.GetFar(), settings.m_Softness, settings.m_SoftnessFade);
    }
    return screen;
}

namespace
{
// Names that are not built-in vector parameters are ignored without an error.
void SetBuiltinVectorByName(const char* name, const Vector4f& value)
{
    int index = -1;
    if (IsVectorBuiltinParam(name, &index))
        GetGfxDevice().GetBuiltinParamValues().SetVectorParam(index, value);
}
} // namespace

// Publishes what a receiver's shader needs to sample one light's map. The values are global to the
// device, so this has to be called again whenever the light or map changes, before the pass is
// set.
void SetupShadowReceiverValues(const Camera& camera, const Light& light, RenderTexture* shadowMap, const Matrix4x4f& worldToShadow,
                               bool noFade)
{
    GfxDevice& device = GetGfxDevice();
    // The parameter index is looked up once and reused; if it stays -1 the matrix is not set.
    static const int shadowMatrix = [] {
        int index = -1;
        IsMatrixBuiltinParam("_World2Shadow", &index);
        return index;
    }();
    if (shadowMatrix >= 0)
        device.GetBuiltinParamValues().SetMatrixParam(shadowMatrix, worldToShadow);
    const FastPropertyName shadowMapName("_ShadowMapTexture");
    if (shadowMap != nullptr)
        shadowMap->SetGlobalShaderProperty(shadowMapName);
    if (light.GetType() == kLightPoint)
    {
        const Vector3f& position = light.GetWorldPosition();
        // The last component is the reciprocal of the range, 0.1 for a range of 10, so the shader
        // can scale distance without dividing. The range must not be zero.
        SetBuiltinVectorByName("_LightPositionRange", Vector4f(position.x, position.y, position.z, 1.0f / light.GetRange()));
    }
    Vector4f shadowData, fadeCenter;
    CalculateShadowFadeParameters(camera, light.GetShadowSettings().m_Strength, shadowData, fadeCenter);
    // Set before the fade is removed below, so the lightmap fade keeps its values even when noFade
    // is true.
    SetBuiltinVectorByName("ilvar_LightmapFade", shadowData);
    if (noFade)
        shadowData.z = shadowData.w = 0.0f;
    SetBuiltinVectorByName("_LightShadowData", shadowData);
    SetBuiltinVectorByName("ilvar_ShadowFadeCenterAndType", fadeCenter);
    // Without a map the size counts as 1, which keeps the divisions below valid.
    const float w = shadowMap != nullptr ? float(std::max(1, shadowMap->GetDataWidth())) : 1.0f;
    const float h = shadowMap != nullptr ? float(std::max(1, shadowMap->GetDataHeight())) : 1.0f;
    // Half a texel in texture coordinates: a map 1024 wide gives 0.5 / 1024, about 0.00049. The
    // four offsets combine both signs, placing the samples at the corners of a texel around the
    // lookup point.
    const float u = 0.5f / w;
    const float v = 0.5f / h;
    SetBuiltinVectorByName("_ShadowOffsets0", Vector4f(-u, -v, 0.0f, 0.0f));
    SetBuiltinVectorByName("_ShadowOffsets1", Vector4f(u, -v, 0.0f, 0.0f));
    SetBuiltinVectorByName("_ShadowOffsets2", Vector4f(-u, v, 0.0f, 0.0f));
    SetBuiltinVectorByName("_ShadowOffsets3", Vector4f(u, v, 0.0f, 0.0f));
}
