/*
 * Tests how the OpenGL ES 2.0 capabilities are derived from what a driver reports. Plain string
 * and number helpers are checked with tables, without a context. The fixture tests fake the
 * renderer name, the extension list and integer limits through GL hooks, run the detection and
 * read the result from the global gGraphicsCaps. Each detection starts from a reset capability
 * record, so one test can run several in a row and compare them. Fakes that a test sets itself
 * stay in force across its detections.
 */
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/opengles20/GLESExtensions.h"
#include "Runtime/GfxDevice/opengles20/GLESRendererInfo.h"
#include "Runtime/GfxDevice/opengles20/GraphicsCapsGLES20.h"
#include "Tests/GfxDevice/GLTestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

TEST(GLExtensionQuery, MatchesWholeWordsOnly)
{
    struct Case { const char* list; const char* name; bool found; };
    // The first three rows find a word at the start, in the middle and at the end of the list,
    // where no blank follows. GL_A also begins both other words, so a match must end at a blank or
    // at the end of the list.
    const Case cases[] = {
        {"GL_A GL_AB GL_ABC", "GL_A", true},
        {"GL_A GL_AB GL_ABC", "GL_AB", true},
        {"GL_A GL_AB GL_ABC", "GL_ABC", true},
        {"GL_A GL_AB GL_ABC", "GL_ABCD", false},
        {"GL_A GL_AB GL_ABC", "AB", false},            // inside a word
        {"GL_ABX GL_AB", "GL_AB", true},               // the search goes on after a partial match
        {"XGL_AB", "GL_AB", false},                    // not at a word start
        {"GL_A GL_AB GL_ABC", "GL_A GL_AB", false},    // names with blanks are refused
        {"GL_A GL_AB GL_ABC", "", false},
        {"GL_A GL_AB GL_ABC", nullptr, false},
        {"", "GL_A", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FindGLExtension(c.list, c.name), c.found) << (c.name ? c.name : "(null)") << " in " << c.list;
}

TEST(GLESRendererInformation, DriverVersionIsTheRestAfterTheThirdWord)
{
    struct Case { const char* version; const char* driver; };
    // The rest counts only after "OpenGL", a word beginning with "ES" and a version that starts
    // with a digit. The rest may hold blanks, as in "Mesa 22.3.6". When nothing follows the
    // version, even after a trailing blank, the answer is "n/a".
    const Case cases[] = {
        {"OpenGL ES-CM 1.1 X", "X"},
        {"OpenGL ES 3.2 Mesa 22.3.6", "Mesa 22.3.6"},
        {"OpenGL ES 2.0 IMGSGX543-63.14.2", "IMGSGX543-63.14.2"},
        {"OpenGL ES 1.1", "n/a"},
        {"OpenGL ES 2.0 ", "n/a"},
        {"WebGL ES 2.0 X", "n/a"},
        {"OpenGL GLES 2.0 X", "n/a"},
        {"OpenGL ES v2.0 X", "n/a"},
        {"", "n/a"},
        {nullptr, "n/a"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GetDriverVersionFromVersionString(c.version), c.driver) << (c.version ? c.version : "(null)");
}

TEST(GLESRendererInformation, VideoMemoryIsAQuarterOfPhysicalMemoryRoundedToAPowerOfTwo)
{
    // The rounding goes up: 512 / 4 is exactly 128, 1000 / 4 = 250 becomes 256, and 1025 / 4 is
    // just over 256 and so becomes 512.
    EXPECT_FLOAT_EQ(GetVideoMemoryMBFromPhysicalMemory(512), 128.0f);
    EXPECT_FLOAT_EQ(GetVideoMemoryMBFromPhysicalMemory(1000), 256.0f);
    EXPECT_FLOAT_EQ(GetVideoMemoryMBFromPhysicalMemory(1025), 512.0f);
}

namespace
{
// Every extension the OpenGL ES 2.0 detection asks about, so that a test can remove some.
const char kAllProbedExtensions[] =
    "GL_EXT_texture_filter_anisotropic GL_EXT_blend_minmax GL_OES_texture_npot GL_OES_packed_depth_stencil "
    "GL_EXT_texture_compression_s3tc GL_OES_depth_texture GL_OES_depth24 GL_EXT_shadow_samplers "
    "GL_OES_vertex_half_float GL_OES_vertex_array_object GL_OES_mapbuffer GL_EXT_discard_framebuffer "
    "GL_OES_texture_half_float_linear GL_EXT_color_buffer_half_float GL_OES_texture_half_float GL_EXT_texture_rg "
    "GL_NV_draw_buffers GL_NV_fbo_color_attachments GL_QCOM_alpha_test GL_APPLE_texture_format_BGRA8888";

// Returns the list with one extension taken out, or unchanged if the name is not in it.
std::string Without(std::string list, const std::string& name)
{
    // Searching with the blank first keeps a longer name from being cut: GL_OES_texture_half_float
    // also begins GL_OES_texture_half_float_linear, which stands earlier in the list. The last
    // word has no blank after it and needs the second search.
    size_t at = list.find(name + " ");
    if (at == std::string::npos)
        at = list.find(name);
    // One more character than the name is erased to take the blank along. For the last word that
    // count runs past the end, and erase stops there.
    if (at != std::string::npos)
        list.erase(at, name.size() + 1);
    return list;
}

// Fixture that owns the GL hooks and runs the detection on faked driver answers. The console
// output of the latest run stays in consoleText.
class GLES20CapsDetection : public GLContextTest
{
protected:
    void SetUp() override
    {
        GLContextTest::SetUp();
        // The base set-up may skip the test, and hooks are made only when it did not.
        if (!IsSkipped())
            hooksOwner.reset(new GLHooks());
    }
    void TearDown() override
    {
        // The hooks go before the base tears down, in the reverse order of SetUp. For a skipped
        // test the pointer is null and reset does nothing.
        hooksOwner.reset();
        GLContextTest::TearDown();
    }

    // Runs the detection against a faked renderer, extension list and limits.
    void Detect(const std::string& renderer, const std::string& extensions)
    {
        GLHooks& hooks = *hooksOwner;
        hooks.FakeString(GL_RENDERER, renderer);
        hooks.FakeString(GL_EXTENSIONS, extensions);
        // The extension list is kept between queries, so the old one is dropped before the
        // detection asks again.
        ResetGLExtensionCache();
        hooks.Reload();
        // Starts from default capabilities. Otherwise a flag set by an earlier run in the same
        // test could hide that this run did not set it.
        gGraphicsCaps = GraphicsCaps();
        ConsoleCapture console;
        DetectGLES20Caps();
        // The text is copied out while the capture is still alive, and it replaces that of the run
        // before.
        consoleText = console.Text();
    }

    std::unique_ptr<GLHooks> hooksOwner;
    std::string consoleText;
};
} // namespace

TEST_F(GLES20CapsDetection, VendorShortcutsFollowTheRendererName)
{
    struct Case { const char* renderer; bool powerVROrAdreno, powerVRAdrenoOrMali, mali, tegra; };
    // Adreno shares both combined flags with PowerVR, while Mali shares only the wider one. A
    // renderer of none of these names gets no flag at all.
    const Case cases[] = {
        {"PowerVR SGX 543", true, true, false, false},
        {"Adreno (TM) 320", true, true, false, false},
        {"Mali-400 MP", false, true, true, false},
        {"NVIDIA Tegra 3", false, false, false, true},
        {"llvmpipe", false, false, false, false},
    };
    for (const Case& c : cases)
    {
        Detect(c.renderer, kAllProbedExtensions);
        EXPECT_EQ(gGraphicsCaps.isPowerVROrAdreno, c.powerVROrAdreno) << c.renderer;
        EXPECT_EQ(gGraphicsCaps.isPowerVRAdrenoOrMali, c.powerVRAdrenoOrMali) << c.renderer;
        EXPECT_EQ(gGraphicsCaps.isMaliVBO, c.mali) << c.renderer;
        EXPECT_EQ(gGraphicsCaps.isTegra, c.tegra) << c.renderer;
        EXPECT_EQ(gGraphicsCaps.rendererString, c.renderer);
    }
    // Only the last run's output is left after the loop, so this looks for the renderer of the
    // last row.
    EXPECT_NE(consoleText.find("Renderer: llvmpipe\n"), std::string::npos) << consoleText;
    EXPECT_NE(consoleText.find("GL_EXT_blend_minmax"), std::string::npos);
}

TEST_F(GLES20CapsDetection, TextureUnitsAndDrawBuffersAreClamped)
{
    struct Case { int units; int expectedUnits; int drawBuffers; int expectedMRTs; };
    GLHooks& hooks = *hooksOwner;
    // Units are held between 1 and 8: 16 becomes 8, 0 becomes 1 and 4 stays. Draw buffers are held
    // between 1 and 4 in the same way: 8 becomes 4, 0 becomes 1 and 2 stays.
    const Case cases[] = {{16, 8, 8, 4}, {0, 1, 0, 1}, {4, 4, 2, 2}};
    for (const Case& c : cases)
    {
        // The limits must be faked before Detect, which reads them.
        hooks.FakeInteger(GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS, c.units);
        hooks.FakeInteger(GL_MAX_DRAW_BUFFERS_NV, c.drawBuffers);
        Detect("llvmpipe", kAllProbedExtensions);
        EXPECT_EQ(gGraphicsCaps.maxTexUnits, c.expectedUnits) << c.units;
        EXPECT_EQ(gGraphicsCaps.maxTexImageUnits, c.expectedUnits);
        EXPECT_EQ(gGraphicsCaps.maxTexCoords, c.expectedUnits);
        EXPECT_EQ(gGraphicsCaps.maxMRTs, c.expectedMRTs) << c.drawBuffers;
        EXPECT_TRUE(gGraphicsCaps.hasMRTAttachments);
    }

    // The driver still claims 8 draw buffers, but without the extension that number must not count
    // and one target remains.
    hooks.FakeInteger(GL_MAX_DRAW_BUFFERS_NV, 8);
    Detect("llvmpipe", Without(kAllProbedExtensions, "GL_NV_draw_buffers"));
    EXPECT_EQ(gGraphicsCaps.maxMRTs, 1);
    EXPECT_FALSE(gGraphicsCaps.hasMRTAttachments);
}

TEST_F(GLES20CapsDetection, HalfFloatRenderTexturesNeedTheColorBufferExtension)
{
    Detect("llvmpipe", kAllProbedExtensions);
    EXPECT_TRUE(gGraphicsCaps.supportsRenderTextureFormat[kRTFormatARGBHalf]);
    EXPECT_TRUE(gGraphicsCaps.supportsRenderTextureFormat[13]);
    EXPECT_TRUE(gGraphicsCaps.supportsRenderTextureFormat[15]);
    EXPECT_TRUE(gGraphicsCaps.supportsRenderTextureFormat[16]);

    Detect("llvmpipe", Without(kAllProbedExtensions, "GL_EXT_color_buffer_half_float"));
    EXPECT_FALSE(gGraphicsCaps.supportsRenderTextureFormat[kRTFormatARGBHalf]);
    EXPECT_FALSE(gGraphicsCaps.supportsRenderTextureFormat[13]);
    EXPECT_FALSE(gGraphicsCaps.supportsRenderTextureFormat[15]);
    // Format 16 does not depend on the removed extension, unlike 13, 15 and the ARGB half format.
    EXPECT_TRUE(gGraphicsCaps.supportsRenderTextureFormat[16]);
}

TEST_F(GLES20CapsDetection, AListedExtensionWithoutItsEntryPointIsNotUsed)
{
    GLHooks& hooks = *hooksOwner;
    // The extension stays listed and only its function cannot be found, so the flag has to depend
    // on both.
    hooks.MakeMissing("glAlphaFuncQCOM");
    Detect("Adreno (TM) 320", kAllProbedExtensions);
    EXPECT_FALSE(gGraphicsCaps.hasAlphaTestQCOM);

    // The recorder stands in for a driver that has the function.
    hooks.ClearMissing();
    // The renderer and the list are the same as in the first run; just the function lookup
    // differs.
    Detect("Adreno (TM) 320", kAllProbedExtensions);
    EXPECT_TRUE(gGraphicsCaps.hasAlphaTestQCOM);

    // Not listed: not used, whatever the lookup would answer.
    Detect("Adreno (TM) 320", Without(kAllProbedExtensions, "GL_QCOM_alpha_test"));
    // The function can be found here, so it is the missing name in the list that keeps the flag
    // off.
    EXPECT_FALSE(gGraphicsCaps.hasAlphaTestQCOM);

    // The same holds for the buffer-object extensions the vertex buffers call through.
    hooks.MakeMissing("glMapBufferOES");
    hooks.MakeMissing("glBindVertexArrayOES");
    Detect("llvmpipe", kAllProbedExtensions);
    EXPECT_FALSE(gGraphicsCaps.hasMapBuffer);
    EXPECT_FALSE(gGraphicsCaps.hasVertexArrayObjects);
}

TEST_F(GLES20CapsDetection, StencilAndDepthFlagsFollowTheirExtensions)
{
    // With everything listed, the flags below are on; the second run takes names away and shows
    // which of them fall.
    Detect("llvmpipe", kAllProbedExtensions);
    EXPECT_TRUE(gGraphicsCaps.hasPackedDepthStencil);
    EXPECT_TRUE(gGraphicsCaps.hasTwoSidedStencil);
    EXPECT_TRUE(gGraphicsCaps.hasStencilInDepthTexture);
    EXPECT_TRUE(gGraphicsCaps.supportsRenderTextureFormat[kRTFormatDepth]);
    EXPECT_TRUE(gGraphicsCaps.supportsRenderTextureFormat[kRTFormatShadowMap]);
    EXPECT_TRUE(gGraphicsCaps.supportsTextureFormat[10]);
    EXPECT_TRUE(gGraphicsCaps.supportsTextureFormat[37]);
    // Format 30 stays off even when every probed extension is listed.
    EXPECT_FALSE(gGraphicsCaps.supportsTextureFormat[30]);
    EXPECT_EQ(gGraphicsCaps.npotLevel, 2);

    // Three names are removed at once, so the checks below show their joint effect. Without the
    // non-power-of-two extension both levels are 1 rather than 0.
    Detect("llvmpipe", Without(Without(Without(kAllProbedExtensions, "GL_OES_packed_depth_stencil"), "GL_EXT_shadow_samplers"),
                               "GL_OES_texture_npot"));
    EXPECT_FALSE(gGraphicsCaps.hasPackedDepthStencil);
    EXPECT_FALSE(gGraphicsCaps.hasTwoSidedStencil);
    EXPECT_FALSE(gGraphicsCaps.hasStencilInDepthTexture);
    EXPECT_FALSE(gGraphicsCaps.supportsRenderTextureFormat[kRTFormatShadowMap]);
    EXPECT_EQ(gGraphicsCaps.npotLevel, 1);
    EXPECT_EQ(gGraphicsCaps.npotRenderTextureLevel, 1);
}

TEST_F(GLES20CapsDetection, TheExtensionListIsFetchedOnceAndKept)
{
    GLHooks& hooks = *hooksOwner;
    hooks.FakeString(GL_EXTENSIONS, "GL_FIRST");
    // This test queries extensions directly, without Detect, so that no other string reads enter
    // the count.
    hooks.StartRecording();
    EXPECT_TRUE(QueryGLExtension("GL_FIRST"));
    hooks.FakeString(GL_EXTENSIONS, "GL_SECOND"); // resets the kept list
    EXPECT_TRUE(QueryGLExtension("GL_SECOND"));
    EXPECT_FALSE(QueryGLExtension("GL_FIRST"));
    EXPECT_FALSE(QueryGLExtension("GL_THIRD"));
    // Four queries make two fetches: one for the first list and one after it was replaced. The
    // last two queries are answered from the kept list, also for names that are not in it.
    EXPECT_EQ(hooks.Count("glGetString"), 2) << hooks.Describe();
}
