/*
 * Parses small shader texts and checks the resulting tree, the recorded messages and the state
 * left behind. Parse bundles the tree with its error list. A syntax error gives a null tree, while
 * a bad channel binding or a duplicate program is recorded and still leaves a tree, so tests check
 * the two separately. The keyword table and the current shader name are global and outlive a
 * parse, so tests that depend on them reset or seed them first. Render state flows from the root
 * through categories and subshaders into each pass, and a pass holds the state in force where it
 * stands in the text.
 */
#include "External/quorsel/Library/ParseDriver.h"
#include "External/quorsel/Library/ParseTree.h"
#include "Runtime/GfxDevice/ShaderErrors.h"
#include "Runtime/Shaders/QuorselGlobals.h"
#include "Runtime/Shaders/ShaderKeywords.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

namespace
{
using namespace Quorsel;

// Renderer code of the OpenGL ES 2.0 device.
const int kGLES20 = 8;

// A null shader means that the parse failed. The errors say why, but they can also be filled when
// a tree was built.
struct Parsed
{
    std::unique_ptr<ParserShader> shader;
    ShaderErrors errors;
};

std::unique_ptr<Parsed> Parse(const std::string& text, int platform = kGLES20)
{
    std::unique_ptr<Parsed> parsed = std::make_unique<Parsed>();
    parsed->shader = ParseShaderText(text.data(), text.size(), platform, parsed->errors);
    return parsed;
}

// Prints one line per record, in the list's own order, so a single string comparison checks order,
// line, severity, text and count together.
std::string Messages(const ShaderErrors& errors)
{
    std::string text;
    for (const ShaderErrors::ShaderError& error : errors.GetErrors())
        text += std::to_string(error.line) + (error.warning ? " warning: " : " error: ") + error.message + "\n";
    return text;
}

// The indexes go through at, which throws on a missing subshader or pass instead of reading past
// the end. The cast is valid for ordinary passes only; for a grab or use pass the caller must
// check kind and cast to that type.
const ParserPass& PassOf(const Parsed& parsed, size_t subShader, size_t pass)
{
    return static_cast<const ParserPass&>(*parsed.shader->subShaders.at(subShader)->passes.at(pass));
}

// A shader with one pass whose body is given.
std::string OnePass(const std::string& body)
{
    return "Shader \"S\" { SubShader { Pass { " + body + " } } }";
}

// Tag names and values are both stored as ids, so the result is compared with the id of the
// expected value, not with its text. An absent tag gives -1.
int TagValue(const ParserTagMap& tags, const char* name)
{
    const auto found = tags.find(GetShaderTagID(name));
    return found != tags.end() ? found->second : -1;
}

TEST(QuorselParser, TheSmallestShaderHasNoSubShaders)
{
    std::unique_ptr<Parsed> parsed = Parse("Shader \"Minimal\" {}");
    ASSERT_NE(parsed->shader, nullptr) << Messages(parsed->errors);
    EXPECT_EQ(parsed->shader->name, "Minimal");
    EXPECT_TRUE(parsed->shader->subShaders.empty());
    EXPECT_TRUE(parsed->errors.GetErrors().empty());
    // The name stays readable through this global after the parse has returned.
    EXPECT_EQ(GetCurrentShaderName(), "Minimal");
}

TEST(QuorselParser, SyntaxErrorsStopTheParseAtTheirLine)
{
    // A subshader needs at least one pass, and state commands may stand before or between passes
    // but not after the last one. The same holds for a category and its subshaders. The line is
    // that of the token the parser could not accept, so a text property error on the second line
    // counts as 2.
    const struct
    {
        const char* text;
        int line;
    } cases[] = {
        {"Shader \"A\" { SubShader { } }", 1},
        {"Shader \"A\" {\n SubShader { Pass { } ZWrite Off }\n}", 2},
        {"Shader \"A\" { Category { SubShader { Pass { } } Cull Off } }", 1},
        {"Shader \"A\" { } Pass", 1},
        {"Shader \"A\" { SubShader { Pass { SetTexture [_T] ZWrite Off } } }", 1},
        {"Shader \"A\" {\n\n Fallback 3 }", 3},
        // A texture property without braces leaves the scanner in texture-stage mode, where Color
        // and Range are words.
        {"Shader \"A\" { Properties { _T (\"t\", 2D) = \"white\"\n _C (\"c\", Color) = (1,1,1,1) } }", 2},
        {"Shader \"A\" { Properties { _T (\"t\", 2D) = \"white\"\n _R (\"r\", Range(0, 1)) = 0 } }", 2},
        {"Shader \"A\" { SubShader { Pass { ColorMask Off } } }", 1},
        {"Shader \"A\" { SubShader { Pass { Blend One } } }", 1},
    };
    for (const auto& c : cases)
    {
        std::unique_ptr<Parsed> parsed = Parse(c.text);
        EXPECT_EQ(parsed->shader, nullptr) << c.text;
        // Comparing the whole list also shows that the parse stops at the first syntax error, with
        // no follow-up messages.
        EXPECT_EQ(Messages(parsed->errors), std::to_string(c.line) + " error: Parse error: syntax error\n") << c.text;
    }
}

TEST(QuorselParser, TexturePropertiesWithoutBracesStillLetFloatsAndVectorsFollow)
{
    // Float is still a keyword in texture-stage mode, which lets the second property parse. The
    // pass then uses Color, a main-mode keyword, so the text is accepted only if the scanner has
    // left texture-stage mode by that point.
    std::unique_ptr<Parsed> parsed = Parse("Shader \"A\" { Properties { _T (\"t\", 2D) = \"white\" _F (\"f\", Float) = 2 "
                                           "_V (\"v\", Vector) = (1,2,3,4) } SubShader { Pass { Color (1,1,1) } } }");
    ASSERT_NE(parsed->shader, nullptr) << Messages(parsed->errors);
    ASSERT_EQ(parsed->shader->properties.size(), 3u);
    EXPECT_EQ(parsed->shader->properties[1].values[0], 2.0f);
    EXPECT_EQ(parsed->shader->properties[2].type, ParserProperty::kVector);
}

TEST(QuorselParser, PropertyForms)
{
    std::unique_ptr<Parsed> parsed = Parse(
        "Shader \"P\" { Properties {\n"
        " [HideInInspector] [Other] _Color (\"Main\", Color) = (0.5, 1, 0, 0.25)\n"
        " [hideininspector] _Vec (\"Vec\", Float) = (1, 2, 3)\n"
        " [Other] _Shine (\"Shine\", Float) = 0.5\n"
        " _Cut (\"Cut\", Range (0.2, 0.9)) = 0.5\n"
        " _Cube (\"Cube\", Cube) = \"grey\" { 2D TexGen CubeReflect Matrix [_M] LightmapMode }\n"
        " _Main (\"Tex\", 2D) = \"white\" {}\n"
        "} }");
    ASSERT_NE(parsed->shader, nullptr) << Messages(parsed->errors);
    const std::vector<ParserProperty>& properties = parsed->shader->properties;
    ASSERT_EQ(properties.size(), 6u);
    // The form of the value decides the type: _Vec is declared Float but has three numbers in
    // parentheses, so it becomes a vector with 1 as its fourth component. HideInInspector sets
    // flag 1 in any letter case, and other attributes set nothing. A range keeps its default first
    // and its limits after it, here 0.5, 0.2 and 0.9.
    const struct
    {
        const char* name;
        int type;
        int flags;
        float values[4];
    } cases[] = {
        {"_Color", ParserProperty::kColor, 1, {0.5f, 1, 0, 0.25f}},
        {"_Vec", ParserProperty::kVector, 1, {1, 2, 3, 1}},
        {"_Shine", ParserProperty::kFloat, 0, {0.5f, 0, 0, 0}},
        {"_Cut", ParserProperty::kRange, 0, {0.5f, 0.2f, 0.9f, 0}},
    };
    // The table covers the four numeric properties; the two textures at indexes 4 and 5 are
    // checked on their own below.
    for (size_t i = 0; i < 4; ++i)
    {
        EXPECT_EQ(properties[i].name, cases[i].name);
        EXPECT_EQ(properties[i].type, cases[i].type) << cases[i].name;
        EXPECT_EQ(properties[i].flags, cases[i].flags) << cases[i].name;
        for (int k = 0; k < 4; ++k)
            EXPECT_FLOAT_EQ(properties[i].values[k], cases[i].values[k]) << cases[i].name << " " << k;
    }
    EXPECT_EQ(properties[4].type, ParserProperty::kTexture);
    // The dimension comes from the declared type. The 2D inside the braces is accepted but does
    // not change Cube.
    EXPECT_EQ(properties[4].dimension, kTexDimCUBE);
    EXPECT_EQ(properties[4].texGen, kTexGenCubeReflect);
    EXPECT_EQ(properties[4].matrixName, "_M");
    EXPECT_EQ(properties[4].defaultTextureName, "grey");
    EXPECT_EQ(properties[5].dimension, kTexDim2D);
    EXPECT_EQ(properties[5].description, "Tex");
}

TEST(QuorselParser, StateIsInheritedFromEnclosingBlocks)
{
    std::unique_ptr<Parsed> parsed = Parse("Shader \"S\" { Category { Cull Front Tags { \"Queue\" = \"Transparent\" }\n"
                                           "  SubShader { Tags { \"Queue\" = \"Geometry\" \"Other\" = \"A\" \"Other\" = \"B\" } LOD 150.9\n"
                                           "    Pass { Name \"base\" } ZWrite Off Pass { Cull Back } }\n"
                                           "  SubShader { LOD -2.5 Pass { } } }\n"
                                           " SubShader { Pass { } } }");
    ASSERT_NE(parsed->shader, nullptr) << Messages(parsed->errors);
    ASSERT_EQ(parsed->shader->subShaders.size(), 3u);
    const ParserSubShader& first = *parsed->shader->subShaders[0];
    // A tag already set by an enclosing block wins, so the subshader's Geometry does not replace
    // the category's Transparent. Inside one Tags block the later entry wins, which makes Other
    // end up as B.
    EXPECT_EQ(TagValue(first.tags, "Queue"), GetShaderTagID("Transparent"));
    EXPECT_EQ(TagValue(first.tags, "Other"), GetShaderTagID("B"));
    // The level is cut toward zero, so 150.9 becomes 150 and the -2.5 of the next subshader
    // becomes -2.
    EXPECT_EQ(first.lod, 150);
    EXPECT_EQ(parsed->shader->subShaders[1]->lod, -2);

    const ParserPass& a = PassOf(*parsed, 0, 0);
    const ParserPass& b = PassOf(*parsed, 0, 1);
    // Pass names are stored in upper case.
    EXPECT_EQ(a.state.name, "BASE");
    EXPECT_EQ(a.state.cullMode, kCullFront);
    // ZWrite Off comes after this pass in the text, so it reaches the second pass but not this
    // one.
    EXPECT_TRUE(a.state.zWrite);
    EXPECT_EQ(b.state.cullMode, kCullBack);
    EXPECT_FALSE(b.state.zWrite);
    // A name belongs to its own pass and is not handed on to the next, unlike the tags, which
    // still come from the category.
    EXPECT_EQ(b.state.name, "");
    EXPECT_EQ(TagValue(b.state.tags, "Queue"), GetShaderTagID("Transparent"));
    EXPECT_EQ(PassOf(*parsed, 1, 0).state.cullMode, kCullFront);
    // Outside the category the root state holds again.
    const ParserPass& outside = PassOf(*parsed, 2, 0);
    EXPECT_EQ(outside.state.cullMode, kCullBack);
    EXPECT_TRUE(outside.state.tags.empty());
}

TEST(QuorselParser, RootStateAndFogDefaults)
{
    std::unique_ptr<Parsed> parsed = Parse(OnePass("") );
    ASSERT_NE(parsed->shader, nullptr);
    const ParserState& state = PassOf(*parsed, 0, 0).state;
    EXPECT_EQ(state.zTest, kFuncLEqual);
    EXPECT_EQ(state.alphaTest, kFuncDisabled);
    EXPECT_EQ(state.cullMode, kCullBack);
    EXPECT_TRUE(state.zWrite);
    // All four channels are written: 8 + 4 + 2 + 1. The blend factors below are One and Zero, so
    // the source replaces the target.
    EXPECT_EQ(state.colorMask, 15);
    EXPECT_EQ(state.srcBlend, 1);
    EXPECT_EQ(state.dstBlend, 0);
    EXPECT_EQ(state.color.components[3].value, 1.0f);
    // The value of the word Global. With it the fog fields are not numbers but names, to be looked
    // up later among the built-in values.
    EXPECT_EQ(state.fogMode, -1);
    EXPECT_STREQ(state.fogStart.name.GetName(), "ilvar_FogStart");
    EXPECT_STREQ(state.fogEnd.name.GetName(), "ilvar_FogEnd");
    EXPECT_STREQ(state.fogDensity.name.GetName(), "ilvar_FogDensity");
    EXPECT_STREQ(state.fogColor.wholeName.GetName(), "ilvar_FogColor");

    // A fog block that sets some fields keeps the others.
    parsed = Parse(OnePass("Fog { Mode Linear Range 1, [_End] }"));
    ASSERT_NE(parsed->shader, nullptr) << Messages(parsed->errors);
    // Assigning to parsed has freed the first tree, so state now dangles and the checks below need
    // this new reference.
    const ParserState& fog = PassOf(*parsed, 0, 0).state;
    EXPECT_EQ(fog.fogMode, kFogLinear);
    EXPECT_EQ(fog.fogStart.value, 1.0f);
    // A literal number clears the built-in name, and a bracketed name replaces it. Density was not
    // mentioned, so it keeps its default name.
    EXPECT_FALSE(fog.fogStart.name.IsValid());
    EXPECT_STREQ(fog.fogEnd.name.GetName(), "_End");
    EXPECT_STREQ(fog.fogDensity.name.GetName(), "ilvar_FogDensity");
}

TEST(QuorselParser, RenderStateCommands)
{
    // Without a comma the alpha factors copy the colour factors. Blend Off restores 1 and 0 for
    // both pairs, even after another Blend in the same pass.
    const struct
    {
        const char* body;
        int src, dst, srcAlpha, dstAlpha;
    } blends[] = {
        {"Blend SrcAlpha OneMinusSrcAlpha, Zero One", 5, 10, 0, 1},
        {"Blend One One", 1, 1, 1, 1},
        {"Blend DstColor Zero Blend Off", 1, 0, 1, 0},
    };
    for (const auto& c : blends)
    {
        std::unique_ptr<Parsed> parsed = Parse(OnePass(c.body));
        ASSERT_NE(parsed->shader, nullptr) << c.body << Messages(parsed->errors);
        const ParserState& state = PassOf(*parsed, 0, 0).state;
        EXPECT_EQ(state.srcBlend, c.src) << c.body;
        EXPECT_EQ(state.dstBlend, c.dst) << c.body;
        EXPECT_EQ(state.srcBlendAlpha, c.srcAlpha) << c.body;
        EXPECT_EQ(state.dstBlendAlpha, c.dstAlpha) << c.body;
    }

    std::unique_ptr<Parsed> parsed =
        Parse(OnePass("ZTest Greater AlphaTest GEqual [_Cutoff] ColorMask RB Lighting On SeparateSpecular True AlphaToMask On "
                      "ColorMaterial AmbientAndDiffuse BlendOp RevSub, Max Offset -1, 2.5 Color [_Tint] "
                      "Material { Diffuse (1, 0.5, 0) Shininess [_Shininess] }"));
    ASSERT_NE(parsed->shader, nullptr) << Messages(parsed->errors);
    const ParserState& state = PassOf(*parsed, 0, 0).state;
    EXPECT_EQ(state.zTest, kFuncGreater);
    EXPECT_EQ(state.alphaTest, kFuncGEqual);
    EXPECT_STREQ(state.alphaRef.name.GetName(), "_Cutoff");
    // R is 8 and B is 2.
    EXPECT_EQ(state.colorMask, 10);
    EXPECT_TRUE(state.lighting);
    EXPECT_TRUE(state.separateSpecular);
    EXPECT_TRUE(state.alphaToMask);
    EXPECT_EQ(state.colorMaterial, 2);
    EXPECT_EQ(state.blendOp, kBlendOpRevSub);
    // The word after the comma sets the alpha operation alone; the one before it sets the colour
    // operation.
    EXPECT_EQ(state.blendOpAlpha, kBlendOpMax);
    EXPECT_EQ(state.offsetFactor, -1.0f);
    EXPECT_EQ(state.offsetUnits, 2.5f);
    // A colour given as one property is stored under wholeName, while a colour in parentheses
    // fills the components one by one.
    EXPECT_STREQ(state.color.wholeName.GetName(), "_Tint");
    EXPECT_EQ(state.diffuse.components[1].value, 0.5f);
    // The text gives three numbers, and the missing alpha becomes 1.
    EXPECT_EQ(state.diffuse.components[3].value, 1.0f);
    EXPECT_STREQ(state.shininess.name.GetName(), "_Shininess");
}

TEST(QuorselParser, CombinerWords)
{
    // The top byte is the scale: 1, 2 for Double or 4 for Quad. The next holds the first source.
    // With three sources the third byte joins operation bits to the second source and the last
    // byte is the third source. For example, "texture * primary alpha + constant Quad" gives 04,
    // 01, A7 (A0 plus 7) and 02. A leading "One -" adds 8 to its source, so One - Texture has 09.
    // With no comma both words are equal.
    const struct
    {
        const char* combine;
        UInt32 color;
        UInt32 alpha;
    } cases[] = {
        {"texture * primary Double", 0x02010103, 0x02010103},
        {"Previous Lerp(Texture) Constant", 0x01008102, 0x01008102},
        {"One - Texture", 0x01090000, 0x01090000},
        {"Texture, Previous", 0x01010000, 0x01040004},
        {"texture * primary alpha + constant Quad", 0x0401A702, 0x0401A702},
        {"texture * previous + - One - constant", 0x0101C00A, 0x0101C00A},
        {"texture * previous - constant", 0x0101E002, 0x0101E002},
        {"texture + - previous", 0x01010300, 0x01010300},
        {"texture dot3rgba primary", 0x01010703, 0x01010703},
    };
    for (const auto& c : cases)
    {
        const std::string body = std::string("SetTexture [_MainTex] { combine ") + c.combine + " }";
        std::unique_ptr<Parsed> parsed = Parse(OnePass(body));
        ASSERT_NE(parsed->shader, nullptr) << c.combine << Messages(parsed->errors);
        const ParserTextureStage& stage = PassOf(*parsed, 0, 0).stages.at(0);
        EXPECT_EQ(stage.colorCombiner, c.color) << std::hex << c.combine;
        EXPECT_EQ(stage.alphaCombiner, c.alpha) << std::hex << c.combine;
    }

    std::unique_ptr<Parsed> parsed =
        Parse(OnePass("SetTexture [_A] SetTexture [_B] { constantColor (1,0,1,1) Matrix [_Rot] combine constant }"));
    ASSERT_NE(parsed->shader, nullptr) << Messages(parsed->errors);
    const std::vector<ParserTextureStage>& stages = PassOf(*parsed, 0, 0).stages;
    ASSERT_EQ(stages.size(), 2u);
    // A stage without braces uses the texture alone. The colour word matches that of a written
    // Texture, and the alpha word takes source 5, which is texture's 1 plus 4 for its alpha.
    EXPECT_EQ(stages[0].colorCombiner, 0x01010000u);
    EXPECT_EQ(stages[0].alphaCombiner, 0x01050004u);
    EXPECT_FALSE(stages[0].hasConstantColor);
    EXPECT_TRUE(stages[1].hasConstantColor);
    EXPECT_EQ(stages[1].constantColor.components[2].value, 1.0f);
    EXPECT_STREQ(stages[1].matrixName.GetName(), "_Rot");
    EXPECT_EQ(stages[1].colorCombiner, 0x01020000u);
}

TEST(QuorselParser, ChannelBindingsAreValidated)
{
    std::unique_ptr<Parsed> parsed = Parse("Shader \"B\" { SubShader {\n BindChannels { Bind \"vertex\", vertex Bind \"normal\", "
                                           "texcoord1 Bind \"texcoord1\", texcoord1 Bind \"blah\", attr3 }\n Pass { } } }");
    ASSERT_NE(parsed->shader, nullptr);
    EXPECT_EQ(Messages(parsed->errors), "0 error: Invalid channel binding (1 to 6)\n");
    const ParserChannelAssigns& channels = PassOf(*parsed, 0, 0).state.channels;
    EXPECT_EQ(channels.sources[kVertexCompVertex], kShaderChannelVertex);
    EXPECT_EQ(channels.sources[6], kShaderChannelTexCoord1);
    // An unknown source name leaves -1 in its target, here attr3 at index 16. The target still
    // counts in targetMask, but nothing is added to sourceMask for it. Bit 6 is set by the valid
    // texcoord1 binding that follows the refused one.
    EXPECT_EQ(channels.sources[16], -1);
    EXPECT_EQ(channels.targetMask, (1u << 1) | (1u << 6) | (1u << 16));
    EXPECT_EQ(channels.sourceMask, (1u << kShaderChannelVertex) | (1u << kShaderChannelTexCoord1));
}

TEST(QuorselParser, ProgramsFillTheSlotsOfTheirPass)
{
    // A fresh keyword table: the check below enters the skipped name itself, so a run before in
    // the process (or a full table) would find it stored.
    ShaderKeywords::Cleanup();
    std::unique_ptr<Parsed> parsed = Parse("Shader \"P\" { SubShader { Pass {\n"
                                           " Program \"vp\" { SubProgram { \"first\" } }\n"
                                           " Program \"vp\" { SubProgram \"gles \" { \"second\" Keywords { \"SPOT\" \"FOG_X\" }\n"
                                           "   Float 2.7 [_A] Vector 3 [_B] ConstBuffer \"cb\" 64 Vector 4 [_C] 2 Matrix 5 [_D] 3\n"
                                           "   BindCB \"cb\" 1 SetBuffer 2 [_Buf] Bind \"texcoord\" texcoord0\n"
                                           "   SetTexture [_T0] 2D SetTexture 4 [_T1] Cube SetTexture 5 [_T2] 3D 7 }\n"
                                           "   SubProgram \"d3d9 \" { \"skipped\" Keywords { \"SKIPPED_ONLY\" } } }\n"
                                           " Program \"VP\" { }\n"
                                           "} } }");
    ASSERT_NE(parsed->shader, nullptr);
    // The messages carry the lines where the second and third program blocks end. Neither one
    // stops the parse.
    EXPECT_EQ(Messages(parsed->errors), "7 error: Shader program of type 'vp' already exists\n"
                                        "8 error: Shader program had errors\n");
    const ParserPass& pass = PassOf(*parsed, 0, 0);
    ASSERT_NE(pass.programs[kShaderVertex], nullptr);
    EXPECT_EQ(pass.programs[kShaderFragment], nullptr);
    const std::vector<std::unique_ptr<ParserSubProgram>>& subPrograms = pass.programs[kShaderVertex]->subPrograms;
    // The second block replaced the first, so "second" is what remains. Its other subprogram is
    // for d3d9 and is skipped on this platform.
    ASSERT_EQ(subPrograms.size(), 1u);
    const ParserSubProgram& sub = *subPrograms[0];
    EXPECT_EQ(sub.text, "second");
    EXPECT_TRUE(sub.GetKeywords().IsEnabled(ShaderKeywords::GetKeywordIndex("SPOT")));
    EXPECT_TRUE(sub.GetKeywords().IsEnabled(ShaderKeywords::GetKeywordIndex("FOG_X")));
    ASSERT_EQ(sub.values.size(), 2u);
    // The index 2.7 is cut to 2. The count is the number of components: 1 for Float and 4 for
    // Vector.
    EXPECT_EQ(sub.values[0].index, 2);
    EXPECT_EQ(sub.values[0].count, 1);
    EXPECT_EQ(sub.values[1].count, 4);
    ASSERT_EQ(sub.constantBuffers.size(), 1u);
    EXPECT_EQ(sub.constantBuffers[0].size, 64);
    // Values listed after ConstBuffer belong to that buffer, not to the subprogram, which is why
    // sub.values has two entries and sub.matrices is empty. Here the count is the number written
    // after the name.
    ASSERT_EQ(sub.constantBuffers[0].values.size(), 1u);
    EXPECT_EQ(sub.constantBuffers[0].values[0].count, 2);
    ASSERT_EQ(sub.constantBuffers[0].matrices.size(), 1u);
    EXPECT_EQ(sub.constantBuffers[0].matrices[0].count, 3);
    EXPECT_TRUE(sub.matrices.empty());
    EXPECT_EQ(sub.constantBufferBindings.at(0).index, 1);
    EXPECT_EQ(sub.bufferBindings.at(0).name, "_Buf");
    EXPECT_EQ(sub.channels.sources[kVertexCompTexCoord0], kShaderChannelTexCoord0);
    ASSERT_EQ(sub.textures.size(), 3u);
    // Columns are index, sampler and dimension. With no number the texture takes index 0, and with
    // no trailing number the sampler equals the index, so only _T2 has different ones: 5 and 7.
    const int expected[3][3] = {{0, 0, kTexDim2D}, {4, 4, kTexDimCUBE}, {5, 7, kTexDim3D}};
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(sub.textures[i].index, expected[i][0]) << i;
        EXPECT_EQ(sub.textures[i].samplerIndex, expected[i][1]) << i;
        EXPECT_EQ(sub.textures[i].dimension, expected[i][2]) << i;
    }
    // A skipped subprogram's keywords are not entered in the keyword table.
    const int keywordCount = ShaderKeywords::GetKeywordCount();
    EXPECT_EQ(ShaderKeywords::GetKeywordIndex("SKIPPED_ONLY"), keywordCount);
    ShaderKeywords::Cleanup();
}

