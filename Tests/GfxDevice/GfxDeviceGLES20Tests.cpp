/*
 * Tests the OpenGL ES 2.0 device mainly through the calls it lets through: a test applies states,
 * then counts or inspects what the hooks logged. Others read the built-in shader parameters or
 * getters the device fills, and a few read real texels back. Every test has its own device, and
 * the hooks go in after the device is made, so start-up calls stay out of the log. Several tests
 * overwrite gGraphicsCaps or gGL to imitate other hardware; the fixture's TearDown resets both.
 */
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles20/GfxDeviceGLES20.h"
#include "Runtime/GfxDevice/opengles20/GLES2Functions.h"
#include "Runtime/Graphics/TextureFormat.h"
#include "Tests/GfxDevice/GLTestSupport.h"
#include "Tests/GfxDevice/RawGlslProgram.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace
{
class GLES20StateTest : public GLES20HookedDeviceTest
{
protected:
    // Asks the library rather than the device, so it shows what really took effect and not what
    // the device remembers.
    bool DepthTestEnabled()
    {
        GLint enabled = 0;
        gGL.GetIntegerv(GL_DEPTH_TEST, &enabled);
        return enabled != 0;
    }
};

// Single-precision results: the tolerance grows with the magnitude.
void ExpectVector(const Vector4f& actual, float x, float y, float z, float w, const char* what)
{
    // An expected 0 allows 1e-5 and an expected 9 allows 1e-4. The absolute part keeps zero
    // components from demanding an exact match.
    const Vector4f expected(x, y, z, w);
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(actual[i], expected[i], 1e-5f + 1e-5f * std::fabs(expected[i])) << what << " [" << i << "]";
}
} // namespace

// Redundant state must be filtered out. The first pass shows that the states do cause calls,
// without which the zero in the second pass would prove nothing.
TEST_F(GLES20StateTest, RepeatedEqualStatesReachTheLibraryOnce)
{
    GfxDeviceGLES20& device = Device();
    GfxBlendState blendDesc;
    blendDesc.srcBlend = kBlendSrcAlpha;
    blendDesc.dstBlend = kBlendOneMinusSrcAlpha;
    blendDesc.renderTargetWriteMask = kColorWriteR | kColorWriteG | kColorWriteB;
    GfxDepthState depthDesc;
    depthDesc.depthFunc = kFuncLess;
    depthDesc.depthWrite = false;
    GfxStencilState stencilDesc;
    stencilDesc.stencilEnable = true;
    stencilDesc.stencilPassOpFront = kStencilOpReplace;
    GfxRasterState rasterDesc;
    rasterDesc.cullMode = kCullFront;
    rasterDesc.depthBias = 2;
    rasterDesc.slopeScaledDepthBias = 1.5f;

    // Creates the states anew on each pass. The second pass thus relies on equal descriptions
    // leading to the same state, not just on a pointer being reused.
    auto applyAll = [&] {
        device.SetBlendState(device.CreateBlendState(blendDesc), 0.5f);
        device.SetDepthState(device.CreateDepthState(depthDesc));
        device.SetStencilState(device.CreateStencilState(stencilDesc), 3);
        device.SetRasterState(device.CreateRasterState(rasterDesc));
    };
    hooks->StartRecording();
    applyAll();
    EXPECT_EQ(hooks->Count("glBlendFuncSeparate"), 1) << hooks->Describe();
    EXPECT_EQ(hooks->Count("glColorMask"), 1);
    EXPECT_EQ(hooks->Count("glDepthFunc"), 1);
    EXPECT_EQ(hooks->Count("glDepthMask"), 1);
    // Once for the front faces and once for the back faces.
    EXPECT_EQ(hooks->Count("glStencilFuncSeparate"), 2);
    EXPECT_EQ(hooks->Count("glCullFace"), 1);
    EXPECT_EQ(hooks->Count("glPolygonOffset"), 1);

    hooks->Clear();
    applyAll();
    // Count without a name takes in every recorded function, so a stray call of any hooked kind
    // fails here.
    EXPECT_EQ(hooks->Count(), 0) << hooks->Describe();
}

