/*
 * Chooses which lights reach each camera and each drawn object, and turns that choice into shader
 * and device values. Enabled lights sit in an intrusive circular list, and the best directional
 * one is tracked as the main light. For each camera BeginCulling fills m_CulledLights; the
 * per-object builders then filter and sort those entries and append offset-addressed blocks to a
 * byte buffer, so they must run before EndCulling empties the list. The setup functions at the end
 * read such blocks at draw time. Culled entries and blocks hold plain Light pointers, so a light
 * must outlive both.
 */
#include "Runtime/Camera/LightManager.h"

#include "Runtime/Camera/CameraUtil.h"
#include "Runtime/Camera/Culler.h"
#include "Runtime/Camera/LightProbes.h"
#include "Runtime/Camera/Renderer.h"
#include "Runtime/Camera/ShadowCulling.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Geometry/Intersection.h"
#include "Runtime/Graphics/ColorSpace.h"
#include "Runtime/Shaders/BuiltinShaderParamNames.h"
#include "Runtime/Shaders/ShaderKeywords.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace
{
LightManager* gLightManager = nullptr;

// Most lights an object takes as vertex lights in the vertex-lit loop.
const int kMaxVertexLitLights = 8;
// Vertex lights a forward base pass carries.
const int kMaxForwardVertexLights = 4;
// Importance gaps of this size or more separate lights of different render modes: no fade across.
const float kFadeImportanceGap = 1000.0f;
const float kInf = std::numeric_limits<float>::infinity();

// The weights add up to 1, so white at intensity 1 scores exactly 1. It takes the stored colour
// without colour space conversion, so ranking is the same in gamma and linear rendering.
float Luminance(const ColorRGBAf& c)
{
    return 0.3f * c.r + 0.59f * c.g + 0.11f * c.b;
}

// Alpha passes through unconverted. Callers multiply by intensity after this call, so the curve is
// applied to the colour alone.
ColorRGBAf ToActiveColorSpaceForLights(const ColorRGBAf& color)
{
    if (GetActiveColorSpace() != kLinearColorSpace)
        return color;
    return ColorRGBAf(GammaToLinear(color.r), GammaToLinear(color.g), GammaToLinear(color.b), color.a);
}

// Looks a parameter up by name. Callers keep the result in function-local statics, so each lookup
// runs once and not for every object.
int BuiltinLightVector(const char* name)
{
    int index = -1;
    IsVectorBuiltinParam(name, &index);
    return index;
}

void SetVector(int index, const Vector4f& value)
{
    GetGfxDevice().GetBuiltinParamValues().SetVectorParam(index, value);
}

// Rounds up to a multiple of 8: 13 gives 20 & ~7 = 16, while 16 stays 16.
size_t AlignTo8(size_t size)
{
    return (size + 7) & ~size_t(7);
}

// Grows buffer by bytes at an 8-byte boundary; answers where they start.
size_t AppendAligned(std::vector<UInt8>& buffer, size_t bytes)
{
    // An offset is returned and not a pointer, because a later resize may move the buffer. The
    // added bytes, padding included, are zero.
    const size_t offset = AlignTo8(buffer.size());
    buffer.resize(offset + bytes);
    return offset;
}

// Such a light is already complete in the lightmaps, so it can neither be the main light nor enter
// the culled list.
bool IsBakedOnlyAndBaked(const Light& light)
{
    return light.GetActuallyLightmapped() && light.GetLightmappingMode() == kLightmappingBakedOnly;
}

// An automatic baked light is real-time only near the camera, so unlike the baked-only case it
// stays a candidate and is dropped per camera or per object.
bool IsAutoAndBaked(const Light& light)
{
    return light.GetActuallyLightmapped() && light.GetLightmappingMode() == kLightmappingAuto;
}

float RenderModeBias(int mode)
{
    if (mode == kLightRenderModeImportant)
        return kLightImportantBias;
    if (mode == kLightRenderModeNotImportant)
        return -kLightImportantBias;
    return 0.0f;
}

// Share of light k that remains as it nears being overtaken by the light after it. With
// importances 5, 3, 1 and k = 1 the result is 2 / 4.001, about 0.5; with 5, 1.1, 1 it is about
// 0.025. The first and last entries lack a neighbour on one side and give 1. The 0.001 avoids
// dividing by zero when all three are equal.
float FadeAt(const LightImportance* sorted, int count, int k)
{
    if (k <= 0 || k >= count - 1)
        return 1.0f;
    const float span = sorted[k - 1].importance - sorted[k + 1].importance;
    if (span >= kFadeImportanceGap)
        return 1.0f;
    const float fade = (sorted[k].importance - sorted[k + 1].importance) / (span + 0.001f);
    return std::clamp(fade, 0.0f, 1.0f);
}


// The header of a vertex-lit light list: the count, padded so that the references stay aligned.
struct VertexLitListHeader
{
    int count;
    int padding;
};
// The Light pointers start right behind this header, so its size must keep them on an 8-byte
// boundary.
static_assert(sizeof(VertexLitListHeader) == 8, "vertex-lit list header");
} // namespace

