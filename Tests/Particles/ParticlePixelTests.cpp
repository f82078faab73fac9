// Particles drawn on llvmpipe with the built-in particle material: a billboard system and a
// mesh-particle system side by side, and a legacy emitter's quads with UV tiles; their pixels
// differ from the clear colour, the rest keeps it.
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/Filters/Mesh/Mesh.h"
#include "Runtime/GfxDevice/opengles20/GfxDeviceGLES20.h"
#include "Runtime/Graphics/BuiltinTextures.h"
#include "Runtime/Particles/LegacyParticles.h"
#include "Runtime/Particles/ParticleSystem.h"
#include "Runtime/Particles/ParticleSystemRenderer.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Tests/BaseClasses/ObjectModelTestSupport.h"
#include "Tests/Resources/BuiltinDataTest.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <initializer_list>

using objectmodeltest::MakeGameObject;

namespace
{
typedef std::vector<unsigned char> Pixel;

class ParticlePixelTest : public BuiltinDataTest
{
protected:
    void SetUp() override
    {
        BuiltinDataTest::SetUp();
        if (IsSkipped())
            return;
        Open(R"({"files": [{"path": "mainData", "objects": []}]})");
        InitializeBuiltinTextures();
        for (const char* keyword : {"SOFTPARTICLES_OFF"})
            gShaderKeywords.Enable(ShaderKeywords::GetKeywordIndex(keyword));
    }
    void TearDown() override
    {
        if (!IsSkipped())
        {
            for (GameObject* gameObject : made)
                DestroyGameObjectHierarchy(*gameObject);
            if (mesh != nullptr)
                DestroySingleObject(mesh);
            gShaderKeywords = ShaderKeywordSet();
            Device().SetShaders(nullptr, nullptr);
            CleanupBuiltinTextures();
        }
        BuiltinDataTest::TearDown();
    }
    ParticleSystem& NewSystem(const Vector3f& position, float size, int renderMode)
    {
        GameObject* gameObject = MakeGameObject("Particles");
        made.push_back(gameObject);
        ParticleSystem* system = static_cast<ParticleSystem*>(AddComponent(*gameObject, ClassID(ParticleSystem)));
        gameObject->Activate();
        system->Pause();
        system->GetReadOnlyState().useLocalSpace = false;
        ParticleStore& store = system->GetParticles();
        store.Clear();
        store.Resize(1);
        store.position[0] = position;
        store.size[0] = size;
        store.color[0] = ColorRGBA32(255, 255, 255, 255);
        store.lifetime[0] = store.startLifetime[0] = 5.0f;
        store.randomSeed[0] = 1;
        FindParticleSystemRenderer(gameObject)->SetRenderMode(renderMode);
        return *system;
    }

    // An orthographic camera at the origin looking along +z, two units across, on a cleared grey
    // frame; answers the view matrix it uses.
    Matrix4x4f BeginOrthoFrame()
    {
        BeginPlainFrame();
        Matrix4x4f projection;
        projection.SetOrtho(-1, 1, -1, 1, 0.1f, 10.0f);
        Device().SetProjectionMatrix(projection);
        Matrix4x4f view;
        view.SetScale(Vector3f(1, 1, -1));
        const ColorRGBAf background(0.2f, 0.2f, 0.2f, 1.0f);
        Device().Clear(kGfxClearColor | kGfxClearDepth, background, 1.0f, 0);
        return view;
    }

    // The middle row is drawn at `covered` and clear at `uncovered`; the rows above and below the
    // quads (10 and 54) are clear at both quads' centres.
    void ExpectQuadsOnly(std::initializer_list<int> covered, std::initializer_list<int> uncovered)
    {
        const Pixel clear = ReadPixel(0, 0);
        EXPECT_NEAR(clear[0], 51, 1);
        for (int x : covered)
            EXPECT_NE(ReadPixel(x, 32), clear) << x;
        for (int x : uncovered)
            EXPECT_EQ(ReadPixel(x, 32), clear) << x;
        for (int y : {10, 54})
        {
            EXPECT_EQ(ReadPixel(16, y), clear) << y;
            EXPECT_EQ(ReadPixel(48, y), clear) << y;
        }
    }