TEST_F(GLES20StateTest, AnAlphaReferenceChangeRerunsOnlyTheAlphaTest)
{
    GfxDeviceGLES20& device = Device();
    GfxBlendState desc;
    desc.srcBlend = kBlendSrcAlpha;
    desc.dstBlend = kBlendOneMinusSrcAlpha;
    desc.alphaTest = kFuncGreater;
    const DeviceBlendState* state = device.CreateBlendState(desc);
    device.SetBlendState(state, 0.25f);

    // Without the QCOM alpha test nothing reaches the library; the test lives in the key.
    hooks->StartRecording();
    // The same state object with another reference. The device has to notice the new value
    // although the pointer is unchanged, and hand it to the shader side through its getters.
    device.SetBlendState(state, 0.75f);
    EXPECT_EQ(hooks->Count(), 0) << hooks->Describe();
    EXPECT_FLOAT_EQ(device.GetAlphaTestReference(), 0.75f);
    EXPECT_EQ(device.GetAlphaTestFunction(), kFuncGreater);

    // With it (the recorder stands in for the driver's function), exactly the alpha-test calls.
    gGraphicsCaps.hasAlphaTestQCOM = true;
    // The hooked lookup returns the recording wrapper even if the driver lacks the function; the
    // wrapper then logs the call and does nothing more. Setting the capability flag alone would
    // not fill this pointer.
    gGL.AlphaFuncQCOM = reinterpret_cast<decltype(gGL.AlphaFuncQCOM)>(GetGLProcAddress("glAlphaFuncQCOM"));
    device.SetBlendState(state, 0.5f);
    EXPECT_EQ(hooks->Count("glAlphaFuncQCOM"), 1) << hooks->Describe();
    EXPECT_EQ(hooks->Count("glEnable"), 1);
    // Two calls in total means that the blend factors and the colour mask were left alone.
    EXPECT_EQ(hooks->Count(), 2);
    // args[0] is the comparison function and args[1] the reference.
    EXPECT_NEAR(hooks->CallsTo("glAlphaFuncQCOM")[0].args[1], 0.5, 1e-6);
    gGL.GetError(); // GL_ALPHA_TEST is no OpenGL ES 2.0 capability on this driver
}

// Source times one plus destination times zero is the source itself, so blending can be off. Alpha
// blending is set first, because otherwise there would be nothing to turn off and no glDisable to
// see.
TEST_F(GLES20StateTest, OneZeroBlendingTurnsBlendingOffWithoutTouchingFactors)
{
    GfxDeviceGLES20& device = Device();
    GfxBlendState alphaBlend;
    alphaBlend.srcBlend = kBlendSrcAlpha;
    alphaBlend.dstBlend = kBlendOneMinusSrcAlpha;
    device.SetBlendState(device.CreateBlendState(alphaBlend), 0.0f);
    hooks->StartRecording();
    device.SetBlendState(device.CreateBlendState(GfxBlendState()), 0.0f);
    EXPECT_EQ(hooks->Count("glBlendFuncSeparate"), 0);
    // Must be an ASSERT, as the next line indexes the result and an empty vector would be read out
    // of bounds.
    ASSERT_EQ(hooks->CallsTo("glDisable").size(), 1u) << hooks->Describe();
    EXPECT_EQ(hooks->CallsTo("glDisable")[0].args[0], GL_BLEND);
}

// On these chips a greater-than test with a reference of 0.01 counts as no test, while 0.02 is
// kept. The getter reports the function in effect, not the one in the description.
TEST_F(GLES20StateTest, PowerVRDropsANearZeroGreaterAlphaTest)
{
    GfxDeviceGLES20& device = Device();
    gGraphicsCaps.isPowerVROrAdreno = true;
    GfxBlendState desc;
    desc.alphaTest = kFuncGreater;
    const DeviceBlendState* state = device.CreateBlendState(desc);
    device.SetBlendState(state, 0.01f);
    EXPECT_EQ(device.GetAlphaTestFunction(), kFuncDisabled);
    device.SetBlendState(state, 0.02f);
    EXPECT_EQ(device.GetAlphaTestFunction(), kFuncGreater);
    gGraphicsCaps.isPowerVROrAdreno = false;
    // Floats near 0.01 lie about 1e-9 apart, so adding 1e-7 gives a distinct reference. Both calls
    // therefore change the value, and the second cannot be skipped as a repeat of the same state.
    device.SetBlendState(state, 0.01f + 1e-7f);
    device.SetBlendState(state, 0.01f);
    EXPECT_EQ(device.GetAlphaTestFunction(), kFuncGreater);
}

// DisableDepthTest bypasses the state objects, so it must also make the device forget the current
// one. Otherwise setting the same pointer again would look redundant and leave the depth test off.
TEST_F(GLES20StateTest, DepthStateAppliesAgainAfterTheHostDisablesTheDepthTest)
{
    GfxDeviceGLES20& device = Device();
    GfxDepthState desc;
    desc.depthFunc = kFuncLEqual;
    const DeviceDepthState* state = device.CreateDepthState(desc);
    device.SetDepthState(state);
    EXPECT_TRUE(DepthTestEnabled());
    device.DisableDepthTest();
    EXPECT_FALSE(DepthTestEnabled());
    device.SetDepthState(state);
    EXPECT_TRUE(DepthTestEnabled());
}

