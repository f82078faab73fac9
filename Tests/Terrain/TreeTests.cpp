// Tree instances on a terrain (validation, placement on the surface, removal by radius), the
// prototype records taken from prefabs (mesh, material copies, proportions) and the tree component's
// wind.
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageIdentifier.h"
#include "Runtime/Camera/Renderer.h"
#include "Runtime/Filters/Mesh/Mesh.h"
#include "Runtime/Filters/Renderer/MeshFilter.h"
#include "Runtime/Particles/WindZone.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/MaterialPropertyBlock.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Terrain/TerrainData.h"
#include "Runtime/Terrain/Tree.h"
#include "Runtime/Terrain/TreeRenderer.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/IntermediateRenderer.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/QuorselGlobals.h"
#include "Runtime/Transform/Transform.h"
#include "Tests/BaseClasses/ObjectModelTestSupport.h"
#include "Tests/Terrain/TerrainTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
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
    // GetInstances hands out the stored list itself, so these values go in unchecked and stay out
    // of range until ValidateTrees runs.
    trees.GetInstances() = {At(1.2f, -0.1f, 0.5f, 7), At(0.5f, 0.5f, 2, -3), At(0.1f, 0.2f, 0.3f, 1)};
    trees.ValidateTrees();
    // No prototypes: non-negative indices name none (-1), negative ones become 0.
    EXPECT_EQ(trees.GetInstances()[0].index, -1);
    EXPECT_EQ(trees.GetInstances()[1].index, 0);
    trees.SetTreePrototypes(std::vector<TreePrototype>(3));
    // The first validation has already overwritten the indices, so one too large and one valid
    // index are put back. With three prototypes 7 becomes 2, the last one, and 1 stays.
    trees.GetInstances()[0].index = 7;
    trees.GetInstances()[2].index = 1;
    trees.ValidateTrees();
    EXPECT_EQ(trees.GetInstances()[0].position, Vector3f(1, 0, 0.5f));
    EXPECT_EQ(trees.GetInstances()[0].index, 2);
    // Only the coordinate out of range changes: z goes from 2 to 1 while x and y keep 0.5.
    EXPECT_EQ(trees.GetInstances()[1].position, Vector3f(0.5f, 0.5f, 1));
    EXPECT_EQ(trees.GetInstances()[2].index, 1);
    // Fewer prototypes move indices past the end to the last one.
    trees.SetTreePrototypes(std::vector<TreePrototype>(1));
    // ValidateTrees isn't called here, so SetTreePrototypes has to bring the indices into range by
    // itself.
    EXPECT_EQ(trees.GetInstances()[2].index, 0);
}

