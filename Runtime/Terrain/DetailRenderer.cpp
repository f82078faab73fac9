/*
 * Draws the small detail meshes of a terrain, patch by patch, around a camera. Render works out
 * which patches lie in range, builds missing meshes into one cache per render mode, tests them for
 * visibility, queues the visible ones on the camera and finally drops the records it did not look
 * up. The frame counter stamped on each record links these stages. The reload methods only discard
 * cached meshes; the next Render that reaches those patches builds them again.
 */
#include "Runtime/Terrain/DetailRenderer.h"

#include "Runtime/Allocator/MemoryMacros.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraUtil.h"
#include "Runtime/Camera/IntermediateRenderer.h"
#include "Runtime/Filters/Mesh/Mesh.h"
#include "Runtime/Geometry/Intersection.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Geometry/Plane.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/MaterialPropertyBlock.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Terrain/TerrainData.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/MemoryPool.h"

#include <algorithm>
#include <cmath>

namespace
{
// Indexed by render mode, so the order must match the mode numbers passed to BuildPatchMesh.
// Render treats entry 0, the billboard shader, as optional.
const char* const kDetailShaders[DetailRenderer::kRenderModeCount] = {
    "Hidden/TerrainEngine/Details/BillboardWavingDoublePass",
    "Hidden/TerrainEngine/Details/Vertexlit",
    "Hidden/TerrainEngine/Details/WavingDoublePass",
};

// Returns a reference so that allocate can create the pool on first use. Every T shares this one
// pool.
MemoryPool*& NodePool()
{
    static MemoryPool* pool = nullptr;
    return pool;
}

Vector3f NormalizeOrZero(const Vector3f& v)
{
    const float length = Magnitude(v);
    return length > 1e-5f ? v / length : Vector3f(0.0f, 0.0f, 0.0f);
}

Vector3f CrossProduct(const Vector3f& a, const Vector3f& b)
{
    return Vector3f(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}
} // namespace

// Single nodes come from the shared pool, whose block size is fixed by the first T to ask. If that
// was 64 bytes, a 48-byte T fails the size test and uses the heap, as do arrays.
template<class T>
T* DetailNodeAllocator<T>::allocate(size_t count)
{
    MemoryPool*& pool = NodePool();
    if (count == 1)
    {
        if (pool == nullptr)
            pool = new MemoryPool("mempoolalloc", static_cast<int>(sizeof(T)), 32768, kMemPoolAlloc);
        if (static_cast<size_t>(pool->GetBlockSize()) == sizeof(T))
            if (void* block = pool->Allocate())
                return static_cast<T*>(block);
    }
    return static_cast<T*>(::operator new(count * sizeof(T)));
}

// Nothing in a block records where it came from, so the source is inferred from count and block
// size. Keep this test in step with the one in allocate.
template<class T>
void DetailNodeAllocator<T>::deallocate(T* block, size_t count)
{
    MemoryPool* pool = NodePool();
    if (count == 1 && pool != nullptr && static_cast<size_t>(pool->GetBlockSize()) == sizeof(T))
        pool->Deallocate(block);
    else
        ::operator delete(block);
}

DetailRenderer::DetailRenderer(PPtr<TerrainData> terrainData, const Vector3f& position, int lightmapIndex)
    : m_TerrainData(terrainData), m_LightmapIndex(lightmapIndex), m_Position(position)
{
    const FastPropertyName kCutoff("_Cutoff");
    ScriptMapper* mapper = GetScriptMapperPtr();
    for (int mode = 0; mode < kRenderModeCount; ++mode)
    {
        Shader* shader = mapper != nullptr ? mapper->FindShader(kDetailShaders[mode]) : nullptr;
        if (shader == nullptr)
            shader = Shader::GetDefault();
        m_Materials[mode] = shader != nullptr ? Material::CreateMaterial(*shader, kTerrainHideFlags) : nullptr;
        // The ID is kept beside the pointer so the destructor can check that the object still
        // exists before destroying it.
        m_MaterialIDs[mode] = m_Materials[mode] != nullptr ? m_Materials[mode]->GetInstanceID() : 0;
        if (m_Materials[mode] != nullptr)
            m_Materials[mode]->SetFloat(kCutoff, 0.375f);
    }
}

DetailRenderer::~DetailRenderer()
{
    for (int mode = 0; mode < kRenderModeCount; ++mode)
    {
        // Looking up the ID avoids touching a pointer whose material has already been destroyed
        // elsewhere.
        if (m_Materials[mode] != nullptr && Object::IDToPointer(m_MaterialIDs[mode]) == m_Materials[mode])
            DestroySingleObject(m_Materials[mode]);
        m_Materials[mode] = nullptr;
    }
    ReloadAllDetails();
}

// Leaves the built flag set, so callers must erase the record afterwards; if it were kept, Render
// would take it as built and draw nothing.
void DetailRenderer::DestroyRecord(PatchRenderer& record)
{
    if (record.mesh != nullptr && Object::IDToPointer(record.meshID) == record.mesh)
        DestroySingleObject(record.mesh);
    record.mesh = nullptr;
    record.meshID = 0;
}

void DetailRenderer::ReloadAllDetails()
{
    for (PatchMap& map : m_PatchRenders)
    {
        for (auto& entry : map)
            DestroyRecord(entry.second);
        map.clear();
    }
}

void DetailRenderer::ReloadDirtyDetails()
{
    TerrainData* terrain = m_TerrainData.Deref();
    if (terrain == nullptr)
        return;
    DetailDatabase& details = terrain->GetDetailDatabase();
    for (PatchMap& map : m_PatchRenders)
    {
        for (auto it = map.begin(); it != map.end();)
        {
            // The record's y holds the patch's z index. Records without a mesh are tested too, so
            // a patch that had nothing to draw can gain details.
            if (details.IsPatchDirty(it->second.x, it->second.y))
            {
                DestroyRecord(it->second);
                it = map.erase(it);
            }
            else
            {
                ++it;
            }
        }
    }
}

// Both ends of each range are inclusive patch indices. They keep their earlier values when Render
// returns before computing a range.
void DetailRenderer::GetLastRange(int& x0, int& x1, int& z0, int& z1) const
{
    x0 = m_Range[0];
    x1 = m_Range[1];
    z0 = m_Range[2];
    z1 = m_Range[3];
}

void DetailRenderer::Render(Camera& camera, float viewDistance, int layer, float density)
{
    TerrainData* terrain = m_TerrainData.Deref();
    if (terrain == nullptr)
        return;
    DetailDatabase& details = terrain->GetDetailDatabase();
    // Density matters only when a patch mesh is built; cached meshes keep the density they were
    // built with until they are dropped.
    const float d = std::clamp(density, 0.0f, 1.0f);
    if (IsWorldRunning())
        if (TimeManager* time = GetTimeManagerPtr())
            m_WaveTime += time->GetDeltaTime() * details.GetWavingGrassStrength() * 0.05f;
    ++m_FrameCounter;
    m_TerrainSize = terrain->GetHeightmap().GetSize();
    const int patchCount = details.GetPatchCount();
    if (patchCount < 1)
        return;

    details.RefreshPrototypesIfDirty();
    const FastPropertyName kMainTex("_MainTex");
    for (Material* material : m_Materials)
        if (material != nullptr && material->HasProperty(kMainTex))
            material->SetTexture(kMainTex, details.GetAtlas());

    GameObject* owner = camera.GetGameObject();
    Transform* transform = owner != nullptr ? static_cast<Transform*>(owner->GetTransformComponent()) : nullptr;
    if (transform == nullptr)
        return;
    // Camera position relative to the terrain origin, the same space as the patch mesh bounds.
    const Vector3f rel = transform->GetPosition() - m_Position;

    auto centre = [](float value) {
        // floor(value + 0.5), computed as truncation after stepping negative values down.
        const float shifted = value + 0.5f;
        // For -0.7 the shifted value is -0.2, which steps down to about -1.2 and truncates to -1;
        // a plain cast would give 0.
        return int(shifted < 0.0f ? shifted - 0.99999994f : shifted);
    };
    // With 16 patches over 160 units and the camera at 42, 4.2 rounds to 4. A view distance of 25
    // gives a radius of 3 + 1 = 4, so patches 0 to 8 are visited. The extra patch covers the
    // rounding of the centre.
    const int cx = centre(rel.x * float(patchCount) / m_TerrainSize.x);
    const int cz = centre(rel.z * float(patchCount) / m_TerrainSize.z);
    const int rx = int(std::ceil(viewDistance * float(patchCount) / m_TerrainSize.x)) + 1;
    const int rz = int(std::ceil(viewDistance * float(patchCount) / m_TerrainSize.z)) + 1;
    // A camera far outside the terrain clamps both ends to the same edge patch, so the loops still
    // run; the distance test then hides it.
    const int x0 = std::clamp(cx - rx, 0, patchCount - 1);
    const int x1 = std::clamp(cx + rx, 0, patchCount - 1);
    const int z0 = std::clamp(cz - rz, 0, patchCount - 1);
    const int z1 = std::clamp(cz + rz, 0, patchCount - 1);
    m_Range[0] = x0;
    m_Range[1] = x1;
    m_Range[2] = z0;
    m_Range[3] = z1;

    Plane planes[6];
    ExtractProjectionPlanes(camera.GetWorldToClipMatrix(), planes);
    // The constructor may have substituted the default shader, so being supported is not enough to
    // enable mode 0.
    const bool billboards = m_Materials[0] != nullptr && m_Materials[0]->GetShader() != nullptr && m_Materials[0]->GetShader()->IsSupported() &&
                            m_Materials[0]->GetShader() != Shader::GetDefault();
    const float maxDistanceSqr = viewDistance * viewDistance;

    for (int z = z0; z <= z1; ++z)
    {
        for (int x = x0; x <= x1; ++x)
        {
            // Skipping before the map lookup avoids creating a record and lets an existing one
            // expire below.
            if (details.IsPatchEmpty(x, z))
                continue;
            for (int mode = billboards ? 0 : 1; mode < kRenderModeCount; ++mode)
            {
                // The key is unique per patch: with 16 patches per side, x = 3 and z = 2 give 35.
                PatchRenderer& record = m_PatchRenders[mode][x + z * patchCount];
                record.x = x;
                record.y = z;
                // The flag is set even when no mesh results, so a patch with nothing for this mode
                // is not rebuilt on every call.
                if (!record.built)
                {
                    record.mesh = details.BuildPatchMesh(x, z, m_TerrainSize, mode, d);
                    record.meshID = record.mesh != nullptr ? record.mesh->GetInstanceID() : 0;
                    record.empty = record.mesh == nullptr;
                    record.built = true;
                }
                // Stamped whether visible or not, so patches in range but off screen stay cached.
                record.lastUsedFrame = m_FrameCounter;
                record.visible = false;
                if (record.mesh != nullptr)
                {
                    const AABB& bounds = record.mesh->GetBounds();
                    const AABB world(bounds.GetCenter() + m_Position, bounds.GetExtent());
                    // Distance is measured in terrain space, while the frustum planes are in world
                    // space and need the shifted box.
                    record.visible = SqrDistance(rel, bounds) <= maxDistanceSqr && TestPlanesAABB6(planes, world);
                }
            }
        }
    }

    // Up is the world up projected onto the view plane, so billboards stay upright.
    Vector3f up = transform->InverseTransformDirection(Vector3f(0.0f, 1.0f, 0.0f));
    // Removes the part along the view direction. Looking straight up or down leaves nothing, and
    // both up and right become zero vectors.
    up.z = 0.0f;
    up = NormalizeOrZero(transform->TransformDirection(up));
    const Vector3f backward = transform->TransformDirection(Vector3f(0.0f, 0.0f, -1.0f));
    // Operand order sets the sign: for an unrotated camera, (0,0,-1) x (0,1,0) gives (1,0,0).
    const Vector3f right = NormalizeOrZero(CrossProduct(backward, up));

    const FastPropertyName kMaxDistanceSqr("_maxDistanceSqr");
    const FastPropertyName kCameraPosition("_CameraPosition");
    const FastPropertyName kWaveAndDistance("_WaveAndDistance");
    const FastPropertyName kWavingTint("_WavingTint");
    const FastPropertyName kCameraRight("_CameraRight");
    const FastPropertyName kCameraUp("_CameraUp");
    Matrix4x4f matrix;
    matrix.SetTranslate(m_Position);
    MaterialPropertyBlock block;
    for (int mode = 0; mode < kRenderModeCount; ++mode)
    {
        block.Clear();
        block.AddFloat(kMaxDistanceSqr, maxDistanceSqr);
        // The last component is the inverse squared distance, 0.0004 for a distance of 50, or zero
        // to avoid dividing by zero.
        const float cameraPosition[4] = {rel.x, rel.y, rel.z, maxDistanceSqr > 0.0f ? 1.0f / maxDistanceSqr : 0.0f};
        block.AddVector(kCameraPosition, cameraPosition);
        const float wave[4] = {m_WaveTime, details.GetWavingGrassSpeed() * 0.4f,
                               mode == DetailDatabase::kVertexLitMesh ? 0.0f : details.GetWavingGrassAmount() * 6.0f, maxDistanceSqr};
        block.AddVector(kWaveAndDistance, wave);
        block.AddColor(kWavingTint, details.GetWavingGrassTint());
        const float rightVector[4] = {right.x, right.y, right.z, 0.0f};
        block.AddVector(kCameraRight, rightVector);
        const float upVector[4] = {up.x, up.y, up.z, 0.0f};
        block.AddVector(kCameraUp, upVector);
        for (auto& entry : m_PatchRenders[mode])
        {
            PatchRenderer& record = entry.second;
            // Records outside this call's range still hold an old visible flag and are removed
            // only after this loop, so the frame stamp must be checked too.
            if (!record.visible || record.mesh == nullptr || record.lastUsedFrame != m_FrameCounter)
                continue;
            IntermediateRenderer* renderer = IntermediateRenderer::Create(matrix, record.mesh, record.mesh->GetBounds(),
                                                                          PPtr<Material>(m_Materials[mode]), layer, false, true, 0);
            if (renderer == nullptr)
                continue;
            renderer->SetPropertyBlock(block);
            // Keeps the low eight bits, so an index of -1 becomes 255.
            renderer->SetLightmapIndex(m_LightmapIndex & 0xFF);
            AddIntermediateRenderer(renderer, &camera.GetIntermediateRenderers());
        }
    }

    // Records not looked up this frame (out of range, emptied, or billboards unsupported) go.
    for (PatchMap& map : m_PatchRenders)
    {
        // Meshes queued above carry the current stamp, so this pass leaves them alive. Erase
        // returns the next iterator, hence no increment in that branch.
        for (auto it = map.begin(); it != map.end();)
        {
            if (it->second.lastUsedFrame < m_FrameCounter)
            {
                DestroyRecord(it->second);
                it = map.erase(it);
            }
            else
            {
                ++it;
            }
        }
    }
}
