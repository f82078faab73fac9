// Render surfaces of the OpenGL ES 2.0 device on the headless context: framebuffer binding and
// sharing, mip regeneration, depth targets, contents discards, destruction while active, depth
// texture formats, the screen's format, grabs and the host's surface records.
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles20/GfxDeviceGLES20.h"
#include "Runtime/GfxDevice/opengles20/RenderSurfaceGLES20.h"
#include "Tests/GfxDevice/GLTestSupport.h"

#include <gtest/gtest.h>

#include <list>
#include <vector>

namespace
{
// Fixture for surfaces on a hooked device. Tests create targets through it, bind them and read the
// GL calls, the device's state or the console, and it destroys the targets afterwards.
class RenderSurfaceTest : public GLES20HookedDeviceTest
{
protected:
    struct Target
    {
        RenderSurfaceHandle color;
        RenderSurfaceHandle depth;
    };

    // The test's targets, destroyed at the end (handles cleared by the test are skipped).
    Target& MakeTarget(int width, int height, int colorFlags = 0, int colorFormat = kRTFormatARGB32)
    {
        Target& target = made.emplace_back();
        // The colour surface gets a texture, while the depth surface below is given an empty
        // texture ID and so has no texture of its own.
        target.color = Device().CreateRenderColorSurface(Device().CreateTextureID(), width, height, 1, kTexDim2D, colorFormat,
                                                         static_cast<UInt32>(colorFlags));
        target.depth = Device().CreateRenderDepthSurface(TextureID(), width, height, kTexDim2D, kDepthFormat24, 0);
        return target;
    }
    // Answers whether the targets changed; binding the pair that is already active gives false.
    bool Bind(Target& target) { return Device().BindRenderTargets(1, &target.color, target.depth, -1); }
    bool BindScreen()
    {
        // A colour handle without an object stands for the screen.
        RenderSurfaceHandle screen;
        return Device().BindRenderTargets(1, &screen, RenderSurfaceHandle(), -1);
    }
    // The counter runs on over the frame, so tests compare it with a value taken earlier.
    int RenderTargetChanges() { return Device().GetFrameStats().GetDrawStats().renderTargetChanges; }
    void TearDown() override
    {
        if (!IsSkipped())
        {
            // The screen is bound first, since destroying a surface that is still active makes the
            // device warn and switch by itself.
            BindScreen();
            for (Target& target : made)
            {
                Device().DestroyRenderSurface(target.color);
                Device().DestroyRenderSurface(target.depth);
            }
        }
        GLES20HookedDeviceTest::TearDown();
    }

    // A list, because tests hold references to earlier targets while they add more; a vector could
    // move its elements and leave those references dangling.
    std::list<Target> made;
};

// The call's first two arguments are the framebuffer target and the number of attachments, and the
// recorder puts the attachments after them. The call must have at least these two arguments.
std::vector<double> AttachmentsOf(const RecordedGLCall& call)
{
    return std::vector<double>(call.args.begin() + 2, call.args.end());
}
} // namespace

TEST_F(RenderSurfaceTest, SameTargetsBindOnceAndOneFramebufferServesEachSize)
{
    // The screen's framebuffer is asked for rather than taken to be 0, since the device tells
    // which one it uses.
    const unsigned screen = Device().GetDefaultFramebuffer();
    Target& a = MakeTarget(32, 32);
    Target& b = MakeTarget(32, 32);
    Target& c = MakeTarget(16, 8);

    const int before = RenderTargetChanges();
    EXPECT_TRUE(Bind(a));
    EXPECT_EQ(RenderTargetChanges(), before + 1);
    hooks->StartRecording();
    EXPECT_FALSE(Bind(a));
    // Binding the same pair again must not reach GL at all, nor raise the counter.
    EXPECT_EQ(hooks->Count(), 0) << hooks->Describe();
    EXPECT_EQ(RenderTargetChanges(), before + 1);
    EXPECT_EQ(gGL.CheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));

    EXPECT_TRUE(Bind(b));
    // The first two targets are both 32 by 32 and share one framebuffer object; the 16 by 8 one
    // needs a second.
    EXPECT_EQ(Device().GetFramebufferCount(), 1u);
    EXPECT_TRUE(Bind(c));
    EXPECT_EQ(Device().GetFramebufferCount(), 2u);
    EXPECT_EQ(Device().GetActiveRenderColorSurface(0).object, c.color.object);

    // Drops the calls of the earlier binds, so that exactly one bind, that of the screen, is
    // expected below.
    hooks->Clear();
    EXPECT_TRUE(BindScreen());
    const std::vector<RecordedGLCall> binds = hooks->CallsTo("glBindFramebuffer");
    ASSERT_EQ(binds.size(), 1u) << hooks->Describe();
    EXPECT_EQ(binds[0].args[1], screen);
    EXPECT_EQ(Device().GetActiveRenderColorSurface(0).object, nullptr);
    // Four changes count: the three targets and the screen. The repeated bind in between does not.
    EXPECT_EQ(RenderTargetChanges(), before + 4);
}

