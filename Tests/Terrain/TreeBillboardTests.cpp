// Terrain trees on llvmpipe with the built-in tree shaders: the imposter atlas (layout, when it is
// rendered again, what it holds), the bands of mesh trees and billboards, and the whole-leaf
// billboard meshes re-indexed per camera sector.
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/IntermediateRenderer.h"
#include "Runtime/Camera/Light.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/Renderer.h"
#include "Runtime/Filters/Mesh/Mesh.h"
#include "Runtime/Filters/Renderer/MeshFilter.h"
#include "Runtime/GfxDevice/opengles20/GfxDeviceGLES20.h"
#include "Runtime/Graphics/BuiltinTextures.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/MaterialPropertyBlock.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Terrain/ImposterRenderTexture.h"
#include "Runtime/Terrain/TerrainData.h"
#include "Runtime/Terrain/TreeRenderer.h"
#include "Runtime/Transform/Transform.h"
#include "Tests/BaseClasses/ObjectModelTestSupport.h"
#include "Tests/Resources/BuiltinDataTest.h"
#include "Runtime/Utilities/File.h"
#include "Tests/Textures/TextureTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace
{
constexpr float kDegrees = 3.14159265358979f / 180.0f;

// Takes degrees and converts them, as EulerToQuaternion is given radians here. Roll stays 0.
Quaternionf Pitched(float pitchDegrees, float yawDegrees)
{
    return EulerToQuaternion(Vector3f(pitchDegrees * kDegrees, yawDegrees * kDegrees, 0.0f));
}

TEST(ImposterAtlas, WidthsAndCellsFollowThePrototypesProportions)
{
    // The expected widths follow the sum of 256 * min(aspect, 1) + 1 over the prototypes. The
    // first case sums to 257 + 129 + 257 = 643 and gives 512, 0.3 sums to 77.8 and gives 64, ten
    // squares sum to 2570 and give 2048. Twenty squares sum to 5140 and still give 2048.
    const struct
    {
        std::vector<float> aspects;
        int width;
    } kCases[] = {{{1.0f, 0.5f, 2.0f}, 512}, {{0.3f}, 64}, {std::vector<float>(10, 1.0f), 2048}, {std::vector<float>(20, 1.0f), 2048}};
    for (const auto& c : kCases)
    {
        std::vector<Rectf> cells;
        EXPECT_EQ(ImposterRenderTexture::AtlasWidth(c.aspects, &cells), c.width) << c.aspects.size();
        ASSERT_EQ(cells.size(), c.aspects.size());
        // Side by side, each its share of the strip less a texel at both ends: more prototypes than
        // fit make narrower cells.
        float sum = 0.0f;
        for (float aspect : c.aspects)
            sum += 256.0f * std::min(aspect, 1.0f) + 1.0f;
        // The texel added per prototype counts in the sum but not in the share, so the shares add
        // up to a little less than 1. For the first case the front cell is 256 / 643 = 0.398 of
        // the strip, less 2 / 512.
        const float share = 256.0f * std::min(c.aspects.front(), 1.0f) / sum;
        EXPECT_NEAR(cells.front().width, share - 2.0f / float(c.width), 1e-5f) << c.aspects.size();
        // The 2 texels between neighbours are the one taken off the end of a cell and the one
        // taken off the start of the next.
        for (size_t i = 1; i < cells.size(); ++i)
            EXPECT_NEAR(cells[i].x, cells[i - 1].x + cells[i - 1].width + 2.0f / float(c.width), 1e-5f);
    }
    std::vector<Rectf> cells;
    ImposterRenderTexture::AtlasWidth({1.0f, 0.5f, 2.0f}, &cells);
    const float px = 1.0f / 512.0f;
    // Aspect 2 counts as 1, so the third tree gets the same share as the first. In texels of the
    // 512 the shares are about 203.8, 101.9 and 203.8, which puts the cells at roughly 1 to 202.8,
    // 204.8 to 304.8 and 306.8 to 508.6. The atlas test further down picks its probes from these
    // ranges.
    const float shares[3] = {256.0f / 643.0f, 128.0f / 643.0f, 256.0f / 643.0f};
    float x0 = 0.0f;
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_NEAR(cells[size_t(i)].x, x0 + px, 1e-6f) << i;
        EXPECT_NEAR(cells[size_t(i)].width, shares[i] - 2.0f * px, 1e-6f) << i;
        EXPECT_EQ(cells[size_t(i)].y, 0.0f);
        EXPECT_EQ(cells[size_t(i)].height, 1.0f);
        x0 += shares[i];
    }
}

