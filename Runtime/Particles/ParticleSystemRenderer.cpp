/*
 * Draws particle systems as billboards or meshes and keeps the bounds and mesh lists this needs. A
 * draw waits for the particle jobs, counts the particles of a system and its merged children, and
 * hands the total to RenderParticleSystem, which compares it with the system's own count to decide
 * whether to gather them in one temporary store. RenderMultiple packs consecutive renderers into
 * shared vertex chunks through RenderBatch, which has RenderParticleSystem write into its memory
 * instead of drawing. Counting, combining and bounding share one rule for which children are
 * merged, so they have to change together.
 */
#include "Runtime/Particles/ParticleSystemRenderer.h"

#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/BatchRenderer.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Filters/Mesh/Mesh.h"
#include "Runtime/Filters/Mesh/MeshStriper.h"
#include "Runtime/GfxDevice/ChannelAssigns.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/VBO.h"
#include "Runtime/Particles/Modules/UVModule.h"
#include "Runtime/Particles/ParticleSystem.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Transform/Transform.h"

#include <algorithm>
#include <climits>
#include <cmath>

ParticleSystem* FindParticleSystem(GameObject* gameObject)
{
    return gameObject != nullptr ? static_cast<ParticleSystem*>(gameObject->FindComponentDerivedFrom(ClassID(ParticleSystem)))
                                 : nullptr;
}

ParticleSystemRenderer* FindParticleSystemRenderer(GameObject* gameObject)
{
    return gameObject != nullptr
               ? static_cast<ParticleSystemRenderer*>(gameObject->FindComponentDerivedFrom(ClassID(ParticleSystemRenderer)))
               : nullptr;
}

namespace
{
Transform* TransformOf(ParticleSystem& system)
{
    GameObject* gameObject = system.GetGameObject();
    return gameObject != nullptr ? static_cast<Transform*>(gameObject->GetTransformComponent()) : nullptr;
}

// A child system draws and bounds itself when it has a renderer of its own.
bool DrawsItself(ParticleSystem& system, bool root)
{
    return !root && FindParticleSystemRenderer(system.GetGameObject()) != nullptr;
}

// Calls visit for every child of the system's transform whose game object has a particle system.
template<class Visit>
void ForEachChildSystem(ParticleSystem& system, Visit visit)
{
    Transform* transform = TransformOf(system);
    if (transform == nullptr)
        return;
    for (int i = 0; i < transform->GetChildCount(); ++i)
    {
        // Only direct children are looked at, and visitors recurse by calling this again. A child
        // without a particle system ends the walk there, so systems below it are not reached.
        Transform* child = transform->GetChild(i);
        ParticleSystem* childSystem = child != nullptr ? FindParticleSystem(child->GetGameObject()) : nullptr;
        if (childSystem != nullptr)
            visit(*childSystem);
    }
}

// Whether the system or one of its merged children animates a texture sheet.
bool AnimatesSheet(ParticleSystem& system, bool root)
{
    if (DrawsItself(system, root))
        return false;
    if (system.GetUVModule().GetEnabled())
        return true;
    bool found = false;
    ForEachChildSystem(system, [&](ParticleSystem& child) { found = found || AnimatesSheet(child, false); });
    return found;
}

// A sort key from a depth or an age: truncated toward zero, saturated at the int range, 0 for NaN.
SInt32 SortKey(float value)
{
    // Compared as a double because INT_MAX has no exact float form, and converting an out-of-range
    // value to an integer is undefined. A depth of 60000 scaled by 40000 is 2.4 billion, so it
    // becomes INT_MAX.
    const double scaled = double(value);
    if (!(scaled == scaled))
        return 0;
    if (scaled >= double(INT_MAX))
        return INT_MAX;
    if (scaled <= double(INT_MIN))
        return INT_MIN;
    return SInt32(scaled);
}
} // namespace

ParticleSystemRenderer::ParticleSystemRenderer(MemLabelIdentifier label, ObjectCreationMode mode)
    : Renderer(kRendererParticleSystem, label, mode)
{
    // Hidden until UpdateRenderer finds a particle system on the game object.
    SetVisible(false);
}