TEST_F(TreeDatabaseTest, AddedTreesStandOnTheSurface)
{
    TerrainData* terrain = NewTerrain();
    Heightmap& heightmap = terrain->GetHeightmap();
    heightmap.SetSize(Vector3f(32, 20, 32));
    std::vector<float> ramp(33 * 33);
    // Samples run row by row with x fastest. Height rises from 0 at x = 0 to 1 at x = 32, so the
    // surface at a fraction x has the height x.
    for (int y = 0; y < 33; ++y)
        for (int x = 0; x < 33; ++x)
            ramp[size_t(y * 33 + x)] = float(x) / 32;
    heightmap.SetHeights(0, 0, 33, 33, ramp.data(), false);
    GameObject* user = NewUser("user");
    terrain->AddUser(user);
    TreeDatabase& trees = terrain->GetTreeDatabase();
    trees.SetTreePrototypes(std::vector<TreePrototype>(1));
    // Setting up the heights and prototypes may notify the user as well; clearing here leaves only
    // what AddTree sends.
    Changes().clear();
    trees.AddTree(At(0.25f, 0.9f, 0.5f, 0));
    ASSERT_EQ(trees.GetInstances().size(), 1u);
    // The given 0.9 is replaced by the ramp's height at x 0.25. Like x and z, y is a fraction of
    // the terrain's size, so it is 0.25 and not 0.25 * 20 = 5.
    EXPECT_NEAR(trees.GetInstances()[0].position.y, 0.25f, 1e-4f);
    EXPECT_EQ(Changes(), (std::vector<TerrainChange>{{user->GetInstanceID(), 2}}));

    // New heights: the trees are placed again.
    std::vector<float> flat(33 * 33, 0.5f);
    heightmap.SetHeights(0, 0, 33, 33, flat.data(), false);
    // The tree follows the new surface after this call: the ground is flat at 0.5, so y becomes
    // 0.5 wherever the tree stands.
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
    // Prototype -1 matches every tree, and the radius is inclusive: 0.25 takes the tree at exactly
    // 0.25 and leaves only the one at 0.4. Height doesn't count, so the tree at y = 1 has distance
    // 0. In the third case that tree lies within 0.05 but belongs to prototype 1, so asking for
    // prototype 0 removes nothing.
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
        // Users hear of a removal once, however many trees went, and hear nothing when no tree
        // matched.
        EXPECT_EQ(Changes().size(), c.removed > 0 ? 1u : 0u);
    }
    // Prototype 1 removed inside 0.25: the kept trees keep their order.
    trees.GetInstances() = all;
    trees.RemoveTrees(Vector2f(0.5f, 0.5f), 0.25f, 1);
    // Trees 2 and 4 are gone, so what was at index 3 moves down to index 2 behind the untouched 0
    // and 1.
    EXPECT_EQ(trees.GetInstances()[1].position, all[1].position);
    EXPECT_EQ(trees.GetInstances()[2].position, all[3].position);

    LogCapture log;
    // The call only logs here: both prototypes must still be in place afterwards.
    trees.RemoveTreePrototype(0);
    EXPECT_EQ(log.Messages(), std::vector<std::string>{"only implemented in editor"});
    EXPECT_EQ(trees.GetTreePrototypes().size(), 2u);
}

// Prefabs for prototype records: shaders as a player reads them (baked, dependencies listed), a
// mesh with given bounds, and game objects with a mesh filter and a renderer.
class TreePrototypeTest : public TerrainTest
{
protected:
    // Puts the instance ID on the fixture's list and returns the same pointer, so an object can be
    // created and registered in one expression. A test that destroys a registered object itself
    // takes the ID off the list with Forget first.
    template<class T>
    T* Keep(T* object)
    {
        m_Objects.push_back(object->GetInstanceID());
        return object;
    }

    // The baked flag and the dependency list are set before SetScript, so they are in place when
    // the text is taken in. The text gives the dependency its name, the list gives the shader
    // object.
    Shader* NewShader(const std::string& text, Shader* billboard)
    {
        Shader* shader = Keep(static_cast<Shader*>(Object::CreateByClassID(ClassID(Shader))));
        shader->SetBaked(true);
        if (billboard != nullptr)
            shader->GetDependencies().push_back(PPtr<Shader>(billboard));
        shader->SetScript(text);
        return shader;
    }

    Mesh* NewMesh(const AABB& bounds)
    {
        Mesh* mesh = Keep(static_cast<Mesh*>(Object::CreateByClassID(ClassID(Mesh))));
        // Reset comes before SetBounds so that it cannot overwrite the box the test asked for.
        mesh->Reset();
        mesh->SetBounds(bounds);
        return mesh;
    }