// A flat 200 x 200 terrain from the data builder, tree prefabs made of one upright quad each with the
// built-in leaves shader, and a camera at (0, 1, 0) looking along +z; the terrain is centred on the
// origin.
class TreeBillboardTest : public BuiltinDataTest
{
protected:
    void SetUp() override
    {
        BuiltinDataTest::SetUp();
        // A skip in the base class does not leave this function by itself, so it is checked here.
        // TearDown makes the same check and then leaves alone what was never set up.
        if (IsSkipped())
            return;
        Open(R"({"files": [{"path": "mainData", "objects": [{"class": "TerrainData", "local": 10, "fields": {"m_Name": "Forest"},
             "heightmap": {"resolution": 33, "size": [200, 10, 200]}}]}]})");
        InitializeBuiltinTextures();
        mapper = data.LoadAs<ScriptMapper>("mainData", 5);
        // A failed assertion here ends SetUp, but gtest still runs TearDown. That is why TearDown
        // tests the manager, terrain and camera for null.
        ASSERT_NE(mapper, nullptr);
        SetManagerSlot(ManagerContext::kScriptMapper, mapper);
        manager = static_cast<RenderManager*>(Object::CreateByClassID(ClassID(RenderManager)));
        // Listed before any other object, so TearDown, which walks the list backwards, destroys
        // the manager after the viewer and its camera.
        made.push_back(manager->GetInstanceID());
        SetManagerSlot(ManagerContext::kRenderManager, manager);
        terrain = data.LoadAs<TerrainData>("mainData", 10);
        ASSERT_NE(terrain, nullptr);
        GameObject* holder = Keep(objectmodeltest::MakeGameObject("viewer"));
        camera = static_cast<Camera*>(AddComponent(*holder, ClassID(Camera)));
        camera->SetFar(500.0f);
        objectmodeltest::TransformOf(*holder).SetPosition(Vector3f(0.0f, 1.0f, 0.0f));
    }
    void TearDown() override
    {
        if (!IsSkipped())
        {
            // Users go before what they use: the queued intermediate renderers refer to the tree
            // renderer's billboard material, and the tree renderer and the imposters were both
            // built from the terrain, which is destroyed only after them.
            if (camera != nullptr)
                ClearIntermediateRenderers(camera->GetIntermediateRenderers());
            renderer.reset();
            imposters.reset();
            // The viewer goes with the objects below: it must not stay the current camera.
            if (manager != nullptr)
                manager->SetCurrentCamera(nullptr);
            RenderTexture::SetActive(nullptr);
            // The terrain was loaded from the data file and is not in the made list, so it needs
            // its own call.
            if (terrain != nullptr)
                DestroySingleObject(terrain);
            // Backwards through the creation order, looking each ID up again, because a test may
            // have destroyed an object already. Game objects go through their own helper; other
            // objects, such as meshes and materials, are destroyed singly.
            for (auto it = made.rbegin(); it != made.rend(); ++it)
                if (Object* object = Object::IDToPointer(*it))
                {
                    if (GameObject* gameObject = dynamic_cast<GameObject*>(object))
                        objectmodeltest::DestroyGameObject(gameObject);
                    else
                        DestroySingleObject(object);
                }
            SetManagerSlot(ManagerContext::kRenderManager, nullptr);
            SetManagerSlot(ManagerContext::kScriptMapper, nullptr);
            Device().SetShaders(nullptr, nullptr);
            CleanupBuiltinTextures();
        }
        BuiltinDataTest::TearDown();
    }

    // Notes the object for destruction in TearDown and hands it back, so that a creation call can
    // be wrapped in it.
    template<class T>
    T* Keep(T* object)
    {
        made.push_back(object->GetInstanceID());
        return object;
    }

    // An upright quad in the x/y plane from y 0 to height, halfWidth either side of the root.
    GameObject* NewPrefab(float halfWidth, float height, const ColorRGBAf& color)
    {
        Mesh* mesh = Keep(static_cast<Mesh*>(Object::CreateByClassID(ClassID(Mesh))));
        mesh->Reset();
        const Vector3f vertices[4] = {Vector3f(-halfWidth, 0, 0), Vector3f(halfWidth, 0, 0), Vector3f(-halfWidth, height, 0),
                                      Vector3f(halfWidth, height, 0)};
        const Vector3f normals[4] = {Vector3f(0, 0, -1), Vector3f(0, 0, -1), Vector3f(0, 0, -1), Vector3f(0, 0, -1)};
        const Vector2f uv[4] = {Vector2f(0, 0), Vector2f(1, 0), Vector2f(0, 1), Vector2f(1, 1)};
        // Both triangles run clockwise seen from the -z side, the side the normals point to. That
        // is the side a camera looking along +z sees.
        const UInt32 triangles[6] = {0, 2, 1, 2, 3, 1};
        mesh->SetVertices(vertices, 4);
        mesh->SetNormals(normals, 4);
        mesh->SetUv(0, uv, 4);
        mesh->SetSubMeshCount(1);
        mesh->SetIndices(triangles, 6, 0, 0);
        // Centre and half extents, set by hand to match the quad. Half width 0.5 and height 2 give
        // centre (0, 1, 0) and extents (0.5, 1, 0), so the box is flat in z.
        mesh->SetBounds(AABB(Vector3f(0, height * 0.5f, 0), Vector3f(halfWidth, height * 0.5f, 0)));
        Shader* leaves = mapper->FindShader("Nature/Soft Occlusion Leaves");
        EXPECT_NE(leaves, nullptr);
        Material* material = Keep(Material::CreateMaterial(*leaves, 0));
        material->SetColor(FastPropertyName("_Color"), color);
        GameObject* prefab = Keep(objectmodeltest::MakeGameObject("Tree"));
        static_cast<MeshFilter*>(AddComponent(*prefab, ClassID(MeshFilter)))->SetSharedMesh(PPtr<Mesh>(mesh));
        Renderer* meshRenderer = static_cast<Renderer*>(AddComponent(*prefab, ClassID(MeshRenderer)));
        meshRenderer->SetMaterialCount(1);
        meshRenderer->SetMaterial(PPtr<Material>(material), 0);
        return prefab;
    }

    // Replaces the terrain's whole prototype list. The order of the prefabs becomes the order of
    // the prototypes, and so that of their cells in the atlas.
    void SetPrototypes(const std::vector<GameObject*>& prefabs)
    {
        std::vector<TreePrototype> prototypes;
        for (GameObject* prefab : prefabs)
        {
            TreePrototype prototype;
            prototype.prefab = PPtr<GameObject>(prefab);
            prototype.bendFactor = 1.0f;
            prototypes.push_back(prototype);
        }
        terrain->GetTreeDatabase().SetTreePrototypes(prototypes);
    }

    // Trees at world (x, 0, z) of one prototype.
    TreeRenderer& NewRenderer(const std::vector<Vector2f>& positions)
    {
        SetPrototypes({NewPrefab(0.5f, 2.0f, ColorRGBAf(0.2f, 0.9f, 0.2f, 1.0f))});
        TreeDatabase& trees = terrain->GetTreeDatabase();
        for (const Vector2f& at : positions)
        {
            TreeInstance tree;
            // Tree positions are stored as fractions of the terrain's size. World (0, 80) becomes
            // (0.5, 0.9), and with the renderer's origin at (-100, 0, -100) that leads back to 0.9
            // * 200 - 100 = 80.
            tree.position = Vector3f((at.x + 100.0f) / 200.0f, 0.0f, (at.y + 100.0f) / 200.0f);
            trees.GetInstances().push_back(tree);
        }
        // The instances were pushed straight into the database's own list, so it is updated here,
        // before the renderer is built from the terrain.
        trees.UpdateTreeInstances();
        // Replaces any earlier renderer. The returned reference holds until the next call or until
        // TearDown resets the pointer.
        renderer = std::make_unique<TreeRenderer>(*terrain, Vector3f(-100.0f, 0.0f, -100.0f), -1);
        return *renderer;
    }
    // One tree per value at x 0. The camera starts above the origin, so a positive z is the ground
    // distance ahead of it and a negative one lies behind it.
    TreeRenderer& NewRendererAlong(const std::vector<float>& distances)
    {
        std::vector<Vector2f> positions;
        for (float z : distances)
            positions.push_back(Vector2f(0.0f, z));
        return NewRenderer(positions);
    }

    static std::vector<float> Distances(const std::vector<TreeInstance>& trees)
    {
        std::vector<float> distances;
        // The stored temporaryDistance is a squared distance, so the root is needed to compare it
        // with plain units. The order of the trees is kept, as the tests check that too.
        for (const TreeInstance& tree : trees)
            distances.push_back(std::sqrt(tree.temporaryDistance));
        return distances;
    }
    void Render(float billboard, float distance, float fade, int maxMeshTrees)
    {
        // Empties the camera's queue first, so whatever a test then counts or inspects there comes
        // from this one call.
        ClearIntermediateRenderers(camera->GetIntermediateRenderers());
        renderer->Render(*camera, nullptr, 0, billboard, distance, fade, maxMeshTrees, 0);
    }
    void ExpectDistances(const std::vector<float>& drawn, const std::vector<float>& expected, const std::string& what)
    {
        // An assertion in a helper ends only the helper: on a size mismatch the elements are not
        // compared, but the calling test goes on.
        ASSERT_EQ(drawn.size(), expected.size()) << what;
        for (size_t i = 0; i < drawn.size(); ++i)
            EXPECT_NEAR(drawn[i], expected[i], 1e-3f) << what << " #" << i;
    }

    ScriptMapper* mapper = nullptr;
    RenderManager* manager = nullptr;
    TerrainData* terrain = nullptr;
    Camera* camera = nullptr;
    std::unique_ptr<TreeRenderer> renderer;
    std::unique_ptr<ImposterRenderTexture> imposters;
    // Instance IDs in creation order, not pointers, so objects destroyed in the meantime can be
    // told apart from live ones.
    std::vector<SInt32> made;
};