void ParticleSystemRenderer::InitializeClass()
{
    SetBatchDrawFunction(kRendererParticleSystem, &ParticleSystemRenderer::RenderMultiple);
}

void ParticleSystemRenderer::CleanupClass()
{
    SetBatchDrawFunction(kRendererParticleSystem, nullptr);
}

template<class TransferFunction>
void ParticleSystemRenderer::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_RenderMode, "m_RenderMode");
    transfer.Transfer(m_MaxParticleSize, "m_MaxParticleSize");
    transfer.Transfer(m_CameraVelocityScale, "m_CameraVelocityScale");
    transfer.Transfer(m_VelocityScale, "m_VelocityScale");
    transfer.Transfer(m_LengthScale, "m_LengthScale");
    transfer.Transfer(m_SortingFudge, "m_SortingFudge");
    transfer.Transfer(m_NormalDirection, "m_NormalDirection");
    transfer.Transfer(m_SortMode, "m_SortMode");
    transfer.Transfer(m_Mesh[0], "m_Mesh");
    transfer.Transfer(m_Mesh[1], "m_Mesh1");
    transfer.Transfer(m_Mesh[2], "m_Mesh2");
    transfer.Transfer(m_Mesh[3], "m_Mesh3");
    // Keeps the inherited copy of the mode equal to the one just transferred, as SetRenderMode
    // does; it has to follow the transfer of m_RenderMode.
    m_ParticleRenderMode = m_RenderMode;
}

IMPLEMENT_CLASS_WITH_INIT(ParticleSystemRenderer, &ParticleSystemRenderer::InitializeClass, nullptr,
                          &ParticleSystemRenderer::CleanupClass)
IMPLEMENT_OBJECT_SERIALIZE(ParticleSystemRenderer)

void ParticleSystemRenderer::Reset()
{
    Super::Reset();
    SetRenderMode(kParticleRenderBillboard);
    m_SortMode = kParticleSortNone;
    m_MaxParticleSize = 0.5f;
    m_CameraVelocityScale = 0.0f;
    m_VelocityScale = 0.0f;
    m_LengthScale = 2.0f;
    m_SortingFudge = 0.0f;
    m_NormalDirection = 1.0f;
    m_LocalAABB = AABB(Vector3f::zero, Vector3f::zero);
}

void ParticleSystemRenderer::SetRenderMode(int mode)
{
    m_RenderMode = mode;
    m_ParticleRenderMode = mode;
}

void ParticleSystemRenderer::CompleteLoad(int mode)
{
    Super::CompleteLoad(mode);
    UpdateCachedMesh();
}

void ParticleSystemRenderer::CheckConsistency()
{
    Super::CheckConsistency();
    m_MaxParticleSize = m_MaxParticleSize > 0.0f ? m_MaxParticleSize : 0.0f;
    m_NormalDirection = m_NormalDirection < 0.0f ? 0.0f : std::min(1.0f, m_NormalDirection);
    if (!(m_NormalDirection == m_NormalDirection))
        m_NormalDirection = 0.0f;
}

void ParticleSystemRenderer::BecameVisible()
{
    m_IsVisibleInScene = true;
    if (ParticleSystem* system = FindParticleSystem(GetGameObject()))
        system->BecameVisible();
}

void ParticleSystemRenderer::BecameInvisible()
{
    m_IsVisibleInScene = false;
    if (ParticleSystem* system = FindParticleSystem(GetGameObject()))
        system->BecameInvisible();
}

void ParticleSystemRenderer::UpdateLocalAABB()
{
    m_TransformInfo.localAABB = m_LocalAABB;
}

void ParticleSystemRenderer::UpdateTransformInfo()
{
    // Only position and rotation move the box, which matches local-space particles, drawn with a
    // matrix that leaves scale out.
    Vector3f position;
    Quaternionf rotation;
    SetUnscaledWorldMatrix(position, rotation);
    UpdateLocalAABB();
    TransformAABB(m_LocalAABB, position, rotation, m_TransformInfo.worldAABB);
}