TEST_F(GLES20StateTest, InvalidationForgetsTheCurrentStateObjects)
{
    GfxDeviceGLES20& device = Device();
    GfxDepthState depthDesc;
    depthDesc.depthFunc = kFuncGreater;
    GfxBlendState blendDesc;
    blendDesc.srcBlend = kBlendDstColor;
    GfxStencilState stencilDesc;
    GfxRasterState rasterDesc;
    const DeviceDepthState* depth = device.CreateDepthState(depthDesc);
    const DeviceBlendState* blend = device.CreateBlendState(blendDesc);
    const DeviceStencilState* stencil = device.CreateStencilState(stencilDesc);
    const DeviceRasterState* raster = device.CreateRasterState(rasterDesc);
    device.SetDepthState(depth);
    device.SetBlendState(blend, 0.0f);
    device.SetStencilState(stencil, 1);
    device.SetRasterState(raster);

    // From here the device may assume nothing about the library. The four calls below repeat the
    // same pointers and references and would be filtered out without this.
    device.InvalidateState();
    hooks->StartRecording();
    device.SetDepthState(depth);
    device.SetBlendState(blend, 0.0f);
    device.SetStencilState(stencil, 1);
    device.SetRasterState(raster);
    // Exactly one call each: the state is sent again, but not twice.
    EXPECT_EQ(hooks->Count("glDepthFunc"), 1) << hooks->Describe();
    EXPECT_EQ(hooks->Count("glBlendFuncSeparate"), 1);
    EXPECT_EQ(hooks->Count("glStencilMask"), 1);
    EXPECT_EQ(hooks->Count("glCullFace"), 1);
}

