/*
 * Checks how a pass turns its texture stages, fixed function state and programs into vertex
 * channel bindings and device calls. The tests feed passes or bare states with property sheets,
 * blend setups and programs, then compare bit masks, support flags or the calls logged by the
 * recording device; the last one draws a quad and reads a pixel back. Keywords, fog mode and
 * gGraphicsCaps are global: TearDown resets the first two, while the blend test restores the third
 * itself. Passes and programs are given up with Release, not delete.
 */
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Shaders/IntShader.h"
#include "Runtime/Shaders/Program.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/QuorselGlobals.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Tests/GfxDevice/RawGlslProgram.h"
#include "Tests/Shaders/ShaderTestSupport.h"

#include <gtest/gtest.h>

namespace
{
using Quorsel::Pass;
using Quorsel::Program;
using Quorsel::PropertySheet;
using Quorsel::SubProgram;

// Passes the position through untransformed, so a quad given in clip space lands exactly where its
// corners say.
const char kVertexShader[] = "attribute vec4 _glesVertex; void main() { gl_Position = _glesVertex; }";

class PassStateTest : public RecordingDeviceTest
{
protected:
    void TearDown() override
    {
        // Keywords and fog mode outlive the fixture. gtest runs TearDown even after a fatal
        // assertion, so a failed test does not leave its keyword or fog mode to the next one.
        gShaderKeywords.Reset();
        SetGlobalFogMode(kFogDisabled);
        RecordingDeviceTest::TearDown();
    }

    // Names the stages _Tex0, _Tex1 and so on, which lets a test configure a stage by putting a
    // texture of that name in its sheet. The caller owns the returned pass and must release it.
    Pass* NewPassWithStages(int stageCount, bool lighting)
    {
        Pass* pass = new Pass(Pass::kPassNormal);
        pass->GetState().lighting = lighting;
        for (int i = 0; i < stageCount; ++i)
        {
            Quorsel::TextureBinding stage;
            // The temporary string lives until the end of this statement, so its characters are
            // valid while the name is constructed.
            stage.texName = FastPropertyName(("_Tex" + std::to_string(i)).c_str());
            pass->GetTextureStages().push_back(stage);
        }
        return pass;
    }