TEST(QuorselParser, KeywordsBeyondTheTableSetNothing)
{
    // A fresh table, its built-in names entered by the first lookup: filler i takes index i.
    ShaderKeywords::Cleanup();
    (void)ShaderKeywords::GetKeywordIndex("SPOT");
    // The table has to be full before SetKeywords runs, otherwise ONE_TOO_MANY would be given an
    // index and set a bit.
    for (int i = ShaderKeywords::GetKeywordCount(); i < kMaxShaderKeywords; ++i)
        ShaderKeywords::GetKeywordIndex("FILLER_" + std::to_string(i));
    ASSERT_EQ(ShaderKeywords::GetKeywordCount(), kMaxShaderKeywords);
    ParserSubProgram subProgram;
    subProgram.SetKeywords({"ONE_TOO_MANY", "SPOT", "FILLER_63"});
    // Indexes below 32 go to the low word and the rest to the high word. FILLER_63 has index 63,
    // so it is bit 63 - 32 = 31 of the high word. The name that found no room sets no bit in
    // either.
    EXPECT_EQ(subProgram.keywordsLow, 1u << ShaderKeywords::GetKeywordIndex("SPOT"));
    EXPECT_EQ(subProgram.keywordsHigh, 1u << 31);
    // Left full, the table would refuse the new keywords of whichever test runs next.
    ShaderKeywords::Cleanup();
}

