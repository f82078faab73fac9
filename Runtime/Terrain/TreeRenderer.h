#pragma once
// Draws one terrain's trees for a camera: the nearest as their prefab meshes, bent by the wind and
// flattened across the cross-fade band in front of the billboard range. The billboards themselves
// (and the imposter atlas they read) are not drawn yet; on a device without render textures and
// vertex programs the billboard range collapses into the mesh range. Drawing is queued as the
// camera's one-frame renderers. Main thread only.

#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Shaders/MaterialPropertyBlock.h"
#include "Runtime/Terrain/TreeBinaryTree.h"

#include <memory>
#include <vector>

class Camera;
class Light;
struct Plane;
class Material;
class TerrainData;

class TreeRenderer
{
public:
    TreeRenderer(TerrainData& terrain, const Vector3f& position, int lightmapIndex);
    ~TreeRenderer();
    TreeRenderer(const TreeRenderer&) = delete;
    TreeRenderer& operator=(const TreeRenderer&) = delete;

    // lights: the first four light the trees; null entries are skipped as lights but still count.
    void Render(Camera& camera, Light* const* lights, int lightCount, float billboardDistance, float treeDistance, float crossFadeLength,
                int maxMeshTrees, int layer);
    void RenderShadowCasters(Light& light, Camera& camera, float distance, int maxCasters, int layer);
    void InjectTree(const TreeInstance& tree);
    void ReloadTrees();
    // The atlas angles would be invalidated here; there is no atlas to render again.
    void InvalidateImposters() {}

    int GetLightmapIndex() const { return m_LightmapIndex; }
    void SetLightmapIndex(int index) { m_LightmapIndex = index; }

    // For tests: the partition, this frame's mesh trees (farthest first) and the band settings.
    const TreeBinaryTree* GetRoot() const { return m_Root.get(); }
    const std::vector<TreeInstance>& GetMeshTrees() const { return m_MeshTrees; }
    float GetBillboardStartSqr() const { return m_BillboardStartSqr; }
    float GetCrossFadeLength() const { return m_CrossFadeLength; }
    float GetTreeDistanceSqr() const { return m_TreeDistanceSqr; }
    Material* GetBillboardMaterial() const { return m_BillboardMaterial; }

    // The wind bend of a mesh tree: rotation matrix and the wind vector handed to "_Wind".
    static Matrix4x4f TreeBend(const AABB& box, float bend, float time, Vector4f& wind);

private:
    void Cull(TreeBinaryTree& node, const Vector3f& cameraPosition, const Plane* planes);
    void DrawMeshTree(Camera& camera, const TreeInstance& tree, const Vector3f& forward, float time, int layer);
    TreePlacement Placement() const;

    MaterialPropertyBlock m_PropertyBlock;
    TreeDatabase* m_Database = nullptr;
    Material* m_BillboardMaterial = nullptr;
    Vector3f m_TerrainSize{0.0f, 0.0f, 0.0f};
    Vector3f m_TerrainPosition{0.0f, 0.0f, 0.0f};
    std::unique_ptr<TreeBinaryTree> m_Root;
    float m_TreeDistanceSqr = 0.0f;
    float m_BillboardStartSqr = 0.0f;
    float m_CrossFadeLength = 0.0f;
    float m_CrossFadeEndSqr = 0.0f;
    float m_BillboardStart = 0.0f;
    int m_LightmapIndex = -1;
    std::vector<TreeInstance> m_MeshTrees;
    std::vector<TreeInstance> m_Billboards;
};
