// The whole present of a frame rendered below the drawable's size, in one process: the shell's
// main surface made headless, the engine's OpenGL ES 2.0 device on it, the engine's classes and
// shader runtime, and the built-in copy shader as the data builder ships it.

#include "Classes/Ilvar/DisplayManager.h"
#include "Platform/DeviceQueries/DeviceQueries.h"
#include "Platform/Shell/RenderingSurface.h"
#include "Platform/Shell/ShellPlatform.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Camera/ImageFilters.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Graphics/LowerResBlitTexture.h"
#include "Runtime/Misc/EngineClasses.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/QuorselGlobals.h"
#include "Runtime/Shaders/Shader.h"
#include "Tests/BaseClasses/ObjectModelStartup.h"
#include "Tests/Shell/ShellTestSupport.h"

#include <GLES3/gl3.h>
#include <png.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace
{
struct Image
{
    int width = 0;
    int height = 0;
    std::vector<unsigned char> rgba; // bottom row first

    const unsigned char* At(int x, int y) const { return &rgba[(size_t(y) * size_t(width) + size_t(x)) * 4]; }
};

Image ReadFramebuffer(unsigned framebuffer, int width, int height)
{
    Image image;
    image.width = width;
    image.height = height;
    image.rgba.resize(size_t(width) * size_t(height) * 4);
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, image.rgba.data());
    return image;
}

// Set ILVAR_SHELL_PNG to a folder to keep the presented frames.
void KeepPNG(const Image& image, const char* name)
{
    const char* folder = std::getenv("ILVAR_SHELL_PNG");
    if (folder == nullptr)
        return;
    png_image png = {};
    png.version = PNG_IMAGE_VERSION;
    png.width = png_uint_32(image.width);
    png.height = png_uint_32(image.height);
    png.format = PNG_FORMAT_RGBA;
    const std::string path = std::string(folder) + "/" + name + ".png";
    png_image_write_to_file(&png, path.c_str(), 0, image.rgba.data(), -image.width * 4, nullptr);
}

