#include "External/quorsel/Library/ParseDriver.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Shaders/IntShader.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/QuorselGlobals.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Tests/DataBuilder/DataFolderTestSupport.h"
#include "Tests/GfxDevice/GLTestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
// Shaders and the name map in a main data file, as the data builder writes them: one with a GLSL ES
// program, one fixed-function pass, one whose own pass cannot run falling back to the fixed-function
// shader, and one that does not parse.
const char kDescription[] = R"({
  "files": [{ "path": "mainData", "objects": [
    { "class": "ScriptMapper", "local": 5, "fields": { "m_Shaders": { "m_ObjectToName": [
        [20, "Test/Programmed"], [21, "Test/Fixed"], [22, "Test/Fallback"], [23, "Test/Broken"] ] } } },
    { "class": "Shader", "local": 20, "fields": { "m_Name": "Programmed", "m_PathName": "Assets/Programmed.shader",
      "m_Script": "Shader \"Test/Programmed\" { SubShader { Pass { Program \"vp\" { SubProgram \"gles \" { \"!!GLES\n#ifdef VERTEX\nattribute vec4 _glesVertex;\nvoid main() { gl_Position = _glesVertex; }\n#endif\n#ifdef FRAGMENT\nvoid main() { gl_FragColor = vec4(0.0, 1.0, 0.0, 1.0); }\n#endif\n\" } } } } Fallback \"Test/Fixed\" }" } },
    { "class": "Shader", "local": 21, "fields": { "m_Name": "Fixed",
      "m_Script": "Shader \"Test/Fixed\" { Properties { _Color (\"Main\", Color) = (0, 0, 1, 1) } SubShader { Tags { \"Queue\" = \"Transparent\" } Pass { Name \"Base\" Cull Off ZWrite Off SetTexture [_Dummy] { constantColor [_Color] combine constant } } } }" } },
    { "class": "Shader", "local": 22, "fields": { "m_Name": "Fallback", "m_ShaderIsBaked": false,
      "m_Script": "Shader \"Test/Fallback\" { SubShader { Pass { Program \"vp\" { SubProgram { \"vs_2_0\" } } } } Fallback \"Test/Fixed\" }" } },
    { "class": "Shader", "local": 23, "fields": { "m_Name": "Broken",
      "m_Script": "Shader \"Test/Broken\" { SubShader { Pass { Blend One } } }" } }
  ] }]
})";

class ShaderDataTest : public GLES20DeviceTest
{
protected:
    static void SetUpTestSuite() { databuilder::StartObjectModel(nullptr); }
    void SetUp() override
    {
        GLES20DeviceTest::SetUp();
        if (IsSkipped())
            return;
        InitializeQuorsel();
        BuildInto(kDescription, data.Folder());
        data.Open();
    }
    void TearDown() override
    {
        SetManagerSlot(ManagerContext::kScriptMapper, nullptr);
        data.Close();
        Shader::CleanupShaderRuntime();
        GLES20DeviceTest::TearDown();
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

    // The fixed-function pass draws with the shader's default colour.
    Quorsel::PropertySheet* sheet = fixed->MakePropertySheet();
    EXPECT_NE(fixed->ApplyPass(0, 0, sheet), nullptr);
    sheet->Release();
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
} // namespace