    // A program of one variant around a raw GLSL program that writes a constant colour.
    Program* NewRawProgram(const char* fragmentShader, RawGlslProgram** outRaw = nullptr)
    {
        RawGlslProgram* raw = new RawGlslProgram(kVertexShader, fragmentShader);
        // A fatal ASSERT needs a function returning void, so a link failure is only reported here,
        // with the log, and the program is still built.
        EXPECT_TRUE(raw->IsLinked()) << raw->GetLog();
        if (outRaw != nullptr)
            *outRaw = raw;
        Program* program = new Program(1);
        // The empty keyword set makes this the variant that needs no keyword.
        program->AddVariant(new SubProgram(raw), ShaderKeywordSet());
        return program;
    }
};

TEST_F(PassStateTest, ChannelsForLightingWithTwoStagesAndTexGen)
{
    PropertySheet sheet;
    Pass* pass = NewPassWithStages(2, true);
    // Returns the mask of source channels and also fills the pass's channel assignments, so it has
    // to run before the targets are checked.
    const UInt32 sources = pass->GetChannels(&sheet);
    const ChannelAssigns& channels = pass->GetChannelAssigns();
    EXPECT_EQ(channels.GetSourceForTarget(kVertexCompVertex), kShaderChannelVertex);
    EXPECT_EQ(channels.GetSourceForTarget(kVertexCompNormal), kShaderChannelNormal);
    EXPECT_EQ(channels.GetSourceForTarget(kVertexCompTexCoord0), kShaderChannelTexCoord0);
    EXPECT_EQ(channels.GetSourceForTarget(static_cast<VertexComponent>(kVertexCompTexCoord0 + 1)), kShaderChannelTexCoord0);
    // Bits are target numbers: 1 for the vertex, 3 for the normal that lighting asks for, 5 and 6
    // for the coordinates of the two stages. That is 2 + 8 + 32 + 64 = 106.
    EXPECT_EQ(channels.GetTargetMap(), (1u << 1) | (1u << 3) | (1u << 5) | (1u << 6));
    // Three source bits against four target bits, because both stages read the first coordinates.
    EXPECT_EQ(sources, (1u << kShaderChannelVertex) | (1u << kShaderChannelNormal) | (1u << kShaderChannelTexCoord0));
    // Target 6 normally takes the second coordinates.
    EXPECT_FALSE(channels.IsDirectlyWired());
    pass->Release();

    // A stage whose texture generates its coordinates from normals needs normals, not coordinates.
    PropertySheet sphereMapped;
    sphereMapped.GetOrCreateTexEnv(FastPropertyName("_Tex0")).texEnv->SetTexGen(kTexGenSphereMap);
    // Lighting is off, so the normal in the result can only come from the sphere map generation.
    Pass* unlit = NewPassWithStages(1, false);
    unlit->GetChannels(&sphereMapped);
    EXPECT_EQ(unlit->GetChannelAssigns().GetTargetMap(), (1u << 1) | (1u << 3));
    unlit->Release();
}

TEST_F(PassStateTest, BindingsFromTheShaderTextExpandTheAllCoordinatesTarget)
{
    PropertySheet sheet;
    sheet.GetOrCreateTexEnv(FastPropertyName("_Tex0"));
    // This stage generates its coordinates, so it must not claim a coordinate target of its own.
    sheet.GetOrCreateTexEnv(FastPropertyName("_Tex1")).texEnv->SetTexGen(kTexGenObject);
    Pass* pass = NewPassWithStages(2, false);
    // Bound before GetChannels, which replaces the general target with one per stage that needs
    // coordinates. Only stage 0 does, so bit 5 is set, bit 6 is not, and the mask is 2 + 32 = 34.
    pass->GetChannelAssigns().Bind(kShaderChannelTexCoord1, kVertexCompTexCoord);
    pass->GetChannels(&sheet);
    const ChannelAssigns& channels = pass->GetChannelAssigns();
    EXPECT_EQ(channels.GetTargetMap(), (1u << 1) | (1u << 5));
    EXPECT_EQ(channels.GetSourceForTarget(kVertexCompTexCoord0), kShaderChannelTexCoord1);
    pass->Release();

    EXPECT_TRUE(ChannelAssigns::IsValidBinding(kShaderChannelColor, kVertexCompColor));
    EXPECT_TRUE(ChannelAssigns::IsValidBinding(kShaderChannelTangent, 9));
    // A normal is accepted for target 20 but refused for the colour below: validity belongs to the
    // pair, not to the source alone.
    EXPECT_TRUE(ChannelAssigns::IsValidBinding(kShaderChannelNormal, 20));
    EXPECT_FALSE(ChannelAssigns::IsValidBinding(kShaderChannelNormal, kVertexCompColor));
    EXPECT_FALSE(ChannelAssigns::IsValidBinding(kShaderChannelVertex, kVertexCompTexCoord0));
}

TEST_F(PassStateTest, ApplyIssuesDeviceCallsInOrder)
{
    GfxDevice& device = GetGfxDevice();
    PropertySheet sheet;
    // The state below refers to these values by name, so the numbers the device receives prove
    // that the sheet was consulted. _Color feeds both the plain colour and the diffuse material.
    sheet.SetVectorValues(FastPropertyName("_Color"), 0.25f, 0.5f, 0.75f, 1.0f);
    sheet.SetFloat(FastPropertyName("_Cutoff"), 0.3f);
    sheet.SetFloat(FastPropertyName("_FogEnd"), 50.0f);

    Pass* pass = NewPassWithStages(1, true);
    ShaderState& state = pass->GetState();
    state.blendState = device.CreateBlendState(GfxBlendState());
    state.depthState = device.CreateDepthState(GfxDepthState());
    state.rasterState = device.CreateRasterState(GfxRasterState());
    state.color.name = FastPropertyName("_Color");
    state.matDiffuse.name = FastPropertyName("_Color");
    state.alphaRef.name = FastPropertyName("_Cutoff");
    state.fogEnd.name = FastPropertyName("_FogEnd");
    state.fogMode = kFogLinear;
    ASSERT_TRUE(pass->IsSupported(&sheet));

    // Drops whatever the set-up and the support check recorded, leaving only the calls made by
    // ApplyPass.
    recorder->ClearRecords();
    EXPECT_EQ(pass->ApplyPass(&sheet), &pass->GetChannelAssigns());
    // Compared as a whole, so a missing, additional or reordered call fails the test.
    const std::vector<std::string> expected = {"EnableFog",     "SetShaders",    "SetFFLighting",  "SetMaterial",
                                               "SetColor",      "SetBlendState", "SetDepthState",  "SetRasterState",
                                               "SetTextureCombiners"};
    std::vector<std::string> calls;
    for (const std::string& call : recorder->calls)
    {
        // Texture calls are left out of the comparison; their number and place are not pinned down
        // here.
        if (call != "SetTexture" && call != "SetTextureTransform")
            calls.push_back(call);
    }
    EXPECT_EQ(calls, expected);
    EXPECT_EQ(recorder->lastColor, ColorRGBAf(0.25f, 0.5f, 0.75f, 1.0f));
    EXPECT_EQ(recorder->lastDiffuse, ColorRGBAf(0.25f, 0.5f, 0.75f, 1.0f));
    EXPECT_FLOAT_EQ(recorder->lastAlphaRef, 0.3f);
    EXPECT_EQ(recorder->lastFog.mode, kFogLinear);
    EXPECT_FLOAT_EQ(recorder->lastFog.end, 50.0f);
    // Nothing in this test sets a density, so 1.0 is what the pass sends by default.
    EXPECT_FLOAT_EQ(recorder->lastFog.density, 1.0f);

    // Unlit, without programs and with the global fog off: no fog, no material.
    state.lighting = false;
    // kFogUnknown defers to the global mode, which is off at this point. After the global mode
    // changes to kFogExp2 below, the same unchanged pass sends that instead.
    state.fogMode = kFogUnknown;
    recorder->ClearRecords();
    pass->ApplyPass(&sheet);
    EXPECT_EQ(recorder->Count("DisableFog"), 1);
    EXPECT_EQ(recorder->Count("SetMaterial"), 0);
    SetGlobalFogMode(kFogExp2);
    recorder->ClearRecords();
    pass->ApplyPass(&sheet);
    EXPECT_EQ(recorder->lastFog.mode, kFogExp2);
    pass->Release();
}

TEST_F(PassStateTest, BlendSetupsNeedTheirCapabilities)
{
    GfxDevice& device = GetGfxDevice();
    // Put back at the end of the test. Only EXPECT is used in between, since an ASSERT would
    // return early and leave the reduced capabilities to later tests.
    const GraphicsCaps saved = gGraphicsCaps;
    gGraphicsCaps.hasSelfBlendFactors = false;
    gGraphicsCaps.hasSeparateAlphaBlend = false;
    gGraphicsCaps.hasBlendSubtract = false;
    gGraphicsCaps.hasBlendMinMax = false;
    // The first row needs none of the four capabilities. Rows two and three multiply a colour by a
    // factor taken from itself, row four has a source factor of one for colour but zero for alpha,
    // and the last two use reverse subtract and max. Each refused row thus depends on one missing
    // capability.
    const struct
    {
        int src, dst, srcAlpha, dstAlpha, op, opAlpha;
        bool supported;
    } cases[] = {
        {kBlendSrcAlpha, kBlendOneMinusSrcAlpha, kBlendSrcAlpha, kBlendOneMinusSrcAlpha, kBlendOpAdd, kBlendOpAdd, true},
        {kBlendSrcColor, kBlendZero, kBlendSrcColor, kBlendZero, kBlendOpAdd, kBlendOpAdd, false},
        {kBlendOne, kBlendOneMinusDstColor, kBlendOne, kBlendOneMinusDstColor, kBlendOpAdd, kBlendOpAdd, false},
        {kBlendOne, kBlendOne, kBlendZero, kBlendOne, kBlendOpAdd, kBlendOpAdd, false},
        {kBlendOne, kBlendOne, kBlendOne, kBlendOne, kBlendOpRevSub, kBlendOpRevSub, false},
        {kBlendOne, kBlendOne, kBlendOne, kBlendOne, kBlendOpMax, kBlendOpMax, false},
    };
    for (const auto& c : cases)
    {
        GfxBlendState blend;
        blend.srcBlend = c.src;
        blend.dstBlend = c.dst;
        blend.srcBlendAlpha = c.srcAlpha;
        blend.dstBlendAlpha = c.dstAlpha;
        blend.blendOp = c.op;
        blend.blendOpAlpha = c.opAlpha;
        ShaderState state;
        state.blendState = device.CreateBlendState(blend);
        EXPECT_EQ(state.IsSupported(), c.supported) << c.src << " " << c.dst << " " << c.op;
    }
    gGraphicsCaps = saved;
}

TEST_F(PassStateTest, ProgramsWithoutWorkingVariantsMakeTheStateUnsupported)
{
    ShaderState state;
    // Setting no program is not an error: the result is 0 and the state stays supported.
    EXPECT_EQ(state.SetProgram(kShaderVertex, nullptr), 0u);
    EXPECT_TRUE(state.IsSupported());
    Program* failing = new Program(1);
    failing->AddVariant(new SubProgram(static_cast<GpuProgram*>(nullptr)), ShaderKeywordSet());
    EXPECT_FALSE(failing->IsSupported());
    EXPECT_EQ(state.SetProgram(kShaderVertex, failing), 0u);
    // The slot is empty, as it was after the null program, yet the state is now unsupported. A
    // failed program is therefore told apart from none at all.
    EXPECT_FALSE(state.IsSupported());
    EXPECT_FALSE(state.HasProgram(kShaderVertex));
    failing->Release();

    // A held program lives until the state lets it go.
    Program* working = NewRawProgram("void main() { gl_FragColor = vec4(1.0); }");
    ShaderState holder;
    holder.SetProgram(kShaderVertex, working);
    // The count is 1 after new, 2 once the state holds the program, and 1 again after the Release
    // below. From then on the program is reached through the holder.
    EXPECT_EQ(working->GetRefCount(), 2);
    working->Release();
    EXPECT_EQ(holder.GetProgram(kShaderVertex)->GetRefCount(), 1);
}

TEST_F(PassStateTest, PassDrawnOnTheDeviceWithARawProgram)
{
    GfxDevice& device = GetGfxDevice();
    // Two variants: green by default, blue with the keyword on.
    RawGlslProgram* green = new RawGlslProgram(kVertexShader, "void main() { gl_FragColor = vec4(0.0, 1.0, 0.0, 1.0); }");
    RawGlslProgram* blue = new RawGlslProgram(kVertexShader, "void main() { gl_FragColor = vec4(0.0, 0.0, 1.0, 1.0); }");
    ASSERT_TRUE(green->IsLinked() && blue->IsLinked());
    ShaderKeywordSet blueKeywords;
    blueKeywords.Enable(ShaderKeywords::GetKeywordIndex("TINT_BLUE"));
    Program* program = new Program(2);
    program->AddVariant(new SubProgram(green), ShaderKeywordSet());
    program->AddVariant(new SubProgram(blue), blueKeywords);

    Pass* pass = new Pass(Pass::kPassNormal);
    // A linked GLSL program contains both stages, so the same Program fills both slots.
    pass->SetProgram(kShaderVertex, program);
    pass->SetProgram(kShaderFragment, program);
    // The pass keeps its own references, so the test can give up the one it got from new.
    program->Release();
    ShaderState& state = pass->GetState();
    GfxBlendState additive;
    // A destination factor of one keeps what is already in the target. Red (1, 0, 0, 1) plus green
    // (0, 1, 0, 1) gives (1, 1, 0, 1), the alpha sum of 2 being clamped to 1.
    additive.dstBlend = kBlendOne;
    additive.dstBlendAlpha = kBlendOne;
    state.blendState = device.CreateBlendState(additive);
    GfxDepthState noDepth;
    noDepth.depthFunc = kFuncAlways;
    noDepth.depthWrite = false;
    state.depthState = device.CreateDepthState(noDepth);
    // With culling off, the winding of the strip does not matter.
    state.rasterState = device.CreateRasterState(GfxRasterState{kCullOff, 0, 0.0f});
    PropertySheet sheet;
    ASSERT_TRUE(pass->IsSupported(&sheet));

    // Four corners of x, y, z and w that cover the whole viewport as a triangle strip.
    const float quad[] = {-1, -1, 0, 1, 1, -1, 0, 1, -1, 1, 0, 1, 1, 1, 0, 1};
    for (bool tinted : {false, true})
    {
        if (tinted)
            gShaderKeywords.Enable(ShaderKeywords::GetKeywordIndex("TINT_BLUE"));
        device.SetViewport(0, 0, 64, 64);
        // Needed in each round because the blend adds: without it, blue on top of the first
        // round's yellow would give white.
        device.Clear(kGfxClearColor | kGfxClearDepth, ColorRGBAf(1, 0, 0, 1), 1.0f, 0);
        // Picks the variant from the current keywords, so the keyword has to be enabled before
        // this call.
        pass->ApplyPass(&sheet);
        // Both casts are unchecked. They rely on a GLES20 device and on the current program being
        // one of the raw ones made above.
        RawGlslProgram* chosen = static_cast<RawGlslProgram*>(static_cast<GfxDeviceGLES20&>(device).GetCurrentGpuProgram());
        ASSERT_EQ(chosen, tinted ? blue : green);
        chosen->ApplyGpuProgram(); // the draw preparation would bind it
        // With no buffer bound, the last argument of VertexAttribPointer is read as a pointer to
        // client memory instead of an offset into a buffer.
        gGL.BindBuffer(GL_ARRAY_BUFFER, 0);
        gGL.EnableVertexAttribArray(0);
        gGL.VertexAttribPointer(0, 4, GL_FLOAT, GL_FALSE, 0, quad);
        gGL.DrawArrays(GL_TRIANGLE_STRIP, 0, 4);
        gGL.DisableVertexAttribArray(0);
        EXPECT_EQ(gGL.GetError(), static_cast<GLenum>(GL_NO_ERROR));
        // Added to the red clear colour by the pass's blend state.
        const std::vector<unsigned char> expected = tinted ? std::vector<unsigned char>{255, 0, 255, 255}
                                                           : std::vector<unsigned char>{255, 255, 0, 255};
        EXPECT_EQ(ReadPixel(32, 32), expected);
    }
    pass->Release();
}
} // namespace