void ParticleSystemRenderer::UpdateRenderer()
{
    // SetLocalAABB queues the renderer, and this step then reports the new bounds. Without a
    // system there is nothing to bound, so the renderer leaves the update list.
    if (FindParticleSystem(GetGameObject()) != nullptr)
    {
        SetVisible(true);
        BoundsChanged();
    }
    else
        SetInUpdateList(false);
    Super::UpdateRenderer();
}

void ParticleSystemRenderer::SetLocalAABB(const AABB& box)
{
    m_LocalAABB = box;
    SetInUpdateList(true);
}

void ParticleSystemRenderer::CalculateCombinedBounds(ParticleSystem& system, ParticleSystemRenderer& rootRenderer, Vector3f& min,
                                                     Vector3f& max, bool root)
{
    if (DrawsItself(system, root))
        return;
    const ParticleSystemState& state = system.GetState();
    AABB box((state.minBounds + state.maxBounds) * 0.5f, (state.maxBounds - state.minBounds) * 0.5f);
    // World-space bounds are taken back into the root renderer's frame, the frame in which the
    // combined box is kept.
    if (!system.GetReadOnlyState().useLocalSpace)
    {
        Vector3f position;
        Quaternionf rotation;
        rootRenderer.GetRenderingTransform().GetPositionAndRotation(position, rotation);
        AABB local;
        InverseTransformAABB(box, position, rotation, local);
        box = local;
    }
    // The root overwrites min and max, so a caller need not initialize them; children then only
    // widen the box, which is why the recursion comes after.
    if (root)
    {
        min = box.GetMin();
        max = box.GetMax();
    }
    else
    {
        min = Min(min, box.GetMin());
        max = Max(max, box.GetMax());
    }
    ForEachChildSystem(system, [&](ParticleSystem& child) { CalculateCombinedBounds(child, rootRenderer, min, max, false); });
}

// ---- Meshes ----

void ParticleSystemRenderer::UpdateCachedMesh()
{
    // SetMesh only stores a reference, so drawing sees a changed mesh only after this has run.
    // With slots holding nothing, A, a two-submesh mesh and B, A lands in slot 0 and B in slot 1.
    // Slots past the last kept one stay at ID 0, which GetCachedMesh treats as empty.
    int kept = 0;
    for (int j = 0; j < kMaxMeshes; ++j)
    {
        m_CachedMeshIDs[j] = 0;
        m_CachedIndices[j].clear();
    }
    for (int j = 0; j < kMaxMeshes; ++j)
    {
        Mesh* mesh = m_Mesh[j];
        if (mesh == nullptr || mesh->GetSubMeshCount() != 1)
            continue;
        const SubMesh& subMesh = mesh->GetSubMesh(0);
        const UInt16* indices = mesh->GetSubMeshIndexData(0);
        std::vector<UInt16>& list = m_CachedIndices[kept];
        list.clear();
        // A mesh with another topology or no index data still takes a slot, with an empty list.
        if (indices != nullptr && subMesh.topology == kPrimitiveTriangles)
            list.assign(indices, indices + subMesh.indexCount);
        else if (indices != nullptr && subMesh.topology == kPrimitiveTriangleStripDeprecated)
        {
            // The first resize makes room for three indices per counted triangle, the second trims
            // the list to the length the conversion returns.
            list.resize(size_t(3) * size_t(CountStripTriangles(indices, int(subMesh.indexCount))));
            list.resize(size_t(StripToTriangleList(indices, int(subMesh.indexCount), list.data())));
        }
        m_CachedMeshIDs[kept] = mesh->GetInstanceID();
        ++kept;
    }
}

Mesh* ParticleSystemRenderer::GetCachedMesh(int slot) const
{
    if (slot < 0 || slot >= kMaxMeshes || m_CachedMeshIDs[slot] == 0)
        return nullptr;
    Object* object = Object::IDToPointer(m_CachedMeshIDs[slot]);
    return object != nullptr && Object::IsDerivedFrom(object->GetClassID(), ClassID(Mesh)) ? static_cast<Mesh*>(object) : nullptr;
}