// glClear obeys the colour mask, so with only red writable the other channels would keep their old
// contents. The device opens the mask for the clear and has to remember that the library no longer
// matches the blend state.
TEST_F(GLES20StateTest, ClearingColourRestoresTheMaskAndTheNextBlendStateReappliesIt)
{
    GfxDeviceGLES20& device = Device();
    GfxBlendState desc;
    desc.renderTargetWriteMask = kColorWriteR;
    const DeviceBlendState* state = device.CreateBlendState(desc);
    device.SetBlendState(state, 0.0f);
    hooks->StartRecording();
    device.Clear(kGfxClearColor | kGfxClearDepth, ColorRGBAf(0, 0, 0, 0), 1.0f, 0);
    auto masks = hooks->CallsTo("glColorMask");
    ASSERT_EQ(masks.size(), 1u) << hooks->Describe();
    EXPECT_EQ(masks[0].args, (std::vector<double>{1, 1, 1, 1}));
    ASSERT_EQ(hooks->CallsTo("glClear").size(), 1u);
    // Colour and depth are cleared together in one call, without the stencil bit, as that was not
    // asked for.
    EXPECT_EQ(hooks->CallsTo("glClear")[0].args[0], GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

    hooks->Clear();
    // Same pointer and same reference as before the clear, yet the red-only mask has to be sent
    // again.
    device.SetBlendState(state, 0.0f);
    masks = hooks->CallsTo("glColorMask");
    ASSERT_EQ(masks.size(), 1u) << hooks->Describe();
    EXPECT_EQ(masks[0].args, (std::vector<double>{1, 0, 0, 0}));
}

TEST_F(GLES20StateTest, OneSidedStencilWithoutPackedDepthStencil)
{
    GfxDeviceGLES20& device = Device();
    // Imitates hardware that cannot treat front and back faces apart. The device must then use the
    // plain stencil functions, driven by the front-face settings.
    gGraphicsCaps.hasTwoSidedStencil = false;
    GfxStencilState desc;
    desc.stencilEnable = true;
    desc.stencilFuncFront = kFuncEqual;
    desc.writeMask = 0x0F;
    hooks->StartRecording();
    device.SetStencilState(device.CreateStencilState(desc), 7);
    EXPECT_EQ(hooks->Count("glStencilFuncSeparate"), 0);
    ASSERT_EQ(hooks->Count("glStencilFunc"), 1) << hooks->Describe();
    // Function, reference and read mask. The description leaves the read mask at its default,
    // which arrives as 255, while the write mask 0x0F goes separately to glStencilMask as 15.
    EXPECT_EQ(hooks->CallsTo("glStencilFunc")[0].args, (std::vector<double>{GL_EQUAL, 7, 255}));
    EXPECT_EQ(hooks->CallsTo("glStencilMask")[0].args[0], 15);
    hooks->Clear();
    device.SetStencilState(device.CreateStencilState(desc), 8); // a new reference applies again
    EXPECT_EQ(hooks->Count("glStencilFunc"), 1);
}

// Without mip maps the minification filter must not be a mipmap one, or the texture would be
// incomplete. Trilinear therefore falls back to GL_LINEAR, while magnification never uses mip
// levels.
TEST_F(GLES20StateTest, TextureParamsPickFiltersByMipMaps)
{
    GfxDeviceGLES20& device = Device();
    struct Case { TextureFilterMode filter; bool mips; GLenum min, mag; };
    const Case cases[] = {
        {kTexFilterTrilinear, false, GL_LINEAR, GL_LINEAR},
        {kTexFilterTrilinear, true, GL_LINEAR_MIPMAP_LINEAR, GL_LINEAR},
        {kTexFilterNearest, true, GL_NEAREST_MIPMAP_NEAREST, GL_NEAREST},
        {kTexFilterBilinear, true, GL_LINEAR_MIPMAP_NEAREST, GL_LINEAR},
        {kTexFilterNearest, false, GL_NEAREST, GL_NEAREST},
    };
    GLuint texture = 0;
    gGL.GenTextures(1, &texture);
    hooks->StartRecording();
    for (const Case& c : cases)
    {
        // Emptied for each case, so the filters found below come from this case alone.
        hooks->Clear();
        device.SetTextureParams(TextureID(static_cast<int>(texture)), kTexDim2D, c.filter, kTexWrapClamp, 4, c.mips, 0);
        // Zero is none of the expected filter constants, so a parameter that was never sent fails
        // the comparison.
        GLint min = 0, mag = 0;
        for (const RecordedGLCall& call : hooks->CallsTo("glTexParameteri"))
        {
            // The logged arguments are target, parameter name and value, in that order.
            if (call.args[1] == GL_TEXTURE_MIN_FILTER)
                min = static_cast<GLint>(call.args[2]);
            if (call.args[1] == GL_TEXTURE_MAG_FILTER)
                mag = static_cast<GLint>(call.args[2]);
            if (call.args[1] == GL_TEXTURE_WRAP_S)
            {
                EXPECT_EQ(call.args[2], GL_CLAMP_TO_EDGE);
            }
        }
        EXPECT_EQ(min, static_cast<GLint>(c.min)) << c.filter << " mips " << c.mips;
        EXPECT_EQ(mag, static_cast<GLint>(c.mag)) << c.filter << " mips " << c.mips;
    }
    device.DeleteTexture(TextureID(static_cast<int>(texture)));
}

TEST_F(GLES20StateTest, TexturesBindOncePerUnitAndTexGenMasksFollowTheModes)
{
    GfxDeviceGLES20& device = Device();
    hooks->StartRecording();
    // Unit 1 on purpose: the number of units in use is the highest used index plus one, so 2 even
    // though unit 0 has no texture.
    device.SetTexture(kShaderFragment, 1, 0, TextureID(5), kTexDim2D, 0.0f);
    device.SetTexture(kShaderFragment, 1, 0, TextureID(5), kTexDim2D, 0.0f);
    EXPECT_EQ(hooks->Count("glBindTexture"), 1) << hooks->Describe();
    EXPECT_EQ(device.GetTextureUnitsInUse(), 2);
    device.SetTextureTransform(0, kTexDim2D, kTexGenEyeLinear, true, Matrix4x4f::identity);
    device.SetTextureTransform(1, kTexDim2D, kTexGenCubeReflect, true, Matrix4x4f::identity);
    // One bit per unit: eye-linear on unit 0 needs positions (1 << 0 = 1), cube reflection on unit
    // 1 needs normals (1 << 1 = 2).
    EXPECT_EQ(device.GetTexGenPositionMask(), 1u);
    EXPECT_EQ(device.GetTexGenNormalMask(), 2u);
    EXPECT_TRUE(device.IsPositionRequiredForTexGenAny());
    EXPECT_TRUE(device.IsNormalRequiredForTexGen(1));
    EXPECT_FALSE(device.IsNormalRequiredForTexGen(0));
    // A program makes texture-coordinate generation moot.
    RawGlslProgram program("attribute vec4 _glesVertex; void main() { gl_Position = _glesVertex; }",
                           "void main() { gl_FragColor = vec4(1.0); }");
    GpuProgram* programs[kShaderTypeCount] = {nullptr, &program, nullptr, nullptr, nullptr, nullptr};
    device.SetShaders(programs, nullptr);
    EXPECT_FALSE(device.IsPositionRequiredForTexGenAny());
    EXPECT_FALSE(device.IsNormalRequiredForTexGen(1));
    // Detaches the program, which is a local object, and gives control back to fixed function.
    device.SetShaders(nullptr, nullptr);
    // Deleting a texture forgets it on every unit that had it.
    device.DeleteTexture(TextureID(5));
    hooks->Clear();
    // The same name on the same unit as before. It has to be bound again, because GL drops a
    // deleted texture from its units and a stale record would suppress the call.
    device.SetTexture(kShaderFragment, 1, 0, TextureID(5), kTexDim2D, 0.0f);
    EXPECT_EQ(hooks->Count("glBindTexture"), 1);
}

TEST_F(GLES20StateTest, ShadersAreAcceptedOnlyAsOpenGLESPrograms)
{
    GfxDeviceGLES20& device = Device();
    RawGlslProgram glsl("attribute vec4 _glesVertex; void main() { gl_Position = _glesVertex; }",
                        "void main() { gl_FragColor = vec4(1.0); }");
    // Ends the test with the driver's log if the shaders do not link, since the checks below would
    // then say nothing about the device.
    ASSERT_TRUE(glsl.IsLinked()) << glsl.GetLog();
    OtherKindProgram other;
    GpuProgram* programs[kShaderTypeCount] = {nullptr, &glsl, nullptr, nullptr, nullptr, nullptr};
    device.SetShaders(programs, nullptr);
    EXPECT_TRUE(device.IsShaderActive(kShaderVertex));
    EXPECT_EQ(device.GetCurrentGpuProgram(), &glsl);
    // A program of another kind in the vertex slot. The device must end up with no program at all
    // instead of silently keeping the previous one.
    programs[kShaderVertex] = &other;
    device.SetShaders(programs, nullptr);
    EXPECT_FALSE(device.IsShaderActive(kShaderVertex));
    EXPECT_EQ(device.GetCurrentGpuProgram(), nullptr);
}

TEST_F(GLES20StateTest, ViewMatrixResetsWorldAndFeedsTheBuiltinMatrices)
{
    GfxDeviceGLES20& device = Device();
    // Column-major, so element 14 is the z translation and element 11 puts -z into w, which makes
    // this a perspective projection.
    const float projectionElements[16] = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, -1, -1, 0, 0, -0.2f, 0};
    const Matrix4x4f projection(projectionElements);
    Matrix4x4f view = Matrix4x4f::identity;
    view.SetTranslate(Vector3f(0, 0, -5));
    Matrix4x4f world = Matrix4x4f::identity;
    world.SetTranslate(Vector3f(3, 4, 0));
    device.SetProjectionMatrix(projection);
    device.SetWorldMatrix(world);
    // The world matrix set just before is discarded here, so callers have to set the view first
    // and the world after it.
    device.SetViewMatrix(view);
    const float* identityWorld = device.GetWorldMatrix();
    // Elements 0, 5, 10 and 15 form the diagonal, the multiples of 5.
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(identityWorld[i], (i % 5 == 0) ? 1.0f : 0.0f);

    const BuiltinShaderParamValues& params = device.GetBuiltinParamValues();
    const Matrix4x4f& viewProj = params.GetMatrixParam(kShaderMatViewProj);
    // Projection x view: the translation column becomes projection x (0, 0, -5, 1).
    EXPECT_FLOAT_EQ(viewProj[14], -1.0f * -5.0f + -0.2f);
    // Element 11 times the view's z: -1 * -5 = 5. Element 14 above works out as 5 - 0.2 = 4.8.
    EXPECT_FLOAT_EQ(viewProj[15], 5.0f);
    EXPECT_EQ(params.GetMatrixParam(kShaderMatProj)[10], -1.0f);

    // Set again after the view, it now holds: its translation (3, 4, 0) and the view's (0, 0, -5)
    // add up to (3, 4, -5), as neither matrix rotates.
    device.SetWorldMatrix(world);
    Matrix4x4f modelView;
    device.GetWorldViewMatrix(modelView);
    EXPECT_FLOAT_EQ(modelView[12], 3.0f);
    EXPECT_FLOAT_EQ(modelView[13], 4.0f);
    EXPECT_FLOAT_EQ(modelView[14], -5.0f);
}

