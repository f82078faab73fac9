// Tree instances on a terrain (validation, placement on the surface, removal by radius) and the
// tree component's wind.
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/Camera/Renderer.h"
#include "Runtime/Particles/WindZone.h"
#include "Runtime/Shaders/MaterialPropertyBlock.h"
#include "Runtime/Terrain/TerrainData.h"
#include "Runtime/Terrain/Tree.h"
#include "Runtime/Transform/Transform.h"
#include "Tests/BaseClasses/ObjectModelTestSupport.h"
#include "Tests/Terrain/TerrainTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

using terraintest::Changes;
using terraintest::LogCapture;
using terraintest::TerrainChange;
using terraintest::TerrainTest;

namespace
{
using TreeDatabaseTest = TerrainTest;

TreeInstance At(float x, float y, float z, int index)
{
    TreeInstance tree;
    tree.position = Vector3f(x, y, z);
    tree.index = index;
    return tree;
}

TEST_F(TreeDatabaseTest, ValidationClampsPositionsAndIndices)
{
    TerrainData* terrain = NewTerrain();
    TreeDatabase& trees = terrain->GetTreeDatabase();
    trees.GetInstances() = {At(1.2f, -0.1f, 0.5f, 7), At(0.5f, 0.5f, 2, -3), At(0.1f, 0.2f, 0.3f, 1)};
    trees.ValidateTrees();
    // No prototypes: non-negative indices name none (-1), negative ones become 0.
    EXPECT_EQ(trees.GetInstances()[0].index, -1);
    EXPECT_EQ(trees.GetInstances()[1].index, 0);
    trees.SetTreePrototypes(std::vector<TreePrototype>(3));
    trees.GetInstances()[0].index = 7;
    trees.GetInstances()[2].index = 1;
    trees.ValidateTrees();
    EXPECT_EQ(trees.GetInstances()[0].position, Vector3f(1, 0, 0.5f));
    EXPECT_EQ(trees.GetInstances()[0].index, 2);
    EXPECT_EQ(trees.GetInstances()[1].position, Vector3f(0.5f, 0.5f, 1));
    EXPECT_EQ(trees.GetInstances()[2].index, 1);
    // Fewer prototypes move indices past the end to the last one.
    trees.SetTreePrototypes(std::vector<TreePrototype>(1));
    EXPECT_EQ(trees.GetInstances()[2].index, 0);
}

TEST_F(TreeDatabaseTest, AddedTreesStandOnTheSurface)
{
    TerrainData* terrain = NewTerrain();
    Heightmap& heightmap = terrain->GetHeightmap();
    heightmap.SetSize(Vector3f(32, 20, 32));
    std::vector<float> ramp(33 * 33);
    for (int y = 0; y < 33; ++y)
        for (int x = 0; x < 33; ++x)
            ramp[size_t(y * 33 + x)] = float(x) / 32;
    heightmap.SetHeights(0, 0, 33, 33, ramp.data(), false);
    GameObject* user = NewUser("user");
    terrain->AddUser(user);
    TreeDatabase& trees = terrain->GetTreeDatabase();
    trees.SetTreePrototypes(std::vector<TreePrototype>(1));
    Changes().clear();
    trees.AddTree(At(0.25f, 0.9f, 0.5f, 0));
    ASSERT_EQ(trees.GetInstances().size(), 1u);
    EXPECT_NEAR(trees.GetInstances()[0].position.y, 0.25f, 1e-4f);
    EXPECT_EQ(Changes(), (std::vector<TerrainChange>{{user->GetInstanceID(), 2}}));

    // New heights: the trees are placed again.
    std::vector<float> flat(33 * 33, 0.5f);
    heightmap.SetHeights(0, 0, 33, 33, flat.data(), false);
    trees.RecalculateTreePositions();
    EXPECT_NEAR(trees.GetInstances()[0].position.y, 0.5f, 1e-4f);
}

TEST_F(TreeDatabaseTest, RemovingTreesByRadiusAndPrototype)
{
    TerrainData* terrain = NewTerrain();
    TreeDatabase& trees = terrain->GetTreeDatabase();
    trees.SetTreePrototypes(std::vector<TreePrototype>(2));
    GameObject* user = NewUser("user");
    terrain->AddUser(user);
    // Distances from (0.5, 0.5): 0.25 exactly, 0.1, 0.1 (prototype 1), 0.4, and 0.2 in y only.
    const std::vector<TreeInstance> all = {At(0.75f, 0, 0.5f, 0), At(0.5f, 0, 0.6f, 0), At(0.4f, 0, 0.5f, 1), At(0.1f, 0, 0.5f, 0),
                                           At(0.5f, 1, 0.5f, 1)};
    const struct
    {
        int prototype;
        float radius;
        int removed;
        size_t left;
    } cases[] = {{-1, 0.25f, 4, 1}, {1, 0.25f, 2, 3}, {0, 0.05f, 0, 5}, {-1, 0.5f, 5, 0}};
    for (const auto& c : cases)
    {
        trees.GetInstances() = all;
        Changes().clear();
        EXPECT_EQ(trees.RemoveTrees(Vector2f(0.5f, 0.5f), c.radius, c.prototype), c.removed) << c.prototype << " " << c.radius;
        EXPECT_EQ(trees.GetInstances().size(), c.left);
        EXPECT_EQ(Changes().size(), c.removed > 0 ? 1u : 0u);
    }
    // Prototype 1 removed inside 0.25: the kept trees keep their order.
    trees.GetInstances() = all;
    trees.RemoveTrees(Vector2f(0.5f, 0.5f), 0.25f, 1);
    EXPECT_EQ(trees.GetInstances()[1].position, all[1].position);
    EXPECT_EQ(trees.GetInstances()[2].position, all[3].position);

    LogCapture log;
    trees.RemoveTreePrototype(0);
    EXPECT_EQ(log.Messages(), std::vector<std::string>{"only implemented in editor"});
    EXPECT_EQ(trees.GetTreePrototypes().size(), 2u);
}

TEST_F(TreeDatabaseTest, TreeComponentHandsTheWindToItsRenderer)
{
    GameObject* zoneObject = objectmodeltest::MakeGameObject("Wind");
    m_Objects.push_back(zoneObject->GetInstanceID());
    AddComponent(*zoneObject, ClassID(WindZone));
    zoneObject->Activate();

    // Without a renderer nothing happens.
    GameObject* bare = objectmodeltest::MakeGameObject("Bare");
    m_Objects.push_back(bare->GetInstanceID());
    Tree* lonely = static_cast<Tree*>(AddComponent(*bare, ClassID(Tree)));
    lonely->OnWillRenderObject();

    GameObject* gameObject = objectmodeltest::MakeGameObject("Tree");
    m_Objects.push_back(gameObject->GetInstanceID());
    Renderer* renderer = static_cast<Renderer*>(AddComponent(*gameObject, ClassID(MeshRenderer)));
    AddComponent(*gameObject, ClassID(Tree));
    MaterialPropertyBlock& block = renderer->GetPropertyBlockRef();
    const float other[4] = {1, 2, 3, 4};
    block.AddVector(FastPropertyName("_Other"), other);
    MessageData data;
    gameObject->DispatchMessage(kOnWillRenderObject, data);
    const MaterialPropertyBlock& after = renderer->GetPropertyBlockRef();
    ASSERT_EQ(after.GetProperties().size(), 1u);
    EXPECT_EQ(after.GetProperties()[0].name.index, FastPropertyName("_Wind").index);
    AABB bounds;
    renderer->GetWorldAABB(bounds);
    const Vector4f wind = WindManager::GetInstance().ComputeWindForce(bounds);
    const float* value = after.GetValue(after.GetProperties()[0]);
    EXPECT_EQ(Vector4f(value[0], value[1], value[2], value[3]), wind);
    EXPECT_GT(wind.z, 1.0f);
    zoneObject->Deactivate(0);
}
} // namespace
