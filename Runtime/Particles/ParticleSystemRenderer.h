#pragma once
// The renderer of a particle system (class 199, renderer kind 7): the drawing settings (render and
// sort mode, size clamp, stretching, normal direction, up to four meshes), the local bounds the
// system hands over after every update, and the meshes' triangle lists. Drawing merges the
// particles of child systems without a renderer of their own, applies the render-time modules,
// sorts, and writes billboards or mesh copies into the device's dynamic buffer, alone or batched
// with other particle renderers. Main thread only; every draw waits for the particle jobs first.

#include "Runtime/Camera/Renderer.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Matrix4x4.h"

#include <vector>

class Mesh;
class ParticleStore;
class ParticleSystem;
struct BatchInstanceData;
class GfxDevice;

enum ParticleSystemRenderMode
{
    kParticleRenderBillboard = 0,
    kParticleRenderStretched = 1,
    kParticleRenderHorizontal = 2,
    kParticleRenderVertical = 3,
    kParticleRenderMesh = 4,
};

enum ParticleSystemSortMode
{
    kParticleSortNone = 0,
    kParticleSortByDistance = 1,
    kParticleSortYoungestFirst = 2,
    kParticleSortOldestFirst = 3,
};

// The per-particle drawing values of one draw.
struct ParticleSystemRenderData
{
    ColorRGBA32* color = nullptr;
    float* size = nullptr;
    // Null when no drawn system animates a texture sheet.
    float* sheetIndex = nullptr;
    size_t capacity = 0;
};

struct ParticleSortEntry
{
    UInt32 index;
    SInt32 key;
};

// What the quad generators need of one draw, computed once from the camera and the settings.
struct ParticleGeometryParams
{
    Matrix4x4f view;
    Vector3f cameraVelocity;
    const class ParticleSystemRenderer* renderer = nullptr;
    int tilesX = 1;
    int tilesY = 1;
    float sizeSlope = 0.0f;
    float sizeOffset = 0.0f;
    float frameCount = 1.0f;
    float invTilesX = 1.0f;
    float invTilesY = 1.0f;
    Vector3f axisA;
    Vector3f axisB;
    bool hasSheet = false;
    float cornerWeight = 0.0f;
    Vector3f facingNormal;
};

// One billboard vertex: position, normal, colour, uv, tangent (the next sheet frame's uv and the
// blend fraction).
struct ParticleVertex
{
    Vector3f position;
    Vector3f normal;
    ColorRGBA32 color;
    float uv[2];
    float tangent[4];
};
static_assert(sizeof(ParticleVertex) == 52, "a billboard vertex is 52 bytes");

class ParticleSystemRenderer : public Renderer
{
    REGISTER_DERIVED_CLASS(ParticleSystemRenderer, Renderer)
    DECLARE_OBJECT_SERIALIZE()
public:
    enum { kMaxMeshes = 4, kMaxParticlesPerChunk = 5333 };
    // Billboard chunks: position, normal, colour, first texture coordinate, tangent.
    enum { kBillboardChannelMask = 0x2F };

    ParticleSystemRenderer(MemLabelIdentifier label, ObjectCreationMode mode);

    static void InitializeClass();
    static void CleanupClass();

    // ---- Object and renderer operations ----
    void Reset() override;
    void CompleteLoad(int mode) override;
    // Max particle size at least 0 (NaN 0), normal direction in [0, 1].
    void CheckConsistency() override;
    void BecameVisible() override;
    void BecameInvisible() override;
    void UpdateLocalAABB() override;
    void UpdateRenderer() override;
    // The box in the rendering transform's frame without scale.
    void UpdateTransformInfo() override;
    float GetSortingFudge() const override { return m_SortingFudge; }
    void Render(int subsetIndex, const ChannelAssigns& channels) override;