TEST_F(TreeBillboardTest, TheTreeShadersAreBuiltInAndTheRendererFindsTheBillboardShader)
{
    for (const char* name : {"Hidden/TerrainEngine/BillboardTree", "Nature/Soft Occlusion Leaves", "Nature/Soft Occlusion Bark",
                             "Hidden/TerrainEngine/Soft Occlusion Imposter"})
    {
        Shader* shader = mapper->FindShader(name);
        ASSERT_NE(shader, nullptr) << name;
        EXPECT_TRUE(shader->IsSupported()) << name;
    }
    EXPECT_EQ(mapper->FindShader("Nature/Soft Occlusion Bark")->GetDependency("BillboardShader"),
              mapper->FindShader("Hidden/TerrainEngine/Soft Occlusion Imposter"));
    TreeRenderer& trees = NewRendererAlong({80.0f});
    ASSERT_NE(trees.GetBillboardMaterial(), nullptr);
    EXPECT_EQ(trees.GetBillboardMaterial()->GetShader(), mapper->FindShader("Hidden/TerrainEngine/BillboardTree"));
    ASSERT_NE(trees.GetImposters(), nullptr);
    EXPECT_TRUE(trees.GetImposters()->IsSupported());
    // Ties the two halves together: the material that draws the billboards must sample the very
    // texture the imposter camera renders into, or distant trees would not show the rendered
    // imposters.
    EXPECT_EQ(trees.GetBillboardMaterial()->GetTexture(FastPropertyName("_MainTex")), trees.GetImposters()->GetTexture());
    RenderTexture* atlas = trees.GetImposters()->GetTexture();
    ASSERT_NE(atlas, nullptr);
    EXPECT_EQ(std::string(atlas->GetName()), "Tree Imposter Texture");
    EXPECT_EQ(atlas->GetDataHeight(), 256);
    EXPECT_EQ(atlas->GetHideFlags(), 4);
    Camera* imposterCamera = trees.GetImposters()->GetCamera();
    ASSERT_NE(imposterCamera, nullptr);
    EXPECT_EQ(std::string(imposterCamera->GetGameObject()->GetName()), "Imposter Camera");
    EXPECT_FALSE(imposterCamera->GetEnabled());
    EXPECT_EQ(imposterCamera->GetGameObject()->GetHideFlags(), 13);
    EXPECT_TRUE(imposterCamera->GetOrthographic());
    EXPECT_EQ(imposterCamera->GetTargetTexture(), atlas);
    // No layer bit is set, so the mask selects no layer for this camera.
    EXPECT_EQ(imposterCamera->GetCullingMask(), 0u);
}

