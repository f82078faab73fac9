// The player in a window under a virtual X server, as a desktop user sees it: the window's shape
// follows the game's orientation, the picture keeps its aspect ratio between black bands after the
// window is resized, and clicks reach Input.touches at the screen point under the pointer (a
// click on a band reaches nothing). The window is captured from the X server (xwd) and the
// pointer moved with xdotool; without them, or without Xvfb, the tests skip.
#include "Runtime/Utilities/File.h"
#include "Runtime/Utilities/Format.h"
#include "Tests/Common/PlayerProcess.h"
#include "Tests/EndToEnd/EndToEndSupport.h"
#include "Tests/Textures/TextureTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace
{
const char kResources[] = "Library/ilvar default resources";

bool HaveWindowTools(std::string& missing)
{
    for (const char* tool : {"Xvfb", "xdotool", "xwd"})
    {
        if (system(Format("command -v %s >/dev/null 2>&1", tool).c_str()) != 0)
        {
            missing = tool;
            return false;
        }
    }
    return true;
}

#define SKIP_WITHOUT_WINDOW_TOOLS()                                                  \
    do                                                                               \
    {                                                                                \
        std::string missing;                                                         \
        if (!HaveWindowTools(missing))                                               \
            GTEST_SKIP() << missing << " is not installed: no window to test here";  \
    } while (0)

// A camera at (0, 0, -5) looking down +z at a white cube at the origin, face on, over a blue
// clear colour; the probe script on its own object. orientation: the player settings'
// defaultScreenOrientation (0 portrait, 3 landscape).
std::string SceneDescription(int orientation, const char* probe = "Probe")
{
    const std::string objects = Format(R"(
        {"class": "PlayerSettings", "local": 1, "fields": {"defaultScreenOrientation": %d}},
        {"class": "InputManager", "local": 2},
        {"class": "MonoManager", "local": 6, "fields": {"m_AssemblyNames": ["IlvarEngine.dll", "IlvarReserved.dll", "IlvarEndToEndTests.dll"]}},
        {"class": "RenderManager", "local": 7},
        {"class": "PhysicsManager", "local": 11},
        {"class": "BuildSettings", "local": 12},
        {"class": "QualitySettings", "local": 13},
        {"class": "GameObject", "local": 20, "fields": {"m_Name": "Camera", "m_Component": [21, 22], "m_IsActive": true}},
        {"class": "Transform", "local": 21, "fields": {"m_GameObject": 20, "m_LocalPosition": [0, 0, -5]}},
        {"class": "Camera", "local": 22, "fields": {"m_GameObject": 20, "m_Enabled": 1, "m_ClearFlags": 2,
          "m_BackGroundColor": [0.2, 0.3, 0.6, 1], "field of view": 60, "near clip plane": 0.3, "far clip plane": 100}},
        {"class": "GameObject", "local": 30, "fields": {"m_Name": "Cube", "m_Component": [31, 32, 33], "m_IsActive": true}},
        {"class": "Transform", "local": 31, "fields": {"m_GameObject": 30}},
        {"class": "MeshFilter", "local": 32, "fields": {"m_GameObject": 30, "m_Mesh": {"file": "%s", "local": 10202}}},
        {"class": "MeshRenderer", "local": 33, "fields": {"m_GameObject": 30, "m_Enabled": true, "m_Materials": [300]}},
        {"class": "Shader", "local": 301, "fields": {"m_Name": "PlainWhite",
          "m_Script": "Shader \"PlainWhite\" { SubShader { Pass { Color (1, 1, 1, 1) } } }"}},
        {"class": "Material", "local": 300, "fields": {"m_Name": "PlainWhite", "m_Shader": 301}},
        {"class": "GameObject", "local": 100, "fields": {"m_Name": "%s", "m_Component": [101, 102], "m_IsActive": true}},
        {"class": "Transform", "local": 101, "fields": {"m_GameObject": 100}},
        {"class": "MonoBehaviour", "local": 102, "fields": {"m_GameObject": 100, "m_Enabled": 1,
          "m_Script": {"file": "sharedassets0.assets", "local": 1}}})",
                                       orientation, kResources, probe);
    return R"({"files": [{"path": "mainData", "objects": [)" + objects + R"(]},
      {"path": "sharedassets0.assets", "objects": [
        {"class": "MonoScript", "local": 1, "fields": {"m_Name": "WindowProbe", "m_ClassName": "WindowProbe",
          "m_Namespace": "EndToEndTests", "m_AssemblyName": "IlvarEndToEndTests.dll"}}]}]})";
}

struct Capture
{
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb; // top row first
    const uint8_t* At(int x, int y) const { return rgb.data() + (size_t(y) * size_t(width) + size_t(x)) * 3; }
    bool IsBlack(int x, int y) const { return At(x, y)[0] < 8 && At(x, y)[1] < 8 && At(x, y)[2] < 8; }
    bool IsWhite(int x, int y) const { return At(x, y)[0] > 200 && At(x, y)[1] > 200 && At(x, y)[2] > 200; }
};

uint32_t BigEndian32(const std::string& bytes, size_t at)
{
    return (uint32_t(uint8_t(bytes[at])) << 24) | (uint32_t(uint8_t(bytes[at + 1])) << 16) | (uint32_t(uint8_t(bytes[at + 2])) << 8) |
           uint32_t(uint8_t(bytes[at + 3]));
}

int LowestBit(uint32_t mask)
{
    int shift = 0;
    while (mask != 0 && (mask & 1u) == 0)
    {
        mask >>= 1;
        ++shift;
    }
    return shift;
}

// An X window dump of a true-colour window, 32 bits a pixel (what xwd writes for Xvfb's depth 24).
bool DecodeXWD(const std::string& bytes, Capture& capture)
{
    if (bytes.size() < 100)
        return false;
    const uint32_t headerSize = BigEndian32(bytes, 0);
    const uint32_t width = BigEndian32(bytes, 16);
    const uint32_t height = BigEndian32(bytes, 20);
    const uint32_t byteOrder = BigEndian32(bytes, 28);
    const uint32_t bitsPerPixel = BigEndian32(bytes, 44);
    const uint32_t bytesPerLine = BigEndian32(bytes, 48);
    const uint32_t masks[3] = {BigEndian32(bytes, 56), BigEndian32(bytes, 60), BigEndian32(bytes, 64)};
    const uint32_t colours = BigEndian32(bytes, 76);
    const size_t pixels = size_t(headerSize) + size_t(colours) * 12;
    if (bitsPerPixel != 32 || width == 0 || height == 0 || width > 8192 || height > 8192 || bytesPerLine < width * 4 ||
        bytes.size() < pixels + size_t(bytesPerLine) * height)
        return false;
    capture.width = int(width);
    capture.height = int(height);
    capture.rgb.resize(size_t(width) * height * 3);
    for (uint32_t y = 0; y < height; ++y)
    {
        for (uint32_t x = 0; x < width; ++x)
        {
            const size_t at = pixels + size_t(y) * bytesPerLine + size_t(x) * 4;
            uint32_t value = 0;
            for (int i = 0; i < 4; ++i)
            {
                const uint32_t byte = uint8_t(bytes[at + size_t(i)]);
                value |= byteOrder == 0 ? byte << (8 * i) : byte << (8 * (3 - i));
            }
            for (int c = 0; c < 3; ++c)
                capture.rgb[(size_t(y) * width + x) * 3 + size_t(c)] = uint8_t((value & masks[c]) >> LowestBit(masks[c]));
        }
    }
    return true;
}

// The capture as a PNG in ILVAR_TEST_PNG_DIR, when set.
void KeepCapture(const Capture& capture, const std::string& name)
{
    const char* directory = getenv("ILVAR_TEST_PNG_DIR");
    if (directory == nullptr || directory[0] == '\0')
        return;
    PNGFixture png;
    png.width = capture.width;
    png.height = capture.height;
    png.pixels = capture.rgb;
    const std::vector<uint8_t> bytes = EncodePNG(png);
    WriteBytesToFile(bytes.data(), bytes.size(), Format("%s/%s.png", directory, name.c_str()));
}

