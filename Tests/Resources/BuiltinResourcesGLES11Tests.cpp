// The built-in shader library on the OpenGL ES 1.1 device: every lit shader loads, is supported and
// has a fixed-function subshader for the vertex-lit path, and the vertex-lit shader's picture of
// the built-in cube is the fixed-function lighting of its material colours.
#include "Runtime/Filters/Mesh/Mesh.h"
#include "Runtime/Filters/Mesh/MeshDrawing.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles11/GfxDeviceGLES.h"
#include "Runtime/Graphics/BuiltinTextures.h"
#include "Runtime/Graphics/DrawUtil.h"
#include "Runtime/Misc/ResourceManager.h"
#include "Runtime/Shaders/IntShader.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Tests/DataBuilder/DataFolderTestSupport.h"
#include "Tests/GfxDevice/GLES1TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace
{
// The value is clamped before it is rounded to the nearest step, so an expected colour above 1
// becomes 255 instead of overflowing. For instance 0.8 gives 204 and 1.2 gives 255.
int Byte(float value)
{
    return int(std::lround(std::fmin(std::fmax(value, 0.0f), 1.0f) * 255.0f));
}

// Prepares the device, an opened data folder, the table of built-in resources and the shader
// keywords for each test. The order matters: the folder is built and opened before the table is
// filled, and lookups through Builtin need the filled table.
class BuiltinGLES11Test : public GLES1DeviceTest
{
protected:
    static void SetUpTestSuite() { databuilder::StartObjectModel(nullptr); }
    void SetUp() override
    {
        GLES1DeviceTest::SetUp();
        // A skip raised in the base class only marks the test; it does not leave this function, so
        // the rest of the setup has to be passed over here. TearDown makes the same check, because
        // then there is nothing to undo.
        if (IsSkipped())
            return;
        BuildInto(R"({"files": [{"path": "mainData", "objects": []}]})", data.Folder());
        data.Open();
        table.InitializeResources();
        InitializeBuiltinTextures();
        for (const char* keyword : {"LIGHTMAP_OFF", "DIRLIGHTMAP_OFF", "SHADOWS_OFF", "SOFTPARTICLES_OFF"})
            gShaderKeywords.Enable(ShaderKeywords::GetKeywordIndex(keyword));
    }
    void TearDown() override
    {
        if (!IsSkipped())
        {
            // The keyword set is global and would otherwise carry the four keywords enabled in
            // SetUp into the next test.
            gShaderKeywords = ShaderKeywordSet();
            CleanupBuiltinTextures();
            data.Close();
            Shader::CleanupShaderRuntime();
        }
        GLES1DeviceTest::TearDown();
    }
    template<class T>
    T* Builtin(const char* name)
    {
        // The class ID picks the entry and the cast checks the object that was loaded, so a
        // missing resource and one of another type both come back as null.
        return dynamic_cast<T*>(ResourceManager::GetBuiltinResource(table, T::GetClassIDStatic(), name));
    }

    DataFolder data;
    BuiltinResourceManager table;
};
} // namespace

TEST_F(BuiltinGLES11Test, EveryLitShaderFallsBackToItsFixedFunctionSubshader)
{
    ASSERT_FALSE(gGraphicsCaps.hasGLSL);
    std::vector<std::string> lit;
    size_t count = 0;
    const BuiltinResourceName* names = GetBuiltinResourceNames(count);
    for (size_t i = 0; i < count; ++i)
    {
        if (std::strcmp(names[i].className, "Shader") != 0)
            continue;
        Shader* shader = Builtin<Shader>(names[i].name);
        ASSERT_NE(shader, nullptr) << names[i].name;
        // The lit families less their vertex-lit members: shaders with forward passes where GLSL is.
        const std::string name = shader->GetName();
        // A shader is left out if its name contains VertexLit, if it names no fallback, or if its
        // name starts with Hidden/ or Particles/; rfind with position 0 matches at the start only.
        if (name.find("VertexLit") != std::string::npos || shader->GetParsedShader()->GetFallbackName().empty() || name.rfind("Hidden/", 0) == 0 ||
            name.rfind("Particles/", 0) == 0)
            continue;
        SCOPED_TRACE(name);
        lit.push_back(name);
        EXPECT_TRUE(shader->IsSupported());
        // The answer is a subshader index, with -1 for none: path 0 must have one here, and path 2
        // must not.
        EXPECT_GE(shader->GetParsedShader()->GetSubShaderForRenderPath(0), 0);
        EXPECT_EQ(shader->GetParsedShader()->GetSubShaderForRenderPath(2), -1);
    }
    // Pinning the count keeps the loop honest: a filter that skipped too much would otherwise let
    // the test pass with few or no shaders checked.
    EXPECT_EQ(lit.size(), 32u) << ::testing::PrintToString(lit);
    EXPECT_EQ(console->Text().find("GLSL"), std::string::npos) << console->Text().substr(0, 4000);
    // Only internal effect shaders (depth textures, screen-space shadows, the pre-pass) are refused.
    const std::string text = console->Text();
    // The compared text is 20 characters long, 13 for the message prefix and 7 for Hidden/, so
    // every refusal in the log must name a hidden shader.
    for (size_t at = text.find("Unsupported: "); at != std::string::npos; at = text.find("Unsupported: ", at + 1))
        EXPECT_EQ(text.compare(at, 20, "Unsupported: Hidden/"), 0) << text.substr(at, 80);
}