TEST_F(GLES20StateTest, LightsFillTheBuiltinVectorsInViewSpace)
{
    GfxDeviceGLES20& device = Device();
    // A view that turns +x to +y (90 degrees about z) and moves by (0, 0, -10).
    const float viewElements[16] = {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 0, 0, -10, 1};
    device.SetViewMatrix(Matrix4x4f(viewElements));
    const BuiltinShaderParamValues& params = device.GetBuiltinParamValues();

    GfxVertexLight directional;
    directional.type = kLightDirectional;
    directional.position = Vector4f(1, 0, 0, 0);
    directional.color = ColorRGBAf(0.5f, 0, 0, 1);
    directional.range = 3.0f;
    device.SetLight(0, directional);
    // The view turns (1, 0, 0) into (0, 1, 0), and the result is negated to point towards the
    // light. With w = 0 the translation by -10 has no effect.
    ExpectVector(params.GetVectorParam(kShaderVecLightPosition0), 0, -1, 0, 0, "directional position");
    ExpectVector(params.GetVectorParam(kShaderVecLightSpotDirection0), 0, 0, 1, 0, "no spot");
    // A light without a cone gets -1 and 1 as its spot terms, then its quadratic attenuation 0,
    // then the squared range 3 * 3 = 9.
    ExpectVector(params.GetVectorParam(kShaderVecLightAtten0), -1, 1, 0, 9, "directional attenuation");
    EXPECT_EQ(params.GetVectorParam(kShaderVecLightColor0).x, 0.5f);

    GfxVertexLight spot;
    spot.type = kLightSpot;
    spot.position = Vector4f(2, 0, 0, 1);
    spot.spotDirection = Vector4f(1, 0, 0, 0);
    spot.spotAngle = 30.0f;
    spot.quadAtten = 0.25f;
    spot.range = 2.0f;
    device.SetLight(1, spot);
    // A point has w = 1, so it is turned and moved: (2, 0, 0) becomes (0, 2, -10). It is not
    // negated, whereas the spot direction on the next line is.
    ExpectVector(params.GetVectorParam(kShaderVecLightPosition0 + 1), 0, 2, -10, 1, "spot position");
    ExpectVector(params.GetVectorParam(kShaderVecLightSpotDirection0 + 1), 0, -1, 0, 0, "spot direction");
    // The full cone angle in radians. For 30 degrees the outer edge is cos(15°), about 0.966, and
    // the inner one cos(7.5°), about 0.991. The second component is the inverse of their
    // difference, about 39.2, which scales the falloff between them.
    const double a = 30.0 / 360.0 * 2.0 * M_PI;
    ExpectVector(params.GetVectorParam(kShaderVecLightAtten0 + 1), static_cast<float>(cos(a / 2)),
                 static_cast<float>(1.0 / (cos(a / 4) - cos(a / 2))), 0.25f, 4.0f, "spot attenuation");

    // Index 4 is beyond the device's four lights.
    GfxVertexLight ignored = spot;
    // A non-zero green, so that writing this light into the vectors would show up in the check
    // below.
    ignored.color.g = 0.75f;
    device.SetLight(4, ignored);
    EXPECT_EQ(params.GetVectorParam(kShaderVecLightColor0 + 4).y, 0.0f);

    // The argument is the first index to switch off, so 0 turns off all four. Each gets black and
    // a fixed direction along +z, so that a shader still looping over them adds no light.
    device.DisableLights(0);
    EXPECT_EQ(device.GetLightCount(), 0);
    for (int i = 0; i < 4; ++i)
    {
        ExpectVector(params.GetVectorParam(kShaderVecLightColor0 + i), 0, 0, 0, 0, "black");
        ExpectVector(params.GetVectorParam(kShaderVecLightPosition0 + i), 0, 0, 1, 0, "parked");
    }
}