// Intermediate renderers are turned away first because the cast to Renderer below is not valid for
// them. Probes without tetrahedra count as no probes.
bool ProbeLitRenderer(const BaseRenderer* renderer)
{
    if (renderer == nullptr || renderer->GetRendererType() == kRendererIntermediate)
        return false;
    const Renderer* sceneRenderer = static_cast<const Renderer*>(renderer);
    if (!sceneRenderer->GetUseLightProbes())
        return false;
    const LightProbes* probes = GetLightProbes();
    return probes != nullptr && probes->GetTetrahedraCount() > 0;
}

// ---- The list and the main light ----

LightManager::LightManager()
{
    // The sentinel points at itself when the list is empty, so linking and unlinking need no
    // special case for the first or last light.
    m_Head.prev = m_Head.next = &m_Head;
}

LightManager::~LightManager()
{
    // Unlinking every light clears its links, so lights that outlive the manager do not point at a
    // destroyed sentinel.
    while (m_Head.next != &m_Head)
        UnlinkLight(m_Head.next->owner);
}

// A null next marks an unlinked node, which makes a second call harmless. The main light is left
// alone; RemoveLight takes care of it.
void LightManager::UnlinkLight(Light* light)
{
    LightListNode& node = light->m_ListNode;
    if (node.next == nullptr)
        return;
    node.prev->next = node.next;
    node.next->prev = node.prev;
    node.prev = node.next = nullptr;
}

void LightManager::AddLight(Light* light)
{
    // Adding a light that is already linked moves it to the tail; linking it twice would break the
    // ring.
    UnlinkLight(light);
    LightListNode& node = light->m_ListNode;
    node.prev = m_Head.prev;
    node.next = &m_Head;
    m_Head.prev->next = &node;
    m_Head.prev = &node;
    UpdateMainLight(light);
}

void LightManager::RemoveLight(Light* light)
{
    // The light must leave the list before the rescan, or RecomputeMainLight could pick it again.
    UnlinkLight(light);
    if (light == m_MainLight)
        RecomputeMainLight();
}

// Must be called when a property that feeds the score changes. Shadows weigh 16 times: a white
// shadowed light at intensity 1 scores 16 and beats an unshadowed one at intensity 8. Lights that
// do not qualify keep score 0.
void LightManager::UpdateMainLight(Light* light)
{
    float score = 0.0f;
    if (light->GetType() == kLightDirectional && light->GetRenderMode() != kLightRenderModeNotImportant && !IsBakedOnlyAndBaked(*light))
    {
        score = light->GetIntensity() * Luminance(light->GetColor());
        if (light->GetShadows() != kShadowNone)
            score *= 16.0f;
    }
    // When the current main light loses score, another may now be ahead, so all are compared
    // again. This does not recurse further: the rescan clears m_MainLight first and visits each
    // light once.
    if (light == m_MainLight && score < m_MainLightScore)
    {
        RecomputeMainLight();
        return;
    }
    // The strict comparison keeps the earlier light on a tie. It also raises the stored score when
    // the main light itself becomes brighter. A score of 0 is not accepted, so there may be no
    // main light.
    if ((m_MainLight == nullptr || score > m_MainLightScore) && score > 0.0f)
    {
        m_MainLight = light;
        m_MainLightScore = score;
    }
}

void LightManager::RecomputeMainLight()
{
    m_MainLight = nullptr;
    m_MainLightScore = 0.0f;
    for (LightListNode* node = m_Head.next; node != &m_Head; node = node->next)
        UpdateMainLight(node->owner);
}

std::vector<Light*> LightManager::GetLights() const
{
    std::vector<Light*> lights;
    for (const LightListNode* node = m_Head.next; node != &m_Head; node = node->next)
        lights.push_back(node->owner);
    return lights;
}

std::vector<Light*> LightManager::GetLights(int type, int layer) const
{
    std::vector<Light*> lights;
    // A layer outside 0 to 31 gives an empty mask, so no light matches; it also avoids an
    // undefined shift.
    const UInt32 layerMask = layer >= 0 && layer < 32 ? 1u << layer : 0u;
    for (const LightListNode* node = m_Head.next; node != &m_Head; node = node->next)
    {
        if (node->owner->GetType() == type && (node->owner->GetCullingMask() & layerMask) != 0)
            lights.push_back(node->owner);
    }
    return lights;
}

// ---- Per camera ----

void LightManager::BeginCulling(const ShadowCullData& cullData)
{
    // The ready flag is raised only after the list is complete, while the active flag covers the
    // culling itself too.
    m_CullingActive = true;
    CullLights(cullData);
    m_ResultsReady = true;
}

