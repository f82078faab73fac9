/*
 * Checks the graphics device through its public interface, against the live GL context, captured
 * console text and recorded GL calls. Tests on the fixture start with an installed device and a
 * console capture that come from the base class. The setup test needs a start without a device, so
 * it makes its own capture and calls InitializeGfxDevice itself, while the helper tests call free
 * functions and use no fixture. Inside a test, device state such as statistics, list links and
 * front face carries over from one step to the next, so the order of the steps matters.
 */
#include "Platform/GLContext/GLContext.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceHost.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/ListElement.h"
#include "Runtime/GfxDevice/VBO.h"
#include "Runtime/GfxDevice/opengles20/GfxDeviceGLES20.h"
#include "Tests/GfxDevice/GLTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

namespace
{
class GfxDeviceTest : public GLES20DeviceTest
{
};

// A plain substring search: the match may start or stop in the middle of a line. Callers that care
// about the line's end put "\n" in the argument, and "Version:  OpenGL ES" leaves it out because
// the driver's text goes on.
bool HasLine(const std::string& text, const std::string& line)
{
    return text.find(line) != std::string::npos;
}
} // namespace

TEST_F(GfxDeviceTest, InitializationOnMesaInstallsTheOpenGLES20DeviceWithDetectedCaps)
{
    std::string text = console->Text();
    EXPECT_TRUE(HasLine(text, "Renderer: " + gGraphicsCaps.rendererString + "\n")) << text;
    EXPECT_TRUE(HasLine(text, "Vendor:   " + gGraphicsCaps.vendorString + "\n"));
    EXPECT_TRUE(HasLine(text, "Version:  OpenGL ES"));
    EXPECT_TRUE(HasLine(text, "GL_OES_vertex_array_object"));
    // The renderer lines come from the detection, before the device object is made.
    EXPECT_LT(text.find("Renderer: "), text.find("Creating OpenGLES2.0 graphics device\n"));

    ASSERT_TRUE(IsGfxDevice());
    EXPECT_EQ(GetGfxDevice().GetRenderer(), kGfxRendererOpenGLES20Mobile);
    EXPECT_TRUE(GetGfxDevice().UsesBottomLeftOrigin());
    EXPECT_FALSE(GetGfxDevice().UsesHalfTexelOffset());

    const GraphicsCaps& caps = gGraphicsCaps;
    EXPECT_EQ(caps.shaderLevel, 30);
    EXPECT_EQ(caps.maxLights, 4);
    EXPECT_TRUE(caps.hasGLSL);
    EXPECT_NE(caps.driverVersionString, "n/a"); // "OpenGL ES 3.2 Mesa ..." has a driver part
    EXPECT_EQ(caps.versionString, caps.driverString);
    GLint units = 0, maxRenderbuffer = 0, attribs = 0;
    gGL.GetIntegerv(GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS, &units);
    gGL.GetIntegerv(GL_MAX_RENDERBUFFER_SIZE, &maxRenderbuffer);
    gGL.GetIntegerv(GL_MAX_VERTEX_ATTRIBS, &attribs);
    // The cap is the driver's combined unit count held to 1..8, so a driver that reports 32 units
    // must give 8.
    EXPECT_EQ(caps.maxTexUnits, std::clamp(static_cast<int>(units), 1, 8));
    EXPECT_EQ(caps.maxRenderTextureSize, maxRenderbuffer);
    EXPECT_EQ(caps.maxVertexAttribs, attribs);
    EXPECT_TRUE(caps.hasVertexArrayObjects);
    EXPECT_TRUE(caps.hasMapBuffer);
    EXPECT_TRUE(caps.hasClientSideDynamicBuffers);
    EXPECT_TRUE(caps.supportsRenderTextureFormat[kRTFormatARGB32]);
    EXPECT_TRUE(caps.supportsRenderTextureFormat[kRTFormatRGB565]); // complete on llvmpipe
    EXPECT_FALSE(caps.supportsTextureFormat[5]);
    EXPECT_GT(caps.videoMemoryMB, 0.0f);
}

