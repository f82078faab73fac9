// The vertex-lit loop on the OpenGL ES 1.1 device (no programs: the camera's path is vertex lit): a
// fixed-function lit sphere under a point light, read back from the 64 x 64 headless surface.
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/GameObjectUtility.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Camera/Light.h"
#include "Runtime/Camera/LightmapSettings.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Camera/RenderSettings.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/Filters/Mesh/Mesh.h"
#include "Runtime/Filters/Renderer/MeshFilter.h"
#include "Runtime/Filters/Renderer/MeshRenderer.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/TempRenderTexturePool.h"
#include "Runtime/Mono/TextAsset.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/QuorselGlobals.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Transform/Transform.h"
#include "Tests/GfxDevice/GLES1TestSupport.h"
#include "Tests/Camera/RenderTestScene.h"
#include "Tests/Shaders/ShaderTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
[[maybe_unused]] const bool kClassesAdded = [] {
    AddModuleClassRegistration(&RegisterRenderTestClasses);
    return true;
}();

class VertexLitGLES11Test : public GLES1DeviceTest
{
protected:
    void SetUp() override
    {
        GLES1DeviceTest::SetUp();
        if (IsSkipped())
            return;
        EnsureTextureClasses();
        StartRenderTestEngine();
        InitializeQuorsel();
        CreateTempRenderTexturePool();
        world.Create();
        world.settings->SetAmbientLight(ColorRGBAf(0, 0, 0, 1));
    }
    void TearDown() override
    {
        if (world.manager != nullptr)
        {
            world.Destroy();
            GetTempRenderTexturePool()->ReleaseAll();
            DestroyTempRenderTexturePool();
            RenderTexture::ReleaseAll();
            Shader::CleanupShaderRuntime();
        }
        GLES1DeviceTest::TearDown();
    }
    void RenderFrame() { world.RenderFrame(); }

    Camera& AddCamera()
    {
        Camera& camera = world.NewCamera(Vector3f(0, 0, -5));
        camera.SetClearFlags(kClearSolidColor);
        camera.SetBackgroundColor(ColorRGBAf(0, 0, 1, 1));
        return camera;
    }
    // A unit quad facing the camera, drawn with a material of the given shader source.
    GameObject* AddQuad(const char* shaderSource)
    {
        const std::vector<Vector3f> positions = {{-0.5f, -0.5f, 0}, {0.5f, -0.5f, 0}, {0.5f, 0.5f, 0}, {-0.5f, 0.5f, 0}};
        const std::vector<Vector3f> normals(4, Vector3f(0, 0, -1));
        return AddMesh(shaderSource, positions, normals, {0, 2, 1, 0, 3, 2});
    }
    // A sphere of latitude and longitude bands around the origin.
    GameObject* AddSphere(const char* shaderSource, float radius)
    {
        const int rings = 16, segments = 24;
        std::vector<Vector3f> positions, normals;
        std::vector<UInt32> triangles;
        for (int r = 0; r <= rings; ++r)
        {
            const float theta = 3.14159265f * float(r) / float(rings);
            for (int g = 0; g <= segments; ++g)
            {
                const float phi = 2.0f * 3.14159265f * float(g) / float(segments);
                const Vector3f n(std::sin(theta) * std::cos(phi), std::cos(theta), std::sin(theta) * std::sin(phi));
                normals.push_back(n);
                positions.push_back(n * radius);
            }
        }
        for (int r = 0; r < rings; ++r)
            for (int g = 0; g < segments; ++g)
            {
                const UInt32 a = UInt32(r * (segments + 1) + g), b = a + UInt32(segments + 1);
                triangles.insert(triangles.end(), {a, a + 1, b, a + 1, b + 1, b});
            }
        return AddMesh(shaderSource, positions, normals, triangles);
    }
    GameObject* AddMesh(const char* shaderSource, const std::vector<Vector3f>& positions, const std::vector<Vector3f>& normals,
                        const std::vector<UInt32>& triangles)
    {
        Material* material = world.NewMaterial(world.NewShader(shaderSource));
        Mesh* mesh = world.NewMesh(positions.data(), normals.data(), int(positions.size()), triangles.data(), int(triangles.size()));
        return world.NewMeshRenderer(mesh, {material}, Vector3f::zero).GetGameObject();
    }

    RenderTestScene world;
};
} // namespace

TEST_F(VertexLitGLES11Test, PointLightLightsAFixedFunctionSpherePerVertex)
{
    Camera& camera = AddCamera();
    EXPECT_EQ(camera.CalculateRenderingPath(), 0);

    AddSphere("Shader \"VertexLitWhite\" { SubShader { Pass { Tags { \"LightMode\" = \"Vertex\" } "
              "Material { Diffuse (1, 1, 1, 1) } Lighting On } } }",
              1.5f);

    RenderFrame();
    const std::vector<unsigned char> dark = ReadPixel(32, 32);
    ASSERT_EQ(dark.size(), 4u);
    EXPECT_LT(dark[0], 10) << "no light, no ambient";

    GameObject* lamp = CreateGameObject("Lamp", {"Transform", "Light"});
    world.gameObjects.push_back(lamp);
    lamp->QueryComponent<Transform>()->SetPosition(Vector3f(0, 0, -3));
    RenderFrame();
    SavePNG("vertex_lit_gles11");
    const std::vector<unsigned char> bright = ReadPixel(32, 32);
    EXPECT_GT(bright[0], 100);
    EXPECT_NEAR(bright[0], bright[1], 3);
    // Toward the rim the normals turn from the light: the sphere darkens, yet is still drawn.
    for (const int offset : {-14, 14})
    {
        const std::vector<unsigned char> rim = ReadPixel(32 + offset, 32);
        EXPECT_LT(rim[0], bright[0] - 40) << offset;
        EXPECT_LT(rim[2], 200) << offset;
    }
    const std::vector<unsigned char> background = ReadPixel(1, 1);
    EXPECT_LT(background[0], 3);
    EXPECT_GT(background[2], 250);
}

// Inside the loop the device skips a combiner set and sheet that are already current (a second,
// scaled quad of the same material sets its pass again but the stage's constant colour is not
// re-sent); each loop starts afresh, so every frame sends it once, and the stage caching is off
// once the loop is done.
TEST_F(VertexLitGLES11Test, CombinersAreCachedWithinTheLoopOnly)
{
    AddCamera();
    const char* source = "Shader \"VertexLitConstant\" { SubShader { Pass { Tags { \"LightMode\" = \"Vertex\" } "
                         "SetTexture [_MainTex] { constantColor (1, 0, 0, 1) combine constant } } } }";
    AddQuad(source);
    GameObject* second = AddQuad(source);
    MeshRenderer& renderer = *second->QueryComponent<MeshRenderer>();
    renderer.SetMaterial(world.gameObjects[1]->QueryComponent<MeshRenderer>()->GetMaterial(0), 0);
    Transform& transform = *second->QueryComponent<Transform>();
    transform.SetPosition(Vector3f(1.0f, 0, 0));
    transform.SetLocalScale(Vector3f(0.5f, 0.5f, 0.5f));
    for (int frame = 0; frame < 3; ++frame)
    {
        hooks->Clear();
        hooks->StartRecording();
        RenderFrame();
        hooks->StopRecording();
        EXPECT_EQ(hooks->Count("glTexEnvfv"), 1) << "frame " << frame;
        EXPECT_FALSE(gTextureStageCaching);
    }
    SavePNG("vertex_lit_gles11_constant");
    EXPECT_LT(ReadPixel(32, 32)[2], 5) << "the quad covers the blue background";
}