    // A null mesh leaves the filter out; a null material entry stays a missing material.
    GameObject* NewPrefab(const char* name, Mesh* mesh, const std::vector<PPtr<Material>>& materials, bool renderer = true)
    {
        GameObject* prefab = Keep(objectmodeltest::MakeGameObject(name));
        if (mesh != nullptr)
            static_cast<MeshFilter*>(AddComponent(*prefab, ClassID(MeshFilter)))->SetSharedMesh(PPtr<Mesh>(mesh));
        if (renderer)
        {
            Renderer* meshRenderer = static_cast<Renderer*>(AddComponent(*prefab, ClassID(MeshRenderer)));
            // The slots must exist before SetMaterial fills them by index. A null entry still
            // takes a slot, which is how a prefab with a missing material is made.
            meshRenderer->SetMaterialCount(int(materials.size()));
            for (size_t i = 0; i < materials.size(); ++i)
                meshRenderer->SetMaterial(materials[i], int(i));
        }
        return prefab;
    }

    static TreePrototype Prototype(PPtr<GameObject> prefab, float bendFactor)
    {
        TreePrototype prototype;
        prototype.prefab = prefab;
        prototype.bendFactor = bendFactor;
        return prototype;
    }
};

const char kBillboardShader[] = "Shader \"Test/Billboard\" { SubShader { Pass { } } }";
const char kTreeShader[] = "Shader \"Test/Tree\" { Properties { _Color (\"Main\", Color) = (1,1,1,1) _Cutoff (\"Cut\", Range(0,1)) = 0.5 } "
                           "SubShader { Pass { } } Dependency \"BillboardShader\" = \"Test/Billboard\" }";
// Has no _Color, no _Cutoff and no billboard dependency, so a material using it shows the fallback
// for each of them.
const char kPlainShader[] = "Shader \"Test/Plain\" { SubShader { Pass { } } }";