bool ReadCapture(const std::string& path, Capture& capture)
{
    std::string bytes;
    return ReadStringFromFile(&bytes, path) && DecodeXWD(bytes, capture);
}

// The bounding box of the white pixels above the probe's button (which starts 3/4 down).
struct Box
{
    int left = 1 << 30;
    int top = 1 << 30;
    int right = -1;
    int bottom = -1;
    int Width() const { return right - left + 1; }
    int Height() const { return bottom - top + 1; }
};
Box WhiteBox(const Capture& capture)
{
    Box box;
    for (int y = 0; y < capture.height * 7 / 10; ++y)
        for (int x = 0; x < capture.width; ++x)
            if (capture.IsWhite(x, y))
            {
                box.left = std::min(box.left, x);
                box.right = std::max(box.right, x);
                box.top = std::min(box.top, y);
                box.bottom = std::max(box.bottom, y);
            }
    return box;
}

struct Click
{
    int x;
    int y;
};

struct WindowRun
{
    PlayerRun run;
    std::string output;
    std::string folder;
};

// Starts the player in a window of its own choosing on a 1280 × 1024 virtual screen over the Data
// folder (or the demo's), waits for the window to show, moves it to the screen's top left corner
// (the captures take only what is on the screen), captures it ("open"), resizes it to
// width × height (or, for 0, waits until the player printed `awaited`), captures it again
// ("resized"), clicks at each point (window points) and waits for a touch to be printed, then ends
// the player with SIGTERM. The dumps and the player's output land in `folder`.
// A shell loop that waits (at most 60 s, as slow builds need) until the player printed the text.
std::string WaitForOutput(const char* text)
{
    return Format("i=0; while [ $i -lt 600 ] && ! grep -q '%s' player.txt; do sleep 0.1; i=$((i+1)); done; ", text);
}

WindowRun RunInWindow(const std::string& dataFolder, int width, int height, const std::vector<Click>& clicks, const char* awaited = nullptr)
{
    WindowRun result;
    result.folder = endtoend::MakeTemporaryFolder("ilvar_window_");
    std::string steps = Format("cd '%s' || exit 1; ", result.folder.c_str()) + StartVirtualScreenLines("1280x1024x24");
    steps += Format("XDG_DATA_HOME=\"$PWD\" XDG_CACHE_HOME=\"$PWD\" '%s' --data '%s' > player.txt 2>&1 & pid=$!; "
                               "wid=$(timeout 60 xdotool search --sync --onlyvisible --classname '^ilvar-player$' | head -n 1); "
                               "xdotool windowmove \"$wid\" 0 0; sleep 2; xwd -silent -id \"$wid\" > open.xwd; "
                               "%s xwd -silent -id \"$wid\" > resized.xwd; ",
                               ILVAR_PLAYER_PATH, dataFolder.c_str(),
                               width > 0 ? Format("xdotool windowsize \"$wid\" %d %d; sleep 3;", width, height).c_str()
                                         : (WaitForOutput(awaited != nullptr ? awaited : "Screen") + "sleep 2;").c_str());
    for (const Click& click : clicks)
        steps += Format("xdotool mousemove --window \"$wid\" %d %d click 1; sleep 0.5; ", click.x, click.y);
    if (!clicks.empty())
        steps += WaitForOutput("Touch began") + "sleep 1; ";
    steps += "kill -TERM $pid; wait $pid; echo \"player status $?\"";
    const std::string script = result.folder + "/steps.sh";
    WriteBytesToFile(steps.data(), steps.size(), script);
    result.run = RunCommand("timeout 240 sh '" + script + "'");
    ReadStringFromFile(&result.output, result.folder + "/player.txt");
    return result;
}

std::string BuildScene(int orientation, const char* probe = "Probe")
{
    databuilder::StartObjectModel(nullptr);
    const std::string folder = endtoend::MakeTemporaryFolder("ilvar_window_data_");
    endtoend::BuildDataFolder(SceneDescription(orientation, probe), folder, ILVAR_MANAGED_DIR);
    return folder;
}

// "Touch began at X Y on the button B" lines.
struct Touch
{
    double x;
    double y;
    bool onButton;
};
std::vector<Touch> TouchesBegun(const std::string& output)
{
    std::vector<Touch> touches;
    const std::string label = "Touch began at ";
    for (size_t at = output.find(label); at != std::string::npos; at = output.find(label, at + 1))
    {
        Touch touch;
        char word[16] = {};
        if (sscanf(output.c_str() + at + label.size(), "%lf %lf on the button %15s", &touch.x, &touch.y, word) == 3)
        {
            touch.onButton = std::string(word) == "True";
            touches.push_back(touch);
        }
    }
    return touches;
}

// The last "Screen W H" line.
bool LastScreenSize(const std::string& output, int& width, int& height)
{
    const size_t at = output.rfind("Screen ");
    return at != std::string::npos && sscanf(output.c_str() + at, "Screen %d %d", &width, &height) == 2;
}

struct Orientation
{
    const char* name;
    int defaultScreenOrientation;
    // The window the player opens on the 1280 × 1024 screen: the device's 320 × 480 points, turned
    // for landscape, times the largest quarter step within 85 % of the screen.
    int openWidth;
    int openHeight;
};
const Orientation kOrientations[] = {
    {"portrait", 0, 560, 840},
    {"landscape", 3, 1080, 720},
};
} // namespace

TEST(PlayerWindow, TheWindowTakesTheGamesShapeAndClicksReachTouchesThroughTheBands)
{
    SKIP_WITHOUT_WINDOW_TOOLS();
    const int width = 700, height = 500;
    for (const Orientation& o : kOrientations)
    {
        SCOPED_TRACE(o.name);
        const bool landscape = o.defaultScreenOrientation == 3;
        // The picture in the resized window: the device's shape at the largest size that fits.
        const int pictureWidth = landscape ? width : int(std::lround(height * 320.0 / 480.0));
        const int pictureHeight = landscape ? int(std::lround(width * 320.0 / 480.0)) : height;
        const int left = (width - pictureWidth) / 2;
        const int top = (height - pictureHeight) / 2;
        // The probe's button covers x 0.05..0.3 and y 0.75..0.95 of the screen (from the top): a
        // click at its middle, and one on a band.
        const Click onButton = {left + int(pictureWidth * 0.175), top + int(pictureHeight * 0.85)};
        const Click onBand = landscape ? Click{width / 2, top / 2} : Click{left / 2, height / 2};
        const std::string data = BuildScene(o.defaultScreenOrientation);
        ASSERT_FALSE(data.empty());
        const WindowRun window = RunInWindow(data, width, height, {onButton, onBand});
        EXPECT_NE(window.run.output.find("player status 0"), std::string::npos) << window.run.output << window.output;

        Capture open, resized;
        ASSERT_TRUE(ReadCapture(window.folder + "/open.xwd", open)) << window.run.output << window.output;
        ASSERT_TRUE(ReadCapture(window.folder + "/resized.xwd", resized)) << window.run.output;
        KeepCapture(open, Format("window_%s_open", o.name));
        KeepCapture(resized, Format("window_%s_resized", o.name));
        EXPECT_EQ(open.width, o.openWidth);
        EXPECT_EQ(open.height, o.openHeight);
        ASSERT_EQ(resized.width, width);
        ASSERT_EQ(resized.height, height);

        // The cube's face is square at either size: the picture is not stretched.
        for (const Capture* capture : {&open, &resized})
        {
            const Box cube = WhiteBox(*capture);
            ASSERT_GT(cube.Width(), 20);
            EXPECT_NEAR(cube.Width(), cube.Height(), 2) << cube.left << " " << cube.top << " " << cube.right << " " << cube.bottom;
            EXPECT_NEAR((cube.left + cube.right) / 2.0, capture->width / 2.0, 2.0);
            EXPECT_NEAR((cube.top + cube.bottom) / 2.0, capture->height / 2.0, 2.0);
        }
        // Black bands beside (portrait) or above and below (landscape) the picture, the clear
        // colour inside it.
        EXPECT_TRUE(resized.IsBlack(onBand.x, onBand.y));
        EXPECT_TRUE(landscape ? resized.IsBlack(width / 2, height - 1 - top / 2) : resized.IsBlack(width - 1 - left / 2, height / 2));
        EXPECT_FALSE(resized.IsBlack(left + 2, top + 2));
        EXPECT_FALSE(resized.IsBlack(left + pictureWidth - 3, top + pictureHeight - 3));

        int screenWidth = 0, screenHeight = 0;
        ASSERT_TRUE(LastScreenSize(window.output, screenWidth, screenHeight)) << window.output;
        EXPECT_EQ(screenWidth, pictureWidth) << window.output;
        EXPECT_EQ(screenHeight, pictureHeight) << window.output;
        // One touch, the button's: at the screen point under the pointer (origin at the bottom).
        const std::vector<Touch> touches = TouchesBegun(window.output);
        ASSERT_EQ(touches.size(), 1u) << window.output;
        EXPECT_NEAR(touches[0].x, onButton.x - left, 1.0) << window.output;
        EXPECT_NEAR(touches[0].y, pictureHeight - (onButton.y - top), 1.0) << window.output;
        EXPECT_TRUE(touches[0].onButton) << window.output;
        DeleteFileOrDirectory(window.folder);
        DeleteFileOrDirectory(data);
    }
}

