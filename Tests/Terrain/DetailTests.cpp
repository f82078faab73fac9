// The detail database (patch grid, layer edits, prototypes and the deterministic patch meshes)
// and the detail renderer (patch range, record upkeep, per-frame properties).
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/IntermediateRenderer.h"
#include "Runtime/Filters/Mesh/Mesh.h"
#include "Runtime/Filters/Renderer/MeshFilter.h"
#include "Runtime/Filters/Renderer/MeshRenderer.h"
#include "Runtime/GfxDevice/ChannelAssigns.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/TextureFormat.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Math/Rand.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/MaterialPropertyBlock.h"
#include "Runtime/Terrain/DetailRenderer.h"
#include "Runtime/Transform/Transform.h"
#include "Tests/BaseClasses/ObjectModelTestSupport.h"
#include "Tests/Terrain/TerrainTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

using terraintest::ChangeHook;
using terraintest::Changes;
using terraintest::LogCapture;
using terraintest::TerrainTest;

namespace
{
// Holds each value from 1 to 64 exactly once, so a threshold picks an exact share of an 8 x 8
// patch: 33 and up is 32 of the 64 cells. The first index is the cell's x and the second its y;
// swapping them would give a different expected set.
const int kDither[8][8] = {
    {1, 49, 13, 61, 4, 52, 16, 64}, {33, 17, 45, 29, 36, 20, 48, 32}, {9, 57, 5, 53, 12, 60, 8, 56},
    {41, 25, 37, 21, 44, 28, 40, 24}, {3, 51, 15, 63, 2, 50, 14, 62}, {35, 19, 47, 31, 34, 18, 46, 30},
    {11, 59, 7, 55, 10, 58, 6, 54}, {43, 27, 39, 23, 42, 26, 38, 22},
};

// Shared setup for the detail tests. Helpers build terrains whose layer numbers follow the order
// of the modes passed in, write whole blocks of cells, and note the ids of what they create so
// that TearDown can release it, even when a test stops early at a failed ASSERT.
class DetailTest : public TerrainTest
{
protected:
    void TearDown() override
    {
        // The renderer goes first, while the terrain, cameras and meshes it worked with still
        // exist.
        m_Renderer.reset();
        // m_Cameras holds plain pointers, so the draws queued on the cameras are cleared before
        // the base TearDown runs and the pointers are dropped.
        for (Camera* camera : m_Cameras)
            ClearIntermediateRenderers(camera->GetIntermediateRenderers());
        m_Cameras.clear();
        // Meshes are kept by instance id and looked up again here, so one that has already been
        // destroyed gives null and is not destroyed twice.
        for (SInt32 id : m_Meshes)
            if (Object* mesh = Object::IDToPointer(id))
                DestroySingleObject(mesh);
        m_Meshes.clear();
        TerrainTest::TearDown();
    }

    Texture2D* NewTexture()
    {
        Texture2D* texture = static_cast<Texture2D*>(Object::CreateByClassID(ClassID(Texture2D)));
        m_Objects.push_back(texture->GetInstanceID());
        texture->Reset();
        // 4 x 4 texels at the top level, which is why the pixel array below holds 16 entries; the
        // lower mip levels are left to Apply.
        texture->InitTexture(4, 4, kTexFormatRGBA32, Texture2D::kMipmapMask);
        std::vector<ColorRGBA32> pixels(16, ColorRGBA32{40, 200, 60, 255});
        texture->SetPixels32(0, pixels.data(), 16);
        texture->Apply(true, false);
        return texture;
    }

    // Makes a texture prototype: usePrototypeMesh is left at its default, and each call creates
    // its own texture, so prototypes do not share one.
    DetailPrototype Grass(int mode)
    {
        DetailPrototype prototype;
        prototype.prototypeTexture = PPtr<Texture2D>(NewTexture());
        prototype.renderMode = mode;
        return prototype;
    }