// The viewing camera's turns re-render the atlas only from 0.1 degrees on; the pitch gives the
// billboard weights.
TEST_F(TreeBillboardTest, TheAtlasIsRenderedAgainOnlyWhenTheViewerTurnsEnough)
{
    SetPrototypes({NewPrefab(0.5f, 2.0f, ColorRGBAf(1, 0, 0, 1))});
    imposters = std::make_unique<ImposterRenderTexture>(terrain->GetTreeDatabase());
    Transform& view = objectmodeltest::TransformOf(*camera->GetGameObject());
    // Turns are measured from the angles of the last rendering and across the 360 degree wrap.
    // After yaw 20, 20.05 is 0.05 off and changes nothing, while 20.2 renders again. After pitch
    // 0.02, 359.95 is only 0.07 away and keeps the atlas, but 359.85 is 0.17 away and renders a
    // fourth time.
    const struct
    {
        float pitch, yaw;
        int renders;
    } kTurns[] = {{10.0f, 20.0f, 1}, {10.0f, 20.05f, 1}, {10.0f, 20.2f, 2}, {0.02f, 0.0f, 3}, {359.95f, 0.0f, 3}, {359.85f, 0.0f, 4}};
    for (const auto& turn : kTurns)
    {
        view.SetRotation(Pitched(turn.pitch, turn.yaw));
        imposters->UpdateImposters(*camera);
        EXPECT_EQ(imposters->GetRenderCount(), turn.renders) << turn.pitch << " " << turn.yaw;
    }
    // The viewer has not moved since the last update, so the fifth rendering can come only from
    // the invalidation.
    imposters->Invalidate();
    imposters->UpdateImposters(*camera);
    EXPECT_EQ(imposters->GetRenderCount(), 5) << "invalidated";

    // The pitch weight is 1 - cos(pitch), hence the same for 330 as for 30 degrees. The expected
    // up weights fit a smoothstep from 40 to 90 degrees held to at least 0.1: 65 is half way and
    // gives 0.5, 85 has t 0.9 and gives 3 * 0.81 - 2 * 0.729 = 0.972, and 30 lies below the ramp.
    const struct
    {
        float pitch;
        float pitchWeight, upWeight;
    } kPitches[] = {{30.0f, 1.0f - std::cos(30.0f * kDegrees), 0.1f}, {65.0f, 1.0f - std::cos(65.0f * kDegrees), 0.5f},
                    {0.0f, 0.0f, 0.1f}, {330.0f, 1.0f - std::cos(30.0f * kDegrees), 0.1f}, {85.0f, 1.0f - std::cos(85.0f * kDegrees), 0.972f}};
    for (const auto& c : kPitches)
    {
        view.SetRotation(Pitched(c.pitch, 0.0f));
        imposters->UpdateImposters(*camera);
        float pitchWeight = 0, upWeight = 0;
        imposters->GetBillboardParams(pitchWeight, upWeight);
        EXPECT_NEAR(pitchWeight, c.pitchWeight, 1e-3f) << c.pitch;
        EXPECT_NEAR(upWeight, c.upWeight, 2e-3f) << c.pitch;
    }
}