TEST(GfxDeviceSetup, AContextLevelWithoutADeviceInstallsNone)
{
    if (!IsGLContextSupported())
        GTEST_SKIP() << "EGL cannot create a context on this machine";
    // The capture has to exist before InitializeGfxDevice runs, or the text searched at the end
    // would miss the start-up output.
    ConsoleCapture console;
    // Level 3 contexts exist on Mesa, but no device is made for them.
    SetHostContextAPILevel(3);
    EXPECT_FALSE(InitializeGfxDevice());
    EXPECT_FALSE(IsGfxDevice());
    EXPECT_EQ(GetHostGLContext(), nullptr);
    // The level belongs to the host and would outlive this test, so it is set to 0 again before
    // the test ends.
    SetHostContextAPILevel(0);
    EXPECT_EQ(console.Text().find("Creating OpenGLES2.0 graphics device"), std::string::npos);
}

TEST_F(GfxDeviceTest, EqualDescriptorsGiveOneStateObjectAndAnyDifferenceAnother)
{
    GfxDevice& device = GetGfxDevice();
    GfxBlendState base;
    const DeviceBlendState* shared = device.CreateBlendState(base);
    EXPECT_EQ(device.CreateBlendState(GfxBlendState()), shared);

    // Each entry moves one field of a default descriptor to another value. A new state object then
    // proves that this one field takes part in the comparison; an entry that wrote the default
    // value would get the shared object back and fail.
    const std::vector<std::function<void(GfxBlendState&)>> changes = {
        [](GfxBlendState& s) { s.srcBlend = kBlendSrcAlpha; },
        [](GfxBlendState& s) { s.dstBlend = kBlendOneMinusSrcAlpha; },
        [](GfxBlendState& s) { s.srcBlendAlpha = kBlendZero; },
        [](GfxBlendState& s) { s.dstBlendAlpha = kBlendOne; },
        [](GfxBlendState& s) { s.blendOp = kBlendOpSub; },
        [](GfxBlendState& s) { s.blendOpAlpha = kBlendOpMax; },
        [](GfxBlendState& s) { s.renderTargetWriteMask = kColorWriteR; },
        [](GfxBlendState& s) { s.alphaTest = kFuncGreater; },
        [](GfxBlendState& s) { s.alphaToMask = true; },
    };
    std::vector<const DeviceBlendState*> made = {shared};
    for (const auto& change : changes)
    {
        GfxBlendState changed;
        change(changed);
        const DeviceBlendState* state = device.CreateBlendState(changed);
        // The search covers the states made so far and not just the base one, so two descriptors
        // that differ from the default in different fields may not share an object either. It has
        // to run before push_back, or the new state would find itself.
        EXPECT_EQ(std::count(made.begin(), made.end(), state), 0);
        made.push_back(state);
        EXPECT_EQ(device.CreateBlendState(changed), state);
    }

    GfxDepthState depth;
    depth.depthFunc = kFuncLess;
    EXPECT_EQ(device.CreateDepthState(depth), device.CreateDepthState(depth));
    GfxDepthState noWrite = depth;
    noWrite.depthWrite = false;
    EXPECT_NE(device.CreateDepthState(noWrite), device.CreateDepthState(depth));
    GfxStencilState stencil;
    // Just one back-face operation differs, which shows that the two faces are compared
    // separately.
    GfxStencilState otherBack = stencil;
    otherBack.stencilPassOpBack = kStencilOpIncrWrap;
    EXPECT_EQ(device.CreateStencilState(stencil), device.CreateStencilState(GfxStencilState()));
    EXPECT_NE(device.CreateStencilState(stencil), device.CreateStencilState(otherBack));
    GfxRasterState raster;
    GfxRasterState biased = raster;
    biased.slopeScaledDepthBias = 0.5f;
    EXPECT_EQ(device.CreateRasterState(raster), device.CreateRasterState(GfxRasterState()));
    EXPECT_NE(device.CreateRasterState(raster), device.CreateRasterState(biased));
}

TEST_F(GfxDeviceTest, DefaultDescriptorsHoldTheDocumentedValues)
{
    GfxBlendState blend;
    EXPECT_EQ(blend.srcBlend, kBlendOne);
    EXPECT_EQ(blend.dstBlend, kBlendZero);
    EXPECT_EQ(blend.renderTargetWriteMask, 15u);
    EXPECT_EQ(blend.alphaTest, kFuncDisabled);
    GfxStencilState stencil;
    EXPECT_FALSE(stencil.stencilEnable);
    EXPECT_EQ(stencil.readMask, 255);
    EXPECT_EQ(stencil.writeMask, 255);
    EXPECT_EQ(stencil.stencilFuncBack, kFuncAlways);
    EXPECT_EQ(stencil.stencilZFailOpFront, kStencilOpKeep);
}