TEST_F(TreePrototypeTest, RecordsCopyThePrefabsMaterialsAndProportions)
{
    Shader* billboard = NewShader(kBillboardShader, nullptr);
    Shader* tree = NewShader(kTreeShader, billboard);
    Shader* plain = NewShader(kPlainShader, nullptr);
    // The imposter checks below rest on this link; without it they would fail for a reason
    // unrelated to the tree records.
    ASSERT_EQ(tree->GetDependency("BillboardShader"), billboard);
    Material* leaves = Keep(Material::CreateMaterial(*tree, 0));
    leaves->SetFloat(FastPropertyName("_Cutoff"), 0.25f);
    leaves->SetColor(FastPropertyName("_Color"), ColorRGBAf(0.5f, 0.25f, 1.0f, 1.0f));
    Material* bark = Keep(Material::CreateMaterial(*plain, 0));
    Mesh* mesh = NewMesh(AABB(Vector3f(0, 5, 0), Vector3f(2, 5, 1)));
    GameObject* prefab = NewPrefab("Oak", mesh, {PPtr<Material>(leaves), PPtr<Material>(bark)});

    TerrainData* terrain = NewTerrain();
    GameObject* user = NewUser("user");
    terrain->AddUser(user);
    TreeDatabase& trees = terrain->GetTreeDatabase();
    Changes().clear();
    // Opened after the shaders, materials and prefab are made, so only messages from
    // SetTreePrototypes are captured.
    LogCapture log;
    trees.SetTreePrototypes({Prototype(PPtr<GameObject>(prefab), 0.75f)});
    // The plain shader has no billboard shader: one warning, for that material alone.
    EXPECT_EQ(log.Messages(), std::vector<std::string>{"The tree Oak must use the Nature/Soft Occlusion shader. Otherwise "
                                                       "billboarding/lighting will not work correctly."});
    EXPECT_EQ(Changes(), (std::vector<TerrainChange>{{user->GetInstanceID(), 8}}));

    ASSERT_EQ(trees.GetPrototypes().size(), 1u);
    const TreeDatabase::Prototype& record = trees.GetPrototypes()[0];
    EXPECT_EQ(record.prefab, PPtr<GameObject>(prefab));
    EXPECT_EQ(record.mesh, PPtr<Mesh>(mesh));
    // The mesh box is centred at y 5 with extent 5, so it spans 0 to 10 and both heights come out
    // as 10.
    EXPECT_FLOAT_EQ(record.treeHeight, 10.0f);
    EXPECT_FLOAT_EQ(record.treeVisibleHeight, 10.0f);
    // Slightly narrower than the box, which is 4 wide along x. The aspect ratio is width over
    // height: 3.8 / 10 = 0.38.
    EXPECT_FLOAT_EQ(record.treeWidth, 3.8f);
    EXPECT_FLOAT_EQ(record.treeAspectRatio, 0.38f);
    EXPECT_EQ(record.bounds, mesh->GetBounds());
    EXPECT_EQ(record.bendFactor, 0.75f);
    // One entry per material, 0.5 divided by the cutoff: 0.5 / 0.25 = 2 for the leaves. The bark's
    // shader has no _Cutoff and gets 1.
    EXPECT_EQ(record.halfOverCutoff, (std::vector<float>{2.0f, 1.0f}));
    ASSERT_EQ(record.originalMaterialColors.size(), 2u);
    EXPECT_EQ(record.originalMaterialColors[0], ColorRGBAf(0.5f, 0.25f, 1.0f, 1.0f));
    // The bark's shader has no _Color, so white is recorded in its place and the array stays
    // parallel to the materials.
    EXPECT_EQ(record.originalMaterialColors[1], ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f));
    ASSERT_EQ(record.materials.size(), 2u);
    ASSERT_EQ(record.imposterMaterials.size(), 2u);
    const Material* sources[] = {leaves, bark};
    Shader* imposterShaders[] = {billboard, plain};
    for (size_t i = 0; i < 2; ++i)
    {
        // Both sets must be new objects, so that changing a tree's materials never touches the
        // ones the prefab uses.
        for (Material* copy : {record.materials[i].Deref(), record.imposterMaterials[i].Deref()})
        {
            ASSERT_NE(copy, nullptr) << i;
            EXPECT_NE(copy, sources[i]) << i;
            EXPECT_EQ(copy->GetHideFlags(), 13) << i;
        }
        // The mesh copy keeps the source's shader. The imposter copy switches to the
        // BillboardShader dependency if there is one, and otherwise stays on the source's shader,
        // as the bark does.
        EXPECT_EQ(record.materials[i]->GetShader(), sources[i] == leaves ? tree : plain) << i;
        EXPECT_EQ(record.imposterMaterials[i]->GetShader(), imposterShaders[i]) << i;
    }
    // The copy carries the value set on the material, not the shader's default of 0.5.
    EXPECT_FLOAT_EQ(record.materials[0]->GetFloat(FastPropertyName("_Cutoff")), 0.25f);

    // Rebuilding destroys the old copies; so does destroying the asset, and a copy already
    // destroyed (everything unloaded at once) is left alone.
    std::vector<PPtr<Material>> copies = record.materials;
    copies.insert(copies.end(), record.imposterMaterials.begin(), record.imposterMaterials.end());
    trees.RefreshPrototypes();
    for (PPtr<Material> copy : copies)
        EXPECT_EQ(Object::IDToPointer(copy.GetInstanceID()), nullptr) << copy.GetInstanceID();
    // Fetched again, because the refresh has made new copies with new IDs.
    copies = trees.GetPrototypes()[0].materials;
    ASSERT_EQ(copies.size(), 2u);
    // One copy goes before its owner, so destroying the terrain meets an ID that no longer leads
    // to an object and has to pass over it.
    DestroySingleObject(copies[1].Deref());
    Forget(terrain->GetInstanceID());
    DestroySingleObject(terrain);
    for (PPtr<Material> copy : copies)
        EXPECT_EQ(Object::IDToPointer(copy.GetInstanceID()), nullptr) << copy.GetInstanceID();
}

