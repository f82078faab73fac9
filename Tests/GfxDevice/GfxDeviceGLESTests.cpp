/*
 * Drives a fixed-function OpenGL ES 1.x device through its own interface and checks what reaches
 * GL. Evidence comes from pixels read back after a draw, from GL calls captured by the recording
 * hooks, from the device's state cache and from the console text. Tests put the device in a known
 * state first and then record, so that the counts cover just the calls in question. Several checks
 * are about calls that must not be sent, because the device compares new state with its cache.
 * Combiner sets made through the fixture live until teardown, while property sheets and stage
 * arrays belong to the test body.
 */
#include "Tests/GfxDevice/GLES1TestSupport.h"

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles11/GLES1Functions.h"
#include "Runtime/GfxDevice/opengles11/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles11/VBOGLES.h"
#include "Runtime/Graphics/TextureFormat.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/TexEnv.h"
#include "Runtime/Utilities/LogAssert.h"

#include <cmath>

using Quorsel::PropertySheet;

namespace
{
// Adds combiner handling to the shared fixture: SetStages creates a set, stores it and makes it
// current, and TearDown deletes the stored sets through the same device.
class GLESDeviceTest : public GLES1DeviceTest
{
protected:
    void TearDown() override
    {
        // GoogleTest runs TearDown even when SetUp failed or skipped, so a null console keeps
        // Device() from being called here.
        if (console != nullptr)
        {
            for (TextureCombiners*& combiners : combinerSets)
                Device().DeleteTextureCombiners(combiners);
        }
        // The base teardown goes last because the loop above still needs the device.
        GLES1DeviceTest::TearDown();
    }

    // Fixed-function stages showing GL textures through the sheet's "_Tex0", "_Tex1".
    void SetStages(PropertySheet& sheet, std::vector<Quorsel::TextureBinding>& stages, const std::vector<unsigned>& names)
    {
        // The stage array must have at least as many elements as names, since it is indexed
        // without a check. Only texName is written, so combiner codes and constant colours filled
        // in by the caller survive.
        for (size_t i = 0; i < names.size(); ++i)
        {
            const FastPropertyName property(("_Tex" + std::to_string(i)).c_str());
            // The GL texture name itself serves as the TextureID, so the number from MakeTexture
            // is the one the device binds.
            sheet.GetOrCreateTexEnv(property).texEnv->SetTexture(TextureID(static_cast<int>(names[i])), kTexDim2D, nullptr, nullptr);
            stages[i].texName = property;
        }
        combinerSets.push_back(Device().CreateTextureCombiners(static_cast<int>(stages.size()), stages.data(), &sheet, false, false));
        // A failed ASSERT returns from this helper only; the calling test carries on.
        ASSERT_NE(combinerSets.back(), nullptr);
        Device().SetTextureCombiners(combinerSets.back(), &sheet);
    }

    // Holds the sets made by SetStages, newest last. The caching test relies on back() being the
    // set that is current on the device.
    std::vector<TextureCombiners*> combinerSets;
};

// Compares four channels in RGBA order, so both vectors need at least four elements. The tolerance
// of 2 absorbs 8-bit rounding in texture, combiner and framebuffer.
void ExpectPixelNear(const std::vector<unsigned char>& pixel, const std::vector<int>& expected)
{
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(pixel[i], expected[i], 2) << "channel " << i;
}

// Takes the colour pair first and the alpha pair second; fields not named here keep the defaults
// of GfxBlendState.
GfxBlendState Blend(int src, int dst, int srcA, int dstA, int alphaTest = kFuncDisabled)
{
    GfxBlendState state;
    state.srcBlend = src;
    state.dstBlend = dst;
    state.srcBlendAlpha = srcA;
    state.dstBlendAlpha = dstA;
    state.alphaTest = alphaTest;
    return state;
}
} // namespace