void LightManager::EndCulling()
{
    m_CullingActive = false;
    m_ResultsReady = false;
    // Swapping with an empty vector gives the memory back, where clear would keep the capacity.
    std::vector<CulledLight>().swap(m_CulledLights);
}

// Lights that fail the visibility tests are still stored, with visible 0. They get no pixel pass,
// but can still light objects as vertex lights or through spherical harmonics.
void LightManager::CullLights(const ShadowCullData& cullData)
{
    m_CulledLights.clear();
    // Subtracting this from a point's projection on the view direction gives its depth in front of
    // the camera.
    const float viewOffset = Dot(cullData.viewPosition, cullData.viewDirection);
    for (LightListNode* node = m_Head.next; node != &m_Head; node = node->next)
    {
        Light& light = *node->owner;
        const int type = light.GetType();
        // These lights contribute nothing at run time and get no entry, so the per-object code
        // does not see them at all.
        if (type == kLightArea || IsBakedOnlyAndBaked(light) || light.GetCullingMask() == 0 || light.GetIntensity() < 0.01f)
            continue;

        CulledLight culled;
        culled.light = &light;
        if (type == kLightDirectional)
        {
            // A directional light reaches everywhere: it covers the whole viewport, its bounds are
            // infinite and its near depth lies before any shadow distance.
            light.SetScreenRect(Rectf(0.0f, 0.0f, 1.0f, 1.0f));
            culled.shadowsInView = 1;
            culled.visible = 1;
            culled.nearDepth = -kInf;
            culled.boundsCenter = Vector3f::zero;
            culled.boundsExtents = Vector3f(kInf, kInf, kInf);
            m_CulledLights.push_back(culled);
            continue;
        }
        if (type != kLightPoint && type != kLightSpot)
            continue;

        const Vector3f p = light.GetWorldPosition();
        const float depth = Dot(p, cullData.viewDirection) - viewOffset;
        float radius = light.GetRange();
        // The rim of the cone's flat end lies farther from the apex than the range. At a 60 degree
        // cone 1 / cos 30 is 1.1547, so range 10 needs radius 11.547.
        if (type == kLightSpot)
            radius *= light.GetInvCosHalfSpotAngle();
        bool visible = IntersectSpherePlanes(p, radius, cullData.cameraCullPlanes, 6);
        float nearDepth;
        if (type == kLightSpot)
        {
            Vector3f points[5];
            CalculateSpotLightPyramid(light, points);
            float minDepth = kInf;
            MinMaxAABB box;
            for (const Vector3f& point : points)
            {
                minDepth = std::min(minDepth, Dot(point, cullData.viewDirection) - viewOffset);
                box.Encapsulate(point);
            }
            // Both values are lower bounds of the light's depth, so the larger one is the tighter.
            nearDepth = std::max(minDepth, depth - radius);
            culled.boundsCenter = box.GetCenter();
            culled.boundsExtents = box.GetExtent();
            if (nearDepth > cullData.projectionFar)
                visible = false;
        }
        else
        {
            nearDepth = depth - radius;
            culled.boundsCenter = p;
            culled.boundsExtents = Vector3f(radius, radius, radius);
        }

        bool shadowsInView = nearDepth < cullData.shadowDistance && cullData.shadowDistance > 0.0f;
        // The sphere test is the cheaper one and rejects first, comparing squared distances to
        // save the root. Only lights that pass it get the box test.
        if (cullData.useSphereCulling && shadowsInView)
        {
            const float reach = radius + cullData.shadowCullRadius;
            if (SqrMagnitude(p - cullData.shadowCullCenter) > reach * reach)
                shadowsInView = false;
            else if (!IsWithinShadowRange(cullData, AABB(culled.boundsCenter, culled.boundsExtents)))
                shadowsInView = false;
        }
        // Baked beyond the shadow distance, real-time within it.
        if (IsAutoAndBaked(light))
            visible = visible && shadowsInView;

        Rectf rect(0.0f, 0.0f, 0.0f, 0.0f);
        if (visible)
        {
            rect = CalculateLightScreenRect(light, cullData.worldToClip);
            // Written as negated comparisons so that a NaN size also counts as empty.
            if (!(rect.width > 1e-5f) || !(rect.height > 1e-5f))
            {
                visible = false;
                rect = Rectf(0.0f, 0.0f, 0.0f, 0.0f);
            }
        }
        // Stored on the light itself, so it holds only for the camera culled last. Lights out of
        // view get an empty rectangle, which replaces the one from the previous camera.
        light.SetScreenRect(rect);
        culled.shadowsInView = shadowsInView ? 1 : 0;
        culled.visible = visible ? 1 : 0;
        culled.nearDepth = nearDepth;
        m_CulledLights.push_back(culled);
    }
}

// ---- Per object ----