TEST_F(GLES20StateTest, MaterialShininessIsScaledAndClamped)
{
    GfxDeviceGLES20& device = Device();
    struct Case { float shininess, stored; };
    // The input is scaled by 128 and then clamped to 0 to 128: 0.5 gives 64, 2 gives 256 and is
    // cut to 128, and -1 gives -128 and is raised to 0.
    const Case cases[] = {{0.5f, 64.0f}, {2.0f, 128.0f}, {-1.0f, 0.0f}, {0.0f, 0.0f}};
    const ColorRGBAf ambient(0.1f, 0.2f, 0.3f, 0.4f), diffuse(0.5f, 0.6f, 0.7f, 0.8f);
    for (const Case& c : cases)
    {
        device.SetMaterial(ambient, diffuse, ambient, ambient, c.shininess);
        EXPECT_EQ(device.GetMaterialShininess(), c.stored) << c.shininess;
    }
    // Only the diffuse alpha is kept. The ambient colour came in with 0.4 and is stored with 1.
    EXPECT_EQ(device.GetMaterialAmbient().a, 1.0f);
    EXPECT_EQ(device.GetMaterialDiffuse().a, 0.8f);
}

TEST_F(GLES20StateTest, CombinersMustLeaveRoomInTheVertexAttributes)
{
    GfxDeviceGLES20& device = Device();
    // With 8 attributes the limit lies between 4 and 5 combiners, so both sides of it are tested.
    // A refusal is a null result, which callers have to check for.
    gGraphicsCaps.maxVertexAttribs = 8;
    EXPECT_EQ(device.CreateTextureCombiners(5, nullptr, nullptr, false, false), nullptr);
    TextureCombiners* combiners = device.CreateTextureCombiners(4, nullptr, nullptr, false, false);
    ASSERT_NE(combiners, nullptr);
    EXPECT_EQ(combiners->count, 4);
    device.SetTextureCombiners(combiners, nullptr);
    // The hardware's unit count caps the number in use, so the expected value depends on the
    // machine's driver.
    EXPECT_EQ(device.GetTextureUnitsInUse(), std::min(4, gGraphicsCaps.maxTexUnits));
    device.DeleteTextureCombiners(combiners);
    // The device takes the pointer by reference and nulls it, which leaves the caller no dangling
    // one.
    EXPECT_EQ(combiners, nullptr);
}