TEST_F(BuiltinGLES11Test, VertexLitIsTheFixedFunctionLightingOfTheMaterialColours)
{
    Shader* shader = Builtin<Shader>("Normal-VertexLit.shader");
    ASSERT_NE(shader, nullptr);
    ASSERT_TRUE(shader->IsSupported());
    Material* material = Material::CreateMaterial(*shader, 0);
    Mesh* cube = Builtin<Mesh>("Cube.fbx");
    ASSERT_NE(cube, nullptr);

    BeginPlainFrame();
    Matrix4x4f projection;
    projection.SetOrtho(-1, 1, -1, 1, 0.1f, 10.0f);
    Device().SetProjectionMatrix(projection);
    Matrix4x4f view;
    // The view flips z, so the cube placed at z = 3 lands at -3 in view space, between the near
    // plane at 0.1 and the far plane at 10.
    view.SetScale(Vector3f(1, 1, -1));
    Device().SetViewMatrix(view);
    Device().Clear(kGfxClearColor | kGfxClearDepth, ColorRGBAf(0, 0, 0, 1), 1.0f, 0);
    const ColorRGBAf lightColor(0.3f, 0.25f, 0.2f, 1.0f);
    const ColorRGBAf ambient(0.1f, 0.1f, 0.1f, 1.0f);
    GfxVertexLight light;
    light.position = Vector4f(0, 0, 1, 0); // a directional light's position is the direction it shines in
    light.color = lightColor;
    Device().SetLight(0, light);
    Device().DisableLights(1);
    Device().SetAmbient(ambient);

    const ChannelAssigns* channels = material->SetPass(0);
    ASSERT_NE(channels, nullptr);
    Matrix4x4f world;
    world.SetTranslate(Vector3f(0, 0, 3));
    // The world matrix only translates, so the normals keep their length and need no rescaling;
    // the expected N.L of 1 depends on that.
    Device().SetInverseScale(1.0f);
    Device().SetNormalizationBackface(kNoScaleTransform, false);
    MeshDrawing drawable(*cube);
    DrawMeshNowMatrix(*channels, drawable, world, -1);
    SavePNG("builtin_vertexlit_gles11.png");
    // Ambient plus the light at N.L = 1, the white texture modulated twice: as the ES 2.0 path draws it.
    const std::vector<unsigned char> pixel = ReadPixel(32, 32);
    // Red is 2 * (0.1 + 0.3) = 0.8, byte 204, and blue is 2 * (0.1 + 0.2) = 0.6, byte 153. The
    // tolerance of 3 leaves room for rounding.
    EXPECT_NEAR(pixel[0], Byte(2 * (ambient.r + lightColor.r)), 3);
    EXPECT_NEAR(pixel[1], Byte(2 * (ambient.g + lightColor.g)), 3);
    EXPECT_NEAR(pixel[2], Byte(2 * (ambient.b + lightColor.b)), 3);
    // The background stays the clear colour.
    EXPECT_EQ(ReadPixel(1, 1), (std::vector<unsigned char>{0, 0, 0, 255}));
    Device().EndFrame();
    DestroySingleObject(material);
}