int LightManager::SortLightsForObject(const AABB& worldAABB, const AABB& localAABB, const Matrix4x4f& worldMatrix, float invScale,
                                      UInt32 layerMask, bool skipAutoBaked, std::vector<UInt8>& scratch) const
{
    // The entries start at the aligned end of scratch. Callers find them again by applying
    // AlignTo8 to the size they noted before the call, so both sides must use the same alignment.
    const size_t start = AppendAligned(scratch, 0);
    int count = 0;
    for (const CulledLight& culled : m_CulledLights)
    {
        const Light& light = *culled.light;
        const int type = light.GetType();
        if (skipAutoBaked && type != kLightArea && IsAutoAndBaked(light))
            continue;
        if ((light.GetCullingMask() & layerMask) == 0 || !light.IsValidToRender())
            continue;

        const Vector3f p = light.GetWorldPosition();
        const AABB lightBox(culled.boundsCenter, culled.boundsExtents);
        if (type == kLightSpot)
        {
            // A cheap world-space box test comes first; only survivors pay for building the cone's
            // planes.
            if (!IntersectAABBAABB(lightBox, worldAABB))
                continue;
            const float range = light.GetRange();
            Matrix4x4f projection;
            projection.SetPerspectiveCotan(light.GetCotanHalfSpotAngle(), std::max(0.0001f, range * 1e-5f), range);
            Matrix4x4f flip;
            flip.SetScale(Vector3f(1.0f, 1.0f, -1.0f));
            // The matrix runs from object space to the light's clip space, so the planes extracted
            // from it lie in object space. They can be tested against the local box, which fits a
            // rotated object closer than its world box. The flip turns the light's +Z forward for
            // the projection.
            const Matrix4x4f objectToLightClip = projection * flip * light.GetWorldToLocalMatrix() * worldMatrix;
            Plane planes[kPlaneFrustumNum];
            ExtractProjectionPlanes(objectToLightClip, planes);
            if (!TestPlanesAABB6(planes, localAABB))
                continue;
        }
        else if (type == kLightPoint)
        {
            if (!IntersectAABBAABB(lightBox, worldAABB))
                continue;
            const Vector3f d = p - worldMatrix.GetPosition();
            // R^T d, with R the scaled rotation of the world matrix; s^2 takes its scale out again.
            const Vector3f local(Dot(worldMatrix.GetAxisX(), d), Dot(worldMatrix.GetAxisY(), d), Dot(worldMatrix.GetAxisZ(), d));
            // With scale 2 and d = (4, 0, 0) the dot product is 8, and 8 x 0.25 gives 2, the
            // distance in object units. The range shrinks by the same factor once. This relies on
            // a single uniform scale.
            const Vector3f q = local * (invScale * invScale);
            if (!IntersectAABBSphere(localAABB, q, light.GetRange() * invScale))
                continue;
        }

        float importance = Luminance(light.GetColor()) * light.GetIntensity();
        if (type == kLightDirectional)
        {
            if (light.GetShadows() != kShadowNone)
                importance *= 16.0f;
        }
        else
            importance *= light.AttenuateSquaredDistance(SqrMagnitude(worldAABB.GetCenter() - p));
        // Added last, so neither distance nor the shadow factor scales it, and the render mode
        // shifts a light by a fixed amount.
        importance += RenderModeBias(light.GetRenderMode());

        // Growing scratch may move it, so each entry is copied to a computed offset and no pointer
        // is held during the loop.
        const size_t offset = start + size_t(count) * sizeof(LightImportance);
        scratch.resize(offset + sizeof(LightImportance));
        LightImportance entry;
        entry.light = culled.light;
        entry.importance = importance;
        entry.visible = culled.visible;
        std::memcpy(scratch.data() + offset, &entry, sizeof(entry));
        ++count;
    }
    // Taken only after the last resize. The sort is not stable, so lights of equal importance may
    // come out in either order.
    LightImportance* sorted = reinterpret_cast<LightImportance*>(scratch.data() + start);
    std::sort(sorted, sorted + count, [](const LightImportance& a, const LightImportance& b) { return a.importance > b.importance; });
    return count;
}

