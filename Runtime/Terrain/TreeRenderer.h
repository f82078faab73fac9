#pragma once
// Draws one terrain's trees for a camera: the nearest as their prefab meshes, bent by the wind and
// flattened across the cross-fade band in front of the billboard range, the farther ones as
// camera-facing billboards cut from the imposter atlas. A partition leaf wholly beyond the band is
// one cached billboard mesh, re-indexed only when the camera moves to another of the nine sectors
// around it. On a device without render textures and vertex programs the billboard range collapses
// into the mesh range. Drawing is queued as the camera's one-frame renderers. Main thread only.

#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Shaders/MaterialPropertyBlock.h"
#include "Runtime/Terrain/ImposterRenderTexture.h"
#include "Runtime/Terrain/TreeBinaryTree.h"

#include <memory>
#include <vector>

class Camera;
class Light;
struct Plane;
class Material;
class Mesh;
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
    // The next Render renders the imposter atlas again.
    void InvalidateImposters();

    int GetLightmapIndex() const { return m_LightmapIndex; }
    void SetLightmapIndex(int index) { m_LightmapIndex = index; }

    // For tests: the partition, this frame's mesh trees (farthest first) and the band settings.
    const TreeBinaryTree* GetRoot() const { return m_Root.get(); }
    const std::vector<TreeInstance>& GetMeshTrees() const { return m_MeshTrees; }
    float GetBillboardStartSqr() const { return m_BillboardStartSqr; }
    float GetCrossFadeLength() const { return m_CrossFadeLength; }
    float GetTreeDistanceSqr() const { return m_TreeDistanceSqr; }
    Material* GetBillboardMaterial() const { return m_BillboardMaterial; }
    const ImposterRenderTexture* GetImposters() const { return m_Imposters.get(); }
    // This frame's individually drawn billboards (farthest first) and whole-leaf billboard meshes.
    const std::vector<TreeInstance>& GetBillboards() const { return m_Billboards; }
    const std::vector<TreeBinaryTree*>& GetBillboardLeaves() const { return m_BillboardLeaves; }
    Mesh* GetCrossFadeBillboardMesh() const { return m_CrossFadeBillboardMesh; }
    const std::vector<Mesh*>& GetExtraBillboardMeshes() const { return m_ExtraBillboardMeshes; }
    // The number of lights the last Render was given; -1 before the first.
    int GetLastLightCount() const { return m_LastLightCount; }

    // Four vertices per tree sharing its world position; the corners are spread by the shader from
    // the second UV. Indices (two triangles per tree, in list order) only when asked.
    void GenerateBillboardMesh(Mesh& mesh, const std::vector<TreeInstance>& trees, bool rebuildIndices) const;
    // The leaf's triangles ordered for the camera sector (0 .. 8; 4 keeps the instance order).
    static void SetSectorIndices(Mesh& mesh, const std::vector<TreeInstance>& trees, int sector);

    // The wind bend of a mesh tree: rotation matrix and the wind vector handed to "_Wind".
    static Matrix4x4f TreeBend(const AABB& box, float bend, float time, Vector4f& wind);

private:
    void Cull(TreeBinaryTree& node, const Vector3f& cameraPosition, const Plane* planes);
    void CreateImposters();
    void SetBillboardProperties(const Vector3f& cameraPosition);
    void DrawBillboardMesh(Camera& camera, Mesh& mesh, int layer);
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
    std::vector<TreeBinaryTree*> m_BillboardLeaves;
    Mesh* m_CrossFadeBillboardMesh = nullptr;
    // The cross-fade billboards past the first mesh's 16,383, a mesh for each as many more.
    std::vector<Mesh*> m_ExtraBillboardMeshes;
    std::unique_ptr<ImposterRenderTexture> m_Imposters;
    bool m_ImpostersThisFrame = false;
    int m_LastLightCount = -1;
};