    std::vector<GameObject*> made;
    Mesh* mesh = nullptr;
};

TEST_F(ParticlePixelTest, BillboardsAndMeshParticlesCoverTheirQuadsOnly)
{
    Material* material = Builtin<Material>("Default-Particle.mat");
    ASSERT_NE(material, nullptr);

    // A unit square of two triangles around its centre, for the mesh particles.
    mesh = static_cast<Mesh*>(Object::CreateByClassID(ClassID(Mesh)));
    mesh->Reset();
    const Vector3f positions[4] = {{-0.5f, -0.5f, 0}, {0.5f, -0.5f, 0}, {0.5f, 0.5f, 0}, {-0.5f, 0.5f, 0}};
    const Vector2f uv[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    mesh->SetVertices(positions, 4);
    mesh->SetUv(0, uv, 4);
    const UInt32 triangles[6] = {0, 1, 2, 0, 2, 3};
    ASSERT_TRUE(mesh->SetIndices(triangles, 6, 0, kPrimitiveTriangles));

    ParticleSystem& billboards = NewSystem(Vector3f(-0.5f, 0.0f, 3.0f), 0.6f, kParticleRenderBillboard);
    ParticleSystem& meshes = NewSystem(Vector3f(0.5f, 0.0f, 3.0f), 0.6f, kParticleRenderMesh);
    ParticleSystemRenderer& meshRenderer = *FindParticleSystemRenderer(meshes.GetGameObject());
    meshRenderer.SetMesh(0, mesh);
    meshRenderer.UpdateCachedMesh();

    const Matrix4x4f view = BeginOrthoFrame();
    for (ParticleSystem* system : {&billboards, &meshes})
    {
        Device().SetViewMatrix(view);
        const ChannelAssigns* channels = material->SetPass(0);
        ASSERT_NE(channels, nullptr);
        FindParticleSystemRenderer(system->GetGameObject())->Render(0, *channels);
    }
    if (const char* directory = getenv("ILVAR_TEST_PNG_DIR"))
        SavePNG(std::string(directory) + "/particles_billboard_and_mesh.png");

    // The quads span x in [-0.8, -0.2] and [0.2, 0.8]: pixels 6 to 25 and 38 to 57, y 22 to 41.
    ExpectQuadsOnly({12, 16, 20, 44, 48, 52}, {2, 32, 61});
    // The view the device had stays.
    EXPECT_EQ(std::memcmp(Device().GetViewMatrix(), view.m_Data, sizeof(view.m_Data)), 0);
    Device().EndFrame();
}

TEST_F(ParticlePixelTest, LegacyParticlesCoverTheirQuadsOnly)
{
    Material* material = Builtin<Material>("Default-Particle.mat");
    ASSERT_NE(material, nullptr);
    GameObject* gameObject = MakeGameObject("Legacy");
    made.push_back(gameObject);
    EllipsoidParticleEmitter& emitter = *static_cast<EllipsoidParticleEmitter*>(AddComponent(*gameObject, ClassID(EllipsoidParticleEmitter)));
    ParticleRenderer& renderer = *static_cast<ParticleRenderer*>(AddComponent(*gameObject, ClassID(ParticleRenderer)));
    gameObject->Activate();
    // Two quads 0.5 across, one showing a corner tile of a 2 x 2 sheet.
    renderer.SetUVAnimationXTile(2);
    renderer.SetUVAnimationYTile(2);
    emitter.EmitParticle(Vector3f(-0.5f, 0.0f, 3.0f), Vector3f(0, 0, 0), 0.5f, 4.0f, ColorRGBA32(255, 255, 255, 255), 0.0f, 0.0f);
    emitter.EmitParticle(Vector3f(0.5f, 0.0f, 3.0f), Vector3f(0, 0, 0), 0.5f, 4.0f, ColorRGBA32(255, 200, 100, 255), 45.0f, 0.0f);

    const Matrix4x4f view = BeginOrthoFrame();
    Device().SetViewMatrix(view);
    const ChannelAssigns* channels = material->SetPass(0);
    ASSERT_NE(channels, nullptr);
    renderer.Render(0, *channels);
    if (const char* directory = getenv("ILVAR_TEST_PNG_DIR"))
        SavePNG(std::string(directory) + "/legacy_particles.png");

    // The quads span x in [-0.75, -0.25] and (turned 45 degrees) around 0.5: pixels 8 to 24 and 32
    // to 56 at the middle row.
    ExpectQuadsOnly({16, 46, 48}, {2, 28, 61});
    EXPECT_EQ(std::memcmp(Device().GetViewMatrix(), view.m_Data, sizeof(view.m_Data)), 0);
    Device().EndFrame();
}
} // namespace