    // A terrain with resolution 8 x patches detail cells, one prototype per mode given.
    TerrainData* NewDetailTerrain(int patches, const std::vector<int>& modes)
    {
        TerrainData* terrain = NewTerrain();
        // The terrain is 64 units on a side whatever the patch count, so 4 patches are 16 units
        // wide each and 2 patches are 32. Build passes the same size by hand; the two must be
        // changed together.
        terrain->GetHeightmap().SetSize(Vector3f(64.0f, 10.0f, 64.0f));
        DetailDatabase& details = terrain->GetDetailDatabase();
        details.SetDetailResolution(patches * 8, 8);
        std::vector<DetailPrototype> prototypes;
        for (int mode : modes)
            prototypes.push_back(Grass(mode));
        // The position in this list is the layer number used by SetLayer and Fill. With modes {1,
        // 2}, layer 0 is drawn in mode 1 and layer 1 in mode 2.
        details.SetDetailPrototypes(prototypes);
        return terrain;
    }

    // Position and size are in detail cells across the whole terrain, not in patches: with 8 cells
    // per patch, x = 8 starts the second patch. The layer must already have a prototype, otherwise
    // SetLayer reports an error and writes nothing.
    static void Fill(DetailDatabase& details, int layer, int x, int y, int width, int height, int value)
    {
        std::vector<int> values(size_t(width * height), value);
        details.SetLayer(x, y, width, height, layer, values.data());
    }

    // Builds one patch directly, without a renderer. The result is null when the patch yields no
    // instances, so callers check it first; a real mesh is recorded for TearDown and callers must
    // not destroy it.
    Mesh* Build(DetailDatabase& details, int x, int y, int mode, float density)
    {
        Mesh* mesh = details.BuildPatchMesh(x, y, Vector3f(64.0f, 10.0f, 64.0f), mode, density);
        if (mesh != nullptr)
            m_Meshes.push_back(mesh->GetInstanceID());
        return mesh;
    }

    // Reads the second uv set, which places each vertex on the terrain as a whole. The check is an
    // EXPECT because a gtest ASSERT can only be used in a function returning void.
    static std::vector<Vector2f> Uv1(const Mesh& mesh)
    {
        std::vector<Vector2f> uvs(mesh.GetVertexCount());
        EXPECT_TRUE(mesh.GetUv(1, uvs.data()));
        return uvs;
    }

    // The camera keeps its default rotation and so looks along +Z; tests choose positions with
    // that in mind. Its game object is released through m_Objects, while m_Cameras lets TearDown
    // clear its queued draws first.
    Camera& NewCamera(const Vector3f& position)
    {
        GameObject* gameObject = objectmodeltest::MakeGameObject("camera");
        m_Objects.push_back(gameObject->GetInstanceID());
        Camera& camera = *static_cast<Camera*>(AddComponent(*gameObject, ClassID(Camera)));
        objectmodeltest::TransformOf(*gameObject).SetPosition(position);
        m_Cameras.push_back(&camera);
        return camera;
    }