TEST_F(GLESDeviceTest, CreationReportsTheFixedFunctionDeviceAndMesaCapabilities)
{
    EXPECT_NE(console->Text().find("Creating OpenGLES1.x graphics device\n"), std::string::npos);
    EXPECT_EQ(Device().GetRenderer(), 7);
    const GraphicsCaps& caps = gGraphicsCaps;
    EXPECT_NE(caps.driverString.find("OpenGL ES-CM 1.1"), std::string::npos);
    GLint units = 0;
    gGLES1.GetIntegerv(GL_MAX_TEXTURE_UNITS, &units);
    // The driver's count is limited to 1 through 8: a driver reporting 16 units gives 8, one
    // reporting 0 gives 1.
    EXPECT_EQ(caps.maxTexUnits, std::clamp(units, 1, 8));
    EXPECT_EQ(caps.shaderLevel, 6);
    EXPECT_EQ(caps.maxTexCoords, 2);
    EXPECT_EQ(caps.npotLevel, 2);
    EXPECT_TRUE(caps.hasRenderToTexture);
    EXPECT_TRUE(caps.hasSelfBlendFactors);
    EXPECT_FALSE(caps.hasCubeTextures);
    // Mesa lists only the DXT1 extension, not full S3TC, and llvmpipe then refuses DXT1 uploads.
    EXPECT_FALSE(caps.supportsTextureFormat[kTexFormatDXT1]);
    EXPECT_FALSE(caps.supportsTextureFormat[kTexFormatDXT3]);
    EXPECT_FALSE(caps.supportsTextureFormat[kTexFormatDXT5]);
    EXPECT_TRUE(caps.supportsTextureFormat[kTexFormatETC_RGB4]);
    EXPECT_TRUE(caps.supportsTextureFormat[kTexFormatBGRA32]);
    EXPECT_FALSE(caps.supportsTextureFormat[kTexFormatARGB32]);
    EXPECT_TRUE(caps.supportsRenderTextureFormat[kRTFormatARGB32]);
    EXPECT_TRUE(caps.supportsRenderTextureFormat[kRTFormatRGB565]);
    EXPECT_FALSE(caps.supportsRenderTextureFormat[kRTFormatDepth]);
    // Mesa lists vertex array objects here but refuses the calls.
    EXPECT_FALSE(caps.gles1Flags.gles1HasVertexArrayObjects);
    EXPECT_TRUE(caps.gles1Flags.gles1HasDepth24);
    EXPECT_FALSE(caps.gles1Flags.gles1IsPowerVR);
    // Probing for capabilities must not leave a GL error pending, or a later error check would
    // blame an unrelated call.
    EXPECT_EQ(gGLES1.GetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(GLESDeviceTest, CombinerStagesDrawTextureTimesPrimaryLerpAndConstantColour)
{
    GfxDeviceGLES& device = Device();
    const unsigned orange = MakeTexture(200, 100, 50, 255);
    const unsigned blue = MakeTexture(0, 0, 250, 128);
    BeginPlainFrame();

    // Texture times primary colour.
    PropertySheet sheet;
    std::vector<Quorsel::TextureBinding> one(1);
    one[0].combColor = 0x01010103;
    one[0].combAlpha = 0x01010103;
    SetStages(sheet, one, {orange});
    device.ImmediateColor(0.5f, 1.0f, 1.0f, 1.0f);
    DrawQuad();
    // Red is halved by the primary colour, 200 x 0.5 = 100, while green and blue are multiplied by
    // 1 and stay 100 and 50.
    ExpectPixelNear(ReadPixel(32, 32), {100, 100, 50, 255});
    SavePNG("gles1_texture_times_primary.png");

    // Stage 1 lerps from the previous colour (orange) to its texture (blue) by the texture's alpha
    // (128/255): the interpolate form with argument 2 = texture alpha.
    PropertySheet lerpSheet;
    std::vector<Quorsel::TextureBinding> two(2);
    two[0].combColor = 0x01010000; // replace: texture
    two[0].combAlpha = 0x01050004;
    two[1].combColor = 0x01018100; // interpolate(texture, previous, texture alpha)
    two[1].combAlpha = 0x01050004;
    SetStages(lerpSheet, two, {orange, blue});
    device.ImmediateColor(1.0f, 1.0f, 1.0f, 1.0f);
    DrawQuad();
    // With a weight of 128/255, about 0.502, red is 200 x 0.498 = 99.6, green 100 x 0.498 = 49.8
    // and blue 250 x 0.502 + 50 x 0.498 = 150.4, all within the tolerance. Alpha is the blue
    // texture's own 128.
    ExpectPixelNear(ReadPixel(32, 32), {99, 50, 149, 128});
    SavePNG("gles1_lerp.png");

    // A constant colour: texture times constant.
    PropertySheet constantSheet;
    std::vector<Quorsel::TextureBinding> constant(1);
    constant[0].combColor = 0x01010102;
    constant[0].combAlpha = 0x01020000; // replace: constant alpha
    constant[0].constantColor = VectorVal(0.5f, 0.5f, 1.0f, 0.25f);
    constant[0].hasConstantColor = true;
    // This goes from two stages back to one, so the blue lerp on the second unit must be off by
    // now or it would tint the result.
    SetStages(constantSheet, constant, {orange});
    DrawQuad();
    // Orange times the constant is 200 x 0.5, 100 x 0.5 and 50 x 1. Alpha is replaced rather than
    // multiplied, so it is 0.25 x 255, rounded to 64.
    ExpectPixelNear(ReadPixel(32, 32), {100, 50, 50, 64});
    EXPECT_EQ(gGLES1.GetError(), static_cast<GLenum>(GL_NO_ERROR));
    device.EndFrame();
}

TEST_F(GLESDeviceTest, TexGenUnitsLoadSphereMapAndEyeLinearTextureMatrices)
{
    GfxDeviceGLES& device = Device();
    BeginPlainFrame();
    Matrix4x4f view = Matrix4x4f::identity;
    view[0] = view[5] = view[10] = 2.0f; // uniform scale 2
    view[14] = -3.0f;
    device.SetViewMatrix(view);
    Matrix4x4f world = Matrix4x4f::identity;
    world[12] = 1.0f;
    device.SetWorldMatrix(world);
    const unsigned texture = MakeTexture(255, 255, 255, 255);
    device.SetViewMatrix(view);
    device.SetWorldMatrix(world);

    device.SetTexture(kShaderFragment, 0, 0, TextureID(static_cast<int>(texture)), kTexDim2D, 0.0f);
    device.SetTextureTransform(0, kTexDim2D, kTexGenSphereMap, true, Matrix4x4f::identity);
    EXPECT_TRUE(device.IsNormalRequiredForTexGen(0));
    EXPECT_FALSE(device.IsPositionRequiredForTexGenAny());
    // Recording starts after the transforms are set, so the single load expected below has to come
    // from BeforeDrawCall, which is where the texture matrix is brought up to date.
    hooks->StartRecording();
    device.BeforeDrawCall(false);
    hooks->StopRecording();
    std::vector<RecordedGLCall> loads = hooks->CallsTo("glLoadMatrixf");
    ASSERT_EQ(loads.size(), 1u);
    // k = 0.5 / 2: x and y of the eye normal scaled to [-0.5, 0.5] and moved to 0.5; z dropped.
    const Matrix4x4f modelView = view * world;
    Matrix4x4f sphere = Matrix4x4f::identity;
    sphere[0] = sphere[5] = 0.25f;
    sphere[10] = 0.0f;
    sphere[12] = sphere[13] = 0.5f;
    // The view's scale cancels out: the x factor of the product is 0.25 x 2 = 0.5, which is why k
    // is divided by the scale.
    const Matrix4x4f expectedSphere = sphere * modelView;
    for (int i = 0; i < 16; ++i)
        EXPECT_FLOAT_EQ(loads[0].args[i], expectedSphere[i]) << i;

    // Eye linear: texture matrix x view x world, fed object positions.
    Matrix4x4f scale = Matrix4x4f::identity;
    scale[0] = 0.5f;
    device.SetTextureTransform(0, kTexDim2D, kTexGenEyeLinear, false, scale);
    EXPECT_TRUE(device.IsPositionRequiredForTexGen(0));
    hooks->Clear();
    // This recording spans three draws: one with eye-linear generation and two after it is
    // switched off.
    hooks->StartRecording();
    device.BeforeDrawCall(false);
    // Back to no generation with the identity: one identity load, then nothing while it stays.
    device.SetTextureTransform(0, kTexDim2D, kTexGenDisabled, true, Matrix4x4f::identity);
    device.BeforeDrawCall(false);
    device.BeforeDrawCall(false);
    hooks->StopRecording();
    loads = hooks->CallsTo("glLoadMatrixf");
    // Only the eye-linear draw loads a full matrix; the return to identity goes through
    // glLoadIdentity, counted separately below.
    ASSERT_EQ(loads.size(), 1u);
    // The texture scale applies last and only to x: element 0 is 0.5 x 2 = 1, element 12 is 0.5 x
    // 2 = 1, and the z translation stays -3.
    const Matrix4x4f expectedEye = scale * modelView;
    for (int i = 0; i < 16; ++i)
        EXPECT_FLOAT_EQ(loads[0].args[i], expectedEye[i]) << i;
    EXPECT_EQ(hooks->Count("glLoadIdentity"), 1);
    EXPECT_FALSE(device.IsPositionRequiredForTexGenAny());
    device.EndFrame();
}

TEST_F(GLESDeviceTest, BlendStatesMapOntoOneFactorPairAndTheAlphaTest)
{
    GfxDeviceGLES& device = Device();
    BeginPlainFrame();
    hooks->StartRecording();
    // One/zero for colour and alpha: no blending. The same with alpha zero/one still blends.
    device.SetBlendState(device.CreateBlendState(Blend(kBlendOne, kBlendZero, kBlendOne, kBlendZero)), 0.0f);
    EXPECT_EQ(device.GetStateCache().blending, 0);
    device.SetBlendState(device.CreateBlendState(Blend(kBlendOne, kBlendZero, kBlendZero, kBlendOne)), 0.0f);
    std::vector<RecordedGLCall> funcs = hooks->CallsTo("glBlendFunc");
    // Both sets were recorded, yet only the second sends factors. The pair sent is the colour one,
    // as glBlendFunc has a single pair for colour and alpha together.
    ASSERT_EQ(funcs.size(), 1u);
    EXPECT_EQ(funcs[0].args, (std::vector<double>{GL_ONE, GL_ZERO}));
    EXPECT_EQ(device.GetStateCache().blending, 1);

    // Factors the pipeline cannot express leave blending off with a warning naming the side.
    device.SetBlendState(device.CreateBlendState(Blend(kBlendSrcColor, kBlendZero, kBlendOne, kBlendZero)), 0.0f);
    // OpenGL ES 1.1 accepts the source colour only as a destination factor and the destination
    // colour only as a source factor, so this state and the next each have one factor on the wrong
    // side.
    EXPECT_NE(console->Text().find("Blend mode not supported by OpenGLES! Check source factor"), std::string::npos);
    EXPECT_EQ(device.GetStateCache().blending, 0);
    device.SetBlendState(device.CreateBlendState(Blend(kBlendSrcAlpha, kBlendDstColor, kBlendOne, kBlendZero)), 0.0f);
    EXPECT_NE(console->Text().find("Blend mode not supported by OpenGLES! Check destination factor"), std::string::npos);

    // The same state twice: nothing; a new reference: only the alpha test.
    const DeviceBlendState* tested = device.CreateBlendState(Blend(kBlendSrcAlpha, kBlendOneMinusSrcAlpha, kBlendOne, kBlendZero, kFuncGreater));
    device.SetBlendState(tested, 0.5f);
    hooks->Clear();
    device.SetBlendState(tested, 0.5f);
    // A repeat is recognised by state object and reference value together, and then not a single
    // GL call goes out.
    EXPECT_EQ(hooks->Count(), 0) << hooks->Describe();
    device.SetBlendState(tested, 0.25f);
    // Arguments are recorded as plain numbers: 516 is GL_GREATER and 3008 is GL_ALPHA_TEST. Blend
    // factors and colour mask are not sent again.
    EXPECT_EQ(hooks->Describe(), "glAlphaFunc(516, 0.25) glEnable(3008) ");

    // Clear restores the full colour mask; the next set of the masking state applies its mask.
    GfxBlendState masked;
    masked.renderTargetWriteMask = kColorWriteR;
    const DeviceBlendState* maskedState = device.CreateBlendState(masked);
    device.SetBlendState(maskedState, 0.0f);
    EXPECT_EQ(device.GetStateCache().colorWriteMask, kColorWriteR);
    // glClear obeys the colour mask, so with only red writable the other channels would keep their
    // old contents unless the mask is opened first.
    device.Clear(kGfxClearColor, ColorRGBAf(0, 0, 0, 1), 1.0f, 0);
    EXPECT_EQ(device.GetStateCache().colorWriteMask, kColorWriteAll);
    hooks->Clear();
    // The masking state is still the last one set, so comparing the state object alone would skip
    // this call and leave all channels writable. The changed mask has to force the update.
    device.SetBlendState(maskedState, 0.0f);
    EXPECT_EQ(hooks->Count("glColorMask"), 1);
    hooks->StopRecording();
    device.EndFrame();
}

TEST_F(GLESDeviceTest, PowerVRDropsTheNearlyZeroGreaterAlphaTest)
{
    GfxDeviceGLES& device = Device();
    const DeviceBlendState* tested = device.CreateBlendState(Blend(kBlendOne, kBlendZero, kBlendOne, kBlendZero, kFuncGreater));
    // On PowerVR a greater test against 0.005 is dropped but one against 0.02 is kept; elsewhere
    // even 0.005 keeps the test.
    const struct
    {
        bool powerVR;
        float reference;
        int expected;
    } cases[] = {{true, 0.005f, kFuncDisabled}, {true, 0.02f, kFuncGreater}, {false, 0.005f, kFuncGreater}};
    // One state object serves all the cases, so the choice has to be made when the state is set,
    // with its reference value, and not when it is created.
    for (const auto& c : cases)
    {
        gGraphicsCaps.gles1Flags.gles1IsPowerVR = c.powerVR;
        device.SetBlendState(nullptr, 0.0f);
        device.SetBlendState(tested, c.reference);
        EXPECT_EQ(device.GetStateCache().alphaFunc, c.expected) << c.powerVR << " " << c.reference;
    }
}

TEST_F(GLESDeviceTest, InvalidateStateForgetsTheDepthStateToo)
{
    GfxDeviceGLES& device = Device();
    GfxDepthState less;
    less.depthFunc = kFuncLess;
    const DeviceDepthState* state = device.CreateDepthState(less);
    device.SetDepthState(state);
    device.InvalidateState();
    // Recording begins after the invalidation, so the one glDepthFunc can only come from setting
    // the same state again.
    hooks->StartRecording();
    device.SetDepthState(state);
    hooks->StopRecording();
    EXPECT_EQ(hooks->Count("glDepthFunc"), 1);
}

TEST_F(GLESDeviceTest, ImmediateModeDrawsInBatchesOfWholePrimitives)
{
    GfxDeviceGLES& device = Device();
    BeginPlainFrame();
    device.ResetFrameStats();
    hooks->StartRecording();
    device.ImmediateBegin(kPrimitiveTriangles);
    for (int i = 0; i < 300; ++i)
        device.ImmediateVertex(float(i % 3) * 0.01f, float(i % 2) * 0.01f, 0.0f);
    device.ImmediateEnd();
    std::vector<RecordedGLCall> draws = hooks->CallsTo("glDrawArrays");
    ASSERT_EQ(draws.size(), 2u);
    // 300 vertices are split as 252 + 48. 252 is divisible by both 3 and 4, so a full batch cuts
    // neither a triangle nor a quad in two; here it holds 84 triangles and the rest 16, which
    // makes the 100 in the statistics.
    EXPECT_EQ(draws[0].args[2], 252);
    EXPECT_EQ(draws[1].args[2], 48);
    EXPECT_EQ(device.GetFrameStats().GetDrawStats().calls, 2);
    EXPECT_EQ(device.GetFrameStats().GetDrawStats().tris, 100);

    // Quads: 6 vertices make one whole quad.
    hooks->Clear();
    device.ImmediateBegin(kPrimitiveQuads);
    for (int i = 0; i < 6; ++i)
        device.ImmediateVertex(0, 0, 0);
    device.ImmediateEnd();
    draws = hooks->CallsTo("glDrawElements");
    ASSERT_EQ(draws.size(), 1u);
    // The quad is drawn as two triangles through 6 indices; the two vertices left over are
    // dropped.
    EXPECT_EQ(draws[0].args[1], 6);
    hooks->StopRecording();
    // Immediate drawing must switch off the client arrays it used, or a later draw could read from
    // stale pointers.
    EXPECT_EQ(GetEnabledClientArraysGLES(), 0u);

    // Texture coordinate units run from 0 to 7, so 8 is the first one refused.
    device.ImmediateTexCoord(8, 1, 1, 0);
    EXPECT_NE(console->Text().find("Invalid unit for texcoord"), std::string::npos);
    device.EndFrame();
}

TEST_F(GLESDeviceTest, LightsAndMaterialReachTheFixedFunctionPipeline)
{
    GfxDeviceGLES& device = Device();
    hooks->StartRecording();
    GfxVertexLight spot;
    spot.position = Vector4f(0, 2, 0, 1);
    spot.spotAngle = 30.0f;
    spot.type = kLightSpot;
    device.SetLight(0, spot);
    GfxVertexLight point;
    point.position = Vector4f(1, 0, 0, 1);
    point.type = kLightPoint;
    device.SetLight(1, point);
    GfxVertexLight sun;
    sun.position = Vector4f(0, -1, 0, 0);
    device.SetLight(2, sun);

    // Returns the values sent for one light and parameter, in call order. Comparing with a
    // one-element vector therefore also proves that the parameter was sent exactly once.
    auto lightf = [&](int light, GLenum name) {
        std::vector<double> values;
        for (const RecordedGLCall& call : hooks->CallsTo("glLightf"))
        {
            if (call.args[0] == GL_LIGHT0 + light && call.args[1] == name)
                values.push_back(call.args[2]);
        }
        return values;
    };
    // GL measures the cutoff from the cone's axis to its edge, so the full angle of 30 degrees is
    // halved to 15.
    EXPECT_EQ(lightf(0, GL_SPOT_CUTOFF), (std::vector<double>{15}));
    EXPECT_EQ(lightf(0, GL_SPOT_EXPONENT), (std::vector<double>{15}));
    // 180 is GL's special cutoff for a light that shines in all directions.
    EXPECT_EQ(lightf(1, GL_SPOT_CUTOFF), (std::vector<double>{180}));
    std::vector<double> sunPosition;
    for (const RecordedGLCall& call : hooks->CallsTo("glLightfv"))
    {
        if (call.args[0] == GL_LIGHT2 && call.args[1] == GL_POSITION)
            sunPosition.assign(call.args.begin() + 2, call.args.end());
    }
    // With w = 0 the vector is a direction. GL wants it pointing towards the light, so (0, -1, 0)
    // is sent negated.
    EXPECT_EQ(sunPosition, (std::vector<double>{0, 1, 0, 0}));

    const struct
    {
        float shininess;
        double sent;
    } shininess[] = {{0.5f, 64}, {2.0f, 128}, {-1.0f, 0}};
    for (const auto& c : shininess)
    {
        hooks->Clear();
        device.SetMaterial(ColorRGBAf(0, 0, 0, 1), ColorRGBAf(1, 1, 1, 1), ColorRGBAf(0, 0, 0, 1), ColorRGBAf(0, 0, 0, 1), c.shininess);
        std::vector<RecordedGLCall> calls = hooks->CallsTo("glMaterialf");
        ASSERT_EQ(calls.size(), 1u);
        // Shininess is scaled by 128 and kept within GL's range of 0 to 128: 0.5 gives 64, 2.0
        // would give 256 and is cut to 128, and -1 becomes 0.
        EXPECT_EQ(calls[0].args[2], c.sent);
    }
    hooks->StopRecording();

    // The entry is no real program, just a non-null pointer, so SetShaders has to refuse it
    // without reading through it.
    GpuProgram* programs[kShaderTypeCount] = {nullptr, reinterpret_cast<GpuProgram*>(&device), nullptr, nullptr, nullptr, nullptr};
    device.SetShaders(programs, nullptr);
    EXPECT_NE(console->Text().find("Shaders are not supported by OpenGLES!"), std::string::npos);
    EXPECT_EQ(gGLES1.GetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(GLESDeviceTest, StagesThatSampleCubeMapsOrTooManyUnitsMakeNoCombiners)
{
    GfxDeviceGLES& device = Device();
    PropertySheet sheet;
    Quorsel::TextureBinding stage;
    stage.texName = FastPropertyName("_Cube");
    sheet.GetOrCreateTexEnv(stage.texName).texEnv->SetTexture(TextureID(5), kTexDimCUBE, nullptr, nullptr);
    EXPECT_EQ(device.CreateTextureCombiners(1, &stage, &sheet, false, false), nullptr);
    // The stage and sheet pointers are null here, so the unit count must be checked before either
    // is read.
    EXPECT_EQ(device.CreateTextureCombiners(gGraphicsCaps.maxTexUnits + 1, nullptr, nullptr, false, false), nullptr);
}

TEST_F(GLESDeviceTest, TextureStageCachingSkipsAnUnchangedSetAndABoundTextureKeepsItsBias)
{
    GfxDeviceGLES& device = Device();
    const unsigned texture = MakeTexture(255, 255, 255, 255);
    PropertySheet sheet;
    std::vector<Quorsel::TextureBinding> stage(1);
    stage[0].hasConstantColor = true;
    stage[0].constantColor = VectorVal(1, 0, 0, 1);
    SetStages(sheet, stage, {texture});
    // SetStages has already made this set current, so both passes set it again unchanged. Without
    // caching the constant colour is sent once more; with caching nothing is.
    for (bool caching : {false, true})
    {
        gTextureStageCaching = caching;
        hooks->Clear();
        hooks->StartRecording();
        device.SetTextureCombiners(combinerSets.back(), &sheet);
        hooks->StopRecording();
        EXPECT_EQ(hooks->Count("glTexEnvfv"), caching ? 0 : 1) << caching;
    }
    // The switch is a global that outlives the test, so it is put back for the tests that follow.
    gTextureStageCaching = false;

    // The texture already bound on the unit: a new mip bias is not applied.
    ASSERT_TRUE(gGraphicsCaps.hasMipLevelBias);
    device.SetTexture(kShaderFragment, 1, 1, TextureID(static_cast<int>(texture)), kTexDim2D, 0.5f);
    hooks->Clear();
    hooks->StartRecording();
    device.SetTexture(kShaderFragment, 1, 1, TextureID(static_cast<int>(texture)), kTexDim2D, 2.0f);
    hooks->StopRecording();
    EXPECT_EQ(hooks->Count("glTexEnvf"), 0);
    // The cache must go on reporting the bias GL really has, 0.5, not the 2.0 that was asked for
    // and skipped.
    EXPECT_FLOAT_EQ(device.GetStateCache().units[1].bias, 0.5f);
    // Deleting the texture forgets every unit that showed it.
    device.DeleteTexture(TextureID(static_cast<int>(texture)));
    textures.clear();
    // GL may hand out a deleted name again; a unit still caching it would take the new texture for
    // one already bound. -1 marks the unit as having none.
    EXPECT_EQ(device.GetStateCache().units[1].texID, -1);
}
