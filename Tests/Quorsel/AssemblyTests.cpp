/*
 * Feeds short shader texts to the parser and the shader assembly code and checks what comes out:
 * which subshaders and passes survive, what state they carry and which messages are recorded. Most
 * tests go through the fixture's compile helper, which runs a whole text into a shader that the
 * test then deletes. Two tests stop earlier and hand one parsed pass or program straight to its
 * builder. Shaders that other texts refer to must be registered by name first, because the lookup
 * during compilation reads a global map. That map, the graphics caps and the current device are
 * global state, so they are put back before the next test.
 */
#include "External/quorsel/Library/ParseDriver.h"
#include "External/quorsel/Library/ParseTree.h"
#include "External/quorsel/Library/ShaderAssembly.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/ShaderErrors.h"
#include "Runtime/Shaders/Program.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/QuorselGlobals.h"
#include "Tests/Shaders/ShaderTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <string>

namespace
{
using namespace Quorsel;

// A pass no device runs: its only vertex program text is for another back end.
const char kUnsupportedProgram[] = "Program \"vp\" { SubProgram { \"vs_2_0 dcl_position v0\" } }";

// Flattens the records to one "line severity: message" row each, so a single string comparison
// checks their number, order, line and severity at once. An empty string means nothing was
// recorded.
std::string Messages(const ShaderErrors& errors)
{
    std::string text;
    for (const ShaderErrors::ShaderError& error : errors.GetErrors())
        text += std::to_string(error.line) + (error.warning ? " warning: " : " error: ") + error.message + "\n";
    return text;
}

// Shaders found by name while a test compiles another.
std::map<std::string, IntShader*> gNamedShaders;

IntShader* FindNamedShader(const std::string& name, ShaderDependencyList&, bool)
{
    // Uses find rather than operator[], which would insert a null entry for each name that is
    // missing. The pointer handed out still belongs to the map.
    const auto found = gNamedShaders.find(name);
    return found != gNamedShaders.end() ? found->second : nullptr;
}

// A device that takes every program text (renderer code 4): variants are kept without a GPU program,
// so that the choice of variants can be seen whatever the device compiles.
class AnyProgramDevice : public GfxDeviceGLES20
{
public:
    AnyProgramDevice() { rendererType = 4; }
};

class ShaderAssemblyTest : public RecordingDeviceTest
{
protected:
    void SetUp() override
    {
        RecordingDeviceTest::SetUp();
        // Tests overwrite fields of the global caps, so the whole struct is copied here and put
        // back in TearDown.
        savedCaps = gGraphicsCaps;
        SetShaderFinder(&FindNamedShader);
    }
    void TearDown() override
    {
        // The finder is withdrawn before the shaders are deleted, so no lookup can return a
        // deleted one. The map outlives the fixture, so it must also be cleared, or the next test
        // would find dangling pointers.
        SetShaderFinder(nullptr);
        for (auto& [name, shader] : gNamedShaders)
            delete shader;
        gNamedShaders.clear();
        gGraphicsCaps = savedCaps;
        RecordingDeviceTest::TearDown();
    }

    // Clears what the previous text left behind, then compiles. The result is null when the shader
    // is refused; otherwise the caller owns it and must delete it or hand it to the name map.
    IntShader* Compile(const std::string& text)
    {
        dependencies.clear();
        parsed.reset();
        errors.Clear();
        return ParseShader(text.data(), text.size(), dependencies, false, parsed, errors, 8);
    }
    // The first pass of the first subshader of a text's parse tree (kept by the fixture).
    const ParserPass& ParseFirstPass(const std::string& text)
    {
        ShaderErrors parseErrors;
        // The returned reference points into this member, so it is valid only until the next call
        // replaces the tree.
        tree = ParseShaderText(text.data(), text.size(), 8, parseErrors);
        EXPECT_EQ(Messages(parseErrors), "");
        // The cast is unchecked: the first pass of the text must be an ordinary Pass block, not a
        // UsePass. A text without a subshader or pass makes at() throw.
        return static_cast<const ParserPass&>(*tree->subShaders.at(0)->passes.at(0));
    }
    // Compiles a text and gives the shader to the map, which frees it in TearDown. Use each name
    // once per test, since a second assignment would replace the pointer without deleting the
    // first shader. A failed ASSERT leaves only this helper, not the calling test.
    void Name(const std::string& name, const std::string& text)
    {
        IntShader* shader = Compile(text);
        ASSERT_NE(shader, nullptr) << Messages(errors);
        gNamedShaders[name] = shader;
    }