// Appends a header followed by the pixel light pointers and then the vertex light pointers, and
// returns the header's offset in out. Lights are handed out in order of importance: one main
// light, pixel lights up to the quota, up to four vertex lights, and the rest summed into the SH
// coefficients. Scratch is cut back to its old size before returning.
size_t LightManager::BuildForwardLightsBlock(const VisibleItem& node, bool lightmapped, bool dualLightmaps, bool vertexOnly,
                                             int pixelLightQuota, bool noPixelLights, const ColorRGBAf& ambient, std::vector<UInt8>& out,
                                             std::vector<UInt8>& scratch) const
{
    const size_t scratchSize = scratch.size();
    BaseRenderer* renderer = node.renderer;
    const bool probeLit = ProbeLitRenderer(renderer);
    // Lightmaps already contain the automatic baked lights, and so do the probes unless dual
    // lightmaps are in use; counting them again would light the object twice.
    const bool skipAutoBaked = lightmapped || (probeLit && !dualLightmaps);
    const int layer = renderer != nullptr ? renderer->GetLayer() : 0;
    const UInt32 layerMask = 1u << (layer & 31);

    const int count = SortLightsForObject(node.worldAABB, node.localAABB, node.worldMatrix, node.invScale, layerMask, skipAutoBaked, scratch);
    const LightImportance* sorted = reinterpret_cast<const LightImportance*>(scratch.data() + AlignTo8(scratchSize));

    const size_t offset = AppendAligned(out, sizeof(ForwardLightsBlock));
    // The pointer is worked out anew on each use, since appending lights can reallocate out.
    auto block = [&out, offset]() { return reinterpret_cast<ForwardLightsBlock*>(out.data() + offset); };
    auto appendLight = [&out](Light* light) {
        const size_t at = out.size();
        out.resize(at + sizeof(Light*));
        std::memcpy(out.data() + at, &light, sizeof(Light*));
    };
    {
        // Filled in full at once because the vertex-only path returns early and overwrites just
        // the count.
        ForwardLightsBlock& header = *block();
        std::fill(header.sh, header.sh + 27, 0.0f);
        header.mainLight = nullptr;
        header.pixelLightCount = 0;
        header.vertexLightCount = 0;
        header.lastPixelLightFade = 1.0f;
        header.lastVertexLightFade = 1.0f;
    }

    if (vertexOnly)
    {
        // Simply the most important lights, with no main light and no SH. This count can exceed
        // four, which SetupForwardBaseLights limits again.
        const int n = std::min(std::min(gGraphicsCaps.maxLights, kMaxVertexLitLights), count);
        block()->vertexLightCount = n;
        for (int i = 0; i < n; ++i)
            appendLight(sorted[i].light);
        scratch.resize(scratchSize);
        return offset;
    }

    Light* mainLight = m_MainLight;
    // The main light is chosen for the whole scene, so it is checked against this object's layer
    // here. When it is refused, the loop below may promote another directional light.
    if (mainLight != nullptr && ((mainLight->GetCullingMask() & layerMask) == 0 || mainLight->HasCookie()))
        mainLight = nullptr;
    if (mainLight != nullptr && probeLit && !dualLightmaps && IsAutoAndBaked(*mainLight))
        mainLight = nullptr;

    float sh[27] = {};
    // SetSHConstants divides the constant term by the same 2 sqrt(pi), so ambient 0.2 is stored as
    // 0.709 and comes out as 0.2 again.
    sh[0] = ambient.r * 3.5449078f; // 2 sqrt(pi)
    sh[1] = ambient.g * 3.5449078f;
    sh[2] = ambient.b * 3.5449078f;

    int pixelCount = 0;
    int vertexCount = 0;
    int lastAutoPixel = -1;
    for (int i = 0; i < count; ++i)
    {
        Light* light = sorted[i].light;
        const int type = light->GetType();
        const bool realtime = type != kLightArea && (!light->GetActuallyLightmapped() || light->GetLightmappingMode() == kLightmappingRealtimeOnly);
        // On a lightmapped object a real-time light is not absorbed by the two main light branches
        // below, so it goes on to compete for a pixel pass.
        const bool realtimeOnLightmapped = realtime && lightmapped;
        const int mode = light->GetRenderMode();

        if (light == mainLight && !realtimeOnLightmapped)
            continue;
        // The list is sorted, so the first directional light that qualifies is also the most
        // important one.
        if (mainLight == nullptr && type == kLightDirectional && mode != kLightRenderModeNotImportant && !light->HasCookie() &&
            !realtimeOnLightmapped)
        {
            mainLight = light;
            continue;
        }
        // Important lights ignore the quota but count towards it: with quota 2 and three important
        // lights, no automatic light gets a pixel pass.
        const bool pixelCandidate =
            (mode == kLightRenderModeImportant || (mode == kLightRenderModeAuto && pixelCount < pixelLightQuota)) && !noPixelLights;
        if (pixelCandidate)
        {
            // Dropped without using up a quota slot, so the next light can take it.
            if (!sorted[i].visible)
                continue;
            appendLight(light);
            ++pixelCount;
            // Remembers the automatic light that filled the quota. It is the one that would pop
            // when lights change rank, so it is faded below.
            if (pixelCount == pixelLightQuota && mode != kLightRenderModeImportant)
                lastAutoPixel = i;
            continue;
        }
        if (lightmapped)
            continue;
        // The vertex slots hold only positions, so directional lights go to SH, as does whatever
        // is left once the slots are full.
        if (type == kLightDirectional || vertexCount >= kMaxForwardVertexLights)
            AddLightToSH(1.0f, node, *light, sh);
        else
        {
            appendLight(light);
            ++vertexCount;
        }
    }

    // The last automatic pixel light fades out towards the next light and is handed on for the rest.
    float lastPixelFade = 1.0f;
    const int vertexCountBefore = vertexCount;
    bool setBack = false;
    if (lastAutoPixel > 0 && lastAutoPixel < count - 1 &&
        sorted[lastAutoPixel - 1].importance - sorted[lastAutoPixel + 1].importance < kFadeImportanceGap)
    {
        // What the pixel pass gives up is returned in a cheaper form. With importances 5, 3, 1 the
        // light keeps about half in its pixel pass and the other half goes to SH or a vertex slot.
        lastPixelFade = FadeAt(sorted, count, lastAutoPixel);
        if (!lightmapped)
        {
            Light* light = sorted[lastAutoPixel].light;
            if (light->GetType() == kLightDirectional)
                AddLightToSH(1.0f - lastPixelFade, node, *light, sh);
            else
            {
                // Repeated at the head of the vertex part.
                const size_t headAt = offset + sizeof(ForwardLightsBlock) + size_t(pixelCount) * sizeof(Light*);
                // Inserting right behind the pixel pointers makes the light vertex light 0, the
                // slot SetupForwardBaseLights scales with the remaining share. The vertex pointers
                // behind it move up by one.
                out.insert(out.begin() + std::ptrdiff_t(headAt), sizeof(Light*), UInt8(0));
                std::memcpy(out.data() + headAt, &light, sizeof(Light*));
                ++vertexCount;
                if (vertexCount > kMaxForwardVertexLights)
                {
                    vertexCount = kMaxForwardVertexLights;
                    // The insertion made a fifth vertex light, so the last and least important
                    // pointer is cut off.
                    out.resize(out.size() - sizeof(Light*));
                    setBack = true;
                }
            }
        }
    }

    float lastVertexFade = 1.0f;
    if (vertexCount >= 1)
    {
        int k = pixelCount + vertexCountBefore - 1;
        if (setBack)
            --k;
        lastVertexFade = FadeAt(sorted, count, k);
    }

    if (probeLit)
    {
        // The cast is valid because ProbeLitRenderer has already excluded null and intermediate
        // renderers.
        Renderer* sceneRenderer = static_cast<Renderer*>(renderer);
        float probeSH[27];
        int cell = -1;
        float weights[4];
        float t = 0.0f;
        GetLightProbes()->GetInterpolatedLightProbe(sceneRenderer->GetLightProbeInterpolationPosition(&node.worldAABB), sceneRenderer,
                                                    probeSH, cell, weights, t);
        for (int i = 0; i < 27; ++i)
            sh[i] += probeSH[i];
    }

    // The reference is taken only now, when out no longer grows. Only the header changes here; the
    // pointers are already in place.
    ForwardLightsBlock& header = *block();
    std::copy(sh, sh + 27, header.sh);
    header.mainLight = mainLight;
    header.pixelLightCount = pixelCount;
    header.vertexLightCount = vertexCount;
    header.lastPixelLightFade = lastPixelFade;
    header.lastVertexLightFade = lastVertexFade;
    scratch.resize(scratchSize);
    return offset;
}