// ---- Drawing ----

void ParticleSystemRenderer::Render(int, const ChannelAssigns& channels)
{
    // Jobs may still be changing the particle stores, so they have to finish before the count; the
    // total and the arrays must agree through the whole draw.
    ParticleSystem::SyncJobs();
    ParticleSystem* system = FindParticleSystem(GetGameObject());
    if (system == nullptr)
        return;
    size_t total = 0;
    CountParticles(total, *system, true);
    if (total == 0)
        return;
    RenderParticleSystem(*system, *this, channels, nullptr, total);
}

// Adds to count, so the caller starts it at 0. It visits the same systems as
// CombineParticleBuffers, whose target store is sized by this total.
void ParticleSystemRenderer::CountParticles(size_t& count, ParticleSystem& system, bool root)
{
    if (DrawsItself(system, root))
        return;
    count += system.GetParticleCount();
    ForEachChildSystem(system, [&](ParticleSystem& child) { CountParticles(count, child, false); });
}

void ParticleSystemRenderer::EnsureAxisOfRotation(ParticleSystem& system, bool root)
{
    if (DrawsItself(system, root))
        return;
    if (!system.GetParticles().UsesAxisOfRotation())
        system.GetParticles().SetUsesAxisOfRotation();
    if (!system.GetPendingParticles().UsesAxisOfRotation())
        system.GetPendingParticles().SetUsesAxisOfRotation();
    ForEachChildSystem(system, [&](ParticleSystem& child) { EnsureAxisOfRotation(child, false); });
}

// Each system fills the range from offset to offset + count, parent before children, and moves
// offset past it for the next one.
void ParticleSystemRenderer::CombineParticleBuffers(size_t& offset, ParticleStore& combined, ParticleSystemRenderData& renderData,
                                                    ParticleSystem& system, bool root, bool copyAxis)
{
    if (DrawsItself(system, root))
        return;
    const ParticleStore& source = system.GetParticles();
    // The inner min keeps the unsigned subtraction from wrapping once offset passes the end. With
    // room for 100 and offset 90, a system of 20 copies only 10.
    const size_t count = std::min(source.GetCount(), combined.GetCount() - std::min(offset, combined.GetCount()));
    const bool axis = copyAxis && combined.UsesAxisOfRotation() && source.UsesAxisOfRotation();
    for (size_t i = 0; i < count; ++i)
    {
        const size_t d = offset + i;
        combined.position[d] = source.position[i];
        combined.velocity[d] = source.velocity[i];
        combined.animatedVelocity[d] = source.animatedVelocity[i];
        combined.rotation[d] = source.rotation[i];
        combined.size[d] = source.size[i];
        combined.color[d] = source.color[i];
        combined.randomSeed[d] = source.randomSeed[i];
        combined.lifetime[d] = source.lifetime[i];
        combined.startLifetime[d] = source.startLifetime[i];
        if (axis)
            combined.axisOfRotation[d] = source.axisOfRotation[i];
    }
    // The merged store is drawn in world space, so local-space particles are converted here with
    // their own system's matrix. Positions take the translation, while velocities and axes are
    // only directions and do not.
    if (system.GetReadOnlyState().useLocalSpace)
    {
        Matrix4x4f localToWorld;
        localToWorld.SetIdentity();
        if (Transform* transform = TransformOf(system))
            transform->GetLocalToWorldMatrixNoScale(localToWorld);
        for (size_t d = offset; d < offset + count; ++d)
        {
            combined.position[d] = localToWorld.MultiplyPoint3(combined.position[d]);
            combined.velocity[d] = localToWorld.MultiplyVector3(combined.velocity[d]);
            combined.animatedVelocity[d] = localToWorld.MultiplyVector3(combined.animatedVelocity[d]);
            if (axis)
                combined.axisOfRotation[d] = localToWorld.MultiplyVector3(combined.axisOfRotation[d]);
        }
    }
    // Runs on this system's range alone, before offset moves on, so that each system's own modules
    // shape its particles and not its neighbours'.
    system.ApplyRenderTimeModules(combined, renderData, offset, offset + count);
    offset += count;
    ForEachChildSystem(system, [&](ParticleSystem& child) { CombineParticleBuffers(offset, combined, renderData, child, false, copyAxis); });
}