TEST(PlayerWindow, TheDemoResizedWiderThanItsShapeKeepsItsAspectBetweenBands)
{
    SKIP_WITHOUT_WINDOW_TOOLS();
    const WindowRun window = RunInWindow(ILVAR_DEMO_DATA_DIR, 900, 600, {});
    EXPECT_NE(window.run.output.find("player status 0"), std::string::npos) << window.run.output << window.output;
    Capture resized;
    ASSERT_TRUE(ReadCapture(window.folder + "/resized.xwd", resized)) << window.run.output << window.output;
    KeepCapture(resized, "window_demo_resized");
    ASSERT_EQ(resized.width, 900);
    ASSERT_EQ(resized.height, 600);
    // A 400 × 600 picture in the middle: 250 points of band on either side.
    for (int y : {5, 300, 594})
    {
        EXPECT_TRUE(resized.IsBlack(5, y)) << y;
        EXPECT_TRUE(resized.IsBlack(245, y)) << y;
        EXPECT_TRUE(resized.IsBlack(655, y)) << y;
        EXPECT_TRUE(resized.IsBlack(894, y)) << y;
    }
    int drawn = 0;
    for (int y = 0; y < 600; y += 10)
        for (int x = 252; x < 648; x += 10)
            drawn += resized.IsBlack(x, y) ? 0 : 1;
    EXPECT_GT(drawn, 40 * 60 * 9 / 10);
    DeleteFileOrDirectory(window.folder);
}

TEST(PlayerWindow, TurningTheScreenAtRunTimeTurnsTheWindowAndKeepsThePictureUpright)
{
    SKIP_WITHOUT_WINDOW_TOOLS();
    const std::string data = BuildScene(0, "Turning probe");
    ASSERT_FALSE(data.empty());
    const WindowRun window = RunInWindow(data, 0, 0, {}, "Turned");
    EXPECT_NE(window.run.output.find("player status 0"), std::string::npos) << window.run.output << window.output;
    Capture open, turned;
    ASSERT_TRUE(ReadCapture(window.folder + "/open.xwd", open)) << window.run.output << window.output;
    ASSERT_TRUE(ReadCapture(window.folder + "/resized.xwd", turned)) << window.run.output << window.output;
    KeepCapture(turned, "window_turned");
    EXPECT_EQ(open.width, 560);
    EXPECT_EQ(open.height, 840);
    ASSERT_NE(window.output.find("Turned\n"), std::string::npos) << window.output;
    // The same device turned a quarter: the window swaps its sides, the picture fills it upright.
    EXPECT_EQ(turned.width, 840);
    EXPECT_EQ(turned.height, 560);
    int screenWidth = 0, screenHeight = 0;
    ASSERT_TRUE(LastScreenSize(window.output, screenWidth, screenHeight)) << window.output;
    EXPECT_EQ(screenWidth, 840);
    EXPECT_EQ(screenHeight, 560);
    const Box cube = WhiteBox(turned);
    ASSERT_GT(cube.Width(), 20);
    EXPECT_NEAR(cube.Width(), cube.Height(), 2);
    EXPECT_NEAR((cube.left + cube.right) / 2.0, 420.0, 2.0);
    EXPECT_NEAR((cube.top + cube.bottom) / 2.0, 280.0, 2.0);
    EXPECT_FALSE(turned.IsBlack(2, 2));
    EXPECT_FALSE(turned.IsBlack(837, 557));
    DeleteFileOrDirectory(window.folder);
    DeleteFileOrDirectory(data);
}

// A window unmapped and mapped again (minimised and restored, where no window manager hands the
// focus back) has lost the focus and the game stands still: its picture is drawn again as it
// stands, and again at a new size when it is resized, not left black or stale; a click in it takes
// the focus back, and the game goes on with that click as its touch.
TEST(PlayerWindow, ARestoredWindowShowsItsStandingFrameAndAClickInItResumesTheGame)
{
    SKIP_WITHOUT_WINDOW_TOOLS();
    const std::string data = BuildScene(0);
    ASSERT_FALSE(data.empty());
    const std::string folder = endtoend::MakeTemporaryFolder("ilvar_window_restore_");
    std::string steps = Format("cd '%s' || exit 1; ", folder.c_str()) + StartVirtualScreenLines("1280x1024x24");
    steps += Format("XDG_DATA_HOME=\"$PWD\" XDG_CACHE_HOME=\"$PWD\" '%s' --data '%s' > player.txt 2>&1 & pid=$!; "
                    "wid=$(timeout 60 xdotool search --sync --onlyvisible --classname '^ilvar-player$' | head -n 1); "
                    "xdotool windowmove \"$wid\" 0 0; %s sleep 1; xdotool windowfocus --sync \"$wid\"; sleep 0.5; "
                    "xdotool windowunmap --sync \"$wid\"; sleep 1; xdotool windowmap --sync \"$wid\"; sleep 2; "
                    "xwd -silent -id \"$wid\" > restored.xwd; xdotool windowsize \"$wid\" 700 500; sleep 2; "
                    "xwd -silent -id \"$wid\" > resized.xwd; grep -c 'Touch began' player.txt > touches-before.txt; "
                    "xdotool mousemove --window \"$wid\" 350 100 click 1; %s sleep 0.5; "
                    "kill -TERM $pid; wait $pid; echo \"player status $?\"",
                    ILVAR_PLAYER_PATH, data.c_str(), WaitForOutput("Screen").c_str(), WaitForOutput("Touch began").c_str());
    WriteBytesToFile(steps.data(), steps.size(), folder + "/steps.sh");
    const PlayerRun run = RunCommand("timeout 120 sh '" + folder + "/steps.sh'");
    std::string output, before;
    ReadStringFromFile(&output, folder + "/player.txt");
    ReadStringFromFile(&before, folder + "/touches-before.txt");
    Capture restored, resized;
    const bool captured = ReadCapture(folder + "/restored.xwd", restored) && ReadCapture(folder + "/resized.xwd", resized);
    DeleteFileOrDirectory(folder);
    DeleteFileOrDirectory(data);
    EXPECT_NE(run.output.find("player status 0"), std::string::npos) << run.output << output;
    ASSERT_TRUE(captured) << run.output << output;
    KeepCapture(restored, "window_restored");
    KeepCapture(resized, "window_restored_resized");
    ASSERT_EQ(resized.width, 700);
    ASSERT_EQ(resized.height, 500);
    // The cube over the clear colour, square and in the middle, at either size.
    for (const Capture* capture : {&restored, &resized})
    {
        const Box cube = WhiteBox(*capture);
        ASSERT_GT(cube.Width(), 20);
        EXPECT_NEAR(cube.Width(), cube.Height(), 2);
        EXPECT_NEAR((cube.left + cube.right) / 2.0, capture->width / 2.0, 2.0);
        EXPECT_NEAR((cube.top + cube.bottom) / 2.0, capture->height / 2.0, 2.0);
    }
    // Bands beside the 333-wide picture.
    EXPECT_TRUE(resized.IsBlack(20, 250));
    EXPECT_TRUE(resized.IsBlack(680, 250));
    EXPECT_FALSE(resized.IsBlack(350, 5));
    // Still as it stood until the click; the click's touch came once the game went on.
    EXPECT_EQ(before, "0\n");
    EXPECT_EQ(TouchesBegun(output).size(), 1u) << output;
}