// Writes a count and that many pointers in one piece, to be read back by ReadVertexLitLightList.
// With 8-byte pointers, three lights take 8 + 24 = 32 bytes. Automatic baked lights are left out
// for lightmapped objects.
size_t LightManager::BuildVertexLitLightList(const VisibleItem& node, bool lightmapped, std::vector<UInt8>& out,
                                             std::vector<UInt8>& scratch) const
{
    const size_t scratchSize = scratch.size();
    const int layer = node.renderer != nullptr ? node.renderer->GetLayer() : 0;
    const int count =
        SortLightsForObject(node.worldAABB, node.localAABB, node.worldMatrix, node.invScale, 1u << (layer & 31), lightmapped, scratch);
    const LightImportance* sorted = reinterpret_cast<const LightImportance*>(scratch.data() + AlignTo8(scratchSize));
    const int n = std::min(std::min(gGraphicsCaps.maxLights, kMaxVertexLitLights), count);
    const size_t offset = AppendAligned(out, sizeof(VertexLitListHeader) + size_t(n) * sizeof(Light*));
    const VertexLitListHeader header{n, 0};
    std::memcpy(out.data() + offset, &header, sizeof(header));
    for (int i = 0; i < n; ++i)
        std::memcpy(out.data() + offset + sizeof(header) + size_t(i) * sizeof(Light*), &sorted[i].light, sizeof(Light*));
    scratch.resize(scratchSize);
    return offset;
}

// The offset must come from BuildVertexLitLightList. The returned array points into the buffer, so
// it is valid only until the buffer grows or is cleared.
int ReadVertexLitLightList(const std::vector<UInt8>& buffer, size_t offset, Light* const** outLights)
{
    const VertexLitListHeader* header = reinterpret_cast<const VertexLitListHeader*>(buffer.data() + offset);
    *outLights = reinterpret_cast<Light* const*>(buffer.data() + offset + sizeof(VertexLitListHeader));
    return header->count;
}

// ---- The manager's lifetime ----

