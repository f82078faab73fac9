/*
 * Checks screenshot capture from request to PNG on disk. The fixture points the host folders at a
 * temporary root and installs hooks that supply the window rectangle and stand in for super-size
 * rendering, recording what each pass saw in file-level variables. A case requests a shot,
 * captures it, waits for the writer and only then reads the file or the console, since the file is
 * stored by a separate writer. The recorded state is shared between cases, so it is reset around
 * each one.
 */
#include "Platform/Folders/HostFolders.h"
#include "Runtime/GfxDevice/opengles20/GfxDeviceGLES20.h"
#include "Runtime/Graphics/Texture2D.h"
#include "Runtime/Graphics/TextureFormat.h"
#include "Runtime/Misc/Screenshot.h"
#include "Runtime/Utilities/File.h"
#include "Runtime/Utilities/Format.h"
#include "Tests/DataBuilder/DataFolderTestSupport.h"
#include "Tests/Textures/TextureTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
// The window the capture reads and what each super-size pass saw.
int gWindow[4] = {0, 0, 64, 64};
// Its size also numbers the passes for RenderShifted's colours, so it has to be empty before a
// capture whose pixels are checked.
std::vector<std::pair<float, float>> gPassOffsets;
std::vector<float> gBiasDuringPasses;
// While this is null no bias is recorded. TearDown nulls it so that a later case does not read a
// texture that belonged to an earlier one.
Texture2D* gWatchedTexture = nullptr;
int gBegins = 0;
int gEnds = 0;

void WindowRect(int& x, int& y, int& width, int& height)
{
    x = gWindow[0];
    y = gWindow[1];
    width = gWindow[2];
    height = gWindow[3];
}

// Each pass clears the frame to red 30 + 60 x its index (row offset major).
void RenderShifted(float offsetX, float offsetY)
{
    gPassOffsets.push_back({offsetX, offsetY});
    if (gWatchedTexture != nullptr)
        gBiasDuringPasses.push_back(gWatchedTexture->GetMipMapBias());
    // The offset is pushed first, so the size is already 1 in the first pass and the index is size
    // - 1. Four passes give red 30, 90, 150 and 210; from the fifth on the value exceeds 1 and is
    // clamped, so colours tell only the first few passes apart.
    const float red = (30.0f + 60.0f * float(gPassOffsets.size() - 1)) / 255.0f;
    gGL.ClearColor(red, 0.5f, 0.0f, 1.0f);
    gGL.Clear(GL_COLOR_BUFFER_BIT);
}

class ScreenshotTest : public TextureDrawTest
{
protected:
    void SetUp() override
    {
        TextureDrawTest::SetUp();
        // A skipped case gets no folder and no hooks, and TearDown makes the same check before
        // undoing them.
        if (IsSkipped())
            return;
        root = MakeTemporaryFolder();
        SetHostFolderRoot(root);
        ScreenshotRenderHooks hooks;
        hooks.getWindowRect = WindowRect;
        hooks.beginSuperSize = [] { ++gBegins; };
        hooks.renderShifted = RenderShifted;
        hooks.endSuperSize = [] { ++gEnds; };
        SetScreenshotRenderHooks(&hooks);
        gPassOffsets.clear();
        gBiasDuringPasses.clear();
        gBegins = gEnds = 0;
        // The plain frame's window; a case may set another.
        gWindow[0] = gWindow[1] = 0;
        gWindow[2] = gWindow[3] = 64;
    }
    void TearDown() override
    {
        if (!IsSkipped())
        {
            // The writer may still be storing a file under root, so it has to finish before the
            // folder is deleted.
            WaitForScreenshotWriter();
            SetScreenshotRenderHooks(nullptr);
            gWatchedTexture = nullptr;
            SetHostFolderRoot("");
            DeleteFileOrDirectory(root);
        }
        TextureDrawTest::TearDown();
    }

    std::string Documents(const std::string& name) { return root + "/Documents/" + name; }

    // The file as RGBA rows bottom-up (as images keep them).
    bool ReadShot(const std::string& name, int& width, int& height, int& colorType, std::vector<uint8_t>& rows)
    {
        std::string text;
        if (!ReadStringFromFile(&text, Documents(name)))
            return false;
        std::vector<uint8_t> topDown;
        if (!DecodePNG(std::vector<uint8_t>(text.begin(), text.end()), width, height, colorType, topDown))
            return false;
        rows.resize(topDown.size());
        // The decoded rows run top-down, so row y is taken from height - 1 - y: with 64 rows, row
        // 0 comes from decoded row 63. Pixels take four bytes here even when the file itself is
        // RGB.
        for (int y = 0; y < height; ++y)
            std::memcpy(rows.data() + size_t(y) * size_t(width) * 4, topDown.data() + size_t(height - 1 - y) * size_t(width) * 4, size_t(width) * 4);
        return true;
    }