// Three prototypes of aspects 1, 0.5 and 2 in a 512-wide atlas: each cell holds its tree's colour,
// the wide tree leaves background above and below it, and the gaps keep the background.
TEST_F(TreeBillboardTest, TheAtlasHoldsThePrototypesInTheirCellsOnTheBackground)
{
    SetPrototypes({NewPrefab(1.0f, 1.9f, ColorRGBAf(1, 0, 0, 1)), NewPrefab(0.5f, 1.9f, ColorRGBAf(0, 1, 0, 1)),
                   NewPrefab(2.0f, 1.9f, ColorRGBAf(0, 0, 1, 1))});
    imposters = std::make_unique<ImposterRenderTexture>(terrain->GetTreeDatabase());
    RenderTexture* atlas = imposters->GetTexture();
    ASSERT_NE(atlas, nullptr);
    EXPECT_EQ(atlas->GetDataWidth(), 512);
    // Made current beforehand so that the check after the update can tell a restored camera from
    // one that was never set.
    manager->SetCurrentCamera(camera);
    imposters->UpdateImposters(*camera);
    EXPECT_EQ(manager->GetCurrentCameraPtr(), camera) << "the viewing camera is current again";
    EXPECT_EQ(RenderTexture::GetActive(), nullptr) << "and its target (the screen) bound";

    // ReadPixel takes its pixels from the bound target, so the atlas stays bound until all of them
    // are read.
    RenderTexture::SetActive(atlas);
    std::vector<uint8_t> pixels;
    // Rows are stored from the top one down, as a PNG wants them, with four bytes per pixel.
    for (int y = 255; y >= 0; --y)
        for (int x = 0; x < 512; ++x)
        {
            const std::vector<unsigned char> p = ReadPixel(x, y);
            pixels.insert(pixels.end(), p.begin(), p.end());
        }
    // Undoes that row order, so probes can be given with y 0 at the bottom: (102, 20) is found in
    // stored row 235, at byte (235 * 512 + 102) * 4.
    auto at = [&](int x, int y) {
        const size_t i = (size_t(255 - y) * 512 + size_t(x)) * 4;
        return std::vector<int>{pixels[i], pixels[i + 1], pixels[i + 2], pixels[i + 3]};
    };
    // Writes the atlas out to be looked at when the variable names a directory. The checks below
    // work from the pixels in memory either way.
    if (const char* directory = getenv("ILVAR_TEST_PNG_DIR"))
    {
        // PNG colour type 6 is RGB with alpha, which matches the four bytes read per pixel.
        PNGFixture png;
        png.width = 512;
        png.height = 256;
        png.colorType = 6;
        png.pixels = pixels;
        const std::vector<uint8_t> bytes = EncodePNG(png);
        WriteBytesToFile(bytes.data(), bytes.size(), std::string(directory) + "/tree_imposter_atlas.png");
    }
    RenderTexture::SetActive(nullptr);

    // A grey of 0.2 (0.2 * 255 = 51) with alpha 0, so the alpha also tells background from tree.
    const std::vector<int> background = {51, 51, 51, 0};
    // The x values 102, 254 and 408 are the middles of the three cells. The third tree is twice as
    // wide as high and has to fit its cell's width, so it fills only about the middle half of the
    // height: y 20 and 236 miss it. Columns 0 and 511 lie outside the cells.
    const struct
    {
        int x, y;
        int channel; // the dominant one; -1 for the background
    } kProbes[] = {{102, 128, 0}, {102, 20, 0}, {254, 128, 1}, {254, 230, 1}, {408, 128, 2}, {408, 20, -1}, {408, 236, -1}, {0, 128, -1}, {511, 128, -1}};
    for (const auto& probe : kProbes)
    {
        const std::vector<int> p = at(probe.x, probe.y);
        if (probe.channel < 0)
        {
            for (int c = 0; c < 4; ++c)
                EXPECT_NEAR(p[size_t(c)], background[size_t(c)], 2) << probe.x << "," << probe.y;
            continue;
        }
        EXPECT_EQ(p[3], 255) << probe.x << "," << probe.y;
        for (int c = 0; c < 3; ++c)
        {
            // The dominant channel has to lead the other two by more than 40, not match an exact
            // colour, as the shader's lighting also affects the result.
            if (c != probe.channel)
            {
                EXPECT_GT(p[size_t(probe.channel)], p[size_t(c)] + 40) << probe.x << "," << probe.y;
            }
        }
    }
}