void ParticleSystemRenderer::SortParticles(const Matrix4x4f& matrix, ParticleStore& particles, int sortMode,
                                           ParticleSystemRenderData* renderData, bool permuteRenderData)
{
    if (sortMode < kParticleSortByDistance || sortMode > kParticleSortOldestFirst)
        return;
    const size_t n = particles.GetCount();
    if (n < 2)
        return;
    // In column-major storage these entries are the third row, so the dot product gives the depth.
    // The translation is left out because it shifts each depth alike. Keys sort ascending: with a
    // view looking down negative z, the farthest particle has the smallest key and is drawn first.
    const Vector3f axis(matrix.m_Data[2], matrix.m_Data[6], matrix.m_Data[10]);
    std::vector<ParticleSortEntry> entries(n);
    for (size_t i = 0; i < n; ++i)
    {
        float value;
        if (sortMode == kParticleSortByDistance)
            value = 40000.0f * Dot(axis, particles.position[i]);
        else
        {
            // Lifetime counts down from startLifetime, so the difference is the age. A particle
            // with 3 of 5 left has age 2: its key is 80000 for youngest first and -80000 for
            // oldest first.
            const float age = particles.startLifetime[i] - particles.lifetime[i];
            value = sortMode == kParticleSortYoungestFirst ? 40000.0f * age : -40000.0f * age;
        }
        entries[i].index = UInt32(i);
        entries[i].key = SortKey(value);
    }
    std::sort(entries.begin(), entries.end(), [](const ParticleSortEntry& a, const ParticleSortEntry& b) { return a.key < b.key; });
    // Inverts the order: the entry at place j names a source particle, and that particle's key
    // becomes j. Only keys are written and only indices read, so one array serves for both.
    for (size_t j = 0; j < n; ++j)
        entries[entries[j].index].key = SInt32(j);
    // Entry i's key now names where particle i goes; cycles are followed by swaps.
    for (size_t i = 0; i < n; ++i)
    {
        while (size_t(entries[i].key) != i)
        {
            const size_t t = size_t(entries[i].key);
            // Each swap settles one particle at its final place t. For destinations 2, 0, 1, slot
            // 0 swaps with 2, then with 1, and the order is complete.
            std::swap(entries[i], entries[t]);
            entries[t].key = SInt32(t);
            particles.Swap(i, t);
            if (permuteRenderData && renderData != nullptr)
            {
                std::swap(renderData->color[i], renderData->color[t]);
                std::swap(renderData->size[i], renderData->size[t]);
                if (renderData->sheetIndex != nullptr)
                    std::swap(renderData->sheetIndex[i], renderData->sheetIndex[t]);
            }
        }
    }
}

