// A terrain from the data builder drawn on llvmpipe with the built-in terrain shaders: two splats
// near the camera and the base map far away, and grass in front; the far colours follow the base-map
// distance and density 0 takes the grass away.
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/IntermediateRenderer.h"
#include "Runtime/GfxDevice/opengles20/GfxDeviceGLES20.h"
#include "Runtime/Graphics/BuiltinTextures.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/TextureFormat.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Shaders/BuiltinShaderParamNames.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Terrain/DetailRenderer.h"
#include "Runtime/Terrain/TerrainData.h"
#include "Runtime/Terrain/TerrainRenderer.h"
#include "Runtime/Transform/Transform.h"
#include "Tests/BaseClasses/ObjectModelTestSupport.h"
#include "Tests/Resources/BuiltinDataTest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace
{
// One colour as ReadPixel returns it, with red, green and blue at indices 0, 1 and 2.
typedef std::vector<unsigned char> Pixel;

std::string Description()
{
    // 33 x 33 samples over 64 x 64 units, a gentle swell.
    std::string rows;
    for (int j = 0; j < 33; ++j)
    {
        rows += j == 0 ? "[" : ",[";
        // The heights stay between 0.05 and 0.45. A row spans 32 * 0.2 = 6.4 radians, a little
        // over one full wave, and std::to_string writes each number with six decimals.
        for (int i = 0; i < 33; ++i)
            rows += (i == 0 ? "" : ",") + std::to_string(0.25 + 0.2 * std::sin(i * 0.2) * std::cos(j * 0.15));
        rows += "]";
    }
    // The literal breaks off inside the heights array, the rows are put in, and the closing
    // brackets follow from the innermost outwards. Local ID 10 is the one that SetUp loads the
    // terrain by.
    return R"({"files": [{"path": "mainData", "objects": [{"class": "TerrainData", "local": 10, "fields": {"m_Name": "Field"},
             "heightmap": {"resolution": 33, "size": [64, 8, 64], "heights": [)" +
           rows + "]}}]}]}";
}

// Loads the described terrain and draws it into a 64 x 64 picture. Furnish has to run before
// DrawFrame, as it creates the camera and the surface renderer; a test that only looks at shaders
// can leave both out. TearDown therefore has to cope with a null camera, and with a null terrain
// when SetUp stopped early.
class TerrainPixelTest : public BuiltinDataTest
{
protected:
    void SetUp() override
    {
        BuiltinDataTest::SetUp();
        // A skip in the base class doesn't end this function, so it has to be asked for here.
        // TearDown asks the same question, so that it undoes only what was set up.
        if (IsSkipped())
            return;
        Open(Description().c_str());
        InitializeBuiltinTextures();
        // These keywords go into a global set that outlasts the test; TearDown replaces it with an
        // empty one.
        for (const char* keyword : {"LIGHTMAP_OFF", "DIRLIGHTMAP_OFF", "SHADOWS_OFF"})
            gShaderKeywords.Enable(ShaderKeywords::GetKeywordIndex(keyword));
        mapper = data.LoadAs<ScriptMapper>("mainData", 5);
        ASSERT_NE(mapper, nullptr);
        // The slot holds a plain pointer to an object from the opened folder, so TearDown clears
        // it before the base class closes that folder.
        SetManagerSlot(ManagerContext::kScriptMapper, mapper);
        terrain = data.LoadAs<TerrainData>("mainData", 10);
        ASSERT_NE(terrain, nullptr);
    }
    void TearDown() override
    {
        if (!IsSkipped())
        {
            // Has to come first: the camera's list refers to renderers made for the last frame,
            // and the surface, the grass, the terrain and the camera itself are all destroyed
            // below.
            if (camera != nullptr)
                ClearIntermediateRenderers(camera->GetIntermediateRenderers());
            surface.reset();
            grass.reset();
            if (terrain != nullptr)
            {
                // The list of alpha textures lives in the terrain, so they are destroyed before
                // it. Each is looked up by ID, and one that no longer exists is skipped.
                for (PPtr<Texture2D> alpha : terrain->GetSplatDatabase().GetAlphaTextures())
                    if (Object* texture = Object::IDToPointer(alpha.GetInstanceID()))
                        DestroySingleObject(texture);
                // Before the folder closes: the asset destroys the base map and atlas it owns, which
                // the folder's sweep of every live object would otherwise reach again.
                DestroySingleObject(terrain);
                terrain = nullptr;
            }
            // Newest first, so the camera's object goes before the textures made ahead of it. The
            // list holds IDs and not pointers, which lets an object that is already gone be passed
            // over.
            for (auto it = made.rbegin(); it != made.rend(); ++it)
                if (Object* object = Object::IDToPointer(*it))
                {
                    if (GameObject* gameObject = dynamic_cast<GameObject*>(object))
                        objectmodeltest::DestroyGameObject(gameObject);
                    else
                        DestroySingleObject(object);
                }
            SetManagerSlot(ManagerContext::kScriptMapper, nullptr);
            gShaderKeywords = ShaderKeywordSet();
            Device().SetShaders(nullptr, nullptr);
            CleanupBuiltinTextures();
        }
        BuiltinDataTest::TearDown();
    }

    Texture2D* NewTexture(ColorRGBA32 a, ColorRGBA32 b)
    {
        Texture2D* texture = static_cast<Texture2D*>(Object::CreateByClassID(ClassID(Texture2D)));
        made.push_back(texture->GetInstanceID());
        texture->Reset();
        texture->InitTexture(4, 4, kTexFormatRGBA32, Texture2D::kMipmapMask);
        std::vector<ColorRGBA32> pixels(16);
        // The lowest bit of i is the column's parity and bit 2 the row's, for rows of four. Their
        // exclusive or gives a checker: pixel 0 takes b, 1 takes a, 4 (start of the second row)
        // takes a and 5 takes b.
        for (int i = 0; i < 16; ++i)
            pixels[size_t(i)] = ((i & 1) ^ ((i >> 2) & 1)) != 0 ? a : b;
        texture->SetPixels32(0, pixels.data(), 16);
        texture->Apply(true, false);
        return texture;
    }

    // Two splats (a red checker on the left half, a blue one on the right) and a patch of grass
    // in front of the camera.
    void Furnish()
    {
        SplatDatabase& splats = terrain->GetSplatDatabase();
        // Both resolutions are set before any weights, so that the 16 x 16 block passed in below
        // covers the whole alpha map.
        splats.SetAlphamapResolution(16);
        splats.SetBaseMapResolution(16);
        std::vector<SplatPrototype> list(2);
        list[0].texture = PPtr<Texture2D>(NewTexture({220, 40, 30, 255}, {150, 20, 20, 255}));
        list[1].texture = PPtr<Texture2D>(NewTexture({40, 60, 220, 255}, {20, 30, 140, 255}));
        for (SplatPrototype& splat : list)
            splat.tileSize = Vector2f(8.0f, 8.0f);
        // The prototypes go in ahead of the weights: SetAlphamaps is given a width and a height
        // but no layer count, and the weights are laid out for two splats.
        splats.SetSplatPrototypes(list);
        std::vector<float> weights(16 * 16 * 2);
        // The two weights of a texel lie side by side, and just one of them is 1. At y = 0, x = 3
        // sets entry 6 (the first splat) and x = 8 sets entry 17 (the second).
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x)
                weights[size_t((y * 16 + x) * 2 + (x < 8 ? 0 : 1))] = 1.0f;
        splats.SetAlphamaps(0, 0, 16, 16, weights.data());
        // The base map is worked out from the splats and their weights, so this comes after both
        // are in place.
        splats.RecalculateBasemap(true);

        DetailDatabase& details = terrain->GetDetailDatabase();
        // 64 detail cells along a side of 64 units make each cell one unit wide.
        details.SetDetailResolution(64, 8);
        DetailPrototype blade;
        blade.prototypeTexture = PPtr<Texture2D>(NewTexture({60, 230, 50, 255}, {40, 200, 40, 255}));
        // Equal minimum and maximum sizes, and equal healthy and dry colours, take the variation
        // out of the blades, so the pictures depend on less that the test doesn't control.
        blade.minWidth = blade.maxWidth = 1.5f;
        blade.minHeight = blade.maxHeight = 1.5f;
        blade.healthyColor = blade.dryColor = ColorRGBAf(1, 1, 1, 1);
        blade.renderMode = DetailDatabase::kBillboard;
        details.SetDetailPrototypes({blade});
        // A count of 3 for each of 16 x 10 cells, 480 blades at full density. The block starts at
        // cell (38, 2), near the camera's edge of the terrain and a little right of its middle.
        std::vector<int> counts(16 * 10, 3);
        details.SetLayer(38, 2, 16, 10, 0, counts.data());

        GameObject* gameObject = objectmodeltest::MakeGameObject("camera");
        // Only the game object is listed for destruction. The camera pointer below is a component
        // on it and must not be used once that object is gone.
        made.push_back(gameObject->GetInstanceID());
        camera = static_cast<Camera*>(AddComponent(*gameObject, ClassID(Camera)));
        camera->SetFar(200.0f);
        Transform& transform = objectmodeltest::TransformOf(*gameObject);
        // Centred on x = 32, where the two splats meet, and four units outside the near edge. The
        // rotation that follows is a quaternion about x and so takes half the angle: 24 degrees is
        // 0.418879 radians, half of which is 0.2094395.
        transform.SetPosition(Vector3f(32.0f, 14.0f, -4.0f));
        // Looking along +Z, pitched 24 degrees down.
        transform.SetRotation(Quaternionf(std::sin(0.2094395f), 0.0f, 0.0f, std::cos(0.2094395f)));
        surface = std::make_unique<TerrainRenderer>(0, PPtr<TerrainData>(terrain), Vector3f(0, 0, 0), -1);
    }

    void SetVector(const char* name, const Vector4f& value)
    {
        int index = -1;
        // An unknown name fails the test but leaves only this helper; DrawFrame goes on with its
        // next line.
        ASSERT_TRUE(IsVectorBuiltinParam(name, &index)) << name;
        Device().GetBuiltinParamValues().SetVectorParam(index, value);
    }

    // One frame for the camera: terrain then grass (their queues' order), lit by a sun from above
    // and a grey ambient.
    void DrawFrame(float baseMapDistance, float density, float waveTime = 0.0f)
    {
        // Drops what the last frame queued, which would otherwise be drawn again. It also has to
        // precede the new DetailRenderer below, whose assignment destroys the old one.
        ClearIntermediateRenderers(camera->GetIntermediateRenderers());
        // The three surface steps run in this order, and like the grass they only queue renderers
        // on the camera. Drawing happens in the loop at the end.
        surface->RenderStep1(*camera, 0, 0.001f, baseMapDistance);
        surface->RenderStep2();
        surface->RenderStep3(*camera, 0, false, nullptr);
        // Made anew for each frame, so no wave time or density is carried over from the one
        // before.
        grass = std::make_unique<DetailRenderer>(PPtr<TerrainData>(terrain), Vector3f(0, 0, 0), -1);
        grass->SetWaveTime(waveTime);
        grass->Render(*camera, 60.0f, 0, density);

        BeginPlainFrame();
        Device().SetProjectionMatrix(camera->GetProjectionMatrix());
        Device().SetViewMatrix(camera->GetWorldToCameraMatrix());
        // The background is the sky that the test looks for: its blue of 0.9 reads back as about
        // 230.
        Device().Clear(kGfxClearColor | kGfxClearDepth, ColorRGBAf(0.5f, 0.7f, 0.9f, 1.0f), 1.0f, 0);
        // The last component is 0, which marks a direction and not a position.
        SetVector("_WorldSpaceLightPos0", Vector4f(0.3f, 0.9f, -0.3f, 0));
        SetVector("_LightColor0", Vector4f(0.45f, 0.45f, 0.45f, 1));
        const Vector3f eye = objectmodeltest::TransformOf(*camera->GetGameObject()).GetPosition();
        SetVector("_WorldSpaceCameraPos", Vector4f(eye.x, eye.y, eye.z, 1));
        // 2 * sqrt(pi) is 3.5449078, so the fraction is 1 and the result is 0.25. It goes into the
        // constant term alone, while the other terms are zero, which makes the ambient light the
        // same for every normal.
        const float ambient = 0.25f * 3.5449078f / (2.0f * std::sqrt(3.14159265f));
        for (const char* name : {"ilvar_SHAr", "ilvar_SHAg", "ilvar_SHAb"})
            SetVector(name, Vector4f(0, 0, 0, ambient));
        for (const char* name : {"ilvar_SHBr", "ilvar_SHBg", "ilvar_SHBb", "ilvar_SHC"})
            SetVector(name, Vector4f(0, 0, 0, 0));

        // A copy, so sorting leaves the camera's own list alone. The sort is stable: renderers
        // with equal queues keep the order in which they were added.
        std::vector<IntermediateRenderer*> draws = camera->GetIntermediateRenderers();
        std::stable_sort(draws.begin(), draws.end(), [](IntermediateRenderer* a, IntermediateRenderer* b) {
            return a->GetMaterial(0).Deref()->GetActualRenderQueue() < b->GetMaterial(0).Deref()->GetActualRenderQueue();
        });
        for (IntermediateRenderer* draw : draws)
        {
            Material* material = draw->GetMaterial(0).Deref();
            // Selects the shader pass and yields the vertex channels it reads, which the draw
            // below needs. A null result fails the test and ends the frame.
            const ChannelAssigns* channels = material->SetPass(0);
            ASSERT_NE(channels, nullptr) << material->GetShader()->GetName();
            Device().SetInverseScale(1.0f);
            Device().SetNormalizationBackface(kNoScaleTransform, false);
            Device().SetWorldMatrix(draw->GetWorldMatrix());
            draw->Render(0, *channels);
        }
    }

    // Stored row by row, so pixel (x, y) is entry y * 64 + x, as Differing expects. Row 0 is the
    // bottom of the picture, nearest the camera.
    std::vector<Pixel> Picture()
    {
        std::vector<Pixel> pixels;
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x)
                pixels.push_back(ReadPixel(x, y));
        return pixels;
    }
    void Save(const std::string& name)
    {
        // Writes a picture only when the environment variable names a directory; otherwise the
        // call does nothing.
        if (const char* directory = getenv("ILVAR_TEST_PNG_DIR"))
            SavePNG(std::string(directory) + "/" + name + ".png");
    }
    // Counts the pixels that differ visibly in the given rows, the last row included. The red,
    // green and blue differences are added up and must exceed 6: 2 in each channel gives 6 and is
    // ignored, while 3, 2 and 2 give 7 and count. Alpha is left out.
    static int Differing(const std::vector<Pixel>& a, const std::vector<Pixel>& b, int firstRow, int lastRow)
    {
        int count = 0;
        for (int y = firstRow; y <= lastRow; ++y)
            for (int x = 0; x < 64; ++x)
            {
                const Pixel& p = a[size_t(y * 64 + x)];
                const Pixel& q = b[size_t(y * 64 + x)];
                count += std::abs(p[0] - q[0]) + std::abs(p[1] - q[1]) + std::abs(p[2] - q[2]) > 6 ? 1 : 0;
            }
        return count;
    }

    ScriptMapper* mapper = nullptr;
    TerrainData* terrain = nullptr;
    Camera* camera = nullptr;
    std::unique_ptr<TerrainRenderer> surface;
    std::unique_ptr<DetailRenderer> grass;
    std::vector<SInt32> made;
};