// B 50, D 100, F 10: meshes to 60 (shadows to 50), billboards from 60 to 100, none beyond.
TEST_F(TreeBillboardTest, MeshTreesAndBillboardsShareTheDistances)
{
    TreeRenderer& trees = NewRendererAlong({10.0f, 45.0f, 55.0f, 58.0f, 70.0f, 95.0f, 130.0f});
    // The fade is held between 0 and distance - billboard: 80 becomes 100 - 50 = 50, -5 becomes 0,
    // and a billboard start of 120 past the distance of 100 leaves no band. Meshes then reach to
    // billboard + fade. A mesh limit of 2 keeps the two nearest, 45 and 10, and turns 55 and 58
    // into billboards. The tree at 130 is in no list, and the lists run farthest first.
    const struct
    {
        float billboard, distance, fade;
        int maxMeshTrees;
        float expectedFade;
        std::vector<float> meshes;
        std::vector<float> billboards;
    } kCases[] = {
        {50, 100, 10, 50, 10, {58, 55, 45, 10}, {95, 70}},
        {50, 100, 80, 50, 50, {95, 70, 58, 55, 45, 10}, {}},
        {50, 100, -5, 50, 0, {45, 10}, {95, 70, 58, 55}},
        {120, 100, 10, 50, 0, {95, 70, 58, 55, 45, 10}, {}},
        {50, 100, 10, 0, 10, {}, {95, 70, 58, 55, 45, 10}},
        {50, 100, 10, 2, 10, {45, 10}, {95, 70, 58, 55}},
    };
    for (const auto& c : kCases)
    {
        const std::string what = std::to_string(c.billboard) + " " + std::to_string(c.fade) + " " + std::to_string(c.maxMeshTrees);
        Render(c.billboard, c.distance, c.fade, c.maxMeshTrees);
        EXPECT_FLOAT_EQ(trees.GetCrossFadeLength(), c.expectedFade) << what;
        ExpectDistances(Distances(trees.GetMeshTrees()), c.meshes, what + " meshes");
        ExpectDistances(Distances(trees.GetBillboards()), c.billboards, what + " billboards");
        int billboardDraws = 0;
        for (IntermediateRenderer* drawn : camera->GetIntermediateRenderers())
            billboardDraws += drawn->GetMaterial(0).Deref() == trees.GetBillboardMaterial() ? 1 : 0;
        EXPECT_EQ(billboardDraws, c.billboards.empty() ? 0 : 1) << what << ": the billboards share one mesh";
        if (!c.billboards.empty())
        {
            // Each billboard is a quad of four vertices, so the two in the first case make 8.
            EXPECT_EQ(trees.GetCrossFadeBillboardMesh()->GetVertexCount(), 4 * c.billboards.size()) << what;
        }
    }
    // B 50, F 10: the trees in the band neither cast nor receive shadows, and flatten towards 4 %
    // of their depth at its far end (58: t 0.2, fade 0.104; 55: fade 0.5).
    Render(50, 100, 10, 50);
    // Filled in drawing order, farthest first: the entries belong to the trees at 58, 55, 45 and
    // 10.
    std::vector<bool> shadows;
    std::vector<float> squash;
    for (IntermediateRenderer* drawn : camera->GetIntermediateRenderers())
    {
        if (drawn->GetMaterial(0).Deref() == trees.GetBillboardMaterial())
            continue;
        shadows.push_back(drawn->GetCastShadows());
        const MaterialPropertyBlock* block = drawn->GetPropertyBlock();
        ASSERT_NE(block, nullptr);
        for (const MaterialPropertyBlock::Property& property : block->GetProperties())
            if (property.name.index == FastPropertyName("_SquashAmount").index)
                squash.push_back(block->GetValue(property)[0]);
    }
    EXPECT_EQ(shadows, (std::vector<bool>{false, false, true, true}));
    // The fade is a smoothstep of t = (60 - d) / 10. At 58, t 0.2 gives 3 * 0.04 - 2 * 0.008 =
    // 0.104, and the amount is 0.104 + 0.896 * 0.04, about 0.14. At 55 it is 0.52. Trees nearer
    // than 50 keep their full depth, 1.
    const std::vector<float> expected = {0.104f + 0.896f * 0.04f, 0.5f + 0.5f * 0.04f, 1.0f, 1.0f};
    ASSERT_EQ(squash.size(), expected.size());
    for (size_t i = 0; i < squash.size(); ++i)
        EXPECT_NEAR(squash[i], expected[i], 1e-4f) << i;
}