TEST_F(GfxDeviceTest, WorldMatrixWithTypeSetsScaleKindAndMirror)
{
    GLHooks hooks;
    // The diagonal 2, 3, -1 has the product -6. One negative axis is an odd number of mirrors,
    // which is what the odd-negative flag states; the flag is passed in by hand, and 5, 6, 7 is
    // the translation.
    const float elements[16] = {2, 0, 0, 0, 0, 3, 0, 0, 0, 0, -1, 0, 5, 6, 7, 1};
    const Matrix4x4f world(elements);
    hooks.StartRecording();
    GetGfxDevice().SetWorldMatrixWithType(world, kNonUniformScaleTransform | kOddNegativeScaleTransform);
    EXPECT_TRUE(std::equal(elements, elements + 16, GetGfxDevice().GetWorldMatrix()));
    // The mirror flips the front face.
    auto frontFaces = hooks.CallsTo("glFrontFace");
    ASSERT_EQ(frontFaces.size(), 1u) << hooks.Describe();
    EXPECT_EQ(frontFaces[0].args[0], GL_CCW);
    // Clear drops the recorded calls but recording goes on, so the counts below start from zero
    // without a new StartRecording.
    hooks.Clear();
    GetGfxDevice().SetWorldMatrixWithType(world, kUniformScaleTransform | kOddNegativeScaleTransform);
    // The scale kind changes but the mirror does not, so the front face is already right and no GL
    // call may be made.
    EXPECT_EQ(hooks.Count("glFrontFace"), 0);
    GetGfxDevice().SetInvertedFrontFace(true);
    ASSERT_EQ(hooks.Count("glFrontFace"), 1);
    // Inverting while the mirror is still on flips the winding a second time, from GL_CCW to
    // GL_CW.
    EXPECT_EQ(hooks.CallsTo("glFrontFace")[0].args[0], GL_CW);
}

TEST_F(GfxDeviceTest, RenderTargetSizeIsBoundedOnBothSides)
{
    // The limit is inclusive, and each side is tested alone: max + 1 by 1 fails although its area
    // is far below max by max.
    const int max = gGraphicsCaps.maxRenderTextureSize;
    struct Case { int width, height; bool supported; };
    const Case cases[] = {{max, max, true}, {1, 1, true}, {max + 1, 1, false}, {1, max + 1, false}, {max + 1, max + 1, false}};
    for (const Case& c : cases)
        EXPECT_EQ(GetGfxDevice().IsRenderTargetSizeSupported(c.width, c.height), c.supported) << c.width << " x " << c.height;
}

TEST_F(GfxDeviceTest, SavedStatisticsComeBackAfterAReset)
{
    GfxDevice& device = GetGfxDevice();
    device.GetFrameStats().AddDrawCall(12, 30);
    device.AddBatchingStats(7, 21, 3);
    device.BeginFrameStats();
    device.EndFrameStats();
    // The time is read before the reset because it is the value the restored statistics must
    // match.
    float time = device.GetFrameStats().GetAccumulatedTime();
    device.SaveStats();
    device.ResetFrameStats();
    // Without these zeros, the checks after RestoreStats could pass on numbers that the reset had
    // left in place.
    EXPECT_EQ(device.GetFrameStats().GetDrawStats().calls, 0);
    EXPECT_EQ(device.GetFrameStats().GetDrawStats().batches, 0);
    device.RestoreStats();
    const GfxDeviceStats::DrawStats& draw = device.GetFrameStats().GetDrawStats();
    // One AddDrawCall(12, 30) gives one call, one batch, 12 triangles, 12 primitives and 30
    // vertices. AddBatchingStats(7, 21, 3) fills the batched fields and leaves those totals alone.
    EXPECT_EQ(draw.calls, 1);
    EXPECT_EQ(draw.tris, 12);
    EXPECT_EQ(draw.primitives, 12);
    EXPECT_EQ(draw.verts, 30);
    EXPECT_EQ(draw.batches, 1);
    EXPECT_EQ(draw.batchedTris, 7);
    EXPECT_EQ(draw.batchedVerts, 21);
    EXPECT_EQ(draw.batchedCalls, 3);
    EXPECT_EQ(device.GetFrameStats().GetAccumulatedTime(), time);
    EXPECT_EQ(device.GetFrameStats().GetMemoryStats().screenBytes, 49152);
}