    std::unique_ptr<DetailRenderer> m_Renderer;
    std::vector<Camera*> m_Cameras;
    std::vector<SInt32> m_Meshes;
};

TEST(DetailRandom, SeedingAndDraws)
{
    Rand rand(0);
    // Each expected word is the one before it times 0x6C078965 plus 1, modulo 2^32: 0 gives 1, 1
    // gives 0x6C078966, and that gives 0x714ACB3F. A change to the seeding would change every
    // generated patch.
    EXPECT_EQ((std::vector<UInt32>{rand.x, rand.y, rand.z, rand.w}), (std::vector<UInt32>{0u, 1u, 0x6C078966u, 0x714ACB3Fu}));
    // Reseeding a used generator must leave it in the same state as constructing one with that
    // seed, so the first draws agree. The upper bound checked afterwards includes 1.0 itself.
    rand.SetSeed(7);
    Rand copy(7);
    EXPECT_EQ(rand.GetFloat(), copy.GetFloat());
    EXPECT_LE(copy.GetFloat(), 1.0f);
}

TEST_F(DetailTest, ResolutionMakesAnEmptyGridOfClampedSize)
{
    TerrainData* terrain = NewTerrain();
    DetailDatabase& details = terrain->GetDetailDatabase();
    const struct
    {
        int resolution;
        int perPatch;
        int patches;
        int samples;
        // The patch count is the resolution divided by the requested cells per patch, while the
        // cells kept per patch are held to 8..1000. So 1024 with 4 gives 1024 / 4 = 256 patches of
        // 8 cells, and the resolution reads back as 2048. A request of 0 or less gives no patches.
        size_t messages;
    } cases[] = {{1024, 16, 64, 16, 0},  {1024, 4, 256, 8, 0}, {4000, 8, 500, 8, 0},
                 {512, 5000, 0, 1000, 0}, {512, 0, 0, 8, 0},   {512, -3, 0, 8, 0},
                 // Cut to 10000 a side, which no allocation holds: refused, with an error.
                 {200000, 8, 0, 8, 1}};
    for (const auto& c : cases)
    {
        LogCapture log;
        details.SetDetailResolution(c.resolution, c.perPatch);
        EXPECT_EQ(details.GetPatchCount(), c.patches) << c.resolution << "/" << c.perPatch;
        EXPECT_EQ(details.GetDetailResolutionPerPatch(), c.samples);
        EXPECT_EQ(details.GetDetailResolution(), c.patches * c.samples);
        EXPECT_EQ(details.GetPatches().size(), size_t(c.patches) * size_t(c.patches));
        EXPECT_EQ(log.Messages().size(), c.messages);
        // Back to an empty grid, so that the next case cannot pass on patches left by this one.
        details.SetDetailResolution(0, 8);
    }
    EXPECT_TRUE(Changes().empty()) << "users are not told";
}

TEST_F(DetailTest, LayerWritesClampAddAndRemoveLayersAndReloadDirtyPatchesWithinTheCall)
{
    TerrainData* terrain = NewDetailTerrain(4, {2, 2});
    DetailDatabase& details = terrain->GetDetailDatabase();
    GameObject* user = NewUser("terrain");
    terrain->AddUser(user);
    // Drops the changes noted during setup, so what is found later comes from the layer writes
    // below.
    Changes().clear();

    // Zeros into a patch without the layer leave it as it was.
    Fill(details, 1, 0, 0, 8, 8, 0);
    EXPECT_TRUE(details.IsPatchEmpty(0, 0));
    EXPECT_TRUE(details.GetPatches()[0].numberOfObjects.empty());

    // Covers all 4 x 4 patches with layer 0, so the renderer below has a record to lose for each
    // patch that is edited afterwards.
    Fill(details, 0, 0, 0, 32, 32, 1);
    m_Renderer = std::make_unique<DetailRenderer>(PPtr<TerrainData>(terrain), Vector3f(0, 0, 0), -1);
    Camera& camera = NewCamera(Vector3f(12.0f, 5.0f, -30.0f));
    m_Renderer->Render(camera, 200.0f, 0, 1.0f);
    ASSERT_FALSE(m_Renderer->GetPatchRenders(2).empty());

    std::vector<bool> dirtyDuringCall;
    // Runs inside SetLayer. The dirty flags are set only until that call returns, so both reading
    // them and reloading the renderer have to happen here. The vector is overwritten on each
    // change and ends up describing the last write.
    ChangeHook() = [&](int flags) {
        if (flags != TerrainData::kDetailsChanged)
            return;
        dirtyDuringCall = {details.IsPatchDirty(0, 1), details.IsPatchDirty(1, 1), details.IsPatchDirty(0, 0)};
        m_Renderer->ReloadDirtyDetails();
    };
    // Empties layer 0 in the four patches with x and y of 0 or 1. Their layer is removed rather
    // than kept as zeros, which is what the layerIndices and GetSupportedLayers checks rely on.
    Fill(details, 0, 0, 0, 16, 16, 0);
    const int values[3] = {300, -4, 7};
    // Cells 6 to 8 of row 9 straddle two patches: 6 and 7 fall in patch (0, 1), 8 in patch (1, 1).
    // Patch (0, 0) is not touched, hence the false in the expected flags.
    details.SetLayer(6, 9, 3, 1, 1, values);
    EXPECT_EQ(dirtyDuringCall, (std::vector<bool>{true, true, false}));
    EXPECT_FALSE(details.IsPatchDirty(0, 1)) << "flags end with the call";
    ASSERT_FALSE(Changes().empty());
    EXPECT_EQ(Changes().back().flags, TerrainData::kDetailsChanged);

    std::vector<int> back(3, -1);
    std::fill(back.begin(), back.end(), 0);
    details.GetLayer(6, 9, 3, 1, 1, back.data());
    // Counts are stored as bytes and clamped, not wrapped: 300 becomes 255 and -4 becomes 0.
    EXPECT_EQ(back, (std::vector<int>{255, 0, 7}));
    // Patches are stored row by row, so (0, 1) in a grid 4 wide is entry 4. It lost layer 0 to the
    // clearing and gained layer 1 from the small write, so one index remains.
    EXPECT_EQ(details.GetPatches()[size_t(0 + 1 * 4)].layerIndices, std::vector<UInt8>{1});
    int layers[4] = {-1, -1, -1, -1};
    // With a null array the call only counts, so a caller can size its buffer first. The second
    // call fills just the two found entries; the -1 in the third slot shows that nothing is
    // written beyond them.
    EXPECT_EQ(details.GetSupportedLayers(0, 0, 32, 32, nullptr), 2);
    EXPECT_EQ(details.GetSupportedLayers(0, 0, 32, 32, layers), 2);
    EXPECT_EQ((std::vector<int>{layers[0], layers[1], layers[2]}), (std::vector<int>{0, 1, -1}));
    EXPECT_EQ(details.GetSupportedLayers(0, 0, 4, 4, layers), 0) << "the cleared patch lists nothing";
    // The renderer dropped the edited patches' records; the others stay.
    EXPECT_FALSE(m_Renderer->GetPatchRenders(2).empty());
    for (const auto& entry : m_Renderer->GetPatchRenders(2))
        EXPECT_FALSE(entry.second.x <= 1 && entry.second.y <= 1) << entry.first;

    // Past the far edge nothing is touched.
    const std::vector<UInt8> lastPatch = details.GetPatches()[3].numberOfObjects;
    const int far[1] = {9};
    details.SetLayer(32, 0, 1, 1, 0, far);
    EXPECT_EQ(details.GetPatches()[3].numberOfObjects, lastPatch);
}

TEST_F(DetailTest, MisuseIsReportedAndChangesNothing)
{
    TerrainData* terrain = NewDetailTerrain(2, {2});
    DetailDatabase& details = terrain->GetDetailDatabase();
    int values[4] = {1, 1, 1, 1};
    {
        LogCapture log;
        // The terrain has one prototype, so layer 1 is the first index out of range.
        details.SetLayer(0, 0, 2, 2, 1, values);
        EXPECT_EQ(log.Messages(), std::vector<std::string>{"Detail index out of bounds in DetailDatabase.SetLayers"});
    }
    EXPECT_TRUE(details.IsPatchEmpty(0, 0));
    {
        LogCapture log;
        details.RemoveDetailPrototype(0);
        EXPECT_EQ(log.Messages(), std::vector<std::string>{"only implemented in editor"});
    }
    EXPECT_EQ(details.GetDetailPrototypes().size(), 1u);
    // From here on the grid has no patches. The log is opened after this call, so the three
    // messages counted below come from the query, the read and the write, one each.
    details.SetDetailResolution(0, 8);
    LogCapture log;
    EXPECT_EQ(details.GetSupportedLayers(0, 0, 2, 2, nullptr), 0);
    details.GetLayer(0, 0, 2, 2, 0, values);
    details.SetLayer(0, 0, 2, 2, 0, values);
    EXPECT_EQ(log.Messages(), std::vector<std::string>(3, "Terrain has zero detail resolution"));
    // The failed read must leave the caller's buffer alone; it still holds the 1 it started with.
    EXPECT_EQ(values[0], 1);
}

TEST_F(DetailTest, DensityAndDitherDecideTheInstancesAndRebuildsAreIdentical)
{
    TerrainData* terrain = NewDetailTerrain(2, {1});
    DetailDatabase& details = terrain->GetDetailDatabase();
    // Cells 8 to 15 in x are patch (1, 0); patch (0, 0) stays empty for the check further down.
    Fill(details, 0, 8, 0, 8, 8, 1);

    // Half density, one per cell: an instance exactly where the dither value is 33 or more.
    Mesh* half = Build(details, 1, 0, 1, 0.5f);
    ASSERT_NE(half, nullptr);
    std::set<std::pair<int, int>> cells;
    // The uv runs from 0 to 1 over 16 cells, so times 16 gives the cell, less 8 the cell within
    // the patch: 0.53 gives 8.48, cut to 8, so local x 0. The set folds the four vertices of a
    // quad, which share a cell, into one entry.
    for (const Vector2f& uv : Uv1(*half))
        cells.insert({int(uv.x * 16.0f) - 8, int(uv.y * 16.0f)});
    std::set<std::pair<int, int>> expected;
    for (int x = 0; x < 8; ++x)
        for (int y = 0; y < 8; ++y)
            if (kDither[x][y] >= 33)
                expected.insert({x, y});
    EXPECT_EQ(cells, expected);
    EXPECT_EQ(half->GetVertexCount(), 4u * 32u);

    Fill(details, 0, 8, 0, 8, 8, 3);
    Mesh* full = Build(details, 1, 0, 1, 1.0f);
    ASSERT_NE(full, nullptr);
    // Four vertices per quad, 3 instances in each of 64 cells: 768. At density 1 the dither drops
    // none.
    EXPECT_EQ(full->GetVertexCount(), 4u * 3u * 64u);
    EXPECT_EQ(Build(details, 1, 0, 1, 0.0f), nullptr) << "density 0: no instances";
    EXPECT_EQ(Build(details, 1, 0, 2, 1.0f), nullptr) << "no layer of that mode";
    EXPECT_EQ(Build(details, 0, 0, 1, 1.0f), nullptr) << "an empty patch";

    // Placement and variation must depend only on the patch and its data, not on earlier builds,
    // so a patch whose record was dropped looks the same when rebuilt. Sizes are compared first
    // because memcmp reads that many bytes from both meshes.
    Mesh* again = Build(details, 1, 0, 1, 1.0f);
    ASSERT_NE(again, nullptr);
    const VertexData& a = full->GetVertexData();
    const VertexData& b = again->GetVertexData();
    ASSERT_EQ(a.GetDataSize(), b.GetDataSize());
    EXPECT_EQ(std::memcmp(a.GetDataPtr(), b.GetDataPtr(), a.GetDataSize()), 0);
    EXPECT_EQ(full->GetIndexBuffer(), again->GetIndexBuffer());
    std::vector<Vector3f> normals(full->GetVertexCount());
    ASSERT_TRUE(full->GetNormals(normals.data()));
    for (const Vector3f& n : normals)
        EXPECT_NEAR(n.y, 1.0f, 1e-5f) << "a texture prototype lit as a mesh faces up";
}

TEST_F(DetailTest, PatchMeshesStopAtFiftyThousandVerticesAndBillboardBoundsMakeRoom)
{
    TerrainData* terrain = NewDetailTerrain(1, {0});
    DetailDatabase& details = terrain->GetDetailDatabase();
    // Regrids to a single patch of 16 x 16 cells. The prototypes set earlier survive this, so
    // layer 0 can still be written.
    details.SetDetailResolution(16, 16);
    // Asks for 16 x 16 x 255 = 65280 quads, or 261120 vertices, far over the limit. The mesh stops
    // at 12500 quads, which is 50000 vertices exactly, and is still returned.
    Fill(details, 0, 0, 0, 16, 16, 255);
    Mesh* capped = Build(details, 0, 0, 0, 1.0f);
    ASSERT_NE(capped, nullptr);
    EXPECT_EQ(capped->GetVertexCount(), 50000u);

    Fill(details, 0, 0, 0, 16, 16, 0);
    Fill(details, 0, 3, 3, 2, 2, 2);
    Mesh* billboards = Build(details, 0, 0, 0, 1.0f);
    ASSERT_NE(billboards, nullptr);
    std::vector<Vector3f> positions(billboards->GetVertexCount());
    ASSERT_TRUE(billboards->GetVertices(positions.data()));
    float top = -1e9f;
    float bottom = 1e9f;
    for (const Vector3f& p : positions)
    {
        top = std::max(top, p.y);
        bottom = std::min(bottom, p.y);
    }
    std::vector<Vector4f> corners(positions.size());
    // For billboards the position is the foot of the instance and the tangent's y is how far the
    // corner rises above it. The bounds must therefore reach the highest position plus the tallest
    // corner, or patches would be culled while their tops are in view.
    ASSERT_TRUE(billboards->GetTangents(corners.data()));
    float tallest = 0.0f;
    for (const Vector4f& corner : corners)
        tallest = std::max(tallest, corner.y);
    // Guards the bounds check: with corner offsets of zero it would pass even if no room had been
    // made.
    ASSERT_GE(tallest, 1.0f);
    const AABB& bounds = billboards->GetBounds();
    EXPECT_NEAR(bounds.GetCenter().y + bounds.GetExtent().y, top + tallest, 1e-4f);
    EXPECT_NEAR(bounds.GetCenter().y - bounds.GetExtent().y, bottom, 1e-4f);
}

TEST_F(DetailTest, MeshPrototypesNeedOneMaterialAndGetUpNormalsWhenTheirMeshHasNone)
{
    TerrainData* terrain = NewTerrain();
    terrain->GetHeightmap().SetSize(Vector3f(64.0f, 10.0f, 64.0f));
    DetailDatabase& details = terrain->GetDetailDatabase();
    details.SetDetailResolution(8, 8);

    Mesh* shape = static_cast<Mesh*>(Object::CreateByClassID(ClassID(Mesh)));
    m_Objects.push_back(shape->GetInstanceID());
    shape->Reset();
    const Vector3f vertices[3] = {Vector3f(0, 0, 0), Vector3f(0, 1, 0), Vector3f(1, 0, 0)};
    const Vector2f uvs[3] = {Vector2f(0, 0), Vector2f(0, 1), Vector2f(1, 0)};
    shape->SetVertices(vertices, 3);
    shape->SetUv(0, uvs, 3);
    const UInt32 triangle[3] = {0, 1, 2};
    // No normals are set on purpose, so the prototype has to supply upward ones.
    shape->SetIndices(triangle, 3, 0, 0);

    Material* material = Material::CreateMaterialFromText("Shader \"Test/Detail\" { SubShader { Pass { Color (1, 1, 1, 1) } } }", 0);
    // The shader is an object of its own, so it is registered for cleanup separately from the
    // material.
    m_Objects.push_back(material->GetShader()->GetInstanceID());
    m_Objects.push_back(material->GetInstanceID());
    auto prefab = [&](const char* name, int materials) {
        GameObject* gameObject = NewUser(name);
        static_cast<MeshFilter*>(AddComponent(*gameObject, ClassID(MeshFilter)))->SetSharedMesh(PPtr<Mesh>(shape));
        MeshRenderer* renderer = static_cast<MeshRenderer*>(AddComponent(*gameObject, ClassID(MeshRenderer)));
        // The material slots must exist before SetMaterial fills them by index.
        renderer->SetMaterialCount(materials);
        for (int i = 0; i < materials; ++i)
            renderer->SetMaterial(PPtr<Material>(material), i);
        DetailPrototype prototype;
        prototype.prototype = PPtr<GameObject>(gameObject);
        prototype.usePrototypeMesh = 1;
        prototype.renderMode = 1;
        return prototype;
    };
    details.SetDetailPrototypes({prefab("two", 2), prefab("one", 1)});
    // The rejected prototype keeps its place with empty geometry, so the one after it is still
    // layer 1.
    EXPECT_TRUE(details.GetDetailPrototypes()[0].vertices.empty()) << "two materials: skipped";
    ASSERT_EQ(details.GetDetailPrototypes()[1].vertices.size(), 3u);
    EXPECT_EQ(details.GetDetailPrototypes()[1].normals, std::vector<Vector3f>(3, Vector3f(0, 1, 0)));

    // Layer 0 has counts in every cell, but its prototype has no vertices, so there is nothing to
    // build.
    Fill(details, 0, 0, 0, 8, 8, 1);
    EXPECT_EQ(Build(details, 0, 0, 1, 1.0f), nullptr);
    // Two instances in a single cell, each a copy of the three-vertex shape: 6 vertices.
    Fill(details, 1, 0, 0, 1, 1, 2);
    Mesh* mesh = Build(details, 0, 0, 1, 1.0f);
    ASSERT_NE(mesh, nullptr);
    EXPECT_EQ(mesh->GetVertexCount(), 6u);
}

TEST_F(DetailTest, RendererWalksAClampedRangeAndKeepsOnlyLookedUpRecords)
{
    TimeManager* time = static_cast<TimeManager*>(Object::CreateByClassID(ClassID(TimeManager)));
    m_Objects.push_back(time->GetInstanceID());
    time->Reset();
    // The renderer takes its frame time from this manager slot. The slot is emptied again at the
    // end of the test, before TearDown destroys the manager.
    SetManagerSlot(ManagerContext::kTimeManager, time);
    time->ResetTime();
    time->DidResume();
    time->Update();
    const float delta = time->GetDeltaTime();
    // A zero delta would let the wave time check pass without the wave moving.
    ASSERT_GT(delta, 0.0f);

    // No detail resolution: nothing drawn, but the wave and the frame count go on.
    TerrainData* bare = NewTerrain();
    m_Renderer = std::make_unique<DetailRenderer>(PPtr<TerrainData>(bare), Vector3f(0, 0, 0), -1);
    Camera& camera = NewCamera(Vector3f(-10.0f, 5.0f, -10.0f));
    m_Renderer->Render(camera, 30.0f, 0, 1.0f);
    EXPECT_FLOAT_EQ(m_Renderer->GetWaveTime(), delta * 0.5f * 0.05f);
    EXPECT_EQ(m_Renderer->GetFrameCounter(), 1);
    EXPECT_TRUE(camera.GetIntermediateRenderers().empty());

    // 80 units on a 1000-unit terrain of 64 patches: 7 patches each side of the centre patch.
    TerrainData* large = NewTerrain();
    large->GetHeightmap().SetSize(Vector3f(1000.0f, 10.0f, 1000.0f));
    large->GetDetailDatabase().SetDetailResolution(64 * 8, 8);
    m_Renderer = std::make_unique<DetailRenderer>(PPtr<TerrainData>(large), Vector3f(0, 0, 0), -1);
    Camera& inside = NewCamera(Vector3f(500.0f, 5.0f, 500.0f));
    m_Renderer->Render(inside, 80.0f, 0, 1.0f);
    int x0, x1, z0, z1;
    m_Renderer->GetLastRange(x0, x1, z0, z1);
    // A patch is 1000 / 64 = 15.625 units wide, so the camera at 500 sits at patch 32 exactly.
    EXPECT_EQ((std::vector<int>{x0, x1, z0, z1}), (std::vector<int>{32 - 7, 32 + 7, 32 - 7, 32 + 7}));
    // Just outside the terrain: the range is clamped to the grid, not skipped.
    Camera& outside = NewCamera(Vector3f(-20.0f, 5.0f, 1010.0f));
    m_Renderer->Render(outside, 80.0f, 0, 1.0f);
    m_Renderer->GetLastRange(x0, x1, z0, z1);
    // In patches the camera is at x = -1.28 and z = 64.64, and the limits fit centres of -1 and
    // 65. Seven either side gives -8..6 and 58..72, which the 64-patch grid cuts to 0..6 and
    // 58..63.
    EXPECT_EQ((std::vector<int>{x0, x1, z0, z1}), (std::vector<int>{0, 6, 58, 63}));

    // Records looked up stay even when not visible; those left behind go.
    TerrainData* terrain = NewDetailTerrain(4, {2});
    DetailDatabase& details = terrain->GetDetailDatabase();
    Fill(details, 0, 0, 0, 32, 32, 1);
    m_Renderer = std::make_unique<DetailRenderer>(PPtr<TerrainData>(terrain), Vector3f(0, 0, 0), 300);
    // Looking along +Z from the third row: the first two rows are behind the camera.
    Camera& near = NewCamera(Vector3f(4.0f, 5.0f, 40.0f));
    m_Renderer->Render(near, 20.0f, 0, 1.7f);
    // A reference into the current renderer; it must not be used once m_Renderer is replaced
    // further down.
    const auto& records = m_Renderer->GetPatchRenders(2);
    EXPECT_TRUE(m_Renderer->GetPatchRenders(0).empty()) << "no billboard shader: billboards are skipped";
    ASSERT_EQ(records.size(), 16u) << "every patch lies within three of the centre one";
    int visible = 0;
    for (const auto& entry : records)
        visible += entry.second.visible ? 1 : 0;
    EXPECT_GT(visible, 0);
    EXPECT_LT(visible, 16) << "the camera looks away from some of them";
    const Mesh* first = records.begin()->second.mesh;
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->GetVertexCount(), 4u * 64u) << "density 1.7 acts as 1";
    // The first camera drew only the bare terrain and has no draws, so the sum is the number this
    // camera received: one per visible record, none for records that are merely kept.
    EXPECT_EQ(camera.GetIntermediateRenderers().size() + near.GetIntermediateRenderers().size(), size_t(visible));
    for (IntermediateRenderer* draw : near.GetIntermediateRenderers())
        EXPECT_EQ(draw->GetLightmapIndex(), 300 & 0xFF);