void ParticleSystemRenderer::RenderParticleSystem(ParticleSystem& system, ParticleSystemRenderer& renderer, const ChannelAssigns& channels,
                                                  ParticleVertex* output, size_t particleCount)
{
    GfxDevice& device = GetGfxDevice();
    Matrix4x4f view;
    std::copy(device.GetViewMatrix(), device.GetViewMatrix() + 16, view.m_Data);
    const int renderMode = renderer.GetRenderMode();
    const int sortMode = renderer.GetSortMode();

    ParticleStore* store = &system.GetParticles();
    size_t n = store->GetCount();
    ParticleStore combined;
    bool merged = false;
    // A total above the system's own count means that children contribute. Otherwise the system's
    // store is used directly, without a copy.
    if (n < particleCount)
    {
        if (renderMode == kParticleRenderMesh)
            combined.SetUsesAxisOfRotation();
        combined.Resize(particleCount);
        store = &combined;
        n = particleCount;
        merged = true;
    }
    if (n == 0)
        return;
    // Has to come before the merge, which skips the axes of a source store that has none.
    if (renderMode == kParticleRenderMesh)
        EnsureAxisOfRotation(system, true);

    // Stays identity for a merged store, whose particles are already in world space; applying the
    // system's matrix again would move them twice.
    Matrix4x4f particleToWorld;
    particleToWorld.SetIdentity();
    if (!merged && system.GetReadOnlyState().useLocalSpace)
        if (Transform* transform = TransformOf(system))
            transform->GetLocalToWorldMatrixNoScale(particleToWorld);

    std::vector<ColorRGBA32> colors(n);
    std::vector<float> sizes(n);
    std::vector<float> sheet;
    ParticleSystemRenderData renderData;
    renderData.color = colors.data();
    renderData.size = sizes.data();
    renderData.capacity = n;
    if (merged)
    {
        if (AnimatesSheet(system, true))
        {
            sheet.assign(n, 0.0f);
            renderData.sheetIndex = sheet.data();
        }
        size_t offset = 0;
        CombineParticleBuffers(offset, *store, renderData, system, true, renderMode == kParticleRenderMesh);
        // The modules have already filled the render data, so it must be permuted along with the
        // particles.
        if (sortMode != kParticleSortNone)
            SortParticles(view, *store, sortMode, &renderData, true);
    }
    else
    {
        if (system.GetUVModule().GetEnabled())
        {
            sheet.assign(n, 0.0f);
            renderData.sheetIndex = sheet.data();
        }
        if (sortMode != kParticleSortNone)
        {
            Matrix4x4f viewParticle;
            MultiplyMatrices4x4(&view, &particleToWorld, &viewParticle);
            // This reorders the system's own store. Colours, sizes and sheet indices are computed
            // afterwards from the sorted particles, so there is no render data to permute.
            SortParticles(viewParticle, *store, sortMode, nullptr, false);
        }
        system.ApplyRenderTimeModules(*store, renderData, 0, n);
    }

    int tilesX = 1, tilesY = 1;
    // The root system's tile counts apply to the whole draw, merged children included.
    system.GetNumTiles(tilesX, tilesY);
    ParticleGeometryParams params;
    ComputeGeometryParams(params, renderer, view, tilesX, tilesY, renderData.sheetIndex != nullptr);
    Matrix4x4f cameraToWorld;
    Matrix4x4f::InvertAffine(view, cameraToWorld);

    if (renderMode == kParticleRenderMesh)
    {
        renderer.RenderMeshParticles(*store, renderData, view, particleToWorld, channels);
        return;
    }
    Matrix4x4f matrix;
    MultiplyMatrices4x4(&view, &particleToWorld, &matrix);
    if (output != nullptr)
    {
        // A mode without a generator would leave this part of the shared chunk unwritten, yet the
        // batch still draws it. Filling it with one identical vertex collapses those quads to
        // nothing.
        if (!GenerateGeometry(params, matrix, cameraToWorld, *store, renderData, output, 0, n, renderMode))
            std::fill(output, output + 4 * n, ParticleVertex());
        return;
    }
    if (renderMode < kParticleRenderBillboard || renderMode > kParticleRenderVertical)
        return;
    DynamicVBO& vbo = device.GetDynamicVBO();
    size_t first = 0;
    // Four vertices per particle, in chunks of at most kMaxParticlesPerChunk: 12000 particles go
    // out as 5333, 5333 and 1334.
    size_t k = std::min(n, size_t(kMaxParticlesPerChunk));
    while (first < n)
    {
        void* vertices = nullptr;
        void* indices = nullptr;
        if (!vbo.AcquireChunk(kBillboardChannelMask, UInt32(4 * k), 0, kDrawQuads, &vertices, &indices))
            return;
        GenerateGeometry(params, matrix, cameraToWorld, *store, renderData, static_cast<ParticleVertex*>(vertices), first, first + k,
                         renderMode);
        vbo.ReleaseChunk(UInt32(4 * k), 0);
        // The vertices were built with a matrix that includes the view, so the device must not
        // apply it again. The view is restored at once for later chunks and for the caller.
        device.SetViewMatrix(Matrix4x4f::identity);
        vbo.DrawChunk(channels);
        device.SetViewMatrix(view);
        first += k;
        k = std::min(n - first, size_t(kMaxParticlesPerChunk));
    }
}