TEST_F(RenderSurfaceTest, AMipMappedTargetRegeneratesItsChainWhenLeft)
{
    Target& mipped = MakeTarget(32, 32, kSurfaceCreateMipmap);
    EXPECT_NE(console->Text().find("WARNING: Render target created with mip-map chain - potential performance penalty!"), std::string::npos);
    Target& plain = MakeTarget(32, 32);
    // Both targets exist before recording starts, so the calls counted below come from binding
    // alone.
    hooks->StartRecording();
    Bind(mipped);
    EXPECT_EQ(hooks->Count("glGenerateMipmap"), 0);
    Bind(plain);
    // The chain is rebuilt when the target is left, as only then is its top level finished.
    EXPECT_EQ(hooks->Count("glGenerateMipmap"), 1) << hooks->Describe();
    hooks->Clear();
    BindScreen();
    // Leaving a target without a mip chain costs no regeneration.
    EXPECT_EQ(hooks->Count("glGenerateMipmap"), 0);
}

TEST_F(RenderSurfaceTest, ADepthTargetHasAnRGBA4ColourRenderbufferAndTakesNoColour)
{
    // The format is switched on by hand, so the test does not depend on what the context supports.
    gGraphicsCaps.supportsRenderTextureFormat[kRTFormatDepth] = true;
    hooks->StartRecording();
    // MakeTarget is not used because the roles are swapped: here the colour side has no texture
    // and the depth side has one. The entry still goes into the list, so TearDown destroys it.
    Target& depth = made.emplace_back();
    depth.color = Device().CreateRenderColorSurface(TextureID(), 16, 16, 1, kTexDim2D, kRTFormatDepth, 0);
    depth.depth = Device().CreateRenderDepthSurface(Device().CreateTextureID(), 16, 16, kTexDim2D, kDepthFormat16, 0);
    const std::vector<RecordedGLCall> storage = hooks->CallsTo("glRenderbufferStorage");
    // The one renderbuffer is the colour one; depth lives in a texture, which accounts for the
    // single glTexImage2D call.
    ASSERT_EQ(storage.size(), 1u) << hooks->Describe();
    EXPECT_EQ(storage[0].args[1], GL_RGBA4);
    EXPECT_EQ(hooks->Count("glTexImage2D"), 1);

    Bind(depth);
    EXPECT_FALSE(Device().CanActiveTargetTakeColor());
    EXPECT_EQ(Device().GetActiveRenderTargetFormat(), kRTFormatDepth);
    hooks->Clear();
    Device().Clear(kGfxClearColor | kGfxClearDepth, ColorRGBAf(1, 0, 0, 1), 1.0f, 0);
    const std::vector<RecordedGLCall> clears = hooks->CallsTo("glClear");
    ASSERT_EQ(clears.size(), 1u);
    // Colour was asked for as well, but the device drops that bit for a depth target and passes on
    // just the depth bit.
    EXPECT_EQ(static_cast<GLbitfield>(clears[0].args[0]), static_cast<GLbitfield>(GL_DEPTH_BUFFER_BIT));
    BindScreen();
    EXPECT_TRUE(Device().CanActiveTargetTakeColor());
}

TEST_F(RenderSurfaceTest, DiscardMarksApplyWhenTheirSurfacesAreNextBound)
{
    gGraphicsCaps.hasDiscardFramebuffer = true;
    // The real list is copied before it is faked, and the discard extension is added to it, so the
    // other extensions remain listed.
    const std::string extensions = reinterpret_cast<const char*>(gGL.GetString(GL_EXTENSIONS));
    hooks->FakeString(GL_EXTENSIONS, extensions + " GL_EXT_discard_framebuffer");
    // The functions are loaded again after the list has changed, and before a target is made or
    // bound.
    hooks->Reload();
    Target& both = MakeTarget(8, 8);
    Target& depthOnly = MakeTarget(8, 8);
    Target& other = MakeTarget(8, 8);
    hooks->StartRecording();

    // Marks are not applied to the screen and stay on their surfaces.
    Device().DiscardContents(both.color);
    Device().DiscardContents(both.depth);
    BindScreen();
    EXPECT_EQ(hooks->Count("glDiscardFramebufferEXT"), 0);

    Bind(both);
    // The marks set before the screen was bound take effect now, both surfaces in one call.
    std::vector<RecordedGLCall> discards = hooks->CallsTo("glDiscardFramebufferEXT");
    ASSERT_EQ(discards.size(), 1u) << hooks->Describe();
    EXPECT_EQ(AttachmentsOf(discards[0]), (std::vector<double>{GL_COLOR_ATTACHMENT0, GL_DEPTH_ATTACHMENT, GL_STENCIL_ATTACHMENT}));

    // A mark on the depth surface covers stencil as well but leaves colour alone.
    Device().DiscardContents(depthOnly.depth);
    hooks->Clear();
    Bind(depthOnly);
    discards = hooks->CallsTo("glDiscardFramebufferEXT");
    ASSERT_EQ(discards.size(), 1u);
    EXPECT_EQ(AttachmentsOf(discards[0]), (std::vector<double>{GL_DEPTH_ATTACHMENT, GL_STENCIL_ATTACHMENT}));

    // Consumed: binding them again discards nothing.
    hooks->Clear();
    Bind(other);
    // Another target was active just before, so this bind is a real change, and the missing
    // discard is not due to a skipped bind.
    Bind(both);
    EXPECT_EQ(hooks->Count("glDiscardFramebufferEXT"), 0);
}