LightManager* GetLightManagerPtr()
{
    // Unlike GetLightManager this does not create the manager, so the result may be null before
    // start-up or after shutdown.
    return gLightManager;
}

LightManager& GetLightManager()
{
    // Made with the render settings' class start-up; a process that draws without it gets one here.
    if (gLightManager == nullptr)
        CreateLightManager();
    return *gLightManager;
}

void CreateLightManager()
{
    if (gLightManager == nullptr)
        gLightManager = new LightManager();
}

void DestroyLightManager()
{
    // The pointer is cleared so that a later GetLightManager makes a new manager and does not
    // return the deleted one.
    delete gLightManager;
    gLightManager = nullptr;
}

// ---- Shader values ----

void AddLightToSH(float weight, const VisibleItem& node, const Light& light, float sh[27])
{
    // Direction from the object towards the light. The light is treated as if it came from this
    // one direction over the whole object.
    Vector3f d;
    ColorRGBAf color = ToActiveColorSpaceForLights(light.GetColor());
    if (light.GetType() == kLightDirectional)
    {
        d = -light.GetWorldForward();
        color = color * light.GetIntensity();
    }
    else
    {
        const Vector3f center = node.worldAABB.GetCenter();
        const Vector3f v = light.GetWorldPosition() - center;
        const float length = Magnitude(v);
        // A light at the object's centre has no direction; the zero vector avoids a division by
        // zero.
        d = length > 1e-5f ? v / length : Vector3f::zero;
        // The inverse of invScale is the object's scale, which brings the local extents to world
        // size.
        const float k = 1.0f / node.invScale;
        const float extent2 = SqrMagnitude(node.localAABB.GetExtent() * k);
        const float range2 = light.GetRange() * light.GetRange();
        float f = light.GetIntensity();
        // An object larger than the light's reach takes the light as spread over its size.
        if (range2 < extent2)
            f *= range2 / extent2;
        // The distance is held at no less than the object's half diagonal, so a light inside the
        // box does not become overly bright.
        const float distance2 = std::max(SqrMagnitude(v), extent2);
        color = color * (f * light.AttenuateSquaredDistance(distance2));
    }
    // The factor 16 pi / 17 normalizes the projection. Evaluated with SetSHConstants' factors, a
    // normal facing the light gets 0.235 + 0.471 + 0.294 = 1 from the three bands, which leaves
    // weight x 2 x colour.
    const float scale = 2.0f * weight * (16.0f * 3.14159265358979f / 17.0f);
    const float c[3] = {color.r * scale, color.g * scale, color.b * scale};
    const float x = d.x, y = d.y, z = d.z;
    const float basis[9] = {
        0.2820948f,         -0.48860252f * y,  0.48860252f * z,  -0.48860252f * x,         1.0925485f * x * y,
        -1.0925485f * y * z, 0.9461747f * (z * z - 1.0f / 3.0f), -1.0925485f * x * z, 0.54627424f * (x * x - y * y),
    };
    // The channels are interleaved: green of coefficient 6 is sh[19]. SetSHConstants and the probe
    // data added to the same array depend on this order.
    for (int k = 0; k < 9; ++k)
        for (int ch = 0; ch < 3; ++ch)
            sh[3 * k + ch] += basis[k] * c[ch];
}

// Packs nine coefficients for three channels into seven vectors. The three vectors of each group
// are addressed as base index plus channel, so they must have consecutive indices.
void SetSHConstants(const float sh[27])
{
    static const int kSHAr = BuiltinLightVector("ilvar_SHAr");
    static const int kSHBr = BuiltinLightVector("ilvar_SHBr");
    static const int kSHC = BuiltinLightVector("ilvar_SHC");
    const float a = std::sqrt(3.14159265358979f);
    const float k1 = std::sqrt(3.0f) / (3.0f * a);
    const float k2 = std::sqrt(15.0f) / (8.0f * a);
    const float k3 = std::sqrt(5.0f) / (16.0f * a);
    const float k4 = std::sqrt(15.0f) / (16.0f * a);
    for (int ch = 0; ch < 3; ++ch)
    {
        const float* c = sh + ch; // coefficient k of this channel is c[3k]
        // Coefficient 6 belongs to 3z^2 - 1. Its constant part is moved into w here, and its z^2
        // part goes into the z of the next vector.
        SetVector(kSHAr + ch, Vector4f(-k1 * c[9], -k1 * c[3], k1 * c[6], c[0] / (2.0f * a) - k3 * c[18]));
        SetVector(kSHBr + ch, Vector4f(k2 * c[12], -k2 * c[15], 3.0f * k3 * c[18], -k2 * c[21]));
    }
    SetVector(kSHC, Vector4f(k4 * sh[24], k4 * sh[25], k4 * sh[26], 1.0f));
}