namespace
{
// A landscape game: twenty built-in cubes with the built-in lit material under a directional light,
// seen from above over the clear colour (0.2, 0.3, 0.6); the shot script on an object of the name.
std::string LitCubesScene(const char* scriptObject)
{
    std::string objects = Format(R"(
        {"class": "PlayerSettings", "local": 1, "fields": {"defaultScreenOrientation": 3}},
        {"class": "InputManager", "local": 2},
        {"class": "MonoManager", "local": 6, "fields": {"m_AssemblyNames": ["IlvarEngine.dll", "IlvarReserved.dll", "IlvarEndToEndTests.dll"]}},
        {"class": "RenderManager", "local": 7},
        {"class": "PhysicsManager", "local": 11},
        {"class": "BuildSettings", "local": 12},
        {"class": "QualitySettings", "local": 13},
        {"class": "RenderSettings", "local": 19, "fields": {"m_AmbientLight": [0.2, 0.2, 0.2, 1]}},
        {"class": "GameObject", "local": 20, "fields": {"m_Name": "Camera", "m_Component": [21, 22], "m_IsActive": true}},
        {"class": "Transform", "local": 21, "fields": {"m_GameObject": 20, "m_LocalPosition": [0, 12, 0],
          "m_LocalRotation": [0.70710678, 0, 0, 0.70710678]}},
        {"class": "Camera", "local": 22, "fields": {"m_GameObject": 20, "m_Enabled": 1, "m_ClearFlags": 2,
          "m_BackGroundColor": [0.2, 0.3, 0.6, 1], "field of view": 60, "near clip plane": 0.3, "far clip plane": 100}},
        {"class": "GameObject", "local": 30, "fields": {"m_Name": "Light", "m_Component": [31, 32], "m_IsActive": true}},
        {"class": "Transform", "local": 31, "fields": {"m_GameObject": 30, "m_LocalRotation": [0.40557978, 0.23416110, -0.10938165, 0.87571746]}},
        {"class": "Light", "local": 32, "fields": {"m_GameObject": 30, "m_Enabled": 1, "m_Type": 1}},
        {"class": "GameObject", "local": 40, "fields": {"m_Name": "%s", "m_Component": [41, 42], "m_IsActive": true}},
        {"class": "Transform", "local": 41, "fields": {"m_GameObject": 40}},
        {"class": "MonoBehaviour", "local": 42, "fields": {"m_GameObject": 40, "m_Enabled": 1,
          "m_Script": {"file": "sharedassets0.assets", "local": 1}}})",
                                 scriptObject);
    int local = 1000;
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 5; ++column, local += 4)
            objects += Format(R"(,
        {"class": "GameObject", "local": %d, "fields": {"m_Name": "Cube", "m_Component": [%d, %d, %d], "m_IsActive": true}},
        {"class": "Transform", "local": %d, "fields": {"m_GameObject": %d, "m_LocalPosition": [%d, 0, %d]}},
        {"class": "MeshFilter", "local": %d, "fields": {"m_GameObject": %d, "m_Mesh": {"file": "%s", "local": 10202}}},
        {"class": "MeshRenderer", "local": %d, "fields": {"m_GameObject": %d, "m_Enabled": true,
          "m_Materials": [{"file": "%s", "local": 10302}]}})",
                              local, local + 1, local + 2, local + 3, local + 1, local, (column - 2) * 3, row * 3 - 4, local + 2, local,
                              kResources, local + 3, local, kResources);
    return R"({"files": [{"path": "mainData", "objects": [)" + objects + R"(]},
      {"path": "sharedassets0.assets", "objects": [
        {"class": "MonoScript", "local": 1, "fields": {"m_Name": "LitResolutionShot", "m_ClassName": "LitResolutionShot",
          "m_Namespace": "EndToEndTests", "m_AssemblyName": "IlvarEndToEndTests.dll"}}]}]})";
}

struct LitShot
{
    std::string output;
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba;
    // The mean grey (0..255) of the pixels away from the clear colour: the cubes'.
    double CubeBrightness(int& pixels) const
    {
        double sum = 0.0;
        pixels = 0;
        for (size_t i = 0; i + 3 < rgba.size(); i += 4)
        {
            const int r = rgba[i], g = rgba[i + 1], b = rgba[i + 2];
            if (std::abs(r - 51) + std::abs(g - 77) + std::abs(b - 153) < 24)
                continue;
            sum += (r + g + b) / 3.0;
            ++pixels;
        }
        return pixels > 0 ? sum / pixels : 0.0;
    }
};

// Plays each Data folder in turn in a window on one 1280 × 1024 virtual screen, with the player's
// arguments, and reads back each run's output and capture.
std::vector<LitShot> PlayLitScenes(const std::vector<std::pair<std::string, std::string>>& runs)
{
    const std::string folder = endtoend::MakeTemporaryFolder("ilvar_window_lit_");
    std::string steps = Format("cd '%s' || exit 1; ", folder.c_str()) + StartVirtualScreenLines("1280x1024x24");
    for (size_t i = 0; i < runs.size(); ++i)
        steps += Format("mkdir -p user%zu; XDG_DATA_HOME=\"$PWD/user%zu\" XDG_CACHE_HOME=\"$PWD/user%zu\" timeout 60 '%s' --data '%s' %s "
                        "> player%zu.txt 2>&1; ",
                        i, i, i, ILVAR_PLAYER_PATH, runs[i].first.c_str(), runs[i].second.c_str(), i);
    const std::string script = folder + "/steps.sh";
    WriteBytesToFile(steps.data(), steps.size(), script);
    RunCommand("timeout 240 sh '" + script + "'");
    std::vector<LitShot> shots(runs.size());
    for (size_t i = 0; i < runs.size(); ++i)
    {
        ReadStringFromFile(&shots[i].output, Format("%s/player%zu.txt", folder.c_str(), i));
        std::string png;
        int colorType = 0;
        if (ReadStringFromFile(&png, Format("%s/user%zu/ilvar/Documents/lit.png", folder.c_str(), i)))
            DecodePNG(std::vector<uint8_t>(png.begin(), png.end()), shots[i].width, shots[i].height, colorType, shots[i].rgba);
    }
    DeleteFileOrDirectory(folder);
    return shots;
}

bool PrintedSize(const std::string& output, const char* label, int& width, int& height)
{
    const size_t at = output.find(label);
    return at != std::string::npos && sscanf(output.c_str() + at + strlen(label), " %d %d", &width, &height) == 2;
}
} // namespace