// Four quadrants of distinct colours (the bottom left red, bottom right green, top left blue, top
// right white) and a one-pixel yellow frame, cleared into the bound framebuffer with scissors.
void DrawPattern(int width, int height)
{
    struct Box
    {
        int x, y, w, h;
        float r, g, b;
    };
    const Box boxes[] = {
        {0, 0, width, height, 1, 1, 0},
        {1, 1, width / 2 - 1, height / 2 - 1, 1, 0, 0},
        {width / 2, 1, width - width / 2 - 1, height / 2 - 1, 0, 1, 0},
        {1, height / 2, width / 2 - 1, height - height / 2 - 1, 0, 0, 1},
        {width / 2, height / 2, width - width / 2 - 1, height - height / 2 - 1, 1, 1, 1},
    };
    glEnable(GL_SCISSOR_TEST);
    for (const Box& box : boxes)
    {
        glScissor(box.x, box.y, box.w, box.h);
        glClearColor(box.r, box.g, box.b, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    glDisable(GL_SCISSOR_TEST);
}

std::string ReadText(const std::string& path)
{
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

class LowerResolutionPresentTest : public ShellTest
{
protected:
    void SetUp() override
    {
        AddEngineClassRegistration();
        objectmodeltest::StartObjectModel(nullptr);
        ShellTest::SetUp();
        if (IsSkipped())
            return;
        // A 320 × 480 drawable rendered at 240 × 360.
        SetHardwareModel("iPod1,1");
        GetShellPlayerSettings().targetResolution = 3;
        Launch();
        main = DisplayManager::Instance()->mainDisplay();
        ASSERT_NE(main, nullptr);
        ASSERT_TRUE(IsGfxDevice());
        // Once per process: its interned names outlive the tests (the blits keep theirs).
        InitializeQuorsel();
        copyShader = static_cast<Shader*>(Object::CreateByClassID(ClassID(Shader)));
        copyShader->Reset();
        copyShader->SetScript(ReadText(std::string(ILVAR_BUILTIN_SHADER_DIR) + "/Internal-BlitCopy.shader"));
        SetBlitCopyShader(copyShader);
        renderManager = static_cast<RenderManager*>(Object::CreateByClassID(ClassID(RenderManager)));
        SetManagerSlot(ManagerContext::kRenderManager, renderManager);
        renderManager->SetWindowRect(Rectf(0, 0, 240, 360));
    }
    void TearDown() override
    {
        if (main != nullptr)
        {
            MakeShellGLContextCurrent(main->surface.context);
            if (auto* texture = dynamic_cast<LowerResBlitTexture*>(Object::IDToPointer(BlitTextureID())))
                DestroySingleObject(texture);
            SetBlitCopyShader(nullptr);
            DestroySingleObject(copyShader);
            SetManagerSlot(ManagerContext::kRenderManager, nullptr);
            DestroySingleObject(renderManager);
        }
        ShellTest::TearDown();
    }

    // Draws the pattern where the engine renders and presents the frame through the device.
    void PresentPatternFrame()
    {
        IlvarRenderingSurface& surface = main->surface;
        MakeShellGLContextCurrent(surface.context);
        BindRenderFramebuffer(&surface);
        DrawPattern(int(surface.targetW), int(surface.targetH));
        GetGfxDevice().PresentFrame();
    }

    // What the blit copy material was last given as its texture.
    SInt32 BlitTextureID() const
    {
        Material* material = GetBlitCopyMaterial();
        Texture* texture = material != nullptr ? material->GetTexture(FastPropertyName("_MainTex")) : nullptr;
        return texture != nullptr ? texture->GetInstanceID() : 0;
    }

    DisplayConnection* main = nullptr;
    Shader* copyShader = nullptr;
    RenderManager* renderManager = nullptr;
};

TEST_F(LowerResolutionPresentTest, FrameIsBlittedOverTheWholeScreenAsAFramebufferBlitStretchesIt)
{
    IlvarRenderingSurface& surface = main->surface;
    ASSERT_EQ(surface.targetW, 240u);
    ASSERT_EQ(surface.targetH, 360u);
    ASSERT_EQ(surface.systemW, 320u);
    ASSERT_EQ(surface.systemH, 480u);
    ASSERT_NE(surface.targetColorRT, 0u);

    const int presents = MainPresentCount();
    PresentPatternFrame();
    EXPECT_EQ(MainPresentCount(), presents + 1);
    MakeShellGLContextCurrent(surface.context);
    const Image screen = ReadFramebuffer(surface.systemFB, 320, 480);
    KeepPNG(screen, "lower-resolution-present");

    // The same target stretched by a linear framebuffer blit into a screen-sized scratch target.
    GLuint scratch = 0, scratchColor = 0;
    glGenRenderbuffers(1, &scratchColor);
    glBindRenderbuffer(GL_RENDERBUFFER, scratchColor);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, 320, 480);
    glGenFramebuffers(1, &scratch);
    glBindFramebuffer(GL_FRAMEBUFFER, scratch);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, scratchColor);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, surface.targetFB);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, scratch);
    glBlitFramebuffer(0, 0, 240, 360, 0, 0, 320, 480, GL_COLOR_BUFFER_BIT, GL_LINEAR);
    const Image reference = ReadFramebuffer(scratch, 320, 480);
    glDeleteFramebuffers(1, &scratch);
    glDeleteRenderbuffers(1, &scratchColor);
    KeepPNG(reference, "lower-resolution-reference");

    // Quadrant centres exactly, the yellow frame at the screen's edges, and everywhere within one
    // step of what the framebuffer blit gives.
    struct Probe
    {
        int x, y;
        unsigned char r, g, b;
    };
    const Probe probes[] = {
        {80, 120, 255, 0, 0},   {240, 120, 0, 255, 0}, {80, 360, 0, 0, 255},
        {240, 360, 255, 255, 255}, {0, 0, 255, 255, 0}, {319, 479, 255, 255, 0},
    };
    for (const Probe& p : probes)
    {
        const unsigned char* pixel = screen.At(p.x, p.y);
        EXPECT_EQ(pixel[0], p.r) << p.x << ", " << p.y;
        EXPECT_EQ(pixel[1], p.g) << p.x << ", " << p.y;
        EXPECT_EQ(pixel[2], p.b) << p.x << ", " << p.y;
    }
    int worst = 0;
    for (size_t i = 0; i < screen.rgba.size(); i += 4)
        for (size_t c = 0; c < 3; ++c)
            worst = std::max(worst, std::abs(int(screen.rgba[i + c]) - int(reference.rgba[i + c])));
    EXPECT_LE(worst, 1);
}

TEST_F(LowerResolutionPresentTest, BlitGoesThroughOneHiddenTextureOverTheTargetWithTheWindowRestored)
{
    IlvarRenderingSurface& surface = main->surface;
    PresentPatternFrame();
    auto* texture = dynamic_cast<LowerResBlitTexture*>(Object::IDToPointer(BlitTextureID()));
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->QueryClassID(), 217);
    EXPECT_EQ(texture->GetTextureName(), surface.targetColorRT);
    EXPECT_EQ(texture->GetDataWidth(), 240);
    EXPECT_EQ(texture->GetDataHeight(), 360);
    EXPECT_FLOAT_EQ(texture->GetTexelSizeX(), 1.0f / 240.0f);
    EXPECT_FLOAT_EQ(texture->GetTexelSizeY(), 1.0f / 360.0f);
    EXPECT_EQ(texture->GetHideFlags(), 13);
    EXPECT_EQ(texture->GetDimension(), kTexDim2D);
    EXPECT_FALSE(texture->HasMipMap());
    const Rectf window = renderManager->GetWindowRect();
    EXPECT_EQ(window.width, 240.0f);
    EXPECT_EQ(window.height, 360.0f);

    // Later frames reuse it; once something destroys it (the engine's clean-up), the next frame
    // makes another, and the target's name outlives both.
    const SInt32 first = texture->GetInstanceID();
    PresentPatternFrame();
    EXPECT_EQ(BlitTextureID(), first);
    DestroySingleObject(texture);
    PresentPatternFrame();
    EXPECT_NE(BlitTextureID(), 0);
    EXPECT_NE(BlitTextureID(), first);
    MakeShellGLContextCurrent(surface.context);
    EXPECT_TRUE(glIsTexture(surface.targetColorRT));
    EXPECT_EQ(console->Text().find("OpenGLES error"), std::string::npos) << console->Text();
}
} // namespace