TEST_F(RenderSurfaceTest, DestroyingTheActiveSurfaceSwitchesToTheScreen)
{
    const unsigned screen = Device().GetDefaultFramebuffer();
    Target& target = MakeTarget(16, 16);
    Bind(target);
    Device().DestroyRenderSurface(target.color);
    // The device clears the handle it is given, so TearDown does not destroy the surface a second
    // time.
    EXPECT_EQ(target.color.object, nullptr);
    EXPECT_NE(console->Text().find("RenderTexture warning: Destroying active render texture. Switching to main context."), std::string::npos);
    EXPECT_EQ(Device().GetActiveRenderColorSurface(0).object, nullptr);
    // The depth surface is no longer active either, although only the colour surface was
    // destroyed. It still exists and is left to TearDown.
    EXPECT_EQ(Device().GetActiveRenderDepthSurface().object, nullptr);
    // Starts at -1, so that a query that writes nothing cannot look like framebuffer 0.
    GLint bound = -1;
    gGL.GetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
    EXPECT_EQ(static_cast<unsigned>(bound), screen);
}

TEST_F(RenderSurfaceTest, DepthTexturesTakeTheFormatsTheDeviceHas)
{
    struct Case
    {
        bool packed;
        bool depth24;
        int depthFormat;
        GLenum format;
        GLenum type;
    };
    // A 24-bit request takes the packed format if there is one, then a 32-bit integer type if
    // 24-bit depth is supported, and otherwise falls back to 16 bits. A 16-bit request stays at 16
    // bits even when both abilities are there.
    const Case cases[] = {
        {true, true, kDepthFormat24, GL_DEPTH_STENCIL_OES, GL_UNSIGNED_INT_24_8_OES},
        {false, true, kDepthFormat24, GL_DEPTH_COMPONENT, GL_UNSIGNED_INT},
        {false, false, kDepthFormat24, GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT},
        {true, true, kDepthFormat16, GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT},
    };
    for (const Case& c : cases)
    {
        gGraphicsCaps.hasPackedDepthStencil = c.packed;
        gGraphicsCaps.hasDepth24 = c.depth24;
        hooks->StartRecording();
        // Drops the calls of the row before, so one upload per row is expected.
        hooks->Clear();
        // Only the depth handle is filled; the empty colour handle is skipped at the end.
        Target& target = made.emplace_back();
        target.depth = Device().CreateRenderDepthSurface(Device().CreateTextureID(), 8, 8, kTexDim2D, c.depthFormat, 0);
        const std::vector<RecordedGLCall> uploads = hooks->CallsTo("glTexImage2D");
        ASSERT_EQ(uploads.size(), 1u) << hooks->Describe();
        // Arguments 2, 6 and 7 of glTexImage2D are the internal format, the format and the type.
        // OpenGL ES 2.0 requires the first two to be equal.
        EXPECT_EQ(uploads[0].args[2], c.format) << c.packed << c.depth24;
        EXPECT_EQ(uploads[0].args[6], c.format);
        EXPECT_EQ(uploads[0].args[7], c.type) << c.packed << c.depth24;
    }
}

TEST_F(RenderSurfaceTest, TheScreensFormatFollowsItsChannelDepths)
{
    struct Case
    {
        int red, green, blue, alpha, format;
    };
    // The last row has no alpha bits and still gives the 32-bit format with alpha.
    const Case cases[] = {{5, 6, 5, 0, kRTFormatRGB565}, {4, 4, 4, 4, kRTFormatARGB4444}, {5, 5, 5, 1, kRTFormatARGB1555},
                          {8, 8, 8, 8, kRTFormatARGB32}, {8, 8, 8, 0, kRTFormatARGB32}};
    for (const Case& c : cases)
    {
        hooks->FakeInteger(GL_RED_BITS, c.red);
        hooks->FakeInteger(GL_GREEN_BITS, c.green);
        hooks->FakeInteger(GL_BLUE_BITS, c.blue);
        hooks->FakeInteger(GL_ALPHA_BITS, c.alpha);
        // No target has been bound in this test, so the active one is the screen and its channel
        // depths decide.
        EXPECT_EQ(Device().GetActiveRenderTargetFormat(), c.format) << c.red << c.green << c.blue << c.alpha;
    }
}

