#pragma once
// The interface every drawable thing reaches the render loops through: the drawing data the loops
// need (world matrix, transform type, bounds, lightmap index and tiling, shadow flags, inverse
// scale, property block) and the operations they call. Main thread only.

#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Serialize/SerializeTypes.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector4.h"

class ChannelAssigns;
class Material;
class MaterialPropertyBlock;

// The concrete kind of a renderer, given by its constructor.
enum RendererType
{
    kRendererUnknown = 0,
    kRendererMesh = 1,
    kRendererSkinnedMesh = 2,
    kRendererCloth = 3,
    kRendererLegacyParticle = 4,
    kRendererTrail = 5,
    kRendererLine = 6,
    kRendererParticleSystem = 7,
    kRendererIntermediate = 8,
};

// The particle system renderer's render mode that draws a mesh per particle.
const int kParticleRenderModeMesh = 4;

// The stored lightmap index that means none; 254 is an index without a lightmap.
const UInt8 kNoLightmapIndex = 255;

// The LOD fade of objects that are not cross-fading.
const float kNotFadingLODFade = 0.999f;

class BaseRenderer
{
public:
    explicit BaseRenderer(RendererType type);
    virtual ~BaseRenderer();
    BaseRenderer(const BaseRenderer&) = delete;
    BaseRenderer& operator=(const BaseRenderer&) = delete;

    // Draws one subset with the current pass; `channels` binds the pass's inputs.
    virtual void Render(int subsetIndex, const ChannelAssigns& channels) = 0;
    // Refreshes world matrix, transform type, inverse scale and both boxes from the owner.
    virtual void UpdateTransformInfo() = 0;
    // Called by the renderer scene when some camera first sees it, and when a frame passed
    // without any camera seeing it.
    virtual void RendererBecameVisible() { m_IsVisibleInScene = true; }
    virtual void RendererBecameInvisible() { m_IsVisibleInScene = false; }
    virtual int GetLayer() const = 0;
    virtual float GetSortingFudge() const { return 0.0f; }
    virtual int GetMaterialCount() const = 0;
    virtual PPtr<Material> GetMaterial(int index) const = 0;
    virtual int GetSubsetIndex(int materialIndex) const { return materialIndex; }
    // 0 = not statically batched; else the combined mesh's instance ID.
    virtual int GetStaticBatchIndex() const { return 0; }
    // The renderer scene moved this renderer's node to another handle.
    virtual void SetSceneHandle(int) {}
    // Cache hints for loops over many renderers, which lie scattered in memory: the first fetches
    // the renderer's own memory that culling, queue building and drawing read; the second, called
    // once that memory has arrived, fetches what the renderer points to that they read. Hints
    // only: nothing changes.
    virtual void PrefetchDrawingData() const { PrefetchBytes(this, sizeof(BaseRenderer)); }
    virtual void PrefetchDrawingReferences() const {}

    RendererType GetRendererType() const { return static_cast<RendererType>(m_RendererType); }
    // A particle system renderer's render mode (kParticleRenderModeMesh draws meshes); 0 for
    // every other kind.
    int GetParticleRenderMode() const { return m_ParticleRenderMode; }

    // Refreshes the transform info first when the transform or the bounds changed.
    void GetWorldAABB(AABB& result);
    const AABB& GetLocalAABB() const { return m_TransformInfo.localAABB; }
    const Matrix4x4f& GetWorldMatrix() const { return m_TransformInfo.worldMatrix; }
    float GetInverseScale() const { return m_TransformInfo.invScale; }
    int GetTransformType() const { return m_TransformInfo.transformType; }
    bool IsTransformInfoDirty() const { return m_TransformDirty || m_BoundsDirty; }
    // Refreshes the transform info when dirty and clears both flags.
    void RefreshTransformInfoIfDirty();

    // -1 when none.
    int GetLightmapIndex() const { return m_LightmapIndex == kNoLightmapIndex ? -1 : m_LightmapIndex; }
    // -1 stores 255; 0..255 as given; anything else stores 255 and logs.
    void SetLightmapIndex(int index);
    UInt8 GetLightmapIndexByte() const { return m_LightmapIndex; }
    bool IsLightmapped() const { return m_LightmapIndex < 254; }
    bool HasLightmapIndex() const { return m_LightmapIndex != kNoLightmapIndex; }
    const Vector4f& GetLightmapTilingOffset() const { return m_LightmapTilingOffset; }

    bool GetCastShadows() const { return m_CastShadows; }
    bool GetReceiveShadows() const { return m_ReceiveShadows; }
    void SetCastShadows(bool value) { m_CastShadows = value; }
    void SetReceiveShadows(bool value) { m_ReceiveShadows = value; }
    bool IsVisibleByCamera() const { return m_IsVisibleInScene; }

    MaterialPropertyBlock* GetPropertyBlock() const { return m_CustomProperties; }
    // Before a draw: false without a property block; true with one (the renderer hands the block to
    // the device when it draws), and the loops then set their pass state up again.
    bool ApplyCustomProperties(Material& material, class Shader* shader, int subShaderIndex) const;

protected:
    // Asks for the cache lines of [begin, begin + bytes) to be fetched. Always inlined: as a call
    // the compiler takes it for one without effect and drops it.
    __attribute__((always_inline)) static void PrefetchBytes(const void* begin, size_t bytes)
    {
        const char* p = static_cast<const char*>(begin);
        for (size_t offset = 0; offset < bytes; offset += 64)
            __builtin_prefetch(p + offset);
        if (bytes != 0)
            __builtin_prefetch(p + bytes - 1);
    }

    // What culling copies into a visible item; kept together for the cull loop.
    struct TransformInfo
    {
        Matrix4x4f worldMatrix = Matrix4x4f::identity;
        AABB worldAABB;
        AABB localAABB;
        float invScale = 1.0f;
        int transformType = 0;
    };

    Vector4f m_LightmapTilingOffset{1.0f, 1.0f, 0.0f, 0.0f};
    UInt8 m_RendererType;
    UInt8 m_LightmapIndex = kNoLightmapIndex;
    bool m_CastShadows = true;
    bool m_ReceiveShadows = true;
    bool m_IsVisibleInScene = false;
    bool m_TransformDirty = true;
    bool m_BoundsDirty = true;
    TransformInfo m_TransformInfo;
    MaterialPropertyBlock* m_CustomProperties = nullptr;
    int m_ParticleRenderMode = 0;
};

class GfxDevice;

// Hands the per-object inverse scale (fourth component) and the LOD fade (third) to the device and
// switches the global keyword "ENABLE_LOD_FADE", off only for the not-fading value 0.999.
void SetupObjectLODFade(GfxDevice& device, float fade, float invScale);
