/*
 * Sorts a camera's visible renderers into draw entries and plays them back around the skybox and
 * the opaque image filters. Queue building also captures the camera state that the forward and
 * vertex-lit loops can read through the object passed to them, so it has to run before either loop
 * prepares. Entries borrow pointers into the visible list, which must therefore outlive their use.
 * A separate free function draws a visible list directly with one replacement shader, sharing the
 * material fallback, depth measure and subshader choice but none of the member state.
 */
#include "Runtime/Camera/CameraRenderLoop.h"

#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/ForwardRenderLoop.h"
#include "Runtime/Camera/LightManager.h"
#include "Runtime/Camera/LightmapSetup.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/VertexLitRenderLoop.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/ColorSpace.h"
#include "Runtime/Shaders/GrabPasses.h"
#include "Runtime/Shaders/IntShader.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/QuorselGlobals.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Utilities/LogAssert.h"

#include <algorithm>
#include <cmath>

namespace
{
// Evaluates just the third row of the matrix, with no divide by w, since callers need only depth.
// Points in front of the camera come out negative, so of -2 and -10 the larger, -2, is nearer.
float ViewSpaceZ(const Matrix4x4f& worldToCamera, const Vector3f& p)
{
    return worldToCamera.Get(2, 0) * p.x + worldToCamera.Get(2, 1) * p.y + worldToCamera.Get(2, 2) * p.z + worldToCamera.Get(2, 3);
}

// An empty or unresolvable slot falls back to the default material, so such a renderer still
// draws. Callers test the result for null all the same.
Material* ResolveMaterial(const BaseRenderer& renderer, int index)
{
    Material* material = renderer.GetMaterial(index).Deref();
    return material != nullptr ? material : Material::GetDefaultMaterial();
}

// An empty tag gets -1 without a tag look-up; callers carry a separate flag for "no tag", and that
// flag is what decides.
int TagIDFor(const std::string& tag)
{
    return tag.empty() ? -1 : GetShaderTagID(tag);
}
} // namespace

int FindReplacementSubShader(Shader& replacement, Shader& materialShader, int tagID, bool hasTag)
{
    // Untagged replacement never looks at the material's shader, so even one with no parsed form
    // gets subshader 0.
    if (!hasTag)
        return 0;
    const Quorsel::IntShader* parsed = materialShader.GetParsedShader();
    const int value = parsed != nullptr ? parsed->GetTag(tagID, true) : -1;
    // A negative value means the material's shader has no parsed form or lacks the tag. Returning
    // here keeps that value from being searched for in the replacement shader.
    if (value < 0)
        return -1;
    return replacement.GetSubShaderWithTagValue(tagID, value);
}

CameraRenderLoop::CameraRenderLoop(Camera& camera)
    : m_Camera(&camera), m_ForwardLoop(std::make_unique<ForwardRenderLoop>()), m_VertexLitLoop(std::make_unique<VertexLitRenderLoop>())
{
}

// Defined here because the header only forward-declares the two loops, and unique_ptr needs their
// complete types to delete them.
CameraRenderLoop::~CameraRenderLoop() = default;