// A low sun behind the camera: the nearest trees behind it, outside the view but within the shadow
// distance, cast into the view; the tree in view and the ones too far do not.
TEST_F(TreeBillboardTest, ShadowCastersAreTheNearestTreesOutsideTheView)
{
    TreeRenderer& trees = NewRendererAlong({20.0f, -10.0f, -20.0f, -30.0f, -80.0f});
    GameObject* sun = Keep(objectmodeltest::MakeGameObject("sun"));
    Light* light = static_cast<Light*>(AddComponent(*sun, ClassID(Light)));
    light->SetType(1);
    // The light runs along +z and 5 degrees down, so shadows fall forwards, towards the view. A
    // tree 2 high casts one about 2 / tan(5 degrees) = 22.9 long, enough for the tree at -20 to
    // reach past the camera.
    objectmodeltest::TransformOf(*sun).SetRotation(Pitched(5.0f, 0.0f));
    Render(50, 100, 10, 50);
    // Drops what Render queued, the tree in view included, so the list read below holds only what
    // RenderShadowCasters adds.
    ClearIntermediateRenderers(camera->GetIntermediateRenderers());
    // With a shadow distance of 50 and room for two casters, the tree at -80 is too far, and of
    // the three others -10 and -20 are nearer than -30.
    trees.RenderShadowCasters(*light, *camera, 50.0f, 2, 0);
    std::vector<float> depths;
    for (IntermediateRenderer* drawn : camera->GetIntermediateRenderers())
    {
        EXPECT_TRUE(drawn->GetCastShadows());
        const MaterialPropertyBlock* block = drawn->GetPropertyBlock();
        ASSERT_NE(block, nullptr);
        for (const MaterialPropertyBlock::Property& property : block->GetProperties())
            if (property.name.index == FastPropertyName("_Cutoff").index)
            {
                EXPECT_FLOAT_EQ(block->GetValue(property)[0], 0.525f);
            }
        // The prefab's root stands at the tree's position, so the z of the world matrix tells
        // which tree was drawn.
        depths.push_back(drawn->GetWorldMatrix().GetPosition().z);
    }
    EXPECT_EQ(depths, (std::vector<float>{-20.0f, -10.0f})) << "the two nearest, farthest first";
}

