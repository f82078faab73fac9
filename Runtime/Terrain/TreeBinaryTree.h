#pragma once
// The tree renderer's partition of a terrain's tree instances: a binary space partition split
// alternately along world x or z, whose leaves hold copies of at most maxPerLeaf trees after a build
// (up to twice that after insertions). Instances whose index names no prototype record are left
// out. Main thread only.

#include "Runtime/Geometry/AABB.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Terrain/TerrainDatabases.h"

#include <memory>
#include <vector>

class Mesh;

// Where the trees stand: world position = position + size × (normalised position), componentwise.
struct TreePlacement
{
    Vector3f terrainPosition{0.0f, 0.0f, 0.0f};
    Vector3f terrainSize{1.0f, 1.0f, 1.0f};
    const std::vector<TreeDatabase::Prototype>* prototypes = nullptr;

    Vector3f WorldPosition(const TreeInstance& tree) const;
    // The prototype's bounds scaled by (widthScale, heightScale, widthScale) at the world position.
    AABB WorldBounds(const TreeInstance& tree) const;
    bool HasPrototype(const TreeInstance& tree) const;
};

class TreeBinaryTree
{
public:
    static constexpr int kMaxTreesPerLeaf = 500;

    TreeBinaryTree() = default;
    ~TreeBinaryTree();
    TreeBinaryTree(const TreeBinaryTree&) = delete;
    TreeBinaryTree& operator=(const TreeBinaryTree&) = delete;

    // A new partition of the trees; null when none of them names a prototype.
    static std::unique_ptr<TreeBinaryTree> Build(const std::vector<TreeInstance>& trees, const TreePlacement& placement,
                                                 int maxPerLeaf = kMaxTreesPerLeaf);
    // Adds one tree on its way down; false (nothing added to the leaf) when the leaf already holds
    // 2 × maxPerLeaf trees or the tree names no prototype.
    bool Insert(const TreeInstance& tree, const TreePlacement& placement, int maxPerLeaf = kMaxTreesPerLeaf);

    bool IsLeaf() const { return children[0] == nullptr; }
    // Forgets the leaf's cached billboard mesh.
    void ForgetBillboardMesh();

    std::vector<TreeInstance> instances;
    AABB bounds;
    Mesh* billboardMesh = nullptr;
    int billboardSector = -1;
    int cameraSector = 0;
    int billboardMeshUsed = 0;
    Vector3f planeNormal{0.0f, 0.0f, 0.0f};
    float planeDistance = 0.0f;
    std::vector<int> prototypes;
    std::unique_ptr<TreeBinaryTree> children[2];

private:
    void Split(const TreePlacement& placement, int maxPerLeaf);
    void RecomputePrototypes();
};
