// What every draw of the OpenGL ES 2.0 device prepares: generated fixed-function programs and their
// caches, per-draw matrices, property blocks; and immediate mode, which draws through it.
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/ShaderErrors.h"
#include "Runtime/GfxDevice/opengles20/FixedFunctionProgramGLES20.h"
#include "Runtime/GfxDevice/opengles20/FixedFunctionStateGLES20.h"
#include "Runtime/GfxDevice/opengles20/GfxDeviceGLES20.h"
#include "Runtime/GfxDevice/opengles20/GlslGpuProgramGLES20.h"
#include "Runtime/Shaders/MaterialPropertyBlock.h"
#include "Runtime/Shaders/Program.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/TexEnv.h"
#include "Tests/GfxDevice/GLTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

namespace
{
using Quorsel::PropertySheet;
using Quorsel::SubProgram;

bool Contains(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

class DrawPreparationTest : public GLES20DrawTest
{
protected:
    // The order matters: the shaders are unbound and the combiners deleted while the device can
    // still be used, then the programs it pointed to are freed, and the base fixture goes last. A
    // skipped test has no device to talk to but still passes through the rest.
    void TearDown() override
    {
        if (!IsSkipped())
        {
            Device().SetShaders(nullptr, nullptr);
            if (combiners != nullptr)
                Device().DeleteTextureCombiners(combiners);
        }
        subPrograms.clear();
        GLES20DrawTest::TearDown();
    }

    // The fixture owns the result, and the pointer stays valid until TearDown, even when the
    // vector grows, because each program is held by its own unique_ptr. A failed compile is
    // reported with the console text but does not stop the test.
    SubProgram* Make(const std::string& text)
    {
        ShaderErrors errors;
        subPrograms.emplace_back(new SubProgram("!!GLES" + text, errors));
        EXPECT_TRUE(subPrograms.back()->GetGpuProgram()->IsSupported()) << console->Text();
        return subPrograms.back().get();
    }

    void Bind(SubProgram* subProgram, const PropertySheet* sheet)
    {
        // One filled slot is enough, since the GLSL text carries both the vertex and the fragment
        // stage and they are linked into a single program.
        GpuProgram* programs[kShaderTypeCount] = {nullptr, subProgram->GetGpuProgram(), nullptr, nullptr, nullptr, nullptr};
        Device().SetShaders(programs, sheet);
    }

    // One fixed-function stage showing a GL texture through the sheet's "_MainTex".
    void SetStage(PropertySheet& sheet, unsigned texture, UInt32 colorWord, UInt32 alphaWord)
    {
        sheet.GetOrCreateTexEnv(FastPropertyName("_MainTex")).texEnv->SetTexture(TextureID(static_cast<int>(texture)), kTexDim2D, nullptr, nullptr);
        // The stage is a fixture member, not a local, so that it lives as long as the combiners
        // made from it. They are created on the first call only; a later call changes the words in
        // place and sets the same combiners again.
        stage.texName = FastPropertyName("_MainTex");
        stage.combColor = colorWord;
        stage.combAlpha = alphaWord;
        if (combiners == nullptr)
            combiners = Device().CreateTextureCombiners(1, &stage, &sheet, false, false);
        Device().SetShaders(nullptr, &sheet);
        Device().SetTextureCombiners(combiners, &sheet);
    }

    // The floats of the last upload to a location (after the location and count).
    std::vector<double> LastUpload(const char* function, int location)
    {
        // Each matching call overwrites the values, so the last upload wins, and an empty result
        // means there was none. Matrix uploads carry a transpose flag after location and count,
        // which is why their floats start at argument 3 instead of 2.
        std::vector<double> values;
        for (const RecordedGLCall& call : hooks->CallsTo(function))
        {
            if (call.args[0] == location)
                values.assign(call.args.begin() + (std::string(function).find("Matrix") != std::string::npos ? 3 : 2), call.args.end());
        }
        return values;
    }

    // A float converts to double without loss, so these can be compared exactly with the recorded
    // uploads.
    static std::vector<double> Values(const Matrix4x4f& matrix) { return std::vector<double>(matrix.GetPtr(), matrix.GetPtr() + 16); }

    std::vector<std::unique_ptr<SubProgram>> subPrograms;
    Quorsel::TextureBinding stage;
    TextureCombiners* combiners = nullptr;
};

// Allows 2 steps of 255 per channel, for the rounding of packed colours and of the rasterizer. The
// pixel must have four channels.
void ExpectPixelNear(const std::vector<unsigned char>& pixel, const std::vector<int>& expected)
{
    for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(pixel[i], expected[i], 2) << "channel " << i;
}
} // namespace

TEST_F(DrawPreparationTest, FixedFunctionTextureTimesPrimaryFogAndAlphaTestDraw)
{
    GfxDeviceGLES20& device = Device();
    const unsigned texture = MakeTexture(200, 100, 50, 255);
    PropertySheet sheet;
    BeginPlainFrame();
    SetStage(sheet, texture, 0x01010103, 0x01010103);

    // Texture times vertex colour.
    device.ImmediateColor(0.5f, 1.0f, 1.0f, 1.0f);
    DrawQuad(-0.5f);
    // The red factor 0.5 is packed as 127, and 200 x 127 / 255 is about 100. Green and blue are
    // multiplied by one and keep the texture's 100 and 50.
    ExpectPixelNear(ReadPixel(32, 32), {100, 100, 50, 255});
    if (const char* directory = getenv("ILVAR_TEST_PNG_DIR"))
        SavePNG(std::string(directory) + "/fixed_function_texture.png");

    // Linear fog from 0 to 3 over the eye distance, per vertex: every corner is 1.5 away, half
    // fogged to white.
    GfxFogParams fog;
    // At distance 1.5 the linear factor is (3 - 1.5) / 3 = 0.5. Red goes from 100 to (100 + 255) /
    // 2, about 178, and blue from 50 to about 153, while alpha is not fogged and stays 255.
    fog.mode = kFogLinear;
    fog.color = ColorRGBAf(1, 1, 1, 1);
    fog.start = 0.0f;
    fog.end = 3.0f;
    fog.density = 0.0f;
    device.EnableFog(fog);
    DrawQuad(-0.5f);
    ExpectPixelNear(ReadPixel(32, 32), {178, 178, 153, 255});
    // Fog has to be off again, or the colours of the alpha test below would be mixed with white.
    device.DisableFog();

    // Alpha test "greater than 0.5": a vertex alpha of 0.25 is discarded, 0.75 drawn.
    GfxBlendState alphaTested;
    alphaTested.alphaTest = kFuncGreater;
    // Blue occurs in neither quad, so a pixel that is still exactly blue proves that the fragment
    // was discarded and not just drawn dark.
    device.Clear(kGfxClearColor, ColorRGBAf(0, 0, 1, 1), 1.0f, 0);
    device.SetBlendState(device.CreateBlendState(alphaTested), 0.5f);
    device.ImmediateColor(1.0f, 1.0f, 1.0f, 0.25f);
    DrawQuad(-0.5f);
    EXPECT_EQ(ReadPixel(32, 32), (std::vector<unsigned char>{0, 0, 255, 255}));
    device.ImmediateColor(1.0f, 1.0f, 1.0f, 0.75f);
    DrawQuad(-0.5f);
    // The alpha is 0.75 x 255, about 191, times the texture's full alpha. The colour arrives
    // unblended with the blue behind it.
    ExpectPixelNear(ReadPixel(32, 32), {200, 100, 50, 191});
    EXPECT_EQ(gGL.GetError(), static_cast<GLenum>(GL_NO_ERROR));
    device.EndFrame();
}

TEST_F(DrawPreparationTest, GeneratedProgramsAndShadersAreSharedThroughTheCaches)
{
    GfxDeviceGLES20& device = Device();
    const unsigned texture = MakeTexture(255, 255, 255, 255);
    PropertySheet sheet;
    BeginPlainFrame();
    SetStage(sheet, texture, 0x01010103, 0x01010103);

    hooks->StartRecording();
    DrawQuad();
    DrawQuad();
    // One vertex and one fragment shader for both draws: the second draw has the same state and
    // must find the linked program in the cache.
    EXPECT_EQ(hooks->Count("glCompileShader"), 2);
    EXPECT_EQ(hooks->Count("glLinkProgram"), 1);

    // Another combiner word: a new fragment shader and program, the vertex shader reused.
    SetStage(sheet, texture, 0x01010000, 0x01010000);
    DrawQuad();
    hooks->StopRecording();
    // The recording was not cleared in between, so 3 is the earlier 2 plus the one new fragment
    // shader.
    EXPECT_EQ(hooks->Count("glCompileShader"), 3);
    FixedFunctionCacheSizes sizes = GetFixedFunctionCacheSizes();
    EXPECT_EQ(sizes.programs, 2);
    EXPECT_EQ(sizes.vertexShaders, 1);
    EXPECT_EQ(sizes.fragmentShaders, 2);

    // Lighting off: the key has no lights whatever lights are set.
    device.SetFFLighting(false, true, kColorMatDisabled);
    // A light is set on purpose while lighting is off. If it got into the key, equal-looking
    // states would generate separate programs.
    GfxVertexLight light;
    device.SetLight(0, light);
    device.DisableLights(1);
    FixedFunctionStateGLES20 key;
    device.BuildFixedFunctionKey(key);
    EXPECT_FALSE(key.lightingEnabled);
    EXPECT_EQ(key.lightCount, 0);
    EXPECT_EQ(key.texUnitCount, 1);

    // A reload empties all three caches. The state is then set up again and the same draw has to
    // compile both shaders anew, instead of using objects from before the reload.
    device.ReloadResources();
    sizes = GetFixedFunctionCacheSizes();
    EXPECT_EQ(sizes.programs + sizes.vertexShaders + sizes.fragmentShaders, 0);
    // Drops the calls recorded so far, so that the count of 2 below covers only the draw after the
    // reload.
    hooks->Clear();
    hooks->StartRecording();
    BeginPlainFrame();
    SetStage(sheet, texture, 0x01010000, 0x01010000);
    DrawQuad();
    hooks->StopRecording();
    EXPECT_EQ(hooks->Count("glCompileShader"), 2);
    ExpectPixelNear(ReadPixel(32, 32), {255, 255, 255, 255});
    device.EndFrame();
}

TEST_F(DrawPreparationTest, PerDrawMatricesReachTheLocationsTheProgramUses)
{
    GfxDeviceGLES20& device = Device();
    // All the matrices feed the varying only to keep them in use: a linker may drop an unused
    // uniform, which then has no location to upload to. The resulting colour is never checked.
    SubProgram* subProgram = Make("#ifdef VERTEX\n"
                                  "attribute vec4 _glesVertex;\n"
                                  "uniform mat4 glstate_matrix_mvp;\nuniform mat4 _Object2World;\nuniform mat4 _World2Object;\n"
                                  "uniform mat4 glstate_matrix_texture0;\nuniform mat4 glstate_matrix_texture1;\n"
                                  "uniform mat4 glstate_matrix_invtrans_modelview0;\n"
                                  "varying lowp vec4 v;\n"
                                  "void main() {\n"
                                  "  gl_Position = glstate_matrix_mvp * _glesVertex;\n"
                                  "  v = _Object2World * _World2Object * glstate_matrix_texture0 * glstate_matrix_texture1 * "
                                  "glstate_matrix_invtrans_modelview0 * _glesVertex;\n"
                                  "}\n#endif\n"
                                  "#ifdef FRAGMENT\nvarying lowp vec4 v;\nvoid main() { gl_FragColor = v; }\n#endif\n");
    const BuiltinShaderParamIndices& table = subProgram->GetParams(0).GetBuiltinParams();

    Matrix4x4f projection;
    projection.SetOrtho(-2, 2, -2, 2, 0.1f, 10.0f);
    Matrix4x4f view;
    view.SetTranslate(Vector3f(0, 0, -5));
    Matrix4x4f world;
    world.SetTranslate(Vector3f(1, 2, 3));
    world.Scale(Vector3f(2, 2, 2));
    device.SetProjectionMatrix(projection);
    device.SetViewMatrix(view);
    device.SetWorldMatrix(world);
    // Matches the scale of 2 in the world matrix: 2 x 0.5 = 1.
    device.SetInverseScale(0.5f);
    device.SetNormalizationBackface(kUniformScaleTransform, false);

    Matrix4x4f scale2;
    scale2.SetScale(Vector3f(2, 2, 2));
    Matrix4x4f scale3;
    scale3.SetScale(Vector3f(3, 3, 3));
    device.SetTextureTransform(0, kTexDim2D, kTexGenDisabled, false, scale2);
    // Setting a texture on unit 0 is what puts the unit in use; setting a transform alone, as for
    // unit 1 below, does not.
    device.SetTexture(kShaderFragment, 0, 0, TextureID(0), kTexDim2D, 0.0f);
    // Unit 1 is not in use: identity whatever its matrix.
    device.SetTextureTransform(1, kTexDim2D, kTexGenDisabled, false, scale3);
    // The identity expected for the second texture matrix rests on this count, so the test stops
    // if it does not hold.
    ASSERT_EQ(device.GetTextureUnitsInUse(), 1);

    BeginPlainFrame();
    Bind(subProgram, nullptr);
    hooks->StartRecording();
    DrawQuad();
    hooks->StopRecording();

    // The product is formed in this order because the comparison is exact: (projection x view) x
    // world could differ in the last bits of a float.
    const Matrix4x4f modelView = view * world;
    EXPECT_EQ(LastUpload("glUniformMatrix4fv", table.mat[kShaderInstanceMatMVP].gpuIndex), Values(projection * modelView));
    EXPECT_EQ(LastUpload("glUniformMatrix4fv", table.mat[kShaderInstanceMatM].gpuIndex), Values(world));
    // The inverse scale is taken out of the upper 3 x 3 before inverting.
    Matrix4x4f unscaledWorld = world;
    // Only the upper 3 x 3 is multiplied, so its scale of 2 becomes 1 while the translation column
    // keeps its values.
    for (int column = 0; column < 3; ++column)
        for (int row = 0; row < 3; ++row)
            unscaledWorld.Get(row, column) *= 0.5f;
    Matrix4x4f inverse;
    Matrix4x4f::InvertAffine(unscaledWorld, inverse);
    std::vector<double> uploaded = LastUpload("glUniformMatrix4fv", table.mat[kShaderInstanceMatInvM].gpuIndex);
    // An upload that never happened gives an empty list, and the loop below would read past its
    // end.
    ASSERT_EQ(uploaded.size(), 16u);
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(uploaded[i], inverse[i], 1e-5) << i;
    EXPECT_EQ(LastUpload("glUniformMatrix4fv", table.mat[kShaderInstanceMatTexture0].gpuIndex), Values(scale2));
    // The second texture matrix directly follows the first in the table, hence the + 1.
    EXPECT_EQ(LastUpload("glUniformMatrix4fv", table.mat[kShaderInstanceMatTexture0 + 1].gpuIndex), Values(Matrix4x4f::identity));
    EXPECT_NE(table.mat[kShaderInstanceMatInvTransMV].gpuIndex, -1);
    // Compares addresses: the device has to hand out the bound program's own table, not a copy.
    EXPECT_EQ(&device.GetBuiltinParamIndices(kShaderVertex), &table);
    device.EndFrame();
}

TEST_F(DrawPreparationTest, PropertyBlocksOverrideOneDrawAndAreClearedAfterIt)
{
    GfxDeviceGLES20& device = Device();
    SubProgram* subProgram = Make("#ifdef VERTEX\nattribute vec4 _glesVertex;\nvoid main() { gl_Position = _glesVertex; }\n#endif\n"
                                  "#ifdef FRAGMENT\nuniform lowp vec4 _Color;\nvoid main() { gl_FragColor = _Color; }\n#endif\n");
    // The lookup result is used without a null check, so the shader must really use _Color. The
    // index is the uniform location that the recorded uploads are matched against.
    const int colorLocation = subProgram->GetParams(0).FindValueParam(FastPropertyName("_Color"))->index;
    PropertySheet sheet;
    sheet.SetVectorValues(FastPropertyName("_Color"), 1, 0, 0, 1);
    BeginPlainFrame();
    Bind(subProgram, &sheet);

    MaterialPropertyBlock block;
    block.AddColor(FastPropertyName("_Color"), ColorRGBAf(0, 0, 1, 1));
    // The program has no such parameter, so this entry must be passed over; the check for zero
    // glUniform1fv calls covers it.
    block.AddFloat(FastPropertyName("_NotInTheProgram"), 3.0f);
    device.SetMaterialProperties(block);
    hooks->StartRecording();
    DrawQuad();
    hooks->StopRecording();
    EXPECT_EQ(LastUpload("glUniform4fv", colorLocation), (std::vector<double>{0, 0, 1, 1}));
    EXPECT_EQ(hooks->CallsTo("glUniform1fv").size(), 0u);
    EXPECT_EQ(ReadPixel(32, 32), (std::vector<unsigned char>{0, 0, 255, 255}));
    EXPECT_TRUE(device.GetMaterialPropertyBlock().IsEmpty());

    // The next draw has the sheet's value again.
    DrawQuad();
    // The sheet is not applied again by the test. The device must itself put back the red that the
    // block had replaced, as the program would otherwise keep the blue.
    EXPECT_EQ(ReadPixel(32, 32), (std::vector<unsigned char>{255, 0, 0, 255}));

    // A float for a vec4: the rest comes from zeros, not from beyond the block's values.
    block.Clear();
    block.AddFloat(FastPropertyName("_Color"), 0.5f);
    device.SetMaterialProperties(block);
    hooks->Clear();
    hooks->StartRecording();
    DrawQuad();
    hooks->StopRecording();
    EXPECT_EQ(LastUpload("glUniform4fv", colorLocation), (std::vector<double>{0.5, 0, 0, 0}));

    // Without a GPU program the block is dropped too.
    device.SetShaders(nullptr, nullptr);
    // The block is consumed by the draw even when no program can take its values. If it stayed, it
    // would leak into the next draw that has one.
    device.SetMaterialProperties(block);
    DrawQuad();
    EXPECT_TRUE(device.GetMaterialPropertyBlock().IsEmpty());
    device.EndFrame();
}

TEST_F(DrawPreparationTest, ImmediateModeBatchesAndPacks)
{
    GfxDeviceGLES20& device = Device();
    BeginPlainFrame();
    // A live reference: the checks below see each draw as it is counted, and ResetFrameStats sets
    // the same object back to zero.
    const GfxDeviceStats::DrawStats& stats = device.GetFrameStats().GetDrawStats();

    // Values are clamped to 0..1 and then cut off, not rounded: 1.5 gives 255, -0.2 gives 0, and
    // 0.5 x 255 = 127.5 gives 127.
    device.ImmediateColor(1.5f, -0.2f, 0.5f, 1.0f);
    const UInt8* color = device.GetImmediateCurrentVertex().color;
    EXPECT_EQ((std::vector<int>{color[0], color[1], color[2], color[3]}), (std::vector<int>{255, 0, 127, 255}));

    // Begin then End draws nothing.
    device.ImmediateBegin(kPrimitiveTriangles);
    device.ImmediateEnd();
    EXPECT_EQ(stats.calls, 0);

    // Triangles: 2044 gathered is not a whole number of triangles, 2046 is.
    device.ImmediateBegin(kPrimitiveTriangles);
    // 2044 = 681 x 3 + 1 would split a triangle, so gathering goes on to 2046 = 682 x 3. After
    // 2045 vertices nothing may have been drawn yet.
    for (int i = 0; i < 2045; ++i)
        device.ImmediateVertex(0, 0, 0);
    EXPECT_EQ(stats.calls, 0);
    EXPECT_EQ(device.GetImmediateVertices().size(), 2045u);
    device.ImmediateVertex(0, 0, 0);
    // The vertex before this one fills the batch to 2046. This one first draws those 682 triangles
    // and then starts the next batch, which is why a single vertex is left.
    device.ImmediateVertex(0, 0, 0);
    EXPECT_EQ(stats.calls, 1);
    EXPECT_EQ(stats.tris, 682);
    EXPECT_EQ(device.GetImmediateVertices().size(), 1u);
    device.ImmediateEnd();

    // Quads: at 2044 (511 quads) the next vertex draws first.
    device.ResetFrameStats();
    hooks->StartRecording();
    device.ImmediateBegin(kPrimitiveQuads);
    for (int i = 0; i < 2045; ++i)
        device.ImmediateVertex(0, 0, 0);
    EXPECT_EQ(stats.calls, 1);
    ASSERT_EQ(hooks->CallsTo("glDrawElements").size(), 1u);
    // 511 quads at 6 indices each make 3066, and at 2 triangles each 1022. The 2045th vertex
    // triggers the draw and is not part of it.
    EXPECT_EQ(hooks->CallsTo("glDrawElements")[0].args[1], 3066);
    EXPECT_EQ(stats.tris, 1022);
    device.ImmediateEnd();

    // Eight quad vertices: 12 indices, 4 triangles.
    device.ResetFrameStats();
    // The calls of the first quad batch are dropped here. Since that batch already needed the quad
    // index buffer, any glGenBuffers seen from now on would mean it was made a second time.
    hooks->Clear();
    device.ImmediateBegin(kPrimitiveQuads);
    for (int i = 0; i < 8; ++i)
        device.ImmediateVertex(0, 0, 0);
    device.ImmediateEnd();
    hooks->StopRecording();
    ASSERT_EQ(hooks->CallsTo("glDrawElements").size(), 1u);
    EXPECT_EQ(hooks->CallsTo("glDrawElements")[0].args[1], 12);
    EXPECT_EQ(stats.tris, 4);
    EXPECT_EQ(stats.verts, 8);
    // The quad index buffer is made once.
    EXPECT_EQ(hooks->CallsTo("glGenBuffers").size(), 0u);

    // Units run from 0 to 7, so 8 is the first invalid one and must be reported instead of written
    // past the array. Unit 7 below checks that the last valid one is still accepted.
    device.ImmediateTexCoord(8, 1, 2, 3);
    EXPECT_TRUE(Contains(console->Text(), "Invalid unit for texcoord"));
    device.ImmediateTexCoord(7, 1, 2, 3);
    EXPECT_EQ(device.GetImmediateCurrentVertex().texCoords[7][2], 3.0f);
    EXPECT_EQ(gGL.GetError(), static_cast<GLenum>(GL_NO_ERROR));
    device.EndFrame();
}