TEST_F(RenderSurfaceTest, AnIncompleteTargetIsReportedOncePerConfiguration)
{
    // Surfaces without storage leave the framebuffer without any attachment.
    Target& mismatched = made.emplace_back();
    mismatched.color = Device().CreateRenderColorSurface(TextureID(), 16, 16, 1, kTexDim2D, kRTFormatARGB32, 0);
    mismatched.depth = Device().CreateRenderDepthSurface(TextureID(), 16, 16, kTexDim2D, kDepthFormatNone, 0);
    Bind(mismatched);
    // The screen in between makes the second bind a real change. Without it the device would skip
    // that bind, and a missing second message would prove nothing.
    BindScreen();
    Bind(mismatched);
    const std::string text = console->Text();
    const size_t first = text.find("Render target framebuffer is incomplete");
    ASSERT_NE(first, std::string::npos) << text;
    // Searching from one character after the first hit finds any repeat of the message.
    EXPECT_EQ(text.find("Render target framebuffer is incomplete", first + 1), std::string::npos);
}

TEST_F(RenderSurfaceTest, AGrabCopiesTheFrameIntoTheColourTexture)
{
    // The screen is painted red, grabbed, and then painted blue, so that the copy and the screen
    // differ.
    Device().Clear(kGfxClearColor, ColorRGBAf(1, 0, 0, 1), 1.0f, 0);
    Target& target = MakeTarget(8, 8);
    Device().GrabIntoRenderTexture(target.color, target.depth, 0, 0, 8, 8);
    Device().Clear(kGfxClearColor, ColorRGBAf(0, 0, 1, 1), 1.0f, 0);
    // Confirms that the screen really is blue before the target is read.
    EXPECT_EQ(ReadPixel(4, 4), (std::vector<unsigned char>{0, 0, 255, 255}));
    Bind(target);
    // Red here shows that the texture holds the frame as it was at the grab and did not follow the
    // later clear.
    EXPECT_EQ(ReadPixel(4, 4), (std::vector<unsigned char>{255, 0, 0, 255}));
}

TEST_F(RenderSurfaceTest, HostRecordsWrapTheViewsOwnBuffers)
{
    // A null record makes a new one. The first flag says whether the name 7 is a texture; here it
    // is not, so it is stored as a renderbuffer and the texture ID stays 0. The last flag chooses
    // between the 16-bit and the 32-bit colour format.
    RenderSurfaceGLES20* color = CreateHostColorSurfaceGLES20(nullptr, 7, false, 64, 32, false);
    EXPECT_EQ(color->renderbuffer, 7u);
    EXPECT_EQ(color->textureID.m_ID, 0);
    EXPECT_EQ(color->format, kRTFormatRGB565);
    EXPECT_TRUE(color->isColor);
    // Passing an existing record updates it in place and returns the same pointer. The name 9 is
    // now a texture, so the old renderbuffer name must be reset to 0.
    EXPECT_EQ(CreateHostColorSurfaceGLES20(color, 9, true, 128, 64, true), color);
    EXPECT_EQ(color->textureID.m_ID, 9);
    EXPECT_EQ(color->renderbuffer, 0u);
    EXPECT_EQ(color->format, kRTFormatARGB32);
    EXPECT_EQ(color->width, 128);

    RenderSurfaceGLES20* depth = CreateHostDepthSurfaceGLES20(nullptr, 3, 64, 32, true);
    EXPECT_EQ(depth->format, kDepthFormat24);
    EXPECT_FALSE(depth->isColor);
    // The same record is changed again, and the last flag now picks the 16-bit depth format
    // instead of the 24-bit one.
    EXPECT_EQ(CreateHostDepthSurfaceGLES20(depth, 3, 64, 32, false)->format, kDepthFormat16);

    // The device leaves the host's objects alone.
    RenderSurfaceHandle handle;
    handle.object = depth;
    hooks->StartRecording();
    // The record is still used after this call, so the device must neither delete the host's
    // renderbuffer nor free the record.
    Device().DestroyRenderSurface(handle);
    EXPECT_EQ(hooks->Count("glDeleteRenderbuffers"), 0);
    // The records themselves are released through the host's own function.
    DestroyHostSurfaceGLES20(color);
    DestroyHostSurfaceGLES20(depth);
}