    // ---- Drawing ----
    static void RenderMultiple(const BatchInstanceData* entries, size_t count, const ChannelAssigns& channels);
    static void RenderBatch(const BatchInstanceData* entries, size_t count, size_t totalParticles, const ChannelAssigns& channels);
    // Draws one system and its merged children; with an output pointer only writes the billboard
    // vertices there.
    static void RenderParticleSystem(ParticleSystem& system, ParticleSystemRenderer& renderer, const ChannelAssigns& channels,
                                     ParticleVertex* output, size_t particleCount);
    static void CountParticles(size_t& count, ParticleSystem& system, bool root);
    static void CombineParticleBuffers(size_t& offset, ParticleStore& combined, ParticleSystemRenderData& renderData,
                                       ParticleSystem& system, bool root, bool copyAxis);
    static void EnsureAxisOfRotation(ParticleSystem& system, bool root);
    // Reorders the store (and the render data when asked) by the sort mode's key; modes outside
    // 1 to 3 leave it.
    static void SortParticles(const Matrix4x4f& matrix, ParticleStore& particles, int sortMode, ParticleSystemRenderData* renderData,
                              bool permuteRenderData);
    static void ComputeGeometryParams(ParticleGeometryParams& params, const ParticleSystemRenderer& renderer, const Matrix4x4f& view,
                                      int tilesX, int tilesY, bool hasSheet);
    // Particles [first, end) as quads from output on; a mode without a generator writes nothing
    // and answers false.
    static bool GenerateGeometry(const ParticleGeometryParams& params, const Matrix4x4f& matrix, const Matrix4x4f& cameraToWorld,
                                 const ParticleStore& particles, const ParticleSystemRenderData& renderData, ParticleVertex* output,
                                 size_t first, size_t end, int renderMode);
    // The mesh branch: copies of the cached meshes, batched within 16-bit indices.
    void RenderMeshParticles(const ParticleStore& particles, const ParticleSystemRenderData& renderData, const Matrix4x4f& view,
                             const Matrix4x4f& particleToWorld, const ChannelAssigns& channels);

    // ---- Bounds ----
    void SetLocalAABB(const AABB& box);
    const AABB& GetStoredLocalAABB() const { return m_LocalAABB; }
    // Grows the min-max box (min in box.m_Center, max in box.m_Extent) by the system and its
    // renderer-less children, in the root renderer's frame.
    static void CalculateCombinedBounds(ParticleSystem& system, ParticleSystemRenderer& rootRenderer, Vector3f& min, Vector3f& max,
                                        bool root);

    // ---- Meshes ----
    void UpdateCachedMesh();
    // The cached mesh of a slot, resolved now; null when the slot is empty or the mesh is gone.
    Mesh* GetCachedMesh(int slot) const;
    const std::vector<UInt16>& GetCachedIndices(int slot) const { return m_CachedIndices[slot]; }
    PPtr<Mesh> GetMesh(int slot) const { return m_Mesh[slot]; }
    void SetMesh(int slot, PPtr<Mesh> mesh) { m_Mesh[slot] = mesh; }

    // ---- Settings (scripts store them unchecked) ----
    int GetRenderMode() const { return m_RenderMode; }
    void SetRenderMode(int mode);
    int GetSortMode() const { return m_SortMode; }
    void SetSortMode(int mode) { m_SortMode = mode; }
    float GetMaxParticleSize() const { return m_MaxParticleSize; }
    void SetMaxParticleSize(float value) { m_MaxParticleSize = value; }
    float GetCameraVelocityScale() const { return m_CameraVelocityScale; }
    void SetCameraVelocityScale(float value) { m_CameraVelocityScale = value; }
    float GetVelocityScale() const { return m_VelocityScale; }
    void SetVelocityScale(float value) { m_VelocityScale = value; }
    float GetLengthScale() const { return m_LengthScale; }
    void SetLengthScale(float value) { m_LengthScale = value; }
    float GetNormalDirection() const { return m_NormalDirection; }
    void SetNormalDirection(float value) { m_NormalDirection = value; }
    void SetSortingFudge(float value) { m_SortingFudge = value; }

private:
    int m_RenderMode = kParticleRenderBillboard;
    int m_SortMode = kParticleSortNone;
    float m_MaxParticleSize = 0.5f;
    float m_CameraVelocityScale = 0.0f;
    float m_VelocityScale = 0.0f;
    float m_LengthScale = 2.0f;
    float m_SortingFudge = 0.0f;
    float m_NormalDirection = 1.0f;
    // The usable meshes packed to the front, held by instance ID and resolved at each draw.
    SInt32 m_CachedMeshIDs[kMaxMeshes] = {};
    std::vector<UInt16> m_CachedIndices[kMaxMeshes];
    PPtr<Mesh> m_Mesh[kMaxMeshes];
    AABB m_LocalAABB;
};

int RegisterClass_ParticleSystemRenderer();

// The particle system of the game object (class 198 or derived), or null.
ParticleSystem* FindParticleSystem(GameObject* gameObject);
// The game object's particle renderer, or null.
ParticleSystemRenderer* FindParticleSystemRenderer(GameObject* gameObject);
