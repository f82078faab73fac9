#pragma once
// Draws one terrain's surface for one camera at a time: a quadtree of 16 x 16-quad patches over the
// heightmap, cut per camera at the coarsest level whose height error stays under a pixel tolerance,
// neighbours kept within one level (across neighbouring terrains too) and seams stitched by edge
// masks. Near patches draw once per splat pass material, far ones once with the base map. The draws
// are one-frame renderers queued with the camera. Main thread only.

#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Terrain/SplatMaterials.h"

#include <vector>

class Camera;
class Material;
class Mesh;
class TerrainData;

struct QuadTreeNode
{
    enum
    {
        kHidden = 0,
        kSplit = 1,
        kDrawn = 2,
    };

    Mesh* mesh = nullptr;
    // The mesh's instance ID: a mesh destroyed elsewhere (a whole unload) is not destroyed twice.
    SInt32 meshID = 0;
    int edgeMask = -1;
    // World units; +infinity after an edit whose error is not recomputed yet.
    float lodError = 1.0f;
    int state = kHidden;
    int previousState = kHidden;
    int x = 0;
    int y = 0;
    int level = 0;
    AABB bounds{Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.0f)};
    bool useSplatMaterials = false;
};

class TerrainRenderer
{
public:
    TerrainRenderer(SInt32 terrainInstanceID, PPtr<TerrainData> terrainData, const Vector3f& position, int lightmapIndex);
    ~TerrainRenderer();
    TerrainRenderer(const TerrainRenderer&) = delete;
    TerrainRenderer& operator=(const TerrainRenderer&) = delete;

    // Destroys the drawn patch meshes and the splat materials' materials.
    void Cleanup();
    void ReloadPrecomputedError();
    void ReloadBounds();
    void ReloadAll();

    // Per camera, in this order; RenderStep2 reads the neighbours' states, so their RenderStep1 for
    // the same camera must have run.
    void RenderStep1(Camera& camera, int maxLodLevel, float pixelError, float baseMapDistance);
    void RenderStep2();
    void RenderStep3(Camera& camera, int layer, bool castShadows, Material* templateMaterial);

    void SetNeighbors(TerrainRenderer* left, TerrainRenderer* top, TerrainRenderer* right, TerrainRenderer* bottom);
    TerrainRenderer* GetLeft() const { return m_Left; }
    TerrainRenderer* GetRight() const { return m_Right; }
    TerrainRenderer* GetTop() const { return m_Top; }
    TerrainRenderer* GetBottom() const { return m_Bottom; }

    PPtr<TerrainData> GetTerrainData() const { return m_TerrainData; }
    void SetTerrainData(PPtr<TerrainData> terrainData) { m_TerrainData = terrainData; }
    int GetLightmapIndex() const { return m_LightmapIndex; }
    void SetLightmapIndex(int index) { m_LightmapIndex = index; }
    void SetLightmapSize(int, int) {}

    // Tests and tools: the node array (level 0 first, the root last) and the per-camera values.
    const std::vector<QuadTreeNode>& GetNodes() const { return m_Nodes; }
    std::vector<QuadTreeNode>& GetNodes() { return m_Nodes; }
    // The node of patch (x, y) at level, stepping into the neighbours across the borders; null
    // outside or for a level the renderer reached does not have.
    QuadTreeNode* FindNode(int x, int y, int level);
    int GetLevels() const { return m_Levels; }
    int GetMaxLodLevel() const { return m_MaxLodLevel; }
    float GetLodFactor() const { return m_LodFactor; }
    // The square of the base-map distance of the last RenderStep1.
    float GetBaseMapDistanceSqr() const { return m_BaseMapDistanceSqr; }
    int GetPassMaterialCount() const { return m_PassMaterialCount; }
    Material* GetBaseMapMaterial() const { return m_BaseMapMaterial; }
    Material* const* GetPassMaterials() const { return m_PassMaterials; }
    // Meshes this renderer created since construction (a steady camera adds none).
    int GetCreatedMeshCount() const { return m_CreatedMeshCount; }
    static int ComputeEdgeMask(TerrainRenderer& renderer, const QuadTreeNode& node);

private:
    QuadTreeNode& Root() { return m_Nodes.back(); }
    int NodeIndex(int x, int y, int level) const;
    AABB WorldBounds(const AABB& local) const;
    void BuildQuadTree();
    void ResetNodes();
    void SelectLOD(QuadTreeNode& node);
    void HideSubtree(QuadTreeNode& node);
    void EnforceNeighborLevels(QuadTreeNode& node);
    void ForceSplit(QuadTreeNode& node);
    void RenderNode(QuadTreeNode& node);
    void ReleaseSubtree(QuadTreeNode& node);
    void CreatePatchMesh(QuadTreeNode& node, int mask);
    void DestroyMesh(QuadTreeNode& node);
    void DrawPatch(QuadTreeNode& node);
    bool WithinBaseMapDistance(const AABB& bounds) const;
    QuadTreeNode* Child(const QuadTreeNode& node, int k);
    // The same-level neighbour in direction 0 (-X), 1 (+X), 2 (+Z), 3 (-Z), and the renderer
    // holding it.
    QuadTreeNode* FindNeighbor(const QuadTreeNode& node, int direction, TerrainRenderer** owner);

    TerrainRenderer* m_Top = nullptr;
    TerrainRenderer* m_Right = nullptr;
    TerrainRenderer* m_Bottom = nullptr;
    TerrainRenderer* m_Left = nullptr;
    Vector3f m_Scale;
    std::vector<QuadTreeNode> m_Nodes;
    int m_Levels = 0;
    SplatMaterials* m_SplatMaterials = nullptr;
    Vector3f m_Position;
    bool m_CastShadows = false;
    Vector3f m_CameraPosition;
    int m_MaxLodLevel = 0;
    float m_LodFactor = 0.0f;
    float m_BaseMapDistanceSqr = 0.0f;
    int m_Layer = 0;
    Camera* m_Camera = nullptr;
    Material* m_BaseMapMaterial = nullptr;
    int m_PassMaterialCount = 0;
    Material* const* m_PassMaterials = nullptr;
    PPtr<TerrainData> m_TerrainData;
    int m_LightmapIndex = -1;
    int m_CreatedMeshCount = 0;
};