// A leaf wholly beyond the band is one mesh whose triangles run farthest first for the camera's
// sector, re-indexed only when the sector changes.
TEST_F(TreeBillboardTest, AWholeLeafIsOneMeshOrderedForTheCameraSector)
{
    std::vector<Vector2f> positions;
    // Two rows deep in x and three in z: trees 0 and 3 stand at z 80, 1 and 4 at 83, 2 and 5 at
    // 86, with x running from -5 to 5. The different depths make the drawing order visible in the
    // indices.
    for (int i = 0; i < 6; ++i)
        positions.push_back(Vector2f(-5.0f + 2.0f * float(i), 80.0f + 3.0f * float(i % 3)));
    TreeRenderer& trees = NewRenderer(positions);
    Transform& view = objectmodeltest::TransformOf(*camera->GetGameObject());
    // Tree order by first vertex of each drawn quad.
    auto order = [&]() {
        std::vector<UInt32> indices;
        trees.GetBillboardLeaves().front()->billboardMesh->GetIndices(0, indices);
        std::vector<int> drawn;
        // Each quad takes six indices into its tree's own four vertices, so the first index
        // divided by 4 is the tree's number: vertices 8 to 11 belong to tree 2.
        for (size_t i = 0; i < indices.size(); i += 6)
            drawn.push_back(int(indices[i] / 4));
        return drawn;
    };
    // Mesh trees and the band end at 20 + 5 = 25, far short of the nearest row at 80, so the leaf
    // is drawn whole.
    Render(20, 150, 5, 50);
    ASSERT_EQ(trees.GetBillboardLeaves().size(), 1u);
    const TreeBinaryTree* leaf = trees.GetBillboardLeaves().front();
    EXPECT_TRUE(trees.GetBillboards().empty() && trees.GetMeshTrees().empty());
    EXPECT_EQ(leaf->billboardSector, 7) << "in front of the leaf, within its x range";
    EXPECT_EQ(order(), (std::vector<int>{2, 5, 1, 4, 0, 3})) << "the farthest rows first";
    Mesh* mesh = leaf->billboardMesh;
    // The ID is kept beside the pointer because the mesh is destroyed before the test ends; only
    // the ID can still be looked up then.
    const SInt32 meshID = mesh->GetInstanceID();
    EXPECT_EQ(std::string(mesh->GetName()), "tree billboard");
    EXPECT_EQ(mesh->GetVertexCount(), 24u);

    // Across the leaf's x bound: sector 8, ordered along (1, 0, -1).
    view.SetPosition(Vector3f(20.0f, 1.0f, 0.0f));
    Render(20, 150, 5, 50);
    ASSERT_EQ(trees.GetBillboardLeaves().size(), 1u);
    EXPECT_EQ(trees.GetBillboardLeaves().front()->billboardSector, 8);
    EXPECT_EQ(trees.GetBillboardLeaves().front()->billboardMesh, mesh) << "the vertices are kept";
    // Sorted by x - z, lowest first: tree 2 has -1 - 86 = -87, tree 1 has -86, tree 0 has -85, and
    // trees 5, 4 and 3 follow with -81, -80 and -79.
    EXPECT_EQ(order(), (std::vector<int>{2, 1, 0, 5, 4, 3}));
    // Sector 4 keeps the instance order.
    TreeRenderer::SetSectorIndices(*mesh, trees.GetBillboardLeaves().front()->instances, 4);
    EXPECT_EQ(order(), (std::vector<int>{0, 1, 2, 3, 4, 5}));

    // Near enough for the band: the leaf's trees are drawn one by one and its mesh goes.
    view.SetPosition(Vector3f(0.0f, 1.0f, 70.0f));
    Render(20, 150, 5, 50);
    EXPECT_TRUE(trees.GetBillboardLeaves().empty());
    EXPECT_EQ(Object::IDToPointer(meshID), nullptr);
}
// Covers both ways billboards are batched: the mesh of a whole leaf, whose overflow moves to the
// cross-fade mesh, and the cross-fade mesh itself, whose overflow moves to extra meshes. 16,383
// quads make 65,532 vertices; one more would make 65,536, past the largest 16-bit number.
TEST_F(TreeBillboardTest, BillboardsPastWhatOneMeshHoldsGoToMoreMeshes)
{
    // 20,000 trees on one spot: a leaf that cannot be split, and with no mesh trees allowed the
    // same trees near enough for the band are all cross-fade billboards. A mesh holds 16,383.
    TreeRenderer& trees = NewRenderer(std::vector<Vector2f>(20000, Vector2f(0.0f, 80.0f)));
    // The band ends at 25 and the trees stand at 80, so this is the whole-leaf case. The leaf's
    // mesh is filled first and the remaining 3,617 trees land in the cross-fade mesh.
    Render(20, 150, 5, 50);
    ASSERT_EQ(trees.GetBillboardLeaves().size(), 1u);
    EXPECT_EQ(trees.GetBillboardLeaves().front()->billboardMesh->GetVertexCount(), 4u * 16383u);
    ASSERT_NE(trees.GetCrossFadeBillboardMesh(), nullptr);
    EXPECT_EQ(trees.GetCrossFadeBillboardMesh()->GetVertexCount(), 4u * (20000u - 16383u));

    // Now the band reaches to 50 + 40 = 90 and takes in the trees at 80, while the limit of 0
    // rules out mesh trees, so all 20,000 are listed one by one as billboards.
    Render(50, 100, 40, 0);
    ASSERT_EQ(trees.GetBillboards().size(), 20000u);
    ASSERT_EQ(trees.GetExtraBillboardMeshes().size(), 1u);
    EXPECT_EQ(trees.GetCrossFadeBillboardMesh()->GetVertexCount(), 4u * 16383u);
    EXPECT_EQ(trees.GetExtraBillboardMeshes()[0]->GetVertexCount(), 4u * (20000u - 16383u));
    int billboardDraws = 0;
    for (IntermediateRenderer* drawn : camera->GetIntermediateRenderers())
        billboardDraws += drawn->GetMaterial(0).Deref() == trees.GetBillboardMaterial() ? 1 : 0;
    // One draw for the full mesh and one for the extra mesh, both with the shared billboard
    // material.
    EXPECT_EQ(billboardDraws, 2);
}
} // namespace