TEST_F(GLES20StateTest, ScissorAndViewportAreStoredAndScissorTogglesOnce)
{
    GfxDeviceGLES20& device = Device();
    hooks->StartRecording();
    device.SetScissorRect(1, 2, 3, 4);
    device.SetScissorRect(5, 6, 7, 8);
    // The second rectangle is sent, but the scissor test is already on, so there is no second
    // glEnable. Disabling twice below works the same way.
    EXPECT_EQ(hooks->Count("glEnable"), 1) << hooks->Describe();
    EXPECT_EQ(hooks->Count("glScissor"), 2);
    int rect[4];
    device.GetScissorRect(rect);
    // Rectangles come back as x, y, width, height, so index 2 is the width of the latest one.
    EXPECT_EQ(rect[2], 7);
    EXPECT_TRUE(device.IsScissorEnabled());
    device.DisableScissor();
    device.DisableScissor();
    EXPECT_EQ(hooks->Count("glDisable"), 1);
    EXPECT_FALSE(device.IsScissorEnabled());
    device.SetViewport(0, 0, 32, 16);
    device.GetViewport(rect);
    EXPECT_EQ(rect[2], 32);
    EXPECT_EQ(rect[3], 16);
}

TEST_F(GLES20StateTest, InvalidationResetsTheFixedFunctionBuiltins)
{
    GfxDeviceGLES20& device = Device();
    GfxFogParams fog;
    fog.mode = kFogLinear;
    fog.density = 0.5f;
    device.EnableFog(fog);
    EXPECT_EQ(device.GetFogParams().mode, kFogLinear);
    // Disabling resets the parameters too, not just the mode: the density of 0.5 is gone.
    device.DisableFog();
    EXPECT_EQ(device.GetFogParams().mode, kFogDisabled);
    EXPECT_EQ(device.GetFogParams().density, 0.0f);

    device.InvalidateState();
    // Unknown is not the same as disabled: it matches no mode a caller would ask for, so the next
    // fog call cannot be taken for a repeat.
    EXPECT_EQ(device.GetFogParams().mode, kFogUnknown);
    const BuiltinShaderParamValues& params = device.GetBuiltinParamValues();
    ExpectVector(params.GetVectorParam(kShaderVecFFMatDiffuse), 1, 1, 1, 1, "material");
    ExpectVector(params.GetVectorParam(kShaderVecFFColor), 1, 1, 1, 1, "constant colour");
    ExpectVector(params.GetVectorParam(kShaderVecFFFogParams), 0, 0, 0, 0, "fog");
    // The eighth and last environment colour checked, to show that the reset reaches beyond the
    // first slot.
    ExpectVector(params.GetVectorParam(kShaderVecFFTextureEnvColor0 + 7), 0, 0, 0, 0, "env colour");
    EXPECT_TRUE(device.AreVertexColorsInUse());
}