void SetupForwardBaseLights(const ForwardLightsBlock& block)
{
    static const int kLightColor0 = BuiltinLightVector("ilvar_LightColor0");
    static const int kPosX = BuiltinLightVector("ilvar_4LightPosX0");
    static const int kPosY = BuiltinLightVector("ilvar_4LightPosY0");
    static const int kPosZ = BuiltinLightVector("ilvar_4LightPosZ0");
    static const int kAtten = BuiltinLightVector("ilvar_4LightAtten0");
    static const int kMainLightPos = BuiltinLightVector("_WorldSpaceLightPos0");
    static const int kMainLightColor = BuiltinLightVector("_LightColor0");

    SetSHConstants(block.sh);

    // A vertex-only block can list up to eight lights, but there are only four shader slots.
    const int vertexCount = std::min(block.vertexLightCount, kMaxForwardVertexLights);
    const ShaderKeyword vertexLightKeyword = ShaderKeywords::GetKeywordIndex("VERTEXLIGHT_ON");
    if (vertexCount > 0)
    {
        Light* const* lights = block.GetLights() + block.pixelLightCount;
        // Unused slots get a black colour, so they add nothing, and all four are written to
        // replace the values of the previous object.
        float posX[4] = {}, posY[4] = {}, posZ[4] = {}, atten[4] = {1.0f, 1.0f, 1.0f, 1.0f};
        for (int k = 0; k < kMaxForwardVertexLights; ++k)
        {
            Vector4f color(0.0f, 0.0f, 0.0f, 0.0f);
            if (k < vertexCount)
            {
                const Light& light = *lights[k];
                float scale = 2.0f * light.GetIntensity();
                // The first slot takes the complement of the pixel fade: 0.75 leaves 0.25. Being
                // the first branch, it also prevents a lone light from being scaled by both fades.
                if (k == 0 && block.lastPixelLightFade != 1.0f)
                    scale *= 1.0f - block.lastPixelLightFade;
                else if (k == vertexCount - 1)
                    scale *= block.lastVertexLightFade;
                const ColorRGBAf c = ToActiveColorSpaceForLights(light.GetColor()) * scale;
                color = Vector4f(c.r, c.g, c.b, c.a);
                const Vector3f& p = light.GetWorldPosition();
                posX[k] = p.x;
                posY[k] = p.y;
                posZ[k] = p.z;
                // Scaled so that attenuation times squared distance is 25 at the edge of the
                // range: range 10 gives 0.25, and 0.25 x 100 = 25.
                atten[k] = 25.0f / (light.GetRange() * light.GetRange());
            }
            SetVector(kLightColor0 + k, color);
        }
        SetVector(kPosX, Vector4f(posX[0], posX[1], posX[2], posX[3]));
        SetVector(kPosY, Vector4f(posY[0], posY[1], posY[2], posY[3]));
        SetVector(kPosZ, Vector4f(posZ[0], posZ[1], posZ[2], posZ[3]));
        SetVector(kAtten, Vector4f(atten[0], atten[1], atten[2], atten[3]));
        gShaderKeywords.Enable(vertexLightKeyword);
    }
    else
        gShaderKeywords.Disable(vertexLightKeyword);

    if (block.mainLight == nullptr)
    {
        // Black removes the main light's contribution. Its position, matrix and keyword keep
        // whatever the previous light set.
        SetVector(kMainLightColor, Vector4f(0.0f, 0.0f, 0.0f, 0.0f));
        return;
    }
    const Light& light = *block.mainLight;
    const Vector3f towards = -light.GetWorldForward();
    // A w of 0 marks a direction; SetupForwardAddLight uses 1 for positions, so shaders can tell
    // the two apart.
    SetVector(kMainLightPos, Vector4f(towards.x, towards.y, towards.z, 0.0f));
    light.ComputeLightMatrix();
    light.SetLightKeyword();
    light.SetLightColorAndTexture(1.0f);
}

// Sets up one additive pass. The caller passes the fade, which is the block's lastPixelLightFade
// for the last pixel light and 1 for a light at full strength.
void SetupForwardAddLight(Light* light, float fade)
{
    static const int kLightPos = BuiltinLightVector("_WorldSpaceLightPos0");
    if (light->GetType() == kLightDirectional)
    {
        const Vector3f towards = -light->GetWorldForward();
        SetVector(kLightPos, Vector4f(towards.x, towards.y, towards.z, 0.0f));
    }
    else
    {
        const Vector3f& p = light->GetWorldPosition();
        SetVector(kLightPos, Vector4f(p.x, p.y, p.z, 1.0f));
    }
    light->ComputeLightMatrix();
    light->SetLightKeyword();
    light->SetLightColorAndTexture(fade);
}

void SetupVertexLights(int count, Light* const* lights)
{
    const int n = std::min(count, gGraphicsCaps.maxLights);
    for (int i = 0; i < n; ++i)
        lights[i]->SetupVertexLight(i);
    // Lights from n on are switched off so that none stay lit from an earlier draw. A negative
    // count skips the loop and is raised to 0 here.
    GetGfxDevice().DisableLights(std::max(n, 0));
}