    std::string root;
};

TEST_F(ScreenshotTest, TheFinishedFrameGoesToAnRGBFile)
{
    GfxDeviceGLES20& device = Device();
    BeginPlainFrame();
    device.Clear(kGfxClearColor, ColorRGBAf(0.0f, 0.0f, 1.0f, 0.5f), 1.0f, 0);
    // Only the bottom row turns red, which shows a picture stored upside down.
    device.SetScissorRect(0, 0, 64, 1);
    device.Clear(kGfxClearColor, ColorRGBAf(1.0f, 0.0f, 0.0f, 1.0f), 1.0f, 0);
    device.DisableScissor();

    // Two requests before the frame ends: only the second is written.
    RequestScreenshot("first.png", 0);
    RequestScreenshot("second.png", 1);
    EXPECT_TRUE(IsScreenshotPending());
    EXPECT_EQ(GetPendingScreenshotPath(), Documents("second.png"));
    CaptureScreenshotNow();
    EXPECT_FALSE(IsScreenshotPending());
    WaitForScreenshotWriter();
    device.EndFrame();
    EXPECT_FALSE(IsFileCreated(Documents("first.png")));
    int width, height, colorType;
    std::vector<uint8_t> rows;
    ASSERT_TRUE(ReadShot("second.png", width, height, colorType, rows));
    EXPECT_EQ(width, 64);
    EXPECT_EQ(height, 64);
    // PNG colour type 2 is RGB without alpha, so the blue cleared with alpha 0.5 reads back below
    // as 255.
    EXPECT_EQ(colorType, 2);
    EXPECT_EQ(std::vector<uint8_t>(rows.begin(), rows.begin() + 4), (std::vector<uint8_t>{255, 0, 0, 255}));
    // The first pixel of row 5 starts at byte 64 * 4 * 5 = 1280, above the red row.
    EXPECT_EQ(std::vector<uint8_t>(rows.begin() + 64 * 4 * 5, rows.begin() + 64 * 4 * 5 + 4), (std::vector<uint8_t>{0, 0, 255, 255}));
    EXPECT_TRUE(gPassOffsets.empty());
}

TEST_F(ScreenshotTest, SuperSizeInterleavesSubPixelPasses)
{
    // A 480 x 320 window in a framebuffer of the test's own.
    GLuint target = 0, framebuffer = 0;
    gGL.GenTextures(1, &target);
    gGL.BindTexture(GL_TEXTURE_2D, target);
    gGL.TexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 480, 320, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    gGL.GenFramebuffers(1, &framebuffer);
    // The passes clear whatever framebuffer is bound, so this one stays bound until the capture is
    // done.
    gGL.BindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    gGL.FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, target, 0);
    ASSERT_EQ(gGL.CheckFramebufferStatus(GL_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE));
    gGL.Viewport(0, 0, 480, 320);
    gWindow[2] = 480;
    gWindow[3] = 320;

    Texture2D* texture = NewTexture<Texture2D>();
    ASSERT_TRUE(texture->InitTexture(4, 4, kTexFormatRGBA32, Texture2D::kMipmapMask));
    texture->SetMipMapBias(0.25f);
    gWatchedTexture = texture;
    // Values unlike the -1, -1 set at the end, so the check after the capture can tell that the
    // limits came back.
    Texture::SetGlobalAnisoLimits(4, 8);

    RequestScreenshot("big.png", 2);
    CaptureScreenshotNow();
    WaitForScreenshotWriter();
    gGL.BindFramebuffer(GL_FRAMEBUFFER, 0);
    gGL.DeleteFramebuffers(1, &framebuffer);
    gGL.DeleteTextures(1, &target);
    // The raw GL calls above changed bindings and the viewport without going through the device.
    Device().InvalidateState();

    ASSERT_EQ(gPassOffsets.size(), 4u);
    // At factor 2 the offsets step by half a pixel from -0.5, with x moving first and y after each
    // row of passes.
    EXPECT_EQ(gPassOffsets[0], std::make_pair(-0.5f, -0.5f));
    EXPECT_EQ(gPassOffsets[1], std::make_pair(0.0f, -0.5f));
    EXPECT_EQ(gPassOffsets[2], std::make_pair(-0.5f, 0.0f));
    EXPECT_EQ(gBegins, 1);
    EXPECT_EQ(gEnds, 1);
    // Mip-mapped textures sample sharper during the passes (bias lowered by 1 + log2 2), then as before.
    EXPECT_FLOAT_EQ(gBiasDuringPasses[0], 0.25f - 2.0f);
    EXPECT_FLOAT_EQ(texture->GetMipMapBias(), 0.25f);
    int anisoMin = 0, anisoMax = 0;
    Texture::GetGlobalAnisoLimits(anisoMin, anisoMax);
    EXPECT_EQ(anisoMin, 4);
    EXPECT_EQ(anisoMax, 8);
    // The limits are global, so 4 and 8 would otherwise carry over into later cases.
    Texture::SetGlobalAnisoLimits(-1, -1);

    int width, height, colorType;
    std::vector<uint8_t> rows;
    ASSERT_TRUE(ReadShot("big.png", width, height, colorType, rows));
    // Optional copy of the picture for viewing; the checks do not depend on it.
    if (const char* directory = getenv("ILVAR_TEST_PNG_DIR"))
    {
        std::string text;
        if (ReadStringFromFile(&text, Documents("big.png")))
            WriteBytesToFile(text.data(), text.size(), std::string(directory) + "/supersize_screenshot.png");
    }
    EXPECT_EQ(width, 960);
    EXPECT_EQ(height, 640);
    // Pixel (r n + i, c n + j) comes from pass (i, j): red 30 + 60 (2 i + j).
    const auto red = [&](int x, int y) { return int(rows[(size_t(y) * 960 + size_t(x)) * 4]); };
    // Even x and even y both fall on pass (0, 0), so these pixels are all 30.
    for (int y : {0, 2, 100, 638})
        for (int x : {0, 2, 500, 958})
            EXPECT_EQ(red(x, y), 30) << x << ", " << y;
    // An odd x alone is pass (0, 1), 30 + 60 = 90; an odd y alone is pass (1, 0), 30 + 120 = 150;
    // both odd is pass (1, 1), 30 + 180 = 210.
    EXPECT_EQ(red(1, 0), 90);
    EXPECT_EQ(red(0, 1), 150);
    EXPECT_EQ(red(959, 639), 210);
}