TEST(QuorselParser, SubProgramPlatforms)
{
    // The trailing space is part of the match: "glesdesktop " does not contain "gles ", so
    // platform 8 skips it, while "opengl gles " does and is kept. Case matters as well. A
    // subprogram without a platform name is never skipped.
    const struct
    {
        int platform;
        const char* name;
        bool skipped;
    } cases[] = {
        {8, "gles ", false},        {8, "glesdesktop ", true}, {8, "opengl gles ", false}, {8, "GLES ", true},
        {10, "gles ", true},        {10, "glesdesktop ", false}, {5, "gles ", true},      {5, nullptr, false},
        {7, "d3d9 ", false},        {4, "anything", false},    {0, "opengl", false},       {1, "opengl", true},
        {42, "whatever", false},    {8, nullptr, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsSubProgramPlatformSkipped(c.platform, c.name), c.skipped) << c.platform << " " << (c.name ? c.name : "(none)");

    const std::string text = "Shader \"P\" { SubShader { Pass { Program \"fp\" { SubProgram \"gles \" { \"a\" } "
                             "SubProgram \"glesdesktop \" { \"b\" } SubProgram { \"c\" } } } } }";
    // The texts of the kept subprograms in source order. Platform 8 drops b and gives "ac",
    // platform 5 drops both named ones, and platform 7 keeps all three.
    const struct
    {
        int platform;
        const char* texts;
    } programs[] = {{8, "ac"}, {5, "c"}, {10, "bc"}, {7, "abc"}};
    for (const auto& c : programs)
    {
        std::unique_ptr<Parsed> parsed = Parse(text, c.platform);
        ASSERT_NE(parsed->shader, nullptr);
        std::string texts;
        for (const auto& sub : PassOf(*parsed, 0, 0).programs[kShaderFragment]->subPrograms)
            texts += sub->text;
        EXPECT_EQ(texts, c.texts) << c.platform;
    }
}

TEST(QuorselParser, ShaderItemsAndGrabAndUsePasses)
{
    std::unique_ptr<Parsed> parsed = Parse("Shader \"Items\" { SubShader { GrabPass { Name \"grab\" \"_Grab\" Tags { \"A\" = \"1\" } "
                                           "Tags { \"A\" = \"2\" } } UsePass \"Other/BASE\" }\n"
                                           " Dependency \"Base\" = \"Diffuse\" CustomEditor \"Ed\" Fallback \"Diffuse\", 2 }");
    ASSERT_NE(parsed->shader, nullptr) << Messages(parsed->errors);
    const ParserShader& shader = *parsed->shader;
    // The number after the comma in Fallback is accepted and does not become part of the name.
    EXPECT_EQ(shader.fallbackName, "Diffuse");
    EXPECT_FALSE(shader.fallbackOff);
    EXPECT_EQ(shader.customEditorName, "Ed");
    ASSERT_EQ(shader.dependencies.size(), 1u);
    EXPECT_EQ(shader.dependencies[0].second, "Diffuse");
    const std::vector<std::unique_ptr<ParserBasePass>>& passes = shader.subShaders.at(0)->passes;
    ASSERT_EQ(passes.size(), 2u);
    ASSERT_EQ(passes[0]->kind, ParserBasePass::kGrabPass);
    const ParserGrabPass& grab = static_cast<const ParserGrabPass&>(*passes[0]);
    // The pass name is put in upper case, while a bare string in a grab pass is taken as the
    // texture name and kept as written. The name in UsePass is not changed either.
    EXPECT_EQ(grab.name, "GRAB");
    EXPECT_EQ(grab.textureName, "_Grab");
    // Of two Tags blocks that set the same tag, the first one wins.
    EXPECT_EQ(TagValue(grab.tags, "A"), GetShaderTagID("1"));
    ASSERT_EQ(passes[1]->kind, ParserBasePass::kUsePass);
    EXPECT_EQ(static_cast<const ParserUsePass&>(*passes[1]).name, "Other/BASE");

    parsed = Parse("Shader \"Off\" { Fallback Off }");
    ASSERT_NE(parsed->shader, nullptr);
    EXPECT_TRUE(parsed->shader->fallbackOff);
    EXPECT_TRUE(parsed->shader->fallbackName.empty());
}

TEST(QuorselParser, NumbersSaturateWhenTruncated)
{
    // Numbers have no exponent form, so -1e3 is read as -1 followed by a word, which LOD does not
    // accept. The second text uses plain digits and parses.
    std::unique_ptr<Parsed> parsed = Parse("Shader \"N\" { SubShader { LOD 99999999999999 Pass { } } SubShader { LOD -1e3 Pass { } } }");
    EXPECT_EQ(parsed->shader, nullptr);
    parsed = Parse("Shader \"N\" { SubShader { LOD 99999999999999 Pass { } } SubShader { LOD -99999999999.5 Pass { } } }");
    ASSERT_NE(parsed->shader, nullptr);
    // A level outside the int range is held at the nearest limit instead of wrapping around.
    EXPECT_EQ(parsed->shader->subShaders[0]->lod, INT_MAX);
    EXPECT_EQ(parsed->shader->subShaders[1]->lod, INT_MIN);
}

TEST(QuorselParser, DeeplyNestedCategoriesExhaustTheParseStack)
{
    // The categories are never closed. Running out of stack is reported before the parser reaches
    // the end of the text, so the message is not the usual syntax error.
    std::string text = "Shader \"Deep\" { ";
    for (int i = 0; i < 3000; ++i)
        text += "Category { ";
    std::unique_ptr<Parsed> parsed = Parse(text);
    EXPECT_EQ(parsed->shader, nullptr);
    EXPECT_EQ(Messages(parsed->errors), "1 error: Parse error: memory exhausted\n");

    // Within the budget nesting is fine.
    text = "Shader \"Deep\" { ";
    // A thousand levels fit and three thousand do not. Each level sets Cull Front again, and the
    // pass at the bottom must still see it.
    for (int i = 0; i < 1000; ++i)
        text += "Category { Cull Front ";
    text += "SubShader { Pass { } }";
    for (int i = 0; i < 1000; ++i)
        text += " }";
    text += " }";
    parsed = Parse(text);
    ASSERT_NE(parsed->shader, nullptr) << Messages(parsed->errors);
    EXPECT_EQ(PassOf(*parsed, 0, 0).state.cullMode, kCullFront);
}

TEST(QuorselParseDriver, TheErrorListIsAnOrderedSet)
{
    ShaderErrors errors;
    errors.AddShaderError("b", 5, false);
    errors.AddShaderError("a", 5, true);
    errors.AddShaderError("b", 5, true);
    errors.AddShaderError("b", 2, false);
    errors.AddShaderError("ab", -1, false);
    errors.AddShaderError("a", -1, false, true);
    EXPECT_EQ(Messages(errors), "-1 error: a\n-1 error: ab\n2 error: b\n5 warning: a\n5 error: b\n");
    // Only the record added with the fourth argument true survives.
    errors.RemoveUnkeptShaderErrors();
    EXPECT_EQ(Messages(errors), "-1 error: a\n");

    // The same #warning line twice on one line is one record; on two lines two.
    std::unique_ptr<Parsed> parsed = Parse("Shader \"W\" {\n#warning w\n#warning w\n}");
    ASSERT_NE(parsed->shader, nullptr);
    EXPECT_EQ(Messages(parsed->errors), "2 warning: w\n3 warning: w\n");
    parsed = Parse("Shader \"W\" {\n#line 7\n#warning w\n#line 7\n#warning w\n}");
    EXPECT_EQ(Messages(parsed->errors), "7 warning: w\n");
}

TEST(QuorselParseDriver, TheCurrentShaderNameIsWhatWasReadBeforeAnError)
{
    // Seeds a name that both parses below must overwrite.
    SetCurrentShaderName("Earlier");
    EXPECT_EQ(Parse("Shader \"Broken\" { SubShader { } }")->shader, nullptr);
    EXPECT_EQ(GetCurrentShaderName(), "Broken");
    EXPECT_EQ(Parse("Pass")->shader, nullptr);
    // The text fails before any name is read. The empty result shows that a parse clears the name
    // first and does not leave the one from the parse before.
    EXPECT_EQ(GetCurrentShaderName(), "");
}
} // namespace