TEST_F(TreePrototypeTest, PrefabsThatCannotBeTreesKeepDefaultRecords)
{
    Shader* plain = NewShader(kPlainShader, nullptr);
    Material* bark = Keep(Material::CreateMaterial(*plain, 0));
    Mesh* mesh = NewMesh(AABB(Vector3f(0, 1, 0), Vector3f(1, 1, 1)));
    GameObject* deleted = NewPrefab("Gone", mesh, {PPtr<Material>(bark)});
    // Taken while the prefab is alive. After the destruction below it still holds the ID, but that
    // ID leads to no object, which is what a missing prefab looks like.
    const PPtr<GameObject> missing(deleted);
    Forget(deleted->GetInstanceID());
    objectmodeltest::DestroyGameObject(deleted);

    const struct
    {
        const char* what;
        PPtr<GameObject> prefab;
        std::string message;
        // Only the missing material case keeps its mesh: there the filter and renderer are both
        // present, and the failure comes from the material list.
        bool keepsMesh;
    } cases[] = {
        {"missing prefab", missing,
         "A tree couldn't be loaded because the prefab is missing.\nPlease select any instance of the Forest asset in a scene and make "
         "it reference only tree prefabs that exist.",
         false},
        {"no mesh filter", PPtr<GameObject>(NewPrefab("Bare", nullptr, {PPtr<Material>(bark)})),
         "The tree Bare couldn't be instanced because the prefab contains no valid mesh renderer", false},
        {"no renderer", PPtr<GameObject>(NewPrefab("Unseen", mesh, {}, false)),
         "The tree Unseen couldn't be instanced because the prefab contains no valid mesh renderer", false},
        {"missing material", PPtr<GameObject>(NewPrefab("Patchy", mesh, {PPtr<Material>(bark), PPtr<Material>()})),
         "The tree Patchy couldn't be instanced because one of the materials is missing", true},
    };
    TerrainData* terrain = NewTerrain();
    // The message for a missing prefab quotes the asset's name, so the terrain needs a known one.
    terrain->SetName("Forest");
    TreeDatabase& trees = terrain->GetTreeDatabase();
    for (const auto& c : cases)
    {
        LogCapture log;
        // Entry 0 is broken too, which shows that a failed entry still takes up its record:
        // records and prototypes stay matched by index, so tree indices keep their meaning.
        trees.SetTreePrototypes({TreePrototype(), Prototype(c.prefab, 0.5f)});
        ASSERT_EQ(trees.GetPrototypes().size(), 2u) << c.what;
        const TreeDatabase::Prototype& record = trees.GetPrototypes()[1];
        // The prefab is recorded even on failure; most of the other fields stay at their defaults.
        EXPECT_EQ(record.prefab, c.prefab) << c.what;
        EXPECT_EQ(record.mesh, c.keepsMesh ? PPtr<Mesh>(mesh) : PPtr<Mesh>()) << c.what;
        EXPECT_TRUE(record.materials.empty() && record.imposterMaterials.empty() && record.halfOverCutoff.empty() &&
                    record.originalMaterialColors.empty())
            << c.what;
        EXPECT_EQ(record.treeHeight, 1.0f) << c.what;
        EXPECT_EQ(record.treeWidth, 1.0f) << c.what;
        // The prototype asked for 0.5, but the bend factor is not taken over when the record
        // fails.
        EXPECT_EQ(record.bendFactor, 0.0f) << c.what;
        EXPECT_EQ(record.bounds, AABB(Vector3f(0, 0, 0), Vector3f(0, 0, 0))) << c.what;
        // Entry 0 has no prefab: its error comes first.
        ASSERT_EQ(log.Messages().size(), 2u) << c.what;
        EXPECT_EQ(log.Messages()[1], c.message) << c.what;
    }
}