// A script's resolution change in a window keeps the lit picture (the rebuilt surface left the
// graphics device's texture bindings stale: every lit cube drew black); and the frame is the
// window's drawable, whether the window took its size from the display or from --window, final
// before the first scene's Awake.
TEST(PlayerWindow, AResolutionChangeKeepsTheLitPictureAndTheFrameIsTheWindowsPixels)
{
    SKIP_WITHOUT_WINDOW_TOOLS();
    databuilder::StartObjectModel(nullptr);
    const std::string plain = endtoend::MakeTemporaryFolder("ilvar_window_lit_data_");
    const std::string changing = endtoend::MakeTemporaryFolder("ilvar_window_lit_data_");
    ASSERT_NO_FATAL_FAILURE(endtoend::BuildDataFolder(LitCubesScene("Shot"), plain, ILVAR_MANAGED_DIR));
    ASSERT_NO_FATAL_FAILURE(endtoend::BuildDataFolder(LitCubesScene("Resolution 1280x720"), changing, ILVAR_MANAGED_DIR));
    const std::vector<LitShot> shots = PlayLitScenes({{plain, ""}, {plain, "--window 960x640"}, {changing, "--window 960x640"}});
    DeleteFileOrDirectory(plain);
    DeleteFileOrDirectory(changing);

    struct Expected
    {
        const char* name;
        int width, height;
    };
    // The display's own size for the landscape game (2.25 × 480 × 320), the size asked for, the
    // script's resolution.
    const Expected expected[] = {{"automatic", 1080, 720}, {"--window", 960, 640}, {"SetResolution", 1280, 720}};
    double brightness[3] = {};
    for (int i = 0; i < 3; ++i)
    {
        SCOPED_TRACE(expected[i].name);
        const LitShot& shot = shots[size_t(i)];
        ASSERT_EQ(shot.width, expected[i].width) << shot.output;
        ASSERT_EQ(shot.height, expected[i].height) << shot.output;
        int width = 0, height = 0;
        ASSERT_TRUE(PrintedSize(shot.output, "Captured screen", width, height)) << shot.output;
        EXPECT_EQ(width, expected[i].width);
        EXPECT_EQ(height, expected[i].height);
        ASSERT_TRUE(PrintedSize(shot.output, "Awake screen", width, height)) << shot.output;
        EXPECT_EQ(width, i < 2 ? expected[i].width : 960);
        EXPECT_EQ(height, i < 2 ? expected[i].height : 640);
        int pixels = 0;
        brightness[i] = shot.CubeBrightness(pixels);
        EXPECT_GT(pixels, shot.width * shot.height / 20) << "the cubes are drawn";
    }
    EXPECT_GT(brightness[0], 100.0) << "lit cubes";
    EXPECT_NEAR(brightness[2], brightness[1], brightness[1] * 0.1) << "with and without the call";
    EXPECT_NEAR(brightness[1], brightness[0], brightness[0] * 0.1);
}

// The desktop's keys: Escape is the device's back key (the Escape key scripts read), F11 and
// Alt+Enter turn full screen on and off (Screen.fullScreen, the window covering the display); and
// closing the window quits as the termination signal does, the preferences written.
namespace
{
// How the key test's player is ended: its window closed as a window manager would, or SIGTERM.
#ifdef ILVAR_WINDOW_CLOSE_PATH
const char kCloseWindow[] = "'" ILVAR_WINDOW_CLOSE_PATH "' \"$wid\"";
#else
const char kCloseWindow[] = "kill -TERM $pid";
#endif
} // namespace

TEST(PlayerWindow, EscapeIsTheBackKeyF11OrAltEnterTurnFullScreenOnAndOffAndClosingQuits)
{
    SKIP_WITHOUT_WINDOW_TOOLS();
    const std::string data = BuildScene(0);
    ASSERT_FALSE(data.empty());
    const std::string folder = endtoend::MakeTemporaryFolder("ilvar_window_keys_");
    std::string steps = Format("cd '%s' || exit 1; ", folder.c_str()) + StartVirtualScreenLines("1280x1024x24");
    steps += Format("XDG_DATA_HOME=\"$PWD\" XDG_CACHE_HOME=\"$PWD\" '%s' --data '%s' > player.txt 2>&1 & pid=$!; "
                    "wid=$(timeout 60 xdotool search --sync --onlyvisible --classname '^ilvar-player$' | head -n 1); "
                    "%s sleep 1; xdotool windowfocus --sync \"$wid\"; xdotool key --window \"$wid\" Escape; sleep 1; "
                    "xdotool key --window \"$wid\" F11; sleep 2; xdotool getwindowgeometry --shell \"$wid\" > full.txt; "
                    "xdotool key --window \"$wid\" alt+Return; sleep 2; xdotool getwindowgeometry --shell \"$wid\" > back.txt; "
                    "%s; wait $pid; echo \"player status $?\"",
                    ILVAR_PLAYER_PATH, data.c_str(), WaitForOutput("Screen").c_str(), kCloseWindow);
    WriteBytesToFile(steps.data(), steps.size(), folder + "/steps.sh");
    const PlayerRun run = RunCommand("timeout 120 sh '" + folder + "/steps.sh'");
    std::string output, full, back, log, preferences;
    ReadStringFromFile(&output, folder + "/player.txt");
    ReadStringFromFile(&full, folder + "/full.txt");
    ReadStringFromFile(&back, folder + "/back.txt");
    ReadStringFromFile(&log, folder + "/ilvar/Player.log");
    ReadStringFromFile(&preferences, folder + "/ilvar/Library/Preferences/application.defaults");
    DeleteFileOrDirectory(folder);
    DeleteFileOrDirectory(data);
    EXPECT_NE(run.output.find("player status 0"), std::string::npos) << run.output << output;
    const size_t pressed = output.find("Escape pressed\n");
    const size_t released = output.find("Escape released\n");
    ASSERT_NE(pressed, std::string::npos) << output;
    ASSERT_NE(released, std::string::npos) << output;
    EXPECT_LT(pressed, released);
    const size_t on = output.find("Full screen True\n");
    ASSERT_NE(on, std::string::npos) << output;
    EXPECT_NE(output.find("Full screen False\n", on), std::string::npos) << output;
    // In full screen the window covers the display; back from it, it has its own size and place.
    // (The virtual screen runs no window manager to ask: the player moves the window itself.)
    for (const char* line : {"X=0\n", "Y=0\n", "WIDTH=1280\n", "HEIGHT=1024\n"})
        EXPECT_NE(full.find(line), std::string::npos) << line << full;
    EXPECT_NE(back.find("WIDTH=560\n"), std::string::npos) << back;
    EXPECT_NE(back.find("HEIGHT=840\n"), std::string::npos) << back;
#ifdef ILVAR_WINDOW_CLOSE_PATH
    // Closed, the player ends as on SIGTERM: its life cycle's last line, the preference written.
    EXPECT_NE(log.find("-> applicationWillTerminate()\n"), std::string::npos) << log;
    EXPECT_NE(preferences.find("EscapePresses"), std::string::npos) << preferences;
#endif
}