    GraphicsCaps savedCaps;
    ShaderDependencyList dependencies;
    // Filled by ParseShader. It is set even for a shader refused for want of a usable subshader,
    // and null after a syntax error.
    std::unique_ptr<ParserShader> parsed;
    std::unique_ptr<ParserShader> tree;
    ShaderErrors errors;
};

TEST_F(ShaderAssemblyTest, AShaderWithoutSubShadersIsRefusedWithOneWarningUnlessItSaysFallbackOff)
{
    EXPECT_EQ(Compile("Shader \"Empty\" { }"), nullptr);
    ASSERT_NE(parsed, nullptr);
    EXPECT_EQ(Messages(errors), "-1 warning: No subshaders can run on this graphics card\n");
    // Here a subshader exists but cannot run. The shader is still refused, and Fallback Off
    // suppresses the warning seen above.
    EXPECT_EQ(Compile("Shader \"Empty\" { SubShader { Pass { " + std::string(kUnsupportedProgram) + " } } Fallback Off }"), nullptr);
    EXPECT_EQ(Messages(errors), "");
    // Earlier records without the keep flag go before a compilation.
    errors.AddShaderError("kept", 3, true, true);
    const std::string text = "Shader \"Broken\" {";
    EXPECT_EQ(ParseShader(text.data(), text.size(), dependencies, false, parsed, errors, 8), nullptr);
    EXPECT_EQ(parsed, nullptr);
    EXPECT_EQ(Messages(errors), "1 error: Parse error: syntax error\n3 warning: kept\n");
}

TEST_F(ShaderAssemblyTest, UsePassSharesNamedPassesOfTheFirstSubShader)
{
    // The first and third passes both end up named BASE, as stored names are upper case, so one
    // UsePass matches two passes.
    Name("Other", "Shader \"Other\" { SubShader { Pass { Name \"Base\" Cull Front } Pass { Name \"Add\" } Pass { Name \"base\" } } }");
    Pass* base = gNamedShaders["Other"]->GetSubShaders()[0]->GetPass(0);

    IntShader* shader = Compile("Shader \"User\" { SubShader { Pass { } UsePass \"Other/BASE\" } }");
    ASSERT_NE(shader, nullptr) << Messages(errors);
    SubShader& subShader = *shader->GetSubShaders()[0];
    // Three passes: the shader's own empty one plus the two called BASE. "Add" is not taken.
    ASSERT_EQ(subShader.GetListedPassCount(), 3);
    EXPECT_EQ(subShader.GetPassCount(), 3);
    EXPECT_EQ(subShader.GetPass(1), base);
    // The pass is shared, not copied: one reference from its own subshader and one from the user.
    // Deleting the user gives back just its own reference, so the count falls from 2 to 1 and the
    // pass lives on.
    EXPECT_EQ(base->GetRefCount(), 2);
    delete shader;
    EXPECT_EQ(base->GetRefCount(), 1);

    // Stored pass names are upper case; a lower-case name, a missing shader or a shader name of 256
    // characters finds nothing and drops the subshader without a word.
    const std::string longName(256, 'x');
    // The long name is really registered, so the failure below comes from its length and not from
    // a missing shader.
    Name(longName, "Shader \"Long\" { SubShader { Pass { Name \"Base\" } } }");
    for (const std::string& use : {std::string("Other/base"), std::string("Missing/BASE"), longName + "/BASE"})
    {
        // The second subshader keeps the shader alive, so a size of 1 shows that the UsePass
        // subshader was dropped.
        shader = Compile("Shader \"User\" { SubShader { UsePass \"" + use + "\" } SubShader { Pass { } } }");
        ASSERT_NE(shader, nullptr) << use;
        EXPECT_EQ(shader->GetSubShaders().size(), 1u) << use;
        EXPECT_EQ(Messages(errors), "") << use;
        delete shader;
    }
    // With nothing before the slash there is no shader name to look up. Unlike a name that is
    // merely not found, this is reported as an error, beside the general warning.
    EXPECT_EQ(Compile("Shader \"User\" { SubShader { UsePass \"/BASE\" } }"), nullptr);
    EXPECT_EQ(Messages(errors), "-1 warning: No subshaders can run on this graphics card\n"
                                "-1 error: UsePass: unable to separate shader/passname part in '/BASE'\n");
    EXPECT_EQ(Compile("Shader \"User\" { SubShader { UsePass \"NoSlash\" } }"), nullptr);
    EXPECT_NE(Messages(errors).find("'NoSlash'"), std::string::npos);
}

TEST_F(ShaderAssemblyTest, FallbacksAppendTheirSubShadersButNeverTheShaderItself)
{
    Name("Diffuse", "Shader \"Diffuse\" { SubShader { Pass { } } }");
    IntShader* shader = Compile("Shader \"Custom\" { SubShader { Pass { } } Fallback \"Diffuse\" CustomEditor \"Ed\" }");
    ASSERT_NE(shader, nullptr);
    // One subshader of its own plus one from the fallback, appended after it. The next check
    // compares pointers: the fallback's pass is shared.
    EXPECT_EQ(shader->GetSubShaders().size(), 2u);
    EXPECT_EQ(shader->GetSubShaders()[1]->GetPass(0), gNamedShaders["Diffuse"]->GetSubShaders()[0]->GetPass(0));
    EXPECT_EQ(shader->GetCustomEditorName(), "Ed");
    delete shader;

    // "Self" is not in the name map, so the warning arises from comparing the two names, not from
    // a lookup. The fallback name is then emptied, and the shader still compiles with its own
    // subshader.
    shader = Compile("Shader \"Self\" { SubShader { Pass { } } Fallback \"Self\" }");
    ASSERT_NE(shader, nullptr);
    EXPECT_EQ(shader->GetFallbackName(), "");
    EXPECT_EQ(Messages(errors), "0 warning: can't fallback to the same shader name 'Self'\n");
    EXPECT_EQ(console->Text().find("fallback shader"), std::string::npos);
    delete shader;
}

TEST_F(ShaderAssemblyTest, PruningKeepsUnsupportedShadowPassesAndDropsLightmapRGBMPasses)
{
    const std::string shadowCaster = "Pass { Tags { \"LightMode\" = \"ShadowCaster\" } " + std::string(kUnsupportedProgram) + " }";
    Name("First", "Shader \"First\" { SubShader { Pass { } " + shadowCaster + " } }");
    SubShader& first = *gNamedShaders["First"]->GetSubShaders()[0];
    // The unsupported shadow pass stays in the list but is left out of the pass count: 2 listed, 1
    // counted.
    EXPECT_EQ(first.GetListedPassCount(), 2);
    EXPECT_EQ(first.GetPassCount(), 1);
    // The copy does not take over the reduced count: it reports both listed passes, 2 where its
    // source reports 1.
    SubShader copy(first);
    EXPECT_EQ(copy.GetPassCount(), 2);

    // Three cases in one text: an unsupported lightmap pass beside a usable one, a subshader whose
    // only pass is unsupported, and a plain subshader. The second goes entirely, so three become
    // two.
    IntShader* shader = Compile("Shader \"P\" { SubShader { Pass { Tags { \"LightMode\" = \"vertexlmrgbm\" } " +
                                std::string(kUnsupportedProgram) + " } Pass { Tags { \"LightMode\" = \"Vertex\" } } }\n"
                                "SubShader { Pass { Tags { \"LightMode\" = \"ForwardBase\" } " + kUnsupportedProgram + " } }\n"
                                "SubShader { Pass { Name \"last\" } } }");
    ASSERT_NE(shader, nullptr) << Messages(errors);
    ASSERT_EQ(shader->GetSubShaders().size(), 2u);
    // The lightmap pass is gone from the list itself, unlike the shadow pass above, and the Vertex
    // pass moves up to index 0.
    ASSERT_EQ(shader->GetSubShaders()[0]->GetListedPassCount(), 1);
    EXPECT_EQ(shader->GetSubShaders()[0]->GetPass(0)->GetLightMode(), kLightModeVertex);
    EXPECT_EQ(shader->GetSubShaders()[0]->GetPassCount(), 1);
    EXPECT_EQ(shader->GetSubShaders()[1]->GetPass(0)->GetName(), "LAST");
    delete shader;
}

TEST_F(ShaderAssemblyTest, DefaultPropertiesFromTheDeclarations)
{
    IntShader* shader = Compile("Shader \"Props\" { Properties { _Color (\"c\", Color) = (1, 0.5, 0, 1) _Shine (\"s\", Float) = 0.5\n"
                                "_Cut (\"r\", Range(0.1, 0.9)) = 0.3 _Vec (\"v\", Vector) = (1,2,3,4)\n"
                                "_Env (\"e\", Cube) = \"grey\" { TexGen CubeNormal } } SubShader { Pass { } } }");
    ASSERT_NE(shader, nullptr) << Messages(errors);
    // The sheet belongs to the shader, so this reference must not be used after the delete below.
    const PropertySheet& sheet = *shader->GetDefaultProperties();
    EXPECT_FLOAT_EQ(sheet.GetFloatsMap().at(FastPropertyName("_Shine")), 0.5f);
    EXPECT_FLOAT_EQ(sheet.GetFloatsMap().at(FastPropertyName("_Cut")), 0.3f);
    EXPECT_FLOAT_EQ(sheet.GetVectorMap().at(FastPropertyName("_Color")).y, 0.5f);
    // Colors and vectors share one map; only this flag tells them apart.
    EXPECT_TRUE(sheet.IsColorName(FastPropertyName("_Color")));
    EXPECT_FALSE(sheet.IsColorName(FastPropertyName("_Vec")));
    EXPECT_FLOAT_EQ(sheet.GetVectorMap().at(FastPropertyName("_Vec")).w, 4.0f);
    const TexEnv* env = sheet.GetTexEnv(FastPropertyName("_Env"));
    ASSERT_NE(env, nullptr);
    EXPECT_EQ(env->GetTexDim(), kTexDimCUBE);
    EXPECT_EQ(env->GetTexGen(), kTexGenCubeNormal);
    EXPECT_STREQ(env->GetDefaultTextureName().GetName(), "grey");
    delete shader;
}

TEST_F(ShaderAssemblyTest, PassesCarryTheirStateStagesAndUsedProperties)
{
    const std::string text = "Shader \"S\" { SubShader { Pass { Name \"main\" Tags { \"LightMode\" = \"ForwardBase\" } Cull Front "
                             "ZWrite Off ZTest Always Blend SrcAlpha OneMinusSrcAlpha ColorMask RGB Offset 1.5, -2.7 "
                             "AlphaTest Greater [_Cutoff] Color (1, [_Green], 0, 1) BindChannels { Bind \"texcoord\", texcoord0 }\n"
                             "SetTexture [_MainTex] { Matrix [_Rot] combine texture } SetTexture [_Detail] { ConstantColor [_Color] "
                             "combine previous * constant } } } }";
    std::vector<FastPropertyName> used;
    // The builder is called without a shader around the pass, so the test holds the reference and
    // must release it at the end.
    Pass* pass = BuildPass(ParseFirstPass(text), errors, used);
    EXPECT_EQ(pass->GetName(), "MAIN");
    EXPECT_EQ(pass->GetLightMode(), kLightModeForwardBase);
    const ShaderState& state = pass->GetState();
    ASSERT_NE(state.blendState, nullptr);
    EXPECT_EQ(state.blendState->sourceState.srcBlend, kBlendSrcAlpha);
    // The text names one pair of factors, and the alpha factor follows the color one.
    EXPECT_EQ(state.blendState->sourceState.dstBlendAlpha, kBlendOneMinusSrcAlpha);
    EXPECT_EQ(state.blendState->sourceState.renderTargetWriteMask, 14u);
    EXPECT_EQ(state.blendState->sourceState.alphaTest, kFuncGreater);
    EXPECT_FALSE(state.depthState->sourceState.depthWrite);
    EXPECT_EQ(state.depthState->sourceState.depthFunc, kFuncAlways);
    EXPECT_EQ(state.rasterState->sourceState.cullMode, kCullFront);
    // The second Offset number is cut toward zero to an integer: -2.7 gives -2, not -3. The first
    // stays a float as the slope scale.
    EXPECT_EQ(state.rasterState->sourceState.depthBias, -2);
    EXPECT_FLOAT_EQ(state.rasterState->sourceState.slopeScaledDepthBias, 1.5f);
    EXPECT_STREQ(state.color.val[1].name.GetName(), "_Green");
    EXPECT_EQ(state.fogMode, kFogUnknown);
    EXPECT_EQ(pass->GetChannelAssigns().GetSourceForTarget(kVertexCompTexCoord0), kShaderChannelTexCoord0);

    ASSERT_EQ(pass->GetTextureStages().size(), 2u);
    const TextureBinding& detail = pass->GetTextureStages()[1];
    EXPECT_STREQ(detail.texName.GetName(), "_Detail");
    EXPECT_TRUE(detail.hasConstantColor);
    EXPECT_STREQ(detail.constantColor.name.GetName(), "_Color");
    EXPECT_EQ(detail.combColor, 0x01000102u);
    EXPECT_STREQ(pass->GetTextureStages()[0].matrixName.GetName(), "_Rot");

    std::vector<std::string> names;
    for (FastPropertyName name : used)
        names.push_back(name.GetName());
    // Names from the pass state come first, then those of the texture stages in stage order. The
    // fog names are listed though the text sets no fog, while the stage textures _MainTex and
    // _Detail are not listed.
    const std::vector<std::string> expected = {"_Cutoff", "_Green", "ilvar_FogStart", "ilvar_FogEnd", "ilvar_FogDensity",
                                               "ilvar_FogColor", "_Rot", "_Color"};
    EXPECT_EQ(names, expected);
    pass->Release();
}

// The subshader keeps its passes' names, once each, in order of first use; a fallback's copy too.
TEST_F(ShaderAssemblyTest, SubShadersKeepTheNamesTheirPassesUse)
{
    Name("Base", "Shader \"Base\" { SubShader { Pass { Color [_Tint] } } }");
    IntShader* shader = Compile("Shader \"S\" { SubShader { Pass { Color [_Tint] } "
                                "Pass { AlphaTest Greater [_Cutoff] SetTexture [_MainTex] { ConstantColor [_Tint] "
                                "combine texture * constant } } } Fallback \"Base\" }");
    ASSERT_NE(shader, nullptr) << Messages(errors);
    ASSERT_EQ(shader->GetSubShaders().size(), 2u);
    auto names = [](const SubShader& subShader) {
        std::vector<std::string> text;
        for (FastPropertyName name : subShader.GetUsedProperties())
            text.push_back(name.GetName());
        return text;
    };
    // _Tint is used by both passes but stands once, where the first pass put it. The first pass
    // also brings the fog names, so the second adds only _Cutoff.
    EXPECT_EQ(names(*shader->GetSubShaders()[0]), (std::vector<std::string>{"_Tint", "ilvar_FogStart", "ilvar_FogEnd", "ilvar_FogDensity", "ilvar_FogColor", "_Cutoff"}));
    const std::vector<std::string> fallback = names(*shader->GetSubShaders()[1]);
    EXPECT_NE(std::find(fallback.begin(), fallback.end(), "_Tint"), fallback.end());
    delete shader;
}

TEST_F(ShaderAssemblyTest, NativeShadowVariantsNeedTheDeviceCapability)
{
    // This device lives on the stack while the global pointer refers to it, so the recorder must
    // be set again before the test ends.
    AnyProgramDevice anyProgram;
    SetGfxDevice(&anyProgram);
    // The doubled backslash puts a backslash and an n into the shader text, not a line break.
    const std::string text = "Shader \"Shadows\" { SubShader { Pass { Program \"vp\" {\n"
                             " SubProgram \"gles \" { Keywords { \"SHADOWS_NATIVE\" } \"!!GLES\\nnative\" }\n"
                             " SubProgram \"gles \" { Keywords { \"SHADOWS_DEPTH\" } Vector 3 [_V] Matrix 4 [_M] SetTexture [_T] 2D "
                             "SetBuffer 1 [_B] \"!!GLES\\ndepth\" } } } } }";
    const ParserProgram& parsedProgram = *ParseFirstPass(text).programs[kShaderVertex];
    for (bool native : {false, true})
    {
        // Without the capability the SHADOWS_NATIVE variant is left out, so the depth variant is
        // index 0 of 1; with it, the depth variant is index 1 of 2. Both rounds build from the
        // same parsed program.
        gGraphicsCaps.hasNativeShadowMap = native;
        Program* program = BuildProgram(parsedProgram, errors);
        ASSERT_EQ(program->GetVariantCount(), native ? 2 : 1) << native;
        SubProgram& depth = *program->GetVariant(native ? 1 : 0);
        EXPECT_TRUE(program->GetVariantKeywords(native ? 1 : 0).IsEnabled(ShaderKeywords::GetKeywordIndex("SHADOWS_DEPTH")));
        // The Vector and the Matrix both count as value parameters, hence 2.
        EXPECT_EQ(depth.GetParams().GetValueParams().size(), 2u);
        EXPECT_EQ(depth.GetParams().GetTextureParams().size(), 1u);
        EXPECT_EQ(depth.GetParams().GetBufferParams().size(), 1u);
        // No bindings were given: the variant binds the vertex position.
        EXPECT_EQ(depth.GetChannels().GetSourceForTarget(kVertexCompVertex), kShaderChannelVertex);
        program->Release();
    }
    SetGfxDevice(&Recorder());
    EXPECT_EQ(Messages(errors), "");
}
} // namespace
