// Shaders of a Data folder the data builder writes, read back, found by name and drawn on the
// headless context; and the built-in error shader drawn.
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/GfxDevice/opengles20/GfxDeviceGLES20.h"
#include "Runtime/Shaders/IntShader.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/QuorselGlobals.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Tests/DataBuilder/DataFolderTestSupport.h"
#include "Tests/GfxDevice/GLTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{
typedef std::vector<unsigned char> Pixel;

// Shaders and the name map in a main data file: a GLSL ES program that draws green (falling back to
// the fixed-function shader), a fixed-function pass drawing its colour property (blue by default), a
// shader whose own pass cannot run falling back to the fixed-function one (with red as its colour),
// and a text that does not parse.
const char kDescription[] = R"({
  "files": [{ "path": "mainData", "objects": [
    { "class": "ScriptMapper", "local": 5, "fields": { "m_Shaders": { "m_ObjectToName": [
        [20, "Test/Programmed"], [21, "Test/Fixed"], [22, "Test/Fallback"], [23, "Test/Broken"] ] } } },
    { "class": "Shader", "local": 20, "fields": { "m_Name": "Programmed", "m_PathName": "Assets/Programmed.shader",
      "m_Script": "Shader \"Test/Programmed\" { SubShader { Pass { Cull Off ZTest Always Program \"vp\" { SubProgram \"gles \" { \"!!GLES\n#ifdef VERTEX\nattribute vec4 _glesVertex;\nvoid main() { gl_Position = _glesVertex; }\n#endif\n#ifdef FRAGMENT\nvoid main() { gl_FragColor = vec4(0.0, 1.0, 0.0, 1.0); }\n#endif\n\" } } } } Fallback \"Test/Fixed\" }" } },
    { "class": "Shader", "local": 21, "fields": { "m_Name": "Fixed",
      "m_Script": "Shader \"Test/Fixed\" { Properties { _Color (\"Main\", Color) = (0, 0, 1, 1) } SubShader { Tags { \"Queue\" = \"Transparent\" } Pass { Name \"Base\" Cull Off ZTest Always ZWrite Off SetTexture [_Dummy] { constantColor [_Color] combine constant } } } }" } },
    { "class": "Shader", "local": 22, "fields": { "m_Name": "Fallback", "m_ShaderIsBaked": false,
      "m_Script": "Shader \"Test/Fallback\" { Properties { _Color (\"Main\", Color) = (1, 0, 0, 1) } SubShader { Pass { Program \"vp\" { SubProgram { \"vs_2_0\" } } } } Fallback \"Test/Fixed\" }" } },
    { "class": "Shader", "local": 23, "fields": { "m_Name": "Broken",
      "m_Script": "Shader \"Test/Broken\" { SubShader { Pass { Blend One } } }" } }
  ] }]
})";

class ShaderDataTest : public GLES20DrawTest
{
protected:
    static void SetUpTestSuite() { databuilder::StartObjectModel(nullptr); }
    void SetUp() override
    {
        GLES20DrawTest::SetUp();
        if (IsSkipped())
            return;
        InitializeQuorsel();
        BuildInto(kDescription, data.Folder());
        data.Open();
    }
    void TearDown() override
    {
        if (!IsSkipped())
            Device().SetShaders(nullptr, nullptr);
        SetManagerSlot(ManagerContext::kScriptMapper, nullptr);
        data.Close();
        Shader::CleanupShaderRuntime();
        GLES20DrawTest::TearDown();
    }

    // Clears to black, applies the first pass of the shader's active subshader with its default
    // properties and draws a quad over the whole target; answers the pixel in the middle.
    Pixel Draw(Shader& shader)
    {
        BeginPlainFrame();
        Quorsel::PropertySheet* sheet = shader.MakePropertySheet();
        EXPECT_NE(shader.ApplyPass(shader.GetActiveSubShaderIndex(), 0, sheet), nullptr) << shader.GetName();
        DrawQuad();
        const Pixel pixel = ReadPixel(32, 32);
        if (const char* directory = getenv("ILVAR_TEST_PNG_DIR"))
        {
            std::string name = shader.GetName()[0] != '\0' ? shader.GetName() : "error shader";
            std::replace(name.begin(), name.end(), '/', '_');
            SavePNG(std::string(directory) + "/" + name + ".png");
        }
        Device().EndFrame();
        sheet->Release();
        return pixel;
    }

    DataFolder data;
};