TEST_F(TreeDatabaseTest, TreeComponentHandsTheWindToItsRenderer)
{
    GameObject* zoneObject = objectmodeltest::MakeGameObject("Wind");
    m_Objects.push_back(zoneObject->GetInstanceID());
    AddComponent(*zoneObject, ClassID(WindZone));
    // The zone joins the WindManager's list on activation, so without this call there would be no
    // wind to hand over.
    zoneObject->Activate();

    // Without a renderer nothing happens.
    GameObject* bare = objectmodeltest::MakeGameObject("Bare");
    m_Objects.push_back(bare->GetInstanceID());
    Tree* lonely = static_cast<Tree*>(AddComponent(*bare, ClassID(Tree)));
    // There is nothing to compare afterwards: the call only has to return when the object has no
    // renderer.
    lonely->OnWillRenderObject();

    GameObject* gameObject = objectmodeltest::MakeGameObject("Tree");
    m_Objects.push_back(gameObject->GetInstanceID());
    Renderer* renderer = static_cast<Renderer*>(AddComponent(*gameObject, ClassID(MeshRenderer)));
    AddComponent(*gameObject, ClassID(Tree));
    MaterialPropertyBlock& block = renderer->GetPropertyBlockRef();
    const float other[4] = {1, 2, 3, 4};
    // A property set beforehand, to show that the tree replaces the block's contents. Afterwards
    // there are two entries, _Wind and the bend matrix, and _Other is gone.
    block.AddVector(FastPropertyName("_Other"), other);
    MessageData data;
    gameObject->DispatchMessage(kOnWillRenderObject, data);
    const MaterialPropertyBlock& after = renderer->GetPropertyBlockRef();
    ASSERT_EQ(after.GetProperties().size(), 2u);
    EXPECT_EQ(after.GetProperties()[0].name.index, FastPropertyName("_Wind").index);
    AABB bounds;
    renderer->GetWorldAABB(bounds);
    // The expected wind comes from the manager for the renderer's own world box, so the two can be
    // compared without a tolerance.
    const Vector4f wind = WindManager::GetInstance().ComputeWindForce(bounds);
    const float* value = after.GetValue(after.GetProperties()[0]);
    EXPECT_EQ(Vector4f(value[0], value[1], value[2], value[3]), wind);
    // Without this check the comparison above would also pass if both winds were zero.
    EXPECT_GT(wind.z, 1.0f);
    // The bend the built-in tree shaders read: tilted away from upright by the wind.
    ASSERT_EQ(after.GetProperties()[1].name.index, FastPropertyName("_TerrainEngineBendTree").index);
    const float* bend = after.GetValue(after.GetProperties()[1]);
    Vector4f wind2;
    const Matrix4x4f expected = TreeRenderer::TreeBend(bounds, 1.0f, 0.0f, wind2);
    for (int i = 0; i < 16; ++i)
        EXPECT_FLOAT_EQ(bend[i], expected.GetPtr()[i]) << i;
    // Element 5 is the matrix's second diagonal entry, which is 1 for an upright tree and drops
    // below 1 as soon as the y axis tilts.
    EXPECT_LT(bend[5], 0.9999f);
    // The WindManager is shared by all tests, so the zone is taken out of its list again.
    zoneObject->Deactivate(0);
}

// Trees straight ahead of a camera at the origin looking along +z, on a 200-wide terrain placed so
// that normalised x 0.5 is world x 0.
class TreeRendererTest : public TreePrototypeTest
{
protected:
    void TearDown() override
    {
        gGraphicsCaps = m_SavedCaps;
        // The renderer was built on a reference to the terrain, so it goes before the base class
        // tears the fixture down. The renderers queued on the camera are cleared for the same
        // reason, while the camera still exists.
        m_Renderer.reset();
        if (m_Camera != nullptr)
            ClearIntermediateRenderers(m_Camera->GetIntermediateRenderers());
        TreePrototypeTest::TearDown();
    }

