/*
 * Drives the shell's rendering surface on a real offscreen GL context and checks which framebuffer
 * the engine draws into, how that image reaches the screen and how errors surface. The fixture
 * opens a headless platform, describes one layer and captures the console; the tests then call
 * Rebuild with a configuration and inspect the fields it leaves in the surface. Hooks, extension
 * flags and the current context are shared by the whole process, so the fixture resets hooks and
 * flags around the tests, and the helpers make the surface's context current before they touch GL.
 */
#include "Platform/GLContext/GLContext.h"
#include "Platform/Shell/RenderingSurface.h"
#include "Platform/Shell/ShellPlatform.h"
#include "Tests/Common/ConsoleCapture.h"

#include <GLES2/gl2.h>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace
{
// Surfaces on an offscreen 100 × 60 point layer at scale 2 (a 200 × 120 drawable).
class RenderingSurfaceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ShellPlatformOptions options;
        options.headless = true;
        options.width = 100;
        options.height = 60;
        options.scale = 2.0f;
        // A skip here returns before the layer and the console are set, yet GoogleTest still runs
        // TearDown, which therefore has to cope with an empty surface and a null console.
        if (!OpenShellPlatform(options))
            GTEST_SKIP() << "EGL cannot make an offscreen context on this machine";
        SetRenderingSurfaceHooks(nullptr);
        // Forcing both flags makes the results independent of the driver. The second flag is
        // multisampling, which one test below turns off.
        SetGLExtensionFlagsForTests(true, true);
        layer.screen = GetMainShellScreen();
        layer.width = 100.0f;
        layer.height = 60.0f;
        layer.contentScale = 2.0f;
        console = std::make_unique<ConsoleCapture>();
    }
    void TearDown() override
    {
        // The surface goes first, while the platform that its GL context came from is still open.
        DestroyRenderingSurface(&surface);
        SetRenderingSurfaceHooks(nullptr);
        ResetGLExtensionFlags();
        CloseShellPlatform();
        console.reset();
    }
    // The layer and surface persist between calls, so a second call in one test exercises the
    // change from the previous configuration and not a fresh build.
    bool Rebuild(int msaa, int renderW, int renderH, bool use32 = true, bool use24 = true)
    {
        return RebuildRenderingSurface(&surface, &layer, nullptr, use32, use24, msaa, renderW, renderH);
    }
    // Clears the bound framebuffer to a colour (the surface's context is current after Rebuild
    // only inside it, so make it current here).
    void ClearFramebuffer(unsigned framebuffer, float r, float g, float b)
    {
        MakeShellGLContextCurrent(surface.context);
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        glClearColor(r, g, b, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    // Coordinates are drawable pixels counted from the bottom left, as glReadPixels takes them, so
    // x runs to 199 and y to 119 with the default layer.
    void ReadScreenPixel(int x, int y, unsigned char rgba[4])
    {
        MakeShellGLContextCurrent(surface.context);
        glBindFramebuffer(GL_FRAMEBUFFER, surface.systemFB);
        glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    }
    // Returns the GL name of the object attached as depth. The result starts at 0, so a failed
    // query does not return an uninitialised value.
    GLint AttachedDepth(unsigned framebuffer)
    {
        MakeShellGLContextCurrent(surface.context);
        glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
        GLint name = 0;
        glGetFramebufferAttachmentParameteriv(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME, &name);
        return name;
    }

    ShellLayer layer;
    IlvarRenderingSurface surface;
    std::unique_ptr<ConsoleCapture> console;
};

TEST_F(RenderingSurfaceTest, RenderSizeAtMostZeroFollowsTheDrawableWithoutOffscreenTarget)
{
    ASSERT_TRUE(Rebuild(0, 0, -1));
    // The sizes are layer points times the content scale: 100 × 2 = 200 and 60 × 2 = 120.
    EXPECT_EQ(surface.systemW, 200u);
    EXPECT_EQ(surface.systemH, 120u);
    EXPECT_EQ(surface.targetW, 200u);
    EXPECT_EQ(surface.targetH, 120u);
    EXPECT_EQ(surface.targetFB, 0u);
    EXPECT_EQ(surface.targetColorRT, 0u);
    EXPECT_EQ(GetRenderFramebuffer(&surface), surface.systemFB);
    EXPECT_EQ(surface.colorFormat, 0x8058u);
    EXPECT_EQ(surface.depthFormat, 0x81A6u);
    EXPECT_EQ(AttachedDepth(surface.systemFB), static_cast<GLint>(surface.depthRB));
    EXPECT_TRUE(layer.opaque);
    EXPECT_EQ(console->Text(), "");

    // 16-bit colour and depth formats.
    ASSERT_TRUE(Rebuild(0, -1, -1, false, false));
    EXPECT_EQ(surface.colorFormat, 0x8D62u);
    EXPECT_EQ(surface.depthFormat, 0x81A5u);
    EXPECT_EQ(console->Text(), "");
}

TEST_F(RenderingSurfaceTest, LowerRenderSizeDrawsOffscreenAndIsStretchedBeforeThePresent)
{
    ASSERT_TRUE(Rebuild(0, 100, 60));
    ASSERT_NE(surface.targetFB, 0u);
    ASSERT_NE(surface.targetColorRT, 0u);
    EXPECT_EQ(GetRenderFramebuffer(&surface), surface.targetFB);
    // There is one depth buffer, and it goes with whichever framebuffer the engine renders into:
    // here the offscreen target, in the test above the screen framebuffer.
    EXPECT_EQ(AttachedDepth(surface.targetFB), static_cast<GLint>(surface.depthRB));

    // The stretch itself is the engine's (a blit through its device): the surface asks for it
    // with the screen framebuffer bound and recorded as the device's default.
    struct StretchCall
    {
        unsigned texture;
        int width, height, screenWidth, screenHeight;
        GLint boundFramebuffer;
    };
    // The hook lambdas capture nothing, so they record into statics. Statics outlive the test
    // body, hence the clearing below for the case that the test is repeated in one process.
    static std::vector<StretchCall> stretches;
    static unsigned defaultFramebuffer;
    stretches.clear();
    defaultFramebuffer = 0;
    RenderingSurfaceHooks hooks;
    hooks.setDefaultFramebuffer = [](unsigned framebuffer) { defaultFramebuffer = framebuffer; };
    hooks.blitLowerResolution = [](unsigned texture, int width, int height, int screenWidth, int screenHeight) {
        GLint bound = 0;
        // The binding is read inside the hook because it matters at the moment of the call;
        // FinishSurfaceFrame may bind something else afterwards.
        glGetIntegerv(GL_FRAMEBUFFER_BINDING, &bound);
        stretches.push_back({texture, width, height, screenWidth, screenHeight, bound});
    };
    SetRenderingSurfaceHooks(&hooks);
    // Blue on the screen and green in the target make the two images distinguishable. The hook
    // only records and draws nothing, so the screen stays blue through the first finished frame
    // too.
    ClearFramebuffer(surface.systemFB, 0.0f, 0.0f, 1.0f);
    ClearFramebuffer(surface.targetFB, 0.0f, 1.0f, 0.0f);
    FinishSurfaceFrame(&surface, surface.context);
    ASSERT_EQ(stretches.size(), 1u);
    EXPECT_EQ(stretches[0].texture, surface.targetColorRT);
    EXPECT_EQ(stretches[0].width, 100);
    EXPECT_EQ(stretches[0].height, 60);
    EXPECT_EQ(stretches[0].screenWidth, 200);
    EXPECT_EQ(stretches[0].screenHeight, 120);
    EXPECT_EQ(stretches[0].boundFramebuffer, static_cast<GLint>(surface.systemFB));
    EXPECT_EQ(defaultFramebuffer, surface.systemFB);

    // Without anyone to stretch it the target stays off the screen.
    SetRenderingSurfaceHooks(nullptr);
    FinishSurfaceFrame(&surface, surface.context);
    EXPECT_EQ(stretches.size(), 1u);
    unsigned char pixel[4] = {};
    ReadScreenPixel(150, 100, pixel);
    // Index 1 is green and index 2 blue: the pixel still has the screen's own clear colour.
    EXPECT_EQ(pixel[1], 0);
    EXPECT_EQ(pixel[2], 255);

    // Releasing the screen framebuffer keeps the depth buffer of the offscreen target.
    unsigned depth = surface.depthRB;
    // GL calls act on the current context, and this releases GL objects directly instead of going
    // through Rebuild, so the context is made current first.
    MakeShellGLContextCurrent(surface.context);
    ReleaseScreenFramebuffer(&surface);
    EXPECT_EQ(surface.depthRB, depth);
    EXPECT_EQ(surface.systemFB, 0u);

    // Back to the drawable size: the offscreen target goes away.
    ASSERT_TRUE(Rebuild(0, 200, 120));
    // A render size equal to the 200 × 120 drawable counts as no scaling, just like a size of zero
    // or less. The depth buffer moves back to the screen framebuffer.
    EXPECT_EQ(surface.targetFB, 0u);
    EXPECT_EQ(surface.targetColorRT, 0u);
    EXPECT_EQ(GetRenderFramebuffer(&surface), surface.systemFB);
    EXPECT_EQ(AttachedDepth(surface.systemFB), static_cast<GLint>(surface.depthRB));
    EXPECT_EQ(console->Text(), "");
}

TEST_F(RenderingSurfaceTest, MultisampleImageIsResolvedIntoTheScreenBeforeThePresent)
{
    ASSERT_TRUE(Rebuild(4, -1, -1));
    EXPECT_EQ(surface.msaaSamples, 4);
    ASSERT_NE(surface.msaaFB, 0u);
    EXPECT_EQ(GetRenderFramebuffer(&surface), surface.msaaFB);
    EXPECT_EQ(AttachedDepth(surface.msaaFB), static_cast<GLint>(surface.depthRB));

    // Only the multisample buffer is cleared to red, so a red pixel on the screen must have come
    // through the resolve in FinishSurfaceFrame.
    ClearFramebuffer(surface.msaaFB, 1.0f, 0.0f, 0.0f);
    FinishSurfaceFrame(&surface, surface.context);
    unsigned char pixel[4] = {};
    ReadScreenPixel(10, 10, pixel);
    EXPECT_EQ(pixel[0], 255);
    EXPECT_EQ(pixel[1], 0);
    EXPECT_EQ(console->Text(), "");

    // The main surface's own framebuffers need no resolve; another one does.
    SetMainRenderingSurface(&surface);
    EXPECT_FALSE(MainSurfaceNeedsResolve(surface.msaaFB));
    EXPECT_FALSE(MainSurfaceNeedsResolve(surface.systemFB));
    EXPECT_FALSE(ResolveMainSurfaceMSAA(surface.systemFB, 0, 0, 0, 0));
    // 12345 is simply a name that is neither of the surface's own framebuffers.
    EXPECT_TRUE(MainSurfaceNeedsResolve(12345));
    // The surface is a member of the fixture and dies with it, so the global pointer must not
    // outlive this test.
    SetMainRenderingSurface(nullptr);
}

TEST_F(RenderingSurfaceTest, MultisamplingAndDiscardAreFoundOnThisDriver)
{
    ASSERT_TRUE(Rebuild(0, -1, -1));
    // SetUp forced the flags; they are dropped here so that the query reports what the driver has.
    // The query needs a current context, which is why a surface is built first.
    ResetGLExtensionFlags();
    MakeShellGLContextCurrent(surface.context);
    QueryGLExtensions();
    // Mesa lists GL_EXT_discard_framebuffer and offers OpenGL ES 3.0's multisample functions.
    EXPECT_TRUE(HasDiscardFramebuffer());
    EXPECT_TRUE(HasMultisample());
}

TEST_F(RenderingSurfaceTest, WithoutMultisamplingRequestsStoreNoSamplesAndAreNoChange)
{
    SetGLExtensionFlagsForTests(true, false);
    ASSERT_TRUE(Rebuild(4, -1, -1));
    EXPECT_EQ(surface.msaaSamples, 0);
    EXPECT_EQ(surface.msaaFB, 0u);
    EXPECT_EQ(surface.msaaColorRB, 0u);
    unsigned depth = surface.depthRB;
    unsigned system = surface.systemFB;
    // Asked again: nothing is rebuilt.
    ASSERT_TRUE(Rebuild(2, -1, -1));
    // The requests for 4 and for 2 samples both come down to a stored count of 0. Comparing the
    // raw request with the stored count would see a change each time and rebuild the buffers.
    EXPECT_EQ(surface.depthRB, depth);
    EXPECT_EQ(surface.systemFB, system);
}

TEST_F(RenderingSurfaceTest, ResizedDrawableRebuildsTheMultisampleBufferToMatchTheDepthBuffer)
{
    ASSERT_TRUE(Rebuild(4, -1, -1));
    // The new drawable is 120 × 200. It has as many pixels as the old 200 × 120 one, so a check of
    // the area alone would miss the change.
    layer.width = 60.0f;
    layer.height = 100.0f;
    ASSERT_TRUE(Rebuild(4, -1, -1));
    EXPECT_EQ(surface.targetW, 120u);
    EXPECT_EQ(surface.targetH, 200u);
    MakeShellGLContextCurrent(surface.context);
    glBindFramebuffer(GL_FRAMEBUFFER, surface.msaaFB);
    // Completeness is the real check: a colour buffer left at the old size beside a new depth
    // buffer does not match it, nor would one with another sample count.
    EXPECT_EQ(glCheckFramebufferStatus(GL_FRAMEBUFFER), static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
    EXPECT_EQ(console->Text(), "");
}

TEST_F(RenderingSurfaceTest, GLErrorsPrintTheirLineAndRenderingGoesOn)
{
    ASSERT_TRUE(Rebuild(0, -1, -1));
    // GL keeps a pending error in the context in which it arose, so the bad call has to be made in
    // the surface's own context.
    MakeShellGLContextCurrent(surface.context);
    // An invalid enum left pending is reported by the next checked call of the shell.
    glEnable(0xFFFF);
    ASSERT_TRUE(Rebuild(0, 100, 60));
    std::string text = console->Text();
    // Position 0 means that nothing was printed before the error line, and the search from
    // position 1 shows that no second line follows.
    EXPECT_EQ(text.find("OpenGLES error 0x0500 in RenderingSurface.cpp:"), 0u) << text;
    EXPECT_EQ(text.find("OpenGLES error", 1), std::string::npos);
    EXPECT_NE(surface.targetFB, 0u);
    FinishSurfaceFrame(&surface, surface.context);
    PresentRenderingSurface(&surface);
    EXPECT_EQ(GetMainShellScreen()->presentCount, 1);
}

TEST_F(RenderingSurfaceTest, NoContextFailsTheRebuildWithAnError)
{
    RenderingSurfaceHooks hooks;
    // Refusing every API leaves the surface no context to create. The rebuild must then return
    // false and leave the context and framebuffer fields empty.
    hooks.wantsAPI = [](int) { return false; };
    SetRenderingSurfaceHooks(&hooks);
    EXPECT_FALSE(Rebuild(0, -1, -1));
    EXPECT_EQ(surface.context, nullptr);
    EXPECT_EQ(surface.systemFB, 0u);
    EXPECT_NE(console->Text().find("Could not create a GL context for the rendering surface"), std::string::npos);
}

TEST_F(RenderingSurfaceTest, DeviceHandlesFollowTheRenderFramebuffer)
{
    struct Handle
    {
        unsigned name;
        bool texture;
        int width;
    };
    // The hooks hand out the addresses of these statics as handles, so after each rebuild they
    // show the latest buffers reported to the device.
    static Handle color, depth;
    static int destroyed;
    destroyed = 0;
    RenderingSurfaceHooks hooks;
    hooks.createColorBuffer = [](int, void*, unsigned name, bool isTexture, int width, int, bool) -> void* {
        color = {name, isTexture, width};
        return &color;
    };
    hooks.createDepthBuffer = [](int, void*, unsigned name, int width, int, bool) -> void* {
        depth = {name, false, width};
        return &depth;
    };
    hooks.destroyBuffer = [](int, void*) { ++destroyed; };
    SetRenderingSurfaceHooks(&hooks);

    ASSERT_TRUE(Rebuild(0, -1, -1));
    EXPECT_EQ(color.name, surface.systemColorRB);
    EXPECT_FALSE(color.texture);
    EXPECT_EQ(depth.name, surface.depthRB);
    ASSERT_TRUE(Rebuild(0, 50, 30));
    EXPECT_EQ(color.name, surface.targetColorRT);
    EXPECT_TRUE(color.texture);
    EXPECT_EQ(color.width, 50);
    // With both a lower render size and multisampling, the engine draws into the multisample
    // buffer, so the colour handle follows that and not the target texture.
    ASSERT_TRUE(Rebuild(2, 50, 30));
    EXPECT_EQ(color.name, surface.msaaColorRB);
    DestroyRenderingSurface(&surface);
    // The total over three rebuilds is two, one colour and one depth handle. Destroying both
    // handles for each rebuild would give six.
    EXPECT_EQ(destroyed, 2);
    EXPECT_EQ(surface.context, nullptr);
}
} // namespace
