// The built-in shader library drawn on llvmpipe, each picture against values worked out by hand:
// the built-in cube under one directional light with the values the forward loop sets (the main
// light's direction and colour, the ambient folded into spherical harmonics), blending, cut-outs,
// additive particles, fixed-function vertex lighting, and the sphere's outline.
#include "Runtime/Filters/Mesh/Mesh.h"
#include "Runtime/Filters/Mesh/MeshDrawing.h"
#include "Runtime/GfxDevice/opengles20/GfxDeviceGLES20.h"
#include "Runtime/Graphics/BuiltinTextures.h"
#include "Runtime/Graphics/DrawUtil.h"
#include "Runtime/Graphics/RenderTexture.h"
#include "Runtime/Graphics/TempRenderTexturePool.h"
#include "Runtime/Misc/ResourceManager.h"
#include "Runtime/Shaders/BuiltinShaderParamNames.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Tests/Resources/BuiltinDataTest.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

namespace
{
typedef std::vector<unsigned char> Pixel;

const ColorRGBAf kLightColor(0.3f, 0.25f, 0.2f, 1.0f);
const ColorRGBAf kAmbient(0.1f, 0.1f, 0.1f, 1.0f);

// 0..1 to the byte a render target stores.
int Byte(float value)
{
    return int(std::lround(std::fmin(std::fmax(value, 0.0f), 1.0f) * 255.0f));
}

class BuiltinShaderPixelTest : public BuiltinDataTest
{
protected:
    void SetUp() override
    {
        BuiltinDataTest::SetUp();
        if (IsSkipped())
            return;
        Open(R"({"files": [{"path": "mainData", "objects": []}]})");
        InitializeBuiltinTextures();
        for (const char* keyword : {"LIGHTMAP_OFF", "DIRLIGHTMAP_OFF", "SHADOWS_OFF", "SOFTPARTICLES_OFF"})
            gShaderKeywords.Enable(ShaderKeywords::GetKeywordIndex(keyword));
    }
    void TearDown() override
    {
        if (!IsSkipped())
        {
            gShaderKeywords = ShaderKeywordSet();
            RenderTexture::SetActive(nullptr);
            Device().SetShaders(nullptr, nullptr);
            if (GetTempRenderTexturePool() != nullptr)
            {
                GetTempRenderTexturePool()->ReleaseAll();
                DestroyTempRenderTexturePool();
            }
            CleanupBuiltinTextures();
        }
        BuiltinDataTest::TearDown();
    }

