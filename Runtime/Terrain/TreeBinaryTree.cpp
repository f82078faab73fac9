/*
 * Sorts a terrain's trees into a binary tree of vertical planes whose leaves hold the instances.
 * Build keeps the trees with a valid prototype and lets Split divide them; Insert later adds
 * single trees along the same planes. Bounds enclose whole trees, while the planes are chosen from
 * the trees' positions alone.
 */
#include "Runtime/Terrain/TreeBinaryTree.h"

#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Filters/Mesh/Mesh.h"

#include <algorithm>
#include <cmath>

// Tree positions are fractions of the terrain's size: x = 0.25 on a terrain 500 wide is 125 from
// its corner.
Vector3f TreePlacement::WorldPosition(const TreeInstance& tree) const
{
    return Vector3f(terrainPosition.x + terrainSize.x * tree.position.x, terrainPosition.y + terrainSize.y * tree.position.y,
                    terrainPosition.z + terrainSize.z * tree.position.z);
}

bool TreePlacement::HasPrototype(const TreeInstance& tree) const
{
    return prototypes != nullptr && tree.index >= 0 && size_t(tree.index) < prototypes->size();
}

// Call only when HasPrototype is true, as the index is not checked here. A box with centre and
// extent 3 in Y and a height scale of 2 reaches from 0 to 12 above the tree's position.
AABB TreePlacement::WorldBounds(const TreeInstance& tree) const
{
    const AABB& local = (*prototypes)[size_t(tree.index)].bounds;
    const Vector3f scale(tree.widthScale, tree.heightScale, tree.widthScale);
    const Vector3f& c = local.GetCenter();
    const Vector3f& e = local.GetExtent();
    return AABB(WorldPosition(tree) + Vector3f(c.x * scale.x, c.y * scale.y, c.z * scale.z), Vector3f(e.x * scale.x, e.y * scale.y, e.z * scale.z));
}

namespace
{
Vector3f Lower(const Vector3f& a, const Vector3f& b) { return Vector3f(std::min(a.x, b.x), std::min(a.y, b.y), std::min(a.z, b.z)); }
Vector3f Upper(const Vector3f& a, const Vector3f& b) { return Vector3f(std::max(a.x, b.x), std::max(a.y, b.y), std::max(a.z, b.z)); }

AABB Union(const AABB& a, const AABB& b)
{
    const Vector3f lo = Lower(a.GetMin(), b.GetMin());
    const Vector3f hi = Upper(a.GetMax(), b.GetMax());
    return AABB((lo + hi) * 0.5f, (hi - lo) * 0.5f);
}
} // namespace

TreeBinaryTree::~TreeBinaryTree()
{
    ForgetBillboardMesh();
}

void TreeBinaryTree::ForgetBillboardMesh()
{
    if (billboardMesh != nullptr)
        DestroySingleObject(billboardMesh);
    billboardMesh = nullptr;
    billboardSector = -1;
    billboardMeshUsed = 0;
}

// Lists each prototype in use once, in ascending order: indices 3, 1, 3 give 1, 3.
void TreeBinaryTree::RecomputePrototypes()
{
    prototypes.clear();
    for (const TreeInstance& tree : instances)
        prototypes.push_back(tree.index);
    std::sort(prototypes.begin(), prototypes.end());
    prototypes.erase(std::unique(prototypes.begin(), prototypes.end()), prototypes.end());
}

std::unique_ptr<TreeBinaryTree> TreeBinaryTree::Build(const std::vector<TreeInstance>& trees, const TreePlacement& placement, int maxPerLeaf)
{
    auto root = std::make_unique<TreeBinaryTree>();
    for (const TreeInstance& tree : trees)
        if (placement.HasPrototype(tree))
            root->instances.push_back(tree);
    // Null stands for no tree at all, so Split can count on a first instance.
    if (root->instances.empty())
        return nullptr;
    root->Split(placement, maxPerLeaf);
    return root;
}

void TreeBinaryTree::Split(const TreePlacement& placement, int maxPerLeaf)
{
    bounds = placement.WorldBounds(instances.front());
    Vector3f lo = placement.WorldPosition(instances.front());
    Vector3f hi = lo;
    for (const TreeInstance& tree : instances)
    {
        bounds = Union(bounds, placement.WorldBounds(tree));
        const Vector3f p = placement.WorldPosition(tree);
        lo = Lower(lo, p);
        hi = Upper(hi, p);
    }
    RecomputePrototypes();
    if (instances.size() <= size_t(maxPerLeaf))
        return;
    const Vector3f extent = (hi - lo) * 0.5f;
    // Trees that all stand on one spot cannot be told apart by a plane.
    if (extent.x < 1e-6f && extent.z < 1e-6f)
        return;
    // Cuts across the longer side, through its middle. For positions from 0 to 10 in X and 0 to 4
    // in Z the plane is x = 5: a tree at 7 goes to child 0, one at 5 or less to child 1.
    const Vector3f normal = extent.x > extent.z ? Vector3f(1.0f, 0.0f, 0.0f) : Vector3f(0.0f, 0.0f, 1.0f);
    const float distance = -Dot(normal, (lo + hi) * 0.5f);
    std::vector<TreeInstance> sides[2];
    for (const TreeInstance& tree : instances)
        sides[Dot(normal, placement.WorldPosition(tree)) + distance > 0.0f ? 0 : 1].push_back(tree);
    // Rounding can put the middle on an outermost tree and leave one side empty. The node then
    // stays a leaf, even if over maxPerLeaf, as splitting again would never end.
    if (sides[0].empty() || sides[1].empty())
        return;
    planeNormal = normal;
    planeDistance = distance;
    // An inner node holds only its plane, bounds and children.
    instances.clear();
    prototypes.clear();
    for (int side = 0; side < 2; ++side)
    {
        children[side] = std::make_unique<TreeBinaryTree>();
        children[side]->instances = std::move(sides[side]);
        children[side]->Split(placement, maxPerLeaf);
    }
}

// Walks down to the tree's leaf, growing the bounds on the way. False means the tree was not
// added, for want of a prototype or because the leaf is full; in the latter case the bounds have
// already grown.
bool TreeBinaryTree::Insert(const TreeInstance& tree, const TreePlacement& placement, int maxPerLeaf)
{
    if (!placement.HasPrototype(tree))
        return false;
    const AABB treeBounds = placement.WorldBounds(tree);
    const Vector3f position = placement.WorldPosition(tree);
    TreeBinaryTree* node = this;
    while (true)
    {
        // An empty leaf's bounds enclose nothing, so they are replaced below rather than extended.
        const bool empty = node->IsLeaf() && node->instances.empty();
        if (!empty)
            node->bounds = Union(node->bounds, treeBounds);
        if (node->IsLeaf())
            break;
        // The same test as in Split, so the tree lands on the side where Split would have put it.
        node = node->children[Dot(node->planeNormal, position) + node->planeDistance > 0.0f ? 0 : 1].get();
    }
    node->ForgetBillboardMesh();
    // Leaves may fill to twice the build limit before an insert is refused: with maxPerLeaf 10,
    // the 21st tree is.
    if (node->instances.size() >= size_t(2 * maxPerLeaf))
        return false;
    if (node->instances.empty())
        node->bounds = treeBounds;
    node->instances.push_back(tree);
    node->RecomputePrototypes();
    return true;
}