void ParticleSystemRenderer::RenderMultiple(const BatchInstanceData* entries, size_t count, const ChannelAssigns& channels)
{
    ParticleSystem::SyncJobs();
    // Entries from start up to i form the pending batch, and sum is its particle total. Counts of
    // 3000, 2000, 1000 and 6000 give a batch of the first two, then one of the third, and the
    // fourth is drawn alone because it exceeds a chunk by itself.
    size_t start = 0;
    size_t sum = 0;
    size_t i = 0;
    while (i < count)
    {
        ParticleSystemRenderer& renderer = *static_cast<ParticleSystemRenderer*>(static_cast<Renderer*>(entries[i].renderer));
        ParticleSystem* system = FindParticleSystem(renderer.GetGameObject());
        if (system == nullptr)
        {
            ++i;
            continue;
        }
        size_t c = 0;
        CountParticles(c, *system, true);
        if (sum + c <= kMaxParticlesPerChunk)
        {
            sum += c;
            ++i;
        }
        else if (sum > 0)
        {
            // The index does not advance: the same renderer is tested again with an empty sum, so
            // it either opens the next batch or is drawn alone.
            RenderBatch(entries + start, i - start, sum, channels);
            start = i;
            sum = 0;
        }
        else
        {
            RenderBatch(entries + i, 1, c, channels);
            ++i;
            start = i;
            sum = 0;
        }
    }
    if (sum > 0)
        RenderBatch(entries + start, count - start, sum, channels);
}

void ParticleSystemRenderer::RenderBatch(const BatchInstanceData* entries, size_t count, size_t totalParticles,
                                         const ChannelAssigns& channels)
{
    GfxDevice& device = GetGfxDevice();
    Matrix4x4f view;
    std::copy(device.GetViewMatrix(), device.GetViewMatrix() + 16, view.m_Data);
    DynamicVBO& vbo = device.GetDynamicVBO();
    ParticleVertex* vb = nullptr;
    // A total above the chunk limit leaves vb null, and RenderParticleSystem then draws in chunks
    // of its own.
    if (totalParticles <= kMaxParticlesPerChunk)
    {
        void* vertices = nullptr;
        void* indices = nullptr;
        if (!vbo.AcquireChunk(kBillboardChannelMask, UInt32(4 * totalParticles), 0, kDrawQuads, &vertices, &indices))
            return;
        vb = static_cast<ParticleVertex*>(vertices);
    }
    size_t written = 0;
    for (size_t e = 0; e < count; ++e)
    {
        ParticleSystemRenderer& renderer = *static_cast<ParticleSystemRenderer*>(static_cast<Renderer*>(entries[e].renderer));
        ParticleSystem* system = FindParticleSystem(renderer.GetGameObject());
        if (system == nullptr)
            continue;
        size_t c = 0;
        CountParticles(c, *system, true);
        // A batch never holds more than its chunk: what would not fit is left out.
        if (c == 0 || (vb != nullptr && written + c > totalParticles))
            continue;
        // Each system writes behind the previous one, four vertices per particle. The device's
        // view must still be the camera's here, since the call reads it; hence it becomes identity
        // only after the loop.
        RenderParticleSystem(*system, renderer, channels, vb != nullptr ? vb + 4 * written : nullptr, c);
        written += c;
    }
    if (vb == nullptr)
        return;
    vbo.ReleaseChunk(UInt32(4 * totalParticles), 0);
    device.SetViewMatrix(Matrix4x4f::identity);
    vbo.DrawChunk(channels);
    // Two triangles and four vertices per quad; a single renderer saves no draw call and is not
    // counted.
    if (count >= 2)
        device.AddBatchingStats(int(2 * totalParticles), int(4 * totalParticles), int(count));
    device.SetViewMatrix(view);
}