    // Patches are 16 units wide here, so 60 is 3.75 patches along, and with a distance of 10 the
    // first two columns fall out of range.
    objectmodeltest::TransformOf(*near.GetGameObject()).SetPosition(Vector3f(60.0f, 5.0f, 60.0f));
    m_Renderer->Render(near, 10.0f, 0, -1.0f);
    for (const auto& entry : m_Renderer->GetPatchRenders(2))
        EXPECT_GE(entry.second.x, 2) << "records out of range were dropped";
    // Records kept from the earlier renders may already hold meshes. A fresh renderer has none, so
    // each record is built at density -1.
    m_Renderer = std::make_unique<DetailRenderer>(PPtr<TerrainData>(terrain), Vector3f(0, 0, 0), -1);
    m_Renderer->Render(near, 10.0f, 0, -1.0f);
    ASSERT_FALSE(m_Renderer->GetPatchRenders(2).empty());
    for (const auto& entry : m_Renderer->GetPatchRenders(2))
        EXPECT_TRUE(entry.second.empty) << "density -1 builds nothing";
    SetManagerSlot(ManagerContext::kTimeManager, nullptr);
}
TEST_F(DetailTest, EachModeGetsTheCameraFrameAndTheWaveOnlyWhereItWaves)
{
    // Layer 0 is drawn in mode 1 and layer 1 in mode 2, and both fill all the patches, so each
    // visible patch can give one draw per mode.
    TerrainData* terrain = NewDetailTerrain(2, {1, 2});
    DetailDatabase& details = terrain->GetDetailDatabase();
    details.SetWavingGrassAmount(0.25f);
    details.SetWavingGrassSpeed(2.0f);
    Fill(details, 0, 0, 0, 16, 16, 1);
    Fill(details, 1, 0, 0, 16, 16, 1);
    m_Renderer = std::make_unique<DetailRenderer>(PPtr<TerrainData>(terrain), Vector3f(0, 0, 0), -1);
    Camera& camera = NewCamera(Vector3f(8.0f, 3.0f, -4.0f));
    m_Renderer->Render(camera, 50.0f, 0, 1.0f);
    static const FastPropertyName kWave("_WaveAndDistance");
    static const FastPropertyName kRight("_CameraRight");
    std::set<float> amounts;
    ASSERT_FALSE(camera.GetIntermediateRenderers().empty());
    for (IntermediateRenderer* draw : camera.GetIntermediateRenderers())
    {
        const MaterialPropertyBlock* block = draw->GetPropertyBlock();
        ASSERT_NE(block, nullptr);
        ASSERT_EQ(block->GetProperties().size(), 6u);
        // Properties are read by position, so the order in which the renderer adds them matters
        // here; the name checks catch a reordering.
        const MaterialPropertyBlock::Property& wave = block->GetProperties()[2];
        ASSERT_EQ(wave.name, kWave);
        const float* value = block->GetValue(wave);
        EXPECT_FLOAT_EQ(value[1], 0.8f);
        // The last component is the square of the distance given to Render: 50 x 50.
        EXPECT_FLOAT_EQ(value[3], 2500.0f);
        // Material 1 marks the draws of mode 1, which must stay still and so get a wave amount of
        // 0; the others get 1.5.
        const bool vertexLit = draw->GetMaterial(0) == PPtr<Material>(m_Renderer->GetMaterial(1));
        EXPECT_FLOAT_EQ(value[2], vertexLit ? 0.0f : 1.5f);
        amounts.insert(value[2]);
        const float* right = block->GetValue(block->GetProperties()[4]);
        ASSERT_EQ(block->GetProperties()[4].name, kRight);
        EXPECT_NEAR(right[0], 1.0f, 1e-5f) << "an unrotated camera's right is +X";
    }
    // Both amounts must have turned up. Without this, the loop would also pass if only one of the
    // modes had been drawn.
    EXPECT_EQ(amounts, (std::set<float>{0.0f, 1.5f}));
}
} // namespace