    Material* MaterialFor(const char* shaderFile)
    {
        Shader* shader = Builtin<Shader>(shaderFile);
        EXPECT_NE(shader, nullptr) << shaderFile;
        return shader != nullptr ? Material::CreateMaterial(*shader, 0) : nullptr;
    }
    Mesh& BuiltinMesh(const char* name)
    {
        Mesh* mesh = Builtin<Mesh>(name);
        EXPECT_NE(mesh, nullptr) << name;
        return *mesh;
    }
    void SetVector(const char* name, const Vector4f& value)
    {
        int index = -1;
        ASSERT_TRUE(IsVectorBuiltinParam(name, &index)) << name;
        Device().GetBuiltinParamValues().SetVectorParam(index, value);
    }
    // The forward base pass's lights: a directional main light shining along -direction, and the
    // ambient as the only spherical-harmonics term (c0 = ambient * 2 sqrt(pi), so that the
    // evaluated harmonics give the ambient back at every normal).
    void SetForwardLights(const Vector3f& towardsLight)
    {
        SetVector("_WorldSpaceLightPos0", Vector4f(towardsLight.x, towardsLight.y, towardsLight.z, 0));
        SetVector("_LightColor0", Vector4f(kLightColor.r, kLightColor.g, kLightColor.b, kLightColor.a));
        SetVector("_WorldSpaceCameraPos", Vector4f(0, 0, 0, 1));
        const float a = std::sqrt(3.14159265f);
        const float c0[3] = {kAmbient.r * 3.5449078f, kAmbient.g * 3.5449078f, kAmbient.b * 3.5449078f};
        SetVector("ilvar_SHAr", Vector4f(0, 0, 0, c0[0] / (2 * a)));
        SetVector("ilvar_SHAg", Vector4f(0, 0, 0, c0[1] / (2 * a)));
        SetVector("ilvar_SHAb", Vector4f(0, 0, 0, c0[2] / (2 * a)));
        for (const char* name : {"ilvar_SHBr", "ilvar_SHBg", "ilvar_SHBb"})
            SetVector(name, Vector4f(0, 0, 0, 0));
        SetVector("ilvar_SHC", Vector4f(0, 0, 0, 1));
    }
    // An orthographic camera at the origin looking along +z (its view matrix flips z, as a camera's
    // does), two units across; clears to the colour.
    void BeginScene(const ColorRGBAf& background, float halfSize = 1.0f)
    {
        BeginPlainFrame();
        Matrix4x4f projection;
        projection.SetOrtho(-halfSize, halfSize, -halfSize, halfSize, 0.1f, 10.0f);
        Device().SetProjectionMatrix(projection);
        Matrix4x4f view;
        view.SetScale(Vector3f(1, 1, -1));
        Device().SetViewMatrix(view);
        Device().Clear(kGfxClearColor | kGfxClearDepth, background, 1.0f, 0);
    }
    // Draws the mesh three units in front of the camera with the material's first pass.
    void DrawMesh(Material& material, Mesh& mesh, int pass = 0)
    {
        const ChannelAssigns* channels = material.SetPass(pass);
        ASSERT_NE(channels, nullptr);
        Matrix4x4f world;
        world.SetTranslate(Vector3f(0, 0, 3));
        // An unscaled transform, as a renderer reports it.
        Device().SetInverseScale(1.0f);
        Device().SetNormalizationBackface(kNoScaleTransform, false);
        MeshDrawing drawable(mesh);
        DrawMeshNowMatrix(*channels, drawable, world, -1);
    }
    void Save(const char* name)
    {
        if (const char* directory = getenv("ILVAR_TEST_PNG_DIR"))
            SavePNG(std::string(directory) + "/" + name + ".png");
    }
    static void ExpectNear(const Pixel& pixel, int r, int g, int b)
    {
        EXPECT_NEAR(pixel[0], r, 2);
        EXPECT_NEAR(pixel[1], g, 2);
        EXPECT_NEAR(pixel[2], b, 2);
    }
};

TEST_F(BuiltinShaderPixelTest, DiffuseGivesLambertWithTheLightColourPlusAmbientAndGlossyAddsAHighlight)
{
    Material* diffuse = MaterialFor("Normal-Diffuse.shader");
    Material* glossy = MaterialFor("Normal-Glossy.shader");
    ASSERT_NE(diffuse, nullptr);
    ASSERT_NE(glossy, nullptr);
    Mesh& cube = BuiltinMesh("Cube.fbx");

    // The face towards the camera (normal -z) is turned to the light: N.L = 1, light at twice its
    // colour.
    const int lit[3] = {Byte(2 * kLightColor.r + kAmbient.r), Byte(2 * kLightColor.g + kAmbient.g), Byte(2 * kLightColor.b + kAmbient.b)};
    BeginScene(ColorRGBAf(0, 0, 0, 1));
    SetForwardLights(Vector3f(0, 0, -1));
    DrawMesh(*diffuse, cube);
    Save("builtin_diffuse_lit");
    ExpectNear(ReadPixel(32, 32), lit[0], lit[1], lit[2]);
    EXPECT_EQ(ReadPixel(4, 4), (Pixel{0, 0, 0, 255}));

    // Lit from behind: the same face gets only the ambient.
    BeginScene(ColorRGBAf(0, 0, 0, 1));
    SetForwardLights(Vector3f(0, 0, 1));
    DrawMesh(*diffuse, cube);
    ExpectNear(ReadPixel(32, 32), Byte(kAmbient.r), Byte(kAmbient.g), Byte(kAmbient.b));

    // The sphere lit from the upper left: at its centre (normal towards the camera) N.L = 1/sqrt(3).
    BeginScene(ColorRGBAf(0, 0, 0, 1));
    const float third = 1.0f / std::sqrt(3.0f);
    SetForwardLights(Vector3f(-third, third, -third));
    DrawMesh(*diffuse, BuiltinMesh("New-Sphere.fbx"));
    Save("builtin_diffuse_sphere");
    ExpectNear(ReadPixel(32, 32), Byte(2 * kLightColor.r * third + kAmbient.r), Byte(2 * kLightColor.g * third + kAmbient.g),
               Byte(2 * kLightColor.b * third + kAmbient.b));
    const Pixel upperLeft = ReadPixel(26, 38), lowerRight = ReadPixel(38, 26);
    EXPECT_GT(upperLeft[0], lowerRight[0] + 40);

    // Eye and light on the face's normal: the half vector is the normal, the highlight is whole
    // (white texture, gloss 1) and adds the light at twice its colour times the specular colour
    // (0.5 by default).
    BeginScene(ColorRGBAf(0, 0, 0, 1));
    SetForwardLights(Vector3f(0, 0, -1));
    DrawMesh(*glossy, cube);
    Save("builtin_glossy_lit");
    const Pixel highlight = ReadPixel(32, 32);
    ExpectNear(highlight, Byte(2 * kLightColor.r + kAmbient.r + kLightColor.r), Byte(2 * kLightColor.g + kAmbient.g + kLightColor.g),
               Byte(2 * kLightColor.b + kAmbient.b + kLightColor.b));
    for (int channel = 0; channel < 3; ++channel)
        EXPECT_GT(highlight[size_t(channel)], lit[channel] + 20) << channel;
    Device().EndFrame();
}

TEST_F(BuiltinShaderPixelTest, TransparentDiffuseBlendsByAlphaAndCutoutCutsBelowTheCutoff)
{
    Material* transparent = MaterialFor("Alpha-Diffuse.shader");
    Material* cutout = MaterialFor("AlphaTest-Diffuse.shader");
    ASSERT_NE(transparent, nullptr);
    ASSERT_NE(cutout, nullptr);
    Mesh& cube = BuiltinMesh("Cube.fbx");
    const float lit[3] = {2 * kLightColor.r + kAmbient.r, 2 * kLightColor.g + kAmbient.g, 2 * kLightColor.b + kAmbient.b};

    // Alpha 0.5 over blue: half the lit colour plus half the background.
    transparent->SetColor(FastPropertyName("_Color"), ColorRGBAf(1, 1, 1, 0.5f));
    BeginScene(ColorRGBAf(0, 0, 1, 1));
    SetForwardLights(Vector3f(0, 0, -1));
    DrawMesh(*transparent, cube);
    Save("builtin_transparent_diffuse");
    ExpectNear(ReadPixel(32, 32), Byte(0.5f * lit[0]), Byte(0.5f * lit[1]), Byte(0.5f * lit[2] + 0.5f));

    // Cut-off 0.5 (the default): alpha 0.4 leaves the background, alpha 0.6 draws the lit colour.
    const struct
    {
        float alpha;
        bool drawn;
    } cases[] = {{0.4f, false}, {0.6f, true}};
    for (const auto& c : cases)
    {
        cutout->SetColor(FastPropertyName("_Color"), ColorRGBAf(1, 1, 1, c.alpha));
        BeginScene(ColorRGBAf(0, 0, 1, 1));
        SetForwardLights(Vector3f(0, 0, -1));
        DrawMesh(*cutout, cube);
        if (c.drawn)
            ExpectNear(ReadPixel(32, 32), Byte(lit[0]), Byte(lit[1]), Byte(lit[2]));
        else
            ExpectNear(ReadPixel(32, 32), 0, 0, 255);
    }
    Device().EndFrame();
}

TEST_F(BuiltinShaderPixelTest, AdditiveParticlesAddTwiceTheTintedColourToTheBackground)
{
    Material* additive = MaterialFor("Particle Add.shader");
    ASSERT_NE(additive, nullptr);
    additive->SetColor(FastPropertyName("_TintColor"), ColorRGBAf(0.25f, 0.2f, 0.1f, 0.5f));
    BeginPlainFrame();
    Device().Clear(kGfxClearColor | kGfxClearDepth, ColorRGBAf(0.2f, 0.2f, 0.2f, 1), 1.0f, 0);
    ASSERT_NE(additive->SetPass(0), nullptr);
    // Colour 2 x tint x vertex colour (white) x texture (white): (0.5, 0.4, 0.2), alpha 1, added.
    Device().ImmediateColor(1, 1, 1, 1);
    DrawQuad();
    Save("builtin_particles_additive");
    ExpectNear(ReadPixel(32, 32), Byte(0.7f), Byte(0.6f), Byte(0.4f));
    Device().EndFrame();
}

TEST_F(BuiltinShaderPixelTest, VertexLitEqualsFixedFunctionLightingOfTheMaterialColours)
{
    Material* vertexLit = MaterialFor("Normal-VertexLit.shader");
    ASSERT_NE(vertexLit, nullptr);
    Mesh& cube = BuiltinMesh("Cube.fbx");
    BeginScene(ColorRGBAf(0, 0, 0, 1));
    // A directional light's position is the direction it shines in.
    GfxVertexLight light;
    light.position = Vector4f(0, 0, 1, 0);
    light.color = kLightColor;
    Device().SetLight(0, light);
    Device().DisableLights(1);
    Device().SetAmbient(kAmbient);
    DrawMesh(*vertexLit, cube);
    Save("builtin_vertexlit");
    // Ambient times the ambient colour plus the light at N.L = 1, modulating the texture twice.
    ExpectNear(ReadPixel(32, 32), Byte(2 * (kAmbient.r + kLightColor.r)), Byte(2 * (kAmbient.g + kLightColor.g)),
               Byte(2 * (kAmbient.b + kLightColor.b)));
    Device().EndFrame();
}

TEST_F(BuiltinShaderPixelTest, TheSphereOutlineIsRoundWithinAPixelAtARadiusOf64Pixels)
{
    Material* diffuse = MaterialFor("Normal-Diffuse.shader");
    ASSERT_NE(diffuse, nullptr);
    Mesh& sphere = BuiltinMesh("New-Sphere.fbx");
    CreateTempRenderTexturePool();
    const int size = 160;
    RenderTexture* target = GetTempRenderTexturePool()->GetTempBuffer(size, size, kDepthFormat24, kRTFormatARGB32, 0, 0);
    RenderTexture::SetActive(target);
    ASSERT_TRUE(target->IsCreated());
    // 1.25 units across 160 pixels: the radius of 0.5 is 64 pixels.
    BeginScene(ColorRGBAf(0, 0, 0, 1), 0.625f);
    Device().SetViewport(0, 0, size, size);
    SetForwardLights(Vector3f(0, 0, -1));
    DrawMesh(*diffuse, sphere);
    std::vector<unsigned char> pixels(size_t(size * size * 4));
    gGL.ReadPixels(0, 0, size, size, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    // Each row's covered width against the circle's chord at the pixel centres' height.
    int rows = 0;
    for (int y = 0; y < size; ++y)
    {
        const float dy = float(y) + 0.5f - size / 2.0f;
        if (std::fabs(dy) > 60.0f)
            continue;
        int covered = 0;
        for (int x = 0; x < size; ++x)
            covered += pixels[size_t((y * size + x) * 4)] > 0 ? 1 : 0;
        EXPECT_NEAR(float(covered), 2.0f * std::sqrt(64.0f * 64.0f - dy * dy), 2.0f) << "row " << y << " covers " << covered;
        ++rows;
    }
    EXPECT_EQ(rows, 120);
    Device().EndFrame();
}
} // namespace