void CameraRenderLoop::BuildQueues(const VisibleList& visible, bool skipRenderables, Shader* replacementShader,
                                   const std::string& replacementTag)
{
    Camera& camera = *m_Camera;
    m_WorldToCamera = camera.GetWorldToCameraMatrix();
    m_RenderRect = RoundToRectInt(camera.GetRenderRect());
    m_CameraPosition = camera.GetPosition();
    const int sortMode = camera.GetTransparencySortMode();
    // Mode 2 forces depth along the view axis and mode 1 forces distance from the camera; any
    // other value follows the projection, so mode 0 uses the axis only for an orthographic camera.
    m_SortByViewAxis = sortMode == 2 || (sortMode != 1 && camera.GetOrthographic());
    // Only recorded for readers of the getter; the queues below are filled the same either way.
    m_SkipRenderables = skipRenderables;
    m_HasReplacementShader = replacementShader != nullptr;
    SetupShadowCullData(camera, m_CameraPosition, m_ShadowCullData);
    // Clearing drops last frame's entries, whose node pointers refer to the previous visible list,
    // while the vectors keep their capacity.
    m_OpaqueQueue.clear();
    m_TransparentQueue.clear();

    m_ReplacementShader = replacementShader;
    m_ReplacementTagID = TagIDFor(replacementTag);
    m_HasReplacementTag = !replacementTag.empty();

    // Renderers mostly share materials: the last one's look-ups (object, shader, queue) are reused
    // while its instance ID repeats. Nothing in the loop changes or destroys a material.
    SInt32 lastMaterialID = 0;
    // These start out null, which is why ID 0 must never count as a repeat below.
    Material* lastMaterial = nullptr;
    Shader* lastShader = nullptr;
    int lastQueue = 0;
    for (const VisibleItem& item : visible)
    {
        BaseRenderer* renderer = item.renderer;
        // An infinite or NaN inverse scale drops the whole renderer, before any of its materials
        // is looked at.
        if (renderer == nullptr || !std::isfinite(item.invScale))
            continue;
        const Vector3f center = item.worldAABB.GetCenter();
        const float z = ViewSpaceZ(m_WorldToCamera, center);
        // Both measures grow towards the camera: a depth of -5 beats -10, and a centre 3 units
        // away gives -9, beating -16 for one 4 units away. The distance stays squared, as only the
        // order matters.
        const float nearness = m_SortByViewAxis ? z : -SqrMagnitude(m_CameraPosition - center);
        const float fudge = renderer->GetSortingFudge();
        const int count = renderer->GetMaterialCount();
        const int staticBatchIndex = renderer->GetStaticBatchIndex();
        const UInt16 lightmapIndex = renderer->GetLightmapIndexByte();
        for (int i = 0; i < count; ++i)
        {
            const SInt32 materialID = renderer->GetMaterial(i).GetInstanceID();
            Material* material = lastMaterial;
            Shader* materialShader = lastShader;
            int queue = lastQueue;
            // ID 0 is resolved every time: it equals the initial lastMaterialID, so without the
            // first test a leading empty slot would reuse the null material instead of getting the
            // default one.
            if (materialID == 0 || materialID != lastMaterialID)
            {
                material = ResolveMaterial(*renderer, i);
                if (material == nullptr)
                    continue;
                materialShader = material->GetShader();
                queue = material->GetActualRenderQueue();
                lastMaterialID = materialID;
                lastMaterial = material;
                lastShader = materialShader;
                lastQueue = queue;
            }
            int subShader = -1;
            if (replacementShader != nullptr)
            {
                // The look-up takes the material's shader by reference, so a material without one
                // cannot be matched and is left out.
                if (materialShader == nullptr)
                    continue;
                subShader = FindReplacementSubShader(*replacementShader, *materialShader, m_ReplacementTagID, m_HasReplacementTag);
                if (subShader < 0)
                    continue;
            }
            RenderQueueEntry entry;
            entry.material = material;
            // This value picks the list at the end of the loop: 2500 still goes to the opaque
            // queue, 2501 to the transparent one.
            entry.queue = static_cast<SInt16>(queue);
            entry.subsetIndex = static_cast<UInt16>(renderer->GetSubsetIndex(i));
            entry.subShaderIndex = static_cast<SInt16>(subShader);
            entry.materialIndex = static_cast<UInt16>(i);
            entry.lightmapIndex = lightmapIndex;
            entry.staticBatchIndex = staticBatchIndex;
            // A positive fudge pushes the entry farther away: nearness -9 with fudge 2 sorts as
            // -11. In distance mode the fudge thus acts on squared units.
            entry.sortDistance = nearness - fudge;
            // Sign flipped so that depth is positive in front of the camera; the fudge does not
            // affect it.
            entry.viewDepth = -z;
            // Points into the caller's list, so the queues are valid only while that list is alive
            // and unmodified.
            entry.node = &item;
            entry.shader = replacementShader != nullptr ? replacementShader : materialShader;
            if (entry.shader == nullptr)
                continue;
            (entry.queue > kOpaqueQueueLast ? m_TransparentQueue : m_OpaqueQueue).push_back(entry);
        }
    }
}

