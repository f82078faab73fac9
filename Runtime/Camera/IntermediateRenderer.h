#pragma once
// A renderer that lives for one frame: script-drawn meshes hand one to a camera's list or to the
// renderer scene's list, and the list is emptied after rendering. Not a component; its embedded
// scene node lets the cull treat it like a scene renderer. Main thread only.

#include "Runtime/Camera/BaseRenderer.h"
#include "Runtime/Camera/CullingParameters.h"
#include "Runtime/Filters/Mesh/Mesh.h"

#include <vector>

class IntermediateRenderer : public BaseRenderer, public IntermediateMeshUser
{
public:
    // Bounds in the space of matrix. A layer of 32 or more becomes 0; a negative submesh index, or
    // one not below the mesh's submesh count, becomes 0 (0 without a mesh).
    static IntermediateRenderer* Create(const Matrix4x4f& matrix, Mesh* mesh, const AABB& localBounds,
                                        PPtr<Material> material, int layer, bool castShadows, bool receiveShadows,
                                        int submeshIndex);
    // Returns the block to the pool.
    static void Destroy(IntermediateRenderer* renderer);

    void Render(int subsetIndex, const ChannelAssigns& channels) override;
    void UpdateTransformInfo() override {}
    int GetLayer() const override { return m_Layer; }
    int GetMaterialCount() const override { return 1; }
    PPtr<Material> GetMaterial(int) const override { return m_Material; }
    UInt32 GetLayerMask() const { return 1u << m_Layer; }
    int GetSubmeshIndex() const { return m_SubmeshIndex; }
    // The mesh went away: nothing draws from now on.
    void OnMeshDeleted() override { m_Mesh = nullptr; }
    void OnMeshBoundsChanged() override {}

    // The renderer draws with its own copy of the block's properties.
    void SetPropertyBlock(const MaterialPropertyBlock& block);

    const RendererSceneNode& GetSceneNode() const { return m_Node; }
    const AABB& GetWorldAABBCached() const { return m_TransformInfo.worldAABB; }

    static void StaticInitialize();
    static void StaticDestroy();

private:
    IntermediateRenderer(const Matrix4x4f& matrix, Mesh* mesh, const AABB& localBounds, PPtr<Material> material,
                         int layer, bool castShadows, bool receiveShadows, int submeshIndex);
    ~IntermediateRenderer();

    RendererSceneNode m_Node;
    ListNode<IntermediateMeshUser> m_MeshNode;
    PPtr<Material> m_Material;
    Mesh* m_Mesh;
    int m_Layer;
    int m_SubmeshIndex;
};

// Appends to the camera's list when given, else to the renderer scene's list.
void AddIntermediateRenderer(IntermediateRenderer* renderer, std::vector<IntermediateRenderer*>* cameraList);
// Destroys the renderers from firstIndex on and shortens the list to firstIndex.
void ClearIntermediateRenderers(std::vector<IntermediateRenderer*>& list, size_t firstIndex = 0);