namespace
{
// Texel (0, 0) of a 2D texture, read through a framebuffer of its own.
std::vector<unsigned char> FirstTexel(unsigned texture)
{
    // Saved and bound again at the end, since the device does not know about this detour.
    // Attaching the texture to a framebuffer also avoids binding it to a unit, which would disturb
    // the bindings under test.
    GLint bound = 0;
    gGL.GetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
    GLuint framebuffer = 0;
    gGL.GenFramebuffers(1, &framebuffer);
    gGL.BindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    gGL.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture, 0);
    // If the framebuffer is incomplete, glReadPixels fails and writes nothing. The texel then
    // stays all zero, which matches none of the colours expected by the test below.
    std::vector<unsigned char> texel(4, 0);
    gGL.ReadPixels(0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, texel.data());
    gGL.BindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(bound));
    gGL.DeleteFramebuffers(1, &framebuffer);
    return texel;
}
} // namespace

// An upload to a texture already bound on unit 0 while another unit is active reaches that
// texture: it went to the active unit's one (a text draw left the GUI's clip texture there, and
// the font's next upload overwrote it, so no text showed until something else was drawn).
TEST_F(GLES20StateTest, UploadsReachTheirTextureWhicheverUnitIsActive)
{
    GfxDeviceGLES20& device = Device();
    const TextureID font = device.CreateTextureID();
    const TextureID clip = device.CreateTextureID();
    // Single RGBA texels. Three distinct colours tell apart the first upload, the later one and
    // the clip texture's contents.
    const std::vector<UInt8> red = {255, 0, 0, 255}, green = {0, 255, 0, 255}, blue = {0, 0, 255, 255};
    device.UploadTexture2D(font, kTexDim2D, red.data(), 4, 1, 1, kTexFormatRGBA32, 1, 0, 0, 0, 0);
    device.UploadTexture2D(clip, kTexDim2D, green.data(), 4, 1, 1, kTexFormatRGBA32, 1, 0, 0, 0, 0);
    // The clip texture bound anew on unit 1, which leaves that unit active.
    const auto bindClip = [&] {
        // Unbinding first makes the next call a real change. Without it the device could skip the
        // bind as redundant, and unit 1 would not become active.
        device.SetTexture(kShaderFragment, 1, 0, TextureID(), kTexDim2D, 0.0f);
        device.SetTexture(kShaderFragment, 1, 0, clip, kTexDim2D, 0.0f);
    };
    device.SetTexture(kShaderFragment, 0, 0, font, kTexDim2D, 0.0f);
    bindClip();
    // The device already records the font on unit 0, so no new bind is needed, but unit 1 is
    // active. The upload is right only if the device switches units anyway.
    device.UploadTexture2D(font, kTexDim2D, blue.data(), 4, 1, 1, kTexFormatRGBA32, 1, 0, 0, 0, 0);
    EXPECT_EQ(FirstTexel(unsigned(font.m_ID)), (std::vector<unsigned char>{0, 0, 255, 255}));
    // Still green: an upload sent to the active unit would have turned the clip texture blue.
    EXPECT_EQ(FirstTexel(unsigned(clip.m_ID)), (std::vector<unsigned char>{0, 255, 0, 255}));
    // The upload above left unit 0 active, so the awkward situation has to be set up again before
    // the partial upload takes its own path.
    bindClip();
    device.UploadTextureSubData2D(font, red.data(), 4, 0, 0, 0, 1, 1, kTexFormatRGBA32, 0);
    EXPECT_EQ(FirstTexel(unsigned(font.m_ID)), (std::vector<unsigned char>{255, 0, 0, 255}));
    // Parameters too: the font's are set with unit 0 active, not on the clip texture.
    bindClip();
    hooks->Clear();
    hooks->StartRecording();
    device.SetTextureParams(font, kTexDim2D, kTexFilterBilinear, kTexWrapRepeat, 1, false, 0);
    // Calls() refers to the live log, so recording stops before it is examined and before the
    // clean-up calls that follow.
    hooks->StopRecording();
    const std::vector<RecordedGLCall>& calls = hooks->Calls();
    ASSERT_FALSE(calls.empty());
    // The unit has to be selected before the first parameter is sent, so this must be the very
    // first call and not merely one of them.
    EXPECT_EQ(calls[0].name, "glActiveTexture") << hooks->Describe();
    EXPECT_EQ(calls[0].args.at(0), double(GL_TEXTURE0)) << hooks->Describe();
    device.InvalidateState();
    device.DeleteTexture(font);
    device.DeleteTexture(clip);
}

TEST_F(GLES20StateTest, VolumeTexturesAreRefusedWithAnError)
{
    // The refusal is visible only in the console, so the test searches the captured text for the
    // message wherever it stands in the output.
    Device().UploadTexture3D(TextureID(20), nullptr, 0, 4, 4, 4, 4, 1, 0);
    EXPECT_NE(console->Text().find("3D textures are not supported by OpenGLES!"), std::string::npos);
}