void CameraRenderLoop::Render(int renderingPath, const VisibleList& visible, bool skipRenderables, Shader* replacementShader,
                              const std::string& replacementTag)
{
    BuildQueues(visible, skipRenderables, replacementShader, replacementTag);
    // Needs the shadow cull data that BuildQueues has just filled in; the matching EndCulling
    // comes after both ranges are done.
    GetLightManager().BeginCulling(m_ShadowCullData);
    const bool linear = GetActiveColorSpace() == kLinearColorSpace;

    // The range is set before Prepare because the loop receives this object and can query it.
    m_QueueStart = 0;
    m_QueueEnd = kQueueRangeSplit;
    if (renderingPath == kRenderPathPrePassLoop)
        ErrorString("Pre-pass rendering loop should never happen on this platform!");
    else if (renderingPath == kRenderPathForwardLoop)
        m_ForwardLoop->Prepare(*this, m_OpaqueQueue, true, linear);
    else
        m_VertexLitLoop->Prepare(*this, m_OpaqueQueue, true, linear);

    GfxDevice& device = GetGfxDevice();
    // sRGB writing is enabled for the skybox alone, and only in linear colour space; it is off
    // again before the filters run.
    device.SetSRGBWrite(linear);
    m_Camera->RenderSkybox();
    device.SetSRGBWrite(false);
    // Placed between the two ranges so that these filters see the opaque objects and skybox but no
    // transparent ones.
    ApplyImageFilters(m_Camera->GetTargetTexture(), true);

    m_QueueStart = kQueueRangeSplit;
    m_QueueEnd = kQueueRangeEnd;
    // Tests for vertex-lit rather than forward, so path 2, which drew no opaque range, still gets
    // its transparent objects from the forward loop.
    if (renderingPath != kRenderPathVertexLitLoop)
        m_ForwardLoop->Prepare(*this, m_TransparentQueue, false, linear);
    else
        m_VertexLitLoop->Prepare(*this, m_TransparentQueue, false, linear);

    GetLightManager().EndCulling();
}

void CameraRenderLoop::ReleaseTemporaryTextures()
{
    ReleaseGrabTextures();
    m_ImageFilters.ReleaseTargets();
}

namespace
{
// One draw of one material slot. The item pointer is borrowed from the visible list, and z keeps
// its view-space sign, so larger is nearer.
struct ReplacementRecord
{
    float z;
    int subShader;
    Material* material;
    const VisibleItem* item;
    Shader* shader;
    int materialIndex;
};
} // namespace

void RenderWithReplacementShader(const VisibleList& visible, Shader* shader, const std::string& replacementTag)
{
    if (shader == nullptr)
        return;
    const int tagID = TagIDFor(replacementTag);
    const bool hasTag = !replacementTag.empty();
    RenderManager* manager = GetRenderManagerPtr();
    Camera* camera = manager != nullptr ? manager->GetCurrentCameraPtr() : nullptr;
    // With no current camera the identity is used, and the sort then runs on world-space z.
    const Matrix4x4f worldToCamera = camera != nullptr ? camera->GetWorldToCameraMatrix() : Matrix4x4f::identity;

    std::vector<ReplacementRecord> records;
    // Sized for one material per item; renderers with more may still make the vector grow.
    records.reserve(visible.size());
    for (const VisibleItem& item : visible)
    {
        if (item.renderer == nullptr)
            continue;
        const float z = ViewSpaceZ(worldToCamera, item.worldAABB.GetCenter());
        const int count = item.renderer->GetMaterialCount();
        for (int i = 0; i < count; ++i)
        {
            Material* material = ResolveMaterial(*item.renderer, i);
            Shader* materialShader = material != nullptr ? material->GetShader() : nullptr;
            if (materialShader == nullptr)
                continue;
            const int subShader = FindReplacementSubShader(*shader, *materialShader, tagID, hasTag);
            if (subShader < 0)
                continue;
            records.push_back({z, subShader, material, &item, shader, i});
        }
    }
    // Grouping by subshader comes first: (0, -2), (0, -7), (1, -1) is the final order although the
    // last is nearest. Ties have no guaranteed order, as std::sort is not stable.
    std::sort(records.begin(), records.end(), [](const ReplacementRecord& a, const ReplacementRecord& b) {
        if (a.subShader != b.subShader)
            return a.subShader < b.subShader;
        return a.z > b.z;
    });

    GfxDevice& device = GetGfxDevice();
    device.SetViewMatrix(worldToCamera);
    const Quorsel::IntShader* parsed = shader->GetParsedShader();
    for (const ReplacementRecord& record : records)
    {
        BaseRenderer& renderer = *record.item->renderer;
        device.SetInverseScale(1.0f);
        renderer.ApplyCustomProperties(*record.material, record.shader, record.subShader);
        // The bounds check matters for untagged replacement, where index 0 is chosen without
        // checking that the shader has any subshader; such a record simply draws no passes.
        const int passCount = parsed != nullptr && record.subShader < int(parsed->GetSubShaders().size())
                                  ? parsed->GetSubShaders()[size_t(record.subShader)]->GetPassCount()
                                  : 0;
        for (int j = 0; j < passCount; ++j)
        {
            // A null result skips only this pass; later passes of the same record are still tried.
            const ChannelAssigns* channels = record.material->SetPassWithShader(j, record.shader, record.subShader);
            if (channels == nullptr)
                continue;
            SetWorldMatrixAndType(record.item->worldMatrix, record.item->transformType);
            renderer.Render(renderer.GetSubsetIndex(record.materialIndex), *channels);
        }
    }
}