    // Builds the whole scene: a one-triangle prefab with one material, a terrain with one tree per
    // entry of distances, a camera and the renderer. Call it once per test, before using m_Camera
    // or m_Log.
    TreeRenderer& NewRenderer(const std::vector<float>& distances)
    {
        Shader* billboard = NewShader(kBillboardShader, nullptr);
        Material* leaves = Keep(Material::CreateMaterial(*NewShader(kTreeShader, billboard), 0));
        Mesh* mesh = NewMesh(AABB(Vector3f(0, 1, 0), Vector3f(0.5f, 1, 0.5f)));
        const Vector3f vertices[3] = {Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0)};
        const UInt32 triangle[3] = {0, 1, 2};
        mesh->SetVertices(vertices, 3);
        mesh->SetSubMeshCount(1);
        mesh->SetIndices(triangle, 3, 0, 0);
        // Set again after the geometry, so the box is the chosen one whatever the vertex and index
        // calls did to it. The triangle alone would give a different box.
        mesh->SetBounds(AABB(Vector3f(0, 1, 0), Vector3f(0.5f, 1, 0.5f)));
        TerrainData* terrain = NewTerrain();
        terrain->GetHeightmap().SetSize(Vector3f(200.0f, 10.0f, 200.0f));
        TreeDatabase& trees = terrain->GetTreeDatabase();
        trees.SetTreePrototypes({Prototype(PPtr<GameObject>(NewPrefab("Fir", mesh, {PPtr<Material>(leaves)})), 1.0f)});
        for (float z : distances)
        {
            TreeInstance tree;
            // With the terrain 200 wide and starting at x -100, x is 0.5 * 200 - 100 = 0. A
            // distance of 10 is stored as 0.05 and comes back as world z 10.
            tree.position = Vector3f(0.5f, 0.0f, z / 200.0f);
            trees.GetInstances().push_back(tree);
        }
        // The instances were written straight into the list, so the database is told about them
        // before the renderer is built from it.
        trees.UpdateTreeInstances();
        GameObject* holder = Keep(objectmodeltest::MakeGameObject("camera"));
        m_Camera = static_cast<Camera*>(AddComponent(*holder, ClassID(Camera)));
        // At y 1 the camera is level with the centre of the tree's box, so the distance to a tree
        // is simply its z.
        objectmodeltest::TransformOf(*holder).SetPosition(Vector3f(0.0f, 1.0f, 0.0f));
        LogCapture log;
        m_Renderer = std::make_unique<TreeRenderer>(*terrain, Vector3f(-100.0f, 0.0f, 0.0f), -1);
        m_Log = log.Messages();
        return *m_Renderer;
    }

    // temporaryDistance holds the squared distance to the camera, hence the root.
    static std::vector<float> Distances(const std::vector<TreeInstance>& trees)
    {
        std::vector<float> distances;
        for (const TreeInstance& tree : trees)
            distances.push_back(std::sqrt(tree.temporaryDistance));
        return distances;
    }

    // Copied when the fixture is constructed, before the test body runs, and written back in
    // TearDown because the capabilities are global.
    GraphicsCaps m_SavedCaps = gGraphicsCaps;
    Camera* m_Camera = nullptr;
    std::unique_ptr<TreeRenderer> m_Renderer;
    // What the TreeRenderer constructor logged. The capture opens just before it, so messages from
    // building the scene are left out.
    std::vector<std::string> m_Log;
};

TEST_F(TreeRendererTest, MeshTreesAreTheNearestWithinTheBillboardDistanceFarthestFirst)
{
    // Deliberately unsorted, so the order of the result can only come from the renderer.
    TreeRenderer& renderer = NewRenderer({10.0f, 55.0f, 30.0f, 70.0f, 45.0f});
    ASSERT_NE(renderer.GetRoot(), nullptr);
    const struct
    {
        int maxMeshTrees;
        // With room for 50 trees, those at 55 and 70 fall outside the distance of 50 and the rest
        // come farthest first. With room for one, the tree at 10 is kept: the limit picks the
        // nearest even though the order starts with the farthest.
        std::vector<float> expected;
    } kCases[] = {{50, {45.0f, 30.0f, 10.0f}}, {1, {10.0f}}, {0, {}}};
    for (const auto& c : kCases)
    {
        renderer.Render(*m_Camera, nullptr, 0, 50.0f, 100.0f, 10.0f, c.maxMeshTrees, 0);
        const std::vector<float> drawn = Distances(renderer.GetMeshTrees());
        ASSERT_EQ(drawn.size(), c.expected.size()) << c.maxMeshTrees;
        for (size_t i = 0; i < drawn.size(); ++i)
            EXPECT_NEAR(drawn[i], c.expected[i], 1e-3f) << c.maxMeshTrees;
    }
    // Without the atlas nothing is drawn beyond the billboard distance.
    EXPECT_FLOAT_EQ(renderer.GetTreeDistanceSqr(), 2500.0f);
}

