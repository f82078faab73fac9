/*
 * Checks the launch image from the choice of its name to the pixels on screen. The fixture points
 * the application bundle at an empty scratch folder, and a test writes small PNGs there before it
 * launches, since launch looks for the image. Pixels are then read back from the main surface and
 * compared with the colours written, while the present count tells when the splash was drawn. The
 * name table at the end calls a plain function and needs no shell.
 */
#include "Classes/Ilvar/DisplayManager.h"
#include "Classes/UI/ViewControllers.h"
#include "Platform/Folders/HostFolders.h"
#include "Platform/Shell/ShellImage.h"
#include "Tests/Shell/ShellTestSupport.h"

#include <GLES2/gl2.h>
#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace
{
struct Rgb
{
    unsigned char r, g, b;
};
// Channels are only 0 or 255, the ends of the 8-bit range, so pixels read back can be compared
// exactly, with no tolerance for rounding.
const Rgb kRed = {255, 0, 0};
const Rgb kGreen = {0, 255, 0};
const Rgb kBlue = {0, 0, 255};
const Rgb kWhite = {255, 255, 255};

// Writes an opaque PNG of width × height whose pixel (x, y), y from the top, is colour(x, y).
template <class Colour>
bool WritePNG(const std::string& path, int width, int height, Colour colour)
{
    std::vector<unsigned char> pixels(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
    for (int y = 0; y < height; ++y)
    {
        for (int x = 0; x < width; ++x)
        {
            Rgb c = colour(x, y);
            // Four bytes a pixel, rows from the top: in a 16 wide image, pixel (1, 2) starts at
            // byte (2 * 16 + 1) * 4 = 132.
            unsigned char* p = &pixels[(static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 4];
            p[0] = c.r;
            p[1] = c.g;
            p[2] = c.b;
            p[3] = 255;
        }
    }
    png_image image;
    // libpng's simplified API wants the structure zeroed and its version set before use.
    memset(&image, 0, sizeof(image));
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(width);
    image.height = static_cast<png_uint_32>(height);
    image.format = PNG_FORMAT_RGBA;
    // A row stride of 0 tells libpng that the rows are packed with no padding, as the buffer above
    // is. The result is zero on failure.
    return png_image_write_to_file(&image, path.c_str(), 0, pixels.data(), 0, nullptr) != 0;
}

// The shell headless on a 320 × 480 point screen at scale 1, its bundle a scratch folder.
class SplashScreenTest : public ShellTest
{
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        // A skip in the base SetUp returns only from that function, so it has to be asked for here
        // before going on.
        if (IsSkipped())
            return;
        char folder[] = "/tmp/ilvar-splash-XXXXXX";
        ASSERT_NE(mkdtemp(folder), nullptr);
        // Set only once the folder exists, so TearDown can tell from it whether there is one to
        // remove.
        bundle = folder;
        SetApplicationBundlePath(bundle);
    }
    void TearDown() override
    {
        // The shell goes first, while its bundle is still in place; then the process-wide settings
        // a test may have changed are put back for the next one.
        ShellTest::TearDown();
        SetApplicationBundlePath("");
        SetUserInterfaceIdiomPad(false);
        SetLaunchOrientations(LaunchOrientations());
        // The files go before the folder, because rmdir removes only an empty one.
        for (const std::string& file : files)
            unlink(file.c_str());
        if (!bundle.empty())
            rmdir(bundle.c_str());
    }
    // Notes the file for removal as well as naming it, so every file put in the bundle should get
    // its path here; one that is missed would keep the folder from being removed.
    std::string BundleFile(const std::string& name)
    {
        files.push_back(bundle + "/" + name);
        return files.back();
    }
    // Launch and the engine start, up to the run-loop preparation (the splash is still shown).
    void StartEngine()
    {
        controller->applicationDidFinishLaunchingWithOptions(LaunchOptions());
        ASSERT_TRUE(InitPlayerApplication(bundle));
    }
    // A pixel of the main drawable, (x, y) from the bottom left.
    Rgb ScreenPixel(int x, int y)
    {
        IlvarRenderingSurface& surface = DisplayManager::Instance()->mainDisplay()->surface;
        MakeShellGLContextCurrent(surface.context);
        // glReadPixels reads the bound framebuffer, so the surface's own is bound whatever was
        // left bound before.
        glBindFramebuffer(GL_FRAMEBUFFER, surface.systemFB);
        unsigned char rgba[4] = {};
        glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
        return {rgba[0], rgba[1], rgba[2]};
    }
    void ExpectPixel(int x, int y, Rgb expected)
    {
        Rgb seen = ScreenPixel(x, y);
        EXPECT_EQ(seen.r, expected.r) << x << ", " << y;
        EXPECT_EQ(seen.g, expected.g) << x << ", " << y;
        EXPECT_EQ(seen.b, expected.b) << x << ", " << y;
    }

    std::string bundle;
    std::vector<std::string> files;
};

TEST_F(SplashScreenTest, LaunchImageIsOnScreenFromTheSurfaceUntilTheFirstFrame)
{
    // Four quadrants, top left red, top right green, bottom left blue, bottom right white.
    ASSERT_TRUE(WritePNG(BundleFile("Default.png"), 16, 16, [](int x, int y) {
        return y < 8 ? (x < 8 ? kRed : kGreen) : (x < 8 ? kBlue : kWhite);
    }));
    controller->applicationDidFinishLaunchingWithOptions(LaunchOptions());
    ASSERT_NE(GetSplashScreen(), nullptr);
    EXPECT_EQ(GetSplashScreen()->GetImageName(), "Default");
    EXPECT_TRUE(GetSplashScreen()->HasImage());
    ASSERT_TRUE(InitPlayerApplication(bundle));
    // Presented once, as soon as the main surface exists, stretched over the whole screen.
    EXPECT_EQ(MainPresentCount(), 1);
    // The four points are the centres of the screen's quarters, far from the edges where
    // stretching may blend colours. (80, 360) from the bottom left is 120 from the top, which maps
    // to image column 80 * 16 / 320 = 4 and row 120 * 16 / 480 = 4: red.
    ExpectPixel(80, 360, kRed);
    ExpectPixel(240, 360, kGreen);
    ExpectPixel(80, 120, kBlue);
    ExpectPixel(240, 120, kWhite);
    EXPECT_EQ(console->Text().find("OpenGLES error"), std::string::npos) << console->Text();

    // The run loop takes over: the splash goes and the first frames replace the image.
    controller->prepareRunLoop();
    EXPECT_EQ(GetSplashScreen(), nullptr);
    // One present for the splash and one for each of the two player loops counted below.
    EXPECT_EQ(MainPresentCount(), 3);
    Rgb frame = ScreenPixel(80, 360);
    EXPECT_NE(frame.r, 255);
    EXPECT_EQ(Engine().Count("playerLoop"), 2);
}

TEST_F(SplashScreenTest, TabletLandscapeImageTurnsWithTheSplashController)
{
    SetUserInterfaceIdiomPad(true);
    LaunchOrientations landscape;
    landscape.portrait = false;
    landscape.landscapeRight = true;
    landscape.landscapeLeft = true;
    SetLaunchOrientations(landscape);
    // Left half red, right half green.
    ASSERT_TRUE(WritePNG(BundleFile("Default-Landscape.png"), 32, 16, [](int x, int) { return x < 16 ? kRed : kGreen; }));
    StartEngine();
    EXPECT_EQ(GetSplashScreen()->GetImageName(), "Default-Landscape");
    EXPECT_EQ(MainPresentCount(), 1);
    // Across the screen, 40 maps to image column 40 * 32 / 320 = 4, in the red half, and 280 to
    // column 28, in the green.
    ExpectPixel(40, 240, kRed);
    ExpectPixel(280, 240, kGreen);

    // Turned a quarter clockwise over the portrait screen: the image's left edge is at the top.
    SetDeviceOrientation(3);
    EXPECT_EQ(GetSplashScreenController()->GetInterfaceOrientation(), 3);
    // The turn alone presents the image again; no engine frame is needed.
    EXPECT_EQ(MainPresentCount(), 2);
    // The image's columns now run down the screen: y = 400 is 80 from the top, column 80 * 32 /
    // 480 = 5, red; y = 80 is 400 from the top, column 26, green.
    ExpectPixel(160, 400, kRed);
    ExpectPixel(160, 80, kGreen);
}

TEST_F(SplashScreenTest, WithoutAReadableImageNothingIsDrawn)
{
    FILE* file = fopen(BundleFile("Default.png").c_str(), "wb");
    ASSERT_NE(file, nullptr);
    fputs("not an image", file);
    fclose(file);
    StartEngine();
    EXPECT_FALSE(GetSplashScreen()->HasImage());
    // The splash screen object still exists, but with no image it never presents.
    EXPECT_EQ(MainPresentCount(), 0);

    ShellImage image;
    EXPECT_FALSE(LoadShellImagePNG(bundle + "/Default.png", image));
    EXPECT_FALSE(LoadShellImagePNG(bundle + "/Missing.png", image));
    // One pixel over the limit in width only, which keeps the file small. The write is asserted,
    // so the refusal comes from the loader.
    ASSERT_TRUE(WritePNG(BundleFile("Wide.png"), kMaxShellImageSide + 1, 1, [](int, int) { return kRed; }));
    EXPECT_FALSE(LoadShellImagePNG(bundle + "/Wide.png", image));
    // The same image went through all the failed loads and still holds no pixels.
    EXPECT_TRUE(image.pixels.empty());
    ASSERT_TRUE(WritePNG(BundleFile("Small.png"), 2, 1, [](int x, int) { return x == 0 ? kBlue : kWhite; }));
    ASSERT_TRUE(LoadShellImagePNG(bundle + "/Small.png", image));
    EXPECT_EQ(image.width, 2);
    EXPECT_EQ(image.height, 1);
    // Two RGBA pixels, left to right: opaque blue, then opaque white.
    EXPECT_EQ(image.pixels, (std::vector<unsigned char>{0, 0, 255, 255, 255, 255, 255, 255}));
}

TEST(LaunchImage, NameFollowsTheDeviceTheDeclaredOrientationsAndTheScale)
{
    LaunchOrientations portrait;
    LaunchOrientations landscape;
    landscape.portrait = false;
    landscape.landscapeLeft = true;
    LaunchOrientations both = portrait;
    both.landscapeRight = true;
    struct Case
    {
        bool pad;
        LaunchOrientations declared;
        int orientation;
        float scale;
        float screenHeight;
        const char* name;
    };
    // Without pad, orientation 3 still gives plain "Default", and a 568 high screen adds "-568h"
    // before "@2x". With pad, a single declared direction wins over the orientation held:
    // landscape at 1, portrait at 4. Only when both are declared does the orientation decide, 3
    // giving landscape and 2 portrait.
    const Case cases[] = {
        {false, portrait, 1, 2.0f, 568.0f, "Default-568h@2x"}, {false, portrait, 1, 2.0f, 480.0f, "Default@2x"},
        {false, portrait, 3, 1.0f, 480.0f, "Default"},         {true, landscape, 1, 1.0f, 1024.0f, "Default-Landscape"},
        {true, portrait, 4, 2.0f, 1024.0f, "Default-Portrait@2x"}, {true, both, 3, 1.0f, 1024.0f, "Default-Landscape"},
        {true, both, 2, 1.0f, 1024.0f, "Default-Portrait"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LaunchImageName(c.pad, c.declared, c.orientation, c.scale, c.screenHeight), c.name) << c.name;
}
} // namespace