TEST_F(GfxDeviceTest, FrameScopeBeginsAndEndsOnlyAFrameItStarted)
{
    GfxDevice& device = GetGfxDevice();
    ASSERT_FALSE(device.IsInsideFrame());
    {
        GfxFrameScope outer;
        EXPECT_TRUE(outer.IsValid());
        EXPECT_TRUE(device.IsInsideFrame());
        {
            // The inner scope finds a frame already running. It still reports itself valid, but
            // its destructor must leave the frame open for the outer scope, which started it.
            GfxFrameScope inner;
            EXPECT_TRUE(inner.IsValid());
        }
        EXPECT_TRUE(device.IsInsideFrame());
    }
    EXPECT_FALSE(device.IsInsideFrame());

    device.BeginFrame();
    device.EndFrame();
    device.PresentFrame();
    // The count of 1 comes from the explicit PresentFrame; the scopes above end their frame
    // without presenting.
    EXPECT_EQ(GetGLContextPresentCount(GetHostGLContext()), 1);
}

TEST(GfxDeviceHelpers, GPUProjectionFlipsAndRemapsDepthOnlyForTopLeftOrigins)
{
    Matrix4x4f m;
    // Sixteen different values make a swapped row or column show up.
    for (int i = 0; i < 16; ++i)
        m[i] = static_cast<float>(i + 1);
    Matrix4x4f out = GetGPUProjectionMatrix(m, true, true);
    EXPECT_TRUE(std::equal(m.GetPtr(), m.GetPtr() + 16, out.GetPtr()));

    out = GetGPUProjectionMatrix(m, false, true);
    for (int column = 0; column < 4; ++column)
    {
        EXPECT_EQ(out[column * 4 + 0], m[column * 4 + 0]);
        EXPECT_EQ(out[column * 4 + 1], -m[column * 4 + 1]);
        // Depth goes from -w..w to 0..w, as half of row 2 plus half of row 3. In column 0 the rows
        // hold 1, 2, 3, 4, so the results are 1, -2, 3.5 and 4.
        EXPECT_EQ(out[column * 4 + 2], 0.5f * m[column * 4 + 2] + 0.5f * m[column * 4 + 3]);
        EXPECT_EQ(out[column * 4 + 3], m[column * 4 + 3]);
    }
    out = GetGPUProjectionMatrix(m, false, false);
    // Without the flip argument the y row stays as it was, yet depth is still remapped, so the two
    // changes do not depend on each other.
    EXPECT_EQ(out[1], m[1]);
    EXPECT_EQ(out[2], 0.5f * m[2] + 0.5f * m[3]);
}

TEST(GfxDeviceHelpers, DepthFormatFromBits)
{
    struct Case { int bits, format; };
    // The cases sit on the borders: zero or fewer bits give 0, 1 to 16 give 1, and more than 16
    // give 2.
    const Case cases[] = {{-8, 0}, {0, 0}, {1, 1}, {16, 1}, {17, 2}, {24, 2}, {32, 2}};
    for (const Case& c : cases)
        EXPECT_EQ(GetDepthFormatFromBits(c.bits), c.format) << c.bits;
    EXPECT_EQ(GetStaticBatchIndexCapacity(), 49152);
}

TEST_F(GfxDeviceTest, IdentifiersCountUpAndBuffersJoinTheDeviceList)
{
    GfxDevice& device = GetGfxDevice();
    TextureID first = device.CreateTextureID();
    EXPECT_GT(first.m_ID, 10);
    EXPECT_EQ(device.CreateTextureID().m_ID, first.m_ID + 1);
    ComputeBufferID buffer = GfxDevice::CreateComputeBufferID();
    EXPECT_EQ(GfxDevice::CreateComputeBufferID(), buffer + 1);

    // The list is circular and its head is an element too. New buffers join at the tail, giving
    // head, a, b, head, and an empty list is a head that points to itself.
    ListElement& list = device.GetVertexBufferList();
    VBO* a = device.CreateVBO();
    VBO* b = device.CreateVBO();
    EXPECT_EQ(list.GetNext(), a);
    EXPECT_EQ(a->GetNext(), b);
    EXPECT_EQ(b->GetNext(), &list);
    // Deleting the first buffer must join its neighbours in both directions, so the next link of
    // the head and the previous link of b are both checked.
    device.DeleteVBO(a);
    EXPECT_EQ(list.GetNext(), b);
    EXPECT_EQ(b->GetPrev(), &list);
    device.DeleteVBO(b);
    EXPECT_EQ(list.GetNext(), &list);
}