TEST_F(ShaderDataTest, ShadersOfADataFolderCompileAndFindEachOtherByName)
{
    ScriptMapper* mapper = data.LoadAs<ScriptMapper>("mainData", 5);
    ASSERT_NE(mapper, nullptr);
    SetManagerSlot(ManagerContext::kScriptMapper, mapper);
    EXPECT_EQ(GetScriptMapperPtr(), mapper);

    // The first shader read falls back to one that has not been read yet: the lookup reads and
    // compiles it.
    Shader* programmed = data.LoadAs<Shader>("mainData", 20);
    ASSERT_NE(programmed, nullptr);
    Shader* fixed = mapper->FindShader("Test/Fixed");
    ASSERT_NE(fixed, nullptr);
    EXPECT_EQ(fixed, data.LoadAs<Shader>("mainData", 21));
    EXPECT_TRUE(fixed->IsSupported());
    EXPECT_STREQ(fixed->GetName(), "Test/Fixed");
    EXPECT_EQ(fixed->GetParsedShader()->GetQueue(), 3000);
    EXPECT_EQ(programmed->GetDependencies().size(), 1u);
    EXPECT_EQ(programmed->GetDependencies()[0], PPtr<Shader>(fixed));
    EXPECT_TRUE(programmed->IsSupported());
    EXPECT_EQ(mapper->FindShader("Test/Programmed"), programmed);
    const Quorsel::Pass* fixedPass = fixed->GetParsedShader()->GetSubShaders()[0]->GetPass(0);
    EXPECT_EQ(programmed->GetParsedShader()->GetSubShaders().back()->GetPass(0), fixedPass);

    // Its own pass cannot run here: what is left are the fixed-function shader's subshaders.
    Shader* fallback = mapper->FindShader("Test/Fallback");
    ASSERT_NE(fallback, nullptr);
    ASSERT_TRUE(fallback->IsSupported());
    ASSERT_EQ(fallback->GetParsedShader()->GetSubShaders().size(), 1u);
    EXPECT_EQ(fallback->GetParsedShader()->GetSubShaders()[0]->GetPass(0), fixedPass);
    EXPECT_EQ(fallback->GetParsedShader()->GetQueue(), 3000);

    // A text that does not parse uses the error shader; the name it read before the error stays.
    Shader* broken = mapper->FindShader("Test/Broken");
    ASSERT_NE(broken, nullptr);
    EXPECT_FALSE(broken->IsSupported());
    EXPECT_STREQ(broken->GetName(), "Test/Broken");
    EXPECT_NE(console->Text().find("Unsupported: Test/Broken\n"), std::string::npos);
}

TEST_F(ShaderDataTest, TheShaderFormRoundTripsThroughTheDataFolder)
{
    Shader* fixed = data.LoadAs<Shader>("mainData", 21);
    ASSERT_NE(fixed, nullptr);
    EXPECT_STREQ(fixed->GetName(), "Test/Fixed");
    EXPECT_NE(fixed->GetScriptText().find("constantColor [_Color]"), std::string::npos);
    EXPECT_TRUE(fixed->GetDependencies().empty());
    EXPECT_FALSE(fixed->IsBaked());
    EXPECT_EQ(data.LoadAs<Shader>("mainData", 20)->GetPathName(), "Assets/Programmed.shader");
}

TEST_F(ShaderDataTest, TheErrorShaderDrawsMagenta)
{
    Shader* builtin = Shader::GetDefault();
    EXPECT_EQ(Draw(*builtin), (Pixel{255, 0, 255, 255}));
}

TEST_F(ShaderDataTest, ShadersOfADataFolderDrawWhatTheirTextsSay)
{
    ScriptMapper* mapper = data.LoadAs<ScriptMapper>("mainData", 5);
    ASSERT_NE(mapper, nullptr);
    SetManagerSlot(ManagerContext::kScriptMapper, mapper);

    const struct
    {
        const char* name;
        Pixel pixel;
        size_t subShaders;
    } cases[] = {
        {"Test/Programmed", {0, 255, 0, 255}, 2},
        {"Test/Fixed", {0, 0, 255, 255}, 1},
        // The fixed-function shader's pass with this shader's own colour.
        {"Test/Fallback", {255, 0, 0, 255}, 1},
        {"Test/Broken", {255, 0, 255, 255}, 1},
    };
    for (const auto& c : cases)
    {
        Shader* shader = mapper->FindShader(c.name);
        ASSERT_NE(shader, nullptr) << c.name;
        EXPECT_EQ(shader->GetParsedShader()->GetSubShaders().size(), c.subShaders) << c.name;
        EXPECT_EQ(Draw(*shader), c.pixel) << c.name;
    }
}
} // namespace