namespace
{
// A pixel of the game's texts: a light grey (the built-in font's colour, blended into its face).
// The pages' blue ground, the dark boards and cards, the buttons and the confetti are no grey.
bool IsTextGrey(const uint8_t* at)
{
    return at[0] > 90 && std::abs(int(at[0]) - int(at[1])) < 25 && std::abs(int(at[1]) - int(at[2])) < 25;
}

// The lines of text (their first and last rows) between top and bottom with text pixels in
// [left, right): runs of such rows, a row apart or less, at least four rows high.
std::vector<std::pair<int, int>> TextRows(const Capture& capture, int left, int right, int top, int bottom)
{
    std::vector<std::pair<int, int>> runs;
    for (int y = top; y < bottom; ++y)
    {
        bool text = false;
        for (int x = left; x < right && !text; ++x)
            text = IsTextGrey(capture.At(x, y));
        if (!text)
            continue;
        if (!runs.empty() && y - runs.back().second <= 2)
            runs.back().second = y;
        else
            runs.push_back({y, y});
    }
    // A line of text is some rows high; a spark drifting over the face is a dot.
    std::vector<std::pair<int, int>> lines;
    for (const std::pair<int, int>& run : runs)
        if (run.second - run.first >= 3)
            lines.push_back(run);
    return lines;
}

// The tutorial board as drawn: the box of its dark frame and the box of the text (and the
// picture's light ball) in the upper part of the screen, where the board stands.
::testing::AssertionResult TutorialTextOnItsBoard(const Capture& capture)
{
    Box frame, text;
    for (int y = 0; y < capture.height * 6 / 10; ++y)
        for (int x = 0; x < capture.width; ++x)
        {
            const uint8_t* at = capture.At(x, y);
            const bool dark = at[0] < 45 && at[1] < 45 && at[2] < 70 && at[2] >= at[0];
            if (!dark && !IsTextGrey(at))
                continue;
            Box& box = dark ? frame : text;
            box.left = std::min(box.left, x);
            box.right = std::max(box.right, x);
            box.top = std::min(box.top, y);
            box.bottom = std::max(box.bottom, y);
        }
    if (frame.right < 0 || text.right < 0)
        return ::testing::AssertionFailure() << "no board or no text drawn";
    if (text.left < frame.left || text.right > frame.right || text.top < frame.top || text.bottom > frame.bottom)
        return ::testing::AssertionFailure() << "the text (" << text.left << ", " << text.top << ") - (" << text.right << ", " << text.bottom
                                             << ") leaves the board (" << frame.left << ", " << frame.top << ") - (" << frame.right << ", "
                                             << frame.bottom << ")";
    return ::testing::AssertionSuccess();
}
} // namespace

namespace
{
// The game's Data folder played in a window on a virtual screen, the pointer moved with xdotool;
// the autoplayer only reports what the game shows (ILVAR_AUTOPLAY_REPORT). The window is opened at
// 320 × 480 pixels, one pixel a point, its sound on SDL's dummy device (which pulls the mix as a
// sound card does).
class DemoWindow
{
public:
    explicit DemoWindow(const std::string& folder) : m_Folder(folder), m_Run(Script(folder)) {}
    ~DemoWindow()
    {
        // The player ends, then the script (which stops its screen); whatever is left after a while
        // is stopped here.
        RunCommand("kill -TERM $(cat '" + m_Folder + "/player.pid') 2> /dev/null");
        m_Run.Finish(15);
        RunCommand("cd '" + m_Folder + "' && kill -KILL $(cat player.pid) $(cat xvfb.pid) 2> /dev/null");
    }

    // The first line with the text printed since the mark; a failure when none comes in time.
    ::testing::AssertionResult Saw(size_t mark, const std::string& text, double seconds = 30)
    {
        const std::string line = m_Run.WaitForLineFrom(mark, text, seconds, &m_LastEnd);
        if (line.empty())
            return ::testing::AssertionFailure() << "no \"" << text << "\" line; the output:\n" << m_Run.OutputSoFar();
        m_Last = line;
        return ::testing::AssertionSuccess();
    }
    // Just after the line Saw last found.
    size_t AfterLast() const { return m_LastEnd; }
    size_t Mark() const { return m_Run.OutputSize(); }
    // A click, again every few seconds (a page's buttons answer once its arrival is through)
    // until the text is printed.
    ::testing::AssertionResult ClickUntil(int x, int y, const std::string& text, int attempts = 4)
    {
        const size_t mark = Mark();
        for (int i = 0; i < attempts; ++i)
        {
            Click(x, y);
            if (!m_Run.WaitForLineFrom(mark, text, 6).empty())
                return Saw(mark, text, 0);
        }
        return Saw(mark, text, 0);
    }
    const std::string& Last() const { return m_Last; }
    const std::string& Output() const { return m_Run.OutputSoFar(); }
    // A key pressed on the window, again every few seconds until the text is printed.
    ::testing::AssertionResult KeyUntil(const char* key, const std::string& text, int attempts = 4)
    {
        const size_t mark = Mark();
        for (int i = 0; i < attempts; ++i)
        {
            X(Format("xdotool windowfocus --sync \"$wid\" key --window \"$wid\" %s", key));
            if (!m_Run.WaitForLineFrom(mark, text, 6).empty())
                return Saw(mark, text, 0);
        }
        return Saw(mark, text, 0);
    }

    // X commands on the window (its pixels from the top left); what they print.
    std::string X(const std::string& commands)
    {
        return RunCommand("cd '" + m_Folder + "' && export DISPLAY=\":$(cat xvfb-display.txt)\" && "
                          "wid=$(timeout 30 xdotool search --sync --onlyvisible --classname '^ilvar-player$' | head -n 1) && " + commands)
            .output;
    }
    // The window's picture as it is now.
    ::testing::AssertionResult Picture(Capture& capture)
    {
        X("xwd -silent -id \"$wid\" > picture.xwd");
        if (!ReadCapture(m_Folder + "/picture.xwd", capture))
            return ::testing::AssertionFailure() << "the window could not be captured";
        return ::testing::AssertionSuccess();
    }
    // Where the message box that comes up (its own top-level window, without a name) lies against
    // the window, in screen pixels; the box is then left by the key.
    struct Span
    {
        int left, top, width, height;
    };
    ::testing::AssertionResult BoxOverWindow(Span& window, Span& box, const char* key)
    {
        const std::string found = X("for i in $(seq 100); do id=$(xwininfo -root -tree | grep 'has no name): ()' | awk '{print $1}' | head -n 1); "
                                    "[ -n \"$id\" ] && break; sleep 0.1; done; [ -n \"$id\" ] || exit 1; "
                                    "for w in $wid $id; do xwininfo -id $w | awk '/Absolute upper-left [XY]/ || /Width/ || /Height/ {printf \"%d \", $NF}'; done; " +
                                    Format("timeout 5 xdotool windowfocus --sync $id key %s >/dev/null 2>&1", key));
        if (sscanf(found.c_str(), "%d %d %d %d %d %d %d %d", &window.left, &window.top, &window.width, &window.height, &box.left, &box.top,
                   &box.width, &box.height) != 8)
            return ::testing::AssertionFailure() << "no message box came up: " << found;
        return ::testing::AssertionSuccess();
    }
    void Click(int x, int y) { X(Format("xdotool mousemove --window \"$wid\" %d %d mousedown 1 sleep 0.1 mouseup 1", x, y)); }
    // Down on the ball, across to the aim in about a tenth of a second and up, a flick: the pointer
    // moves as a mouse reports, every 8 ms. The ball lets go at the first frame that sees the
    // finger still, so steps further apart than a frame (60 a second) threw it from halfway; and
    // the time it is held sets its arc, which waiting for that still frame lengthened by up to two
    // frames (at the few frames a second of a busy machine, a lob that fell short).
    void Throw(int fromX, int fromY, int toX, int toY)
    {
        std::string moves = Format("xdotool mousemove --window \"$wid\" %d %d mousedown 1 sleep 0.03", fromX, fromY);
        const int steps = 12;
        for (int i = 1; i <= steps; ++i)
            moves += Format(" mousemove --window \"$wid\" %d %d sleep 0.008", fromX + (toX - fromX) * i / steps, fromY + (toY - fromY) * i / steps);
        X(moves + " mouseup 1");
    }
    // A throw along the last "aim from X Y to X Y" line since the mark.
    ::testing::AssertionResult ThrowAsAimed(size_t mark)
    {
        ::testing::AssertionResult aimed = Saw(mark, "Autoplay: aim from ");
        if (!aimed)
            return aimed;
        int a, b, c, d;
        if (sscanf(m_Last.c_str(), "Autoplay: aim from %d %d to %d %d", &a, &b, &c, &d) != 4)
            return ::testing::AssertionFailure() << m_Last;
        Throw(a, b, c, d);
        return ::testing::AssertionSuccess();
    }
    // The ball of the last "aim from X Y" line since the mark taken up and carried slowly upwards
    // (a step every 8 ms, so that it is never let go for standing still), the back key pressed
    // mid-drag, then the carrying on for a while before the button comes up.
    ::testing::AssertionResult HoldAndPressKey(size_t mark, const char* key)
    {
        ::testing::AssertionResult aimed = Saw(mark, "Autoplay: aim from ");
        if (!aimed)
            return aimed;
        int x, y;
        if (sscanf(m_Last.c_str(), "Autoplay: aim from %d %d", &x, &y) != 2)
            return ::testing::AssertionFailure() << m_Last;
        std::string moves = Format("xdotool windowfocus --sync \"$wid\" mousemove --window \"$wid\" %d %d mousedown 1 sleep 0.02", x, y);
        for (int i = 1; i <= 60; ++i)
        {
            moves += Format(" mousemove --window \"$wid\" %d %d sleep 0.008", x + (i % 2) * 4, y - i);
            if (i == 15)
                moves += Format(" key --window \"$wid\" %s", key);
        }
        X(moves + " mouseup 1");
        return ::testing::AssertionSuccess();
    }

private:
    // The screen, the player on it (its output is the script's) and, when the player ends, the
    // screen stopped.
    static std::string Script(const std::string& folder)
    {
        const std::string steps = Format("cd '%s' || exit 1; ", folder.c_str()) + StartVirtualScreenLines("1280x1024x24") +
                                  "echo $xvfb > xvfb.pid; " +
                                  Format("ILVAR_AUTOPLAY_REPORT=1 SDL_AUDIODRIVER=dummy XDG_DATA_HOME=\"$PWD\" XDG_CACHE_HOME=\"$PWD\" '%s' --data '%s' --window 320x480 2>&1 & pid=$!; "
                                         "echo $pid > player.pid; wait $pid",
                                         ILVAR_PLAYER_PATH, ILVAR_GAME_DATA_DIR);
        const std::string script = folder + "/steps.sh";
        WriteBytesToFile(steps.data(), steps.size(), script);
        return "sh '" + script + "'";
    }