TEST_F(TreeRendererTest, AMissingBillboardShaderIsLoggedAndInjectedTreesJoinThePartition)
{
    TreeRenderer& renderer = NewRenderer({10.0f});
    EXPECT_EQ(m_Log, std::vector<std::string>{"Unable to find Hidden/TerrainEngine/BillboardTree shader"});
    TreeInstance tree;
    tree.position = Vector3f(0.5f, 0.0f, 0.1f);
    // Goes into the partition only and not into the database, which still holds the single tree at
    // 10.
    renderer.InjectTree(tree);
    ASSERT_NE(renderer.GetRoot(), nullptr);
    EXPECT_EQ(renderer.GetRoot()->instances.size(), 2u);
    // Only one prototype exists, so the partition refuses this tree. The rebuild that follows also
    // drops the tree injected before, leaving 1 and not 2.
    tree.index = 5;
    renderer.InjectTree(tree);
    EXPECT_EQ(renderer.GetRoot()->instances.size(), 1u) << "a tree naming no prototype rebuilds from the database";
}

TEST_F(TreeRendererTest, MeshTreesTakeLightmap254AndNoLightsClearTheDirections)
{
    TreeRenderer& renderer = NewRenderer({10.0f, 20.0f});
    // Set to something other than zero first, so the zeros found at the end must have been written
    // by Render.
    if (Quorsel::PropertySheet* globals = GetGlobalProperties())
        globals->SetVectorValues(FastPropertyName("_TerrainTreeLightDirections2"), 1.0f, 2.0f, 3.0f, 4.0f);
    const struct
    {
        int lightmapIndex;
        int drawnIndex;
    } kCases[] = {{-1, -1}, {3, 254}};
    for (const auto& c : kCases)
    {
        // Renderers stay queued on the camera between passes; without clearing, the second pass
        // would find four instead of two.
        ClearIntermediateRenderers(m_Camera->GetIntermediateRenderers());
        // -1 is passed through unchanged, while a real index such as 3 is replaced by 254 on the
        // queued renderers.
        renderer.SetLightmapIndex(c.lightmapIndex);
        renderer.Render(*m_Camera, nullptr, 0, 50.0f, 100.0f, 0.0f, 50, 0);
        const std::vector<IntermediateRenderer*>& queued = m_Camera->GetIntermediateRenderers();
        ASSERT_EQ(queued.size(), 2u) << "one per tree and submesh";
        for (IntermediateRenderer* drawn : queued)
        {
            EXPECT_EQ(drawn->GetLightmapIndex(), c.drawnIndex);
            EXPECT_TRUE(drawn->GetCastShadows()) << "fully faded in";
        }
    }
    if (Quorsel::PropertySheet* globals = GetGlobalProperties())
    {
        const auto& vectors = globals->GetVectorMap();
        const auto found = vectors.find(FastPropertyName("_TerrainTreeLightDirections2"));
        // Stops here if the property is absent, since found could not be dereferenced below.
        ASSERT_NE(found, vectors.end());
        EXPECT_EQ(found->second, Vector4f(0.0f, 0.0f, 0.0f, 0.0f));
    }
}

} // namespace