TEST_F(ScreenshotTest, FactorsAreClampedAndFailuresReported)
{
    gWindow[2] = 2;
    gWindow[3] = 2;
    RequestScreenshot("many.png", 40);
    CaptureScreenshotNow();
    // A factor of 40 is cut to 16, and 16 * 16 = 256 passes.
    EXPECT_EQ(gPassOffsets.size(), 256u);
    gPassOffsets.clear();
    RequestScreenshot("none.png", -3);
    CaptureScreenshotNow();
    // A negative factor takes the plain path: no pass runs, yet the file is still written.
    EXPECT_TRUE(gPassOffsets.empty());
    WaitForScreenshotWriter();
    EXPECT_TRUE(IsFileCreated(Documents("many.png")));
    EXPECT_TRUE(IsFileCreated(Documents("none.png")));

    // Names that leave the documents folder are refused; a leading slash stays inside.
    RequestScreenshot("../outside.png", 0);
    // The name is checked when the shot is requested, so a refused one never becomes pending.
    EXPECT_FALSE(IsScreenshotPending());
    EXPECT_NE(console->Text().find("Screenshot file name '../outside.png' must stay inside the documents folder"), std::string::npos);
    // So are names of no file: the picture would take the place of the documents folder, or of one in it.
    for (const char* name : {"", "/", "shots/"})
    {
        RequestScreenshot(name, 0);
        EXPECT_FALSE(IsScreenshotPending()) << name;
        EXPECT_NE(console->Text().find(Format("Screenshot file name '%s' names no file", name)), std::string::npos) << name;
    }
    RequestScreenshot("/inside.png", 0);
    EXPECT_EQ(GetPendingScreenshotPath(), Documents("inside.png"));

    // No window: nothing to capture. A file that cannot be written is reported by the writer.
    gWindow[2] = 0;
    // Uses up the request for inside.png: a failed capture also clears the pending shot.
    CaptureScreenshotNow();
    EXPECT_NE(console->Text().find("Failed to capture screen shot"), std::string::npos);
    EXPECT_FALSE(IsScreenshotPending());
    gWindow[2] = 2;
    // A folder already standing at the file's path makes the write fail. The capture itself goes
    // through, so the message is looked for only after waiting for the writer.
    ASSERT_TRUE(CreateDirectoryRecursive(Documents("taken.png")));
    RequestScreenshot("taken.png", 0);
    CaptureScreenshotNow();
    WaitForScreenshotWriter();
    EXPECT_NE(console->Text().find("Failed to store screen shot"), std::string::npos);
}
} // namespace