TEST_F(TerrainPixelTest, TheTerrainShadersAreBuiltInAndFindTheirDependencies)
{
    for (const char* name : {"Hidden/TerrainEngine/Splatmap/Lightmap-FirstPass", "Hidden/TerrainEngine/Splatmap/Lightmap-AddPass",
                             "Hidden/TerrainEngine/Details/BillboardWavingDoublePass", "Hidden/TerrainEngine/Details/Vertexlit",
                             "Hidden/TerrainEngine/Details/WavingDoublePass"})
    {
        Shader* shader = mapper->FindShader(name);
        ASSERT_NE(shader, nullptr) << name;
        EXPECT_TRUE(shader->IsSupported()) << name;
    }
    Shader* first = mapper->FindShader("Hidden/TerrainEngine/Splatmap/Lightmap-FirstPass");
    // Compares pointers: the dependency must be the very object that a lookup by name finds. The
    // loop above has already stopped the test if the first-pass shader is missing.
    EXPECT_EQ(first->GetDependency("AddPassShader"), mapper->FindShader("Hidden/TerrainEngine/Splatmap/Lightmap-AddPass"));
    EXPECT_EQ(first->GetDependency("BaseMapShader"), mapper->FindShader("Diffuse"));
}

// The grass sways with the wind: the wave phase counts cycles (twenty to a unit of phase), so a
// quarter of one (0.0125) moves the blades' tops, and the sway's whole period (five cycles of its
// slower part, eight of its faster) brings them back.
TEST_F(TerrainPixelTest, SplatsNearTheBaseMapFarAndGrassThatSwaysAndThatDensityZeroRemoves)
{
    Furnish();
    // A base-map distance of 1000 lies far beyond the camera's far plane at 200, so the whole
    // ground is drawn from the splats.
    DrawFrame(1000.0f, 1.0f);
    Save("terrain_splats_and_grass");
    const std::vector<Pixel> allSplats = Picture();
    const Pixel sky = ReadPixel(32, 63);
    EXPECT_NEAR(sky[2], 230, 3) << "the sky shows above the horizon";
    // The left half of the ground is red, the right half blue (grass stands in the middle).
    const Pixel left = ReadPixel(2, 30);
    const Pixel right = ReadPixel(62, 30);
    // The red checker has at least 150 red and at most 30 blue, the blue one at least 140 blue and
    // at most 40 red. A margin of 60 leaves room for the lighting to darken both.
    EXPECT_GT(left[0], left[2] + 60);
    EXPECT_GT(right[2], right[0] + 60);

    // A short base-map distance: the far patches take the base map; the near ones stay splatted.
    DrawFrame(30.0f, 1.0f);
    Save("terrain_base_map_far");
    const std::vector<Pixel> baseMapFar = Picture();
    // Rows 24 to 45 show the distant ground; over 20 of their 1408 pixels have to change. The five
    // bottom rows checked next must not change at all.
    EXPECT_GT(Differing(allSplats, baseMapFar, 24, 45), 20) << "the far colours change";
    EXPECT_EQ(Differing(allSplats, baseMapFar, 0, 4), 0) << "the nearest rows keep the splats";

    // Without grass the green blades are gone.
    DrawFrame(1000.0f, 0.0f);
    Save("terrain_no_grass");
    const std::vector<Pixel> noGrass = Picture();
    int green = 0;
    int greenWithout = 0;
    for (size_t i = 0; i < allSplats.size(); ++i)
    {
        // A pixel counts as grass when its green leads both red and blue by more than 30, which
        // neither splat's colours do.
        green += allSplats[i][1] > allSplats[i][0] + 30 && allSplats[i][1] > allSplats[i][2] + 30 ? 1 : 0;
        greenWithout += noGrass[i][1] > noGrass[i][0] + 30 && noGrass[i][1] > noGrass[i][2] + 30 ? 1 : 0;
    }
    EXPECT_GT(green, 40);
    EXPECT_EQ(greenWithout, 0);

    // Changes the terrain for all the frames that follow, so the resting picture is drawn afresh
    // and the first one isn't reused.
    terrain->GetDetailDatabase().SetWavingGrassAmount(1.0f);
    DrawFrame(1000.0f, 1.0f, 0.0f);
    const std::vector<Pixel> still = Picture();
    DrawFrame(1000.0f, 1.0f, 0.0125f);
    Save("terrain_grass_swayed");
    const std::vector<Pixel> swayed = Picture();
    // A phase of 0.25 is 0.25 * 20 = 5 cycles, the whole period, whereas 0.0125 above is a quarter
    // of one cycle. The comparison below allows a few pixels to differ.
    DrawFrame(1000.0f, 1.0f, 0.25f);
    const std::vector<Pixel> cycled = Picture();
    EXPECT_GT(Differing(still, swayed, 0, 63), 30) << "a quarter cycle sways the blades";
    EXPECT_LT(Differing(still, cycled, 0, 63), 5) << "a whole period brings them back";
}
} // namespace
