// The tree renderer's partition: leaf sizes after a build, coincident trees, insertion limits and
// trees that name no prototype.

#include "Runtime/Terrain/TreeBinaryTree.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace
{
// One prototype 2 high and 1 wide standing on its pivot, over a 100 x 10 x 100 terrain at (10, 0, 20).
struct Partition
{
    std::vector<TreeDatabase::Prototype> records;
    // placement points into records, so the two must live and move together: a copied Partition
    // would still point at the records of the one it was copied from.
    TreePlacement placement;
    Partition()
    {
        records.resize(1);
        records[0].bounds = AABB(Vector3f(0.0f, 1.0f, 0.0f), Vector3f(0.5f, 1.0f, 0.5f));
        placement.terrainPosition = Vector3f(10.0f, 0.0f, 20.0f);
        placement.terrainSize = Vector3f(100.0f, 10.0f, 100.0f);
        placement.prototypes = &records;
    }
};

// x and z are fractions of the terrain, so 0.5 lands at world x 10 + 0.5 * 100 = 60. Index 0 names
// the only record.
TreeInstance Tree(float x, float z, int index = 0)
{
    TreeInstance tree;
    tree.position = Vector3f(x, 0.0f, z);
    tree.index = index;
    return tree;
}

void ForEachLeaf(const TreeBinaryTree& node, const std::function<void(const TreeBinaryTree&)>& visit)
{
    if (node.IsLeaf())
    {
        visit(node);
        return;
    }
    EXPECT_TRUE(node.instances.empty() && node.prototypes.empty()) << "inner nodes hold no trees";
    ForEachLeaf(*node.children[0], visit);
    ForEachLeaf(*node.children[1], visit);
}

// The slack e absorbs float rounding, since leaf boxes and tree boxes reach the same edge through
// different sums.
bool Contains(const AABB& outer, const AABB& inner)
{
    const Vector3f a = outer.GetMin(), b = outer.GetMax(), c = inner.GetMin(), d = inner.GetMax();
    const float e = 1e-4f;
    return a.x <= c.x + e && a.y <= c.y + e && a.z <= c.z + e && b.x + e >= d.x && b.y + e >= d.y && b.z + e >= d.z;
}

TEST(TreePartition, DistinctTreesSplitIntoLeavesOfAtMost500)
{
    Partition p;
    std::vector<TreeInstance> trees;
    // 1200 trees, well past one leaf. The largest fractions are 39/40 along x and 29/30 along z,
    // so the world spread is 97.5 by about 96.7 and x wins narrowly.
    for (int i = 0; i < 40; ++i)
        for (int j = 0; j < 30; ++j)
            trees.push_back(Tree(i / 40.0f, j / 30.0f));
    std::unique_ptr<TreeBinaryTree> root = TreeBinaryTree::Build(trees, p.placement);
    ASSERT_NE(root, nullptr);
    EXPECT_FALSE(root->IsLeaf());
    // Spread wider along x than along z: the first split is across x, the first child on its
    // positive side.
    EXPECT_EQ(root->planeNormal, Vector3f(1.0f, 0.0f, 0.0f));
    for (const TreeInstance& tree : root->children[0]->instances)
        EXPECT_GT(p.placement.WorldPosition(tree).x + root->planeDistance, 0.0f);
    size_t total = 0;
    ForEachLeaf(*root, [&](const TreeBinaryTree& leaf) {
        EXPECT_LE(leaf.instances.size(), 500u);
        EXPECT_EQ(leaf.prototypes, std::vector<int>{0});
        for (const TreeInstance& tree : leaf.instances)
        {
            EXPECT_TRUE(Contains(leaf.bounds, p.placement.WorldBounds(tree)));
            EXPECT_TRUE(Contains(root->bounds, p.placement.WorldBounds(tree)));
        }
        total += leaf.instances.size();
    });
    // A tree dropped by a split, or put in both children, would move the sum away from 1200.
    EXPECT_EQ(total, trees.size());
}

TEST(TreePartition, CoincidentTreesShareOneLeafAndNamelessOnesAreLeftOut)
{
    Partition p;
    // 600 trees exceed the 500 limit, but no plane can separate equal positions, so the build has
    // to stop at one oversized leaf.
    std::vector<TreeInstance> trees(600, Tree(0.5f, 0.5f));
    trees.push_back(Tree(0.1f, 0.1f, -1));
    trees.push_back(Tree(0.9f, 0.9f, 1));
    std::unique_ptr<TreeBinaryTree> root = TreeBinaryTree::Build(trees, p.placement);
    ASSERT_NE(root, nullptr);
    EXPECT_TRUE(root->IsLeaf());
    EXPECT_EQ(root->instances.size(), 600u);
    // The box is a single tree's: 10 + 50, 0 + 1 and 20 + 50 for the centre. Had the trees at 0.1
    // and 0.9 been counted, it would be far wider.
    EXPECT_EQ(root->bounds, AABB(Vector3f(60.0f, 1.0f, 70.0f), Vector3f(0.5f, 1.0f, 0.5f)));
    // With no usable tree left there is no root at all, so callers must expect null.
    EXPECT_EQ(TreeBinaryTree::Build({Tree(0.5f, 0.5f, -1)}, p.placement), nullptr);
    EXPECT_FALSE(root->Insert(Tree(0.2f, 0.2f, 3), p.placement));
    EXPECT_EQ(root->instances.size(), 600u);
}

TEST(TreePartition, AFullLeafRefusesThe1001stTree)
{
    Partition p;
    std::vector<TreeInstance> trees(500, Tree(0.25f, 0.25f));
    std::unique_ptr<TreeBinaryTree> root = TreeBinaryTree::Build(trees, p.placement);
    ASSERT_NE(root, nullptr);
    ASSERT_TRUE(root->IsLeaf());
    // Inserting never splits: the leaf grows from 500 to 1000, beyond what a build would put in
    // it.
    for (int i = 0; i < 500; ++i)
        ASSERT_TRUE(root->Insert(Tree(0.75f, 0.25f), p.placement)) << i;
    EXPECT_EQ(root->instances.size(), 1000u);
    // The new trees stand 50 units along x from the built ones, so Insert has to widen the bounds
    // too.
    EXPECT_TRUE(Contains(root->bounds, p.placement.WorldBounds(Tree(0.75f, 0.25f))));
    EXPECT_FALSE(root->Insert(Tree(0.5f, 0.5f), p.placement)) << "the caller rebuilds";
    EXPECT_EQ(root->instances.size(), 1000u);
}
} // namespace