    std::string m_Folder;
    BackgroundRun m_Run;
    std::string m_Last;
    size_t m_LastEnd = 0;
};
} // namespace

// A person's way through the game with the mouse: menu, world, level page, 1-01, its tutorial
// board, a throw, Pause and Resume (the round answers: the next throw counts), the round's end on
// the result card (won: Next; lost: Restart), Pause and Quit to the menu, the options, a toggle
// switched (its state on screen and stored), Back; the options again and their Play link to the
// worlds, left by their Back.
TEST(PlayerWindow, TheDemoGameIsPlayedWithTheMouseThroughPauseResultAndOptions)
{
    SKIP_WITHOUT_WINDOW_TOOLS();
    const std::string folder = endtoend::MakeTemporaryFolder("ilvar_window_game_");
    {
        DemoWindow game(folder);
        size_t mark = 0;
        ASSERT_TRUE(game.Saw(mark, "Autoplay: page MainPage", 60));
        // The sound plays on the device, which pulls the mix itself: no mixer thread is wanted,
        // and none missing is reported.
        EXPECT_EQ(game.Output().find("No sound output device"), std::string::npos) << game.Output();
        EXPECT_EQ(game.Output().find("the game is silent"), std::string::npos) << game.Output();
        // The world carousel's slot markers show on its page only.
        auto markers = [&game](size_t from, const char* state) {
            return game.Saw(from, "Autoplay: slot markers ", 5) && game.Last() == std::string("Autoplay: slot markers ") + state;
        };
        EXPECT_TRUE(markers(0, "hidden")) << game.Last();
        struct Step
        {
            int x, y;
            const char* page;
        };
        // Play and the world's Play: on a new save the level page has one card open, and a tap on
        // the locked card of 1-02 starts nothing.
        for (const Step& step : {Step{160, 186, "WorldPage"}, Step{160, 145, "LevelPage"}})
        {
            mark = game.Mark();
            ASSERT_TRUE(game.ClickUntil(step.x, step.y, std::string("Autoplay: page ") + step.page)) << step.page;
            EXPECT_TRUE(markers(mark, std::string(step.page) == "WorldPage" ? "shown" : "hidden")) << step.page << ": " << game.Last();
            if (std::string(step.page) == "LevelPage")
            {
                // The page's Back stands clear below the last row of cards: down the column
                // through the card of 18 and the Back's left half, the card's face, then the
                // page's ground, then the Back (it stood behind the row, its top edge hidden).
                std::this_thread::sleep_for(std::chrono::milliseconds(1000));
                Capture picture;
                ASSERT_TRUE(game.Picture(picture));
                KeepCapture(picture, "window-game-level-page");
                int cardEnd = -1, backStart = -1;
                for (int y = picture.height * 2 / 3; y < picture.height && backStart < 0; ++y)
                {
                    const uint8_t* at = picture.At(145, y);
                    const bool card = at[0] > at[2] + 30;
                    const bool light = at[0] > 140 && at[1] > 140 && std::abs(int(at[0]) - int(at[2])) < 30;
                    if (card)
                        cardEnd = y;
                    else if (light && cardEnd >= 0)
                        backStart = y;
                }
                ASSERT_GE(cardEnd, 0) << "no card in the bottom row";
                ASSERT_GE(backStart, 0) << "no Back below the cards";
                EXPECT_GE(backStart - cardEnd, 4) << "the Back meets the cards at " << cardEnd << " and " << backStart;
            }
            if (std::string(step.page) != "WorldPage")
                continue;
            // A moment after the arrival the centred world's marker has faded to gold; the other
            // stays grey.
            std::this_thread::sleep_for(std::chrono::milliseconds(1500));
            Capture picture;
            ASSERT_TRUE(game.Picture(picture));
            KeepCapture(picture, "window-game-world-page");
            auto gold = [&picture](int x, int y) {
                const uint8_t* at = picture.At(x, y);
                return at[0] > 150 && at[0] > at[2] + 80;
            };
            EXPECT_TRUE(gold(146, 421)) << "world 1's marker is not lit";
            EXPECT_FALSE(gold(173, 420)) << "world 2's marker is lit";
            // A swipe towards the worlds before the first (there are none) lets the strip spring
            // back to world 1, which stays the chosen one: its marker lit again.
            std::string swipe = "xdotool mousemove --window \"$wid\" 100 250 mousedown 1 sleep 0.05";
            for (int x = 120; x <= 300; x += 20)
                swipe += Format(" mousemove --window \"$wid\" %d 250 sleep 0.03", x);
            game.X(swipe + " sleep 0.1 mouseup 1");
            std::this_thread::sleep_for(std::chrono::milliseconds(2500));
            ASSERT_TRUE(game.Picture(picture));
            KeepCapture(picture, "window-game-world-page-pulled");
            EXPECT_TRUE(gold(146, 421)) << "world 1's marker is not lit after the pull past it";
            EXPECT_FALSE(gold(173, 420)) << "world 2's marker is lit after the pull past world 1";
        }
        ASSERT_TRUE(game.Saw(mark, "Autoplay: levels open 1"));
        mark = game.Mark();
        game.Click(125, 155);
        EXPECT_FALSE(game.Saw(mark, "Autoplay: page ", 3)) << "the locked card started " << game.Last();
        // Level 1-01, the tutorial board's OK.
        for (const Step& step : {Step{57, 155, "TutorialPage"}, Step{160, 206, "PlayPage"}})
        {
            mark = game.Mark();
            ASSERT_TRUE(game.ClickUntil(step.x, step.y, std::string("Autoplay: page ") + step.page)) << step.page;
            if (std::string(step.page) != "TutorialPage")
                continue;
            // The lesson is written on the board, within its frame (it stood above the frame's
            // top edge, its first line at the screen's top).
            std::this_thread::sleep_for(std::chrono::milliseconds(1000));
            Capture picture;
            ASSERT_TRUE(game.Picture(picture));
            KeepCapture(picture, "window-game-tutorial");
            EXPECT_TRUE(TutorialTextOnItsBoard(picture));
        }
        const size_t played = mark;
        // The player stopped for eight seconds before the first throw (a lid closed, SIGSTOP) goes
        // on where it was: the first level's throw hint is still due when the ball leaves.
        const size_t stopped = game.Mark();
        RunCommand("kill -STOP $(cat '" + folder + "/player.pid')");
        std::this_thread::sleep_for(std::chrono::seconds(8));
        RunCommand("kill -CONT $(cat '" + folder + "/player.pid')");
        ASSERT_TRUE(game.ThrowAsAimed(game.AfterLast()));
        ASSERT_TRUE(game.Saw(mark, "Autoplay: threw, 2 left"));
        EXPECT_GT(game.Output().find("Autoplay: throw hint over", stopped), game.Output().find("Autoplay: threw, 2 left", stopped))
            << game.Output().substr(stopped);
        mark = game.Mark();
        ASSERT_TRUE(game.ClickUntil(224, 62, "Autoplay: page PausePage"));
        ASSERT_TRUE(game.Saw(mark, "Autoplay: round paused"));
        mark = game.Mark();
        ASSERT_TRUE(game.ClickUntil(160, 116, "Autoplay: page PlayPage"));
        ASSERT_TRUE(game.Saw(mark, "Autoplay: round running"));
        // The round answers after Resume: the next throw is taken.
        ASSERT_TRUE(game.ThrowAsAimed(game.AfterLast()));
        ASSERT_TRUE(game.Saw(mark, "Autoplay: threw, 1 left"));
        // The last throw, unless the targets are down already; then the result card.
        mark = game.AfterLast();
        bool won = game.Saw(mark, "Autoplay: page WonPage", 6);
        if (!won)
        {
            ASSERT_TRUE(game.ThrowAsAimed(mark));
            ASSERT_TRUE(game.Saw(mark, "Autoplay: page ", 30));
            won = game.Last().find("WonPage") != std::string::npos;
            ASSERT_TRUE(won || game.Last().find("LostPage") != std::string::npos) << game.Last();
        }
        // How the mouse's play went, for a reader of the test's output.
        std::printf("Level 1-01 %s with the mouse\n", won ? "won" : "lost");
        if (won)
        {
            // The card arrives blank (no stars lit, no badge shown before its count; its face is
            // read the frame its page arrives, however slow the frames), and the round's target
            // hits ended the first level's throw hint on the way.
            EXPECT_TRUE(game.Saw(played, "Autoplay: result card arrives with 0 stars lit, 0 badges", 20));
            EXPECT_TRUE(game.Saw(played, "Autoplay: throw hint over", 0));
            // Counted, the card's numbers stand in rows down their column: the three lines, the
            // total, the best. The best stands as far below the total at least as the total below
            // the line it adds up last (it sat close under the total).
            std::vector<std::pair<int, int>> rows;
            Capture picture;
            for (int attempt = 0; attempt < 10 && rows.size() < 5; ++attempt)
            {
                std::this_thread::sleep_for(std::chrono::milliseconds(1000));
                ASSERT_TRUE(game.Picture(picture));
                rows = TextRows(picture, 190, 290, 68, 175);
            }
            KeepCapture(picture, "window-game-won-card");
            ASSERT_EQ(rows.size(), 5u) << "the won card's number rows";
            const int overTotal = rows[3].first - rows[2].second;
            const int underTotal = rows[4].first - rows[3].second;
            EXPECT_GE(underTotal, overTotal) << "the best " << underTotal << " rows under the total, the total " << overTotal
                                             << " under the time bonus";
        }
        // The result card counts for a few seconds before its buttons answer.
        ASSERT_TRUE(game.ClickUntil(won ? 208 : 160, won ? 203 : 116, "Autoplay: page PlayPage", 8)) << (won ? "Next" : "Restart");
        // The back key (Escape) pauses the round as the Pause button does, here with a ball taken
        // up: the pause page shows nothing of the throw's guide (the finger's drag path, drawn in
        // front of the camera, stood over the page below its buttons).
        mark = game.AfterLast();
        ASSERT_TRUE(game.HoldAndPressKey(mark, "Escape"));
        if (!game.Saw(mark, "Autoplay: page PausePage", 10))
        {
            ASSERT_TRUE(game.KeyUntil("Escape", "Autoplay: page PausePage"));
        }
        {
            std::this_thread::sleep_for(std::chrono::seconds(1));
            Capture picture;
            ASSERT_TRUE(game.Picture(picture));
            KeepCapture(picture, "window-game-paused-mid-drag");
            const uint8_t* plain = picture.At(picture.width - 8, picture.height - 8);
            int marked = 0;
            for (int y = picture.height * 55 / 100; y < picture.height - 8; ++y)
                for (int x = 8; x < picture.width - 8; ++x)
                    for (int c = 0; c < 3; ++c)
                        if (std::abs(int(picture.At(x, y)[c]) - int(plain[c])) > 30)
                        {
                            ++marked;
                            break;
                        }
            EXPECT_EQ(marked, 0) << "pixels below the pause page's buttons differ from its plain colour";
        }
        // Quit: the menu's level page, back to the world page by the back key, then to the main
        // page and into the options.
        ASSERT_TRUE(game.ClickUntil(160, 179, "Autoplay: page LevelPage", 8));
        ASSERT_TRUE(game.KeyUntil("Escape", "Autoplay: page WorldPage"));
        for (const Step& step : {Step{74, 405, "MainPage"}, Step{160, 240, "OptionsPage"}})
        {
            mark = game.Mark();
            ASSERT_TRUE(game.ClickUntil(step.x, step.y, std::string("Autoplay: page ") + step.page)) << step.page;
        }
        ASSERT_TRUE(game.Saw(mark, "Autoplay: option MusicToggle on"));
        EXPECT_TRUE(markers(mark, "hidden")) << game.Last();
        // The reset's question comes up over the window, across its middle. Return, pressed to be
        // rid of it, answers Cancel: the progress stays.
        mark = game.Mark();
        game.Click(160, 303);
        DemoWindow::Span window = {}, box = {};
        ASSERT_TRUE(game.BoxOverWindow(window, box, "Return"));
        EXPECT_NEAR(box.left + box.width / 2, window.left + window.width / 2, 2);
        EXPECT_GE(box.top, window.top);
        EXPECT_LE(box.top + box.height, window.top + window.height);
        ASSERT_TRUE(game.Saw(mark, "Alert button: ", 10));
        EXPECT_EQ(game.Last(), "Alert button: Cancel");
        ASSERT_TRUE(game.ClickUntil(160, 218, "Autoplay: option MusicToggle off", 2));
        ASSERT_TRUE(game.ClickUntil(160, 357, "Autoplay: page MainPage"));
        // The options again, and on to the worlds by the page's Play link: the page arrives and
        // answers (its Back returns to the main page).
        ASSERT_TRUE(game.ClickUntil(160, 240, "Autoplay: page OptionsPage"));
        ASSERT_TRUE(game.ClickUntil(240, 357, "Autoplay: page WorldPage"));
        ASSERT_TRUE(game.ClickUntil(74, 405, "Autoplay: page MainPage"));
    }
    DeleteFileOrDirectory(folder);
}
